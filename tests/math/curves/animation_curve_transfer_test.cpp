// The scalar curve's transfers against the stand-in contexts.

#include "math/curves/animation_curve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/report_capture.h"
#include "tests/math/curves/curve_transfer_fakes.h"

namespace {

// Writes a three-key curve into an in-memory byte stream, reads the bytes back and compares the
// result field by field. The bytes are read in two ways: by position through the stream reader,
// and by name through a stored field tree that CurveTree lays over the same bytes. Sample supplies
// the reference curve, ReadByName opens the root field around the by-name read, and
// ExpectSameCurve does the comparison. The last test reads no bytes: it records the calls that
// describe the curve to a tree builder and compares them with a fixed list.
constexpr MemoryLabel ObjectLabel = RuntimeLabel(130);

AnimationCurve Sample()
{
    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.keys.PushBack(Keyframe(2.0f, -3.0f, Maths::CurveStepSlope, 4.0f));
    curve.keys.PushBack(Keyframe(5.0f, 7.0f, 0.0f, 0.25f));
    curve.preWrapMode = 0;
    curve.postWrapMode = 7;  // stored codes are taken as they are
    curve.auxMode = 12;
    return curve;
}

// Floats are compared exactly, because a transfer moves stored words and does no arithmetic on
// them.
void ExpectSameCurve(const AnimationCurve& actual, const AnimationCurve& expected)
{
    // Guards the loop below from indexing past the shorter key array. ASSERT_EQ leaves this helper
    // alone, so the calling test still goes on after a size mismatch.
    ASSERT_EQ(actual.keys.Size(), expected.keys.Size());
    for (uint32_t index = 0; index < actual.keys.Size(); ++index) {
        EXPECT_EQ(actual.keys[index].time, expected.keys[index].time) << index;
        EXPECT_EQ(actual.keys[index].value, expected.keys[index].value) << index;
        EXPECT_EQ(actual.keys[index].inSlope, expected.keys[index].inSlope) << index;
        EXPECT_EQ(actual.keys[index].outSlope, expected.keys[index].outSlope) << index;
    }
    EXPECT_EQ(actual.preWrapMode, expected.preWrapMode);
    EXPECT_EQ(actual.postWrapMode, expected.postWrapMode);
    EXPECT_EQ(actual.auxMode, expected.auxMode);
}

std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes)
{
    // A tail of fewer than four bytes is dropped. The words come out in the machine's own byte
    // order, so the values mean something for natively written bytes only.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The stored tree of a curve whose keys are fixed 16-byte elements, as the stream lays
// them out: count, keys, three modes. keyFields and keyType let a test store less or other.
StoredField CurveTree(uint32_t keyCount, std::vector<StoredField> keyFields, const char* keyType,
                      const char* auxType = CommonString::Int32)
{
    // The element starts at offset 4, right behind the four-byte key count. The offsets in
    // keyFields count from the start of a key.
    const StoredField element{TransferName::ElementField, keyType, 16, 4, false, std::move(keyFields)};
    const StoredField array{TransferName::ArrayNode, TransferName::ArrayNode, -1, 0, true,
                            {StoredField{CommonString::Size, CommonString::Int32, 4, 0}, element}};
    // With three keys the modes start at 4 + 16 * 3 = 52, so the three fields lie at 52, 56 and 60
    // and the data ends at 64.
    const uint32_t modes = 4 + 16 * keyCount;
    return StoredField{CommonString::Root, "AnimationCurve", -1, 0, false,
                       {StoredField{CurveTransfer::KeysField, TransferName::SequenceType, -1, 0, false, {array}},
                        StoredField{CurveTransfer::PreWrapModeField, CommonString::Int32, 4, modes},
                        StoredField{CurveTransfer::PostWrapModeField, CommonString::Int32, 4, modes + 4},
                        StoredField{CurveTransfer::AuxModeField, auxType, auxType == CommonString::Int32 ? 4 : 2,
                                    modes + 8}}};
}

std::vector<StoredField> KeyframeTree()
{
    // Each field carries its own offset, so a test can erase one entry and the others still point
    // at the right bytes.
    return {StoredField{"time", "float", 4, 0}, StoredField{"value", "float", 4, 4},
            StoredField{"inSlope", "float", 4, 8}, StoredField{"outSlope", "float", 4, 12}};
}

void ReadByName(MathsTransferByName& context, AnimationCurve& curve)
{
    // The curve looks up its fields inside the field that is open, so the root has to be opened
    // first. The EndField below balances it, which the tests check through OpenFieldCount.
    ASSERT_EQ(context.FindField(CommonString::Root, "AnimationCurve", nullptr, true), 1);
    curve.TransferByName(context);
    context.EndField();
}

}  // namespace

