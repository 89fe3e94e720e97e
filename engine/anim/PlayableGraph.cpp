/*
 * Keeps playback graphs in a shared registry and gives callers small handles made of a slot and a
 * generation. Each handle method looks its record up again, so calls through a handle to a
 * destroyed graph do nothing or return a default. Create claims a record, SetOutput and
 * AnimationClipPlayable::Create give it an animator and a clip, and Evaluate advances the node's
 * time and poses the animator through the record's ClipBinding. Destroy returns the record for
 * reuse.
 */
#include "engine/anim/PlayableGraph.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ClipBinding.h"
#include "engine/anim/GraphRegistry.h"
#include "engine/core/GameObject.h"

namespace engine {

GraphRegistry& GraphRegistry::Instance() {
    static GraphRegistry registry;
    return registry;
}

// Slots count from 1, so the zero slot of a default handle matches nothing. The generation check
// rejects handles to an earlier graph in the same slot.
GraphRecord* GraphRegistry::Find(uint32_t slot, uint32_t generation) {
    if (slot == 0 || slot > records.size()) return nullptr;
    GraphRecord& record = records[slot - 1];
    return record.alive && record.generation == generation ? &record : nullptr;
}

void GraphRecord::Recycle() {
    // The binding keeps its lists: a graph made mid-level binds its clip without allocating.
    ClipBinding kept = std::move(binding);
    // Clears the bindings and lets go of the clip, so a dead record does not keep an animation
    // alive.
    kept.Reset();
    // The generation must survive the reset: starting again from 0 would let old handles match a
    // later graph. The alive flag does return to false, which frees the slot.
    const uint32_t keptGeneration = generation;
    *this = GraphRecord{};
    generation = keptGeneration;
    binding = std::move(kept);
}

void GraphRecord::Pose() {
    Animator* animator = output.Get();
    if (!animator || !clip || !animator->IsActiveAndEnabled()) return;
    // ClipBinding::Bind returns early for an unchanged root and clip, so a new bind version has to
    // clear the binding to force a fresh lookup.
    if (boundVersion != animator->BindVersion()) {
        binding.Reset();
        boundVersion = animator->BindVersion();
    }
    binding.Bind(animator->transform(), clip);
    binding.Apply(clip->LocalTime(time));
}

PlayableGraph PlayableGraph::Create(std::string name) {
    GraphRegistry& registry = GraphRegistry::Instance();
    // Takes the first dead slot and grows the registry only when all are in use.
    size_t index = 0;
    while (index < registry.records.size() && registry.records[index].alive) ++index;
    if (index == registry.records.size()) registry.records.emplace_back();
    GraphRecord& record = registry.records[index];
    // Raising the generation makes handles to the slot's former graph invalid. If slot 1 held
    // generation 1 and was destroyed, the next graph there is (1, 2), and a leftover (1, 1) no
    // longer resolves.
    const uint32_t generation = record.generation + 1;
    record.Recycle();
    record.generation = generation;
    record.alive = true;
    record.name = std::move(name);
    PlayableGraph graph;
    graph.slot_ = static_cast<uint32_t>(index + 1);
    graph.generation_ = generation;
    return graph;
}

bool PlayableGraph::IsValid() const {
    return GraphRegistry::Instance().Find(slot_, generation_) != nullptr;
}

const std::string& PlayableGraph::GetName() const {
    static const std::string none;
    GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_);
    return record ? record->name : none;
}

// Null detaches the animator; the graph stays valid, but posing does nothing until another output
// is set.
void PlayableGraph::SetOutput(Animator* animator) {
    GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_);
    if (!record) return;
    record->output.Reset(animator);
    record->binding.Reset();
    // The scene of the animator steps the graph.
    if (animator) AnimationSystem::Of(animator->gameObject()->GetScene());
}

Animator* PlayableGraph::GetOutput() const {
    GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_);
    return record ? record->output.Get() : nullptr;
}

void PlayableGraph::Play() {
    if (GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_)) record->playing = true;
}

