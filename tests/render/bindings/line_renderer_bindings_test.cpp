// The line and trail renderers' script calls on the fake runtime: widths through the
// multiplier and an end key added to a one-key curve, start and end colours on the gradient's
// slots, gradients and curves handed out as copies, positions copied as far as both sides hold
// them, and a setting changed on a block two renderers share.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/line_parameters.h"
#include "math/vector3.h"
#include "render/polyline_renderer.h"
#include "render/renderers/trail_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"
#include "tests/scripting/native_backed_value_classes_fixture.h"

namespace {

// These are macros so that the compiler can join them to a following literal: LINE "GetEndWidth"
// becomes the full entry name. That works only between literals, so code that picks the prefix at
// run time has to build a string.
#define LINE "Engine.Core.PolylineRenderer::"
#define TRAIL "Engine.Core.TrailRenderer::"

// Gives the tests one freshly reset line and one trail, with script classes for both and for the
// native-backed curves and gradients that the calls exchange.
class LineRendererBindingsTest : public NativeBackedValueClassesTest<RenderBindingsTest> {
protected:
    void SetUp() override
    {
        NativeBackedValueClassesTest<RenderBindingsTest>::SetUp();
        if (HasFatalFailure())
            return;
        // Both classes are declared before the native class index is rebuilt, so that the rebuilt
        // index can take them in.
        lineClass = EngineClass("PolylineRenderer", component);
        trailClass = EngineClass("TrailRenderer", component);
        core->RebuildNativeClassIndex();
        line = Produce<PolylineRenderer>();
        line->Reset();
        trail = Produce<TrailRenderer>();
        trail->Reset();
        // Drops whatever set-up reported, so a test's error count starts from zero.
        reports.Clear();
    }

    ScriptArrayPtr Points(const std::vector<Vector3f>& values)
    {
        ScriptArrayPtr array = ScriptArray::New(vectorClass, sizeof(Vector3f), values.size());
        // An empty vector's data pointer may be null, so the copy is skipped and the array stays
        // at length 0.
        if (!values.empty())
            ScriptArray::CopyValues(array, 0, values.data(), uint32_t(values.size()));
        return array;
    }

