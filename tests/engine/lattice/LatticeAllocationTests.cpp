// A lattice dented mid-level (a prop's first crush) allocates nothing: the meshes it bends were
// copied as it started. Counting replaces the global operator new for this test binary (not under
// the address sanitizer, which keeps its own).
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/lattice/Lattice.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"

#include <gtest/gtest.h>

#include "bench/CountingNew.h"

namespace {

TEST(LatticeAllocation, FirstDentInARunningLevel_BendsItsMeshWithoutAllocating) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    engine::Scene scene;
    auto* lattice = engine::GameObject::Create("Lattice")->AddComponent<engine::Lattice>();
    auto* filter = engine::GameObject::Create("Mesh")->AddComponent<engine::MeshFilter>();
    const std::shared_ptr<engine::Mesh> shared = engine::Mesh::CreateCube();
    filter->SetSharedMesh(shared);
    lattice->targets.emplace_back(filter);
    scene.Step(1.0f / 60.0f);
    const uint64_t before = bench::Allocations();
    lattice->SetHandleOffset({1, 1, 1}, {0, -0.25f, 0});
    scene.Step(1.0f / 60.0f);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    EXPECT_NE(filter->sharedMesh(), shared) << "bent on a copy of its own";
    EXPECT_NE(filter->sharedMesh()->vertices(), shared->vertices());
}

} // namespace
