// The time manager's state snapshot: the 177-byte layout, the round trip, and the refusal of
// a peer's snapshot that is short or unsound.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/runtime/time_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The NaN and infinity are doubles, so a case that spoils a float field has to narrow them first,
// as float(NaN) does for the weight at 169.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The bit pattern goes into the image, not a converted number: 0.5f is written as 0x3F000000.
// Returning the image lets calls nest, and the innermost call then writes first.
ByteImage& F32(ByteImage& image, float value) { return image.U32(std::bit_cast<uint32_t>(value)); }
ByteImage& F64(ByteImage& image, double value) { return image.U64(std::bit_cast<uint64_t>(value)); }

// A sound snapshot with a distinct value in every field, written by hand at the offsets of
// the layout.
std::vector<uint8_t> SoundImage()
{
    // The values are exact in binary (0.03125 is 1/32), so the cases can compare them with plain
    // equality. Being distinct, two swapped fields of the same width would show.
    ByteImage image;
    image.U8(1).U8(0).U8(1);                         // 0: skip, nominal, force
    image.U32(41).U32(42).U32(43).U32(30);           // 3: frame counts, extra counter, capture rate
    F64(image, 1.5);                                 // 19: realTimeOffset
    F64(image, 2.5);                                 // 27: startClock
    F64(image, -3.5);                                // 35: sceneLoadOffset
    F64(image, 4.5);                                 // 43: realTimeSinceStart
    F64(image, 0.125);                               // 51: unscaledDelta
    image.U8(0).U8(1);                               // 59: hold, inFixedStep
    // The innermost call runs first, so 0.5 lands at 61, 0.25 at 65 and 0.0625 at 69. Both maxima
    // are above the fixed delta of 0.03125, which a sound snapshot needs.
    F32(F32(F32(image, 0.5f), 0.25f), 0.0625f);      // 61: timeScale, maximumDeltaTime, particle maximum
    F64(image, 7.75);                                // 73: lastFrameStart
    for (const double time : {10.0, 20.0, 30.0}) {  // 81, 113, 145: frame, fixed, active sets
        // Each set takes 32 bytes: time at +0, previous time at +8, then four floats from +16 to
        // +28. The fixed delta is therefore at 113 + 16 = 129 and the active smoothing weight at
        // 145 + 24 = 169.
        F64(F64(image, time), time - 1.0);
        F32(F32(F32(F32(image, 0.03125f), 0.0390625f), 2.0f), 32.0f);
    }
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(image.bytes.size(), TimeManager::StateSnapshotSize);
    return image.bytes;
}

template <class T>
void Patch(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    // memcpy, since the fields are packed and offsets such as 81 are not aligned for a double. The
    // type of the value decides how many bytes change, and offset plus that size must stay inside
    // the image.
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

class TimeStateSnapshotTest : public TimeManagerFixture {};

}  // namespace

