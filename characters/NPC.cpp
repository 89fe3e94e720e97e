/*
 * Runs a small state machine of idling, walking and talking around one stored pose. Walks and
 * talks change rootPosition and rootForward, and Update alone writes them to the body, after the
 * walk tween has stepped. A full walk desire starts the tween, whose completion returns the state
 * to idle; a meeting stops the tweens of both NPCs and hands each to a timed coroutine that ends
 * in idle too. Clips are chosen by short names that are matched against the animation list.
 */
#include "characters/NPC.h"

#include "characters/AnimationPlayer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/data/Reflection.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "framework/Promise.h"
#include "framework/Utils.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float EPSILON = 1e-5f;

// Gives a zero vector instead of dividing by a near-zero length; Update then leaves the body's
// rotation alone.
engine::Vector3 Normalized(const engine::Vector3& v) {
    const float length = glm::length(v);
    return length > EPSILON ? v / length : engine::Vector3(0.0f);
}

// Critically damped smoothing (Game Programming Gems 4), without a speed limit.
engine::Vector3 SmoothDamp(const engine::Vector3& current, const engine::Vector3& target,
                           engine::Vector3& velocity, float smoothTime, float deltaTime) {
    // A smooth time of zero is allowed by the data, and this floor keeps omega finite: at most 2 /
    // 0.0001 = 20000.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const engine::Vector3 change = current - target;
    const engine::Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    return target + (change + temp) * decay;
}

// "Talking_2" names the list entry AnimationsTalking2. Compared in place: an NPC looks its clips
// up on every walk and talk, and building the entry name would allocate.
bool NamesEntry(std::string_view name, std::string_view entry) {
    constexpr std::string_view PREFIX = "Animations";
    if (entry.substr(0, PREFIX.size()) != PREFIX) return false;
    entry.remove_prefix(PREFIX.size());
    size_t at = 0;
    for (char c : name) {
        if (c == '_') continue;
        if (at == entry.size() || entry[at] != c) return false;
        ++at;
    }
    // The whole entry must be used up, or "Talking_1" would also match an entry that goes on after
    // the 1.
    return at == entry.size();
}

// Searches the list from 0 up to and including AnimationsWalk; a value placed after that one would
// not be found. `entry` is left untouched when nothing matches.
bool EntryNamed(std::string_view name, Corvane::AnimationsList& entry) {
    for (int i = 0; i <= static_cast<int>(Corvane::AnimationsList::AnimationsWalk); ++i)
        if (NamesEntry(name, Corvane::NameOf(static_cast<Corvane::AnimationsList>(i)))) {
            entry = static_cast<Corvane::AnimationsList>(i);
            return true;
        }
    return false;
}

std::string TalkingName(int index) {
    return "Talking_" + std::to_string(index);
}
} // namespace

const char* NPC::PropertyName(AnimationType type) {
    return type == AnimationType::Walk ? "IsWalk" : "IsTalk";
}

// The pose is read from the body first because Update writes it back every active frame, even
// before any walk; otherwise the body would jump to the default position.
void NPC::Start() {
    rootPosition = RootPositionNow();
    rootForward = RootForwardNow();
    desire.SetOptions(DesireType::Walk, {walkDesireInitial, walkDesireAccumulate}, true);
    PreloadAnimations();
    WalkTween();
}

// Covers the names that the walk, idle and talk code passes to FadeAnimation, so a clip name added
// there belongs here too. The talk range includes both ends.
void NPC::PreloadAnimations() {
    AnimationPlayer* player = animationPlayer.Get();
    if (!player) return;
    Corvane::AnimationsList entry;
    for (const char* name : {"Walk", "NeutralIdle"})
        if (EntryNamed(name, entry)) player->Preload(entry);
    for (int i = minTalkMotionIndex; i <= maxTalkMotionIndex; ++i)
        if (EntryNamed(TalkingName(i), entry)) player->Preload(entry);
}

