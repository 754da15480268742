// Choosing and creating the real device: the options, the project's list and the fallbacks,
// through a creation entry that logs what it is asked for and answers only the types a test
// allows; what creation registers (and what the secondary flag leaves out); frame hook 61.

#include "graphics/graphics_api_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/device_support.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/type_registry.h"
#include "runtime/frame_hook_table.h"
#include "runtime/project_settings.h"
#include "runtime/runtime_service_slots.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// ---- The recording creation entry ---------------------------------------------------------

struct CreationRequest {
    // Held as a plain number so that the expected lists can be written with bare integers.
    int32_t type;
    uint32_t flags;
    // Lets a test compare the whole log, order and flags included, with one expected vector.
    bool operator==(const CreationRequest&) const = default;
};

// The creation entry is a plain function and cannot capture a fixture, so its log and its allowed
// types are function statics. They outlive a test, which is why SetUp clears both.
std::vector<CreationRequest>& Requests()
{
    static std::vector<CreationRequest> requests;
    return requests;
}
std::set<int32_t>& AllowedTypes()
{
    static std::set<int32_t> allowed;
    return allowed;
}

// The request is logged before the answer is chosen, so refused types appear in the log too. Null
// stands for a device that could not be created, which is what sends the selection on to its
// fallbacks.
GraphicsDevice* RecordingEntry(GraphicsDeviceType type, uint32_t flags)
{
    Requests().push_back(CreationRequest{static_cast<int32_t>(type), flags});
    return AllowedTypes().count(static_cast<int32_t>(type)) != 0 ? CreateRecordingGraphicsDevice(type) : nullptr;
}

// The list number indexes the array unchecked, so it must be from 0 to 63.
int32_t& CallbackCount(int32_t list)
{
    static int32_t counts[64] = {};
    return counts[list];
}
// A callback gets no argument that tells its list, so each of the two lists has its own function.
void CountList11() { ++CallbackCount(11); }
void CountList14() { ++CallbackCount(14); }

// The threading bits this machine gives when no threading option is present.
uint32_t DefaultThreading()
{
    // Computed at run time because the result depends on the processor count and on whether the
    // process is interactive; a fixed number would fail on some machines.
    return GraphicsThreadingFlags(GraphicsApiSelection::NoThreadingMode, std::thread::hardware_concurrency(),
                                  CommandLine::IsInteractive());
}

class GraphicsApiSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OpenGL tests destroy their devices directly, which leaves the process's id maps made:
        // the checks here start from none.
        DestroyRealGraphicsDevice();
        // The type registry stage is reached before ProduceObject makes the configuration from its
        // type record.
        EngineTestStartupOptions options;
        options.libraries = {RuntimeTestLibrary()};
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        configuration = static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // CreateGraphicsDevice gets no list as an argument; the project's list reaches it through
        // this global slot.
        SetGlobalManager(BuildConfiguration::Slot, configuration);
        // From here on a creation request goes to the recording entry and no real back end is
        // started.
        SetGraphicsDeviceCreationEntry(&RecordingEntry);
        CallbackCount(11) = 0;
        CallbackCount(14) = 0;
        Requests().clear();
        AllowedTypes().clear();
        // Registered after the counters were zeroed, so a count of 1 in a test means one raise
        // during that test.
        GlobalCallbacks::Get().Register<GlobalList::DeviceAboutToBeCreated>(&CountList11);
        GlobalCallbacks::Get().Register<GlobalList::GraphicsCapsReady>(&CountList14);
    }

    void TearDown() override
    {
        // The callback table belongs to the process, so both functions are taken out again; left
        // in, they would be registered once more by the next SetUp.
        GlobalCallbacks::Get().Unregister<GlobalList::DeviceAboutToBeCreated>(&CountList11);
        GlobalCallbacks::Get().Unregister<GlobalList::GraphicsCapsReady>(&CountList14);
        // Covers the tests that end with their device still alive, and does no harm to those that
        // destroyed it themselves.
        DestroyRealGraphicsDevice();
        SetGraphicsDeviceCreationEntry(nullptr);
        // The command line holds the fixture's texts, and the selection what it read of them; a
        // device made registered its frame hook in the process's table.
        CommandLine::Parse(0, nullptr);
        ResetGraphicsApiSelection();
        FrameHookTable::Get().SetHook(FrameHookSlot::GraphicsDeviceFrame, nullptr);
        startup.Stop();
    }

    // Parses "program" and the arguments, then reads the graphics options.
    void CommandLineIs(std::vector<std::string> arguments)
    {
        // The texts move into a member because the command line keeps pointers to them after this
        // method returns.
        argumentTexts = std::move(arguments);
        // The program name goes in before any pointer is taken: inserting moves the strings, which
        // would leave earlier c_str results dangling.
        argumentTexts.insert(argumentTexts.begin(), "program");
        argv.clear();
        for (const std::string& text : argumentTexts)
            argv.push_back(text.c_str());
        CommandLine::Parse(static_cast<int32_t>(argv.size()), argv.data());
        // Parsing alone does not change the selection; the options are read from the parsed line
        // in this second step, so the order of the two calls matters.
        SelectGraphicsApiFromCommandLine();
    }

    void ProjectListIs(std::initializer_list<int32_t> types)
    {
        // Emptied first so that a call replaces the list. The order of the types is kept, since it
        // is the order in which they are tried.
        configuration->graphicsApis.Resize(0);
        for (int32_t type : types)
            configuration->graphicsApis.PushBack(type);
    }

    EngineTestStartup startup;
    BuildConfiguration* configuration = nullptr;
    std::vector<std::string> argumentTexts;
    // Points into argumentTexts, so it must be rebuilt whenever that vector changes, as
    // CommandLineIs does.
    std::vector<const char*> argv;
};

// AllowedTypes stays empty, so all requests are refused and the log shows the full chain of
// attempts.
TEST_F(GraphicsApiSelectionTest, WithoutAnOptionTheListThenTypeTwoThenTypeOneAreTriedAndFailureIsFatal)
{
    CommandLineIs({});
    ProjectListIs({17, 9});
    ReportCapture capture;
    EXPECT_EQ(CreateGraphicsDevice(0), nullptr);
    const uint32_t base = DefaultThreading();
    // The list {17, 9} comes first in its own order, then 2, then 1. Type 9 is one of the types
    // that take bit 2, so its flags have 4 added while the other three requests carry the base
    // value.
    EXPECT_EQ(Requests(), (std::vector<CreationRequest>{{17, base}, {9, base | 4}, {2, base}, {1, base}}));
    EXPECT_EQ(capture.CountContaining({NoGraphicsDeviceMessage}), 1u);
    EXPECT_FALSE(HasGraphicsDevice());
}

