/*
 * Simulates particles on the CPU and turns them into quads for the render system. Update passes
 * the frame time to Advance, which moves the live particles, emits those owed for the loop time
 * that went by and then sends collision messages; DrawWorld rebuilds the vertex and index buffers
 * from whatever is alive. Play, Stop and Pause steer this through the playing, emitting and paused
 * flags, on one system or on a whole hierarchy. Collisions and gravity come from an installed
 * physics world; without one, particles fall under a default gravity and hit nothing.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Not owned: whoever installs a world must keep it alive for as long as systems run.
const ParticlePhysicsWorld* physicsWorld = nullptr;
// Seeds systems that have neither a seed of their own nor a scene to ask.
uint32_t nextSeed = 1;
const Vector3 DEFAULT_GRAVITY{0.0f, -9.81f, 0.0f};

// A white disc with a soft edge, shared by every system without a texture of its own.
const std::shared_ptr<Texture2D>& DefaultParticleTexture() {
    static std::shared_ptr<Texture2D> texture = [] {
        constexpr int SIZE = 64;
        std::vector<uint8_t> pixels(SIZE * SIZE * 4);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                // Maps pixel centres to -1..1, so x = 0 gives about -0.984 and x = 63 gives 0.984,
                // which keeps the disc symmetric.
                const float dx = (x + 0.5f) / SIZE * 2.0f - 1.0f;
                const float dy = (y + 0.5f) / SIZE * 2.0f - 1.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Opaque up to 0.65 of the radius, then falling to 0 at the rim. Squaring below
                // softens the fall: at d = 0.825, a is 0.5 and the stored alpha is 64.
                const float a = Mathf::Clamp01((1.0f - d) / 0.35f);
                uint8_t* p = &pixels[(y * SIZE + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a * a * 255.0f + 0.5f);
            }
        return Texture2D::FromPixels(SIZE, SIZE, TextureFormat::RGBA8, pixels.data());
    }();
    return texture;
}

// Mixes the bits so that neighbouring inputs give unrelated outputs. The same input always gives
// the same result, so textures and decal angles repeat without drawing from a system's random
// stream.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Keeps 24 bits, which a float holds exactly, so the result lies in 0..1 and never reaches 1.
float Hash01(uint32_t x) {
    return float(Hash(x) & 0xffffffU) / float(0x1000000U);
}

// Dark jagged fissures running out from a crushed centre, fading toward the rim: seen from
// above it reads as the ground split by the blow.
const std::shared_ptr<Texture2D>& CrackTexture() {
    static std::shared_ptr<Texture2D> texture = [] {
        constexpr int SIZE = 128;
        std::vector<float> alpha(SIZE * SIZE, 0.0f);
        // Draws a soft-edged disc into the alpha buffer. The box is clipped to the image, so a
        // stroke that wanders over the edge is cut off instead of writing out of range.
        auto stamp = [&](float cx, float cy, float radius, float strength) {
            const int x0 = std::max(0, int(cx - radius - 1)), x1 = std::min(SIZE - 1, int(cx + radius + 1));
            const int y0 = std::max(0, int(cy - radius - 1)), y1 = std::min(SIZE - 1, int(cy + radius + 1));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    // The edge fades over one pixel, from radius - 0.5 to radius + 0.5.
                    const float a = Mathf::Clamp01((radius + 0.5f - d)) * strength;
                    float& dst = alpha[y * SIZE + x];
                    // Taking the maximum keeps overlapping stamps from adding up: two of strength
                    // 0.7 still give 0.7.
                    dst = std::max(dst, a);
                }
        };
        constexpr int RAYS = 9;
        for (int r = 0; r < RAYS; ++r) {
            // Rays are 40 degrees apart and each is shifted by less than 24, so neighbours start
            // more than 16 degrees apart and never cross over at the centre.
            float angle = 2.0f * Mathf::PI * (float(r) + Hash01(r * 7 + 1) * 0.6f) / float(RAYS);
            float x = SIZE * 0.5f, y = SIZE * 0.5f;
            // Between 38.4 and about 61.4 pixels, less than the 64 from the centre to the edge.
            const float reach = SIZE * (0.3f + 0.18f * Hash01(r * 7 + 2));
            for (float travelled = 0.0f; travelled < reach; travelled += 1.0f) {
                const float t = travelled / reach;
                // The radius tapers from 3.2 pixels at the centre toward 0.6 at the tip, while the
                // strength drops from 1 toward 0.5.
                stamp(x, y, 2.6f * (1.0f - t) + 0.6f, 1.0f - 0.5f * t);
                // Each step wanders a little, so the fissure zigzags instead of running straight.
                if (int(travelled) % 5 == 0) angle += (Hash01(r * 131 + int(travelled)) - 0.5f) * 0.9f;
                x += std::cos(angle);
                y += std::sin(angle);
                // An occasional short branch.
                if (int(travelled) == int(reach * 0.45f)) {
                    // The branch has its own position and angle, about 40 degrees to either side,
                    // so the main fissure carries on undisturbed. With a reach of 50 it leaves at
                    // step 22 and runs for 15 steps.
                    float bx = x, by = y, ba = angle + (Hash01(r * 17) > 0.5f ? 0.7f : -0.7f);
                    for (int k = 0; k < int(reach * 0.3f); ++k) {
                        stamp(bx, by, 1.1f, 0.7f);
                        bx += std::cos(ba);
                        by += std::sin(ba);
                    }
                }
            }
        }
        // The crushed centre.
        stamp(SIZE * 0.5f, SIZE * 0.5f, SIZE * 0.07f, 0.85f);
        std::vector<uint8_t> pixels(SIZE * SIZE * 4);
        for (int i = 0; i < SIZE * SIZE; ++i) {
            uint8_t* p = &pixels[i * 4];
            // The pixels are white and the cracks live in alpha alone, so a dark look has to come
            // from the particle's colour.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(alpha[i] * 255.0f + 0.5f);
        }
        return Texture2D::FromPixels(SIZE, SIZE, TextureFormat::RGBA8, pixels.data());
    }();
    return texture;
}
} // namespace

// Keys must be in ascending time order, which is not checked here. Times before the first key or
// after the last take that key's colour. Between keys at 0.2 and 0.6, t = 0.3 blends a quarter of
// the way. Two keys at the same time make a hard step: the earlier colour up to that time, the
// later one just after.
Color ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return Color::White;
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            const float span = b.time - a.time;
            return Color::Lerp(a.color, b.color, span > 0.0f ? (t - a.time) / span : 1.0f);
        }
    return keys.back().color;
}

// A bad index is logged and answered with a default burst.
ParticleBurst ParticleSystem::EmissionModule::GetBurst(int index) const {
    if (index < 0 || index >= burstCount()) {
        Log::Error("ParticleSystem: no burst " + std::to_string(index));
        return {};
    }
    return bursts[index];
}

// Replaces an existing burst and never adds one; a bad index is logged and changes nothing.
void ParticleSystem::EmissionModule::SetBurst(int index, const ParticleBurst& burst) {
    if (index < 0 || index >= burstCount()) {
        Log::Error("ParticleSystem: no burst " + std::to_string(index) + " to set (it has " +
                   std::to_string(burstCount()) + ")");
        return;
    }
    bursts[index] = burst;
}

// Copies the settings but not the running state: live particles, clock, flags and random stream
// start fresh. The copy also counts as unregistered, so it adds itself to the render system when
// enabled.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Component(other), DynamicDrawSource(other), main(other.main), emission(other.emission),
      shape(other.shape), colorOverLifetime(other.colorOverLifetime),
      sizeOverLifetime(other.sizeOverLifetime), collision(other.collision), renderer(other.renderer),
      randomSeed(other.randomSeed) {}

ParticleSystem::~ParticleSystem() {
    // The render system was given a raw pointer, so it must be withdrawn even when neither
    // OnDisable nor OnDestroy ran.
    if (registered_) RenderSystem::RemoveDynamicSource(this);
}

void ParticleSystem::SetPhysicsWorld(const ParticlePhysicsWorld* world) {
    physicsWorld = world;
}
const ParticlePhysicsWorld* ParticleSystem::PhysicsWorld() {
    return physicsWorld;
}

void ParticleSystem::Awake() {
    Scene* scene = gameObject()->GetScene();
    // A nonzero randomSeed makes the effect repeatable; zero asks the scene for the next seed, or
    // the counter above when there is no scene.
    const uint32_t seed = randomSeed != 0 ? randomSeed : scene ? scene->NextAutoSeed() : nextSeed++;
    random_.InitState(static_cast<int>(seed));
    EnsureCapacity();
}

void ParticleSystem::OnEnable() {
    if (!registered_) {
        RenderSystem::AddDynamicSource(this);
        registered_ = true;
    }
    // Only this system: those on child objects start from their own OnEnable.
    if (main.playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
    // Clearing here means an object that is enabled again does not show particles from before.
    Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    if (registered_) {
        RenderSystem::RemoveDynamicSource(this);
        registered_ = false;
    }
}

void ParticleSystem::OnDestroy() {
    if (registered_) {
        RenderSystem::RemoveDynamicSource(this);
        registered_ = false;
    }
}

// Reserves room for a full system, with four vertices and six indices per particle, so emitting
// and drawing up to maxParticles need not allocate in mid-frame. Storage only grows, and a
// negative maximum counts as 0.
void ParticleSystem::EnsureCapacity() {
    const size_t capacity = static_cast<size_t>(std::max(main.maxParticles, 0));
    if (particles_.capacity() < capacity) particles_.reserve(capacity);
    if (vertices_.capacity() < capacity * 4) vertices_.reserve(capacity * 4);
    if (indices_.capacity() < capacity * 6) indices_.reserve(capacity * 6);
    if (burstCyclesFired_.capacity() < emission.bursts.size())
        burstCyclesFired_.reserve(emission.bursts.size());
}

namespace {
// Every particle system on the object and below it, in hierarchy order, without allocating.
template <class F>
bool AnySystemBelow(const GameObject* object, F&& f) {
    // An object's own systems come before those of its children. A callback that returns true ends
    // the whole walk, which lets IsAlive stop at the first live system.
    for (size_t i = 0; i < object->ComponentCount(); ++i)
        if (auto* s = dynamic_cast<ParticleSystem*>(object->GetComponentAt(i)))
            if (f(*s)) return true;
    const Transform* t = object->transform();
    for (size_t i = 0; i < t->ChildCount(); ++i)
        if (AnySystemBelow(t->GetChild(i)->gameObject(), f)) return true;
    return false;
}
} // namespace

template <class F>
void ParticleSystem::ForEachSystem(bool withChildren, F&& f) {
    // A system without a game object has no hierarchy to walk, so it handles just itself.
    if (!withChildren || !gameObject()) {
        f(*this);
        return;
    }
    AnySystemBelow(gameObject(), [&](ParticleSystem& s) {
        f(s);
        // Returning false keeps the walk going to the last system.
        return false;
    });
}

void ParticleSystem::Play(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& s) {
        // On a paused system Play only lifts the pause; clock, bursts and particles carry on where
        // they were.
        if (s.paused_) {
            s.paused_ = false;
            return;
        }
        // Playing again while still emitting does not restart the loop. A system that has finished
        // emitting but still has particles does restart, and keeps them.
        if (s.playing_ && s.emitting_) return;
        s.EnsureCapacity();
        s.playing_ = true;
        s.emitting_ = true;
        s.time_ = 0.0f;
        s.emitAccumulator_ = 0.0f;
        s.burstCyclesFired_.assign(s.emission.bursts.size(), 0);
        // Bursts at time 0 wait for the next step, so an effect moved right after Play (or after
        // its activation played it) starts where it was put.
        s.startPending_ = true;
    });
}

// Without the clearing behaviour, live particles stay and age out in Advance, which keeps moving
// them because the pause is lifted too.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForEachSystem(withChildren, [behavior](ParticleSystem& s) {
        s.emitting_ = false;
        s.playing_ = false;
        s.paused_ = false;
        s.time_ = 0.0f;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) s.particles_.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& s) {
        // An idle, empty system is not marked paused: the next Play would then only lift the pause
        // and start nothing.
        if (s.playing_ || !s.particles_.empty()) s.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& s) { s.particles_.clear(); });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    // Emitting counts as alive even with no particles, so an effect waiting for its next burst is
    // not taken for finished.
    const auto alive = [](const ParticleSystem& s) { return s.emitting_ || !s.particles_.empty(); };
    if (!withChildren || !gameObject()) return alive(*this);
    return AnySystemBelow(gameObject(), [&](const ParticleSystem& s) { return alive(s); });
}

// Works whether or not the system is playing. Particles beyond maxParticles are dropped by
// EmitOne, and a negative count emits none.
void ParticleSystem::Emit(int count) {
    EnsureCapacity();
    for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::Reserve(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& s) { s.EnsureCapacity(); });
}

// Takes t as one single step, so a long time means one long straight move and one cast per
// particle. Paused systems ignore it.
void ParticleSystem::Simulate(float t, bool withChildren) {
    ForEachSystem(withChildren, [t](ParticleSystem& s) { s.Advance(t); });
}

// Copies as many particles as fit and returns that number, which is 0 for a null buffer or a size
// below 1.
int ParticleSystem::GetParticles(Particle* buffer, int size) const {
    const int n = std::min(size, particleCount());
    if (n <= 0 || !buffer) return 0;
    std::copy_n(particles_.begin(), n, buffer);
    return n;
}

int ParticleSystem::GetParticles(std::vector<Particle>& buffer) const {
    buffer.assign(particles_.begin(), particles_.end());
    return particleCount();
}

// Replaces all live particles. The count is clamped to 0..maxParticles and the buffer must hold
// that many; positions and velocities are taken to be in the system's simulation space.
void ParticleSystem::SetParticles(const Particle* buffer, int count) {
    EnsureCapacity();
    const int n = std::clamp(count, 0, std::max(main.maxParticles, 0));
    particles_.assign(buffer, buffer + n);
}

// Covers the hits of the latest unpaused step only, since Advance clears the events at its start.
// Earlier contents of the output are dropped.
int ParticleSystem::GetCollisionEvents(const GameObject* other,
                                       std::vector<ParticleCollisionEvent>& out) const {
    out.clear();
    for (const ParticleCollisionEvent& e : collisionEvents_)
        if (e.otherObject == other) out.push_back(e);
    return static_cast<int>(out.size());
}

void ParticleSystem::Update() {
    const float dt = main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    Advance(dt);
}

// One frame: the clock and emission first, then the particles move and collide.
void ParticleSystem::Advance(float dt) {
    if (paused_) return;
    dt *= main.simulationSpeed;
    collisionEvents_.clear();
    struckObjects_.clear();
    // The negative start skips the rate emission and the end at 0 lets only bursts due at time 0
    // fire. These particles then take part in the move below.
    if (startPending_ && emitting_) RunEmission(-1.0f, 0.0f);
    startPending_ = false;
    // Runs before the emission below, so particles born there keep their full lifetime and
    // starting position until the next step.
    MoveParticles(dt);
    if (emitting_ && dt > 0.0f) {
        float remaining = dt;
        // Splits the step at each loop end. With a duration of 1, a clock at 0.9 and a step of
        // 0.3, it emits for 0.9 to 1.0, wraps, then emits for 0 to 0.2.
        while (remaining > 0.0f && emitting_) {
            const float step = std::min(remaining, std::max(main.duration - time_, 0.0f));
            const float from = time_;
            time_ += step;
            remaining -= step;
            RunEmission(from, time_);
            if (time_ < main.duration) break;
            if (!main.loop) {
                // A system that does not loop stops emitting here but stays playing until its last
                // particle is gone.
                emitting_ = false;
                break;
            }
            time_ = 0.0f;
            // Rearms the bursts so that they fire again in the new loop.
            burstCyclesFired_.assign(emission.bursts.size(), 0);
            // A zero-length loop would spin forever.
            if (main.duration <= 0.0f) break;
        }
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
    SendCollisionMessages();
}

// Emission owed for the loop time (from, to].
void ParticleSystem::RunEmission(float from, float to) {
    if (!emission.enabled) return;
    if (to > from && from >= 0.0f) {
        // The fraction left over is carried to later steps, or low rates would never emit. At 10
        // per second and steps of 0.04, the sum goes 0.4, 0.8, 1.2: one particle on the third
        // step, with 0.2 kept.
        emitAccumulator_ += emission.rateOverTime.Evaluate(random_.Value()) * (to - from);
        const int n = static_cast<int>(emitAccumulator_);
        emitAccumulator_ -= float(n);
        Emit(n);
    }
    // The burst list can change during play. Counts of existing slots are kept and new slots start
    // at 0, so an added burst whose time has already passed fires at once.
    if (burstCyclesFired_.size() != emission.bursts.size())
        burstCyclesFired_.resize(emission.bursts.size(), 0);
    for (size_t i = 0; i < emission.bursts.size(); ++i) {
        const ParticleBurst& b = emission.bursts[i];
        const int cycles = std::max(b.cycleCount, 1);
        while (burstCyclesFired_[i] < cycles) {
            // The number of cycles already fired gives the next due time, so `from` is not needed
            // here. A burst at 0.5 with interval 0.2 and 3 cycles is due at 0.5, 0.7 and 0.9; a
            // step ending at 0.75 brings it to two.
            const float at = b.time + float(burstCyclesFired_[i]) * std::max(b.repeatInterval, 0.0001f);
            if (at > to) break;
            // Counted before the probability roll, so a failed roll uses up its cycle instead of
            // being tried again.
            ++burstCyclesFired_[i];
            if (b.probability < 1.0f && random_.Value() > b.probability) continue;
            Emit(static_cast<int>(b.count.Evaluate(random_.Value())));
        }
    }
}

void ParticleSystem::EmitOne() {
    // A full system drops the new particle and does not replace an old one.
    if (particleCount() >= main.maxParticles) return;
    Vector3 point(0.0f);
    // Without a shape, particles start at the origin and head forward; the box shape keeps this
    // direction too.
    Vector3 direction = Vec3::Forward;
    if (shape.enabled) {
        switch (shape.shapeType) {
        case ParticleSystemShapeType::Sphere: {
            point = random_.InsideUnitSphere() * shape.radius;
            // A point at or very near the centre has no usable direction, as with radius 0, so a
            // random one is drawn.
            direction = Vec3::SqrMagnitude(point) > 1e-12f ? Vec3::Normalized(point) : random_.OnUnitSphere();
            break;
        }
        case ParticleSystemShapeType::Cone: {
            const Vector2 disc = random_.InsideUnitCircle();
            // The base disc lies in x/y and the cone opens along +z.
            point = Vector3(disc.x, disc.y, 0.0f) * shape.radius;
            // The spread grows toward the rim; a point source spreads over the whole cone.
            const Vector2 spread = shape.radius > 0.0f ? disc : random_.InsideUnitCircle();
            // Kept below 90 degrees, where the tangent runs off to infinity. At angle 45 the
            // tangent is 1, so a rim particle leans 45 degrees and a central one goes straight
            // ahead.
            const float t = std::tan(Mathf::Clamp(shape.angle, 0.0f, 89.9f) * Mathf::DEG2RAD);
            direction = Vec3::Normalized(Vector3(spread.x * t, spread.y * t, 1.0f));
            break;
        }
        case ParticleSystemShapeType::Box: {
            point =
                Vector3(random_.Range(-0.5f, 0.5f), random_.Range(-0.5f, 0.5f), random_.Range(-0.5f, 0.5f)) *
                shape.scale;
            break;
        }
        }
        const Quaternion turn = Quat::Euler(shape.rotation);
        // The offset is added after the turn, so rotating the shape does not swing its position
        // around.
        point = shape.position + turn * point;
        direction = turn * direction;
    }
    Particle p;
    // The lower limit keeps DrawWorld's division by startLifetime valid.
    p.startLifetime = std::max(main.startLifetime.Evaluate(random_.Value()), 0.0001f);
    p.remainingLifetime = p.startLifetime;
    p.startSize = main.startSize.Evaluate(random_.Value());
    p.startColor = Color32(main.startColor.Evaluate(random_.Value()));
    // Gives the particle a fixed value from which DrawWorld derives its angle on the ground, the
    // same in every frame.
    p.randomSeed = random_.NextUInt();
    const float speed = main.startSpeed.Evaluate(random_.Value());
    // World particles are placed once and stay behind when the object moves; local ones are stored
    // relative to it and follow.
    if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
        p.position = transform()->TransformPoint(point);
        p.velocity = transform()->TransformDirection(direction) * speed;
    } else {
        p.position = point;
        p.velocity = direction * speed;
    }
    particles_.push_back(p);
}

// Particles are stored in simulation space while casts and drawing work in world space. These four
// helpers convert between the two and return world-space values unchanged.
Vector3 ParticleSystem::ToWorldPoint(const Vector3& p) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World ? p : transform()->TransformPoint(p);
}
Vector3 ParticleSystem::ToWorldDirection(const Vector3& d) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World ? d
                                                                        : transform()->TransformDirection(d);
}
Vector3 ParticleSystem::FromWorldPoint(const Vector3& p) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World
               ? p
               : transform()->InverseTransformPoint(p);
}
Vector3 ParticleSystem::FromWorldDirection(const Vector3& d) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World
               ? d
               : transform()->InverseTransformDirection(d);
}

void ParticleSystem::MoveParticles(float dt) {
    if (dt <= 0.0f) return;
    const Vector3 gravityWorld =
        (physicsWorld ? physicsWorld->Gravity() : DEFAULT_GRAVITY) * main.gravityModifier;
    // Converted once per step, as velocities are in simulation space and a turned object would
    // otherwise bend gravity for local particles.
    const Vector3 gravity = FromWorldDirection(gravityWorld);
    const bool collide = collision.enabled && physicsWorld;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.remainingLifetime -= dt;
        bool alive = p.remainingLifetime > 0.0f;
        if (alive) {
            // Velocity is updated before position, so the new speed already counts in this step.
            p.velocity += gravity * dt;
            const Vector3 from = p.position;
            p.position += p.velocity * dt;
            if (collide) alive = Collide(p, from);
        }
        if (alive) {
            ++i;
        } else {
            // The last particle fills the gap and `i` stays put, so that one is handled next in
            // the same pass. Particle order is therefore not kept.
            p = particles_.back();
            particles_.pop_back();
        }
    }
}

// Casts the particle's step from `from`; on a hit records it, bounces and charges the lifetime.
// False when the particle dies of it.
bool ParticleSystem::Collide(Particle& p, const Vector3& from) {
    const Vector3 a = ToWorldPoint(from);
    const Vector3 b = ToWorldPoint(p.position);
    const Vector3 step = b - a;
    const float length = Vec3::Magnitude(step);
    // A particle that barely moved gives no direction to cast along, and dividing by this length
    // would blow up.
    if (length <= 1e-7f) return true;
    // Half the starting size, scaled; size changes over the lifetime do not affect collisions.
    const float radius = std::max(p.startSize * 0.5f * collision.radiusScale, 0.0001f);
    ParticleCollisionHit hit;
    // Sweeping the whole step, instead of testing its end point, catches thin objects that a fast
    // particle would jump over.
    if (!physicsWorld->SphereCast(a, radius, step / length, length, collision.collidesWith, hit)) return true;

    const Vector3 velocity = ToWorldDirection(p.velocity);
    ParticleCollisionEvent event;
    event.intersection = hit.point;
    event.normal = hit.normal;
    // The velocity on impact, before the bounce.
    event.velocity = velocity;
    event.colliderComponent = hit.collider;
    event.otherObject = hit.gameObject;
    collisionEvents_.push_back(event);
    // Each object is listed once however many particles hit it, while the events keep every hit.
    if (hit.gameObject &&
        std::find(struckObjects_.begin(), struckObjects_.end(), hit.gameObject) == struckObjects_.end())
        struckObjects_.push_back(hit.gameObject);

    const Vector3 n = hit.normal;
    const float along = Vec3::Dot(velocity, n);
    Vector3 bounced = velocity;
    // Reflects only when moving into the surface. Velocity (3, -4, 0) on flat ground with bounce
    // 0.5 gives along = -4 and a result of (3, 2, 0); bounce 0 gives (3, 0, 0), a slide.
    if (along < 0.0f) bounced = velocity - n * along * (1.0f + collision.bounce);
    bounced *= 1.0f - Mathf::Clamp01(collision.dampen);
    // The sphere's centre at the contact, just off the surface, so the next step starts outside it.
    const Vector3 centre = a + step / length * hit.distance + n * 0.001f;
    p.position = FromWorldPoint(centre);
    p.velocity = FromWorldDirection(bounced);
    // The loss is a share of the starting lifetime: 0.25 of a 4 second particle costs 1 second per
    // hit.
    p.remainingLifetime -= collision.lifetimeLoss * p.startLifetime;
    if (p.remainingLifetime <= 0.0f) return false;
    // Measured after bounce and damping, in world space.
    if (Vec3::Magnitude(bounced) < collision.minKillSpeed) return false;
    return true;
}

// Every component of this object hears of each struck object once per frame, and the struck
// object's components hear of this system.
void ParticleSystem::SendCollisionMessages() {
    if (!collision.sendCollisionMessages || struckObjects_.empty()) return;
    GameObject* self = gameObject();
    for (size_t k = 0; k < struckObjects_.size(); ++k) {
        GameObject* other = struckObjects_[k];
        for (size_t i = 0; i < self->ComponentCount(); ++i) {
            Component* c = self->GetComponentAt(i);
            // This system is skipped, as it is the one sending the message.
            if (c != this && c->IsActiveAndEnabled()) c->OnParticleCollision(other);
        }
        // When the system's own object was struck, its components were already told above.
        if (other == self) continue;
        for (size_t i = 0; i < other->ComponentCount(); ++i) {
            Component* c = other->GetComponentAt(i);
            if (c->IsActiveAndEnabled()) c->OnParticleCollision(self);
        }
    }
}

int ParticleSystem::Layer() const {
    return gameObject() ? gameObject()->Layer() : -1;
}

void ParticleSystem::DrawWorld(DynamicDrawContext& context) {
    // Pausing is not checked, so a paused system stays visible with its particles frozen.
    if (particles_.empty() || !gameObject() || !gameObject()->ActiveInHierarchy()) return;
    // Clearing keeps the storage reserved by EnsureCapacity for the next frame.
    vertices_.clear();
    indices_.clear();
    const bool ground = renderer.renderMode == RenderMode::Ground;
    const Vector3 cameraRight = context.CameraRight();
    const Vector3 cameraUp = context.CameraUp();
    for (const Particle& p : particles_) {
        Vector3 right = cameraRight, up = cameraUp;
        if (ground) {
            // Flat on the ground, each turned its own way so repeated decals do not look stamped.
            const float turn = 2.0f * Mathf::PI * Hash01(p.randomSeed);
            // Two perpendicular unit vectors in the x/z plane; a turn of 0 gives +x and +z.
            right = Vector3(std::cos(turn), 0.0f, std::sin(turn));
            up = Vector3(-std::sin(turn), 0.0f, std::cos(turn));
        }
        // Runs from 0 at birth to 1 at death: with 2 of 8 seconds left it is 0.75.
        const float age = Mathf::Clamp01(1.0f - p.remainingLifetime / p.startLifetime);
        Color color(p.startColor);
        if (colorOverLifetime.enabled) color *= colorOverLifetime.color.Evaluate(age);
        float size = p.startSize;
        // A curve without keys is skipped, so the particle keeps its starting size.
        if (sizeOverLifetime.enabled && sizeOverLifetime.size.Length() > 0)
            size *= sizeOverLifetime.size.Evaluate(age);
        const float h = size * 0.5f;
        const Vector3 c = ToWorldPoint(p.position);
        const Color32 c32(color);
        // Offset of this quad's corners: the third particle starts at 8 and its triangles are 8,
        // 9, 10 and 8, 10, 11, sharing a diagonal.
        const auto base = static_cast<uint32_t>(vertices_.size());
        vertices_.push_back({c - right * h - up * h, {0.0f, 0.0f}, c32});
        vertices_.push_back({c + right * h - up * h, {1.0f, 0.0f}, c32});
        vertices_.push_back({c + right * h + up * h, {1.0f, 1.0f}, c32});
        vertices_.push_back({c - right * h + up * h, {0.0f, 1.0f}, c32});
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
    }
    // Built on first use, so the crack image is not computed until a system asks for it. A texture
    // set on the renderer takes precedence over either sprite.
    const std::shared_ptr<Texture2D>& sprite =
        renderer.sprite == Sprite::Crack ? CrackTexture() : DefaultParticleTexture();
    context.DrawTriangles(vertices_.data(), vertices_.size(), indices_.data(), indices_.size(),
                          renderer.blend, renderer.texture ? renderer.texture : sprite);
}

} // namespace engine

#include "engine/data/Reflection.h"

namespace engine {

// The quoted names here and below are the keys that data files use, so renaming one breaks the
// files that set it.
void MinMaxFloat::Reflect(TypeBuilder<MinMaxFloat>& t) {
    t.Field("min", &MinMaxFloat::min).Field("max", &MinMaxFloat::max);
}
void MinMaxColor::Reflect(TypeBuilder<MinMaxColor>& t) {
    t.Field("min", &MinMaxColor::min).Field("max", &MinMaxColor::max);
}
void ColorGradient::Key::Reflect(TypeBuilder<Key>& t) {
    t.Field("time", &Key::time).Field("color", &Key::color);
}
void ColorGradient::Reflect(TypeBuilder<ColorGradient>& t) {
    t.Field("keys", &ColorGradient::keys);
}
void ParticleBurst::Reflect(TypeBuilder<ParticleBurst>& t) {
    t.Field("time", &ParticleBurst::time)
        .Field("count", &ParticleBurst::count)
        .Field("cycleCount", &ParticleBurst::cycleCount, NOT_NEGATIVE)
        .Field("repeatInterval", &ParticleBurst::repeatInterval, NOT_NEGATIVE)
        .Field("probability", &ParticleBurst::probability, UNIT_INTERVAL);
}
void ParticleSystem::MainModule::Reflect(TypeBuilder<MainModule>& t) {
    t.Field("duration", &MainModule::duration, NOT_NEGATIVE)
        .Field("loop", &MainModule::loop)
        .Field("playOnAwake", &MainModule::playOnAwake)
        .Field("startLifetime", &MainModule::startLifetime)
        .Field("startSpeed", &MainModule::startSpeed)
        .Field("startSize", &MainModule::startSize)
        .Field("startColor", &MainModule::startColor)
        .Field("gravityModifier", &MainModule::gravityModifier)
        .Field("maxParticles", &MainModule::maxParticles, NOT_NEGATIVE)
        .Field("simulationSpace", &MainModule::simulationSpace)
        .Field("simulationSpeed", &MainModule::simulationSpeed, NOT_NEGATIVE)
        .Field("useUnscaledTime", &MainModule::useUnscaledTime);
}
void ParticleSystem::EmissionModule::Reflect(TypeBuilder<EmissionModule>& t) {
    t.Field("enabled", &EmissionModule::enabled)
        .Field("rateOverTime", &EmissionModule::rateOverTime)
        .Field("bursts", &EmissionModule::bursts);
}
void ParticleSystem::ShapeModule::Reflect(TypeBuilder<ShapeModule>& t) {
    t.Field("enabled", &ShapeModule::enabled)
        .Field("shapeType", &ShapeModule::shapeType)
        .Field("radius", &ShapeModule::radius, NOT_NEGATIVE)
        .Field("angle", &ShapeModule::angle)
        .Field("scale", &ShapeModule::scale, NOT_NEGATIVE)
        .Field("position", &ShapeModule::position)
        .Field("rotation", &ShapeModule::rotation);
}
void ParticleSystem::ColorOverLifetimeModule::Reflect(TypeBuilder<ColorOverLifetimeModule>& t) {
    t.Field("enabled", &ColorOverLifetimeModule::enabled).Field("color", &ColorOverLifetimeModule::color);
}
void ParticleSystem::SizeOverLifetimeModule::Reflect(TypeBuilder<SizeOverLifetimeModule>& t) {
    t.Field("enabled", &SizeOverLifetimeModule::enabled).Field("size", &SizeOverLifetimeModule::size);
}
void ParticleSystem::CollisionModule::Reflect(TypeBuilder<CollisionModule>& t) {
    t.Field("enabled", &CollisionModule::enabled)
        .Field("bounce", &CollisionModule::bounce)
        .Field("dampen", &CollisionModule::dampen)
        .Field("lifetimeLoss", &CollisionModule::lifetimeLoss)
        .Field("radiusScale", &CollisionModule::radiusScale, NOT_NEGATIVE)
        .Field("collidesWith", &CollisionModule::collidesWith)
        .Field("sendCollisionMessages", &CollisionModule::sendCollisionMessages)
        .Field("minKillSpeed", &CollisionModule::minKillSpeed);
}
// The texture is not listed, so data can pick a built-in sprite while a custom texture has to be
// set from code.
void ParticleSystem::RendererModule::Reflect(TypeBuilder<RendererModule>& t) {
    t.Field("blend", &RendererModule::blend)
        .Field("renderMode", &RendererModule::renderMode)
        .Field("sprite", &RendererModule::sprite);
}
void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
    t.Field("main", &ParticleSystem::main)
        .Field("emission", &ParticleSystem::emission)
        .Field("shape", &ParticleSystem::shape)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("collision", &ParticleSystem::collision)
        .Field("renderer", &ParticleSystem::renderer)
        .Field("randomSeed", &ParticleSystem::randomSeed)
        .Method("Play", &ParticleSystem::Play)
        .Method("Pause", &ParticleSystem::Pause)
        .Method("Clear", &ParticleSystem::Clear)
        .Method("Emit", &ParticleSystem::Emit);
}

// Registers the enums by value name along with the component itself. RenderMode and Sprite go
// under longer names than in C++, prefixed with ParticleSystem.
void ParticleSystem::RegisterTypes() {
    RegisterEnum<ParticleSystemSimulationSpace>(
        "ParticleSystemSimulationSpace",
        {{"Local", ParticleSystemSimulationSpace::Local}, {"World", ParticleSystemSimulationSpace::World}});
    RegisterEnum<ParticleSystemShapeType>("ParticleSystemShapeType",
                                          {{"Sphere", ParticleSystemShapeType::Sphere},
                                           {"Cone", ParticleSystemShapeType::Cone},
                                           {"Box", ParticleSystemShapeType::Box}});
    RegisterEnum<BlendMode>(
        "BlendMode",
        {{"Opaque", BlendMode::Opaque}, {"Alpha", BlendMode::Alpha}, {"Additive", BlendMode::Additive}});
    RegisterEnum<RenderMode>("ParticleSystemRenderMode",
                             {{"Billboard", RenderMode::Billboard}, {"Ground", RenderMode::Ground}});
    RegisterEnum<Sprite>("ParticleSystemSprite", {{"Dot", Sprite::Dot}, {"Crack", Sprite::Crack}});
    RegisterType<ParticleSystem>("ParticleSystem");
}

} // namespace engine
