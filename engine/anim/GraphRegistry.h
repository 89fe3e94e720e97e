// The live playback graphs, by slot and generation; internal to the anim module. Main thread only.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ClipBinding.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct GraphRecord {
    uint32_t generation = 0;
    bool alive = false;
    bool playing = false;
    std::string name;
    Handle<Animator> output;
    // The single clip node; none until AnimationClipPlayable::Create.
    std::shared_ptr<const AnimationClip> clip;
    double time = 0;
    float speed = 1;
    bool footIK = true;
    bool playableIK = false;
    ClipBinding binding;
    uint32_t boundVersion = 0;

    // Back to a fresh record, keeping its generation and its binding's lists.
    void Recycle();
    // Poses the output animator at the node's time, when it is active and enabled.
    void Pose();
};

struct GraphRegistry {
    static GraphRegistry& Instance();
    GraphRecord* Find(uint32_t slot, uint32_t generation);
    // A deque, so a graph created while another is posed leaves the other where it is.
    std::deque<GraphRecord> records;
};

} // namespace engine
