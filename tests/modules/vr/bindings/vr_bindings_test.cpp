// The VR calls for scripts on the fake runtime, through their registered addresses: the table,
// every answer without a device, the answers of an active device, the show-device-view set of
// the current value, and the requests for other devices (an empty list, null elements). The
// supported device list needs the runtime's string class: the Mono cases read it.

#include "modules/vr/bindings/vr_bindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "modules/vr/vr_tracking.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

// Calls go through the addresses the engine registered with the fake runtime, not straight to the
// C++ functions, so a wrong name or table entry fails here too.
class VRBindingsTest : public VRTest {
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // The fake has to be in place before RegisterAll, which hands it the addresses that Call
        // looks up later.
        ASSERT_TRUE(fake.Install());
        registered = VRBindings::RegisterAll();
    }

    // The function type is built from the arguments exactly as passed, and the cast checks
    // nothing. Each argument must therefore have the registered function's own parameter type:
    // 0.5f and not 0.5, an int32_t and not the enum, a typed null array and not a bare nullptr.
    template <class Result, class... Arguments>
    Result Call(const char* call, Arguments... arguments)
    {
        const std::string name = std::string(VRBindings::ClassName) + "::" + call;
        const void* address = fake.FindInternalCall(name.c_str());
        EXPECT_NE(address, nullptr) << name << " is not registered";
        using Function = Result (*)(Arguments...);
        // An unknown name has already failed the test; returning a neutral value keeps the run
        // going instead of jumping to a null address.
        if (address == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    std::string CallText(const char* call)
    {
        ScriptStringPtr text = Call<ScriptStringPtr>(call);
        EXPECT_NE(text, nullptr) << call << " answers a string, never null";
        // A null answer becomes a text of its own, so it can't pass for the empty string that
        // several tests expect.
        return text != nullptr ? ScriptString::ToStdString(text) : "<null>";
    }
    ScriptArrayPtr Names(std::initializer_list<const char*> names)
    {
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("String"), 8, names.size());
        uintptr_t index = 0;
        // A null name keeps its slot as a null element, so the engine sees the array at its full
        // length with gaps in it.
        for (const char* name : names)
            ScriptArray::SetRef(array, index++, name != nullptr ? ScriptString::NewFromUtf8(name) : nullptr);
        return array;
    }
    void ExpectNoException()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        EXPECT_EQ(exception, nullptr) << (exception != nullptr ? fake.ExceptionMessage(exception) : "");
    }

    // Brings up one active device called "Rec". The table is filled before the manager starts,
    // with values a neutral answer can't give, so tests can tell a forwarded value from a default.
    VRDevice& Start()
    {
        VRDeviceInterface& table = RecordingVRProvider::Of(0).table;
        table.refreshRate = 72.0f;
        table.frameTimingValue = 11.5f;
        table.nativePointer = &table;
        std::snprintf(table.modelName, sizeof(table.modelName), "Model R");
        Configure({"Rec"});
        StartManager({RecordingVRProvider::Record("Rec")});
        VRManager::EnsureDeviceLoaded();
        VRDevice* device = VRManager::GetCurrentDevice();
        EXPECT_NE(device, nullptr);
        // Loading the device logs events of its own. Dropping them lets a test compare the whole
        // log with what its own calls caused.
        RecordingVRProvider::Events().clear();
        return *device;
    }

    ScriptFakeRuntime fake;
    uint32_t registered = 0;
};

TEST_F(VRBindingsTest, TheTableRegistersEveryCallUnderTheVRClass)
{
    EXPECT_EQ(registered, 22u);
    // The table ends with an entry whose name is null, which makes 23 entries for 22 calls. The
    // loop below stops short of it.
    EXPECT_EQ(VRBindings::Entries().size(), 23u);
    EXPECT_EQ(VRBindings::Entries().back().Name(), nullptr);
    for (const NativeCallBinding& entry : VRBindings::Entries().first(22))
        EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
}

