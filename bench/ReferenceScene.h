// The reference scene of the physics benchmarks (4 swinging chains of 16 links, 300 convex
// bodies, 8 ragdolls of 11 parts, 4 voxel figures of 72 small boxes, a ground) as a plain
// description, and that scene built in raw Bullet, single-threaded or in Bullet's multithreaded
// world. Needs only Bullet and glm, so the multithreaded benchmark can build it against a Bullet
// of its own.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionDispatcherMt.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolverMt.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorldMt.h>
#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace bench {

constexpr float DT = 0.02f;
constexpr int WARMUP_STEPS = 25;

enum class Shape { Box, Capsule, Hull };
enum class Link { None, Chain, Character };

struct Part {
    Shape shape;
    // Box: full size; capsule: x = radius, y = full height (along y).
    glm::vec3 size;
    glm::vec3 position;
    float mass;
    bool chain;
    Link link = Link::None;
    // Index of the connected part, -1 for the world.
    int connected = -1;
    // Joint anchor in the part's local space.
    glm::vec3 anchor{0.0f};
    // Parent in the object hierarchy (ragdoll bones nest), -1 for a root.
    int parent = -1;
};

inline std::vector<glm::vec3> HullPoints() {
    // An icosahedron of radius 0.3.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<glm::vec3> p = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (glm::vec3& v : p) v = glm::normalize(v) * 0.3f;
    return p;
}

inline std::vector<Part> ReferenceScene() {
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
        glm::vec3 base{-10.0f + 3.0f * r, 3.0f, 12.0f};
        int pelvis = static_cast<int>(parts.size());
        parts.push_back({Shape::Box, {0.4f, 0.25f, 0.25f}, base, 3.0f, false});
        auto add = [&](Shape s, glm::vec3 size, glm::vec3 offset, float mass, int to, glm::vec3 anchor) {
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
        const glm::vec3 base{-9.0f + 6.0f * f, 0.125f, 6.0f};
        for (int i = 0; i < 72; ++i) {
            const int x = i % 4, z = (i / 4) % 3, y = i / 12;
            parts.push_back({Shape::Box,
                             {0.24f, 0.24f, 0.24f},
                             base + glm::vec3{0.25f * x, 0.25f * y, 0.25f * z},
                             0.2f,
                             false});
        }
    }
    return parts;
}

// Islands of the last step: how many hold a moving body, how many of those are awake, and the
// bodies in the largest.
struct IslandCount {
    int islands = 0;
    int awake = 0;
    int largest = 0;
};

// Which world a RawScene steps. threads 0 is the single-threaded world; otherwise Bullet's
// multithreaded world with a pool of that many island solvers (one per scheduler thread).
struct WorldSetup {
    int threads = 0;
    // Islands too large for one thread go to Bullet's batching parallel solver; otherwise each
    // island goes whole to one pool solver.
    bool batched = true;
    // Contact manifolds are put in body order after each parallel pass.
    bool ordered = false;
};

// Orders manifolds by their two bodies' places in the world, which do not depend on timing.
inline void SortByBodies(btAlignedObjectArray<btPersistentManifold*>& manifolds) {
    if (manifolds.size() < 2) return;
    std::sort(&manifolds[0], &manifolds[0] + manifolds.size(),
              [](const btPersistentManifold* a, const btPersistentManifold* b) {
                  const int a0 = a->getBody0()->getWorldArrayIndex(),
                            b0 = b->getBody0()->getWorldArrayIndex();
                  return a0 != b0 ? a0 < b0
                                  : a->getBody1()->getWorldArrayIndex() < b->getBody1()->getWorldArrayIndex();
              });
}

// Bullet's multithreaded dispatcher appends the manifolds each thread made in thread order, so
// which thread met which pair decides the order the solver meets the contacts in.
class OrderedCollisionDispatcherMt : public btCollisionDispatcherMt {
public:
    using btCollisionDispatcherMt::btCollisionDispatcherMt;
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override {
        btCollisionDispatcherMt::dispatchAllCollisionPairs(pairs, info, dispatcher);
        SortByBodies(m_manifoldsPtr);
        for (int i = 0; i < m_manifoldsPtr.size(); ++i) m_manifoldsPtr[i]->m_index1a = i;
    }
};

