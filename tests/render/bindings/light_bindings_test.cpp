// The light component's script calls on the fake runtime: the clamped shadow strength and its
// warning, the range checks made before the receiver, the baked-result flag, the area range,
// the light query by type and layer, and the command buffers of the four light events.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "render/command_buffer.h"
#include "render/lighting/light_list.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Exercises a light through its script calls and compares the results with the native data block
// behind it. The fixture makes one spot light and its wrapper; a setter may replace the light's
// shared block when someone else holds it, so the tests fetch the block again after a call.
// Failures are read as the raised exception's kind, and warnings from the report log. The command
// buffer test follows the reference count step by step, so its calls depend on their order.
class LightBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        light = MakeLight(LightType::Spot);
        wrapper = WrapperOf(light);
        ASSERT_NE(wrapper, nullptr);
    }

    // Reads the native value directly, so a stored result is checked without relying on the script
    // getter.
    float Strength() const { return light->GetSharedData()->shadows.strength; }
    // Wraps a buffer without taking a reference: the caller keeps its own, and must clear the word
    // before giving that one up.
    ScriptObjectPtr BufferWrapper(CommandBuffer* buffer)
    {
        ScriptObjectPtr object = fake.NewObject(commandBufferClass);
        HandleStyle::SetRecordWord(object, buffer);
        return object;
    }

    Light* light = nullptr;
    ScriptObjectPtr wrapper = nullptr;
};

TEST_F(LightBindingsTest, ShadowStrengthIsClampedAndAChangedValueWarnsWithTheLight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is stored as 1, the upper end, and not as 0. Values already within 0 to 1, the end 1
    // included, are kept and give no warning.
    const struct {
        float given;
        float stored;
        size_t warnings;
    } cases[] = {{1.5f, 1.0f, 1}, {nan, 1.0f, 1}, {-0.25f, 0.0f, 1}, {0.5f, 0.5f, 0}, {1.0f, 1.0f, 0}};
    for (const auto& c : cases) {
        // Cleared for each case so that the warning count belongs to this value alone.
        reports.Clear();
        Call<void>("Engine.Core.Light::SetShadowStrength", wrapper, c.given);
        EXPECT_EQ(Raised(), "") << c.given;
        EXPECT_EQ(Strength(), c.stored) << c.given;
        EXPECT_EQ(ReportsOfMode(ReportMode::Warning), c.warnings) << c.given;
        if (c.warnings != 0) {
            ASSERT_FALSE(reports.Reports().empty());
            // The warning carries the light's id, which ties it to the object concerned.
            EXPECT_EQ(reports.Reports().back().context, light->GetInstanceId());
        }
    }
    // The table's last case stored 1, so the getter must answer the same.
    EXPECT_EQ(Call<float>("Engine.Core.Light::GetShadowStrength", wrapper), 1.0f);
}

