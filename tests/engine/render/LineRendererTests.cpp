/*
 * Draws a line into a DynamicDrawContext and reads back the vertices, indices and batches, so no
 * graphics output is needed. The fixture supplies a camera ten units back on z and an empty line.
 * The tests set points and widths, call DrawWorld themselves and measure the strip from its vertex
 * pairs. They cover the taper along the line, points given in local space, and lines too short to
 * draw.
 */
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DynamicDraw.h"
#include "engine/render/LineRenderer.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The scene is declared first, so it exists before SetUp creates the camera and the line.
class LineRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        GameObject* camGo = GameObject::Create("camera");
        camera = camGo->AddComponent<Camera>();
        camera->SetPixelSize(200, 100);
        camGo->transform()->SetPosition({0, 0, -10});
        line = GameObject::Create("line")->AddComponent<LineRenderer>();
    }
    // Width of the strip at point i: the distance between its two vertices.
    float DrawnWidth(const DynamicDrawContext& c, int i) const {
        // Each point of the line gives two neighbouring vertices, one on either side: point 2 owns
        // vertices 4 and 5.
        return Vec3::Distance(c.Vertices()[i * 2].position, c.Vertices()[i * 2 + 1].position);
    }

    Scene scene;
    Camera* camera = nullptr;
    LineRenderer* line = nullptr;
};

TEST_F(LineRendererTest, Widths_StartToEnd_TaperByDistanceAcrossTheView) {
    // The spacing is uneven on purpose. The middle point is 1 of 4 units along, so its width is
    // 0.2 + 0.4 * 0.25 = 0.3; a taper by point index would give 0.4.
    line->SetPositions(std::vector<Vector3>{{-2, 0, 0}, {-1, 0, 0}, {2, 0, 0}});
    line->startWidth = 0.2f;
    line->endWidth = 0.6f;
    line->startColor = Color::Red;
    line->endColor = Color::Blue;
    DynamicDrawContext context(camera);
    line->DrawWorld(context);
    // Three points give 3 * 2 vertices, and the two stretches between them 2 triangles each, so 2
    // * 2 * 3 = 12 indices.
    ASSERT_EQ(context.Vertices().size(), 6u);
    ASSERT_EQ(context.Indices().size(), 12u);
    EXPECT_NEAR(DrawnWidth(context, 0), 0.2f, 1e-5f);
    // A quarter of the way along the line's length.
    EXPECT_NEAR(DrawnWidth(context, 1), 0.3f, 1e-5f);
    EXPECT_NEAR(DrawnWidth(context, 2), 0.6f, 1e-5f);
    // Spread across the line and facing the camera: along y for a line on x seen down z.
    const Vector3 across = context.Vertices()[5].position - context.Vertices()[4].position;
    // Compared without its sign, since it does not matter which side of the line comes first.
    EXPECT_NEAR(std::abs(across.y), 0.6f, 1e-5f);
    EXPECT_NEAR(across.x, 0.0f, 1e-5f);
    EXPECT_NEAR(across.z, 0.0f, 1e-5f);
    EXPECT_EQ(context.Vertices()[0].color, Color32(Color::Red));
    EXPECT_EQ(context.Vertices()[5].color, Color32(Color::Blue));
}

TEST_F(LineRendererTest, WidthMultiplierAndLocalSpace_FollowTheTransform) {
    // The points are now relative to the transform, so a line at local y = 0 is drawn at the
    // object's height of 3.
    line->useWorldSpace = false;
    line->transform()->SetPosition({0, 3, 0});
    // The count comes first, because SetPosition accepts just indices below it.
    line->SetPositionCount(2);
    line->SetPosition(0, {0, 0, 0});
    line->SetPosition(1, {1, 0, 0});
    line->widthMultiplier = 0.5f;
    DynamicDrawContext context(camera);
    line->DrawWorld(context);
    ASSERT_EQ(context.Vertices().size(), 4u);
    EXPECT_NEAR(DrawnWidth(context, 0), 0.5f, 1e-5f);
    // The middle of a vertex pair is the point on the line itself, free of its width.
    const Vector3 middle = (context.Vertices()[0].position + context.Vertices()[1].position) * 0.5f;
    EXPECT_NEAR(middle.y, 3.0f, 1e-5f);
}

TEST_F(LineRendererTest, FewerThanTwoPointsOrOutOfRangeIndex_DrawsNothingAndLogs) {
    // Has to exist before the bad call, as it is what catches the error message.
    LogCapture log;
    line->SetPositionCount(1);
    // Index 3 is past the single point: the call logs an error and must not grow the line.
    line->SetPosition(3, {1, 1, 1});
    EXPECT_TRUE(log.Has(LogType::Error, "LineRenderer"));
    DynamicDrawContext context(camera);
    line->DrawWorld(context);
    EXPECT_TRUE(context.Batches().empty());
}

} // namespace
