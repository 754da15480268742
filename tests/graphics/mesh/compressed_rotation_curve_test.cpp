// The compressed form of rotation curves: the 32-bit rotation words, the delta-coded tick
// times, the slopes stored once or twice, and damaged vectors refused.

#include "graphics/mesh/compressed_rotation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/report_capture.h"

namespace {

// Each rotation takes one 32-bit word, so word 2 starts at bit 64. The index is widened first so
// that the bit position cannot overflow 32 bits.
uint32_t Word(const PackedQuaternionVector& vector, uint32_t index)
{
    return GetPackedBits(vector.bitData.Data(), uint64_t(index) * 32, 32);
}

// Gives the key the same slope on both sides, the case in which one set of slopes is enough for
// the curve.
KeyframeQuaternion Key(float time, const Quaternionf& value, const Quaternionf& slope)
{
    KeyframeQuaternion key;
    key.time = time;
    key.value = value;
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

}  // namespace

TEST(CompressedRotationCurveTest, RotationsDropTheirLargestComponent)
{
    // One rotation for each rule: a clear largest component, four of equal size, and a negative
    // largest component.
    const Quaternionf rotations[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0.5f, -0.5f, 0.5f, -0.5f),
                                     Quaternionf(0, -0.8f, 0.6f, 0)};
    PackedQuaternionVector vector;
    ASSERT_TRUE(PackQuaternions(vector, rotations, 3));
    EXPECT_EQ(vector.itemCount, 3u);
    EXPECT_EQ(vector.bitData.Size(), 12u);
    // The low three bits describe the dropped component: two bits for its index, x to w as 0 to 3,
    // and bit 2 for its sign. A negative y gives 1 | 4 = 5.
    EXPECT_EQ(Word(vector, 0) & 7u, 3u) << "the identity drops w";
    EXPECT_EQ(Word(vector, 1) & 7u, 0u) << "x, the first of equal magnitudes, positive";
    EXPECT_EQ(Word(vector, 2) & 7u, 1u | 4u) << "y, negative";

    Quaternionf back[3];
    ASSERT_TRUE(UnpackQuaternions(vector, back));
    // One step of a 9-bit value spread over -1 to 1, about 0.0039. The dropped component is
    // rebuilt from the others, and the sign bit brings y back as -0.8.
    const float step = 2.0f / 511.0f;
    EXPECT_NEAR(back[0].x, 0.0f, step);
    EXPECT_NEAR(back[0].y, 0.0f, step);
    EXPECT_NEAR(back[0].z, 0.0f, step);
    EXPECT_NEAR(back[0].w, 1.0f, 0.0001f);
    EXPECT_NEAR(back[2].y, -0.8f, 2 * step);
    EXPECT_NEAR(back[2].z, 0.6f, 2 * step);
}

TEST(CompressedRotationCurveTest, TimesAreTickDeltasFromTheEarlierOfZeroAndTheFirstKey)
{
    // Evenly spaced keys tell deltas from absolute times: 0, 0.5 and 1 seconds give 0, half and
    // half, where absolute ticks would end on the full resolution.
    const KeyframeQuaternion keys[] = {Key(0.0f, {}, {}), Key(0.5f, {}, {}), Key(1.0f, {}, {})};
    PackedIntVector times;
    ASSERT_TRUE(PackKeyTimes(times, keys, 3));
    uint32_t deltas[3];
    ASSERT_TRUE(UnpackUInt32(times, deltas));
    const uint32_t half = uint32_t(CompressedRotationCurve::KeyTimeResolution / 2);
    EXPECT_EQ(deltas[0], 0u);
    EXPECT_EQ(deltas[1], half);
    EXPECT_EQ(deltas[2], half);
    KeyframeQuaternion back[3];
    ASSERT_TRUE(UnpackKeyTimes(times, back));
    EXPECT_FLOAT_EQ(back[1].time, 0.5f);
    EXPECT_FLOAT_EQ(back[2].time, 1.0f);

    // The first key lies before zero, so ticks count from -0.25. The offset is not stored: -0.25
    // and 0.25 come back as 0 and 0.5, with the spacing kept and the start lost.
    const KeyframeQuaternion early[] = {Key(-0.25f, {}, {}), Key(0.25f, {}, {})};
    ASSERT_TRUE(PackKeyTimes(times, early, 2));
    ASSERT_TRUE(UnpackKeyTimes(times, back));
    EXPECT_FLOAT_EQ(back[0].time, 0.0f) << "shifted by minus the first time";
    EXPECT_FLOAT_EQ(back[1].time, 0.5f);
}