TEST_F(GraphicsApiSelectionTest, RequestedTypesAgainstTheProjectList)
{
    struct Case {
        std::vector<std::string> options;
        std::initializer_list<int32_t> list;
        int32_t allowed;
        std::vector<int32_t> expectedTypes;  // the types asked for, in order
        size_t expectedErrors;
        bool expectDevice;
    };
    // In the last row type 2 is listed but refused, so the fallback walks the list from its start
    // and asks for 2 again before 17. In the override row 21 is refused, still counts one error,
    // and the list then gives 17.
    const Case cases[] = {
        // Type 18 counts as listed when type 2 is.
        {{"-api-type-18"}, {2}, 18, {18}, 0, true},
        // Type 4 is never looked up in the list.
        {{"-null-graphics"}, {}, 4, {4}, 0, true},
        // Missing from the list: one error and no fallback.
        {{"-api21-device"}, {17}, 17, {}, 1, false},
        // With the override option the requested type is still tried, then the fallbacks.
        {{"-api21-device", "-ignore-project-api-list"}, {17}, 17, {21, 17}, 1, true},
        // A listed type that fails falls back to the list.
        {{"-api-type-02"}, {2, 17}, 17, {2, 2, 17}, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options[0]);
        CommandLineIs(test.options);
        ProjectListIs(test.list);
        // The log and the allowed set are process-wide statics, so both are replaced for each row.
        Requests().clear();
        AllowedTypes() = {test.allowed};
        ReportCapture capture;
        GraphicsDevice* device = CreateGraphicsDevice(0);
        // The flags are dropped here because they depend on the machine; this test is about which
        // types are asked for and in what order.
        std::vector<int32_t> types;
        for (const CreationRequest& request : Requests())
            types.push_back(request.type);
        EXPECT_EQ(types, test.expectedTypes);
        EXPECT_EQ(capture.CountContaining({"is not available in this build"}), test.expectedErrors);
        EXPECT_EQ(device != nullptr, test.expectDevice);
        // Both rows with an error ask for type 21, so the message must carry that type's display
        // name.
        if (test.expectedErrors != 0) {
            EXPECT_EQ(capture.CountContaining({"is not available", GetGraphicsDeviceTypeName(21)}), 1u);
        }
        // Runs for the row without a device too, so that the next row starts with empty slots and
        // no id maps.
        DestroyRealGraphicsDevice();
    }
}

TEST_F(GraphicsApiSelectionTest, CreationRegistersTheDeviceItsMapsAndFrameHook)
{
    CommandLineIs({"-api-type-18"});
    // Type 18 itself is not listed; it is accepted because type 2 is.
    ProjectListIs({2});
    AllowedTypes() = {18};
    GraphicsDevice* device = CreateGraphicsDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceType(), GraphicsDeviceType::Type18);
    // Indexing is valid because the device asserted above can only have come through the entry,
    // which logs first.
    EXPECT_EQ(Requests()[0].flags, DefaultThreading() | 4u);  // type 18 takes bit 2
    EXPECT_EQ(GetRealGraphicsDevice(), device);
    EXPECT_EQ(GetThreadGraphicsDevice(), device);
    EXPECT_TRUE(RuntimeHasGraphicsDevice());
    EXPECT_NE(GetDeviceResourceIdMap(), nullptr);
    EXPECT_NE(GetTextureIdMap(), nullptr);
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::GraphicsDeviceFrame), &GraphicsFrameHook);
    // One creation raises each list once: list 11 for the device about to be created and list 14
    // for the finished capability record.
    EXPECT_EQ(CallbackCount(11), 1);
    EXPECT_EQ(CallbackCount(14), 1);
    // The back buffer is the active target.
    EXPECT_EQ(device->GetActiveRenderTargetWidth(), NullGraphicsDevice::DefaultBackBufferWidth);
    // Destruction takes back what creation registered: the device slots and both id maps.
    DestroyRealGraphicsDevice();
    EXPECT_FALSE(HasGraphicsDevice());
    EXPECT_EQ(GetDeviceResourceIdMap(), nullptr);
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

TEST_F(GraphicsApiSelectionTest, TheDeviceFrameHookLeavesWithTheDeviceAndIsNotTakenWhileItStays)
{
    CommandLineIs({"-api-type-18"});
    ProjectListIs({2});
    AllowedTypes() = {18};
    ASSERT_NE(CreateGraphicsDevice(0), nullptr);
    FrameHookTable& table = FrameHookTable::Get();
    // The slot keeps the name of whoever filled it, and that name is used in the report about a
    // refused filler.
    EXPECT_STREQ(table.GetFiller(FrameHookSlot::GraphicsDeviceFrame), GraphicsDeviceHookFiller);
    {
        ReportCapture reports;
        // Filling an occupied slot returns false and leaves one report that names the slot, its
        // present filler and the one refused.
        EXPECT_FALSE(table.FillHook(FrameHookSlot::GraphicsDeviceFrame, [] {}, "a module"));
        EXPECT_EQ(reports.CountContaining({"slot 61", GraphicsDeviceHookFiller, "a module"}), 1u);
    }
    // Hook and filler name go together, so the slot is free for another filler afterwards.
    DestroyRealGraphicsDevice();
    EXPECT_EQ(table.GetHook(FrameHookSlot::GraphicsDeviceFrame), nullptr);
    EXPECT_EQ(table.GetFiller(FrameHookSlot::GraphicsDeviceFrame), nullptr);
}