TEST(AnimationCurveTransfer, StreamFormRoundTripsInBothByteOrders)
{
    const AnimationCurve written = Sample();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AligningStreamWriter writer(swapped);
        written.TransferWrite(writer);
        // Four bytes of count, three keys of 16 bytes and three modes of 4 bytes: 64 in all, with
        // no padding.
        ASSERT_EQ(writer.bytes.size(), 4u + 3 * 16 + 12);
        if (!swapped) {
            const std::vector<uint32_t> words = WordsOf(writer.bytes);
            EXPECT_EQ(words[0], 3u);
            // Word 0 is the count and words 1 to 4 are key 0, so word 5 is the time of key 1. The
            // modes follow the twelve key words, at 13 to 15.
            EXPECT_EQ(words[5], std::bit_cast<uint32_t>(2.0f));
            EXPECT_EQ(words[13], 0u);
            EXPECT_EQ(words[14], 7u);
            EXPECT_EQ(words[15], 12u);
        }

        AnimationCurve read;
        // The curve is used once before the read. The check of evalCache at the end of the loop
        // then asks that the read leaves the cache in its reset state, so that no segment from
        // before the read is reused.
        read.Evaluate(1.0f);
        AligningStreamReader reader(writer.bytes, ObjectLabel);
        if (swapped)
            read.TransferReadSwapped(reader);
        else
            read.TransferRead(reader);
        EXPECT_FALSE(reader.failed);
        EXPECT_EQ(reader.position, writer.bytes.size());
        ExpectSameCurve(read, written);
        // The reader was given ObjectLabel, yet the key array is expected to keep its own label.
        EXPECT_EQ(read.keys.Label(), Label68);
        EXPECT_EQ(read.evalCache.startTime, Maths::CurveStepSlope);
    }
}

TEST(AnimationCurveTransfer, ReadGrowsAndShrinksTheKeys)
{
    const AnimationCurve three = Sample();
    AligningStreamWriter writer;
    three.TransferWrite(writer);

    AnimationCurve curve;
    // One key that differs from all the written ones: the read has to replace it as well as add
    // two more.
    curve.keys.PushBack(Keyframe(9.0f, 9.0f));
    AligningStreamReader growing(writer.bytes, ObjectLabel);
    curve.TransferRead(growing);
    ExpectSameCurve(curve, three);

    AnimationCurve one;
    one.keys.PushBack(Keyframe(4.0f, 4.0f));
    AligningStreamWriter oneWriter;
    one.TransferWrite(oneWriter);
    // The same curve is read again, now holding three keys and the modes 0, 7 and 12. Two keys
    // must go and the modes must be overwritten by those of the one-key curve.
    AligningStreamReader shrinking(oneWriter.bytes, ObjectLabel);
    curve.TransferRead(shrinking);
    ExpectSameCurve(curve, one);
}

