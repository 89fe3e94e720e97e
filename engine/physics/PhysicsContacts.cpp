// Contacts: gathering touching pairs after a step, turning them into enter, stay and exit
// events by comparing with the last step, and sending the callbacks.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace engine {
namespace {

// Contacts farther apart than this do not count as touching (the mainstream contact offset).
constexpr float CONTACT_OFFSET = 0.01f;

// Calls one callback on each component of an object, skipping a null object or one already due for
// destruction. The count is read again on every pass because a callback may add or remove
// components while the loop runs.
template <class F>
void SendTo(GameObject* object, const char* what, F&& call) {
    if (!object || object->IsDestroyPending()) return;
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        Component* c = object->GetComponentAt(i);
        try {
            call(c);
        } catch (const std::exception& e) {
            // The exception stops here, so one failing component neither keeps the callback from
            // the rest nor breaks the event loop above.
            Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + object->Name() + ": " +
                           e.what());
        } catch (...) {
            Log::Exception(std::string(what) + " of " + c->TypeName() + " on " + object->Name() +
                           ": unknown error");
        }
    }
}

// What each event kind calls, in the order of EventKind: ENTER, STAY, EXIT.
struct ContactCallbacks {
    const char* triggerName;
    void (Component::*trigger)(Collider*);
    const char* collisionName;
    void (Component::*collision)(const Collision&);
};
// SendSide indexes this table directly with ev.kind, so the rows and the enum must change
// together.
constexpr ContactCallbacks CALLBACKS[] = {
    {"OnTriggerEnter", &Component::OnTriggerEnter, "OnCollisionEnter", &Component::OnCollisionEnter},
    {"OnTriggerStay", &Component::OnTriggerStay, "OnCollisionStay", &Component::OnCollisionStay},
    {"OnTriggerExit", &Component::OnTriggerExit, "OnCollisionExit", &Component::OnCollisionExit},
};

} // namespace

// Turns a recorded slot and handle back into an entry, or null when the collider is gone, has no
// entry, or the slot now holds a different one. The handle alone is not enough, since slots can be
// reused between recording and sending.
PhysicsColliderEntry* PhysicsWorld::Impl::Live(uint32_t slot, const Handle<Collider>& h) const {
    Collider* c = h.Get();
    if (!c || !c->entry_ || slot >= slots.size()) return nullptr;
    return slots[slot].get() == c->entry_.ptr ? c->entry_.ptr : nullptr;
}

// Rebuilds the current list from Bullet's manifolds: one record per collider pair, sorted by key,
// with its points as a range in the shared points array. BuildEvents depends on that order and on
// there being no duplicate keys.
void PhysicsWorld::Impl::GatherContacts() {
    current.clear();
    points.clear();
    int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        int n = manifold->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int i = 0; i < n; ++i) {
            const btManifoldPoint& p = manifold->getContactPoint(i);
            // A point the solver already pushed on is a contact even while still apart: a fast
            // body is slowed in the step it reaches the other, and the enter belongs to that step.
            if (p.getDistance() > CONTACT_OFFSET && p.getAppliedImpulse() <= 0) continue;
            PhysicsColliderEntry* e0 = ColliderOf(o0, p.m_index0);
            PhysicsColliderEntry* e1 = ColliderOf(o1, p.m_index1);
            if (!e0 || !e1 || e0 == e1) continue;
            // The lower slot becomes a, so a pair gets the same key whichever body Bullet lists
            // first. Slots 7 and 3 give a = 3, b = 7 and the key (3 << 32) | 7.
            bool swap = e0->slot > e1->slot;
            uint32_t a = swap ? e1->slot : e0->slot, b = swap ? e0->slot : e1->slot;
            uint64_t key = (uint64_t(a) << 32) | b;
            bool trigger = e0->trigger || e1->trigger;
            // The colliders are looked up per point, so the key can change within one manifold
            // when a body has several colliders. Consecutive points with the same key extend the
            // last record.
            if (current.empty() || current.back().key != key ||
                current.back().pointBegin + current.back().pointCount != points.size()) {
                current.push_back(
                    {key, a, b, trigger, static_cast<uint32_t>(points.size()), 0, btVector3(0, 0, 0)});
            }
            Pair& pair = current.back();
            // A trigger pair is recorded without points or impulse, because its callbacks receive
            // only the other collider.
            if (trigger) continue;
            // Bullet's normal points from body 1 toward body 0.
            btVector3 normalOnA = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
            points.push_back(
                {(p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f, normalOnA, p.getDistance()});
            ++pair.pointCount;
            // This sums the normal impulses only; friction is not part of it.
            pair.impulseOnA += normalOnA * p.getAppliedImpulse();
        }
    }
    // Sorting puts records with equal keys side by side, which the merge below needs.
    std::sort(current.begin(), current.end());
    // Several manifolds of one pair merge into one record (their points stay where they are
    // only when adjacent; otherwise the first group speaks for the pair).
    size_t out = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        if (out > 0 && current[out - 1].key == current[i].key) {
            Pair& kept = current[out - 1];
            kept.impulseOnA += current[i].impulseOnA;
            // A record holding points 4 and 5 can absorb one that begins at 6, since the range
            // stays unbroken. Impulses are added either way.
            if (kept.pointBegin + kept.pointCount == current[i].pointBegin)
                kept.pointCount += current[i].pointCount;
            continue;
        }
        current[out++] = current[i];
    }
    current.resize(out);
}