// A secondary device is handed to the caller and to nobody else: no callback list 11, no real
// device, no id maps and no frame hook.
TEST_F(GraphicsApiSelectionTest, TheSecondaryFlagOnlyMakesTheDevice)
{
    CommandLineIs({});
    ProjectListIs({17});
    AllowedTypes() = {17};
    GraphicsDevice* device = CreateGraphicsDevice(GraphicsCreationFlag::Secondary);
    ASSERT_NE(device, nullptr);
    // The secondary flag is passed on to the creation entry together with the threading bits; it
    // is not consumed by the selection.
    EXPECT_EQ(Requests(), (std::vector<CreationRequest>{{17, DefaultThreading() | GraphicsCreationFlag::Secondary}}));
    EXPECT_EQ(CallbackCount(11), 0);
    EXPECT_FALSE(HasGraphicsDevice());
    EXPECT_EQ(GetDeviceResourceIdMap(), nullptr);
    EXPECT_EQ(GetTextureIdMap(), nullptr);
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::GraphicsDeviceFrame), nullptr);
    // The device is in no slot, so DestroyRealGraphicsDevice in TearDown would not reach it and
    // the test must destroy it.
    DestroyGraphicsDevice(device);
}

// No project list is set because type 4 is not looked up in it.
TEST_F(GraphicsApiSelectionTest, TheExtraDeviceFlagAndThreadingOptionsShapeTheFlagWord)
{
    CommandLineIs({"-null-graphics", "-extra-dev-flag", "-dev-thread-1"});
    AllowedTypes() = {4};
    ASSERT_NE(CreateGraphicsDevice(0x100), nullptr);
    // The word is 0x107: 0x100 from the caller, 1 from threading mode 1, 4 because type 4 takes
    // bit 2, and 2 for the extra device option.
    EXPECT_EQ(Requests(), (std::vector<CreationRequest>{{4, 0x100u | 1u | 2u | 4u}}));
}

