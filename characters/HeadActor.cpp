#include "characters/HeadActor.h"

#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"

void HeadActor::Reflect(engine::TypeBuilder<HeadActor>& t) {
    t.Field("neckTransform", &HeadActor::neckTransform).Field("headTransform", &HeadActor::headTransform);
}
