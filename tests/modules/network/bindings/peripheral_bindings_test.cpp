// The peripheral and synchronisation calls for scripts on the fake runtime, through their
// registered addresses: the two tables, every call with the feature off, script-fed values,
// kind checks, look-up order, run-time devices, and that no call raises a script exception.

#include "modules/network/bindings/peripheral_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/bindings/cluster_sync_bindings.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "objects/global_manager_table.h"
#include "tests/modules/network/peripheral/peripheral_fixture.h"
#include "tests/scripting/script_world_fixture.h"

namespace {

constexpr const char* Peripherals = "Engine.Core.Peripherals::";

class PeripheralBindingsTest : public ScriptWorldTest {
protected:
    // The manager is made here but not installed, so each test chooses how much of the feature is
    // switched on.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both tables are registered and their counts added, because the tests check the sum.
        registered = PeripheralBindings::RegisterAll() + ClusterSyncBindings::RegisterAll();
        manager = static_cast<VrpnDeviceManager*>(
            ProduceObject(&VrpnDeviceManager::typeRecord, 0, Label50, CreateMode::Normal));
        manager->Configured().reserve(4);
    }
    // The global node and manager slot are cleared before their targets go: the node is a member
    // of this fixture and the manager is destroyed two lines on. Clearing also does no harm in
    // tests that never set them.
    void TearDown() override
    {
        SetFrameSyncNode(nullptr);
        SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(manager);
        ScriptWorldTest::TearDown();
    }
    // SetUp produces an object of this class, so its type has to be registered with the others
    // first.
    void RegisterMoreClasses() override { VrpnDeviceManager::RegisterClass(); }

    // The calls work only with both the manager and the synchronisation node in place. Setting one
    // alone leaves the feature off.
    void Enable()
    {
        SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, manager);
        SetFrameSyncNode(&node);
    }

    // The argument types are deduced and become the signature the address is called with, so they
    // must match the native function exactly: 9.0f for a float, true for a bool, and a typed null
    // pointer where a pointer is meant.
    template <class Result, class... Arguments>
    Result Call(const char* call, Arguments... arguments)
    {
        const std::string name = std::string(Peripherals) + call;
        const void* address = fake.FindInternalCall(name.c_str());
        EXPECT_NE(address, nullptr) << name << " is not registered";
        using Function = Result (*)(Arguments...);
        if (address == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        return reinterpret_cast<Function>(const_cast<void*>(address))(arguments...);
    }
    static ScriptStringArg Text(const char* text)
    {
        ScriptStringArg argument;
        argument.Set(ScriptString::NewFromUtf8(text));
        return argument;
    }
    // An untaken exception stays pending, so one check at the end of a group covers all the calls
    // before it.
    void ExpectNoException()
    {
        ScriptExceptionPtr exception = fake.TakePendingException();
        EXPECT_EQ(exception, nullptr) << (exception != nullptr ? fake.ExceptionMessage(exception) : "");
    }

    uint32_t registered = 0;
    VrpnDeviceManager* manager = nullptr;
    FixedSyncNode node{true, true};
};

TEST_F(PeripheralBindingsTest, BothTablesRegisterEveryCall)
{
    // 15 is the sum of both tables, so a call added to either one changes it.
    EXPECT_EQ(registered, 15u);
    // Looked up directly because Call puts the Peripherals prefix in front, and this name belongs
    // to another class.
    EXPECT_NE(fake.FindInternalCall("Engine.Core.ClusterSync::IsMaster"), nullptr);
}

TEST_F(PeripheralBindingsTest, WithTheFeatureOffGettersAnswerDefaultsAndSettersDoNothing)
{
    // The manager exists but the synchronisation node does not: the switch is off.
    SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, manager);
    // The device exists and holds 2.0, so an answer of 0.0 can come only from the switch and not
    // from a name that was not found.
    VrpnDevice fed;
    fed.name = "fed";
    fed.kind = int32_t(VrpnDeviceKind::ScriptFed);
    fed.analog = 2.0f;
    manager->Configured().push_back(fed);
    EXPECT_EQ(Call<float>("GetAnalog", Text("fed")), 0.0f);
    EXPECT_FALSE(Call<bool>("GetButton", Text("fed")));
    // Starts away from zero, so a getter that returned without writing its output would be
    // noticed.
    Vector3f position(5.0f, 5.0f, 5.0f);
    Call<void>("GetTrackerPosition", Text("fed"), &position);
    EXPECT_EQ(position.x, 0.0f);
    // The default rotation is the identity (0, 0, 0, 1). Starting with x at 1 and w at 0 makes
    // both checks depend on a real write.
    Quaternionf rotation(1.0f, 1.0f, 1.0f, 0.0f);
    Call<void>("GetTrackerRotation", Text("fed"), &rotation);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.x, 0.0f);
    Call<void>("SetAnalog", Text("fed"), 9.0f);
    EXPECT_EQ(manager->Configured()[0].analog, 2.0f);
    EXPECT_FALSE(Call<bool>("AddDevice", Text("new"), Text("Dev"), Text(""), 0, 3));
    EXPECT_FALSE(Call<bool>("ChangeDevice", Text("new"), Text("Dev"), Text(""), 0, 3));
    EXPECT_FALSE(Call<bool>("IsConnected", Text("fed")));
    EXPECT_TRUE(manager->Added().empty());
    ExpectNoException();
}

