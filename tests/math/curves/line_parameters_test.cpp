// Line parameters: defaults, validation and the copy-on-write rule shared with the point block
// (the transfers: tests/serialize/transfers/line_parameters_transfer_test.cpp).

#include "math/curves/line_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math/curves/line_positions.h"

namespace {

// A fresh block must hold one reference and values that already draw: multiplier 1, a single width
// key of 1, opaque white at the first two gradient keys.
TEST(LineParameters, ConstructionResets)
{
    LineParameters* parameters = CreateLineBlock<LineParameters>(Label68);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->RefCount(), 1);
    EXPECT_EQ(parameters->Label(), Label68);
    EXPECT_EQ(parameters->widthMultiplier, 1.0f);
    // Asserted rather than expected, because the next two lines read keys[0] and an empty curve
    // would have no such element.
    ASSERT_EQ(parameters->widthCurve.keys.Size(), 1u);
    EXPECT_EQ(parameters->widthCurve.keys[0].time, 0.0f);
    EXPECT_EQ(parameters->widthCurve.keys[0].value, 1.0f);
    EXPECT_EQ(parameters->colorGradient.key[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(parameters->colorGradient.key[1], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(parameters->numCornerVertices, 0);
    EXPECT_EQ(parameters->numCapVertices, 0);
    EXPECT_TRUE(parameters->FacesCamera());
    EXPECT_EQ(parameters->textureMode, 0);
    ReleaseLineBlock(parameters);
}

TEST(LineParameters, ValidateClampsCountsAndMultiplier)
{
    struct Case {
        int32_t stored;
        int32_t validated;
    };
    // The counts clamp to 0 through 90 with both ends included: 100 comes down to 90, -5 comes up
    // to 0, and 90, 0 and 7 pass unchanged. Both fields take the same input, so each needs its own
    // clamp.
    for (const Case c : {Case{100, 90}, Case{-5, 0}, Case{90, 90}, Case{0, 0}, Case{7, 7}}) {
        LineParameters parameters(Label68);
        parameters.numCornerVertices = c.stored;
        parameters.numCapVertices = c.stored;
        parameters.Validate();
        EXPECT_EQ(parameters.numCornerVertices, c.validated) << c.stored;
        EXPECT_EQ(parameters.numCapVertices, c.validated) << c.stored;
    }
    struct Multiplier {
        float stored;
        float validated;
    };
    // NaN compares false with every number, so a clamp that only asks whether the value is below
    // zero would let it through. Expecting 0 makes Validate handle it.
    for (const Multiplier m : {Multiplier{-1.0f, 0.0f}, Multiplier{0.0f, 0.0f}, Multiplier{0.25f, 0.25f},
                               Multiplier{std::nanf(""), 0.0f}}) {
        LineParameters parameters(Label68);
        parameters.widthMultiplier = m.stored;
        parameters.Validate();
        EXPECT_EQ(parameters.widthMultiplier, m.validated) << m.stored;
    }
}

// The one copy-on-write rule serves both blocks.
template <class Block>
class LineBlockUnshare : public ::testing::Test {};
using LineBlocks = ::testing::Types<LineParameters, LinePositions>;
// Each TYPED_TEST body runs once per type in LineBlocks, so a new block type also needs its own
// Mark and Marked overloads.
TYPED_TEST_SUITE(LineBlockUnshare, LineBlocks);

void Mark(LineParameters& block, float value) { block.widthMultiplier = value; }
float Marked(const LineParameters& block) { return block.widthMultiplier; }
void Mark(LinePositions& block, float value)
{
    // Emptying the array first makes a second Mark replace the point instead of appending one that
    // Marked, which reads points[0], would never see.
    block.points.Resize(0);
    block.points.PushBack(Vector3f(value, 0, 0));
}
float Marked(const LinePositions& block) { return block.points[0].x; }

TYPED_TEST(LineBlockUnshare, OnlyASharedBlockIsCopied)
{
    TypeParam* block = CreateLineBlock<TypeParam>(Label68);
    Mark(*block, 3.0f);
    EXPECT_EQ(UnshareLineBlock(block), block);  // held once: written in place
    EXPECT_EQ(block->RefCount(), 1);

    // The count goes from 1 to 2. UnshareLineBlock then moves the caller's reference to the copy,
    // leaving the original at 1 for the job and the copy at 1 for the caller.
    block->Retain();  // a build job's reference
    TypeParam* copy = UnshareLineBlock(block);
    ASSERT_NE(copy, block);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(block->RefCount(), 1);
    EXPECT_EQ(copy->Label(), block->Label());
    EXPECT_EQ(Marked(*copy), 3.0f);
    // Writing to the copy shows that it owns its contents. If two LinePositions shared one point
    // array, the original would now read 5 instead of 3.
    Mark(*copy, 5.0f);
    EXPECT_EQ(Marked(*block), 3.0f);  // the job still reads the old values
    // After the split each block has exactly one reference left, so each needs its own release.
    ReleaseLineBlock(block);
    ReleaseLineBlock(copy);
}

}  // namespace
