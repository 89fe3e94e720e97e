/*
 * Level calls and requests for the adapter go through EnsureStarted first, while Update only keeps
 * the engagement clock and does nothing more when the handle is empty.
 */
#include "services/CpiTestKit.h"

#include "engine/core/Time.h"
#include "engine/data/Reflection.h"
#include "services/AdjustWrapper.h"

#include <algorithm>

namespace Pelkin::HyperCasual {

void CpiTestKit::Reflect(engine::TypeBuilder<CpiTestKit>& t) {
    t.Field("engagementEventInterval", &CpiTestKit::engagementEventInterval)
        .Field("adjust", &CpiTestKit::adjust);
}

void CpiTestKit::EnsureStarted() {
    if (started) return;
    // Set before the call, so a call back into this class from ManualStart cannot start the
    // adapter twice.
    started = true;
    if (AdjustWrapper* target = adjust.Get()) target->ManualStart();
}

AdjustWrapper* CpiTestKit::GetAdjustWrapper() {
    EnsureStarted();
    return adjust.Get();
}

void CpiTestKit::OnLevelStart() {
    EnsureStarted();
    if (AdjustWrapper* target = adjust.Get()) target->OnLevelStart();
}

void CpiTestKit::OnLevelEnd(bool justLooped) {
    EnsureStarted();
    if (AdjustWrapper* target = adjust.Get()) target->OnLevelEnd(justLooped);
}

void CpiTestKit::Update() {
    const int64_t frame = engine::Time::frameCount();
    // A second Update within the same frame adds no time.
    if (lastUpdateFrame == frame) return;
    lastUpdateFrame = frame;
    time += std::min(engine::Time::unscaledDeltaTime(), MAX_FRAME_TIME);
    if (time >= engagementEventInterval) {
        if (AdjustWrapper* target = adjust.Get()) target->OnUpdateEngagement();
        // Subtracting keeps the remainder: 30.02 s against an interval of 30 carries 0.02 s into
        // the next one.
        time -= engagementEventInterval;
    }
}

} // namespace Pelkin::HyperCasual
