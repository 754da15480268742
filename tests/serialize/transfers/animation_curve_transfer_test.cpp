// The keyframe curves' transfers over the real contexts, for the scalar, vector and
// quaternion curves: the stream form (the keys as one block of words, then the three modes)
// in both byte orders, a stored count that cannot fit, the read by name key by key (absent,
// renamed and retyped fields) and the field tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "math/curves/animation_curve.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/curves/animation_curve_vector3.h"
#include "math/curves/curve_constants.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

using AnimationCurveTransferTest = RecordTransferTest;

constexpr float S = Maths::CurveStepSlope;
constexpr MemoryLabel ObjectLabel = RuntimeLabel(130);

AnimationCurve Sample()
{
    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.keys.PushBack(Keyframe(2.0f, -3.0f, S, 4.0f));
    curve.keys.PushBack(Keyframe(5.0f, 7.0f, 0.0f, 0.25f));
    curve.preWrapMode = 0;
    curve.postWrapMode = 7;  // stored codes are taken as they are
    curve.auxMode = 12;
    return curve;
}

void ExpectSameCurve(const AnimationCurve& actual, const AnimationCurve& expected)
{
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
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

template <class Lines>
bool Contains(const Lines& lines, const std::vector<std::string>& run)
{
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// ---- The scalar curve ------------------------------------------------------------------------

TEST_F(AnimationCurveTransferTest, StreamFormRoundTripsInBothByteOrders)
{
    AnimationCurve written = Sample();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    ASSERT_EQ(stored.bytes.size(), 4u + 3 * 16 + 12);
    const std::vector<uint32_t> words = WordsOf(stored.bytes);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[5], std::bit_cast<uint32_t>(2.0f));
    EXPECT_EQ(words[13], 0u);
    EXPECT_EQ(words[14], 7u);
    EXPECT_EQ(words[15], 12u);

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AnimationCurve read;
        read.Evaluate(1.0f);
        const RecordTransfers::ReadOutcome outcome =
            RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped, ObjectLabel);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.end, stored.bytes.size());
        ExpectSameCurve(read, written);
        // The keys keep their own label; the caches describe the old keys and are dropped.
        EXPECT_EQ(read.keys.Label(), Label68);
        EXPECT_EQ(read.evalCache.startTime, S);
    }
}

TEST_F(AnimationCurveTransferTest, ReadGrowsAndShrinksTheKeys)
{
    const AnimationCurve three = Sample();
    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(9.0f, 9.0f));
    RecordTransfers::Read(curve, RecordTransfers::Write(three), false, ObjectLabel);
    ExpectSameCurve(curve, three);

    AnimationCurve one;
    one.keys.PushBack(Keyframe(4.0f, 4.0f));
    RecordTransfers::Read(curve, RecordTransfers::Write(one), false, ObjectLabel);
    ExpectSameCurve(curve, one);
}

TEST_F(AnimationCurveTransferTest, AStoredCountBeyondTheDataFailsAndKeepsTheCurve)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        ReportCapture reports;
        AnimationCurve curve = Sample();
        curve.Evaluate(1.0f);
        const RecordTransfers::ReadOutcome outcome =
            RecordTransfers::Read(curve, ByteImage(swapped).U32(1000000).U32(0).bytes, swapped, ObjectLabel);
        EXPECT_TRUE(outcome.failed);
        ExpectSameCurve(curve, Sample());
        EXPECT_EQ(curve.evalCache.startTime, S);
        EXPECT_EQ(reports.CountContaining({"a curve's keys"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
    }
}

TEST_F(AnimationCurveTransferTest, ByNameReadsFixedSizeKeysAndKeepsAbsentFields)
{
    AnimationCurve written = Sample();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // The keys are fixed-size elements, stored at 16 bytes each.
    EXPECT_EQ(stored.Node("keys.array.data").Node().byteSize, 16);
    for (const bool renamed : {false, true}) {
        // The stored keys lack their in-slope: the read keeps what the resize left (zero).
        if (renamed)
            stored.Rename("keys.array.data.inSlope", "inTangent");
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << (renamed ? "renamed, " : "") << (swapped ? "swapped" : "native"));
            AnimationCurve read;
            EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, swapped ? stored.BigEndian() : stored.bytes,
                                                     swapped));
            ASSERT_EQ(read.keys.Size(), 3u);
            for (uint32_t index = 0; index < 3; ++index) {
                EXPECT_EQ(read.keys[index].time, written.keys[index].time);
                EXPECT_EQ(read.keys[index].value, written.keys[index].value);
                EXPECT_EQ(read.keys[index].inSlope, renamed ? 0.0f : written.keys[index].inSlope);
                EXPECT_EQ(read.keys[index].outSlope, written.keys[index].outSlope);
            }
            EXPECT_EQ(read.preWrapMode, 0);
            EXPECT_EQ(read.postWrapMode, 7);
            EXPECT_EQ(read.auxMode, 12);
        }
    }
}