TEST_F(VRBindingsTest, WithoutADeviceEveryGetterIsNeutralAndTheSettersDoNothing)
{
    // Runs once with no manager at all and once with a manager that has no providers; both must
    // give the same answers.
    for (const bool withManager : {false, true}) {
        if (withManager)
            StartManager({});
        EXPECT_FALSE(Call<bool>("GetEnabled"));
        EXPECT_FALSE(Call<bool>("IsActive"));
        EXPECT_FALSE(Call<bool>("GetShowDeviceView"));
        EXPECT_FALSE(Call<bool>("IsPresent"));
        EXPECT_EQ(Call<float>("GetEyeTextureScale"), 0.0f);
        EXPECT_EQ(Call<float>("GetViewportScale"), 0.0f);
        EXPECT_EQ(Call<float>("GetRefreshRate"), 0.0f);
        EXPECT_EQ(Call<float>("GetFrameTimingValue"), 0.0f);
        EXPECT_EQ(Call<int32_t>("GetEyeTextureWidth"), 0);
        EXPECT_EQ(Call<int32_t>("GetEyeTextureHeight"), 0);
        // Starts as a non-null pointer, so the check fails if the call leaves it unwritten.
        void* native = this;
        Call<void>("GetNativePtr", &native);
        EXPECT_EQ(native, nullptr);
        EXPECT_EQ(CallText("GetLoadedDeviceName"), "");
        EXPECT_EQ(CallText("GetModel"), "");
        // Position and rotation start away from the expected zero vector and identity, which
        // proves that the calls write their outputs even without a device.
        Vector3f position(5.0f, 5.0f, 5.0f);
        Quaternionf rotation(1.0f, 1.0f, 1.0f, 0.0f);
        Call<void>("GetNodeLocalPosition", int32_t(VRNodeType::Head), &position);
        Call<void>("GetNodeLocalRotation", int32_t(VRNodeType::Head), &rotation);
        EXPECT_EQ(position.x, 0.0f);
        EXPECT_EQ(position.z, 0.0f);
        EXPECT_EQ(rotation.x, 0.0f);
        EXPECT_EQ(rotation.w, 1.0f);
        // The setters have no answer to check. What counts is that none of them creates a device,
        // raises an exception or, as checked after both rounds, sends an event.
        Call<void>("SetEnabled", true);
        Call<void>("SetShowDeviceView", false);
        Call<void>("SetEyeTextureScale", 1.5f);
        Call<void>("SetViewportScale", 0.5f);
        Call<void>("Recenter");
        EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr) << withManager;
        ExpectNoException();
    }
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
}

