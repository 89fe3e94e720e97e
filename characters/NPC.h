// A background character: wanders between random points of its ground areas when its urge to walk
// is full, and stops to talk with another one it meets ahead. It moves its root by writing position
// and facing every frame; it takes no damage and does not count toward completion.
#pragma once

#include "characters/Desire.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Task.h"
#include "framework/InstantTween.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
template <class T>
class TypeBuilder;
} // namespace engine

class AnimationPlayer;

class NPC : public engine::Component {
public:
    enum class State { Idle = 0, Walk = 1, Talk = 2 };
    enum class DesireType { Walk = 0 };
    enum class AnimationType { Walk = 0, Talk = 1 };

    // An axis-aligned ground box, world space.
    struct Area {
        engine::Vector3 center{0.0f};
        engine::Vector3 extents{0.0f};
        static void Reflect(engine::TypeBuilder<Area>& t);
    };

    // Animator switch names of the animation kinds.
    static const char* PropertyName(AnimationType type);

    void Play() { IsActive = true; }
    // Halts a walk where it is; the state stays.
    void Stop();
    static void FaceToFace(NPC* a, NPC* b);
    bool TryGetFriend(NPC*& friendNpc) const;
    engine::Vector3 GetRandomPoint() const;
    int GetTalkDuration() const;
    // Returns at once.
    void StartTalk(int duration);
    void StartWalk();
    // Plays the clip of the entry so named, when the NPC has a player and such an entry exists.
    void FadeAnimation(std::string_view name);

    State CurrentState() const { return currentState; }
    float TalkTimer() const { return talkTimer; }
    const engine::Vector3& RootPosition() const { return rootPosition; }
    const engine::Vector3& RootForward() const { return rootForward; }
    const Desire<DesireType, 1>& Desires() const { return desire; }

    bool IsActive = true;

    // The body that is moved and turned.
    engine::Handle<engine::GameObject> root;
    engine::Handle<AnimationPlayer> animationPlayer;
    // Where walk targets are drawn.
    std::vector<Area> area;
    float walkSpeed = 5;
    float rotationSmoothDampDuration = 0.1f;
    float walkDesireInitial = 0;
    float walkDesireAccumulate = 0.1f;
    // Time since the last talk before a new one may start.
    float talkInterval = 10;
    float sphereCastLength = 3;
    float sphereCastRadius = 2.5f;
    float minTalkDuration = 3;
    float maxTalkDuration = 5;
    int minTalkMotionIndex = 1;
    int maxTalkMotionIndex = 4;
    float crossFadeDuration = 0.1f;

    static void Reflect(engine::TypeBuilder<NPC>& t);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // The walk's tween, made once and restarted for each walk, so walking allocates nothing; a
    // copied NPC makes its own, whose listeners point at it.
    struct TweenSlot {
        std::unique_ptr<Corvane::InstantTweenFloat> tween;
        bool running = false;
        TweenSlot() = default;
        TweenSlot(const TweenSlot&) {}
        TweenSlot& operator=(const TweenSlot&) {
            tween.reset();
            running = false;
            return *this;
        }
    };

    engine::Task TalkRoutine(int duration);
    // The clips it walks and talks with, loaded as the level starts.
    void PreloadAnimations();
    Corvane::InstantTweenFloat& WalkTween();
    engine::Vector3 RootPositionNow() const;
    engine::Vector3 RootForwardNow() const;

    Desire<DesireType, 1> desire;
    TweenSlot walkTween;
    // Ends of the walk under way.
    engine::Vector3 walkFrom{0.0f};
    engine::Vector3 walkTo{0.0f};
    engine::Vector3 rotationSmoothDampVelocity{0.0f};
    engine::Vector3 rootPosition{0.0f};
    engine::Vector3 rootForward{0, 0, 1};
    // Since the last talk ended, or since start.
    float talkTimer = 0;
    State currentState = State::Idle;
};
