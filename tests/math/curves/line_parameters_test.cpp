// Line parameters: defaults, validation, the copy-on-write rule shared with the point block,
// and the transfers including the upgrade of the older single-width form.

#include "math/curves/line_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math/curves/line_parameters_transfer.h"
#include "math/curves/line_positions.h"
#include "tests/math/curves/curve_transfer_fakes.h"

namespace {

TEST(LineParameters, ConstructionResets)
{
    LineParameters* parameters = CreateLineBlock<LineParameters>(Label68);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->RefCount(), 1);
    EXPECT_EQ(parameters->Label(), Label68);
    EXPECT_EQ(parameters->widthMultiplier, 1.0f);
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
TYPED_TEST_SUITE(LineBlockUnshare, LineBlocks);

void Mark(LineParameters& block, float value) { block.widthMultiplier = value; }
float Marked(const LineParameters& block) { return block.widthMultiplier; }
void Mark(LinePositions& block, float value)
{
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

    block->Retain();  // a build job's reference
    TypeParam* copy = UnshareLineBlock(block);
    ASSERT_NE(copy, block);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(block->RefCount(), 1);
    EXPECT_EQ(copy->Label(), block->Label());
    EXPECT_EQ(Marked(*copy), 3.0f);
    Mark(*copy, 5.0f);
    EXPECT_EQ(Marked(*block), 3.0f);  // the job still reads the old values
    ReleaseLineBlock(block);
    ReleaseLineBlock(copy);
}

TEST(LineParametersTransfer, StreamRoundTrip)
{
    LineParameters written(Label68);
    written.widthMultiplier = 2.5f;
    written.widthCurve.AddKey(Keyframe(1.0f, 0.25f));
    written.colorGradient.key[0] = ColorRGBA32(1, 2, 3, 4);
    written.numCornerVertices = 3;
    written.numCapVertices = 4;
    written.alignment = 1;
    written.textureMode = 2;
    {
        AligningStreamWriter writer;
        written.TransferWrite(writer);
        // 4 + (4 + 2 keys of 16 + 12) + 72 + 16.
        EXPECT_EQ(writer.bytes.size(), 4u + 48u + 72u + 16u);
        AligningStreamReader reader(writer.bytes, Label68);
        LineParameters read(Label68);
        read.TransferRead(reader);
        EXPECT_FALSE(reader.failed);
        EXPECT_EQ(read.widthMultiplier, 2.5f);
        ASSERT_EQ(read.widthCurve.keys.Size(), 2u);
        EXPECT_EQ(read.widthCurve.keys[1].value, 0.25f);
        EXPECT_EQ(read.colorGradient.key[0], ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(read.numCornerVertices, 3);
        EXPECT_EQ(read.numCapVertices, 4);
        EXPECT_EQ(read.alignment, 1);
        EXPECT_EQ(read.textureMode, 2);
    }
}

// A by-name context whose open node has a stored version.
class VersionedByName : public MathsTransferByName {
public:
    VersionedByName(StoredField root, std::vector<uint8_t> data, int32_t version)
        : MathsTransferByName(std::move(root), std::move(data), false, Label68), version(version)
    {
    }
    bool VersionAtMost(int32_t most) const { return version <= most; }

private:
    int32_t version;
};

StoredField ColorField(const char* name, uint32_t offset)
{
    return StoredField{name, ColorTransfer::TypeName, 4, offset, false,
                       {StoredField{ColorTransfer::FieldName, CommonString::UInt32, 4, 0}}};
}

TEST(LineParametersTransfer, VersionOneByNameUpgradesWidthsAndColours)
{
    struct Case {
        float startWidth;
        float endWidth;
        float multiplier;
        float startKey;
        float endKey;
    };
    for (const Case c : {Case{2.0f, 4.0f, 4.0f, 0.5f, 1.0f}, Case{0.2f, 0.5f, 1.0f, 0.2f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.startWidth << " to " << c.endWidth);
        FakeStreamWriter data;
        data.Write32(std::bit_cast<uint32_t>(c.startWidth));
        data.Write32(std::bit_cast<uint32_t>(c.endWidth));
        for (const uint8_t byte : {10, 20, 30, 40, 50, 60, 70, 80})
            data.Write8(byte);
        const StoredField root{CommonString::Root, LineParametersTransfer::TypeName, 16, 0, false,
                               {StoredField{LineParametersTransfer::StartWidthField, VectorTransfer::FloatTypeName, 4, 0},
                                StoredField{LineParametersTransfer::EndWidthField, VectorTransfer::FloatTypeName, 4, 4},
                                ColorField(LineParametersTransfer::StartColorField, 8),
                                ColorField(LineParametersTransfer::EndColorField, 12)}};
        VersionedByName context(root, data.bytes, 1);
        ASSERT_EQ(context.FindField(CommonString::Root, LineParametersTransfer::TypeName, nullptr, true), 1);
        LineParameters parameters(Label68);
        parameters.TransferByName(context);
        context.EndField();
        EXPECT_EQ(context.OpenFieldCount(), 0u);

        EXPECT_FLOAT_EQ(parameters.widthMultiplier, c.multiplier);
        ASSERT_EQ(parameters.widthCurve.keys.Size(), 2u);
        EXPECT_EQ(parameters.widthCurve.keys[0].time, 0.0f);
        EXPECT_FLOAT_EQ(parameters.widthCurve.keys[0].value, c.startKey);
        EXPECT_EQ(parameters.widthCurve.keys[1].time, 1.0f);
        EXPECT_FLOAT_EQ(parameters.widthCurve.keys[1].value, c.endKey);
        const Gradient& gradient = parameters.colorGradient;
        ASSERT_EQ(gradient.colorKeyCount, 2);
        ASSERT_EQ(gradient.alphaKeyCount, 2);
        EXPECT_EQ(gradient.key[0], ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(gradient.key[1], ColorRGBA32(50, 60, 70, 80));
        EXPECT_EQ(gradient.colorTime[1], 65535);
        EXPECT_EQ(gradient.alphaTime[1], 65535);
    }
}

TEST(LineParametersTransfer, VersionTwoByNameKeepsTheCurve)
{
    FakeStreamWriter data;
    data.Write32(std::bit_cast<uint32_t>(3.0f));
    data.Write32(7);
    const StoredField root{CommonString::Root, LineParametersTransfer::TypeName, 8, 0, false,
                           {StoredField{LineParametersTransfer::WidthMultiplierField, VectorTransfer::FloatTypeName, 4, 0},
                            StoredField{LineParametersTransfer::NumCapVerticesField, CommonString::Int32, 4, 4},
                            // Stale single-width fields are ignored at version 2.
                            StoredField{LineParametersTransfer::StartWidthField, VectorTransfer::FloatTypeName, 4, 0}}};
    VersionedByName context(root, data.bytes, 2);
    ASSERT_EQ(context.FindField(CommonString::Root, LineParametersTransfer::TypeName, nullptr, true), 1);
    LineParameters parameters(Label68);
    parameters.TransferByName(context);
    context.EndField();
    EXPECT_EQ(parameters.widthMultiplier, 3.0f);
    EXPECT_EQ(parameters.numCapVertices, 7);
    EXPECT_EQ(parameters.numCornerVertices, 0);  // absent: kept
    ASSERT_EQ(parameters.widthCurve.keys.Size(), 1u);
    EXPECT_EQ(parameters.widthCurve.keys[0].value, 1.0f);
}

}  // namespace
