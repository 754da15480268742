// The layout rectangle's script calls on the fake runtime: values within a few units in the
// last place (and a negative zero) leave the stored ones, a rectangle under a parent that is no
// layout rectangle is as wide as its size delta, the driving object and properties read as none,
// and the probes' fixed resolution bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/vector2.h"
#include "objects/transform/anchored_transform.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Sets values on an anchored rectangle through its script setters and checks them either in the
// native fields, bit by bit, or through the script getters. The macro holds the common prefix of
// the entry names and is joined to the method name as adjacent string literals. The fixture builds
// one entity with one rectangle and no layout parent, and all tests call through that rectangle's
// wrapper.
#define LAYOUT "Engine.Core.AnchoredTransform::"

class LayoutRectBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        layoutClass = EngineClass("AnchoredTransform", component);
        // The new class has to be in the index before a wrapper of the native component is asked
        // for below.
        core->RebuildNativeClassIndex();
        Entity* entity = Produce<Entity>();
        layout = Produce<AnchoredTransform>();
        // Gives the component its default values before it is attached to the entity.
        layout->Reset();
        entity->AddComponentInternal(layout);
        self = WrapperOf(layout);
    }

    // Compares representations, since == cannot serve here: 0.0f == -0.0f is true although their
    // bits differ.
    static uint32_t Bits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    ScriptClassPtr layoutClass = nullptr;
    AnchoredTransform* layout = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(LayoutRectBindingsTest, NearlyEqualValuesAndNegativeZeroLeaveTheStoredOnes)
{
    const Vector2f pivot(0.25f, 0.75f);
    Call<void>(LAYOUT "SetPivot", self, &pivot);
    // x goes two representable steps up and y one step down, so both directions are covered.
    const Vector2f nudged(std::nextafter(std::nextafter(0.25f, 1.0f), 1.0f), std::nextafter(0.75f, 0.0f));
    Call<void>(LAYOUT "SetPivot", self, &nudged);
    EXPECT_EQ(Bits(layout->pivotPoint.x), Bits(0.25f)) << "two units in the last place away";
    EXPECT_EQ(Bits(layout->pivotPoint.y), Bits(0.75f));

    const Vector2f zero(0.0f, 0.0f);
    Call<void>(LAYOUT "SetAnchorMin", self, &zero);
    const Vector2f negativeZero(-0.0f, 0.0f);
    Call<void>(LAYOUT "SetAnchorMin", self, &negativeZero);
    // A stored -0 would read as 0x80000000 here.
    EXPECT_EQ(Bits(layout->lowerAnchor.x), 0u) << "-0 is kept out";

    // Only x differs by a real amount. This shows that the setter still writes, and that the
    // tolerance does not block ordinary changes.
    const Vector2f moved(0.5f, 0.75f);
    Call<void>(LAYOUT "SetPivot", self, &moved);
    Vector2f read;
    Call<void>(LAYOUT "GetPivot", self, &read);
    EXPECT_EQ(read, moved);
}

TEST_F(LayoutRectBindingsTest, UnderAParentThatIsNoLayoutTheWidthIsTheSizeDelta)
{
    // The anchors span 0.6 of a parent's width and its full height, which would add to the size if
    // the parent had a rectangle.
    const Vector2f lower(0.2f, 0.0f);
    const Vector2f upper(0.8f, 1.0f);
    const Vector2f size(30.0f, 12.0f);
    const Vector2f pivot(0.5f, 0.5f);
    Call<void>(LAYOUT "SetAnchorMin", self, &lower);
    Call<void>(LAYOUT "SetAnchorMax", self, &upper);
    Call<void>(LAYOUT "SetSizeDelta", self, &size);
    Call<void>(LAYOUT "SetPivot", self, &pivot);
    AnchoredRect rect;
    Call<void>(LAYOUT "GetRect", self, &rect);
    EXPECT_EQ(rect.width, 30.0f);
    EXPECT_EQ(rect.height, 12.0f);
    // The rectangle is measured from its pivot, so its left edge is at -0.5 * 30 = -15.
    EXPECT_EQ(rect.x, -15.0f);
    Vector2f read;
    Call<void>(LAYOUT "GetSizeDelta", self, &read);
    EXPECT_EQ(read, size);
}

TEST_F(LayoutRectBindingsTest, TheDrivingObjectIsNoneWhateverIsSetAndTheReceiverIsStillChecked)
{
    Call<void>(LAYOUT "SetDrivingObject", self, self);
    // Both setters accept their values without raising, but nothing of them is read back.
    Call<void>(LAYOUT "SetDrivenProperties", self, int32_t(0xFF));
    EXPECT_EQ(Call<ScriptObjectPtr>(LAYOUT "GetDrivingObject", self), nullptr);
    EXPECT_EQ(Call<int32_t>(LAYOUT "GetDrivenProperties", self), 0);
    EXPECT_EQ(Raised(), "");
    // The answer does not depend on the receiver, yet a destroyed one still raises.
    Call<int32_t>(LAYOUT "GetDrivenProperties", DeadWrapper(layoutClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(Call<int32_t>("Engine.Core.ReflectionProbe::GetMinResolution"), 16);
    EXPECT_EQ(Call<int32_t>("Engine.Core.ReflectionProbe::GetMaxResolution"), 2048);
}

}  // namespace
