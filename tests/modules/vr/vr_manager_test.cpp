// Device selection: the device list from the project and the command line, the walk over it,
// the none device, requests held back on the null graphics device, and script requests that
// always replace the current device.

#include "modules/vr/vr_manager.h"

#include <gtest/gtest.h>

#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

// Judges selection by how often each provider was asked to initialise and by which device is
// current afterwards. The counts are static and go on through a Destroy within one test, so later
// expectations build on earlier ones.
class VRManagerTest : public VRTest {
protected:
    // Registers both providers but loads neither. A has index 0 and B index 1, so each can refuse
    // or be absent on its own.
    void StartAB()
    {
        Configure({"A", "B"});
        StartManager({RecordingVRProvider::Record("A", 0), RecordingVRProvider::Record("B", 1)});
    }
    static int32_t Initialised(int32_t index) { return RecordingVRProvider::Of(index).initialiseCalls; }
};

TEST_F(VRManagerTest, TheDeviceListComesFromTheProjectOrTheCommandLine)
{
    // With empty project settings the command line is not looked at and the list is the none
    // device. Otherwise the option replaces the list: its order counts, empty entries between
    // commas are skipped, and commas alone leave no names at all. The option without a value
    // changes nothing.
    const struct {
        std::vector<std::string> settings;
        std::vector<std::string> arguments;
        std::vector<std::string> list;
    } cases[] = {
        {{}, {"-vr-devices", "A"}, {VRSettings::NoneDeviceName}},
        {{"A", "B"}, {}, {"A", "B"}},
        {{"A", "B"}, {"-vr-devices", "B"}, {"B"}},
        {{"A", "B"}, {"-vr-devices", "B,,A"}, {"B", "A"}},
        {{"A", "B"}, {"-vr-devices", ",,"}, {}},
        {{"A", "B"}, {"-vr-devices"}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        // Settings and arguments both outlast a case, so each case sets the two again, even when
        // one of them is empty.
        Configure(c.settings);
        ParseCommandLine(c.arguments);
        std::vector<std::string> list;
        for (const CoreString& name : VRManager::BuildDeviceList())
            list.emplace_back(name.c_str());
        EXPECT_EQ(list, c.list) << (c.arguments.size() > 1 ? c.arguments[1] : "no option");
        // An empty list gives an empty name, not the name of the none device.
        EXPECT_EQ(std::string(VRManager::FirstConfiguredName().c_str()), c.list.empty() ? "" : c.list.front());
    }
}

TEST_F(VRManagerTest, SelectionTriesTheListedNamesInOrder)
{
    // Empty settings: the none device, and no VRDevice.
    Configure({});
    VRManager::Create();
    VRManager::InitialiseDevices();
    VRManager::EnsureDeviceLoaded();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    VRManager::Destroy();

    // Only B on the command line: A is never tried.
    StartAB();
    // The arguments are read when the device is loaded, so they may come after the manager was
    // started.
    ParseCommandLine({"-vr-devices", "B"});
    VRManager::EnsureDeviceLoaded();
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    EXPECT_EQ(VRManager::GetCurrentDevice()->GetDeviceName(), "B");
    EXPECT_EQ(Initialised(0), 0);
    EXPECT_EQ(Initialised(1), 1);
    VRManager::Destroy();

    // Only commas: no names, nothing loaded.
    StartAB();
    ParseCommandLine({"-vr-devices", ",,"});
    VRManager::EnsureDeviceLoaded();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    // Still the one call from the part before: an empty list tries nobody.
    EXPECT_EQ(Initialised(1), 1);
    VRManager::Destroy();

    // A refuses: it is destroyed and B becomes current.
    ParseCommandLine({});
    // Has to be set before the load, as the answer is given during initialise.
    RecordingVRProvider::Of(0).accepts = false;
    StartAB();
    VRManager::EnsureDeviceLoaded();
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    EXPECT_EQ(VRManager::GetCurrentDevice()->GetDeviceName(), "B");
    // A was asked exactly once before the walk went on to B.
    EXPECT_EQ(Initialised(0), 1);
    EXPECT_TRUE(VRManager::Instance()->IsLoaded());
    EXPECT_EQ(VRManager::Instance()->GetLoadedName(), "B");
}

TEST_F(VRManagerTest, InitialiseDevicesCreatesTheFirstDeviceWithoutStartingIt)
{
    StartAB();
    VRManager::InitialiseDevices();
    VRDevice* device = VRManager::GetCurrentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceName(), "A");
    // Creating a device does not call its provider's initialise, so at this point the device
    // exists but is not loaded.
    EXPECT_EQ(Initialised(0), 0);
    EXPECT_FALSE(VRManager::Instance()->IsLoaded());
    // The first scene's start initialises that same device and starts it.
    VRManager::EnsureDeviceLoaded();
    // The device made earlier is taken over, not replaced, so pointers to it stay good across the
    // first start.
    EXPECT_EQ(VRManager::GetCurrentDevice(), device);
    EXPECT_EQ(Initialised(0), 1);
    EXPECT_TRUE(device->IsActive());
}

