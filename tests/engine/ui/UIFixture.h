// A screen of a given size, clean input and time, and a canvas scaled to the portrait reference.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

namespace uitest {

// The tests' shared ground: a derived test gets a ready canvas and builds its layout under it with
// Element, and it can change the window with SetScreen at any point.
class UIFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        // Set after Screen::Reset above, so the reset cannot undo the size.
        SetScreen(1080, 1920);
        engine::GameObject* go = engine::GameObject::Create("Canvas");
        canvas = go->AddComponent<engine::Canvas>();
        scaler = go->AddComponent<engine::CanvasScaler>();
        go->AddComponent<engine::RectTransform>();
        go->AddComponent<engine::GraphicRaycaster>();
    }
    // Input and Screen are reached through static calls and outlive the fixture, so pointer state
    // or a window size set by one test would otherwise carry over into the next.
    void TearDown() override {
        engine::Input::Reset();
        engine::Screen::Reset();
    }
    static void SetScreen(int width, int height) { engine::Screen::SetWindowSize(width, height); }

    // A UI element under `parent` (the canvas when null) with the given layout.
    engine::RectTransform* Element(const char* name, engine::Vector2 anchorMin, engine::Vector2 anchorMax,
                                   engine::Vector2 pivot, engine::Vector2 sizeDelta,
                                   engine::Vector2 anchoredPosition, engine::Transform* parent = nullptr) {
        // The fallback reads canvas, which is null until SetUp has run, so call this from a test
        // body and not from a constructor.
        engine::GameObject* go = engine::GameObject::Create(name, parent ? parent : canvas->transform());
        auto* rt = go->AddComponent<engine::RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->sizeDelta = sizeDelta;
        rt->anchoredPosition = anchoredPosition;
        return rt;
    }

    // Built with the fixture itself, so a scene exists before SetUp creates the first object.
    engine::Scene scene;
    engine::Canvas* canvas = nullptr;
    engine::CanvasScaler* scaler = nullptr;
};

} // namespace uitest
