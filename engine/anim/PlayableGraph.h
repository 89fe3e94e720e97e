// Single-clip playback graphs: a graph drives one animator from one clip node. The node's time grows
// with game time times its speed (past the clip's length while the clip loops); the pose wraps or holds
// by the clip's loop flag. Handles are small values that read invalid once their graph is destroyed.
//   PlayableGraph graph;
//   AnimationClipPlayable node = PlayClip(animator, clip, graph);
//   node.SetTime(0); node.SetSpeed(1.5f); ... graph.Destroy();
#pragma once

#include "engine/anim/AnimationClip.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Animator;
class AnimationSystem;
struct GraphRecord;

class PlayableGraph {
public:
    PlayableGraph() = default;
    static PlayableGraph Create(std::string name = {});

    bool IsValid() const;
    const std::string& GetName() const;
    // The animator the graph's animation output drives (an AnimationPlayableOutput).
    void SetOutput(Animator* animator);
    Animator* GetOutput() const;
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Advances by `deltaTime` and poses the animator now, whether or not the graph is playing.
    void Evaluate(float deltaTime = 0);
    void Destroy();

    bool operator==(const PlayableGraph&) const = default;

private:
    friend class AnimationClipPlayable;
    friend class AnimationSystem;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// The clip node of a single-clip graph.
class AnimationClipPlayable {
public:
    AnimationClipPlayable() = default;
    // Makes the graph's node play `clip` from time 0; a graph has one node, so this replaces any other.
    static AnimationClipPlayable Create(PlayableGraph graph, std::shared_ptr<const AnimationClip> clip);

    bool IsValid() const;
    const std::shared_ptr<const AnimationClip>& GetAnimationClip() const;
    // Seconds since the clip started, times the speed.
    double GetTime() const;
    void SetTime(double time);
    float GetSpeed() const;
    void SetSpeed(float speed);
    // Inverse-kinematics switches; kept for callers, no pass of ours reads them.
    bool GetApplyFootIK() const;
    void SetApplyFootIK(bool apply);
    bool GetApplyPlayableIK() const;
    void SetApplyPlayableIK(bool apply);
    PlayableGraph GetGraph() const { return graph_; }

    bool operator==(const AnimationClipPlayable&) const = default;

private:
    GraphRecord* Node() const;
    PlayableGraph graph_;
};

// Creates a playing graph whose output drives `animator` and whose only node plays `clip`; the
// graph comes back in `graph` for the caller to destroy. Invalid handles when either is missing.
AnimationClipPlayable PlayClip(Animator* animator, std::shared_ptr<const AnimationClip> clip,
                               PlayableGraph& graph);

} // namespace engine