TEST_F(VRManagerTest, ARequestForTheNoneDeviceDestroysTheCurrentOneAndMakesNone)
{
    Configure({"A", VRSettings::NoneDeviceName});
    VRManager::Create();
    VRManager::InitialiseDevices();
    VRProviderRegistry::Interface().addProvider(RecordingVRProvider::Record("A"));
    VRManager::EnsureDeviceLoaded();
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    // The none device always succeeds, so the walk ends at the first name and the A behind it is
    // never tried; the count of 1 below shows that.
    VRManager::RequestLoad({VRSettings::NoneDeviceName, "A"}, true);
    VRManager::Update();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    // Having no device is a finished request here, not a failed one, so it is not repeated in the
    // next frame.
    EXPECT_FALSE(VRManager::Instance()->IsLoadPending());
    EXPECT_EQ(VRManager::Instance()->GetLoadedName(), VRSettings::NoneDeviceName);
    EXPECT_EQ(Initialised(0), 1);
}

TEST_F(VRManagerTest, ARequestWaitsWhileTheGraphicsDeviceIsTheNullOne)
{
    StartAB();
    UseGraphicsKind(GraphicsDeviceType::Null);
    // The second argument asks for the device to be enabled once it has loaded.
    VRManager::RequestLoad({"B"}, true);
    // Updating twice shows that the request is kept from frame to frame and not dropped after the
    // first look.
    VRManager::Update();
    VRManager::Update();
    EXPECT_TRUE(VRManager::Instance()->IsLoadPending());
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    // Nothing is requested anew: the waiting request goes through at the first update with a
    // usable graphics device.
    UseGraphicsKind(GraphicsDeviceType::OpenGLFamilyLevel2);
    VRManager::Update();
    EXPECT_FALSE(VRManager::Instance()->IsLoadPending());
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    EXPECT_TRUE(VRManager::GetCurrentDevice()->IsActive()) << "enable after load starts it";
}

TEST_F(VRManagerTest, AScriptRequestReplacesTheDeviceEvenForTheSameName)
{
    StartAB();
    VRManager::EnsureDeviceLoaded();
    ASSERT_NE(VRManager::GetCurrentDevice(), nullptr);
    RecordingVRProvider::Events().clear();
    VRManager::RequestLoad({"A"}, true);
    VRManager::Update();
    // One call for the first load and one for the request, although the name is the same.
    EXPECT_EQ(Initialised(0), 2);
    const std::vector<int32_t> types = RecordingVRProvider::EventTypes();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), int32_t(VREvent::RenderingStopped)) << "the old device stops and shuts down first";
    EXPECT_NE(std::find(types.begin(), types.end(), int32_t(VREvent::Shutdown)), types.end());
    // Fetched again, because the request destroyed the earlier device and a kept pointer to it
    // would dangle.
    EXPECT_TRUE(VRManager::GetCurrentDevice()->IsActive());
}

TEST_F(VRManagerTest, AFailedRequestIsTriedAgainEveryFrame)
{
    StartAB();
    RecordingVRProvider::Of(1).accepts = false;
    VRManager::RequestLoad({"B"}, true);
    // Each update makes one full attempt: B is created, refuses and is dropped, which gives two
    // initialise calls after two updates. The request ends only when a load succeeds.
    VRManager::Update();
    VRManager::Update();
    EXPECT_EQ(Initialised(1), 2);
    EXPECT_TRUE(VRManager::Instance()->IsLoadPending());
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
}

TEST_F(VRManagerTest, APluginRegisteringWhileADeviceRunsChangesNothingUntilTheNextSelection)
{
    StartAB();
    VRManager::EnsureDeviceLoaded();
    VRDevice* device = VRManager::GetCurrentDevice();
    ASSERT_NE(device, nullptr);
    // The same name again moves the list's records; the device keeps the record it was built on.
    VRProviderRegistry::Interface().addProvider(RecordingVRProvider::Record("a", 1));
    // Names are compared without regard to case, so "a" takes the place of "A". The old record
    // goes out and the new one is added at the end, which moves B to the front.
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"B", "a"}));
    EXPECT_STREQ(device->GetProvider().name, "A");
    // The new record's provider now reports no headset. A device that followed the list instead of
    // its own record would go inactive at the update below.
    RecordingVRProvider::Of(1).present = false;
    VRManager::Update();
    EXPECT_TRUE(device->IsActive()) << "presence is still asked of the first provider";
    EXPECT_EQ(VRManager::GetCurrentDevice(), device);
}

}  // namespace
