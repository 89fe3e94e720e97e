/*
 * Checks mesh data and the bounds drawn from it. The first tests build small meshes by hand to pin
 * down the winding rule, the smoothing across sub-meshes and the refusal of bad index lists. The
 * renderer test moves, scales, turns and reshapes a cube, reading the bounds after each change
 * without running a step. The last test takes the generated chain link and compares its faces with
 * the ideal centre line of the wire.
 */
#include "engine/core/GameObject.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Mesh, RecalculateNormals_FacesPointOutOfTheWinding) {
    Mesh mesh;
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    // The cross product of the edges to vertices 2 and 1 is z x x = +y, so this winding faces up.
    ASSERT_TRUE(mesh.SetTriangles({0, 2, 1}));
    mesh.RecalculateNormals();
    EXPECT_NEAR(mesh.normals()[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(mesh.normals()[3].y, 0.0f, 1e-6f) << "a vertex no triangle uses gets no normal";
    // Two sub-meshes sharing a vertex smooth it from both.
    mesh.SetSubMeshCount(2);
    // This triangle faces +z, so vertex 0, shared by both, ends up halfway between +y and +z. The
    // sub-mesh count had to be raised first, since an index past it is refused.
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 3}, 1));
    mesh.RecalculateNormals();
    EXPECT_NEAR(glm::length(mesh.normals()[0]), 1.0f, 1e-5f);
    EXPECT_GT(mesh.normals()[0].y, 0.1f);
    EXPECT_GT(mesh.normals()[0].z, 0.1f);
    EXPECT_EQ(mesh.TriangleCount(), 2u);
}

TEST(Mesh, SetTriangles_RefusesIndicesPastTheVerticesAndBadSubMeshes) {
    LogCapture log;
    Mesh mesh("m");
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Three ways to be refused: index 3 with just vertices 0 to 2, a list that is not a multiple
    // of three, and sub-mesh 1 on a mesh with one sub-mesh. Nothing of a refused list may stay
    // behind.
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 3}));
    EXPECT_FALSE(mesh.SetTriangles({0, 1}));
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 2}, 1));
    EXPECT_TRUE(mesh.GetTriangles(0).empty());
}

TEST(MeshRenderer, Bounds_FollowTransformAndMeshChanges) {
    Time::Reset();
    Scene scene;
    GameObject* go = GameObject::Create("box");
    auto* filter = go->AddComponent<MeshFilter>(Mesh::CreateCube(2.0f));
    auto* r = go->AddComponent<MeshRenderer>();
    go->transform()->SetPosition({10, 0, 0});
    go->transform()->SetLocalScale({1, 3, 1});
    EXPECT_EQ(r->bounds().center, Vector3(10, 0, 0));
    // The cube's edge is 2, so half of it is 1, times the y scale of 3.
    EXPECT_NEAR(r->bounds().extents.y, 3.0f, 1e-5f);
    go->transform()->SetRotation(Quat::Euler(0, 45, 0));
    // Turned by 45 degrees, the half width of 1 in x and z reaches cos 45 + sin 45 = 1.414 along
    // x.
    EXPECT_NEAR(r->bounds().extents.x, std::sqrt(2.0f), 1e-4f);
    // The new points span y from 0 to 4, so their centre at 2 becomes 6 with the y scale of 3. The
    // renderer must notice the change without being told.
    filter->mesh()->SetVertices({{0, 0, 0}, {0, 4, 0}});
    EXPECT_NEAR(r->bounds().center.y, 6.0f, 1e-4f);
    EXPECT_EQ(filter->sharedMesh()->Name(), "Cube") << "the filter's own copy keeps the name";
}

TEST(Mesh, ChainLink_FlatFacesPointAwayFromTheWireAndFitTheOuterSize) {
    auto link = Mesh::CreateChainLink(0.56f, 0.26f, 0.05f, 4);
    ASSERT_GT(link->TriangleCount(), 0u);
    const Bounds& b = link->bounds();
    EXPECT_NEAR(b.Size().z, 0.56f, 0.01f);
    EXPECT_NEAR(b.Size().y, 0.26f, 0.01f);
    EXPECT_LE(b.Size().x, 0.1f + 1e-4f);
    const auto& v = link->vertices();
    const auto& n = link->normals();
    const auto& idx = link->GetTriangles();
    for (size_t t = 0; t < idx.size(); t += 3) {
        const Vector3 a = v[idx[t]], c1 = v[idx[t + 1]], c2 = v[idx[t + 2]];
        // The normal the winding implies, worked out from the corners alone and so independent of
        // the stored normals it is compared with.
        const Vector3 wound = Vec3::Normalized(Vec3::Cross(c1 - a, c2 - a));
        // The winding agrees with the stored normal, so the faces are seen from outside.
        ASSERT_GT(Vec3::Dot(wound, n[idx[t]]), 0.99f) << "triangle " << t / 3;
        // The nearest point of the wire's centre line: straight sides at y = +-bend, half circles
        // of radius bend round the ends.
        const float bend = 0.13f - 0.05f, straight = 0.28f - 0.05f - bend;
        const Vector3 centre = (a + c1 + c2) / 3.0f;
        Vector3 linePoint(0, centre.y >= 0 ? bend : -bend, centre.z);
        // Past the straight part the nearest point lies on the half circle: from its centre, go
        // the bend radius towards the face.
        if (std::abs(centre.z) > straight) {
            const Vector3 end(0, 0, centre.z > 0 ? straight : -straight);
            linePoint = end + Vec3::Normalized(Vector3(0, centre.y, centre.z) - end) * bend;
        }
        // The normal has to point from the wire's centre line towards the face, or the link would
        // be inside out. Stopping at the first bad triangle avoids a flood of messages.
        ASSERT_GT(Vec3::Dot(n[idx[t]], centre - linePoint), 0.0f) << "triangle " << t / 3;
    }
}