// The listeners read walkFrom and walkTo at each step rather than capturing them, so a restart
// needs only new ends and a duration.
Corvane::InstantTweenFloat& NPC::WalkTween() {
    if (walkTween.tween) return *walkTween.tween;
    walkTween.tween = std::make_unique<Corvane::InstantTweenFloat>(0.0f, 1.0f, 0.0f);
    Corvane::InstantTweenFloat* tween = walkTween.tween.get();
    tween->OnUpdate().Add([this] {
        const float t = std::clamp(walkTween.tween->Value(), 0.0f, 1.0f);
        rootPosition = walkFrom + (walkTo - walkFrom) * t;
        const engine::Vector3 direction = Normalized(walkTo - walkFrom);
        // Smoothing starts from the facing the body really has, while the velocity carries over
        // between frames.
        rootForward = SmoothDamp(RootForwardNow(), direction, rotationSmoothDampVelocity,
                                 rotationSmoothDampDuration, engine::Time::deltaTime());
    });
    tween->OnCompleted().Add([this] {
        // This runs inside Update's tween step, so the idle check later in the same frame already
        // sees the cleared desire and the idle state.
        desire.ClearDesire(DesireType::Walk);
        currentState = State::Idle;
        FadeAnimation("NeutralIdle");
    });
    return *tween;
}

engine::Vector3 NPC::RootPositionNow() const {
    engine::GameObject* body = root.Get();
    return body ? body->transform()->Position() : rootPosition;
}

engine::Vector3 NPC::RootForwardNow() const {
    engine::GameObject* body = root.Get();
    return body ? body->transform()->Forward() : rootForward;
}

// The order matters: the tween moves the stored pose before it is written, and a meeting is tried
// before a new walk. While inactive, the talk timer and the desire stand still as well.
void NPC::Update() {
    if (!IsActive) return;
    const float dt = engine::Time::deltaTime();
    // 1-2.
    talkTimer += dt;
    if (walkTween.running) {
        Corvane::InstantTweenFloat& tween = WalkTween();
        tween.Update(engine::Time::time());
        if (tween.IsDone()) walkTween.running = false;
    }
    // 3.
    if (engine::GameObject* body = root.Get()) {
        body->transform()->SetPosition(rootPosition);
        if (glm::length(rootForward) > EPSILON)
            body->transform()->SetRotation(engine::Quat::LookRotation(rootForward, engine::Vec3::Up));
    }
    // 4.
    NPC* partner = nullptr;
    // The timer is tested first, so the cast is made only once the interval has passed. Only this
    // NPC's timer counts, not the partner's. The timer keeps running during a talk, so a partner
    // still ahead brings repeated calls, which TalkRoutine turns away by its state check.
    if (talkTimer >= talkInterval && TryGetFriend(partner)) {
        FaceToFace(this, partner);
        return;
    }
    // 5.
    if (currentState != State::Idle) return;
    desire.Update(dt);
    if (desire.Check() && desire.MaximumDesire() == DesireType::Walk) StartWalk();
}

void NPC::Stop() {
    IsActive = false;
    walkTween.running = false;
}

// Only the one reported hit is considered: a hit on this NPC itself, or on something outside any
// NPC, means no friend. The output is null whenever the result is false.
bool NPC::TryGetFriend(NPC*& friendNpc) const {
    friendNpc = nullptr;
    engine::RaycastHit hit;
    if (!engine::Physics::SphereCast(RootPositionNow(), sphereCastRadius, RootForwardNow(), hit,
                                     sphereCastLength))
        return false;
    NPC* found = hit.collider ? hit.collider->GetComponentInParent<NPC>() : nullptr;
    if (!found || found == this) return false;
    friendNpc = found;
    return true;
}

// Needs at least one area, which StartWalk checks beforehand. Extents are half sizes: center x 10
// with extent 2 draws x from 8 to 12. Height is always 0.
engine::Vector3 NPC::GetRandomPoint() const {
    const Area& box = area[engine::Random::Range(0, static_cast<int>(area.size()))];
    const float x = engine::Random::Range(box.center.x - box.extents.x, box.center.x + box.extents.x);
    const float z = engine::Random::Range(box.center.z - box.extents.z, box.center.z + box.extents.z);
    return engine::Vector3(x, 0, z);
}

// Turns seconds into whole milliseconds, rounded down: 3.2575 becomes 3257.
int NPC::GetTalkDuration() const {
    return static_cast<int>(std::floor(engine::Random::Range(minTalkDuration, maxTalkDuration) * 1000.0f));
}

void NPC::StartWalk() {
    // Without an area there is nowhere to go: stay idle rather than walk for ever.
    if (currentState == State::Walk || area.empty()) return;
    currentState = State::Walk;
    const engine::Vector3 from = RootPositionNow();
    const engine::Vector3 to = GetRandomPoint();
    // A zero-length walk has a zero-length tween, which ends on its first step.
    walkFrom = from;
    walkTo = to;
    // The duration is distance over speed: 20 units at speed 5 take 4 seconds.
    WalkTween().Restart(0.0f, 1.0f, glm::length(to - from) / walkSpeed);
    walkTween.running = true;
    FadeAnimation("Walk");
}