TEST_F(AnimationCurveTransferTest, ByNameReadsKeysOfAnotherTypeOneByOneAndConvertsModes)
{
    AnimationCurve written = Sample();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // An older element type name, and auxMode stored as a 16-bit integer (the low half of the
    // written word on this little-endian machine).
    stored.Retype("keys.array.data", "OldKeyframe");
    stored.Retype("auxMode", CommonString::Int16);
    stored.Node("auxMode").Node().byteSize = 2;
    AnimationCurve curve;
    curve.Evaluate(1.0f);
    EXPECT_FALSE(RecordTransfers::ReadByName(curve, stored.tree, stored.bytes));
    ExpectSameCurve(curve, written);
    EXPECT_EQ(curve.evalCache.startTime, S);

    // Without a stored keys field the keys stay, the modes are still read.
    RecordTransfers::Stored noKeys;
    RecordTransfers::Store(noKeys, written);
    noKeys.Rename("keys", "olderKeys");
    AnimationCurve kept;
    kept.keys.PushBack(Keyframe(1.0f, 2.0f));
    EXPECT_FALSE(RecordTransfers::ReadByName(kept, noKeys.tree, noKeys.bytes));
    ASSERT_EQ(kept.keys.Size(), 1u);
    EXPECT_EQ(kept.keys[0].value, 2.0f);
    EXPECT_EQ(kept.postWrapMode, 7);
}

TEST_F(AnimationCurveTransferTest, FieldTreeDescribesVersionTwoKeysAndTheModes)
{
    AnimationCurve curve;
    FieldTree tree(LabelTempThread);
    RecordTransfers::BuildTree(curve, tree);
    const std::vector<std::string> expected{
        "root AnimationCurve -1 version 2",
        "root.keys vector -1 meta 0x1",
        "root.keys.array array -1 meta 0x1 array",
        "root.keys.array.size int32 4 meta 0x1",
        "root.keys.array.data Keyframe 16 meta 0x1 version 2",
        "root.keys.array.data.time float 4 meta 0x1",
        "root.keys.array.data.value float 4 meta 0x1",
        "root.keys.array.data.inSlope float 4 meta 0x1",
        "root.keys.array.data.outSlope float 4 meta 0x1",
        "root.preWrapMode int32 4",
        "root.postWrapMode int32 4",
        "root.auxMode int32 4",
    };
    EXPECT_EQ(TransferTestSupport::TreeLines(tree), expected);
}

// ---- The vector curve ------------------------------------------------------------------------

KeyframeVector3 VectorKey(float time, Vector3f value, Vector3f in = {}, Vector3f out = {})
{
    return KeyframeVector3{time, value, in, out};
}

