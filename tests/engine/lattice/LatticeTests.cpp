/*
 * Checks a lattice of handles that bends meshes. Handles are numbered and placed in a unit box, a
 * handle can be moved by local offset or by world position, and a bound mesh follows at the next
 * scene step. The fixture places each lattice at (1, 2, 3) with scale 2, so local and world values
 * differ and a mix-up of the two shows.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/lattice/Lattice.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const engine::Vector3& a, const engine::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class LatticeTest : public ::testing::Test {
protected:
    // The box runs from -0.5 to 0.5 in local space, so in the world it spans (0, 1, 2) to (2, 3,
    // 4). The handle counts are set before anything asks for the handles.
    engine::Lattice* Make(int nx, int ny, int nz) {
        auto* go = engine::GameObject::Create("Lattice");
        go->transform()->SetPosition({1, 2, 3});
        go->transform()->SetLocalScale({2, 2, 2});
        auto* lattice = go->AddComponent<engine::Lattice>();
        lattice->nx = nx;
        lattice->ny = ny;
        lattice->nz = nz;
        return lattice;
    }
    engine::Scene scene;
};

} // namespace

// The index is (x * ny + y) * nz + z. With 3, 2 and 2 handles, (2, 1, 1) gives (2 * 2 + 1) * 2 + 1
// = 11, the last of 12. The middle handle of three in x rests at 1 / 2 - 0.5 = 0.
TEST_F(LatticeTest, Handles_SpanTheUnitBoxXOutermostZInnermost) {
    engine::Lattice* lattice = Make(3, 2, 2);
    const auto& handles = lattice->Handles();
    ASSERT_EQ(handles.size(), 12u);
    struct Row {
        size_t i;
        int x, y, z;
        engine::Vector3 rest;
    };
    const Row rows[] = {{0, 0, 0, 0, {-0.5f, -0.5f, -0.5f}},
                        {1, 0, 0, 1, {-0.5f, -0.5f, 0.5f}},
                        {2, 0, 1, 0, {-0.5f, 0.5f, -0.5f}},
                        {4, 1, 0, 0, {0, -0.5f, -0.5f}},
                        {11, 2, 1, 1, {0.5f, 0.5f, 0.5f}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.i);
        EXPECT_EQ(handles[r.i].x, r.x);
        EXPECT_EQ(handles[r.i].y, r.y);
        EXPECT_EQ(handles[r.i].z, r.z);
        ExpectNear(lattice->RestPosition(handles[r.i]), r.rest);
        // Through the transform: centred on (1, 2, 3), twice the size.
        ExpectNear(lattice->GetHandleWorldPosition(handles[r.i]), engine::Vector3(1, 2, 3) + 2.0f * r.rest);
    }
}

TEST_F(LatticeTest, WorldPositionAndOffset_AreTwoViewsOfOneDisplacement) {
    engine::Lattice* lattice = Make(2, 2, 2);
    const engine::Lattice::Coordinate corner{1, 1, 1};
    lattice->SetHandleWorldPosition(corner, {3, 4, 4});
    // World (3, 4, 4) is local (1, 1, 0.5): the rest (0.5, 0.5, 0.5) plus (0.5, 0.5, 0).
    ExpectNear(lattice->GetHandleOffset(corner), {0.5f, 0.5f, 0});
    ExpectNear(lattice->GetHandleWorldPosition(corner), {3, 4, 4});
    // An offset replaces the earlier one and is counted from rest: local (0.5, 0.25, 0.5), doubled
    // and moved by (1, 2, 3), is (2, 2.5, 4).
    lattice->SetHandleOffset(corner, {0, -0.25f, 0});
    ExpectNear(lattice->GetHandleWorldPosition(corner), {2, 2.5f, 4});
    // Other handles stay at rest.
    ExpectNear(lattice->GetHandleOffset({0, 1, 1}), {0, 0, 0});
}

TEST_F(LatticeTest, BoundMesh_BendsWithItsHandles) {
    engine::Lattice* lattice = Make(2, 2, 2);
    // The cube fills the lattice box exactly: same place, same size.
    auto* meshObject = engine::GameObject::Create("Mesh");
    meshObject->transform()->SetPosition({1, 2, 3});
    meshObject->transform()->SetLocalScale({2, 2, 2});
    auto* filter = meshObject->AddComponent<engine::MeshFilter>();
    std::shared_ptr<engine::Mesh> shared = engine::Mesh::CreateCube();
    filter->SetSharedMesh(shared);
    lattice->targets.emplace_back(filter);
    // Lets the lattice start and take up its target before a handle moves.
    scene.Step(1.0f / 60.0f);

    lattice->SetHandleOffset({1, 1, 1}, {0, -0.5f, 0});
    // The change shows by the end of the frame.
    EXPECT_EQ(filter->sharedMesh()->vertices(), shared->vertices());
    scene.Step(1.0f / 60.0f);

    const auto& bent = filter->sharedMesh()->vertices();
    const auto& rest = shared->vertices();
    // The filter now has a mesh of its own, which leaves the original untouched and usable as the
    // rest shape.
    ASSERT_NE(filter->sharedMesh(), shared);
    ASSERT_EQ(bent.size(), rest.size());
    int moved = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        SCOPED_TRACE(i);
        const engine::Vector3 r = rest[i];
        // Cube corners lie at 0.5, so the limit of 0.4 picks the one at the moved handle with room
        // for rounding.
        if (r.x > 0.4f && r.y > 0.4f && r.z > 0.4f) {
            // The corner at the moved handle follows it all the way ; both share the same units.
            ExpectNear(bent[i], r + engine::Vector3(0, -0.5f, 0));
            ++moved;
        } else if (r.x < 0 || r.z < 0) {
            ExpectNear(bent[i], r);
        }
    }
    // Three faces meet at a corner, and each has its own vertex there.
    EXPECT_EQ(moved, 3);
    // Halfway along an edge from the moved corner, half the displacement.
    ExpectNear(lattice->Deform({0.5f, 0.5f, 0}), {0.5f, 0.25f, 0});
}
