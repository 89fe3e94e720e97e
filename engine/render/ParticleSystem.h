// A particle system: emits particles from a shape, moves them under gravity, bounces them off the
// physics world with collision notifications, and draws them as camera-facing coloured quads.
// Effects of the game (impacts, crush bursts, blasts) are level-data templates of this component.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/render/DynamicDraw.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class GameObject;
class Texture2D;
template <class T>
class TypeBuilder;

enum class ParticleSystemSimulationSpace : uint8_t { Local, World };
enum class ParticleSystemStopBehavior : uint8_t { StopEmittingAndClear, StopEmitting };
enum class ParticleSystemShapeType : uint8_t { Sphere, Cone, Box };

// A constant, or a value drawn uniformly between two constants for every particle.
struct MinMaxFloat {
    float min = 0.0f;
    float max = 0.0f;
    constexpr MinMaxFloat() = default;
    constexpr MinMaxFloat(float constant) : min(constant), max(constant) {}
    constexpr MinMaxFloat(float min, float max) : min(min), max(max) {}
    float Evaluate(float random01) const { return min + (max - min) * random01; }
    bool IsConstant() const { return min == max; }
    bool operator==(const MinMaxFloat&) const = default;
    static void Reflect(TypeBuilder<MinMaxFloat>& t);
};

struct MinMaxColor {
    Color min = Color::White;
    Color max = Color::White;
    constexpr MinMaxColor() = default;
    constexpr MinMaxColor(const Color& constant) : min(constant), max(constant) {}
    constexpr MinMaxColor(const Color& min, const Color& max) : min(min), max(max) {}
    Color Evaluate(float random01) const { return Color::LerpUnclamped(min, max, random01); }
    static void Reflect(TypeBuilder<MinMaxColor>& t);
};

// Colour keys over normalised time, joined linearly; white when empty.
struct ColorGradient {
    struct Key {
        float time = 0.0f;
        Color color = Color::White;
        static void Reflect(TypeBuilder<Key>& t);
    };
    std::vector<Key> keys;
    Color Evaluate(float t) const;
    static void Reflect(TypeBuilder<ColorGradient>& t);
};

struct ParticleBurst {
    // Seconds into each loop of the system.
    float time = 0.0f;
    MinMaxFloat count{30.0f};
    int cycleCount = 1;
    float repeatInterval = 0.01f;
    float probability = 1.0f;
    static void Reflect(TypeBuilder<ParticleBurst>& t);
};

// One live particle as GetParticles and SetParticles exchange it. Positions and velocities are
// in the system's simulation space.
struct Particle {
    Vector3 position{0.0f};
    Vector3 velocity{0.0f};
    float startLifetime = 1.0f;
    float remainingLifetime = 1.0f;
    float startSize = 1.0f;
    Color32 startColor{255, 255, 255, 255};
    uint32_t randomSeed = 0;
};

// One contact of one particle with a collider, in world space. Valid during the notification.
struct ParticleCollisionEvent {
    Vector3 intersection{0.0f};
    Vector3 normal{0.0f};
    // The particle's velocity as it struck.
    Vector3 velocity{0.0f};
    // The collider struck.
    Component* colliderComponent = nullptr;
    GameObject* otherObject = nullptr;
};

struct ParticleCollisionHit {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};
    float distance = 0.0f;
    Component* collider = nullptr;
    GameObject* gameObject = nullptr;
};

// What particles need from the physics world; the physics layer installs one (ParticlePhysics.h)
// so that this folder does not depend on it.
class ParticlePhysicsWorld {
public:
    virtual ~ParticlePhysicsWorld() = default;
    virtual Vector3 Gravity() const = 0;
    // The first collider a sphere moving from origin along the unit direction touches.
    virtual bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                            uint32_t layerMask, ParticleCollisionHit& hit) const = 0;
};

