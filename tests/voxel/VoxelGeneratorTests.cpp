/*
 * Checks how a VoxelGenerator turns voxel cells into chunk meshes and colliders, and how damage,
 * breaking and resetting act on the result. Chunks are built when the generator wakes, so tests
 * that need special settings fill them in on an inactive object and then activate it; the others
 * use the kit's Generator helper. Each chunk is worth one hit point, which is why five cells
 * spaced six apart serve as a figure with 5 hit points.
 */
#include "VoxelTestKit.h"

#include "engine/core/Layers.h"
#include "engine/core/LogCapture.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"

#include <string>

namespace {

class VoxelGeneratorTest : public VoxelTest {};

// The extent of a point set along many directions: equal for two sets with the same convex hull.
std::vector<float> HullSupports(const std::vector<engine::Vector3>& points) {
    std::vector<float> out;
    // 125 directions in a fixed order, so two results can be compared element by element. The zero
    // direction gives 0 for any set that has points.
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y)
            for (int z = -2; z <= 2; ++z) {
                // Lower than any real dot product here, so the first point replaces it; an empty
                // set keeps it and cannot match a filled one.
                float best = -1e9f;
                for (const engine::Vector3& p : points)
                    best = std::max(best, glm::dot(p, engine::Vector3(x, y, z)));
                out.push_back(best);
            }
    return out;
}

// The chunk must have a MeshFilter with a mesh, since neither pointer is checked.
const engine::Mesh& MeshOf(ChunkVoxel* chunk) {
    return *chunk->GetComponent<engine::MeshFilter>()->sharedMesh();
}

} // namespace

