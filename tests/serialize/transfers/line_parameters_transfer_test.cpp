// The line parameters' transfers over the real contexts: the stream form, and the read by
// name of a block of node version 1, whose single widths and colours become the width curve
// and the gradient, and of version 2, which ignores them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "math/curves/line_parameters.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using LineParametersTransferTest = RecordTransferTest;

// The tests write line parameters to a stream and read them back, then read hand-written forms by
// name to check what each node version does with the old width and colour fields. At version 1 the
// two widths become a multiplier and a two-key curve, and the two colours become the ends of the
// gradient. At version 2 the same width field has no effect, and fields absent from the form keep
// their defaults.
TEST_F(LineParametersTransferTest, StreamRoundTrip)
{
    LineParameters written(Label68);
    written.widthMultiplier = 2.5f;
    // New parameters already have one curve key, so this adds the second of the two keys counted
    // below.
    written.widthCurve.AddKey(Keyframe(1.0f, 0.25f));
    written.colorGradient.key[0] = ColorRGBA32(1, 2, 3, 4);
    written.numCornerVertices = 3;
    written.numCapVertices = 4;
    written.alignment = 1;
    written.textureMode = 2;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(written);
    // 4 + (4 + 2 keys of 16 + 12) + 72 + 16.
    EXPECT_EQ(bytes.size(), 4u + 48u + 72u + 16u);
    LineParameters read(Label68);
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, bytes, false);
    EXPECT_FALSE(outcome.failed);
    // Ending exactly at the size shows that the read consumed every byte written.
    EXPECT_EQ(outcome.end, bytes.size());
    EXPECT_EQ(read.widthMultiplier, 2.5f);
    ASSERT_EQ(read.widthCurve.keys.Size(), 2u);
    EXPECT_EQ(read.widthCurve.keys[1].value, 0.25f);
    EXPECT_EQ(read.colorGradient.key[0], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(read.numCornerVertices, 3);
    EXPECT_EQ(read.numCapVertices, 4);
    EXPECT_EQ(read.alignment, 1);
    EXPECT_EQ(read.textureMode, 2);
}

// A packed colour field of the stored form: its channel bytes as one word.
void ColorField(StoredFormWriter& form, const char* name, const uint8_t (&channels)[4])
{
    uint32_t word = 0;
    // Copying the bytes keeps the channels in their memory order on any platform, whereas building
    // the word with shifts would tie it to one byte order.
    std::memcpy(&word, channels, sizeof(word));
    form.Begin(name, ColorRGBA32::TypeName, ColorRGBA32::Version);
    form.UInt(ColorRGBA32::WordFieldName, word);
    form.End();
}

TEST_F(LineParametersTransferTest, VersionOneByNameUpgradesWidthsAndColours)
{
    struct Case {
        float startWidth;
        float endWidth;
        float multiplier;
        float startKey;
        float endKey;
    };
    // In the first case the larger width, 4, becomes the multiplier and the keys are the widths
    // divided by it: 2/4 = 0.5 and 4/4 = 1. In the second both widths are below 1, so the
    // multiplier stays 1 and the keys are the widths themselves, 0.2 and 0.5.
    for (const Case c : {Case{2.0f, 4.0f, 4.0f, 0.5f, 1.0f}, Case{0.2f, 0.5f, 1.0f, 0.2f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.startWidth << " to " << c.endWidth);
        StoredFormWriter form(LineParameters::TypeName, 1, LabelTempThread);
        form.Float(LineParameters::StartWidthFieldName, c.startWidth);
        form.Float(LineParameters::EndWidthFieldName, c.endWidth);
        ColorField(form, LineParameters::StartColorFieldName, {10, 20, 30, 40});
        ColorField(form, LineParameters::EndColorFieldName, {50, 60, 70, 80});
        form.Finish();
        LineParameters parameters(Label68);
        EXPECT_FALSE(RecordTransfers::ReadByName(parameters, form));

        EXPECT_FLOAT_EQ(parameters.widthMultiplier, c.multiplier);
        // Asserting the size ends the test before the lines below index keys that might not exist.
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
        // Gradient times are integers here: the end key sits at 65535, the largest 16-bit unsigned
        // value, where the width curve's end key sits at 1.0.
        EXPECT_EQ(gradient.colorTime[1], 65535);
        EXPECT_EQ(gradient.alphaTime[1], 65535);
    }
}

TEST_F(LineParametersTransferTest, VersionTwoByNameKeepsTheCurve)
{
    StoredFormWriter form(LineParameters::TypeName, 2, LabelTempThread);
    form.Float(LineParameters::WidthMultiplierFieldName, 3.0f);
    form.Int(LineParameters::NumCapVerticesFieldName, 7);
    // Stale single-width fields are ignored at version 2.
    form.Float(LineParameters::StartWidthFieldName, 0.5f);
    form.Finish();
    LineParameters parameters(Label68);
    EXPECT_FALSE(RecordTransfers::ReadByName(parameters, form));
    EXPECT_EQ(parameters.widthMultiplier, 3.0f);
    EXPECT_EQ(parameters.numCapVertices, 7);
    EXPECT_EQ(parameters.numCornerVertices, 0);  // absent: kept
    // A single key of value 1 is the default curve; had the version 1 upgrade run, there would be
    // two keys.
    ASSERT_EQ(parameters.widthCurve.keys.Size(), 1u);
    EXPECT_EQ(parameters.widthCurve.keys[0].value, 1.0f);
}

}  // namespace
