// A figure's hit line is formatted into a buffer sized when the figure wakes, so even its first hit
// in a running level allocates nothing. Every operator new of this test binary is counted.
#include "VoxelTestKit.h"

#include "bench/CountingNew.h"
#include "engine/core/LogCapture.h"

namespace {

class VoxelGeneratorAllocationTest : public VoxelTest {};

TEST_F(VoxelGeneratorAllocationTest, FirstHit_OfAFigureWithALongName_AllocatesNothing) {
    if (!bench::COUNTING) GTEST_SKIP() << "the address sanitizer keeps its own operator new";
    std::vector<Cell> five;
    for (int i = 0; i < 5; ++i) five.push_back({i * 6, 0, 0});
    // Another figure's hit first: the log itself is warm in a running level.
    Generator("BlockKing_RightShoulderPlate", five)->Damage(1);
    VoxelGenerator* generator = Generator("BlockKing_LeftShoulderPlate", five);
    const uint64_t before = bench::Allocations();
    generator->Damage(1);
    EXPECT_EQ(bench::Allocations() - before, 0u);
    engine::LogCapture log;
    generator->Damage(1);
    EXPECT_TRUE(log.Has(engine::LogType::Debug, "BlockKing_LeftShoulderPlate, maxHP: 5, currentHP: 4"));
}

} // namespace
