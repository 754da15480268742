// The light's animation binding through the animation registry's interface (a fake registry
// in place of the animation module), and the small scalar helpers beside the lighting code.

#include "render/lighting/light_property_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/hash/crc32.h"
#include "core/services/module_interface_slots.h"
#include "math/scalar_helpers.h"
#include "render/halo_list.h"
#include "render/lighting/lighting_helpers.h"
#include "tests/render/lighting/light_test_support.h"

namespace {

// Keeps the binding registered for class 108 so that tests can call it directly. Registrations for
// other classes are dropped, or a later one could overwrite the light's.
struct FakeBindingRegistry : AnimationBindingRegistry {
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        if (classId != 108)
            return;  // the other animated classes of the render library
        registeredClass = classId;
        registeredKind = bindingKind;
        registered = binding;
    }
    int32_t registeredClass = 0;
    int32_t registeredKind = 0;
    PropertyBinding* registered = nullptr;
};

// Reaches the light only through the captured binding, in the three steps of bind by name, ask for
// the value type, then get or set.
class LightPropertyBindingTest : public LightTest {
protected:
    // The registry has to be in place before the classes initialise, because that is when the
    // binding is handed over. Set any later, registered would stay null.
    void BeforeClassInitialise() override { SetAnimationInterface(&registry); }
    void TearDown() override
    {
        // The base teardown runs while the interface is still set. It is cleared afterwards
        // because registry is a member of this fixture and dies with it.
        LightTest::TearDown();
        SetAnimationInterface(nullptr);
    }

    // Binds the property by name as the animation code does and writes value.
    void Write(Light* light, const char* name, float value)
    {
        AnimationBindingRecord record;
        // A fatal assertion returns from the function it stands in, which must therefore return
        // void. It ends Write, not the calling test.
        ASSERT_TRUE(registry.registered->BindByName(CoreString(name), 0, record));
        int32_t index = -1;
        // Besides the type, this call fills index, which SetValue needs to find the property.
        ASSERT_EQ(registry.registered->GetValueType(light, record, index),
                  std::string(name) == "drawHalo" ? BindingValueTypeBoolean : BindingValueTypeFloat);
        registry.registered->SetValue(BoundProperty{.bindingIndex = index, .target = light}, value);
    }
    // Returns a float, so the check here is the non-fatal kind.
    float Read(Light* light, const char* name)
    {
        AnimationBindingRecord record;
        EXPECT_TRUE(registry.registered->BindByName(CoreString(name), 0, record));
        int32_t index = -1;
        registry.registered->GetValueType(light, record, index);
        return registry.registered->GetValue(BoundProperty{.bindingIndex = index, .target = light});
    }

    FakeBindingRegistry registry;
};

TEST_F(LightPropertyBindingTest, RegistersForTheLightAndRefusesOtherNames)
{
    EXPECT_EQ(registry.registeredClass, 108);
    EXPECT_EQ(registry.registeredKind, 25);
    ASSERT_NE(registry.registered, nullptr);
    AnimationBindingRecord record;
    // A refused name leaves the record's hash at 0; an accepted one stores the CRC-32 of the name.
    EXPECT_FALSE(registry.registered->BindByName(CoreString("colour.x"), 0, record));
    EXPECT_EQ(record.attributeHash, 0u);
    ASSERT_TRUE(registry.registered->BindByName(CoreString("range"), 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString("range"));
    // The name is valid, but an object reference curve cannot drive a float, so the type is
    // refused. The index keeps its 99, and the target may be null here.
    record.isObjectRefCurve = 1;
    int32_t index = 99;
    EXPECT_EQ(registry.registered->GetValueType(nullptr, record, index), BindingValueTypeRefused);
    EXPECT_EQ(index, 99);
}

TEST_F(LightPropertyBindingTest, WritesGoThroughTheSetters)
{
    Light* light = MakeLight(LightType::Point);
    // Any value that is not zero switches the flag on, so 0.5 reads back as 1. NaN also counts as
    // on, because it compares unequal to zero.
    Write(light, "drawHalo", 0.5f);
    EXPECT_EQ(light->GetSharedData()->drawHalo, 1);
    EXPECT_NE(light->GetHaloHandle(), 0);
    EXPECT_EQ(Read(light, "drawHalo"), 1.0f);
    Write(light, "drawHalo", 0.0f);
    EXPECT_EQ(light->GetSharedData()->drawHalo, 0);
    Write(light, "drawHalo", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(light->GetSharedData()->drawHalo, 1);

    // Out-of-range values are clamped and not rejected: a range of -3 becomes 0, an intensity of
    // 100 the maximum, and a spot angle of -5 becomes 1.
    Write(light, "range", -3.0f);
    EXPECT_EQ(light->GetSharedData()->range, 0.0f);
    Write(light, "range", 6.0f);
    EXPECT_EQ(Read(light, "range"), 6.0f);

    // Red alone changes, and the halo follows.
    light->SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    Write(light, "color.r", 1.0f);
    // Taken after the write, since a write may replace the shared data block and leave an earlier
    // reference pointing at the old one.
    const ColorRGBAf& color = light->GetSharedData()->color;
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.4f);
    EXPECT_EQ(color.b, 0.6f);
    EXPECT_EQ(color.a, 0.8f);
    // The halo exists because the NaN write above left drawHalo on.
    const Halo* halo = HaloList::Get()->Find(light->GetHaloHandle());
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->color.r, FloatToIntRounded(1.0f * LinearToGamma(settings->GetHaloStrength())));

    Write(light, "intensity", 100.0f);
    EXPECT_EQ(light->GetSharedData()->intensity, LightConstants::MaximumIntensity);
    Write(light, "spotAngle", -5.0f);
    EXPECT_EQ(light->GetSharedData()->spotAngle, 1.0f);
}

