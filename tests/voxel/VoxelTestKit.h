// Shared fixture for the voxel tests: a scene with the project's physics layers and figures built
// from voxel lists written as .vox bytes, the way level data hands them to the generator.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/data/Asset.h"
#include "engine/data/DataTypes.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTypes.h"
#include "engine/vox/VoxWriter.h"
#include "voxel/ChunkVoxel.h"
#include "voxel/VoxelGenerator.h"
#include "voxel/VoxelTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Colour indices start at 1: index n uses palette entry n - 1, which VoxBytes fills with red n.
struct Cell {
    int x, y, z;
    // Colour index.
    uint8_t colour = 1;
};

// The .vox bytes of one model holding these cells; palette entry i is (i + 1, 0, 0).
inline std::shared_ptr<engine::BytesAsset> VoxBytes(const std::vector<Cell>& cells) {
    engine::VoxModel model;
    // Starting at one gives an empty list a usable size. It then grows to the largest coordinate
    // plus one, so cells at x = 0 and 6 give 7 by 1 by 1.
    model.size = engine::Vector3Int(1);
    for (const Cell& c : cells) {
        model.voxels.push_back({engine::Vector3Int(c.x, c.y, c.z), c.colour, {}});
        model.size = glm::max(model.size, engine::Vector3Int(c.x, c.y, c.z) + 1);
    }
    std::array<engine::Color32, 256> palette{};
    // Red wraps at the end: entry 255 would need 256 and gets 0.
    for (int i = 0; i < 256; ++i) palette[size_t(i)] = engine::Color32{uint8_t(i + 1), 0, 0, 255};
    auto asset = std::make_shared<engine::BytesAsset>();
    asset->bytes = engine::VoxWriter::Write(model, &palette);
    return asset;
}

// Time, physics settings and the assets path are process-wide, so SetUp brings them to a known
// state before a test builds anything. Derived fixtures call it first for that reason.
class VoxelTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::RegisterDataTypes();
        engine::RegisterRenderTypes();
        RegisterVoxelTypes();
        engine::Paths::SetAssetsDir(CHAINSLASH_SOURCE_DIR "/assets");
        engine::Physics::ResetSettings();
        ASSERT_TRUE(engine::Physics::LoadSettings());
        // Set after loading, so that the loaded settings cannot replace it. Without gravity, parts
        // let loose in a test do not fall away.
        engine::Physics::SetGravity(engine::Vector3(0.0f));
    }
    void TearDown() override { engine::Physics::ResetSettings(); }

    void Frames(int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) scene.Step(dt);
    }
    void Seconds(float seconds) {
        // Measured from the current time, so calls can follow one another; the last step may
        // overshoot by up to 1/60 s.
        const float end = engine::Time::time() + seconds;
        while (engine::Time::time() < end) scene.Step(1.0f / 60.0f);
    }

    // A generator on its own object (under `parent` when given), built when it wakes.
    VoxelGenerator* Generator(const char* name, const std::vector<Cell>& cells, int chunkSize = 6,
                              engine::Transform* parent = nullptr) {
        auto* go = engine::GameObject::Create(name, parent);
        // Voxel data and chunk size must be in place before the generator wakes. Under an inactive
        // parent the activation below does not wake it yet, and building waits for the parent.
        go->SetActive(false);
        auto* generator = go->AddComponent<VoxelGenerator>();
        generator->_voxDataJson = VoxBytes(cells);
        generator->chunkSize = chunkSize;
        go->SetActive(true);
        return generator;
    }
    static ChunkVoxel* Chunk(VoxelGenerator* generator, size_t i) {
        // Hidden chunks keep their index, since a knock-out only deactivates them.
        return generator->ChunkVoxelObjects().at(i).Get();
    }
    static engine::Collider* ColliderOf(ChunkVoxel* chunk) { return chunk->GetComponent<engine::Collider>(); }
    static engine::Vector3 CentreOf(ChunkVoxel* chunk) {
        return chunk->GetComponent<engine::MeshRenderer>()->bounds().center;
    }
    static int ActiveChunks(VoxelGenerator* generator) {
        int n = 0;
        // Reads the chunk's own flag, so an inactive parent does not lower the count.
        for (const auto& c : generator->ChunkVoxelObjects()) n += c->gameObject()->ActiveSelf();
        return n;
    }

    engine::Scene scene;
};
