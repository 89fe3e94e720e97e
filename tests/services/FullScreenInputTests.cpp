/*
 * Drives the full-screen input handler with made-up pointer events and checks the records it
 * keeps: one for each pointer id, plus a main pointer that the wrapper reports from. Raycasts move
 * the records, presses and releases change their down state, and the late update discards those
 * not seen in the current frame. Most tests call the handler directly; the last one goes through
 * the event system to show that the same path works from fed input. Screen size and time are
 * global, so the fixture resets them around the tests.
 */
#include "services/FullScreenInputHandler.h"
#include "services/InputHandlerWrapper.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>
#include <thread>

using namespace engine;
using Pelkin::FullScreenInputHandler;
using Pelkin::InputHandlerWrapper;
using Pelkin::Pointer;

namespace {

// For normalised values, where a division leaves rounding; raw pixel positions are compared
// exactly.
void ExpectNear(const Vector2& actual, const Vector2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

class FullScreenInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        Screen::SetWindowSize(1080, 2400);
        scene = std::make_unique<Scene>();
        GameObject* cameraObject = GameObject::Create("camera");
        // Away from the origin and pitched by 90 degrees, so a hit point worked out without the
        // camera's position or rotation would miss.
        cameraObject->transform()->SetPosition(Vector3(0.0f, 10.0f, -5.0f));
        cameraObject->transform()->SetRotation(Quat::Euler(90.0f, 0.0f, 0.0f));
        camera = cameraObject->AddComponent<Camera>();
        GameObject* input = GameObject::Create("input");
        handler = input->AddComponent<FullScreenInputHandler>();
        handler->attachedCamera.Reset(camera);
        handler->distanceFromCamera = 4.0f;
        wrapper = input->AddComponent<InputHandlerWrapper>();
        wrapper->inputHandler.Reset(handler);
    }
    // The window size is global and would otherwise carry over into the next test.
    void TearDown() override {
        scene.reset();
        Screen::Reset();
    }
    static PointerEventData Event(int id, float x, float y) {
        PointerEventData e;
        e.pointerId = id;
        e.position = Vector2(x, y);
        return e;
    }
    // Counts the hits of one raycast into a fresh list, so 0 means that the handler reported
    // nothing.
    size_t Raycast(int id, float x, float y) {
        std::vector<RaycastResult> hits;
        handler->Raycast(Event(id, x, y), hits);
        return hits.size();
    }
    // Goes straight to the handler with no raycast before it, so the press itself has to create or
    // move the record.
    void Down(int id, float x, float y) {
        PointerEventData e = Event(id, x, y);
        handler->OnPointerDown(e);
    }
    void Up(int id, float x, float y) {
        PointerEventData e = Event(id, x, y);
        handler->OnPointerUp(e);
    }

    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr;
    FullScreenInputHandler* handler = nullptr;
    InputHandlerWrapper* wrapper = nullptr;
};

TEST_F(FullScreenInputTest, NormalizePointer_ScalesBothAxesByTheShorterSide) {
    struct Row {
        int width, height;
        Vector2 position, expected;
    };
    for (const Row& row :
         {Row{1080, 2400, {540, 1200}, {0.5f, 1.1111111f}}, Row{1080, 2400, {1080, 2400}, {1.0f, 2.2222222f}},
          Row{1080, 1920, {540, 960}, {0.5f, 0.8888889f}},
          Row{1920, 1080, {1920, 1080}, {1.7777778f, 1.0f}}}) {
        // NormalizePointer takes only a position and reads the current window size, so the size is
        // set first. For 1080 x 2400 the divisor is 1080 on both axes: 1200 / 1080 = 1.111.
        Screen::SetWindowSize(row.width, row.height);
        ExpectNear(FullScreenInputHandler::NormalizePointer(row.position), row.expected);
    }
}