TEST_F(LightPropertyBindingTest, AShadowValueWriteOnlyUnsharesAndStores)
{
    Light* light = MakeLight(LightType::Point);
    LightSharedData* held = light->GetSharedData();
    // A second reference makes the block shared, so the next write has to copy it first.
    held->Retain();
    // A stale derived value shows whether the write recomputed.
    held->finalColor.r = 123.0f;
    Write(light, "shadows.strength", 0.25f);
    LightSharedData* own = light->GetSharedData();
    EXPECT_NE(own, held);
    EXPECT_EQ(own->shadows.strength, 0.25f);
    // The stale 123 came over with the copy and is still there, so the write did not recompute the
    // derived colour. The held block keeps its strength of 1.
    EXPECT_EQ(own->finalColor.r, 123.0f);
    EXPECT_EQ(held->shadows.strength, 1.0f);
    Write(light, "shadows.bias", 0.5f);
    // The light is now the sole owner of its block, so a second write changes it in place.
    EXPECT_EQ(light->GetSharedData(), own);
    EXPECT_EQ(Read(light, "shadows.bias"), 0.5f);
    // Balances the Retain above.
    held->Release();
}

// ---- Scalar helpers ----------------------------------------------------------------------

TEST(ScalarHelpersTest, ClampPowerOfTwoAngleAndComparison)
{
    // ClampFloat takes addresses, and the lambda's parameters give literals one.
    const auto clamp = [](float value, float minimum, float maximum) { return ClampFloat(&value, &minimum, &maximum); };
    // With the bounds reversed, the minimum is tested first: 5 is below 10 and gives 10, while 15
    // passes that test, exceeds 0 and gives 0. NaN fails both comparisons and comes through
    // unchanged.
    EXPECT_EQ(clamp(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(clamp(15.0f, 10.0f, 0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(clamp(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));
    EXPECT_EQ(clamp(0.5f, 0.0f, 1.0f), 0.5f);

    struct Case {
        uint32_t in;
        uint32_t out;
    };
    // Powers of two map to themselves and other values go up, 1025 to 2048. Above 0x80000000 the
    // next power does not fit in 32 bits, so the result is 0, the same as for an input of 0.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{1025, 2048}, Case{0x80000000u, 0x80000000u},
                         Case{0x80000001u, 0}}) {
        EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
    }

    EXPECT_EQ(DegreesToRadians(180.0f), static_cast<float>(3.14159265358979323846));
    EXPECT_EQ(DegreesToRadians(360.0f), static_cast<float>(6.28318530717958647692));

    // Comparison is by value and not by bits: -0 equals 0, and a vector holding NaN differs even
    // from itself.
    EXPECT_FALSE(Vector3f::NotEqual(Vector3f(0, 0, 0), Vector3f(-0.0f, 0, 0)));
    const Vector3f withNaN(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    EXPECT_TRUE(Vector3f::NotEqual(withNaN, withNaN));
    EXPECT_TRUE(Vector3f::NotEqual(Vector3f(0, 0, 1), Vector3f(0, 0, 2)));
}

}  // namespace

namespace {

TEST(LightingHelpersTest, RenderModeBiasAndSurfaceCount)
{
    // Mode 1 ranks above mode 0, and mode 2 below it.
    EXPECT_GT(LightRenderModeBias(1), LightRenderModeBias(0));
    EXPECT_LT(LightRenderModeBias(2), LightRenderModeBias(0));
    // A stored mode outside the table takes the Automatic entry instead of reading past it.
    for (const int32_t mode : {-1, 3, 7, 1 << 30})
        EXPECT_EQ(LightRenderModeBias(mode), LightRenderModeBias(0)) << mode;

    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // Nine entries, so the refused count of 9 still describes a real array.
    RenderSurface* none[9] = {};
    EXPECT_FALSE(SetRenderTargetsFromSurfaces(*device, 9, none, nullptr, 0, -1, 0, 0));
    EXPECT_FALSE(SetRenderTargetsFromSurfaces(*device, -1, none, nullptr, 0, -1, 0, 0));
    // Refused counts must return before the device is touched, so nothing has been recorded yet.
    EXPECT_TRUE(device->calls.empty());
    // A count of zero is valid, unlike 9 or -1, and reaches the device as exactly one call.
    EXPECT_TRUE(SetRenderTargetsFromSurfaces(*device, 0, none, nullptr, 1, 2, 3, 0));
    EXPECT_EQ(device->CountOf(226), 1u);
    DestroyGraphicsDevice(device);
}

}  // namespace