TEST_F(PeripheralBindingsTest, ScriptsFeedScriptFedDevicesOnly)
{
    Enable();
    // The last argument is the device kind, and 3 gives a device that takes its values from
    // scripts.
    ASSERT_TRUE(Call<bool>("AddDevice", Text("fed"), Text("Anything"), Text(""), 0, 3));
    ASSERT_TRUE(Call<bool>("AddDevice", Text("stick"), Text("Other"), Text(""), 0, 3));
    // The project names a device of the same name afterwards: it is the one found.
    VrpnDevice analog;
    analog.name = "stick";
    analog.kind = int32_t(VrpnDeviceKind::Analog);
    analog.analog = 0.5f;
    manager->Configured().push_back(analog);
    // The name is already taken, so the add is refused with false and without an exception.
    EXPECT_FALSE(Call<bool>("AddDevice", Text("stick"), Text("Other"), Text(""), 0, 3));
    ExpectNoException();

    Call<void>("SetAnalog", Text("fed"), 3.5f);
    Call<void>("SetButton", Text("fed"), true);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // Already of unit length, as 0.36 + 0.64 is 1, so the rotation read back can be compared
    // exactly.
    const Quaternionf rotation(0.0f, 0.6f, 0.0f, 0.8f);
    Call<void>("SetTrackerPosition", Text("fed"), &position);
    Call<void>("SetTrackerRotation", Text("fed"), &rotation);
    EXPECT_EQ(Call<float>("GetAnalog", Text("fed")), 3.5f);
    EXPECT_TRUE(Call<bool>("GetButton", Text("fed")));
    Vector3f readPosition;
    Quaternionf readRotation;
    Call<void>("GetTrackerPosition", Text("fed"), &readPosition);
    Call<void>("GetTrackerRotation", Text("fed"), &readRotation);
    EXPECT_EQ(readPosition.z, 3.0f);
    EXPECT_EQ(readRotation.y, 0.6f);

    // A kind-1 device keeps what its refresh copies; the name in both lists is the configured one.
    Call<void>("SetAnalog", Text("stick"), 9.0f);
    // 0.5 proves two things at once: the configured device is found before the added script-fed
    // one, and the write of 9.0 was ignored. Either mistake could have given 9.0 or 0.0.
    EXPECT_EQ(Call<float>("GetAnalog", Text("stick")), 0.5f);
    // "fed" exists only among the added devices, so it may change, here from kind 3 to kind 0.
    // "stick" resolves to the configured device, which scripts cannot change.
    EXPECT_TRUE(Call<bool>("ChangeDevice", Text("fed"), Text("Pad"), Text(""), 2, 0));
    EXPECT_EQ(manager->Added()[0].kind, 0);
    EXPECT_FALSE(Call<bool>("ChangeDevice", Text("stick"), Text("Pad"), Text(""), 2, 0));
    EXPECT_FALSE(Call<bool>("IsConnected", Text("stick")));

    // Unknown and null names read defaults and change nothing.
    EXPECT_EQ(Call<float>("GetAnalog", Text("nobody")), 0.0f);
    EXPECT_EQ(Call<float>("GetAnalog", ScriptStringArg{}), 0.0f);
    Call<void>("SetAnalog", ScriptStringArg{}, 1.0f);
    // A null output pointer must be tolerated. The cast is needed because a bare nullptr would be
    // deduced as std::nullptr_t and give the wrong signature.
    Call<void>("GetTrackerPosition", Text("fed"), static_cast<Vector3f*>(nullptr));
    ExpectNoException();
}

}  // namespace
