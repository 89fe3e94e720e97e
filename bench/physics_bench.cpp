// One 50 Hz physics step of the reference scene (4 swinging chains of 16 links, 300 convex
// bodies, 8 ragdolls of 11 parts, 4 voxel figures of 72 small boxes, a ground), through our
// layer and through raw Bullet built from the same description, side by side; then both in
// interleaved pairs on one pinned core for a ratio the machine's noise does not swing, and raw
// Bullet's multithreaded world against its single-threaded one.
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcherMt.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolverMt.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorldMt.h>
#include <LinearMath/btThreads.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <vector>

using namespace engine;

namespace {

constexpr float DT = 0.02f;
constexpr int WARMUP_STEPS = 25;

enum class Shape { Box, Capsule, Hull };
enum class Link { None, Chain, Character };

struct Part {
    Shape shape;
    // Box: full size; capsule: x = radius, y = full height (along y).
    Vector3 size;
    Vector3 position;
    float mass;
    bool chain;
    Link link = Link::None;
    // Index of the connected part, -1 for the world.
    int connected = -1;
    // Joint anchor in the part's local space.
    Vector3 anchor{0.0f};
    // Parent in the object hierarchy (ragdoll bones nest), -1 for a root.
    int parent = -1;
};

std::vector<Vector3> HullPoints() {
    // An icosahedron of radius 0.3.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vector3> p = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vector3& v : p) v = Vec3::Normalized(v) * 0.3f;
    return p;
}

std::vector<Part> ReferenceScene() {
    std::vector<Part> parts;
    // Chains hang from the world, stretched sideways so they swing.
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 16; ++i) {
            Part p{
                Shape::Capsule, {0.1f, 0.5f, 0}, {-12.0f + 8.0f * c, 10.0f - 0.45f * i, -10.0f}, 0.5f, true};
            p.position.x += 0.3f * i;
            p.link = Link::Chain;
            p.connected = i == 0 ? -1 : static_cast<int>(parts.size()) - 1;
            p.anchor = {0, 0.25f, 0};
            parts.push_back(p);
        }
    }
    // Convex bodies in three loose layers that fall and settle.
    for (int i = 0; i < 300; ++i) {
        int x = i % 10, z = (i / 10) % 10, y = i / 100;
        parts.push_back(
            {Shape::Hull, {0.3f, 0, 0}, {-6.0f + 1.3f * x, 0.5f + 1.2f * y, -4.0f + 1.3f * z}, 1.0f, false});
    }
    // Ragdolls: pelvis, spine, head, two arms and two legs of two parts each, falling flat.
    for (int r = 0; r < 8; ++r) {
        Vector3 base{-10.0f + 3.0f * r, 3.0f, 12.0f};
        int pelvis = static_cast<int>(parts.size());
        parts.push_back({Shape::Box, {0.4f, 0.25f, 0.25f}, base, 3.0f, false});
        auto add = [&](Shape s, Vector3 size, Vector3 offset, float mass, int to, Vector3 anchor) {
            Part p{s, size, base + offset, mass, false};
            p.link = Link::Character;
            p.connected = to;
            p.parent = to;
            p.anchor = anchor;
            parts.push_back(p);
            return static_cast<int>(parts.size()) - 1;
        };
        int spine = add(Shape::Box, {0.4f, 0.45f, 0.25f}, {0, 0.4f, 0}, 3.0f, pelvis, {0, -0.22f, 0});
        add(Shape::Capsule, {0.13f, 0.3f, 0}, {0, 0.85f, 0}, 1.0f, spine, {0, -0.15f, 0});
        for (float side : {-1.0f, 1.0f}) {
            int upper =
                add(Shape::Capsule, {0.07f, 0.35f, 0}, {side * 0.3f, 0.45f, 0}, 1.0f, spine, {0, 0.17f, 0});
            add(Shape::Capsule, {0.06f, 0.35f, 0}, {side * 0.3f, 0.1f, 0}, 0.8f, upper, {0, 0.17f, 0});
            int thigh =
                add(Shape::Capsule, {0.09f, 0.45f, 0}, {side * 0.12f, -0.4f, 0}, 2.0f, pelvis, {0, 0.22f, 0});
            add(Shape::Capsule, {0.08f, 0.45f, 0}, {side * 0.12f, -0.85f, 0}, 1.5f, thigh, {0, 0.22f, 0});
        }
    }
    // Voxel figures: loose stacks of small boxes, as a figure breaks into its blocks.
    for (int f = 0; f < 4; ++f) {
        const Vector3 base{-9.0f + 6.0f * f, 0.125f, 6.0f};
        for (int i = 0; i < 72; ++i) {
            const int x = i % 4, z = (i / 4) % 3, y = i / 12;
            parts.push_back({Shape::Box,
                             {0.24f, 0.24f, 0.24f},
                             base + Vector3{0.25f * x, 0.25f * y, 0.25f * z},
                             0.2f,
                             false});
        }
    }
    return parts;
}

