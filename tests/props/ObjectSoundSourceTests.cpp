/*
 * Bumps a body into other objects and checks which sound is asked for, how loud it is and what is
 * announced afterwards. A recording function stands in for the sound output, and its return value
 * decides whether the source goes on to announce the sound. Both lists grow over a test, so tests
 * clear them or count on from earlier bumps. The source starts without a material; a test that
 * needs one adds it and hands it over.
 */
#include "PropsTestKit.h"

#include "framework/EventEmitter.h"
#include "props/ObjectMaterial.h"

#include <string>
#include <vector>

namespace {

class ObjectSoundSourceTest : public PropsTest {
protected:
    // One request to the sound output, with its arguments as they were passed.
    struct Played {
        engine::Vector3 position;
        std::string name;
        float volume, pitch;
        bool useRandomPitch, useNativeAudio;
    };

    void SetUp() override {
        PropsTest::SetUp();
        // The output is set for the whole class, not for one source, so each test installs its
        // own, which writes into this fixture.
        ObjectSoundSource::SetSoundOutput([this](const engine::Vector3& position, const std::string& name,
                                                 float volume, float pitch, bool randomPitch, bool native) {
            played.push_back({position, name, volume, pitch, randomPitch, native});
            // Read at the time of the call, so a test can change the answer after set-up: 0 counts
            // as played, -1 as not played.
            return channel;
        });
        Corvane::EventEmitter::Singleton().On<ObjectSoundSource::SoundEventData>(
            [this](const ObjectSoundSource::SoundEventData& data) { announced.push_back(data); });
        auto* go = engine::GameObject::Create("Body");
        source = go->AddComponent<ObjectSoundSource>();
    }

    // Adds the material without giving it to the source, which must be told separately. On another
    // object it is enough for it to be there.
    ObjectMaterial* Material(engine::GameObject* go, ObjectMaterial::Type type, int group) {
        auto* material = go->AddComponent<ObjectMaterial>();
        material->SetMaterialType(type);
        material->SetGroupId(group);
        return material;
    }
    void Bump(engine::GameObject* other, float speed, engine::Vector3 point = {1, 2, 3}) {
        // The other object has no body. Only its material and the length of the relative velocity
        // matter to these tests.
        source->HandleCollisionEnter(FakeCollision(other, {0, -speed, 0}, point));
    }

    ObjectSoundSource* source = nullptr;
    std::vector<Played> played;
    std::vector<ObjectSoundSource::SoundEventData> announced;
    int channel = 0;
};

} // namespace

TEST_F(ObjectSoundSourceTest, Volume_FollowsImpactStrengthAndMaterialScale) {
    struct Row {
        ObjectMaterial::Type type;
        float speed;
        // Negative: silent.
        float strength;
        float volume;
    };
    // Strength is speed / 40, at most 1: 20 gives 0.5 and 90 still gives 1. Below a speed of 1.5
    // there is no sound. The volumes fit (6 * strength - 9) * scale, with scale 2 for Common and
    // Metal: at 0.5 that is -12. The scale of 1.5 for Clay brings the negative value closer to
    // zero, so it sounds louder: -4.5 instead of -6 at full strength.
    const Row rows[] = {
        {ObjectMaterial::Type::Common, 1.49f, -1, 0},
        {ObjectMaterial::Type::Common, 1.5f, 0.0375f, -17.55f},
        {ObjectMaterial::Type::Clay, 1.5f, 0.0375f, -13.1625f},
        {ObjectMaterial::Type::Common, 20.0f, 0.5f, -12.0f},
        {ObjectMaterial::Type::Metal, 40.0f, 1.0f, -6.0f},
        {ObjectMaterial::Type::Clay, 90.0f, 1.0f, -4.5f},
    };
    auto* material = Material(source->gameObject(), ObjectMaterial::Type::Common, ObjectMaterial::NO_GROUP);
    source->SetObjectMaterial(material);
    auto* floor = engine::GameObject::Create("Floor");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        played.clear();
        announced.clear();
        // The type changes on the material already handed over, so the source has to read it at
        // each hit and not keep a copy.
        material->SetMaterialType(row.type);
        Bump(floor, row.speed);
        if (row.strength < 0) {
            EXPECT_TRUE(played.empty());
            EXPECT_TRUE(announced.empty());
            continue;
        }
        ASSERT_EQ(played.size(), 1u);
        EXPECT_NEAR(played[0].volume, row.volume, 1e-4f);
        EXPECT_EQ(played[0].position, engine::Vector3(1, 2, 3));
        EXPECT_FLOAT_EQ(played[0].pitch, 1.0f);
        EXPECT_TRUE(played[0].useRandomPitch);
        EXPECT_FALSE(played[0].useNativeAudio);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].Target.Get(), source->transform());
        EXPECT_EQ(announced[0].Position, engine::Vector3(1, 2, 3));
        EXPECT_NEAR(announced[0].Strength, row.strength, 1e-6f);
        EXPECT_EQ(announced[0].Priority, 0);
    }
}

