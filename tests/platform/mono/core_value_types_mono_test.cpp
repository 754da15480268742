// The core assembly's value types and native-backed classes on the installed Mono: every value
// type's class is found under its name with the engine record's size and byte layout, and the
// curve, gradient and edge insets objects made in C# own engine records that hold what scripts
// set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "math/aabb.h"
#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/edge_insets.h"
#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "platform/script_runtime/script_native_call.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_value_type.h"
#include "tests/platform/mono/core_types_mono_fixture.h"

namespace {

using CoreValueTypesMonoTest = CoreTypesMonoTest;

template <class R>
std::string Bytes(const R& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof(R));
}

}  // namespace

TEST_F(CoreValueTypesMonoTest, EveryValueTypeClassIsAcceptedWithTheEngineRecordLayout)
{
    Matrix4x4f matrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix.Get(row, column) = static_cast<float>(row * 10 + column);
    LayerMask mask;
    mask.bits = 0x80000001u;
    struct Case {
        ScriptValueKind kind;
        const char* make;
        std::string expected;
    };
    const Case cases[] = {
        {ScriptValueKind::Vector2f, "MakeVector2f", Bytes(Vector2f{1, 2})},
        {ScriptValueKind::Vector3f, "MakeVector3f", Bytes(Vector3f{1, 2, 3})},
        {ScriptValueKind::Vector4f, "MakeVector4f", Bytes(Vector4f{1, 2, 3, 4})},
        {ScriptValueKind::Quaternionf, "MakeQuaternionf", Bytes(Quaternionf{1, 2, 3, 4})},
        {ScriptValueKind::Rectf, "MakeRectf", Bytes(Rectf{1, 2, 3, 4})},
        {ScriptValueKind::Matrix4x4f, "MakeMatrix4x4f", Bytes(matrix)},
        {ScriptValueKind::AABB, "MakeAABB", Bytes(AABB(Vector3f{1, 2, 3}, Vector3f{4, 5, 6}))},
        {ScriptValueKind::ColorRGBAf, "MakeColorRGBAf", Bytes(ColorRGBAf(1, 2, 3, 4))},
        {ScriptValueKind::ColorRGBA32, "MakeColorRGBA32", Bytes(ColorRGBA32(1, 2, 3, 4))},
        {ScriptValueKind::LayerMask, "MakeLayerMask", Bytes(mask)},
    };
    static_assert(sizeof(cases) / sizeof(cases[0]) == ScriptFixedValueKindCount, "one case per value type");
    for (const Case& c : cases) {
        const char* name = ScriptValueTypeConverters::ClassName(c.kind);
        SCOPED_TRACE(name);
        // Found by its name in the core assembly, and its size check passed.
        ScriptClassPtr klass = ScriptValueTypeConverters::ClassOf(c.kind);
        ASSERT_NE(klass, nullptr);
        EXPECT_TRUE(ScriptClass::IsValueType(klass));
        EXPECT_EQ(ScriptClass::ArrayElementSize(klass), static_cast<int32_t>(c.expected.size()));
        // The same values in C# and in the engine record give the same bytes.
        ScriptObjectPtr boxed = Call("ValueTypeSamples", c.make);
        ASSERT_NE(boxed, nullptr);
        EXPECT_EQ(ScriptObject::Class(boxed), klass);
        const char* value = static_cast<const char*>(ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed));
        EXPECT_EQ(std::string(value, c.expected.size()), c.expected);
    }
    for (ScriptValueKind kind : {ScriptValueKind::AnimationCurve, ScriptValueKind::Gradient, ScriptValueKind::EdgeInsets}) {
        SCOPED_TRACE(ScriptValueTypeConverters::ClassName(kind));
        ScriptClassPtr klass = ScriptNativeBacked::ClassOf(kind);
        ASSERT_NE(klass, nullptr);
        EXPECT_FALSE(ScriptClass::IsValueType(klass));
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(CoreValueTypesMonoTest, CurveMadeInScriptHoldsItsKeysAndWrapModesInTheEngineRecord)
{
    ScriptObjectPtr curve = Call("NativeBackedCalls", "MakeCurve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(ScriptObject::Class(curve), ScriptNativeBacked::ClassOf(ScriptValueKind::AnimationCurve));
    auto* record = static_cast<AnimationCurve*>(ScriptNativeBacked::RecordOf(curve));
    ASSERT_NE(record, nullptr);
    // Inserted in time order, whatever order the script added them in.
    ASSERT_EQ(record->keys.Size(), 3u);
    const Keyframe expected[] = {{0, 1, 0.5f, -0.5f}, {1, 2}, {2, 3}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(record->keys[i].time, expected[i].time) << i;
        EXPECT_EQ(record->keys[i].value, expected[i].value) << i;
        EXPECT_EQ(record->keys[i].inSlope, expected[i].inSlope) << i;
        EXPECT_EQ(record->keys[i].outSlope, expected[i].outSlope) << i;
    }
    // Scripts set script wrap codes; the record stores curve wrap codes.
    EXPECT_EQ(record->preWrapMode, static_cast<int32_t>(CurveWrapCode::PingPong));
    EXPECT_EQ(record->postWrapMode, static_cast<int32_t>(CurveWrapCode::Repeat));

    // What the engine changes in the record, scripts read back.
    record->AddKey(Keyframe(3, 4));
    record->SetPostWrapMode(static_cast<int32_t>(ScriptWrapCode::Clamp));
    EXPECT_EQ(CallText("NativeBackedCalls", "DescribeCurve", curve), "4: 0=1 1=2 2=3 3=4 PingPong/Clamp");
    ScriptInvocation twice(Method("NativeBackedCalls", "AddKeyTwice"));
    EXPECT_EQ(twice.InvokeInt(nullptr), -1);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(CoreValueTypesMonoTest, GradientAndInsetsMadeInScriptHoldTheirKeysInTheEngineRecord)
{
    ScriptObjectPtr gradient = Call("NativeBackedCalls", "MakeGradient");
    ASSERT_NE(gradient, nullptr);
    auto* record = static_cast<Gradient*>(ScriptNativeBacked::RecordOf(gradient));
    ASSERT_NE(record, nullptr);
    // Sorted by time: red at 0, green at half, blue at 1; alpha 255 at 0 and 0 at 1.
    ASSERT_EQ(record->colorKeyCount, 3);
    ASSERT_EQ(record->alphaKeyCount, 2);
    const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record->key[i].r, colours[i][0]) << i;
        EXPECT_EQ(record->key[i].g, colours[i][1]) << i;
        EXPECT_EQ(record->key[i].b, colours[i][2]) << i;
    }
    EXPECT_EQ(record->colorTime[0], 0);
    EXPECT_EQ(record->colorTime[2], Gradient::KeyTimeScale);
    EXPECT_EQ(record->key[0].a, 255);
    EXPECT_EQ(record->key[1].a, 0);
    EXPECT_EQ(record->alphaTime[1], Gradient::KeyTimeScale);
    EXPECT_EQ(CallText("NativeBackedCalls", "DescribeGradient", gradient), "255,0,0@0 0,255,0@32768 0,0,255@65535 | 255@0 0@65535");

    ScriptObjectPtr insets = Call("NativeBackedCalls", "MakeInsets");
    ASSERT_NE(insets, nullptr);
    auto* sides = static_cast<EdgeInsets*>(ScriptNativeBacked::RecordOf(insets));
    ASSERT_NE(sides, nullptr);
    EXPECT_EQ(sides->left, 1);
    EXPECT_EQ(sides->right, -2);
    EXPECT_EQ(sides->top, 3);
    EXPECT_EQ(sides->bottom, 4);
    sides->bottom = 9;
    EXPECT_EQ(CallText("NativeBackedCalls", "DescribeInsets", insets), "1 -2 3 9");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(CoreValueTypesMonoTest, CollectedObjectsFreeTheirRecordsAndBadCallsRaiseIntoTheScript)
{
    constexpr int32_t Count = 200;
    // Made in a frame of their own, cleared before the collection, so that no reference
    // lingers in this one.
    InFrameOfItsOwn([&] {
        ScriptInvocation make(Method("NativeBackedCalls", "MakeGarbage"));
        make.PushInt(Count);
        ScriptObjectPtr exception = nullptr;
        make.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
    });
    EXPECT_GT(NativeBackedBindings::LiveRecordCount(), baseline);
    ZeroDeadStack();
    CollectUntilFreed();
    // A stale word on this thread's stack, which the runtime scans conservatively, may keep the
    // last object made until a later collection (the fixture's, which requires all freed).
    EXPECT_LE(NativeBackedBindings::LiveRecordCount(), baseline + 1);

    // An empty key list is made two keys by the gradient, as any list of fewer than two. The
    // objects of these calls are freed when the fixture collects.
    EXPECT_EQ(CallText("NativeBackedCalls", "BadCalls"),
              "IndexOutOfRangeException: Key 0 is outside the curve's 0 keys\n"
              "ArgumentNullException\n"
              "empty alpha keys taken\n");
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}