    // The classes are kept because a dead wrapper is made from a class alone, with no renderer to
    // take it from.
    ScriptClassPtr lineClass = nullptr;
    ScriptClassPtr trailClass = nullptr;
    PolylineRenderer* line = nullptr;
    TrailRenderer* trail = nullptr;
};

TEST_F(LineRendererBindingsTest, WidthsFollowTheMultiplierAndTheEndWidthAddsAKeyToAOneKeyCurve)
{
    // The same steps run on both renderers, which must give the same widths although they are
    // reached through separate entry points.
    for (const char* prefix : {LINE, TRAIL}) {
        const std::string area = prefix;
        ScriptObjectPtr self = area == LINE ? WrapperOf(line) : WrapperOf(trail);
        auto call = [&](const char* entry) { return area + entry; };
        Call<void>(call("SetWidthMultiplier").c_str(), self, 2.0f);
        EXPECT_EQ(Call<float>(call("GetStartWidth").c_str(), self), 2.0f) << prefix;
        EXPECT_EQ(Call<float>(call("GetEndWidth").c_str(), self), 2.0f) << prefix << "one key of value 1";
        // The stored key is the width divided by the multiplier: 4 / 2 = 2, placed at time 1 as a
        // second key. Key 0 keeps its 1, so the start width stays 1 x 2 = 2.
        Call<void>(call("SetEndWidth").c_str(), self, 4.0f);
        const AnimationCurve& curve = area == LINE ? line->GetParameters().widthCurve : trail->GetParameters().widthCurve;
        ASSERT_EQ(curve.keys.Size(), 2u) << prefix;
        EXPECT_EQ(curve.keys[1].time, 1.0f);
        EXPECT_EQ(curve.keys[1].value, 2.0f);
        EXPECT_EQ(Call<float>(call("GetEndWidth").c_str(), self), 4.0f) << prefix;
        EXPECT_EQ(Call<float>(call("GetStartWidth").c_str(), self), 2.0f) << prefix;
        // Now that a last key exists it is overwritten with 6 / 2 = 3, and no third key is added.
        Call<void>(call("SetEndWidth").c_str(), self, 6.0f);
        EXPECT_EQ(curve.keys.Size(), 2u) << "a curve of two keys changes its last";
        EXPECT_EQ(curve.keys[1].value, 3.0f);
    }
    EXPECT_EQ(Raised(), "");
}

TEST_F(LineRendererBindingsTest, ColoursWriteTheGradientsSlots)
{
    ScriptObjectPtr self = WrapperOf(line);
    const ColorRGBAf red(1, 0, 0, 0.2f);
    Call<void>(LINE "SetStartColor", self, &red);
    const Gradient& gradient = line->GetParameters().colorGradient;
    // Alpha 0.2 becomes 0.2 x 255 = 51 in the 8-bit key.
    EXPECT_EQ(gradient.key[0], ColorRGBA32(255, 0, 0, 51)) << "colour and alpha key 0 share slot 0";

    // One colour key and three alpha keys.
    Gradient keyed;
    // Slot i holds the colour of colour key i and the alpha of alpha key i. With one colour key
    // and three alpha keys, slots 1 and 2 carry only an alpha that is in use.
    const GradientColorKey colors[] = {{ColorRGBAf(0, 0, 1, 1), 0.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    keyed.SetColorKeys(colors, 1);
    keyed.SetAlphaKeys(alphas, 3);
    // Fixes the count at one whatever SetColorKeys stored, because the case under test needs a
    // single colour key.
    keyed.colorKeyCount = 1;
    line->EditParameters().colorGradient = keyed;
    const ColorRGBAf green(0, 1, 0, 0.0f);
    // The two halves of the end colour land in different slots: green goes to a new colour key in
    // slot 1 at the end time, alpha 0 to the last alpha key in slot 2. Writing the whole colour to
    // one slot would destroy the middle alpha key's 0.5.
    Call<void>(LINE "SetEndColor", self, &green);
    // Fetched after the write, because an edit can move a renderer to another parameter block, and
    // an older reference would still show the old one.
    const Gradient& after = line->GetParameters().colorGradient;
    EXPECT_EQ(after.colorKeyCount, 2);
    EXPECT_EQ(after.colorTime[1], Gradient::KeyTimeScale);
    EXPECT_EQ(after.key[1].r, 0);
    EXPECT_EQ(after.key[1].g, 255) << "the colour of the new second colour key";
    EXPECT_EQ(after.key[1].a, keyed.key[1].a) << "slot 1's alpha is alpha key 1's";
    EXPECT_EQ(after.key[2].a, 0) << "the alpha of the last alpha key";
    ColorRGBAf end;
    // Reading joins the halves again: colour from slot 1, alpha from slot 2.
    Call<void>(LINE "GetEndColor", self, &end);
    EXPECT_EQ(end.g, 1.0f);
    EXPECT_EQ(end.a, 0.0f);
}

TEST_F(LineRendererBindingsTest, CurvesAndGradientsComeOutAsNewCopies)
{
    ScriptObjectPtr self = WrapperOf(trail);
    ScriptObjectPtr first = Call<ScriptObjectPtr>(TRAIL "GetColorGradient", self);
    ScriptObjectPtr second = Call<ScriptObjectPtr>(TRAIL "GetColorGradient", self);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Changes the native gradient behind the first script object. The trail must not notice until
    // the object is handed back through the setter.
    NativeOf<Gradient>(first)->key[0] = ColorRGBA32(1, 2, 3, 4);
    EXPECT_NE(trail->GetParameters().colorGradient.key[0], ColorRGBA32(1, 2, 3, 4)) << "a copy";
    Call<void>(TRAIL "SetColorGradient", self, first);
    EXPECT_EQ(trail->GetParameters().colorGradient.key[0], ColorRGBA32(1, 2, 3, 4));

    ScriptObjectPtr curve = Call<ScriptObjectPtr>(TRAIL "GetWidthCurve", self);
    ASSERT_NE(curve, nullptr);
    // Key 0 becomes 7 in the copy, and the start width reads 7 once it is set, as the trail's
    // multiplier is still 1.
    NativeOf<AnimationCurve>(curve)->keys[0].value = 7.0f;
    Call<void>(TRAIL "SetWidthCurve", self, curve);
    EXPECT_EQ(Call<float>(TRAIL "GetStartWidth", self), 7.0f);

    // Both the receiver and the argument are bad here, so the message tells which one is checked
    // first.
    Call<void>(TRAIL "SetWidthCurve", DeadWrapper(trailClass), ScriptObjectPtr{nullptr});
    EXPECT_EQ(Raised(), "NullReferenceException: The width curve is null") << "the argument before the receiver";
    Call<void>(TRAIL "SetColorGradient", self, ScriptObjectPtr{nullptr});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(LineRendererBindingsTest, PositionsAreCopiedAsFarAsBothSidesHoldThem)
{
    ScriptObjectPtr self = WrapperOf(line);
    Call<void>(LINE "SetPositionCount", self, int32_t(3));
    // Five points go to a line of three: the first three are stored and the count stays 3, since
    // setting positions never grows the line.
    Call<void>(LINE "SetPositions", self, Points({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(Call<int32_t>(LINE "GetPositionCount", self), 3);
    Vector3f third;
    Call<void>(LINE "GetPosition", self, int32_t(2), &third);
    EXPECT_EQ(third, Vector3f(3, 0, 0));

    // The other direction: three stored points and room for two. The two that fit are copied, and
    // the shortfall is reported as an error.
    ScriptArrayPtr two = Points({{0, 0, 0}, {0, 0, 0}});
    reports.Clear();
    Call<int32_t>(LINE "GetPositions", self, two);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    const auto* filled = reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(two, 0, sizeof(Vector3f)));
    EXPECT_EQ(filled[0], Vector3f(1, 0, 0));
    EXPECT_EQ(filled[1], Vector3f(2, 0, 0));

    Call<void>(LINE "SetPositions", DeadWrapper(lineClass), ScriptArrayPtr{nullptr});
    EXPECT_EQ(RaisedKind(), "ArgumentException") << "a null array before the receiver";
    const Vector3f far(9, 9, 9);
    reports.Clear();
    // With three points the valid indices are 0 to 2, so 3 is the first one past the end.
    Call<void>(LINE "SetPosition", self, int32_t(3), &far);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
}

TEST_F(LineRendererBindingsTest, ASettingChangedOnASharedBlockGivesTheRendererItsOwn)
{
    PolylineRenderer* other = Produce<PolylineRenderer>();
    other->Reset();
    LineParameters* shared = line->parameters;
    // Sharing is set up by hand. The block gains a reference for its second holder, and the other
    // renderer lets go of its own block before its pointer is replaced; in another order a block
    // would leak or the count would fall short of its holders.
    shared->Retain();
    ReleaseLineBlock(other->parameters);
    other->parameters = shared;

    // The first change has to give this renderer a block of its own; the next two then write to
    // that block.
    Call<void>(LINE "SetCornerVertexCount", WrapperOf(other), int32_t(5));
    Call<void>(LINE "SetCapVertexCount", WrapperOf(other), int32_t(120));
    Call<void>(LINE "SetLineModeB", WrapperOf(other), int32_t(2));
    EXPECT_NE(other->parameters, shared);
    EXPECT_EQ(line->parameters, shared);
    EXPECT_EQ(line->GetParameters().numCornerVertices, 0) << "the other renderer keeps the old values";
    EXPECT_EQ(Call<int32_t>(LINE "GetCornerVertexCount", WrapperOf(other)), 5);
    EXPECT_EQ(Call<int32_t>(LINE "GetCapVertexCount", WrapperOf(other)), 120) << "stored unclamped";
    EXPECT_EQ(Call<int32_t>(LINE "GetLineModeB", WrapperOf(other)), 2);
}

TEST_F(LineRendererBindingsTest, TheTrailKeepsItsOwnSettingsAndClears)
{
    ScriptObjectPtr self = WrapperOf(trail);
    Call<void>(TRAIL "SetPointLifetime", self, -2.0f);
    Call<void>(TRAIL "SetMinPointDistance", self, 0.25f);
    Call<void>(TRAIL "SetDestroyWhenEmpty", self, int32_t(1));
    EXPECT_EQ(Call<float>(TRAIL "GetPointLifetime", self), -2.0f) << "stored unchecked";
    EXPECT_EQ(Call<float>(TRAIL "GetMinPointDistance", self), 0.25f);
    EXPECT_TRUE(Call<bool>(TRAIL "GetDestroyWhenEmpty", self));
    // The test adds no points, so this shows that clearing an empty trail is accepted and raises
    // nothing.
    Call<void>(TRAIL "Clear", self);
    EXPECT_EQ(trail->GetPointCount(), 0u);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