TEST_F(ObjectSoundSourceTest, BodiesOfOneGroup_AreSilentAgainstEachOther) {
    auto* floor = engine::GameObject::Create("Floor");
    auto* limb = engine::GameObject::Create("Limb");
    Material(limb, ObjectMaterial::Type::Common, 1234);
    auto* stranger = engine::GameObject::Create("Stranger");
    Material(stranger, ObjectMaterial::Type::Common, 77);
    auto* loner = engine::GameObject::Create("Loner");
    Material(loner, ObjectMaterial::Type::Metal, ObjectMaterial::NO_GROUP);

    // No material of its own: always sounds, as Common.
    Bump(limb, 10);
    // The limb has a group, but the source has no material yet and so nothing to compare it with.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, "Lab/collision-common");

    source->SetObjectMaterial(Material(source->gameObject(), ObjectMaterial::Type::Toy, 1234));
    Bump(limb, 10);
    // Both now share group 1234, so the count stays at the one sound from before.
    EXPECT_EQ(played.size(), 1u);
    Bump(floor, 10);
    Bump(stranger, 10);
    Bump(loner, 10);
    // Three more sounds: an object without material, one of another group and one outside any
    // group. None of them shares the group of the source.
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[1].name, "Lab/collision-toy");

    // Both outside any group: they sound against each other.
    source->objectMaterial->SetGroupId(ObjectMaterial::NO_GROUP);
    // The two group numbers are equal here as well, so a plain comparison would wrongly silence
    // this pair. Having no group must not count as a group.
    Bump(loner, 10);
    EXPECT_EQ(played.size(), 5u);
}

TEST_F(ObjectSoundSourceTest, SoundNames_ComeFromTheMaterialTable_UnknownNumbersSoundCommon) {
    struct Row {
        int type;
        const char* name;
        float scale;
    };
    // The number 9 in the last row stands for no type with a sound of its own. It falls back to
    // the name and the scale of Common.
    const Row rows[] = {
        {0, "Lab/collision-common", 2},
        {1, "Lab/collision-metal", 2},
        {2, "Lab/collision-toy", 2},
        {3, "Lab/collision-clay", 1.5f},
        {4, "Lab/collision-soft", 2},
        {5, "Lab/lightning", 2},
        {6, "Lab/Break", 2},
        {7, "Lab/chicken_crying", 2},
        {9, "Lab/collision-common", 2},
    };
    auto* material = Material(source->gameObject(), ObjectMaterial::Type::Common, ObjectMaterial::NO_GROUP);
    source->SetObjectMaterial(material);
    auto* floor = engine::GameObject::Create("Floor");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        played.clear();
        // The number is written straight into the field, which lets the test store a value outside
        // the named types.
        material->type = static_cast<ObjectMaterial::Type>(row.type);
        EXPECT_FLOAT_EQ(ObjectSoundSource::GetVolumeScale(material->type), row.scale);
        Bump(floor, 40);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].name, row.name);
    }
}

TEST_F(ObjectSoundSourceTest, NothingPlayed_NothingAnnounced) {
    auto* floor = engine::GameObject::Create("Floor");
    channel = -1;
    Bump(floor, 30);
    // The output was asked, but it answered -1. The announcement depends on that answer, not on
    // the strength of the impact.
    EXPECT_EQ(played.size(), 1u);
    EXPECT_TRUE(announced.empty());

    // Without a main system there is nowhere to play.
    ObjectSoundSource::SetSoundOutput({});
    Bump(floor, 30);
    EXPECT_TRUE(announced.empty());
}