void PlayableGraph::Stop() {
    if (GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_)) record->playing = false;
}

bool PlayableGraph::IsPlaying() const {
    GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_);
    return record && record->playing;
}

void PlayableGraph::Evaluate(float deltaTime) {
    GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_);
    if (!record) return;
    // At speed 1.5 a step of 0.2 adds 0.3. The sum is stored unwrapped, and Pose maps it into the
    // clip through LocalTime. A step of 0 poses again at the same time.
    if (record->clip) record->time += static_cast<double>(deltaTime) * record->speed;
    record->Pose();
}

void PlayableGraph::Destroy() {
    if (GraphRecord* record = GraphRegistry::Instance().Find(slot_, generation_)) record->Recycle();
}

// A missing graph or clip gives an invalid handle and leaves the present node alone. On success
// the node's settings return to their defaults, while the graph's output and playing flag stay as
// they were.
AnimationClipPlayable AnimationClipPlayable::Create(PlayableGraph graph,
                                                    std::shared_ptr<const AnimationClip> clip) {
    AnimationClipPlayable playable;
    GraphRecord* record = GraphRegistry::Instance().Find(graph.slot_, graph.generation_);
    if (!record || !clip) return playable;
    record->clip = std::move(clip);
    record->time = 0;
    record->speed = 1;
    record->footIK = true;
    record->playableIK = false;
    record->binding.Reset();
    playable.graph_ = graph;
    return playable;
}

// A node handle stores only its graph, so after a second Create on that graph, earlier node
// handles refer to the new clip as well.
GraphRecord* AnimationClipPlayable::Node() const {
    GraphRecord* record = GraphRegistry::Instance().Find(graph_.slot_, graph_.generation_);
    return record && record->clip ? record : nullptr;
}

bool AnimationClipPlayable::IsValid() const {
    return Node() != nullptr;
}

const std::shared_ptr<const AnimationClip>& AnimationClipPlayable::GetAnimationClip() const {
    // Returning a reference needs an object that outlives the call, hence the static empty pointer
    // for invalid handles.
    static const std::shared_ptr<const AnimationClip> none;
    GraphRecord* record = Node();
    return record ? record->clip : none;
}

double AnimationClipPlayable::GetTime() const {
    GraphRecord* record = Node();
    return record ? record->time : 0.0;
}

void AnimationClipPlayable::SetTime(double time) {
    if (GraphRecord* record = Node()) record->time = time;
}

// An invalid handle reads 0, whereas a fresh node reads 1.
float AnimationClipPlayable::GetSpeed() const {
    GraphRecord* record = Node();
    return record ? record->speed : 0.0f;
}

void AnimationClipPlayable::SetSpeed(float speed) {
    if (GraphRecord* record = Node()) record->speed = speed;
}

bool AnimationClipPlayable::GetApplyFootIK() const {
    GraphRecord* record = Node();
    return record && record->footIK;
}

void AnimationClipPlayable::SetApplyFootIK(bool apply) {
    if (GraphRecord* record = Node()) record->footIK = apply;
}

bool AnimationClipPlayable::GetApplyPlayableIK() const {
    GraphRecord* record = Node();
    return record && record->playableIK;
}

void AnimationClipPlayable::SetApplyPlayableIK(bool apply) {
    if (GraphRecord* record = Node()) record->playableIK = apply;
}

AnimationClipPlayable PlayClip(Animator* animator, std::shared_ptr<const AnimationClip> clip,
                               PlayableGraph& graph) {
    // Clears the caller's handle first, so a failed call leaves it invalid. This does not destroy
    // a graph the handle named before; the caller has to do that beforehand.
    graph = PlayableGraph();
    if (!animator || !clip) return {};
    graph = PlayableGraph::Create(animator->Name());
    graph.SetOutput(animator);
    AnimationClipPlayable playable = AnimationClipPlayable::Create(graph, std::move(clip));
    graph.Play();
    return playable;
}

} // namespace engine
