// The texture-sheet module: validation, the stored layout (randomRow last), the sheet
// positions of the single-row and whole-sheet modes, and the kernel a curve's shape selects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/particles/modules/texture_sheet_module.h"
#include "modules/particles/particle_data.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using TextureSheetStoredFormTest = RecordTransferTest;

// Particles with seeds 0, 17, 34, ... and ages spread over [0, 1).
void FillStore(ParticleData& data, uint32_t count)
{
    data.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        data.randomSeed.Words()[i] = 17u * i;
        data.ageFraction.Floats()[i] = float(i) / float(count);
    }
    for (uint32_t i = count; i < ((count + 3) & ~3u); ++i) {
        data.randomSeed.Words()[i] = 0;
        data.ageFraction.Floats()[i] = 0.0f;
    }
}

std::vector<float> Frames(const ParticleTextureSheet& sheet, const ParticleData& data)
{
    std::vector<float> padded(((data.ParticleCount() + 3) & ~3u) + 4);
    // The stream must be 16-byte aligned.
    auto* aligned = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(padded.data()) + 15) & ~uintptr_t(15));
    sheet.ComputeFrames(data, aligned);
    return std::vector<float>(aligned, aligned + data.ParticleCount());
}

TEST(TextureSheetModuleTest, ValidationClampsRowsCyclesTilesAndFlips)
{
    struct Case {
        int32_t rowIndex;
        float cycleCount;
        int32_t expectRow;
        float expectCycles;
    };
    for (const Case& c : {Case{9, 2.7f, 3, 2.0f}, Case{-1, 0.5f, 0, 1.0f}, Case{2, 5.0f, 2, 5.0f}}) {
        ParticleTextureSheet sheet;
        sheet.tilesY = 4;
        sheet.rowIndex = c.rowIndex;
        sheet.cycleCount = c.cycleCount;
        sheet.Validate();
        EXPECT_EQ(sheet.rowIndex, c.expectRow);
        EXPECT_EQ(sheet.cycleCount, c.expectCycles);
    }
    ParticleTextureSheet sheet;
    sheet.tilesX = 0;
    sheet.tilesY = -3;
    sheet.animationMode = 7;
    sheet.flipU = 2.0f;
    sheet.flipV = -1.0f;
    sheet.frameOverTime.SetScalar(-5.0f);
    sheet.Validate();
    EXPECT_EQ(sheet.tilesX, 1);
    EXPECT_EQ(sheet.tilesY, 1);
    EXPECT_EQ(sheet.animationMode, ParticleTextureSheet::SingleRow);
    EXPECT_EQ(sheet.flipU, 1.0f);
    EXPECT_EQ(sheet.flipV, 0.0f);
    EXPECT_EQ(sheet.frameOverTime.scalar, 0.0f);
}

TEST_F(TextureSheetStoredFormTest, TheStoredLayoutWritesRandomRowLast)
{
    ParticleTextureSheet sheet;
    sheet.enabled = 1;
    sheet.tilesX = 3;
    sheet.flipV = 0.5f;
    sheet.randomRow = 1;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(sheet);
    // The tail: uvChannelMask, flipU, flipV, then randomRow and its alignment.
    ASSERT_GE(bytes.size(), 16u);
    const uint8_t* tail = bytes.data() + bytes.size() - 16;
    int32_t mask;
    float flipV;
    std::memcpy(&mask, tail, 4);
    std::memcpy(&flipV, tail + 8, 4);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(flipV, 0.5f);
    EXPECT_EQ(tail[12], 1);
    ParticleTextureSheet read;
    read.randomRow = 0;
    EXPECT_FALSE(RecordTransfers::Read(read, bytes, false).failed);
    EXPECT_EQ(read.tilesX, 3);
    EXPECT_EQ(read.randomRow, 1);
    EXPECT_EQ(read.flipV, 0.5f);
}