TEST_F(FullScreenInputTest, Raycast_HitsInsideTheScreenOnlyAndLeavesRecordsAloneOutside) {
    struct Row {
        float x, y;
        bool inside;
    };
    // The near edges belong to the screen and the far ones do not: x = 0 hits, while x = 1080 on a
    // 1080 wide window is already outside.
    for (Row row : {Row{0, 0, true}, Row{1079.5f, 2399.5f, true}, Row{1080, 100, false},
                    Row{100, 2400, false}, Row{-0.01f, 100, false}, Row{100, -0.01f, false}}) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        // Puts both records at a known place first, so a rejected raycast can be seen to leave
        // them there.
        Raycast(7, 300, 400);
        EXPECT_EQ(Raycast(7, row.x, row.y), row.inside ? 1u : 0u);
        const Vector2 expected = row.inside ? Vector2(row.x, row.y) : Vector2(300, 400);
        EXPECT_EQ(handler->MainPointer().ScreenPosition(), expected);
        EXPECT_EQ(handler->GetPointer(7)->ScreenPosition(), expected);
    }
}

TEST_F(FullScreenInputTest, Raycast_ReportsAHitInFrontOfTheCamera) {
    // Starts with two entries, so the handler must append instead of replacing, and the hit's
    // index must be its own slot, 2.
    std::vector<RaycastResult> hits(2);
    handler->Raycast(Event(0, 10, 20), hits);
    ASSERT_EQ(hits.size(), 3u);
    const RaycastResult& hit = hits.back();
    EXPECT_EQ(hit.gameObject, handler->gameObject());
    EXPECT_EQ(hit.module, handler);
    EXPECT_FLOAT_EQ(hit.distance, 4.0f);
    EXPECT_FLOAT_EQ(hit.index, 2.0f);
    const Vector3 forward = camera->transform()->Forward();
    EXPECT_LT(glm::distance(hit.worldPosition, camera->transform()->Position() + forward * 4.0f), 1e-5f);
    EXPECT_LT(glm::distance(hit.worldNormal, -forward), 1e-5f);
    EXPECT_EQ(hit.screenPosition, Vector2(10, 20));
    EXPECT_EQ(handler->eventCamera(), camera);
}

TEST_F(FullScreenInputTest, MultiTouch_AnyReleaseReleasesTheMainPointerWhichFollowsTheLastRaycast) {
    Down(1, 100, 100);
    Down(2, 800, 1500);
    EXPECT_EQ(handler->MainPointer().DownScreenPosition(), Vector2(800, 1500));

    // Pointer 2 is still held, yet the main pointer goes up: it has one down state for all
    // fingers, while each record keeps its own.
    Up(1, 100, 100);
    EXPECT_FALSE(wrapper->IsPointerDown());
    EXPECT_TRUE(handler->GetPointer(2)->Down());

    Raycast(1, 110, 110);
    // The later raycast decides where the main pointer is, so it ends at pointer 2's place and not
    // at (110, 110).
    Raycast(2, 820, 1490);
    EXPECT_EQ(wrapper->ScreenPosition(), Vector2(820, 1490));
    ExpectNear(wrapper->NormalizedScreenPosition(), Vector2(820, 1490) / 1080.0f);
    // Only a new press presses it again.
    Raycast(2, 830, 1480);
    EXPECT_FALSE(wrapper->IsPointerDown());
    Down(1, 50, 60);
    EXPECT_TRUE(wrapper->IsPointerDown());
}

TEST_F(FullScreenInputTest, Press_BeforeAnythingElseStillFindsAMainPointer) {
    wrapper->OnPointerDown(Event(3, 200, 300));
    EXPECT_TRUE(wrapper->IsPointerDown());
    // The press came from pointer 3, but the main record keeps its own id and takes over only the
    // position.
    EXPECT_EQ(handler->MainPointer().Id(), Pointer::MAIN_POINTER_ID);
    EXPECT_EQ(handler->MainPointer().ScreenPosition(), Vector2(200, 300));
    wrapper->OnPointerUp(Event(3, 250, 350));
    EXPECT_FALSE(wrapper->IsPointerDown());
    EXPECT_EQ(wrapper->ScreenPosition(), Vector2(200, 300)) << "a release moves nothing";
}