// A value out of range is refused before the receiver is looked at: a destroyed light gets the
// invalid-argument exception too, and a live one keeps its value.
TEST_F(LightBindingsTest, OutOfRangeSettingsRaiseBeforeTheReceiverTest)
{
    ScriptObjectPtr dead = DeadWrapper(lightClass);
    // The cases sit at the edges: resolution accepts -1 to 3, so -2 and 4 fail, and shadow type
    // accepts 2 but neither 3 nor -1.
    const struct {
        const char* setter;
        const char* getter;
        int32_t value;
        bool accepted;
    } cases[] = {
        {"Engine.Core.Light::SetShadowResolution", "Engine.Core.Light::GetShadowResolution", -1, true},
        {"Engine.Core.Light::SetShadowResolution", "Engine.Core.Light::GetShadowResolution", 3, true},
        {"Engine.Core.Light::SetShadowResolution", "Engine.Core.Light::GetShadowResolution", -2, false},
        {"Engine.Core.Light::SetShadowResolution", "Engine.Core.Light::GetShadowResolution", 4, false},
        {"Engine.Core.Light::SetShadowType", "Engine.Core.Light::GetShadowType", 2, true},
        {"Engine.Core.Light::SetShadowType", "Engine.Core.Light::GetShadowType", 3, false},
        {"Engine.Core.Light::SetShadowType", "Engine.Core.Light::GetShadowType", -1, false},
        {"Engine.Core.Light::SetRenderMode", "Engine.Core.Light::GetRenderMode", 1, true},
        {"Engine.Core.Light::SetRenderMode", "Engine.Core.Light::GetRenderMode", 3, false},
    };
    for (const auto& c : cases) {
        // Read anew for each case, because the accepted cases before it have changed the value.
        const int32_t before = Call<int32_t>(c.getter, wrapper);
        Call<void>(c.setter, wrapper, c.value);
        const std::string kind = RaisedKind();
        EXPECT_EQ(kind, c.accepted ? "" : "ArgumentException") << c.setter << " " << c.value;
        EXPECT_EQ(Call<int32_t>(c.getter, wrapper), c.accepted ? c.value : before) << c.setter << " " << c.value;
        Call<void>(c.setter, dead, c.value);
        // The two kinds show the order of the checks: a bad value on a destroyed light names the
        // argument, and a good value gets as far as the missing receiver.
        EXPECT_EQ(RaisedKind(), c.accepted ? "NullReferenceException" : "ArgumentException")
            << c.setter << " " << c.value << " on a destroyed light";
    }
}

TEST_F(LightBindingsTest, BakeResultFlagRangeAndTypeRead)
{
    // True stores the flag of older data, -1, which is no result; only an index is one.
    Call<void>("Engine.Core.Light::SetHasBakeResult", wrapper, int32_t(1));
    EXPECT_EQ(light->GetSharedData()->bakeResultIndex, -1);
    EXPECT_FALSE(Call<bool>("Engine.Core.Light::GetHasBakeResult", wrapper));
    Call<void>("Engine.Core.Light::SetHasBakeResult", wrapper, int32_t(0));
    // False stores -2, so the two flag values stay distinct in the data though both read as no
    // result.
    EXPECT_EQ(light->GetSharedData()->bakeResultIndex, -2);
    // Index 0 is the smallest real index, so the test for a result has to count zero in.
    Call<void>("Engine.Core.Light::SetBakeResultIndex", wrapper, int32_t(0));
    EXPECT_TRUE(Call<bool>("Engine.Core.Light::GetHasBakeResult", wrapper));

    Call<void>("Engine.Core.Light::SetRange", wrapper, std::numeric_limits<float>::quiet_NaN());
    // NaN becomes 0 here, unlike the shadow strength, where it becomes the upper end.
    EXPECT_EQ(light->GetSharedData()->range, 0.0f);
    Call<void>("Engine.Core.Light::SetRange", wrapper, 7.0f);
    EXPECT_EQ(Call<float>("Engine.Core.Light::GetRange", wrapper), 7.0f);

    // An area light answers its computed reach, not the stored range.
    Call<void>("Engine.Core.Light::SetLightType", wrapper, int32_t(LightType::Area));
    Call<void>("Engine.Core.Light::SetIntensity", wrapper, 4.0f);
    // Read after the type and the intensity are set, so that it is the value the getter is due to
    // answer.
    const float areaRange = light->GetSharedData()->areaRange;
    EXPECT_NE(areaRange, 7.0f);
    // The stored range survives the change of type; the getter chooses which of the two to answer.
    EXPECT_EQ(light->GetSharedData()->range, 7.0f);
    EXPECT_EQ(Call<float>("Engine.Core.Light::GetRange", wrapper), areaRange);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Light::GetLightType", wrapper), int32_t(LightType::Area));
}

