/*
 * Checks the script calls of the gradient: setting and copying its keys, its mode, and its
 * evaluation at a time. The fixture holds one script wrapper together with the native Gradient
 * behind it, so a test can act through script calls and then read the native counts or raw bytes
 * directly. Key arrays are built as script value arrays with the engine's own key layout and
 * handed to the setters. Refused arrays must leave the gradient as it was, and accepted ones are
 * read back to show the stored precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/log/report.h"
#include "math/curves/gradient.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/scripting/native_backed_wrapper_fixture.h"

namespace {

class GradientBindingsTest : public NativeBackedWrapperTest<BindingTest> {
protected:
    void SetUp() override
    {
        NativeBackedWrapperTest<BindingTest>::SetUp();
        if (HasFatalFailure())
            return;
        // The value size is taken from the native key struct, so array elements have the size that
        // KeyArray copies.
        colorKeyClass = EngineClass("GradientColorKey", nullptr,
                                    ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(GradientColorKey)});
        alphaKeyClass = EngineClass("GradientAlphaKey", nullptr,
                                    ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(GradientAlphaKey)});
        wrapper = NewWrapper(gradientClass);
        // The wrapper and this pointer name the same gradient, so changes made through script
        // calls can be seen here.
        gradient = NativeOf<Gradient>(wrapper);
        ASSERT_NE(gradient, nullptr);
    }

    template <class Key>
    ScriptArrayPtr KeyArray(ScriptClassPtr klass, const std::vector<Key>& keys)
    {
        ScriptArrayPtr array = ScriptArray::New(klass, sizeof(Key), keys.size());
        // Keys are copied as raw bytes, which works only because the element size equals the size
        // of the native struct.
        for (size_t index = 0; index < keys.size(); ++index)
            std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(Key)), &keys[index], sizeof(Key));
        return array;
    }
    // The times are index / count, evenly spaced from 0 and below 1: with 8 keys they run from 0
    // to 0.875. The count may exceed what a gradient accepts, which the refusal test relies on.
    ScriptArrayPtr ColorKeys(size_t count)
    {
        std::vector<GradientColorKey> keys;
        for (size_t index = 0; index < count; ++index)
            keys.push_back({ColorRGBAf(1, 0, 0, 1), float(index) / float(count)});
        return KeyArray(colorKeyClass, keys);
    }
    ScriptArrayPtr AlphaKeys(size_t count)
    {
        std::vector<GradientAlphaKey> keys;
        for (size_t index = 0; index < count; ++index)
            keys.push_back({0.5f, float(index) / float(count)});
        return KeyArray(alphaKeyClass, keys);
    }
    // A snapshot of the whole object, so a change to a key, a count or the mode shows up without
    // naming each field.
    std::vector<uint8_t> Bytes() const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(gradient);
        return std::vector<uint8_t>(bytes, bytes + sizeof(Gradient));
    }
    ColorRGBAf Evaluate(float time)
    {
        ColorRGBAf color;
        Call<void>("Engine.Core.Gradient::EvaluateNative", wrapper, time, &color);
        return color;
    }

    ScriptClassPtr colorKeyClass = nullptr;
    ScriptClassPtr alphaKeyClass = nullptr;
    ScriptObjectPtr wrapper = nullptr;
    Gradient* gradient = nullptr;
};

// Too many keys or a null array: one error, no exception, and the gradient's bytes unchanged, on
// every setter, also when only the second array of SetKeys is bad.
TEST_F(GradientBindingsTest, RefusedKeyArraysReportOnceAndChangeNothing)
{
    const std::vector<uint8_t> before = Bytes();
    // The arrays are built inside the lambdas, so each case makes its own when it runs. In the
    // last two cases one array is valid, and it must not be stored when the other is refused.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"9 colour keys", [&] { Call<void>("Engine.Core.Gradient::SetColorKeys", wrapper, ColorKeys(9)); }},
        {"null colour keys", [&] { Call<void>("Engine.Core.Gradient::SetColorKeys", wrapper, ScriptArrayPtr{}); }},
        {"9 alpha keys", [&] { Call<void>("Engine.Core.Gradient::SetAlphaKeys", wrapper, AlphaKeys(9)); }},
        {"null alpha keys", [&] { Call<void>("Engine.Core.Gradient::SetAlphaKeys", wrapper, ScriptArrayPtr{}); }},
        {"both, alpha of 9",
         [&] { Call<void>("Engine.Core.Gradient::SetKeysNative", wrapper, ColorKeys(3), AlphaKeys(9)); }},
        {"both, colour null",
         [&] { Call<void>("Engine.Core.Gradient::SetKeysNative", wrapper, ScriptArrayPtr{}, AlphaKeys(3)); }},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the single error expected below belongs to that case alone.
        reports.Clear();
        c.call();
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << c.what;
        EXPECT_EQ(Raised(), "") << c.what;
        EXPECT_EQ(Bytes(), before) << c.what;
    }
    // The message names the limit and the count given.
    reports.Clear();
    Call<void>("Engine.Core.Gradient::SetAlphaKeys", wrapper, AlphaKeys(12));
    EXPECT_EQ(reports.CountContaining({"at most 8", "12 were given"}), 1u);

    // A bad array is reported before the receiver is looked at: no exception on a dead wrapper.
    reports.Clear();
    Call<void>("Engine.Core.Gradient::SetColorKeys", ScriptObjectPtr{}, ColorKeys(9));
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    EXPECT_EQ(Raised(), "");
}

TEST_F(GradientBindingsTest, EightKeysAreTakenAndTimesReadBackInSixtyFourThousandths)
{
    // Eight is the largest count accepted; nine is refused in the test above.
    Call<void>("Engine.Core.Gradient::SetColorKeys", wrapper, ColorKeys(8));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(gradient->colorKeyCount, 8);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Gradient::GetKeyCount", wrapper, 0), 8);

    // Setting again replaces the keys and does not add to them, so the colour count falls from 8
    // to 2.
    Call<void>("Engine.Core.Gradient::SetKeysNative", wrapper, ColorKeys(2),
               KeyArray<GradientAlphaKey>(alphaKeyClass, {{1.0f, 0.0f}, {0.25f, 0.5f}}));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(gradient->colorKeyCount, 2);
    ASSERT_EQ(gradient->alphaKeyCount, 2);
    ScriptArrayPtr read = ScriptArray::New(alphaKeyClass, sizeof(GradientAlphaKey), 2);
    Call<void>("Engine.Core.Gradient::CopyAlphaKeys", wrapper, read);
    GradientAlphaKey second;
    std::memcpy(&second, ScriptArray::ElementAddress(read, 1, sizeof(second)), sizeof(second));
    // Times are stored as 16-bit steps: 0.5 * 65535 = 32767.5 is rounded to 32768, which reads
    // back slightly above 0.5. The check after this one confirms that the exact half is lost.
    EXPECT_EQ(second.time, 32768.0f / 65535.0f);
    EXPECT_NE(second.time, 0.5f);
}

TEST_F(GradientBindingsTest, EvaluateClampsTimeAndFollowsTheMode)
{
    // Red fades to blue while alpha falls from 1 to 0, so each end can be told by its channels.
    Call<void>("Engine.Core.Gradient::SetKeysNative", wrapper,
               KeyArray<GradientColorKey>(colorKeyClass, {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}}),
               KeyArray<GradientAlphaKey>(alphaKeyClass, {{1.0f, 0.0f}, {0.0f, 1.0f}}));
    const ColorRGBAf start = Evaluate(0.0f), end = Evaluate(1.0f);
    EXPECT_EQ(start.r, 1.0f);
    EXPECT_EQ(end.b, 1.0f);
    EXPECT_EQ(end.a, 0.0f);
    const ColorRGBAf before = Evaluate(-1.0f), after = Evaluate(2.0f);
    // Times outside 0 to 1 give the end colours bit for bit, hence the comparison of bytes and not
    // of rounded values.
    EXPECT_EQ(std::memcmp(&before, &start, sizeof(ColorRGBAf)), 0);
    EXPECT_EQ(std::memcmp(&after, &end, sizeof(ColorRGBAf)), 0);

    // Blend mode mixes at the middle; any other mode holds a key's colour.
    const ColorRGBAf blended = Evaluate(0.5f);
    // The bounds are loose on purpose of the check: both colours must take part, but the exact mix
    // is not fixed.
    EXPECT_GT(blended.r, 0.3f);
    EXPECT_GT(blended.b, 0.3f);
    // The value 7 is stored and returned unchanged, and evaluation treats it as a mode that holds.
    Call<void>("Engine.Core.Gradient::SetMode", wrapper, 7);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Gradient::GetMode", wrapper), 7);
    const ColorRGBAf held = Evaluate(0.25f);
    // At 0.25 a blend would contain both red and blue. A held colour is one key's own, so one of
    // the two channels is exactly 0; the test leaves open which key is held.
    EXPECT_TRUE(held.r == 0.0f || held.b == 0.0f) << held.r << " " << held.b;
    EXPECT_EQ(Raised(), "");

    ColorRGBAf untouched;
    Call<void>("Engine.Core.Gradient::EvaluateNative", ScriptObjectPtr{}, 0.5f, &untouched);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