TEST(TextureSheetModuleTest, SingleRowModeStaysInsideItsRow)
{
    ParticleData data;
    FillStore(data, 37);
    ParticleTextureSheet sheet;
    sheet.enabled = 1;
    sheet.tilesX = 4;
    sheet.tilesY = 4;
    sheet.animationMode = ParticleTextureSheet::SingleRow;
    sheet.randomRow = 0;
    sheet.rowIndex = 2;
    for (float value : Frames(sheet, data)) {
        EXPECT_GE(value, 0.5f);
        EXPECT_LT(value, 0.75f);
    }
    // Random rows: every value lies in one of the four rows' ranges and several rows occur.
    sheet.randomRow = 1;
    bool rows[4] = {};
    for (float value : Frames(sheet, data)) {
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        rows[int(value * 4.0f)] = true;
    }
    EXPECT_GE(int(rows[0]) + int(rows[1]) + int(rows[2]) + int(rows[3]), 2);
    // Tile counts read from a file whose product passes the int range.
    sheet.tilesX = 1 << 25;
    sheet.tilesY = 1 << 25;
    for (float value : Frames(sheet, data)) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    // The last of a huge number of rows: its start rounds to 1 in floats, yet every position
    // stays on the sheet, with the curves constant (one value) or not, the row fixed or random.
    sheet.tilesX = 1040187392;
    sheet.tilesY = 1044266558;
    sheet.rowIndex = sheet.tilesY - 1;
    for (uint8_t randomRow : {uint8_t(0), uint8_t(1)}) {
        for (MinMaxCurve::Mode mode : {MinMaxCurve::Constant, MinMaxCurve::Curve}) {
            sheet.randomRow = randomRow;
            sheet.frameOverTime.mode = mode;
            sheet.startFrame.mode = MinMaxCurve::Constant;
            for (float value : Frames(sheet, data)) {
                EXPECT_GE(value, 0.0f);
                EXPECT_LT(value, 1.0f);
            }
        }
    }
}

TEST(TextureSheetModuleTest, WholeSheetValuesAdvanceAndWrapAndConstantCurvesShowOneFrame)
{
    ParticleData data;
    FillStore(data, 37);
    ParticleTextureSheet sheet;
    sheet.enabled = 1;
    // 1 x 1 with the default rising curve and two cycles: positions still advance and wrap.
    sheet.cycleCount = 2.0f;
    const std::vector<float> rising = Frames(sheet, data);
    for (uint32_t i = 0; i < rising.size(); ++i) {
        EXPECT_GE(rising[i], 0.0f);
        EXPECT_LT(rising[i], 1.0f);
        EXPECT_NEAR(rising[i], 2.0f * data.ageFraction.Floats()[i] - std::floor(2.0f * data.ageFraction.Floats()[i]),
                    1.0e-4f);
    }
    sheet.frameOverTime.mode = MinMaxCurve::Constant;
    sheet.frameOverTime.SetScalar(0.3f);
    sheet.startFrame.SetScalar(0.1f);
    sheet.tilesX = 2;
    sheet.tilesY = 2;
    sheet.cycleCount = 1.0f;
    for (float value : Frames(sheet, data))
        EXPECT_FLOAT_EQ(value, 0.4f);
}

TEST(TextureSheetModuleTest, ACurveMadeOptimisableBySetterTakesThePolynomialKernelNextTime)
{
    ParticleTextureSheet sheet;
    Keyframe keys[6];
    for (int k = 0; k < 6; ++k)
        keys[k] = Keyframe(float(k) / 5.0f, float(k % 2), 0.0f, 0.0f);
    sheet.frameOverTime.maxCurve.Assign(keys, keys + 6);
    sheet.frameOverTime.SetScalar(1.0f);
    EXPECT_EQ(sheet.SelectFramesKernel(), ParticleTextureSheet::FramesKernel::Keys);
    const Keyframe two[2] = {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)};
    sheet.frameOverTime.maxCurve.Assign(two, two + 2);
    sheet.frameOverTime.SetScalar(1.0f);
    EXPECT_EQ(sheet.SelectFramesKernel(), ParticleTextureSheet::FramesKernel::CurveFast);
    sheet.frameOverTime.mode = MinMaxCurve::TwoCurves;
    sheet.frameOverTime.SetScalar(1.0f);
    EXPECT_EQ(sheet.SelectFramesKernel(), ParticleTextureSheet::FramesKernel::TwoCurvesFast);
    sheet.frameOverTime.mode = MinMaxCurve::Constant;
    EXPECT_EQ(sheet.SelectFramesKernel(), ParticleTextureSheet::FramesKernel::ConstantRate);
}

}  // namespace