TEST_F(VoxelGeneratorTest, Chunks_SplitByChunkSize_WithFacesKeptAtChunkBorders) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        // Per chunk, in creation order.
        std::vector<std::string> names;
        // Visible faces: six per voxel, less two for each touching pair within the same chunk. The
        // L shape has 4 voxels and 3 such pairs, so 24 - 6 = 18; the enclosed voxel and its six
        // neighbours give 42 - 12 = 30. A neighbour in another chunk hides nothing.
        std::vector<size_t> faces;
    };
    // A chunk coordinate is the cell divided by 6 and rounded down: (0, 13, 7) lies in chunk (0,
    // 2, 1), while x = 5 and x = 6 fall on two sides of a border.
    const Case cases[] = {
        {"one voxel", {{0, 0, 0}}, {"Chunk (0, 0, 0)"}, {6}},
        {"side by side in one chunk", {{0, 0, 0}, {1, 0, 0}}, {"Chunk (0, 0, 0)"}, {10}},
        {"side by side across a border",
         {{5, 0, 0}, {6, 0, 0}},
         {"Chunk (0, 0, 0)", "Chunk (1, 0, 0)"},
         {6, 6}},
        {"order of first appearance",
         {{0, 13, 7}, {1, 0, 2}, {1, 13, 7}},
         {"Chunk (0, 2, 1)", "Chunk (0, 0, 0)"},
         {10, 6}},
        {"an L-shaped chunk keeps its notch out of the hull",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {"Chunk (0, 0, 0)"},
         {18}},
        {"an enclosed voxel shows nothing",
         {{1, 1, 1}, {0, 1, 1}, {2, 1, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 2}},
         {"Chunk (0, 0, 0)"},
         {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelGenerator* generator = Generator("Figure", c.cells);
        // Has to stop the test on a mismatch, because the loop below indexes chunks by the
        // expected count.
        ASSERT_EQ(generator->ChunkVoxelObjects().size(), c.names.size());
        EXPECT_EQ(generator->MaxHP(), float(c.names.size()));
        EXPECT_EQ(generator->CurrentHP(), generator->MaxHP());
        for (size_t i = 0; i < c.names.size(); ++i) {
            ChunkVoxel* chunk = Chunk(generator, i);
            EXPECT_EQ(chunk->gameObject()->Name(), c.names[i]);
            EXPECT_EQ(chunk->transform()->Parent(), generator->transform());
            const engine::Mesh& mesh = MeshOf(chunk);
            // Faces share no vertices: each has four of its own and two triangles, so 10 faces
            // make 40 vertices and 60 indices.
            EXPECT_EQ(mesh.vertexCount(), 4 * c.faces[i]);
            EXPECT_EQ(mesh.GetTriangles(0).size(), 6 * c.faces[i]);
            EXPECT_EQ(mesh.colors().size(), mesh.vertexCount());
            // Compared by extent rather than point by point, so the collider may hold its points
            // in another order or leave out those inside the hull.
            EXPECT_EQ(HullSupports(chunk->GetComponent<engine::MeshCollider>()->Vertices()),
                      HullSupports(mesh.vertices()));
        }
        // Removed at once, so the next case does not start with this figure still in the scene.
        engine::DestroyImmediate(generator->gameObject());
    }
}

TEST_F(VoxelGeneratorTest, OneVoxel_FacesFollowTheFaceTableInMeshCoordinates) {
    // The fourth number is the colour index, checked against the palette further down.
    VoxelGenerator* generator = Generator("Figure", {{2, 3, 4, 7}});
    ChunkVoxel* chunk = Chunk(generator, 0);
    EXPECT_EQ(chunk->ChunkCoord(), engine::Vector3Int(0));
    const engine::Mesh& mesh = MeshOf(chunk);
    ASSERT_EQ(mesh.vertexCount(), 24u);
    for (size_t face = 0; face < 6; ++face)
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(mesh.vertices()[face * 4 + k],
                      engine::Vector3(2, 3, 4) + VoxelGenerator::faceVertices[face][k])
                << face << "," << k;
    // The face's four corners are split along the diagonal from corner 0 to corner 2.
    const std::vector<uint32_t> firstFace(mesh.GetTriangles(0).begin(), mesh.GetTriangles(0).begin() + 6);
    EXPECT_EQ(firstFace, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // Colour index 7 is palette entry 6: (7, 0, 0).
    EXPECT_EQ(mesh.colors()[0], (engine::Color32{7, 0, 0, 255}));
    // Faces 0 and 1 wind outward, 2 to 5 inward; the recomputed normals say so.
    for (size_t face = 0; face < 6; ++face) {
        const engine::Vector3 out(VoxelGenerator::directions[face]);
        // The dot product is 1 when the normal points along the face's direction and -1 when it
        // points against it; the first vertex stands for the whole face.
        EXPECT_FLOAT_EQ(glm::dot(mesh.normals()[face * 4], out), face < 2 ? 1.0f : -1.0f) << face;
    }
}

TEST_F(VoxelGeneratorTest, ChunkVoxel_KeepsDistinctColoursInOrderOfFirstAppearance) {
    // All four cells lie in chunk (0, 0, 0). Indices 3, 5, 3, 9 give the colours 3, 5, 9, while
    // the voxel list keeps all four entries.
    VoxelGenerator* generator = Generator("Figure", {{0, 0, 0, 3}, {1, 0, 0, 5}, {2, 0, 0, 3}, {3, 0, 0, 9}});
    const auto& colours = Chunk(generator, 0)->VoxelColors();
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].r, 3);
    EXPECT_EQ(colours[1].r, 5);
    EXPECT_EQ(colours[2].r, 9);
    EXPECT_EQ(Chunk(generator, 0)->Voxels().size(), 4u);
}

TEST_F(VoxelGeneratorTest, IgnoreWallAndVoxel_PutsChunksOnTheirLayer) {
    const int layer = engine::Layers::NameToLayer("Ignore Wall And Same Layer");
    ASSERT_GE(layer, 0);
    for (bool ignore : {false, true}) {
        auto* go = engine::GameObject::Create("Figure");
        // The flag is read while the chunks are being built, so it must be set before the object
        // wakes.
        go->SetActive(false);
        auto* generator = go->AddComponent<VoxelGenerator>();
        generator->_voxDataJson = VoxBytes({{0, 0, 0}});
        generator->ignoreWallAndVoxel = ignore;
        go->SetActive(true);
        EXPECT_EQ(Chunk(generator, 0)->gameObject()->Layer(), ignore ? layer : 0);
    }
}