// A collider without a body counts as standing still. Otherwise the velocity from before the step
// is used, because the solver has already changed the present one.
btVector3 PhysicsWorld::Impl::VelocityOf(const PhysicsColliderEntry* e) const {
    return e->body ? e->body->preStepVelocity : btVector3(0, 0, 0);
}

// Copies what the callbacks need out of the pair. Both slots must still hold their entries here,
// since the handles are read from them.
PhysicsWorld::Impl::Event PhysicsWorld::Impl::MakeEvent(EventKind kind, const Pair& p) const {
    Event ev{};
    ev.kind = kind;
    ev.trigger = p.trigger;
    ev.a = p.a;
    ev.b = p.b;
    ev.ha = slots[p.a]->handle;
    ev.hb = slots[p.b]->handle;
    // An exit keeps a zero point range and impulse: its pair dates from an earlier gathering, and
    // the points array no longer holds that data.
    if (kind != EXIT) {
        ev.pointBegin = p.pointBegin;
        ev.pointCount = p.pointCount;
        ev.impulseOnA = p.impulseOnA;
        ev.relativeVelocityForA = VelocityOf(slots[p.b].get()) - VelocityOf(slots[p.a].get());
    }
    return ev;
}

// Walks last step's pairs and the current ones together, both in key order. Old keys {1, 3}
// against new keys {3, 5} give exit 1, stay 3, enter 5.
void PhysicsWorld::Impl::BuildEvents() {
    events.clear();
    size_t i = 0, k = 0;
    while (i < pairs.size() || k < current.size()) {
        if (k >= current.size() || (i < pairs.size() && pairs[i].key < current[k].key)) {
            events.push_back(MakeEvent(EXIT, pairs[i++]));
        } else if (i >= pairs.size() || current[k].key < pairs[i].key) {
            events.push_back(MakeEvent(ENTER, current[k++]));
        } else {
            // The stay event is built from the current record, whose point range matches the
            // points array; the old record is only stepped over.
            events.push_back(MakeEvent(STAY, current[k++]));
            ++i;
        }
    }
    // The new pairs become the baseline for the next step and the list DispatchAll checks against.
    // The old ones land in current, which the next gathering clears.
    pairs.swap(current);
}

// Sends the exits for a collider that is leaving. Call it while the entry is still in its slot and
// linked to its component, or MakeEvent and Live cannot resolve it.
void PhysicsWorld::Impl::EndContactsOf(const PhysicsColliderEntry* e) {
    // A callback may remove another collider and re-enter this method. Each depth has its own
    // list, so the inner call does not clear the one being sent outside it.
    if (removalDepth == removalExits.size()) removalExits.emplace_back();
    std::vector<Event>& exits = removalExits[removalDepth];
    exits.clear();
    size_t out = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        // The pairs leave the list before any callback runs, so a nested removal of the other
        // collider cannot report the same exit twice. Compacting in place keeps the key order.
        if (p.a == e->slot || p.b == e->slot)
            exits.push_back(MakeEvent(EXIT, p));
        else
            pairs[out++] = p;
    }
    pairs.resize(out);
    // The destructor restores the depth on every way out, exceptions included.
    struct Nesting {
        size_t& depth;
        ~Nesting() { --depth; }
    } nesting{++removalDepth};
    for (const Event& ev : exits) Dispatch(ev);
}