TEST_F(FullScreenInputTest, PressTwice_StaysDownAndMovesTheDownPositionAndTime) {
    Down(0, 100, 200);
    const auto firstTime = handler->MainPointer().DownTime();
    // Lets the clock move on, as the second press must have a strictly later time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Down(0, 400, 500);
    const Pelkin::IPointer& main = handler->MainPointer();
    EXPECT_TRUE(main.Down());
    EXPECT_EQ(main.DownScreenPosition(), Vector2(400, 500));
    EXPECT_GT(main.DownTime(), firstTime);
}

TEST_F(FullScreenInputTest, DownDelta_ZeroAfterPressAndAfterReset) {
    // Taken before the press and used to the end, so the main pointer must remain the same object
    // throughout.
    Pelkin::IPointer& main = handler->MainPointer();
    Down(0, 100, 200);
    EXPECT_EQ(main.DownScreenPositionDelta(), Vector2(0, 0));
    Raycast(0, 640, 1280);
    // The distance from the press: 640 - 100 = 540 and 1280 - 200 = 1080, which divided by the
    // shorter side, 1080, gives 0.5 and 1.0.
    EXPECT_EQ(main.DownScreenPositionDelta(), Vector2(540, 1080));
    ExpectNear(main.DownNormalizedScreenPositionDelta(), Vector2(0.5f, 1.0f));
    main.ResetDownPointer();
    EXPECT_EQ(main.DownScreenPositionDelta(), Vector2(0, 0));
    // The reset moves the down position to the current one instead of clearing it, which is what
    // makes the delta zero.
    EXPECT_EQ(main.DownScreenPosition(), Vector2(640, 1280));
}

TEST_F(FullScreenInputTest, ManualLateUpdate_DropsRecordsNotRaycastThisFrameAndReleases) {
    scene->Step(1 / 60.f);
    Down(1, 10, 10);
    Raycast(2, 20, 20);
    scene->Step(1 / 60.f);
    Raycast(2, 30, 30);
    Down(3, 40, 40);
    // Pointer 1 was last seen in the frame before, so it is dropped. Pointer 2 was raycast again,
    // and pointer 3 stays although it was only pressed, so a press counts as being seen too.
    // Dropping a record also releases the main pointer, even though pointer 3 has just pressed it.
    handler->ManualLateUpdate();
    EXPECT_EQ(handler->GetPointer(1), nullptr);
    EXPECT_NE(handler->GetPointer(2), nullptr);
    EXPECT_NE(handler->GetPointer(3), nullptr);
    EXPECT_FALSE(wrapper->IsPointerDown());
    int count = 0;
    // Counts only these two ids, so other records in the list do not affect the result.
    for (Pelkin::IPointer& p : handler->GetPointers()) count += p.Id() == 2 || p.Id() == 3;
    EXPECT_EQ(count, 2);
}

TEST_F(FullScreenInputTest, EventSystem_PressAnywhereReachesTheHandler) {
    auto* events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // Keeps the real mouse or touch screen out, so only fed pointers count. Each feed is followed
    // by a step, in which the event system passes it on.
    events->readDeviceInput = false;
    scene->Step(1 / 60.f);

    events->FeedPointer(5, Vector2(300, 900), PointerAction::Down);
    scene->Step(1 / 60.f);
    EXPECT_TRUE(wrapper->IsPointerDown());
    EXPECT_EQ(wrapper->ScreenPosition(), Vector2(300, 900));

    events->FeedPointer(5, Vector2(350, 950), PointerAction::Move);
    scene->Step(1 / 60.f);
    EXPECT_EQ(wrapper->ScreenPosition(), Vector2(350, 950));
    events->FeedPointer(5, Vector2(350, 950), PointerAction::Up);
    scene->Step(1 / 60.f);
    EXPECT_FALSE(wrapper->IsPointerDown());
}

} // namespace
