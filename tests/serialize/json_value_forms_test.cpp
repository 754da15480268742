// The JSON forms of the value classes: their members, versions and completions, and arrays
// of every form travelling through text and back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/serialize/json_test_support.h"

namespace {

// Records of the shapes that have no engine class of their own yet.
struct TestVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    bool operator==(const TestVector4&) const = default;
};
struct TestRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const TestRect&) const = default;
};
struct TestLayerMask {
    uint32_t bits = 0;
    bool operator==(const TestLayerMask&) const = default;
};

// Reading a vector merges into the target. Members are matched by name, and a component without a
// usable value keeps what the caller had there.
TEST(JsonValueFormsTest, Vector3fMembersAreFoundInAnyOrderAndAbsentOnesKept)
{
    // The comparison is exact, so 1e-7f has to survive the trip through decimal text without
    // losing a bit.
    Vector3f read;
    RoundTrip(
        0, [](JsonWrite& writer) { writer.TransferVector3f(Vector3f(1.5f, -2.25f, 1e-7f), "v"); },
        [&](JsonRead& reader) { reader.TransferVector3f(read, "v"); });
    EXPECT_EQ(read, Vector3f(1.5f, -2.25f, 1e-7f));

    JsonRead reordered(R"({"v":{"z":3,"x":1,"y":2}})", 0, Label68);
    Vector3f ordered;
    reordered.TransferVector3f(ordered, "v");
    EXPECT_EQ(ordered, Vector3f(1.0f, 2.0f, 3.0f));

    // With z absent, only x and y are overwritten, so (9, 9, 9) becomes (1, 2, 9).
    JsonRead partial(R"({"v":{"x":1,"y":2}})", 0, Label68);
    Vector3f kept(9.0f, 9.0f, 9.0f);
    partial.TransferVector3f(kept, "v");
    EXPECT_EQ(kept, Vector3f(1.0f, 2.0f, 9.0f));

    // A number where an object is expected changes no component at all.
    JsonRead notAnObject(R"({"v":5})", 0, Label68);
    Vector3f untouched(9.0f, 9.0f, 9.0f);
    notAnObject.TransferVector3f(untouched, "v");
    EXPECT_EQ(untouched, Vector3f(9.0f, 9.0f, 9.0f));
}

TEST(JsonValueFormsTest, WrittenForms)
{
    Matrix4x4f matrix;
    // The data array runs down the columns while the JSON names run along the rows. Index 1 is
    // therefore row 1, column 0, which is written as "e10", the fifth member (1 * 4 + 0 = index
    // 4).
    matrix.data[1] = 5.0f;  // row 1, column 0
    JsonWrite writer(0);
    writer.TransferMatrix4x4f(matrix, "m");
    writer.TransferRectf(TestRect{1.0f, 2.0f, 3.0f, 4.0f}, "r");
    writer.TransferLayerMask(TestLayerMask{32}, "l");
    writer.TransferColorRGBA32(ColorRGBA32(1, 2, 3, 4), "c");
    writer.TransferQuaternionf(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), "q");
    writer.TransferInstanceIdObject(42, "i");

    const JsonValue& root = writer.Root();
    const JsonValue& m = root["m"];
    // This must hold before the members are indexed below, since indexing past the end would read
    // invalid memory.
    ASSERT_EQ(m.MemberCount(), 16u);
    EXPECT_STREQ(m.MemberBegin()[4].name.GetString(), "e10");
    EXPECT_EQ(m.MemberBegin()[4].value.GetDouble(), 5.0);
    // The test never sets this element, so the 1.0 comes from the default matrix.
    EXPECT_EQ(m.MemberBegin()[0].value.GetDouble(), 1.0);

    // The text is cut from the "r" member onward, which leaves out the sixteen matrix members
    // checked above. The rectangle and the layer mask carry a version member, the other forms here
    // do not.
    EXPECT_EQ(CompactText(writer).substr(CompactText(writer).find("\"r\":")),
              R"("r":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
              R"("l":{"serializedVersion":"2","bits":32},"c":{"r":1,"g":2,"b":3,"a":4},)"
              R"("q":{"x":0.0,"y":0.0,"z":0.0,"w":1.0},"i":{"instanceID":42}})");
}