TEST_F(VoxelGeneratorTest, Damage_LogsHitPointsBeforeTheChange) {
    std::vector<Cell> five;
    for (int i = 0; i < 5; ++i) five.push_back({i * 6, 0, 0});
    VoxelGenerator* generator = Generator("Statue", five);
    ASSERT_EQ(generator->MaxHP(), 5.0f);
    engine::LogCapture log;
    // Each line shows the value before its own hit: 5 is logged and 4 left, then 4 logged and 3.5
    // left, then 3.5 logged and -6.5 left.
    generator->Damage(1);
    EXPECT_TRUE(log.Has(engine::LogType::Debug, "Statue, maxHP: 5, currentHP: 5"));
    EXPECT_EQ(generator->CurrentHP(), 4.0f);
    generator->Damage(0.5f);
    EXPECT_TRUE(log.Has(engine::LogType::Debug, "Statue, maxHP: 5, currentHP: 4"));
    generator->Damage(10);
    EXPECT_TRUE(log.Has(engine::LogType::Debug, "currentHP: 3.5"));
    // No lower bound.
    EXPECT_EQ(generator->CurrentHP(), -6.5f);
}

TEST_F(VoxelGeneratorTest, HasBroken_OnlyBelowTheRate_AndNeverForAFigureWithoutChunks) {
    std::vector<Cell> five;
    for (int i = 0; i < 5; ++i) five.push_back({i * 6, 0, 0});
    struct Case {
        float damage;
        float rate;
        bool broken;
    };
    // The share of hit points left must be strictly below the rate. Damage 4 of 5 leaves 0.2,
    // which does not break at rate 0.2; 4.1 leaves 0.18, which does. At rate 0.18 it takes 4.2,
    // leaving 0.16. An unhurt figure holds even at rate 1.
    const Case cases[] = {
        {4, 0.2f, false}, {4.1f, 0.2f, true}, {4, 0.18f, false}, {4.2f, 0.18f, true}, {0, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        VoxelGenerator* generator = Generator("Figure", five);
        generator->breakVoxelRate = c.rate;
        generator->Damage(c.damage);
        EXPECT_EQ(generator->HasBroken(), c.broken);
    }
    // No voxel file: no chunks, _maxHP 0 and hit points below zero.
    auto* empty = engine::GameObject::Create("Empty")->AddComponent<VoxelGenerator>();
    // Hit points are now -1 of 0. Taken as a plain share that would lie below any rate, so a
    // figure without chunks has to be ruled out separately.
    empty->Damage(1);
    EXPECT_FALSE(empty->HasBroken());
}

TEST_F(VoxelGeneratorTest, Reset_AfterBreak_ShowsEveryChunkAndKeepsHitPoints) {
    VoxelGenerator* generator = Generator("Figure", {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}});
    int breaks = 0;
    generator->OnBreak().AddListener([&] { ++breaks; });
    // Hidden by hand before the break, to show that Reset brings back every chunk and not just
    // those that Break hid.
    Chunk(generator, 1)->gameObject()->SetActive(false);
    generator->Damage(1);
    generator->Break();
    EXPECT_EQ(ActiveChunks(generator), 0);
    EXPECT_EQ(breaks, 1);
    generator->Reset();
    EXPECT_EQ(ActiveChunks(generator), 3);
    // Reset leaves the damage in place: three chunks show again, but only 2 hit points remain.
    EXPECT_EQ(generator->CurrentHP(), 2.0f);
}

TEST_F(VoxelGeneratorTest, MalformedModel_LogsTheFileAndBuildsNothing) {
    auto* go = engine::GameObject::Create("Figure");
    go->SetActive(false);
    auto* generator = go->AddComponent<VoxelGenerator>();
    // Cell (0, 0, 0) comes twice. The valid voxel at (1, 1, 1) must not be built either, since a
    // bad model is refused as a whole.
    generator->_voxDataJson = VoxBytes({{0, 0, 0}, {1, 1, 1}, {0, 0, 0}});
    generator->_voxDataJson->SetPath("Voxels/Twice");
    // Capturing has to begin before activation, because the model is read, and its error logged,
    // as the object wakes.
    engine::LogCapture log;
    go->SetActive(true);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "Voxels/Twice: two voxels in cell (0, 0, 0)"));
    EXPECT_TRUE(generator->ChunkVoxelObjects().empty());
    EXPECT_EQ(generator->MaxHP(), 0.0f);
}