TEST_F(GraphicsApiSelectionTest, TheRendererModeOptionSetsTheProjectFlagAndTheMode)
{
    // Without project settings nothing is set.
    CommandLineIs({"-renderer-style", "mode1", "-null-graphics"});
    AllowedTypes() = {4};
    ASSERT_NE(CreateGraphicsDevice(0), nullptr);
    // The option was given, but with no settings object in the global slot the mode stays at 0.
    EXPECT_EQ(GetGraphicsRendererMode(), 0);
    DestroyRealGraphicsDevice();

    auto* settings = static_cast<ProjectSettings*>(
        ProduceObject(&ProjectSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    SetGlobalManager(ProjectSettings::Slot, settings);
    struct Case {
        const char* value;
        uint8_t flag;
        int32_t mode;
    };
    // The rows depend on their order because the mode outlives a device. "mode1" gives flag 1 and
    // mode 1; "off" clears the flag and leaves mode 1; "mode0" gives flag 1 and mode 0; "other"
    // ends with the same flag and mode as the row before it.
    const Case cases[] = {{"mode1", 1, 1}, {"off", 0, 1}, {"mode0", 1, 0}, {"other", 1, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        CommandLineIs({"-renderer-style", test.value, "-null-graphics"});
        ASSERT_NE(CreateGraphicsDevice(0), nullptr);
        EXPECT_EQ(settings->graphicsOptionFlag, test.flag);
        EXPECT_EQ(GetGraphicsRendererMode(), test.mode);
        DestroyRealGraphicsDevice();
    }
}

// ---- The options, the flag word and the names ---------------------------------------------

// The command line would hold the tests' texts past their end, and the selection what it read.
class GraphicsApiOptions : public ::testing::Test {
protected:
    void TearDown() override
    {
        CommandLine::Parse(0, nullptr);
        ResetGraphicsApiSelection();
    }
};

TEST_F(GraphicsApiOptions, TheLastDeviceTypeOptionOfTheTableWinsWithItsLevel)
{
    struct Case {
        std::vector<const char*> options;
        int32_t type;
        int32_t level;
    };
    // Position on the command line does not decide. "-api-type-1" stands first and beats
    // "-null-graphics", while "-api17-level-06" stands last and beats "-api17-level-12". With
    // "-api8-level-1" and "-api17-level-05" the result is type 8 at level 1, so the loser's level
    // 5 does not leak in.
    const Case cases[] = {
        {{}, GraphicsApiSelection::NoType, 0},
        {{"-null-graphics"}, 4, 0},
        {{"-api-type-1", "-null-graphics"}, 1, 0},
        {{"-api17-level-07"}, 17, 7},
        {{"-api17-level-12", "-api17-level-06"}, 17, 6},
        {{"-api17-latest"}, 17, 12},
        {{"-api17-level-max"}, 17, 12},
        {{"-api8-level-1", "-api17-level-05"}, 8, 1},
        {{"-api11-level4-ex"}, 11, 4},
        {{"-api11-lvl4", "-api11-level3"}, 11, 3},
        {{"-api21-device", "-api-type-02", "-api11-level2"}, 21, 2},
        {{"-api-type-18", "-api-type-02"}, 18, 0},
    };
    for (const Case& test : cases) {
        // The first element takes the place of the program name, so the options start at index 1.
        std::vector<const char*> argv = {"program"};
        argv.insert(argv.end(), test.options.begin(), test.options.end());
        CommandLine::Parse(static_cast<int32_t>(argv.size()), argv.data());
        SelectGraphicsApiFromCommandLine();
        // The first row has no options, and indexing its empty vector would be undefined.
        SCOPED_TRACE(test.options.empty() ? "none" : test.options[0]);
        EXPECT_EQ(GetGraphicsApiSelection().requestedType, test.type);
        EXPECT_EQ(GetGraphicsApiSelection().apiLevel, test.level);
    }
}

TEST_F(GraphicsApiOptions, ThreadingAndAdapterOptions)
{
    struct Case {
        std::vector<const char*> options;
        int32_t threadingMode;
        int32_t adapter;
    };
    // With several threading options mode 0 beats 2, and 2 beats 1, whatever their order in these
    // rows. The adapter is read from leading digits: "12abc" gives 12, "abc" gives 0, a leading
    // space is skipped, and a number too large for 32 bits is held at INT32_MAX.
    const Case cases[] = {
        {{"-dev-thread-1", "-device-threads-0", "-dev-thread-2"}, 0, 0},
        {{"-dev-thread-1", "-dev-thread-2"}, 2, 0},
        {{"-dev-thread-1", "-gpu", "12abc"}, 1, 12},
        {{"-gpu", "abc"}, GraphicsApiSelection::NoThreadingMode, 0},
        {{"-gpu", "-7"}, GraphicsApiSelection::NoThreadingMode, 0},  // "-7" is the next option, not a value
        {{"-gpu", "99999999999"}, GraphicsApiSelection::NoThreadingMode, INT32_MAX},
        {{"-gpu", " 42"}, GraphicsApiSelection::NoThreadingMode, 42},
    };
    for (const Case& test : cases) {
        std::vector<const char*> argv = {"program"};
        argv.insert(argv.end(), test.options.begin(), test.options.end());
        CommandLine::Parse(static_cast<int32_t>(argv.size()), argv.data());
        SelectGraphicsApiFromCommandLine();
        SCOPED_TRACE(test.options[0]);
        EXPECT_EQ(GetGraphicsApiSelection().threadingMode, test.threadingMode);
        // One option fills both adapter entries with the same number.
        EXPECT_EQ(GetGraphicsApiSelection().adapter[0], test.adapter);
        EXPECT_EQ(GetGraphicsApiSelection().adapter[1], test.adapter);
    }
}

TEST_F(GraphicsApiOptions, ThreadingFlags)
{
    struct Case {
        int32_t mode;
        uint32_t processors;
        bool interactive;
        uint32_t flags;
    };
    // Mode 0 gives 4, and adds 1 for an interactive process with 8 processors, hence 5. Mode 1
    // gives 1 even with one processor and no interaction, and mode 2 gives 0. The other modes, -1
    // and 7, go by the processors: 1 with two or eight, 0 with one.
    const Case cases[] = {
        {0, 1, true, 4},  {0, 8, true, 5},  {0, 8, false, 4}, {1, 1, false, 1},
        {2, 8, true, 0},  {-1, 8, true, 1}, {-1, 1, true, 0}, {7, 2, true, 1},
    };
    for (const Case& test : cases)
        EXPECT_EQ(GraphicsThreadingFlags(test.mode, test.processors, test.interactive), test.flags)
            << test.mode << " " << test.processors << " " << test.interactive;
}

TEST_F(GraphicsApiOptions, TypesThatTakeBitTwoAndTheDisplayNames)
{
    const std::set<int32_t> withBitTwo = {3, 4, 5, 6, 7, 9, 10, 15, 18, 19};
    std::set<std::string> names;
    for (int32_t type = 0; type < GraphicsDeviceTypeCount; ++type) {
        // Type 0 needs the single queue as well; it is written apart from the set of known types
        // that take the bit.
        EXPECT_EQ(GraphicsDeviceTypeNeedsSingleQueue(type), type == 0 || withBitTwo.count(type) != 0) << type;
        names.insert(GetGraphicsDeviceTypeName(type));
    }
    // The set drops duplicates, so two types sharing a display name would make it smaller.
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(names.count(UnknownGraphicsDeviceTypeName), 0u);
    // The numbers just outside the range and the two extremes get the fallback name and the answer
    // true, so an unknown type is treated as needing the single queue.
    for (int32_t outside : {-1, 22, INT32_MIN, INT32_MAX}) {
        EXPECT_TRUE(GraphicsDeviceTypeNeedsSingleQueue(outside));
        EXPECT_STREQ(GetGraphicsDeviceTypeName(outside), UnknownGraphicsDeviceTypeName);
    }
}

// The shared types 8, 11 and 17 make the OpenGL device (tests/graphics/gl_graphics_device_test.cpp).
TEST(GraphicsBackends, OnlyTheNullAndOpenGLDevicesAreBuiltOnLinux)
{
    // Runs from one below the first type to one past the last, so both ends also check that a
    // number outside the range makes no device.
    for (int32_t type = -1; type <= GraphicsDeviceTypeCount; ++type) {
        if (IsSharedBackendDeviceType(static_cast<GraphicsDeviceType>(type)))
            continue;
        // Calls the back-end factory directly, past the selection and its recording entry.
        GraphicsDevice* device = CreateGraphicsDeviceOfType(static_cast<GraphicsDeviceType>(type), 0);
        EXPECT_EQ(device != nullptr, type == 4) << type;
        if (device != nullptr) {
            EXPECT_EQ(device->GetDeviceType(), GraphicsDeviceType::Null);
            // The device was not registered in any slot by this call, so it is destroyed directly.
            DestroyGraphicsDevice(device);
        }
    }
}

}  // namespace