void NPC::FaceToFace(NPC* a, NPC* b) {
    if (!a || !b) return;
    // 1-3.
    const engine::Vector3 direction = Normalized(b->RootPositionNow() - a->RootPositionNow());
    // Drawn once and shared, so both talks are given the same length.
    const int duration = a->GetTalkDuration();
    for (NPC* npc : {a, b}) {
        // A running tween would overwrite the facing set below. Stopping it skips its completion
        // handler, so the walk desire is not cleared. The stored position is then taken from the
        // body, which keeps it where it stands.
        npc->walkTween.running = false;
        npc->rootPosition = npc->RootPositionNow();
    }
    // 4-5.
    a->rootForward = direction;
    b->rootForward = -direction;
    a->StartTalk(duration);
    b->StartTalk(duration);
}

void NPC::StartTalk(int duration) {
    TalkRoutine(duration);
}

// A talk already under way refuses a second one, so its length is not extended. Cancellation on
// destruction ends the routine quietly, while other exceptions are logged.
engine::Task NPC::TalkRoutine(int duration) {
    try {
        if (currentState == State::Talk) co_return;
        currentState = State::Talk;
        // The upper bound is exclusive, hence the + 1: with indices 1 to 4, the draw is from 1 up
        // to but not including 5.
        FadeAnimation(TalkingName(engine::Random::Range(minTalkMotionIndex, maxTalkMotionIndex + 1)));
        const engine::Handle<NPC> self(this);
        co_await Corvane::Promise::Delay(duration, DestroyCancellationToken());
        // The NPC may be gone after the wait, so no member is touched before this check.
        if (!self.Get()) co_return;
        currentState = State::Idle;
        // Reset at the end of the talk, so the interval does not include the talk itself.
        talkTimer = 0;
        FadeAnimation("NeutralIdle");
    } catch (const engine::OperationCanceledException&) {
    } catch (const std::exception& error) {
        engine::Log::Error(Corvane::Utils::LogText(gameObject(), std::string("StartTalk: ") + error.what()));
    }
}

void NPC::FadeAnimation(std::string_view name) {
    AnimationPlayer* player = animationPlayer.Get();
    Corvane::AnimationsList entry;
    if (player && EntryNamed(name, entry)) player->Play(entry);
}

void NPC::OnDestroy() {
    walkTween.running = false;
    walkTween.tween.reset();
    desire.Dispose();
}

void NPC::Area::Reflect(engine::TypeBuilder<Area>& t) {
    t.Field("center", &Area::center).Field("extents", &Area::extents, engine::NOT_NEGATIVE);
}

// walkSpeed must be positive because StartWalk divides by it.
void NPC::Reflect(engine::TypeBuilder<NPC>& t) {
    t.Field("root", &NPC::root)
        .Field("animationPlayer", &NPC::animationPlayer)
        .Field("area", &NPC::area)
        .Field("walkSpeed", &NPC::walkSpeed, engine::POSITIVE)
        .Field("rotationSmoothDampDuration", &NPC::rotationSmoothDampDuration, engine::NOT_NEGATIVE)
        .Field("walkDesireInitial", &NPC::walkDesireInitial)
        .Field("walkDesireAccumulate", &NPC::walkDesireAccumulate)
        .Field("talkInterval", &NPC::talkInterval, engine::NOT_NEGATIVE)
        .Field("sphereCastLength", &NPC::sphereCastLength, engine::NOT_NEGATIVE)
        .Field("sphereCastRadius", &NPC::sphereCastRadius, engine::NOT_NEGATIVE)
        .Field("minTalkDuration", &NPC::minTalkDuration, engine::NOT_NEGATIVE)
        .Field("maxTalkDuration", &NPC::maxTalkDuration, engine::NOT_NEGATIVE)
        .Field("minTalkMotionIndex", &NPC::minTalkMotionIndex)
        .Field("maxTalkMotionIndex", &NPC::maxTalkMotionIndex)
        .Field("crossFadeDuration", &NPC::crossFadeDuration, engine::NOT_NEGATIVE)
        .Method("Play", &NPC::Play)
        .Method("Stop", &NPC::Stop);
}
