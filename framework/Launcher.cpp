/*
 * Start holds the body kinematic; Launch lets one request through and starts Throw, which waits
 * and then releases the body. The flag goes up before the wait, so a second request during the
 * delay is dropped too.
 */
#include "framework/Launcher.h"

#include "engine/core/GameObject.h"
#include "engine/data/Reflection.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "framework/Promise.h"

namespace Corvane {

void Launcher::Start() {
    isLaunched = false;
    if (engine::Rigidbody* body = contentBody.Get()) body->SetIsKinematic(true);
}

void Launcher::Launch() {
    if (isLaunched) return;
    isLaunched = true;
    Throw();
}

engine::Task Launcher::Throw() {
    engine::Rigidbody* body = contentBody.Get();
    if (!body) co_return;
    const engine::Transform* parent = body->transform()->Parent();
    // Taken at the request, not after the delay.
    const engine::Vector3 direction = parent ? parent->Up() : engine::Vector3(0, 1, 0);
    // The body can be destroyed during the wait, so it is looked up again through this handle.
    engine::Handle<engine::Rigidbody> target(body);
    co_await Promise::Delay(launchDelay, DestroyCancellationToken());
    if (engine::Rigidbody* live = target.Get()) {
        // Released first, because a kinematic body does not respond to forces.
        live->SetIsKinematic(false);
        live->AddForce(direction * launchForce, engine::ForceMode::Impulse);
    }
}

void Launcher::Reflect(engine::TypeBuilder<Launcher>& t) {
    t.Field("contentBody", &Launcher::contentBody)
        .Field("launchForce", &Launcher::launchForce)
        .Field("launchDelay", &Launcher::launchDelay)
        .Method("Launch", &Launcher::Launch);
}

} // namespace Corvane