// ---- our layer ------------------------------------------------------------------------------

struct ImpactCounter : Component {
    int hits = 0;
    void OnCollisionEnter(const Collision& c) override { hits += c.contactCount; }
};

struct OurScene {
    std::unique_ptr<Scene> scene;
    PhysicsWorld* world = nullptr;

    OurScene() {
        Time::Reset();
        Physics::ResetSettings();
        Paths::SetAssetsDir(
            (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string());
        Physics::LoadSettings();
        scene = std::make_unique<Scene>("bench");
        auto* ground = GameObject::Create("Ground");
        ground->SetLayer(Layers::NameToLayer("Ground"));
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        const std::vector<Vector3> hull = HullPoints();
        std::vector<Part> parts = ReferenceScene();
        std::vector<GameObject*> objects;
        int chainLayer = Layers::NameToLayer("Chain");
        for (const Part& p : parts) {
            Transform* parent = p.parent >= 0 ? objects[static_cast<size_t>(p.parent)]->transform() : nullptr;
            auto* go = GameObject::Create("Part", parent);
            go->transform()->SetPosition(p.position);
            if (p.chain) go->SetLayer(chainLayer);
            switch (p.shape) {
            case Shape::Box:
                go->AddComponent<BoxCollider>()->SetSize(p.size);
                break;
            case Shape::Capsule: {
                auto* c = go->AddComponent<CapsuleCollider>();
                c->SetRadius(p.size.x);
                c->SetHeight(p.size.y);
                break;
            }
            case Shape::Hull:
                go->AddComponent<MeshCollider>()->SetVertices(hull);
                break;
            }
            go->AddComponent<Rigidbody>()->SetMass(p.mass);
            go->AddComponent<ImpactCounter>();
            objects.push_back(go);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            Rigidbody* to = p.connected >= 0
                                ? objects[static_cast<size_t>(p.connected)]->GetComponent<Rigidbody>()
                                : nullptr;
            if (p.link == Link::Chain) {
                auto* j = objects[i]->AddComponent<ConfigurableJoint>();
                j->SetXMotion(JointMotion::Locked);
                j->SetYMotion(JointMotion::Locked);
                j->SetZMotion(JointMotion::Locked);
                j->SetAnchor(p.anchor);
                if (to) j->SetConnectedBody(to);
            } else if (p.link == Link::Character) {
                auto* j = objects[i]->AddComponent<CharacterJoint>();
                j->SetAnchor(p.anchor);
                j->SetConnectedBody(to);
            }
        }
        world = PhysicsWorld::Get(scene.get());
        for (int i = 0; i < WARMUP_STEPS; ++i) world->Simulate(DT);
    }
    ~OurScene() {
        scene.reset();
        Physics::ResetSettings();
    }
};

// ---- raw Bullet -----------------------------------------------------------------------------

// Bullet's multithreaded world steps islands through its task scheduler with this many threads.
constexpr int MT_THREADS = 4;

struct RawScene {
    btDefaultCollisionConfiguration config;
    std::unique_ptr<btCollisionDispatcher> dispatcherOwned;
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solverOwned;
    std::unique_ptr<btConstraintSolverPoolMt> solverPool;
    std::unique_ptr<btDiscreteDynamicsWorld> worldOwned;
    btDiscreteDynamicsWorld& world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    static constexpr int GROUND = 2, CHAIN = 4, OTHER = 8;

    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& position, int group, int mask) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = 0.6f;
        auto body = std::make_unique<btRigidBody>(info);
        body->setDamping(0, 1.0f - std::pow(1.0f / (1.0f + DT * 0.05f), 1.0f / DT));
        body->setSleepingThresholds(0.15f, 0.15f);
        if (mass > 0) {
            btVector3 lo, hi;
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 half = (hi - lo) * 0.5f;
            float smallest = std::min({half.x(), half.y(), half.z()});
            body->setCcdMotionThreshold(smallest);
            body->setCcdSweptSphereRadius(smallest * 0.8f);
        }
        btRigidBody* raw = body.get();
        world.addRigidBody(raw, group, mask);
        bodies.push_back(std::move(body));
        return raw;
    }

    static btDiscreteDynamicsWorld& MakeWorld(RawScene& s, bool multithreaded) {
        if (multithreaded) {
            s.dispatcherOwned = std::make_unique<btCollisionDispatcherMt>(&s.config, 40);
            s.solverPool = std::make_unique<btConstraintSolverPoolMt>(MT_THREADS);
            s.solverOwned = std::make_unique<btSequentialImpulseConstraintSolverMt>();
            s.worldOwned = std::make_unique<btDiscreteDynamicsWorldMt>(
                s.dispatcherOwned.get(), &s.broadphase, s.solverPool.get(), s.solverOwned.get(), &s.config);
        } else {
            s.dispatcherOwned = std::make_unique<btCollisionDispatcher>(&s.config);
            s.solverOwned = std::make_unique<btSequentialImpulseConstraintSolver>();
            s.worldOwned = std::make_unique<btDiscreteDynamicsWorld>(s.dispatcherOwned.get(), &s.broadphase,
                                                                     s.solverOwned.get(), &s.config);
        }
        return *s.worldOwned;
    }

    explicit RawScene(bool multithreaded = false) : world(MakeWorld(*this, multithreaded)) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getDispatchInfo().m_useContinuous = true;
        world.getSolverInfo().m_numIterations = 6;
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)));
        Add(shapes.back().get(), 0, btVector3(0, -0.5f, 0), GROUND, CHAIN | OTHER);
        std::vector<btVector3> hull;
        for (const Vector3& v : HullPoints()) hull.emplace_back(v.x, v.y, v.z);
        std::vector<Part> parts = ReferenceScene();
        std::vector<btRigidBody*> made;
        for (const Part& p : parts) {
            btCollisionShape* shape = nullptr;
            switch (p.shape) {
            case Shape::Box:
                shapes.push_back(
                    std::make_unique<btBoxShape>(btVector3(p.size.x, p.size.y, p.size.z) * 0.5f));
                break;
            case Shape::Capsule:
                shapes.push_back(std::make_unique<btCapsuleShape>(p.size.x, p.size.y - 2 * p.size.x));
                break;
            case Shape::Hull: {
                auto h = std::make_unique<btConvexHullShape>(&hull[0].x(), static_cast<int>(hull.size()),
                                                             static_cast<int>(sizeof(btVector3)));
                h->setMargin(0.005f);
                shapes.push_back(std::move(h));
                break;
            }
            }
            shape = shapes.back().get();
            int group = p.chain ? CHAIN : OTHER;
            int mask = p.chain ? (GROUND | OTHER) : (GROUND | CHAIN | OTHER);
            made.push_back(
                Add(shape, p.mass, btVector3(p.position.x, p.position.y, p.position.z), group, mask));
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            if (p.link == Link::None) continue;
            btRigidBody* a = made[i];
            btRigidBody* b = p.connected >= 0 ? made[static_cast<size_t>(p.connected)]
                                              : &btTypedConstraint::getFixedBody();
            btTransform frameA(btQuaternion::getIdentity(), btVector3(p.anchor.x, p.anchor.y, p.anchor.z));
            btTransform frameB = b->getWorldTransform().inverse() * a->getWorldTransform() * frameA;
            auto j = std::make_unique<btGeneric6DofSpring2Constraint>(*a, *b, frameA, frameB, RO_XYZ);
            for (int k = 0; k < 3; ++k) j->setLimit(k, 0, 0);
            if (p.link == Link::Chain) {
                for (int k = 3; k < 6; ++k) j->setLimit(k, 1, -1);
            } else {
                j->setLimit(3, -70 * SIMD_RADS_PER_DEG, 20 * SIMD_RADS_PER_DEG);
                j->setLimit(4, -40 * SIMD_RADS_PER_DEG, 40 * SIMD_RADS_PER_DEG);
                j->setLimit(5, -40 * SIMD_RADS_PER_DEG, 40 * SIMD_RADS_PER_DEG);
            }
            world.addConstraint(j.get(), true);
            joints.push_back(std::move(j));
        }
        for (int i = 0; i < WARMUP_STEPS; ++i) world.stepSimulation(DT, 0, DT);
    }
    ~RawScene() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

    // A hash of every body's pose bits: equal runs give equal checksums.
    uint64_t Checksum() const {
        uint64_t hash = 1469598103934665603ull;
        for (const auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            const btScalar values[7] = {t.getOrigin().x(),   t.getOrigin().y(),   t.getOrigin().z(),
                                        t.getRotation().x(), t.getRotation().y(), t.getRotation().z(),
                                        t.getRotation().w()};
            for (btScalar v : values) {
                uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }
        return hash;
    }
};