TEST(CompressedRotationCurveTest, SlopesAreStoredOnceUnlessAKeysSlopesDiffer)
{
    AnimationCurveQuaternion curve;
    const KeyframeQuaternion keys[] = {Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0.1f, 0.2f, 0.3f, 0.4f)),
                                       Key(1.0f, Quaternionf(0, 1, 0, 0), Quaternionf(-0.1f, 0, 0, 0))};
    curve.Assign(keys, keys + 2);
    PackedIntVector times;
    PackedQuaternionVector values;
    PackedFloatVector slopes;
    ASSERT_TRUE(CompressedRotationCurve::Compress(curve, {times, values, slopes}));
    EXPECT_EQ(slopes.itemCount, 8u);

    // One differing component in one key is enough to store both slopes for the whole curve: 2
    // keys * 4 components * 2 sides = 16 floats instead of 8.
    curve.keys[1].outSlope.w = 0.5f;
    ASSERT_TRUE(CompressedRotationCurve::Compress(curve, {times, values, slopes}));
    EXPECT_EQ(slopes.itemCount, 16u);
    AnimationCurveQuaternion back;
    ASSERT_TRUE(CompressedRotationCurve::Decompress(times, values, slopes, back));
    ASSERT_EQ(back.keys.Size(), 2u);
    // The two sides must come back apart: out has the changed 0.5, in still has 0.
    EXPECT_NEAR(back.keys[1].outSlope.w, 0.5f, 0.02f);
    EXPECT_NEAR(back.keys[1].inSlope.w, 0.0f, 0.02f);
    EXPECT_NEAR(back.keys[0].inSlope.z, 0.3f, 0.02f);
    EXPECT_NEAR(back.keys[1].value.y, 1.0f, 0.0001f);
}

TEST(CompressedRotationCurveTest, DamagedVectorsAreRefusedAndLeaveTheCurve)
{
    AnimationCurveQuaternion curve;
    const KeyframeQuaternion keys[] = {Key(0.0f, Quaternionf(0, 0, 0, 1), {}), Key(1.0f, Quaternionf(0, 0, 0, 1), {})};
    curve.Assign(keys, keys + 2);
    PackedIntVector times;
    PackedQuaternionVector values;
    PackedFloatVector slopes;
    ASSERT_TRUE(CompressedRotationCurve::Compress(curve, {times, values, slopes}));

    struct Case {
        const char* what;
        void (*damage)(PackedIntVector&, PackedQuaternionVector&, PackedFloatVector&);
    };
    // For the intact two-key curve the rotations fill 8 bytes, so 7 is one short, and the slopes
    // number 8, so 5 fits neither layout. The huge case keeps its counts consistent, 0x40000000
    // being 4 * 0x10000000, so comparing counts cannot catch it; the bits needed, 0x10000000 * 32,
    // would also wrap to 0 in 32 bits.
    const Case cases[] = {
        {"more times than rotations", [](PackedIntVector& t, PackedQuaternionVector&, PackedFloatVector&) { t.itemCount = 3; }},
        {"a huge count without data",
         [](PackedIntVector& t, PackedQuaternionVector& v, PackedFloatVector& s) {
             t.itemCount = v.itemCount = 0x10000000u;
             t.bitSize = 0;
             s.itemCount = 0x40000000u;
         }},
        {"slopes neither 4n nor 8n", [](PackedIntVector&, PackedQuaternionVector&, PackedFloatVector& s) { s.itemCount = 5; }},
        {"short rotation data",
         [](PackedIntVector&, PackedQuaternionVector& v, PackedFloatVector&) { v.bitData.Resize(7); }},
        {"short time data", [](PackedIntVector& t, PackedQuaternionVector&, PackedFloatVector&) { t.bitSize = 31; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages fresh copies, so no damage carries over to the next one.
        PackedIntVector t = times;
        PackedQuaternionVector v = values;
        PackedFloatVector s = slopes;
        c.damage(t, v, s);
        AnimationCurveQuaternion target = curve;
        // A time that the packed data does not contain; finding it afterwards proves that the
        // refused call did not write to the target.
        target.keys[0].time = 9.0f;
        ReportCapture reports;
        EXPECT_FALSE(CompressedRotationCurve::Decompress(t, v, s, target));
        EXPECT_EQ(reports.Count(), 1u);
        ASSERT_EQ(target.keys.Size(), 2u);
        EXPECT_EQ(target.keys[0].time, 9.0f);
    }
}
