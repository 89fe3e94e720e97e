/*
 * Drives the static input state by hand, one BeginFrame per simulated frame followed by the
 * samples or key states of that frame. The checks then read the edges, held states and touch
 * phases that result. State carries over from frame to frame, so the order of the rows matters and
 * each test begins with a reset.
 */
#include "engine/render/Input.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Input, FeedPointer_GivesMouseEdgesAndTouchPhasesFrameByFrame) {
    Input::Reset();
    // The phase is compared just when a touch is expected, so the value in the row without touches
    // has no effect.
    struct Row {
        PointerSample sample;
        bool down, held, up;
        int touches;
        TouchPhase phase;
    };
    // A release still counts as one touch for its own frame, with phase Ended, and is gone in the
    // next.
    const Row rows[] = {
        {{{10, 20}, true}, true, true, false, 1, TouchPhase::Began},
        {{{15, 30}, true}, false, true, false, 1, TouchPhase::Moved},
        {{{15, 30}, true}, false, true, false, 1, TouchPhase::Stationary},
        {{{40, 50}, false}, false, false, true, 1, TouchPhase::Ended},
        {{{40, 50}, false}, false, false, false, 0, TouchPhase::Began},
    };
    int frame = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(frame++);
        Input::BeginFrame();
        // The trace above has already advanced the counter, so 3 means the third row. That frame
        // gets no sample at all: a held pointer has to stay held and turn Stationary by itself.
        if (!(r.sample.pressed && frame == 3)) Input::FeedPointer(r.sample);
        EXPECT_EQ(Input::GetMouseButtonDown(0), r.down);
        EXPECT_EQ(Input::GetMouseButton(0), r.held);
        EXPECT_EQ(Input::GetMouseButtonUp(0), r.up);
        EXPECT_EQ(Input::mousePosition(), Vector3(r.sample.position, 0));
        ASSERT_EQ(Input::touchCount(), r.touches);
        if (r.touches) {
            EXPECT_EQ(Input::GetTouch(0).phase, r.phase);
        }
    }
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0) << "out-of-range touches read as empty";
}

TEST(Input, Keys_ReportDownOnceWhileHeld) {
    Input::Reset();
    Input::BeginFrame();
    Input::SetKey(KeyCode::Space, true);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    Input::BeginFrame();
    // Setting a key that is already down is not a new press; the edge belongs to the frame in
    // which the state changed.
    Input::SetKey(KeyCode::Space, true);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    Input::BeginFrame();
    Input::SetKey(KeyCode::Space, false);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}