TEST(JsonValueFormsTest, ReadCompletions)
{
    // One document serves all the reads below, each of which picks its own member by name. Every
    // entry is incomplete, out of range or of the wrong kind, except "new" and "plain", which must
    // come through unchanged.
    JsonRead reader(R"({"old":{"bits":32},"new":{"serializedVersion":"2","bits":32},"plain":{"bits":16},)"
                    R"("c":{"r":300,"g":1,"b":2,"a":3},"g":{"colorKeyCount":0,"alphaKeyCount":0,"key0":{"r":9}},)"
                    R"("big":{"colorKeyCount":200,"alphaKeyCount":3},"i":{},"j":7})",
                    0, Label68);
    TestLayerMask oldMask;
    TestLayerMask newMask;
    TestLayerMask plainMask;
    // An unversioned mask of 32 gains the upper sixteen bits: 0xFFFF0000 | 0x20 = 0xFFFF0020. The
    // same 32 with version "2" stays as it is, and so does an unversioned 16, so a missing version
    // alone does not trigger the completion.
    reader.TransferLayerMask(oldMask, "old");
    reader.TransferLayerMask(newMask, "new");
    reader.TransferLayerMask(plainMask, "plain");
    EXPECT_EQ(oldMask.bits, 0xFFFF0020u);
    EXPECT_EQ(newMask.bits, 32u);
    EXPECT_EQ(plainMask.bits, 16u);
    // This is still 2 after the last read, although the JSON of "plain" has no version member.
    EXPECT_EQ(reader.DeclaredVersion(), 2);

    ColorRGBA32 color;
    reader.TransferColorRGBA32(color, "c");
    // A channel beyond 255 wraps instead of clamping: 300 - 256 = 44.
    EXPECT_EQ(color, ColorRGBA32(44, 1, 2, 3));

    Gradient gradient;
    // Key counts of zero are raised to two, while the one key that the JSON does give is kept. The
    // second color time ends at KeyTimeScale although the JSON names no time.
    reader.TransferGradient(gradient, "g");
    EXPECT_EQ(gradient.colorKeyCount, 2);
    EXPECT_EQ(gradient.alphaKeyCount, 2);
    EXPECT_EQ(gradient.key[0].r, 9);
    EXPECT_EQ(gradient.colorTime[1], Gradient::KeyTimeScale);

    Gradient big;
    // A count above the limit is clamped, so 200 becomes MaximumKeyCount, while 3 passes
    // unchanged.
    reader.TransferGradient(big, "big");
    EXPECT_EQ(big.colorKeyCount, Gradient::MaximumKeyCount);
    EXPECT_EQ(big.alphaKeyCount, 3);

    // Starting from 5 separates an id that was reset to 0 from one that was never touched. A
    // present member without a usable instanceID resets it, an absent member does not.
    int32_t idWithoutMember = 5;
    int32_t idOfNonObject = 5;
    int32_t idAbsent = 5;
    reader.TransferInstanceIdObject(idWithoutMember, "i");
    reader.TransferInstanceIdObject(idOfNonObject, "j");
    reader.TransferInstanceIdObject(idAbsent, "absent");
    EXPECT_EQ(idWithoutMember, 0);
    EXPECT_EQ(idOfNonObject, 0);
    EXPECT_EQ(idAbsent, 5);
}

TEST(JsonValueFormsTest, AnimationCurveReadResetsItsCaches)
{
    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(0.0f, 0.0f));
    curve.keys.PushBack(Keyframe(1.0f, 1.0f));
    curve.InvalidateCache();
    curve.Evaluate(0.5f);
    // The cache has to be filled here, or the check after the read would pass without proving
    // anything.
    ASSERT_TRUE(curve.evalCache.Contains(0.5f));

    JsonRead reader(R"({"curve":{"keys":[{"time":0,"value":2},{"time":2,"value":2}],"preWrapMode":8}})", 0,
                    Label68);
    reader.TransferAnimationCurve(curve, "curve");
    // This check comes before the next Evaluate, which may fill the cache again.
    EXPECT_FALSE(curve.evalCache.Contains(0.5f));
    ASSERT_EQ(curve.keys.Size(), 2u);
    EXPECT_EQ(curve.keys[1].time, 2.0f);
    EXPECT_EQ(curve.preWrapMode, 8);
    // Both new keys hold the value 2, while the old ones held 0 and 1, so an answer from stale
    // cache data would differ.
    EXPECT_EQ(curve.Evaluate(0.5f), 2.0f);
}

// Writes values as an array, reads them back into an array that starts with one element of
// another content, and compares.
template <class T, class Equal>
void ExpectArrayRoundTrip(const std::vector<T>& values, Equal equal)
{
    // All forms run inside one test, so the trace tells which of them failed.
    SCOPED_TRACE(JsonForm<T>::TypeName);
    std::vector<T> read(1);
    RoundTrip(
        0, [&](JsonWrite& writer) { writer.TransferArray(values, "a"); },
        [&](JsonRead& reader) { reader.TransferArray(read, "a"); });
    // The loop indexes both vectors, so unequal sizes must stop here. The assertion leaves only
    // this helper, and the caller goes on to the next form.
    ASSERT_EQ(read.size(), values.size());
    for (size_t index = 0; index < values.size(); ++index)
        EXPECT_TRUE(equal(read[index], values[index])) << "element " << index;
}

template <class T>
void ExpectArrayRoundTrip(const std::vector<T>& values)
{
    // Comparing bytes is stricter than comparing floats, as 0.0 and -0.0 differ. It suits only
    // types whose whole content lies in the object itself, so strings, gradients and curves pass a
    // comparison of their own.
    ExpectArrayRoundTrip(values, [](const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; });
}

