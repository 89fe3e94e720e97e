#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "services/WebglCpiTestKit.h"

#include <gtest/gtest.h>

using Pelkin::HyperCasual::WebglCpiTestKit;

namespace {

TEST(WebglCpiTestKitTest, EngagementEveryIntervalOfCappedFrames_LevelCallsAndDebugButtons) {
    engine::Time::Reset();
    engine::Scene scene;
    auto* go = engine::GameObject::Create("Kit");
    go->SetActive(false);
    auto* kit = go->AddComponent<WebglCpiTestKit>();
    kit->_engagementEventInterval = 1;
    auto* button = engine::GameObject::Create("Engage")->AddComponent<engine::Button>();
    kit->_debugEngagementButton = button;
    go->SetActive(true);

    // 0.5 s frames count as 0.05 s: 1 s of engagement takes 20 of them.
    for (int i = 0; i < 19; ++i) scene.Step(0.5f);
    // More updates in the same frame count nothing: otherwise these would reach the interval.
    kit->Update();
    kit->Update();
    EXPECT_EQ(kit->Wrapper()->engagements, 0);
    scene.Step(0.5f);
    EXPECT_EQ(kit->Wrapper()->engagements, 1);
    button->onClick.Invoke();
    EXPECT_EQ(kit->Wrapper()->engagements, 2);

    kit->OnLevelStart();
    kit->OnLevelEnd(false);
    kit->OnLevelEnd(true);
    EXPECT_EQ(kit->Wrapper()->levelStarts, 1);
    EXPECT_EQ(kit->Wrapper()->levelEnds, 2);
    EXPECT_EQ(kit->Wrapper()->levelLoops, 1);
}

} // namespace