// Steps per run: the scene is rebuilt (outside the timing) once it has run this many.
constexpr int RUN_STEPS = 150;

void BM_PhysicsStep_OurLayer(benchmark::State& state) {
    auto scene = std::make_unique<OurScene>();
    int steps = 0;
    for (auto _ : state) {
        if (steps == RUN_STEPS) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<OurScene>();
            steps = 0;
            state.ResumeTiming();
        }
        scene->world->Simulate(DT);
        ++steps;
    }
    state.counters["bodies"] = scene->world->BodyCount();
    state.counters["pairs"] = scene->world->ContactPairCount();
}

void BM_PhysicsStep_RawBullet(benchmark::State& state) {
    auto scene = std::make_unique<RawScene>();
    int steps = 0;
    for (auto _ : state) {
        if (steps == RUN_STEPS) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<RawScene>();
            steps = 0;
            state.ResumeTiming();
        }
        scene->world.stepSimulation(DT, 0, DT);
        ++steps;
    }
    state.counters["bodies"] = static_cast<double>(scene->bodies.size());
}

// Pins the calling thread to the core it runs on while it lives, so that the pairs compare like
// with like; -1 as the core when that is refused.
class PinnedToCore {
public:
    PinnedToCore() {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        const int current = sched_getcpu();
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(current, &set);
        if (current >= 0 && sched_setaffinity(0, sizeof set, &set) == 0) cpu = current;
    }
    ~PinnedToCore() {
        if (cpu >= 0) sched_setaffinity(0, sizeof before_, &before_);
    }
    PinnedToCore(const PinnedToCore&) = delete;
    PinnedToCore& operator=(const PinnedToCore&) = delete;