TEST(AnimationCurveTransfer, StoredCountBeyondTheDataFailsAndKeepsTheCurve)
{
    ReportCapture reports;
    AligningStreamWriter writer;
    // A million keys would need 16,000,000 bytes, but four follow the count. The read has to turn
    // the count down before it resizes the keys, or the comparison with Sample below would fail.
    writer.Write32(1000000);
    writer.Write32(0);
    AnimationCurve curve = Sample();
    AligningStreamReader reader(writer.bytes, ObjectLabel);
    curve.TransferRead(reader);
    EXPECT_TRUE(reader.failed);
    ExpectSameCurve(curve, Sample());
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(AnimationCurveTransfer, ByNameReadsFixedSizeKeysAndKeepsAbsentFields)
{
    const AnimationCurve written = Sample();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AligningStreamWriter writer(swapped);
        written.TransferWrite(writer);
        // The stored keys lack their in-slope: the read keeps what the resize left (zero).
        std::vector<StoredField> keyFields = KeyframeTree();
        // Entry 2 is inSlope. outSlope keeps its offset of 12, so it must still be read from the
        // right place across the gap.
        keyFields.erase(keyFields.begin() + 2);
        MathsTransferByName context(CurveTree(3, keyFields, CurveTransfer::KeyframeType), writer.bytes, swapped,
                                    ObjectLabel);
        AnimationCurve curve;
        ReadByName(context, curve);
        EXPECT_FALSE(context.failed);
        EXPECT_EQ(context.OpenFieldCount(), 0u);
        ASSERT_EQ(curve.keys.Size(), 3u);
        for (uint32_t index = 0; index < 3; ++index) {
            EXPECT_EQ(curve.keys[index].time, written.keys[index].time);
            EXPECT_EQ(curve.keys[index].value, written.keys[index].value);
            // The bytes do hold in-slopes, and those of the first two keys are not zero, so a read
            // that ignored the tree and copied whole keys would fail here.
            EXPECT_EQ(curve.keys[index].inSlope, 0.0f);
            EXPECT_EQ(curve.keys[index].outSlope, written.keys[index].outSlope);
        }
        EXPECT_EQ(curve.preWrapMode, 0);
        EXPECT_EQ(curve.postWrapMode, 7);
        EXPECT_EQ(curve.auxMode, 12);
    }
}

TEST(AnimationCurveTransfer, ByNameReadsKeysOfAnotherTypeOneByOneAndConvertsModes)
{
    const AnimationCurve written = Sample();
    AligningStreamWriter writer;
    written.TransferWrite(writer);
    // An older element type name, and auxMode stored as a 16-bit integer (the low half of the
    // written word on this little-endian machine).
    MathsTransferByName context(CurveTree(3, KeyframeTree(), "OldKeyframe", CommonString::Int16), writer.bytes, false,
                                ObjectLabel);
    AnimationCurve curve;
    curve.Evaluate(1.0f);
    ReadByName(context, curve);
    EXPECT_EQ(context.OpenFieldCount(), 0u);
    ExpectSameCurve(curve, written);
    // Of the fields read, auxMode alone is stored in a type other than the curve's own. Its value
    // 12 fits the low 16 bits, so the comparison above still holds.
    EXPECT_EQ(context.conversions, 1);
    EXPECT_EQ(curve.evalCache.startTime, Maths::CurveStepSlope);

    // Without a stored keys field the keys stay, the modes are still read.
    StoredField noKeys = CurveTree(3, KeyframeTree(), CurveTransfer::KeyframeType);
    noKeys.children.erase(noKeys.children.begin());
    MathsTransferByName withoutKeys(noKeys, writer.bytes, false, ObjectLabel);
    AnimationCurve kept;
    kept.keys.PushBack(Keyframe(1.0f, 2.0f));
    ReadByName(withoutKeys, kept);
    ASSERT_EQ(kept.keys.Size(), 1u);
    EXPECT_EQ(kept.keys[0].value, 2.0f);
    EXPECT_EQ(kept.postWrapMode, 7);
}

TEST(AnimationCurveTransfer, FieldTreeDescribesVersionTwoKeysAndTheModes)
{
    RecordingTreeBuilder builder;
    AnimationCurve curve;
    // The caller opens the node of the curve itself; TransferFieldTree adds the version and the
    // child fields inside it.
    builder.BeginField("curve", "AnimationCurve", &curve, 0);
    curve.TransferFieldTree(builder);
    builder.EndField();
    // The builder records a node's size when the node closes, so each "Size 4" stands just before
    // its "End". Nodes whose size stays zero, such as the vector and the key, get no size line. An
    // Align call would add a line of its own and break the match.
    const std::vector<std::string> expected{
        "Begin curve AnimationCurve", "Version 2",
        "Begin keys vector",          "BeginArray array array",
        "Begin data Keyframe",        "Version 2",
        "Begin time float",           "Size 4", "End",
        "Begin value float",          "Size 4", "End",
        "Begin inSlope float",        "Size 4", "End",
        "Begin outSlope float",       "Size 4", "End",
        "End",                        "EndVariableSize", "End",
        "Begin preWrapMode int32",    "Size 4", "End",
        "Begin postWrapMode int32",   "Size 4", "End",
        "Begin auxMode int32",        "Size 4", "End",
        "End",
    };
    EXPECT_EQ(builder.calls, expected);
    EXPECT_EQ(builder.OpenNodeCount(), 0u);
}