// The same for the contacts the multithreaded world predicts for fast bodies, which its threads
// append under a lock as they finish.
class OrderedDynamicsWorldMt : public btDiscreteDynamicsWorldMt {
public:
    using btDiscreteDynamicsWorldMt::btDiscreteDynamicsWorldMt;

protected:
    void createPredictiveContacts(btScalar timeStep) override {
        btDiscreteDynamicsWorldMt::createPredictiveContacts(timeStep);
        SortByBodies(m_predictiveManifolds);
    }
};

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

    static btDiscreteDynamicsWorld& MakeWorld(RawScene& s, const WorldSetup& setup) {
        if (setup.threads > 0) {
            s.dispatcherOwned = setup.ordered ? std::make_unique<OrderedCollisionDispatcherMt>(&s.config, 40)
                                              : std::make_unique<btCollisionDispatcherMt>(&s.config, 40);
            s.solverPool = std::make_unique<btConstraintSolverPoolMt>(setup.threads);
            if (setup.batched) s.solverOwned = std::make_unique<btSequentialImpulseConstraintSolverMt>();
            if (setup.ordered) {
                s.worldOwned = std::make_unique<OrderedDynamicsWorldMt>(s.dispatcherOwned.get(),
                                                                        &s.broadphase, s.solverPool.get(),
                                                                        s.solverOwned.get(), &s.config);
            } else {
                s.worldOwned = std::make_unique<btDiscreteDynamicsWorldMt>(s.dispatcherOwned.get(),
                                                                           &s.broadphase, s.solverPool.get(),
                                                                           s.solverOwned.get(), &s.config);
            }
        } else {
            s.dispatcherOwned = std::make_unique<btCollisionDispatcher>(&s.config);
            s.solverOwned = std::make_unique<btSequentialImpulseConstraintSolver>();
            s.worldOwned = std::make_unique<btDiscreteDynamicsWorld>(s.dispatcherOwned.get(), &s.broadphase,
                                                                     s.solverOwned.get(), &s.config);
        }
        return *s.worldOwned;
    }

    // The multithreaded dispatcher sizes its per-thread lists by the task scheduler's thread count
    // when it is made, and Bullet numbers a thread when it first runs a task, so a worker may
    // carry any number below the most threads ever run: make the scene with the scheduler at its
    // maximum.
    explicit RawScene(const WorldSetup& setup = {}, int warmup = WARMUP_STEPS)
        : world(MakeWorld(*this, setup)) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getDispatchInfo().m_useContinuous = true;
        world.getSolverInfo().m_numIterations = 6;
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)));
        Add(shapes.back().get(), 0, btVector3(0, -0.5f, 0), GROUND, CHAIN | OTHER);
        std::vector<btVector3> hull;
        for (const glm::vec3& v : HullPoints()) hull.emplace_back(v.x, v.y, v.z);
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
        for (int i = 0; i < warmup; ++i) Step();
    }
    ~RawScene() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    RawScene(const RawScene&) = delete;
    RawScene& operator=(const RawScene&) = delete;

    void Step() { world.stepSimulation(DT, 0, DT); }

    // A hash of every body's pose bits: equal runs give equal checksums.
    uint64_t Checksum() const {
        uint64_t hash = 1469598103934665603ull;
        for (const auto& b : bodies) hash = Hash(hash, *b);
        return hash;
    }

    // Index of the first body whose pose bits differ from the other scene's, -1 when none does.
    int FirstDifferentBody(const RawScene& other) const {
        for (size_t i = 0; i < bodies.size() && i < other.bodies.size(); ++i) {
            if (Hash(0, *bodies[i]) != Hash(0, *other.bodies[i])) return static_cast<int>(i);
        }
        return bodies.size() == other.bodies.size() ? -1 : static_cast<int>(bodies.size());
    }

    // Bullet tags each body with its island during the step; static bodies (the ground, the fixed
    // body chains hang from) carry no island and so never join two.
    IslandCount Islands() const {
        std::vector<std::pair<int, bool>> tags;
        for (const auto& b : bodies) {
            if (b->isStaticOrKinematicObject() || b->getIslandTag() < 0) continue;
            tags.emplace_back(b->getIslandTag(), b->isActive());
        }
        std::sort(tags.begin(), tags.end());
        IslandCount count;
        for (size_t i = 0; i < tags.size();) {
            size_t end = i;
            bool awake = false;
            while (end < tags.size() && tags[end].first == tags[i].first) awake |= tags[end++].second;
            ++count.islands;
            count.awake += awake ? 1 : 0;
            count.largest = std::max(count.largest, static_cast<int>(end - i));
            i = end;
        }
        return count;
    }

private:
    static uint64_t Hash(uint64_t hash, const btRigidBody& body) {
        const btTransform& t = body.getWorldTransform();
        const btQuaternion r = t.getRotation();
        const btScalar values[7] = {
            t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), r.x(), r.y(), r.z(), r.w()};
        for (btScalar v : values) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        return hash;
    }
};

} // namespace bench