    int cpu = -1;

private:
    cpu_set_t before_{};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum class Timing { Cpu, Wall };

// Seconds a step: CPU time keeps the pairs comparable on a busy machine (another process holding
// the core does not count); the multithreaded world is judged on the wall clock, which its
// threads are there to shorten.
template <typename Make, typename Step>
double SecondsPerStep(Make make, Step step, Timing timing) {
    auto scene = make();
    const double cpuStarted = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallStarted = std::chrono::steady_clock::now();
    for (int i = 0; i < RUN_STEPS; ++i) step(*scene);
    const double seconds =
        timing == Timing::Cpu
            ? CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStarted
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStarted).count();
    return seconds / RUN_STEPS;
}

constexpr int PAIRS = 5;
// Runs of each side per pair; each run is a fresh scene of RUN_STEPS steps.
constexpr int RUNS_PER_PAIR = 4;

// Both sides of a pair take turns going first, so neither always inherits a warm or cold cache.
template <typename A, typename B>
void InterleavedPairs(benchmark::State& state, A first, B second, const char* ratioName) {
    const PinnedToCore pin;
    std::vector<double> ratios, firstTimes, secondTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < PAIRS; ++pair) {
            double a = 0, b = 0;
            for (int run = 0; run < RUNS_PER_PAIR; ++run) {
                if ((pair + run) % 2 == 0) {
                    a += first();
                    b += second();
                } else {
                    b += second();
                    a += first();
                }
            }
            firstTimes.push_back(a / RUNS_PER_PAIR);
            secondTimes.push_back(b / RUNS_PER_PAIR);
            ratios.push_back(a / b);
        }
    }
    state.counters[ratioName] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["first_ms"] = Median(firstTimes) * 1e3;
    state.counters["second_ms"] = Median(secondTimes) * 1e3;
    state.counters["cpu"] = pin.cpu;
}