class ParticleSystem final : public Component, public DynamicDrawSource {
public:
    struct MainModule {
        float duration = 5.0f;
        bool loop = true;
        bool playOnAwake = true;
        MinMaxFloat startLifetime{5.0f};
        MinMaxFloat startSpeed{5.0f};
        MinMaxFloat startSize{1.0f};
        MinMaxColor startColor{Color::White};
        float gravityModifier = 0.0f;
        // Capacity of the particle buffer; emission beyond it is dropped.
        int maxParticles = 1000;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        float simulationSpeed = 1.0f;
        bool useUnscaledTime = false;
        static void Reflect(TypeBuilder<MainModule>& t);
    };
    struct EmissionModule {
        bool enabled = true;
        // Particles per second while playing.
        MinMaxFloat rateOverTime{10.0f};
        std::vector<ParticleBurst> bursts;
        int burstCount() const { return static_cast<int>(bursts.size()); }
        ParticleBurst GetBurst(int index) const;
        // Logs and ignores an index outside the list.
        void SetBurst(int index, const ParticleBurst& burst);
        static void Reflect(TypeBuilder<EmissionModule>& t);
    };
    // The emitting shape in the system's local space; particles leave along +z (cone, box) or
    // outward (sphere).
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1.0f;
        // Cone half-angle in degrees.
        float angle = 25.0f;
        // Box size.
        Vector3 scale{1.0f};
        Vector3 position{0.0f};
        // Euler degrees.
        Vector3 rotation{0.0f};
        static void Reflect(TypeBuilder<ShapeModule>& t);
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        ColorGradient color;
        static void Reflect(TypeBuilder<ColorOverLifetimeModule>& t);
    };
    struct SizeOverLifetimeModule {
        bool enabled = false;
        // Multiplier over normalised age.
        AnimationCurve size;
        static void Reflect(TypeBuilder<SizeOverLifetimeModule>& t);
    };
    struct CollisionModule {
        bool enabled = false;
        // Share of the velocity along the normal kept after a bounce.
        float bounce = 1.0f;
        // Share of the speed lost at each collision.
        float dampen = 0.0f;
        // Share of the start lifetime lost at each collision.
        float lifetimeLoss = 0.0f;
        float radiusScale = 1.0f;
        uint32_t collidesWith = 0xffffffffu;
        bool sendCollisionMessages = true;
        // Particles slower than this after a collision die.
        float minKillSpeed = 0.0f;
        static void Reflect(TypeBuilder<CollisionModule>& t);
    };
    // How particles face: toward the camera, or lying flat on the ground (decals such as cracks).
    enum class RenderMode : uint8_t { Billboard, Ground };
    // The built-in picture a particle shows when no texture is given.
    enum class Sprite : uint8_t { Dot, Crack };
    struct RendererModule {
        BlendMode blend = BlendMode::Alpha;
        RenderMode renderMode = RenderMode::Billboard;
        Sprite sprite = Sprite::Dot;
        // The sprite's picture when empty.
        std::shared_ptr<Texture2D> texture;
        static void Reflect(TypeBuilder<RendererModule>& t);
    };

    ParticleSystem() = default;
    // A copy takes the settings; it starts with no particles, stopped.
    ParticleSystem(const ParticleSystem& other);
    ~ParticleSystem() override;

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;
    CollisionModule collision;
    RendererModule renderer;
    // 0 = a seed of its own, counted in its scene.
    uint32_t randomSeed = 0;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emitting, or holding live particles; with children, true when any child system is.
    bool IsAlive(bool withChildren = true) const;
    // Emits now from the shape, whether playing or not; excess beyond maxParticles is dropped.
    void Emit(int count);
    // Advances by t seconds as a frame would (tools, tests).
    void Simulate(float t, bool withChildren = true);
    // Sizes the particle, mesh and burst buffers for maxParticles and the bursts. An effect that
    // starts inactive wakes on its first play; its owner calls this when it wakes itself, so that
    // first burst in a running level allocates nothing.
    void Reserve(bool withChildren = true);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_; }
    bool isEmitting() const { return emitting_ && !paused_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds into the current loop.
    float time() const { return time_; }

    // Copies up to `size` live particles into `buffer`; returns how many.
    int GetParticles(Particle* buffer, int size) const;
    int GetParticles(std::vector<Particle>& buffer) const;
    // Replaces the live particles (at most maxParticles are kept).
    void SetParticles(const Particle* buffer, int count);
    void SetParticles(const std::vector<Particle>& buffer) {
        SetParticles(buffer.data(), int(buffer.size()));
    }

    // This frame's collision records with `other`; clears `out` first. Returns how many.
    int GetCollisionEvents(const GameObject* other, std::vector<ParticleCollisionEvent>& out) const;

    static void Reflect(TypeBuilder<ParticleSystem>& t);
    // Names the type, its records and enums for data files; idempotent.
    static void RegisterTypes();

    static void SetPhysicsWorld(const ParticlePhysicsWorld* world);
    static const ParticlePhysicsWorld* PhysicsWorld();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void DrawWorld(DynamicDrawContext& context) override;
    int Layer() const override;

private:
    template <class F>
    void ForEachSystem(bool withChildren, F&& f);
    void Advance(float dt);
    void RunEmission(float from, float to);
    void EmitOne();
    void MoveParticles(float dt);
    bool Collide(Particle& p, const Vector3& from);
    void SendCollisionMessages();
    void EnsureCapacity();
    Vector3 ToWorldPoint(const Vector3& p) const;
    Vector3 ToWorldDirection(const Vector3& d) const;
    Vector3 FromWorldPoint(const Vector3& p) const;
    Vector3 FromWorldDirection(const Vector3& d) const;

    std::vector<Particle> particles_;
    std::vector<ParticleCollisionEvent> collisionEvents_;
    // Distinct objects struck this frame, in first-hit order.
    std::vector<GameObject*> struckObjects_;
    std::vector<DynamicVertex> vertices_;
    std::vector<uint32_t> indices_;
    // Per burst: cycles already fired in this loop.
    std::vector<int> burstCyclesFired_;
    Xorshift128 random_;
    float time_ = 0.0f;
    // Fractional particles owed by the rate over time.
    float emitAccumulator_ = 0.0f;
    // Played, and the time-0 bursts not yet out.
    bool startPending_ = false;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    bool registered_ = false;
};

} // namespace engine