TEST_F(AnimationCurveTransferTest, VectorCurvesCarryFortyByteKeys)
{
    const KeyframeVector3 keys[] = {VectorKey(0.0f, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, S}),
                                    VectorKey(1.5f, {-1.0f, -2.0f, -3.0f})};
    AnimationCurveVector3 written;
    written.Assign(keys, keys + 2);
    written.preWrapMode = 1;
    written.auxMode = 6;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    ASSERT_EQ(stored.bytes.size(), 4u + 2 * 40 + 12);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AnimationCurveVector3 read;
        const RecordTransfers::ReadOutcome outcome =
            RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped);
        EXPECT_EQ(outcome.end, stored.bytes.size());
        ASSERT_EQ(read.keys.Size(), 2u);
        EXPECT_EQ(read.keys[0].outSlope, Vector3f(7.0f, 8.0f, S));
        EXPECT_EQ(read.keys[1].value, Vector3f(-1.0f, -2.0f, -3.0f));
        EXPECT_EQ(read.preWrapMode, 1);
        EXPECT_EQ(read.auxMode, 6);
    }

    // By name: each key's vectors as nested x, y, z fields.
    AnimationCurveVector3 byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    ASSERT_EQ(byName.keys.Size(), 2u);
    EXPECT_EQ(byName.keys[0].inSlope, Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(byName.keys[1].time, 1.5f);
    EXPECT_EQ(byName.auxMode, 6);

    // The scalar curve's type names and version, the keys' vectors maths value nodes under
    // the key array's flag.
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored.tree);
    EXPECT_EQ(lines[0], "root AnimationCurve -1 version 2");
    EXPECT_EQ(lines[4], "root.keys.array.data Keyframe 40 meta 0x1 version 2");
    EXPECT_TRUE(Contains(lines, {"root.keys.array.data.value Vector3f 12 meta 0x200001",
                                 "root.keys.array.data.value.x float 4 meta 0x200001",
                                 "root.keys.array.data.value.y float 4 meta 0x200001",
                                 "root.keys.array.data.value.z float 4 meta 0x200001"}));
}

// ---- The quaternion curve --------------------------------------------------------------------

// A unit rotation of the given angle (radians) about z.
Quaternionf AboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

TEST_F(AnimationCurveTransferTest, QuaternionCurvesCarryFiftyTwoByteKeys)
{
    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    const KeyframeQuaternion keys[] = {
        KeyframeQuaternion{0.0f, AboutZ(0.3f), Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, S)},
        KeyframeQuaternion{2.0f, AboutZ(0.9f), zero, zero}};
    AnimationCurveQuaternion written;
    written.Assign(keys, keys + 2);
    written.postWrapMode = 0;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    ASSERT_EQ(stored.bytes.size(), 4u + 2 * 52 + 12);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AnimationCurveQuaternion read;
        RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped);
        ASSERT_EQ(read.keys.Size(), 2u);
        EXPECT_EQ(read.keys[0].inSlope, Quaternionf(1, 2, 3, 4));
        EXPECT_EQ(read.keys[0].outSlope, Quaternionf(5, 6, 7, S));
        EXPECT_EQ(read.keys[1].value, AboutZ(0.9f));
        EXPECT_EQ(read.postWrapMode, 0);
        EXPECT_EQ(read.auxMode, 4);
    }

    // By name a stored component that is absent keeps its value (the zero of the resize), and
    // without stored mode fields the constructed modes stay.
    stored.Rename("keys.array.data.inSlope.z", "zOld");
    for (const char* mode : {"preWrapMode", "postWrapMode", "auxMode"})
        stored.Rename(mode, "olderMode");
    AnimationCurveQuaternion byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    ASSERT_EQ(byName.keys.Size(), 2u);
    EXPECT_EQ(byName.keys[0].inSlope, Quaternionf(1, 2, 0, 4));
    EXPECT_EQ(byName.keys[1].value, AboutZ(0.9f));
    EXPECT_EQ(byName.postWrapMode, 2);

    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored.tree);
    EXPECT_EQ(lines[4], "root.keys.array.data Keyframe 52 meta 0x1 version 2");
    EXPECT_TRUE(Contains(lines, {"root.keys.array.data.value Quaternionf 16 meta 0x200001",
                                 "root.keys.array.data.value.x float 4 meta 0x200001",
                                 "root.keys.array.data.value.y float 4 meta 0x200001",
                                 "root.keys.array.data.value.z float 4 meta 0x200001",
                                 "root.keys.array.data.value.w float 4 meta 0x200001"}));
}

}  // namespace