double OurStep() {
    return SecondsPerStep([] { return std::make_unique<OurScene>(); },
                          [](OurScene& s) { s.world->Simulate(DT); }, Timing::Cpu);
}
double RawStep(Timing timing) {
    return SecondsPerStep([] { return std::make_unique<RawScene>(); },
                          [](RawScene& s) { s.world.stepSimulation(DT, 0, DT); }, timing);
}
double RawMtStep() {
    return SecondsPerStep([] { return std::make_unique<RawScene>(true); },
                          [](RawScene& s) { s.world.stepSimulation(DT, 0, DT); }, Timing::Wall);
}

// Our layer's cost over raw Bullet's on the reference scene: the median of five pairs.
void BM_PhysicsStep_OurLayerOverRawBullet_Interleaved(benchmark::State& state) {
    InterleavedPairs(
        state, OurStep, [] { return RawStep(Timing::Cpu); }, "ratio_median");
}

// Single-threaded raw Bullet's cost over the multithreaded world's (islands stepped through the
// task scheduler with MT_THREADS threads): the speed-up, as the median of five pairs. Not pinned:
// the threads need cores of their own. `threaded` is 0 when this Bullet has no parallel task
// scheduler (built without BT_THREADSAFE), and the world then runs its islands one by one;
// `repeatable` is 1 when two multithreaded runs end in the same poses.
void BM_PhysicsStep_RawBulletOverMt_Interleaved(benchmark::State& state) {
    btITaskScheduler* parallel = btCreateDefaultTaskScheduler();
    btITaskScheduler* scheduler = parallel ? parallel : btGetSequentialTaskScheduler();
    scheduler->setNumThreads(MT_THREADS);
    btSetTaskScheduler(scheduler);
    std::vector<double> ratios, rawTimes, mtTimes;
    for (auto _ : state) {
        for (int pair = 0; pair < PAIRS; ++pair) {
            double raw = 0, mt = 0;
            for (int run = 0; run < RUNS_PER_PAIR; ++run) {
                if ((pair + run) % 2 == 0) {
                    raw += RawStep(Timing::Wall);
                    mt += RawMtStep();
                } else {
                    mt += RawMtStep();
                    raw += RawStep(Timing::Wall);
                }
            }
            rawTimes.push_back(raw / RUNS_PER_PAIR);
            mtTimes.push_back(mt / RUNS_PER_PAIR);
            ratios.push_back(raw / mt);
        }
    }
    uint64_t checksums[2] = {};
    for (uint64_t& checksum : checksums) {
        RawScene scene(true);
        for (int i = 0; i < RUN_STEPS; ++i) scene.world.stepSimulation(DT, 0, DT);
        checksum = scene.Checksum();
    }
    state.counters["speedup_median"] = Median(ratios);
    state.counters["raw_ms"] = Median(rawTimes) * 1e3;
    state.counters["mt_ms"] = Median(mtTimes) * 1e3;
    state.counters["threads"] = btGetTaskScheduler()->getNumThreads();
    state.counters["threaded"] = parallel != nullptr ? 1 : 0;
    state.counters["repeatable"] = checksums[0] == checksums[1] ? 1 : 0;
    btSetTaskScheduler(btGetSequentialTaskScheduler());
}

} // namespace

BENCHMARK(BM_PhysicsStep_RawBullet)->Unit(benchmark::kMillisecond)->Iterations(1500)->Repetitions(3);
BENCHMARK(BM_PhysicsStep_OurLayer)->Unit(benchmark::kMillisecond)->Iterations(1500)->Repetitions(3);
BENCHMARK(BM_PhysicsStep_OurLayerOverRawBullet_Interleaved)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PhysicsStep_RawBulletOverMt_Interleaved)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