TEST_F(VRBindingsTest, AnActiveDeviceAnswersThroughItsInterface)
{
    VRDevice& device = Start();
    ASSERT_TRUE(device.IsActive());
    EXPECT_TRUE(Call<bool>("GetEnabled"));
    EXPECT_TRUE(Call<bool>("IsActive"));
    EXPECT_TRUE(Call<bool>("IsPresent"));
    EXPECT_TRUE(Call<bool>("GetShowDeviceView"));
    EXPECT_EQ(Call<float>("GetEyeTextureScale"), 1.0f);
    EXPECT_EQ(Call<float>("GetRefreshRate"), 72.0f);
    EXPECT_EQ(Call<float>("GetFrameTimingValue"), 11.5f);
    EXPECT_EQ(Call<int32_t>("GetEyeTextureWidth"), device.GetEyeTextureWidth());
    void* native = nullptr;
    Call<void>("GetNativePtr", &native);
    EXPECT_EQ(native, &RecordingVRProvider::Of(0).table);
    EXPECT_EQ(CallText("GetLoadedDeviceName"), "Rec");
    EXPECT_EQ(CallText("GetModel"), "Model R");

    Call<void>("SetViewportScale", 0.5f);
    EXPECT_FLOAT_EQ(device.GetViewportScale(), 0.5f);
    // NaN compares false with everything, so a check written as "below the minimum or above the
    // maximum" would let it through. The scale has to stay at 1.
    Call<void>("SetEyeTextureScale", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(device.GetEyeTextureScale(), 1.0f) << "NaN is refused like a value out of range";
    Call<void>("Recenter");
    // The log holds the recenter alone, so neither scale call sent an event.
    EXPECT_EQ(RecordingVRProvider::EventTypes(), (std::vector<int32_t>{int32_t(VREvent::Recenter)}));

    // A stopped device keeps its values but no longer answers from its interface.
    Call<void>("SetEnabled", false);
    EXPECT_FALSE(Call<bool>("IsActive"));
    EXPECT_EQ(Call<float>("GetRefreshRate"), 0.0f);
    // native still holds the table's address from the call above, so null here means the call
    // overwrote it.
    Call<void>("GetNativePtr", &native);
    EXPECT_EQ(native, nullptr);
    ExpectNoException();
}

TEST_F(VRBindingsTest, ShowingTheCurrentDeviceViewSendsNoEventButClearsTheScreen)
{
    VRDevice& device = Start();
    // The flag must be clear beforehand, or finding it set after the call would prove nothing.
    ASSERT_FALSE(device.ClearPending());
    // The view is already shown at this point, so this sets the value it has. The screen clear is
    // still requested, but no change is announced.
    Call<void>("SetShowDeviceView", true);
    EXPECT_TRUE(device.ClearPending());
    EXPECT_TRUE(RecordingVRProvider::Events().empty());
    Call<void>("SetShowDeviceView", false);
    EXPECT_FALSE(Call<bool>("GetShowDeviceView"));
    // A real change is logged once, with the new value 0 as its argument.
    EXPECT_EQ(RecordingVRProvider::Events(),
              (std::vector<RecordingVRProvider::Logged>{{int32_t(VREvent::ShowDeviceViewChanged), 0u}}));
}

TEST_F(VRBindingsTest, AnEmptyListDestroysTheDeviceOnTheNextFrameAndLeavesNone)
{
    Start();
    Call<void>("LoadDeviceByName", Names({}));
    EXPECT_NE(VRManager::GetCurrentDevice(), nullptr) << "performed on the next frame";
    // The call just records the request; the device stays usable until Update performs it, so a
    // script can't lose it in the middle of a frame.
    EXPECT_TRUE(VRManager::Instance()->IsLoadPending());
    VRManager::Update();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    EXPECT_EQ(CallText("GetLoadedDeviceName"), "");
    // The manager stores the name for no device, while scripts get an empty string for the same
    // state.
    EXPECT_EQ(std::string(VRManager::Instance()->GetLoadedName().c_str()), VRSettings::NoneDeviceName);
    // A second frame shows that the empty state lasts and the configured "Rec" is not loaded
    // again.
    VRManager::Update();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    ExpectNoException();
}

TEST_F(VRBindingsTest, NullNamesAreSkippedAndTheRequestKeepsTheEnabledState)
{
    VRDevice& device = Start();
    // Disabled before the request, because the request takes this state along for the device it
    // loads.
    device.SetEnabled(false);
    // Start has already initialised the device once. From zero, the count below covers this
    // request alone.
    RecordingVRProvider::Of(0).initialiseCalls = 0;
    // The names are tried in order: the nulls are skipped, "Missing" matches no provider, and
    // "rec" finds "Rec" because case is ignored.
    Call<void>("LoadDeviceByName", Names({nullptr, "Missing", nullptr, "rec"}));
    VRManager::Update();
    // The device is fetched again, since the reference from before the request may no longer be
    // valid after Update.
    VRDevice* loaded = VRManager::GetCurrentDevice();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RecordingVRProvider::Of(0).initialiseCalls, 1);
    EXPECT_FALSE(loaded->IsEnabled()) << "the request carried the device's enabled byte";
    Call<void>("LoadDeviceByName", ScriptArrayPtr(nullptr));
    VRManager::Update();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr) << "a null array asks for no device";
    ExpectNoException();
}

}  // namespace