void PhysicsWorld::Impl::SendSide(const Event& ev, PhysicsColliderEntry* self, PhysicsColliderEntry* other,
                                  bool isA) {
    GameObject* selfObject = self->component->gameObject();
    GameObject* bodyObject = self->body ? self->body->component->gameObject() : nullptr;
    // A collider on the body's own object would otherwise get each callback twice.
    if (bodyObject == selfObject) bodyObject = nullptr;
    Collider* otherCollider = other->component;
    Collision collision;
    if (!ev.trigger) {
        collision.collider = otherCollider;
        collision.rigidbody = other->body ? other->body->component : nullptr;
        collision.gameObject =
            collision.rigidbody ? collision.rigidbody->gameObject() : otherCollider->gameObject();
        collision.transform = collision.gameObject->transform();
        // Stored values are seen from a, so b gets them negated: an impulse of (0, 5, 0) on a
        // reaches b as (0, -5, 0).
        float sign = isA ? 1.0f : -1.0f;
        collision.relativeVelocity = FromBt(ev.relativeVelocityForA * sign);
        collision.impulse = FromBt(ev.impulseOnA * sign);
        contactScratch.clear();
        for (uint32_t i = 0; i < ev.pointCount; ++i) {
            const Point& p = points[ev.pointBegin + i];
            contactScratch.push_back(
                {FromBt(p.point), FromBt(p.normalOnA * sign), self->component, otherCollider, p.separation});
        }
        collision.contacts = contactScratch.data();
        collision.contactCount = static_cast<int>(contactScratch.size());
    }
    const ContactCallbacks& callbacks = CALLBACKS[ev.kind];
    const char* what = ev.trigger ? callbacks.triggerName : callbacks.collisionName;
    auto call = [&](Component* c) {
        if (ev.trigger)
            (c->*callbacks.trigger)(otherCollider);
        else
            (c->*callbacks.collision)(collision);
    };
    SendTo(selfObject, what, call);
    SendTo(bodyObject, what, call);
}

// Tells a first, then b. If either collider no longer resolves, the event is dropped.
void PhysicsWorld::Impl::Dispatch(const Event& ev) {
    PhysicsColliderEntry* a = Live(ev.a, ev.ha);
    PhysicsColliderEntry* b = Live(ev.b, ev.hb);
    if (!a || !b) return;
    SendSide(ev, a, b, true);
    // The first side's callbacks may have removed either collider.
    a = Live(ev.a, ev.ha);
    b = Live(ev.b, ev.hb);
    if (!a || !b) return;
    SendSide(ev, b, a, false);
}

// Sends the step's contact events, then the joint breaks that CheckJoints recorded. Exits skip the
// pair check because their pairs are no longer in the list.
void PhysicsWorld::Impl::DispatchAll() {
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& ev = events[i];
        // A callback may have ended this pair already (a collider removed or disabled).
        if (ev.kind != EXIT &&
            !std::binary_search(pairs.begin(), pairs.end(),
                                Pair{(uint64_t(ev.a) << 32) | ev.b, 0, 0, false, 0, 0, {}}))
            continue;
        Dispatch(ev);
    }
    for (const BreakEvent& br : breaks) {
        Joint* joint = br.joint.Get();
        if (!joint) continue;
        GameObject* object = joint->gameObject();
        float force = br.force;
        SendTo(object, "OnJointBreak", [force](Component* c) { c->OnJointBreak(force); });
        // The handle is resolved again because a callback may have destroyed the joint itself.
        if (Joint* still = br.joint.Get()) Destroy(still);
    }
}

} // namespace engine