// A setter copies a block a render job holds: the job keeps the values it took.
TEST_F(LightBindingsTest, SettersLeaveABlockHeldByARenderJobAsItWas)
{
    LightSharedData* held = light->GetSharedData();
    // Stands in for the render job: with a second reference on the block, a setter may not write
    // to it in place.
    held->Retain();
    Call<void>("Engine.Core.Light::SetShadowBias", wrapper, 0.25f);
    Call<void>("Engine.Core.Light::SetCullingMask", wrapper, int32_t(0x10));
    // Compares addresses: the light has moved on to a block of its own, and both new values are
    // found there.
    EXPECT_NE(light->GetSharedData(), held);
    EXPECT_EQ(light->GetSharedData()->shadows.bias, 0.25f);
    EXPECT_EQ(light->GetSharedData()->cullingMask.bits, 0x10u);
    EXPECT_NE(held->shadows.bias, 0.25f);
    // The held block still has a mask with all 32 layers set, as it was before the call.
    EXPECT_EQ(held->cullingMask.bits, 0xFFFFFFFFu);
    // Returns the reference taken above; the block must not be read after this.
    held->Release();
}

TEST_F(LightBindingsTest, GetLightsFindsLinkedLightsOfTheTypeWhoseMaskHasTheLayerBit)
{
    Light* point = MakeLight(LightType::Point);
    // Writes through UnshareData, the native way to get a block that may be changed, with layer 1
    // alone in the mask.
    point->UnshareData()->cullingMask.bits = 1u << 1;
    Light* otherLayer = MakeLight(LightType::Point);
    otherLayer->UnshareData()->cullingMask.bits = 1u << 2;
    light->UnshareData()->cullingMask.bits = 1u << 1;  // a spot light: another type

    // Runs the query and unwraps the result into native pointers, so lights can be compared by
    // identity. A null array is taken as no lights found.
    auto found = [&](int32_t type, int32_t layer) {
        std::vector<NativeObject*> lights;
        ScriptArrayPtr array = Call<ScriptArrayPtr>("Engine.Core.Light::GetLights", type, layer);
        EXPECT_EQ(Raised(), "");
        if (array != nullptr)
            for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
                lights.push_back(ScriptWrapper::NativeObjectOf(ScriptArray::GetRef(array, index)));
        return lights;
    };
    // Layer 33 is layer 1.
    EXPECT_EQ(found(int32_t(LightType::Point), 33), std::vector<NativeObject*>{point});
    // The layer is a bit number, not a mask: 2 means bit 1 << 2, which just the second point light
    // has.
    EXPECT_EQ(found(int32_t(LightType::Point), 2), std::vector<NativeObject*>{otherLayer});
    // A light whose type changed after it was linked is found under its new type.
    point->SetType(int32_t(LightType::Spot));
    // The comparison includes the order: the fixture's light was made first and comes first.
    EXPECT_EQ(found(int32_t(LightType::Spot), 1), (std::vector<NativeObject*>{light, point}));
    EXPECT_TRUE(found(int32_t(LightType::Point), 1).empty());
}