TEST_F(TimeStateSnapshotTest, ReadsEveryFieldAtItsOffsetAndWritesTheSameBytes)
{
    TimeManager& time = Make();
    const std::vector<uint8_t> image = SoundImage();
    {
        BoundReader reader(image);
        ASSERT_TRUE(time.ReadState(reader.transfer));
        EXPECT_EQ(reader.End(), TimeManager::StateSnapshotSize);
    }
    EXPECT_EQ(time.GetFrameCount(), 41);
    EXPECT_EQ(time.GetRenderedFrameCount(), 42);
    EXPECT_EQ(time.GetState().extraCounter, 43);
    EXPECT_EQ(time.GetCaptureFramerate(), 30);
    EXPECT_EQ(time.GetState().startClock, 2.5);
    // The time since scene load is not stored as such: it is the offset at 35 added to the active
    // time at 145, here 26.5.
    EXPECT_EQ(time.GetTimeSinceSceneLoad(), -3.5 + 30.0);
    EXPECT_EQ(time.GetUnscaledDelta(), 0.125);
    EXPECT_TRUE(time.IsInFixedStep());
    EXPECT_EQ(time.GetState().hold, 0);
    EXPECT_EQ(time.GetTimeScale(), 0.5f);
    EXPECT_EQ(time.GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(time.GetMaximumParticleDeltaTime(), 0.0625f);
    EXPECT_EQ(time.GetState().lastFrameStart, 7.75);
    EXPECT_EQ(time.GetFrameTime(), 10.0);
    EXPECT_EQ(time.GetFixedTime(), 20.0);
    EXPECT_EQ(time.GetActiveTime(), 30.0);
    EXPECT_EQ(time.GetActiveSet().previousTime, 29.0);
    EXPECT_EQ(time.GetFixedDeltaTime(), 0.03125f);
    EXPECT_EQ(time.GetFrameSet().inverseDelta, 32.0f);

    BoundWriter writer;
    time.WriteState(writer.transfer);
    // Comparing whole images also covers fields that no getter above reads, such as the three
    // leading flags and the real-time offset.
    EXPECT_EQ(writer.Complete(), image);

    // A second manager starts from the defaults, so equal states show that the snapshot alone
    // carries the state over.
    TimeManager& copy = Make();
    BoundReader reader(image);
    ASSERT_TRUE(copy.ReadState(reader.transfer));
    EXPECT_EQ(copy.GetState(), time.GetState());
}

TEST_F(TimeStateSnapshotTest, AnUnsoundOrShortSnapshotIsRefusedWholeWithOneReport)
{
    struct BadCase {
        const char* name;
        void (*spoil)(std::vector<uint8_t>& bytes);
    };
    // Each entry starts from the sound image. The 0.01 of the two maximum cases is positive and
    // finite, and is refused only against the fixed delta of 0.03125. At 1.0e17 neighbouring
    // doubles are 16 apart, so adding 0.03125 gives the same number again.
    const BadCase cases[] = {
        {"frame time NaN", [](std::vector<uint8_t>& b) { Patch(b, 81, NaN); }},
        {"real-time offset infinite", [](std::vector<uint8_t>& b) { Patch(b, 19, Infinity); }},
        {"active smoothing weight NaN", [](std::vector<uint8_t>& b) { Patch(b, 169, float(NaN)); }},
        {"time scale above range", [](std::vector<uint8_t>& b) { Patch(b, 61, TimeConstants::MaximumTimeScale * 2); }},
        {"time scale negative", [](std::vector<uint8_t>& b) { Patch(b, 61, -1.0f); }},
        {"fixed delta 0", [](std::vector<uint8_t>& b) { Patch(b, 129, 0.0f); }},
        {"fixed delta above range", [](std::vector<uint8_t>& b) { Patch(b, 129, TimeConstants::MaximumFixedDelta * 2); }},
        {"maximum delta below the fixed delta", [](std::vector<uint8_t>& b) { Patch(b, 65, 0.01f); }},
        {"particle maximum below the fixed delta", [](std::vector<uint8_t>& b) { Patch(b, 69, 0.01f); }},
        {"capture rate negative", [](std::vector<uint8_t>& b) { Patch(b, 15, int32_t{-1}); }},
        // A fixed step would no longer move the fixed time: the loop would never end.
        {"times beyond the clock's range", [](std::vector<uint8_t>& b) { Patch(b, 81, 1.0e18); Patch(b, 113, 1.0e17); }},
        {"fixed time far behind", [](std::vector<uint8_t>& b) { Patch(b, 81, 1.0e5); }},
        {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    TimeManager& time = Make();
    // A scale of 3 differs from the image's 0.5, so a read that stored some fields before refusing
    // would show in the comparison with `before`.
    time.SetTimeScale(3.0f);
    const TimeManagerState before = time.GetState();
    for (const BadCase& badCase : cases) {
        SCOPED_TRACE(badCase.name);
        std::vector<uint8_t> image = SoundImage();
        // The image is spoiled before the reader is made from it, because pop_back and clear
        // change its size.
        badCase.spoil(image);
        // A new capture for each case keeps the count of one report from including those of
        // earlier cases.
        ReportCapture reports;
        BoundReader reader(image);
        EXPECT_FALSE(time.ReadState(reader.transfer));
        EXPECT_EQ(reports.CountContaining({"time state snapshot was refused"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(time.GetState(), before);
    }
}