TEST(JsonValueFormsTest, ArraysOfEveryFormRoundTrip)
{
    ExpectArrayRoundTrip(std::vector<int8_t>{-128, 127});
    ExpectArrayRoundTrip(std::vector<uint8_t>{0, 255});
    ExpectArrayRoundTrip(std::vector<int16_t>{-32768, 32767});
    ExpectArrayRoundTrip(std::vector<uint16_t>{0, 65535});
    ExpectArrayRoundTrip(std::vector<int32_t>{INT32_MIN, INT32_MAX});
    ExpectArrayRoundTrip(std::vector<uint32_t>{0, UINT32_MAX});
    ExpectArrayRoundTrip(std::vector<int64_t>{INT64_MIN, INT64_MAX});
    // UINT64_MAX has no exact double, so the integer must not pass through floating point on its
    // way.
    ExpectArrayRoundTrip(std::vector<uint64_t>{0, UINT64_MAX});
    ExpectArrayRoundTrip(std::vector<float>{0.1f, -3.0e38f});
    ExpectArrayRoundTrip(std::vector<double>{0.1, 1e-300});
    ExpectArrayRoundTrip(std::vector<CoreString>{"one", "", "three"},
                         [](const CoreString& a, const CoreString& b) { return a == b; });
    ExpectArrayRoundTrip(std::vector<ObjectRef>{ObjectRef{-4}, ObjectRef{0}});
    ExpectArrayRoundTrip(std::vector<Vector2f>{Vector2f(1.0f, 2.0f)});
    ExpectArrayRoundTrip(std::vector<Vector3f>{Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-1.0f, 0.5f, 0.0f)});
    ExpectArrayRoundTrip(std::vector<TestVector4>{TestVector4{1.0f, 2.0f, 3.0f, 4.0f}});
    ExpectArrayRoundTrip(std::vector<Quaternionf>{Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)});
    ExpectArrayRoundTrip(std::vector<TestRect>{TestRect{1.0f, 2.0f, 3.0f, 4.0f}});
    Matrix4x4f matrix;
    // Each element gets a different value, so a swapped row and column cannot go unnoticed.
    for (int index = 0; index < 16; ++index)
        matrix.data[index] = float(index);
    ExpectArrayRoundTrip(std::vector<Matrix4x4f>{matrix});
    ExpectArrayRoundTrip(std::vector<ColorRGBAf>{ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f)});
    ExpectArrayRoundTrip(std::vector<ColorRGBA32>{ColorRGBA32(1, 2, 3, 255)});
    // The 32 returns as 32 only because the writer adds the version. Read without it, the mask
    // would become 0xFFFF0020.
    ExpectArrayRoundTrip(std::vector<TestLayerMask>{TestLayerMask{0xFFFF0020u}, TestLayerMask{32u}});
    ExpectArrayRoundTrip(std::vector<AABB>{AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f))});
    ExpectArrayRoundTrip(std::vector<Keyframe>{Keyframe(1.0f, 2.0f, 3.0f, 4.0f)});

    Gradient gradient;
    const GradientColorKey colorKeys[3] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                                           {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.5f},
                                           {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    gradient.SetColorKeys(colorKeys, 3);
    gradient.mode = 1;
    ExpectArrayRoundTrip(std::vector<Gradient>{gradient}, [](const Gradient& a, const Gradient& b) {
        return std::memcmp(a.key, b.key, sizeof(a.key)) == 0 &&
               std::memcmp(a.colorTime, b.colorTime, sizeof(a.colorTime)) == 0 &&
               std::memcmp(a.alphaTime, b.alphaTime, sizeof(a.alphaTime)) == 0 && a.mode == b.mode &&
               a.colorKeyCount == b.colorKeyCount && a.alphaKeyCount == b.alphaKeyCount;
    });

    AnimationCurve curve;
    curve.keys.PushBack(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.keys.PushBack(Keyframe(2.0f, 3.0f));
    curve.preWrapMode = 1;
    curve.postWrapMode = 8;
    curve.auxMode = 0;
    // The second curve is a default one, which covers a curve with no keys inside an array.
    ExpectArrayRoundTrip(std::vector<AnimationCurve>{curve, AnimationCurve()},
                         [](const AnimationCurve& a, const AnimationCurve& b) {
                             // The sizes are compared first because memcmp takes its length from
                             // one side only. The caches are left out, as they are not part of the
                             // stored value.
                             return a.keys.Size() == b.keys.Size() &&
                                    (a.keys.Size() == 0 ||
                                     std::memcmp(a.keys.Data(), b.keys.Data(),
                                                 a.keys.Size() * sizeof(Keyframe)) == 0) &&
                                    a.preWrapMode == b.preWrapMode && a.postWrapMode == b.postWrapMode &&
                                    a.auxMode == b.auxMode;
                         });
}

}  // namespace