TEST_F(LightBindingsTest, CommandBuffersOfTheFourEvents)
{
    // The test owns this first reference; the counts below are this one plus those of the light
    // and the extra wrappers.
    CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
    ASSERT_NE(buffer, nullptr);
    ScriptObjectPtr bufferWrapper = BufferWrapper(buffer);

    // The event index and a null buffer are refused before anything, a destroyed light too.
    for (int32_t event : {-1, 4}) {
        // The valid events are 0 to 3, so -1 and 4 are the nearest values outside on either side.
        Call<void>("Engine.Core.Light::AddCommandBuffer", wrapper, event, bufferWrapper);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << event;
        Call<ScriptArrayPtr>("Engine.Core.Light::GetCommandBuffers", wrapper, event);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << event;
        Call<void>("Engine.Core.Light::RemoveCommandBuffers", wrapper, event);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << event;
    }
    // The event is valid here, so what is left to refuse is the null buffer and the destroyed
    // light.
    Call<void>("Engine.Core.Light::AddCommandBuffer", DeadWrapper(lightClass), 0, ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The refused calls took no reference and left nothing attached.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Light::GetCommandBufferCount", wrapper), 0);

    // The same buffer may be attached to two events, and each attachment holds a reference: 1 + 2
    // = 3.
    Call<void>("Engine.Core.Light::AddCommandBuffer", wrapper, 3, bufferWrapper);
    Call<void>("Engine.Core.Light::AddCommandBuffer", wrapper, 1, bufferWrapper);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<int32_t>("Engine.Core.Light::GetCommandBufferCount", wrapper), 2);
    EXPECT_EQ(buffer->GetRefCount(), 3);

    // Two reads give distinct wrappers of the same buffer, each with a reference of its own.
    ScriptArrayPtr first = Call<ScriptArrayPtr>("Engine.Core.Light::GetCommandBuffers", wrapper, 3);
    ScriptArrayPtr second = Call<ScriptArrayPtr>("Engine.Core.Light::GetCommandBuffers", wrapper, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(ScriptArray::Length(first), 1u);
    ASSERT_EQ(ScriptArray::Length(second), 1u);
    ScriptObjectPtr a = ScriptArray::GetRef(first, 0), b = ScriptArray::GetRef(second, 0);
    // Distinct wrappers matter because each one releases separately.
    EXPECT_NE(a, b);
    EXPECT_EQ(HandleStyle::RecordWord(a), buffer);
    EXPECT_EQ(HandleStyle::RecordWord(b), buffer);
    // Three from before and one for each of the two new wrappers.
    EXPECT_EQ(buffer->GetRefCount(), 5);
    Call<void>("Engine.Core.CommandBuffer::ReleaseNative", a);
    // Releasing the same wrapper again does nothing: the count goes from 5 to 4, not to 3.
    Call<void>("Engine.Core.CommandBuffer::ReleaseNative", a);
    EXPECT_EQ(buffer->GetRefCount(), 4);
    Call<void>("Engine.Core.CommandBuffer::ReleaseNative", b);

    // Drops event 3 and leaves event 1 attached, so the light's count goes from 2 to 1.
    Call<void>("Engine.Core.Light::RemoveCommandBuffers", wrapper, 3);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Light::GetCommandBufferCount", wrapper), 1);
    Call<void>("Engine.Core.Light::RemoveCommandBuffer", wrapper, 1, bufferWrapper);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Light::GetCommandBufferCount", wrapper), 0);
    // Both attachments and both read wrappers have given back their references, which leaves the
    // test's own.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    Call<void>("Engine.Core.Light::AddCommandBuffer", wrapper, 0, bufferWrapper);
    // Clearing all events at once has to give the reference back just as the single removals did.
    Call<void>("Engine.Core.Light::RemoveAllCommandBuffers", wrapper);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(Raised(), "");
    // Clears the wrapper's word first, so it does not point at a buffer that the last Release may
    // end.
    HandleStyle::SetRecordWord(bufferWrapper, nullptr);
    buffer->Release();
}

TEST_F(LightBindingsTest, EveryEntryIsRegisteredOnceAndADestroyedLightRaises)
{
    // Counts the names over the three tables together, so a name repeated in two different tables
    // is caught as well. Entries with a null name are passed over.
    std::map<std::string, int> names;
    for (auto table : {RenderBindings::LightEntries(), RenderBindings::LightingSettingsEntries(),
                       RenderBindings::LightProbeVolumeEntries()})
        for (const NativeCallBinding& entry : table)
            if (entry.Name() != nullptr)
                ++names[entry.Name()];
    for (const auto& [name, count] : names) {
        EXPECT_EQ(count, 1) << name;
        // Being listed is not enough: the runtime must also find the call under that name.
        EXPECT_NE(fake.FindInternalCall(name.c_str()), nullptr) << name;
    }
    ScriptObjectPtr dead = DeadWrapper(lightClass);
    // A sample of getters, a setter and command buffer calls. The strength of 0.5 is in range, so
    // the exception can come only from the receiver.
    const std::function<void()> calls[] = {
        [&] { Call<float>("Engine.Core.Light::GetIntensity", dead); },
        [&] { Call<void>("Engine.Core.Light::SetShadowStrength", dead, 0.5f); },
        [&] { Call<float>("Engine.Core.Light::GetRange", dead); },
        [&] { Call<void>("Engine.Core.Light::RemoveAllCommandBuffers", dead); },
        [&] { Call<int32_t>("Engine.Core.Light::GetCommandBufferCount", dead); },
    };
    for (const auto& call : calls) {
        call();
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
    }
}

}  // namespace
