/*
 * Runs the plugin loader against real shared libraries copied into a fresh temporary data folder
 * for each test. Loaded plugins, list callbacks and fake device hooks append short text lines to
 * one shared log, and most tests compare that log with an exact expected sequence, so the order of
 * calls is checked along with the calls themselves. A base fixture handles files and path rules,
 * while a derived one adds the interface registry and a fake graphics device reached through the
 * runtime service slots. The plugin table, the slots and the device-event list outlive a single
 * test, so setup and teardown must reset them in order.
 */
#include "runtime/native_plugins.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "files/file_system.h"
#include "runtime/event_dispatcher.h"
#include "runtime/plugin_interface_registry.h"
#include "runtime/runtime_service_slots.h"
#include "tests/support/callback_list_snapshot.h"
#include "tests/support/report_capture.h"

namespace {

// Shared by all tests in the process, hence the clear in SetUp. LogPluginEvent and WriteLine
// append under EventsLock; LogListEvent and the slot lambdas append without it, so those suit only
// tests where one thread writes at a time.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Plugins may write from several threads at once.
std::mutex& EventsLock()
{
    static std::mutex lock;
    return lock;
}

// Called from inside a plugin through the pointer that ConnectLog hands over. Plugin "alpha" told
// of device type 4 and event 0 gives the line "alpha:4:0".
void LogPluginEvent(const char* plugin, int32_t deviceType, int32_t eventType)
{
    std::lock_guard<std::mutex> hold(EventsLock());
    Events().push_back(std::string(plugin) + ":" + std::to_string(deviceType) + ":" + std::to_string(eventType));
}

// Registered directly in the device-event list rather than called by a plugin, so its position in
// the log shows when the list runs relative to the plugin table.
void LogListEvent(int32_t eventType) { Events().push_back("list50:" + std::to_string(eventType)); }

std::string Text(const CoreString& text) { return std::string(text.c_str()); }

// Gives an empty vector when the file cannot be opened, which looks the same as an empty file.
std::vector<uint8_t> ReadAll(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        // Held as int so that the byte 0xFF stays distinct from EOF.
        int c = 0;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(file);
    }
    return bytes;
}

// Gives each test its own data folder with an empty plugin folder inside. Tests place libraries
// there with Install and load them by bare name.
class NativePluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing X characters in place, so the folder name may be read
        // from the buffer only after this call succeeds.
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        pluginFolder = folder + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(pluginFolder.c_str()));
        // The log is a function static, so lines from an earlier test in the same process would
        // still be here.
        Events().clear();
    }
    void TearDown() override
    {
        // The plugin tables and the device-event list are the process's; this test's copies of
        // the libraries stay loaded, but nothing refers to them any more.
        ForgetLoadedPlugins();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    // Initialised when the fixture is constructed, which is before SetUp or a test body can
    // register a callback.
    const CallbackListSnapshot deviceEventList{GlobalCallbacks::Get()[GlobalList::PluginDeviceEvent]};
    // Copies a built library into the plugin folder as <name>.so.
    std::string Install(const char* builtPath, const std::string& name)
    {
        return WriteFile(pluginFolder + "/" + name + ".so", ReadAll(builtPath));
    }
    std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // A non-fatal check: the path is returned even when the write failed, and the test goes on
        // with the failure recorded.
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
    // Hands the test's log to the loaded plugin.
    static void ConnectLog(void* handle)
    {
        // A fatal assertion here leaves only this helper. The calling test continues, without a
        // connected log.
        ASSERT_NE(handle, nullptr);
        // dlsym yields an untyped pointer, so nothing checks this signature against the plugin's.
        // A change to the parameters of LogPluginEvent must be made in the test plugins too.
        auto setLog = reinterpret_cast<void (*)(decltype(&LogPluginEvent))>(dlsym(handle, "PluginSetLog"));
        ASSERT_NE(setLog, nullptr);
        setLog(&LogPluginEvent);
    }

    char folderBuffer[64] = "/tmp/native_plugins_test_XXXXXX";
    std::string folder;
    std::string pluginFolder;
};

}  // namespace

TEST_F(NativePluginsTest, OnlyBareNamesAreAccepted)
{
    struct Case {
        std::string_view name;
        bool accepted;
    };
    // A dot within a name is fine, while "." and "..", both kinds of slash and the empty name are
    // refused. The last case passes its length of 6 explicitly, because a plain literal would end
    // at the embedded zero and be tested as "al".
    const Case cases[] = {
        {"alpha", true},          {"alpha.v2", true},   {"", false},         {".", false},
        {"..", false},            {"../alpha", false},  {"/usr/lib/libm", false}, {"sub/alpha", false},
        {"sub\\alpha", false},    {std::string_view("al\0pha", 6), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptablePluginName(c.name), c.accepted) << std::string(c.name);
}

TEST_F(NativePluginsTest, PreloadListLoadsInOrderEachFollowedByTheDeviceEvent)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    // The list callback runs ahead of the plugins in each event, which is why "list50:0" opens
    // both halves of the expected log.
    GlobalCallbacks::Get().Register<GlobalList::PluginDeviceEvent>(&LogListEvent);

    // The logs must be connected before the events, so the test loads each name first, as
    // the preload list's first step does, and then runs the list itself.
    void* alpha = nullptr;
    void* beta = nullptr;
    EXPECT_EQ(Text(FindOrLoadPlugin("alpha", &alpha)), pluginFolder + "/alpha.so");
    ConnectLog(alpha);
    EXPECT_EQ(Text(FindOrLoadPlugin("beta", &beta)), pluginFolder + "/beta.so");
    ConnectLog(beta);
    ASSERT_EQ(GetPluginCount(), 2);

    // A second load of a known name returns the same path and handle and adds no entry.
    void* again = nullptr;
    EXPECT_EQ(Text(FindOrLoadPlugin("alpha", &again)), pluginFolder + "/alpha.so");
    EXPECT_EQ(again, alpha);
    EXPECT_EQ(GetPluginCount(), 2);

    const std::vector<std::string> names = {"alpha", "beta"};
    LoadPreloadPlugins(names);
    // Two names give two events. Both plugins are already loaded, so beta receives the event that
    // follows alpha's step as well, making three lines per event. Loading beta directly above
    // added no line to alpha's connected log, so all six come from LoadPreloadPlugins.
    const std::vector<std::string> expected = {"list50:0", "alpha:4:0", "beta:4:0",
                                               "list50:0", "alpha:4:0", "beta:4:0"};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(GetCurrentPluginDeviceType(), NativePlugins::NullDeviceType);
}

TEST_F(NativePluginsTest, EachDeviceEventFollowsItsOwnLoad)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    void* alpha = nullptr;
    FindOrLoadPlugin("alpha", &alpha);
    ConnectLog(alpha);
    // beta is loaded by the list's second step: it misses the first event and gets the
    // second, which alpha gets as well.
    const std::string beta = Install(TEST_PLUGIN_BETA, "beta");
    const std::vector<std::string> names = {"alpha", "beta"};
    LoadPreloadPlugins(names);
    // alpha hears the event after its own step and the one after beta's. beta has no log
    // connected, so its share is checked through its own counter below.
    EXPECT_EQ(Events(), (std::vector<std::string>{"alpha:4:0", "alpha:4:0"}));
    ASSERT_EQ(GetPluginCount(), 2);
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so this proves
    // that the list loaded beta instead of loading it here. It also takes a reference, which the
    // dlclose below gives back.
    void* betaHandle = dlopen(beta.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(betaHandle, nullptr);
    auto eventCount = reinterpret_cast<int32_t (*)()>(dlsym(betaHandle, "PluginEventCount"));
    ASSERT_NE(eventCount, nullptr);
    EXPECT_EQ(eventCount(), 1);
    dlclose(betaHandle);  // drops only the reference this test took
}

TEST_F(NativePluginsTest, RefusedMissingAndForeignFilesLoadNothing)
{
    // A system library's bare name is not in the plugin folder: it must not come from the
    // system's search path. A file that is not an x86-64 shared object is reported by name.
    std::vector<uint8_t> armElf(64, 0);
    const uint8_t header[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(header), std::end(header), armElf.begin());
    // Both fields are two bytes wide with the low byte first. 3 and 183 fit in the low byte, and
    // the zero fill supplies the high one.
    armElf[16] = 3;    // shared object
    armElf[18] = 183;  // AArch64
    const std::string arm = WriteFile(pluginFolder + "/armlib.so", armElf);
    // Has the same length as the ELF stub, so the two files are told apart by content and not by
    // size.
    WriteFile(pluginFolder + "/text.so", std::vector<uint8_t>(64, 'x'));

    ReportCapture reports;
    // Starts as a non-null value, its own address, so the null seen after the first failed load
    // must have been written by the loader.
    void* handle = &handle;
    // A failed load returns the name it was given, where a successful one returns the full path.
    EXPECT_EQ(Text(FindOrLoadPlugin("libc", &handle)), "libc");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Text(FindOrLoadPlugin("../plug/alpha", &handle)), "../plug/alpha");
    EXPECT_EQ(Text(FindOrLoadPlugin("armlib", &handle)), "armlib");
    EXPECT_EQ(Text(FindOrLoadPlugin("text", &handle)), "text");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetPluginCount(), 0);
    EXPECT_EQ(reports.CountContaining({"libc", "not found"}), 1);
    EXPECT_EQ(reports.CountContaining({"../plug/alpha", "refused"}), 1);
    EXPECT_EQ(reports.CountContaining({arm.c_str(), "ARM"}), 1);
    EXPECT_EQ(reports.CountContaining({"text.so", "unknown"}), 1);
    // Counterpart to the refusals: the library the other tests load is recognised as x86-64.
    EXPECT_EQ(GetPluginMachine(TEST_PLUGIN_ALPHA), NativePlugins::PluginMachine::X64);
}

// ---- Machine check of PE files ----------------------------------------------------------

namespace {

// A PE file of 128 bytes: the header offset at byte 60, "PE\0\0" and the machine there.
std::vector<uint8_t> PeFile(uint16_t machine, uint32_t headerOffset = 64, bool signature = true)
{
    // Everything not set below stays zero, including the two zero bytes that end the signature.
    std::vector<uint8_t> bytes(128, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Stores the offset low byte first: the default 64 becomes 64, 0, 0, 0 at bytes 60 to 63.
    for (int i = 0; i < 4; ++i)
        bytes[60 + i] = uint8_t(headerOffset >> (8 * i));
    // An offset such as 0x7FFFFFF0 is still recorded at byte 60, but nothing is written there
    // because it lies beyond the 128 bytes. The reader then meets a header position outside the
    // file.
    if (headerOffset + 6 <= bytes.size()) {
        if (signature) {
            bytes[headerOffset] = 'P';
            bytes[headerOffset + 1] = 'E';
        }
        // Written even without the signature, so "nosig.so" carries a valid machine value and can
        // be rejected only for its missing signature. 0x8664 is stored as 0x64, 0x86.
        bytes[headerOffset + 4] = uint8_t(machine);
        bytes[headerOffset + 5] = uint8_t(machine >> 8);
    }
    return bytes;
}

}  // namespace

TEST_F(NativePluginsTest, PeMachineFieldGivesTheArchitecture)
{
    using Machine = NativePlugins::PluginMachine;
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        Machine machine;
        const char* reported;  // a fragment of the one report, or null for none
    };
    // "thumb.SO" shows that the ending is matched without regard to case, while "x64.dll" and
    // "x64so" hold valid bytes and give Unknown because of their names. Only an unrecognised
    // non-zero machine is reported, in decimal: 0x1234 is 4660.
    const Case cases[] = {
        {"x64.so", PeFile(0x8664), Machine::X64, nullptr},
        {"x86.so", PeFile(0x014C), Machine::X86, nullptr},
        {"arm.so", PeFile(0x01C0), Machine::Arm, nullptr},
        {"thumb.SO", PeFile(0x01C4), Machine::Arm, nullptr},
        {"zero.so", PeFile(0), Machine::Unknown, nullptr},
        {"nosig.so", PeFile(0x8664, 64, false), Machine::Unknown, nullptr},
        {"faroff.so", PeFile(0x8664, 0x7FFFFFF0), Machine::Unknown, nullptr},
        {"odd.so", PeFile(0x1234), Machine::Unknown, "4660"},
        {"x64.dll", PeFile(0x8664), Machine::Unknown, nullptr},
        {"x64so", PeFile(0x8664), Machine::Unknown, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile(pluginFolder + "/" + c.file, c.bytes);
        // A new capture for each file, so the counts below concern that file alone.
        ReportCapture reports;
        EXPECT_EQ(GetPluginMachine(path.c_str()), c.machine) << c.file;
        EXPECT_EQ(reports.Count(), c.reported != nullptr ? 1u : 0u) << c.file;
        if (c.reported != nullptr) {
            EXPECT_EQ(reports.CountContaining({path.c_str(), c.reported}), 1u) << c.file;
        }
    }
    // A file that does not exist gives the same answer as one that cannot be recognised.
    EXPECT_EQ(GetPluginMachine((pluginFolder + "/missing.so").c_str()), Machine::Unknown);

    // Only an x86-64 ELF shared object passes; an x64 PE file is named as what it is.
    ReportCapture reports;
    // True means a mismatch was found. The files written by the loop are still in the folder and
    // are reused here. x64.so mismatches even though its machine is X64, because its format is PE.
    EXPECT_TRUE(ReportPluginArchitectureMismatch((pluginFolder + "/x64.so").c_str()));
    EXPECT_EQ(reports.CountContaining({"x64.so", "x86-64", "PE"}), 1u);
    EXPECT_TRUE(ReportPluginArchitectureMismatch((pluginFolder + "/arm.so").c_str()));
    EXPECT_EQ(reports.CountContaining({"arm.so", "ARM"}), 1u);
    EXPECT_FALSE(ReportPluginArchitectureMismatch(TEST_PLUGIN_ALPHA));
}

// ---- Real paths ---------------------------------------------------------------------------

TEST_F(NativePluginsTest, LinkLeadingOutsideThePluginFolderLoadsNothing)
{
    ASSERT_EQ(symlink(TEST_PLUGIN_ALPHA, (pluginFolder + "/outside.so").c_str()), 0);
    const std::string inside = Install(TEST_PLUGIN_BETA, "real");
    // The link and its target are both in the plugin folder. The load below returns the path of
    // the link, inside.so, and not that of real.so.
    ASSERT_EQ(symlink(inside.c_str(), (pluginFolder + "/inside.so").c_str()), 0);

    ReportCapture reports;
    void* handle = &handle;
    // Resolving alone signals refusal with an empty path, whereas FindOrLoadPlugin falls back to
    // the name. Both calls meet the link, yet exactly one report is expected.
    EXPECT_EQ(Text(ResolvePluginPath("outside")), "");
    EXPECT_EQ(Text(FindOrLoadPlugin("outside", &handle)), "outside");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetPluginCount(), 0);
    EXPECT_EQ(reports.CountContaining({"outside", "leads outside"}), 1u);

    // A link that stays inside the folder is a plugin like any other.
    EXPECT_EQ(Text(FindOrLoadPlugin("inside", &handle)), pluginFolder + "/inside.so");
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(GetPluginCount(), 1);
}

// The check and the load concern the same file: a plugin file replaced by a link to a library
// elsewhere after it was resolved loads nothing, though its name resolved before.
TEST_F(NativePluginsTest, AFileSwappedForALinkAfterItsCheckLoadsNothing)
{
    const std::string path = Install(TEST_PLUGIN_ALPHA, "alpha");
    void* handle = nullptr;
    EXPECT_EQ(Text(FindOrLoadPlugin("alpha", &handle)), path);
    EXPECT_NE(handle, nullptr);
    ASSERT_EQ(GetPluginCount(), 1);

    // The file must go first, since symlink fails when the name already exists.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(symlink(TEST_PLUGIN_GAMMA, path.c_str()), 0);
    ReportCapture reports;
    handle = &handle;
    // The name is already in the plugin table, yet the path is checked again: the known handle is
    // not handed out, and the existing entry stays, leaving the count at 1.
    FindOrLoadPlugin("alpha", &handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetPluginCount(), 1);
    EXPECT_EQ(reports.CountContaining({"alpha.so", "leads outside"}), 1u);
    // RTLD_NOLOAD opens nothing itself, so null means that the link's target never entered the
    // process.
    EXPECT_EQ(dlopen(TEST_PLUGIN_GAMMA, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(NativePluginsTest, ArchitectureSubfolderIsUsedWhenItExists)
{
    Install(TEST_PLUGIN_BETA, "beta");
    // The folder is worked out anew on each call: creating the subfolder below changes the answer
    // without any reset.
    EXPECT_EQ(Text(NativePluginFolder()), pluginFolder);
    const std::string deeper = pluginFolder + "/" + NativePlugins::ArchitectureSubfolder;
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(deeper.c_str()));
    EXPECT_EQ(Text(NativePluginFolder()), deeper);
    // Only the deeper folder is searched once it exists.
    EXPECT_EQ(Text(ResolvePluginPath("beta")), "");
    // Install copies only to the upper folder, so the file is written to the deeper one directly.
    WriteFile(deeper + "/beta.so", ReadAll(TEST_PLUGIN_BETA));
    EXPECT_EQ(Text(ResolvePluginPath("beta")), deeper + "/beta.so");
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {

// The test's side of the text log the full plugins find in the registry.
struct TextLog {
    void (*Write)(const char* line);
    void (*AfterRenderEvent)(const char* plugin, int32_t eventId);
};
constexpr PluginInterfaceGuid TextLogGuid{0x7E57000000000000, 0x1};

// The plugin composes the whole line, such as "alpha:render:5", and it is stored unchanged.
void WriteLine(const char* line)
{
    std::lock_guard<std::mutex> hold(EventsLock());
    Events().push_back(line);
}

// The fake device: its type, whether it exists, and its plugin value.
struct FakeDevice {
    int32_t type = 17;
    bool exists = true;
    bool scoped = true;  // RunInGraphicsThreadScope filled
};
// The slot lambdas capture nothing and read this object when they are called, so a test can change
// the device at any point after SetUp.
FakeDevice& Device()
{
    static FakeDevice device;
    return device;
}
// Only its address matters: it stands as the device value that plugins receive and print.
int32_t deviceValue = 0;

// Expected lines format pointers through this helper, null included, because the text that %p
// produces depends on the platform.
std::string Pointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Lets a test run code in the middle of a render event, after a plugin has handled it. Null does
// nothing, and SetUp resets it.
void (*afterRender)(const char* plugin, int32_t eventId) = nullptr;
TextLog textLog{&WriteLine, [](const char* plugin, int32_t eventId) {
                    if (afterRender != nullptr)
                        afterRender(plugin, eventId);
                }};

// Adds what plugins with entry points need. The slot lambdas write bracketing lines around the
// calls they wrap, so the log shows which plugin calls ran inside which scope.
class PluginEntryPointsTest : public NativePluginsTest {
protected:
    void SetUp() override
    {
        NativePluginsTest::SetUp();
        // The registry has to exist before the graphics and text log interfaces can be registered
        // in it, and both must be there before a plugin's load entry looks them up.
        ASSERT_TRUE(PluginInterfaceRegistry::Init());
        RegisterGraphicsInterface();
        GetPluginInterfaceRegistry()->RegisterInterface(TextLogGuid, &textLog);
        Device() = FakeDevice{};
        afterRender = nullptr;
        RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
        slots.HasGraphicsDevice = [] { return Device().exists; };
        slots.ThreadGraphicsDeviceType = [] { return Device().exists ? Device().type : -1; };
        slots.ThreadPluginDeviceValue = []() -> void* { return Device().exists ? &deviceValue : nullptr; };
        slots.InvalidateGraphicsState = [] { Events().push_back("invalidate"); };
        // Must run the call before returning: the lines "acquire" and "release" then enclose
        // whatever the call logs.
        slots.RunInGraphicsThreadScope = [](void (*call)(void*), void* context) {
            Events().push_back("acquire");
            call(context);
            Events().push_back("release");
        };
        slots.RunInMainDevicePluginEvent = [](void (*call)(void*), void* context) {
            Events().push_back("begin");
            call(context);
            Events().push_back("end");
        };
    }
    void TearDown() override
    {
        // The slots are global to the process, so they are emptied to keep later tests from
        // calling these lambdas. The base teardown comes last, as the base setup came first.
        GetRuntimeServiceSlots() = RuntimeServiceSlots{};
        // Also runs after tests that never created a dispatcher.
        EventDispatcher::Destroy();
        PluginInterfaceRegistry::Shutdown();
        NativePluginsTest::TearDown();
    }
    // Records a failure but still returns when loading fails, so a caller that uses the handle may
    // receive null.
    void* Load(const char* name)
    {
        void* handle = nullptr;
        FindOrLoadPlugin(name, &handle);
        EXPECT_NE(handle, nullptr) << name;
        return handle;
    }
};

}  // namespace

TEST_F(PluginEntryPointsTest, LoadEntryGetsTheRegistryThenDispatcherThenDeviceEvent)
{
    struct Case {
        const char* name;
        int32_t type;
        bool exists;
        bool invalidates;
    };
    const Case cases[] = {
        {"gl17", 17, true, true}, {"gl8", 8, true, true}, {"gl11", 11, true, true},
        {"null4", 4, true, false}, {"vk21", 21, true, false}, {"none", 17, false, false},
    };
    // Records type 11 as the renderer before any plugin is loaded. Each load entry therefore
    // reports renderer=11, whatever type the fake device has in that case.
    DispatchPluginDeviceEvent(nullptr, 11, NativePlugins::DeviceEventInitialise);
    Events().clear();
    for (const Case& c : cases) {
        Install(TEST_PLUGIN_ALPHA, c.name);
        Device().type = c.type;
        Device().exists = c.exists;
        Load(c.name);
        // For "gl8" the log is acquire, load, invalidate, release, dispatcher, acquire, device
        // with type 8, release. "null4" lacks the invalidate line, and "none" stops after the
        // dispatcher line. Earlier plugins stay loaded, yet only one device line appears, because
        // a load tells only the new plugin.
        std::vector<std::string> expected = {"acquire", "alpha:load:renderer=11"};
        if (c.invalidates)
            expected.push_back("invalidate");
        expected.insert(expected.end(), {"release", "alpha:dispatcher:null"});
        if (c.exists)
            expected.insert(expected.end(), {"acquire",
                                             "alpha:device:" + Pointer(&deviceValue) + ":" + std::to_string(c.type) +
                                                 ":0",
                                             "release"});
        EXPECT_EQ(Events(), expected) << c.name;
        Events().clear();
    }
}

TEST_F(PluginEntryPointsTest, DispatcherBindingGetsTheDispatcherInterface)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    // Created before the load because the plugin is given the dispatcher while loading; without
    // one it is bound to null, as the "alpha:dispatcher:null" lines elsewhere show.
    ASSERT_NE(EventDispatcher::Create(Label6), nullptr);
    void* handle = Load("alpha");
    auto bound = reinterpret_cast<void* (*)()>(dlsym(handle, "PluginBoundDispatcher"));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound(), EventDispatcher::GetPluginInterface());
    // The equality above would also hold if both sides were null.
    EXPECT_NE(bound(), nullptr);
    // The load entry registered its own interface through the registry's C functions.
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface({0x7E57000000000001, 'a'}),
              dlsym(handle, "PluginOwnInterface"));
}

TEST_F(PluginEntryPointsTest, GraphicsInterfaceCallbacksJoinAndLeaveList50)
{
    // Without a device, loading sends no device event, so the events seen later come only from the
    // explicit dispatches.
    Device().exists = false;
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    void* alpha = Load("alpha");
    ConnectLog(Load("beta"));  // no load entry: recorded, and still told of device events
    ASSERT_EQ(GetPluginCount(), 2);
    // A reference to the live list, so each Count() below reads its current state.
    const CallbackArray64& list = GlobalCallbacks::Get()[GlobalList::PluginDeviceEvent];
    const uint32_t registered = list.Count();
    Events().clear();
    // The callback in the list runs first, then the plugins in load order. The value and type come
    // from the arguments, not from the fake device, and no acquire or release lines are added.
    DispatchPluginDeviceEvent(&deviceValue, 8, 0);
    const std::string device = Pointer(&deviceValue);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"alpha:callback:0", "alpha:device:" + device + ":8:0", "beta:8:0"}));
    EXPECT_EQ(GetPluginGraphicsInterface().GetRenderer(), 8);

    // Unregistering a callback that was never registered changes nothing.
    GetPluginGraphicsInterface().UnregisterDeviceEventCallback([](int32_t) {});
    EXPECT_EQ(list.Count(), registered);
    reinterpret_cast<void (*)()>(dlsym(alpha, "PluginUnregisterCallback"))();
    EXPECT_EQ(list.Count(), registered - 1);
    Events().clear();
    DispatchPluginDeviceEvent(nullptr, 8, 3);
    EXPECT_EQ(Events(), (std::vector<std::string>{"alpha:device:" + Pointer(nullptr) + ":8:3", "beta:8:3"}));
    EXPECT_EQ(GetPluginGraphicsInterface().GetRenderer(), 8);  // only event 0 records the type
}

TEST_F(PluginEntryPointsTest, RenderEventsAreBracketedAndSeeAPluginLoadedByAnEarlierOne)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    Install(TEST_PLUGIN_GAMMA, "gamma");
    // With this slot empty the calls are made directly, so gamma's load lines appear below without
    // acquire and release.
    GetRuntimeServiceSlots().RunInGraphicsThreadScope = nullptr;
    Load("alpha");
    Load("beta");
    afterRender = [](const char* plugin, int32_t) {
        if (std::string(plugin) == "alpha")
            FindOrLoadPlugin("gamma");
    };
    Events().clear();
    IssuePluginRenderEvent(5);
    const std::string device = Pointer(&deviceValue);
    // gamma loads inside alpha's bracket and then gets its own, so the walk picks up entries added
    // while it runs. beta has no render entry and gets no bracket. The renderer is still 0 because
    // the device events sent at load, here with type 17, do not record it.
    EXPECT_EQ(Events(), (std::vector<std::string>{"begin", "alpha:render:5", "gamma:load:renderer=0",
                                                  "invalidate", "gamma:dispatcher:null", "gamma:device:" + device + ":17:0", "end",
                                                  "begin", "gamma:render:5", "end"}));

    // With no device, a render event reaches no plugin and writes no brackets.
    Device().exists = false;
    Events().clear();
    IssuePluginRenderEvent(6);
    EXPECT_TRUE(Events().empty());
}

// Script threads load plugins while the main thread walks the table for device events: each
// plugin loads once, its load entry runs once, and the walks never see a table being moved.
TEST_F(PluginEntryPointsTest, PluginsLoadedFromManyThreadsLoadOnceWhileEventsWalkTheTable)
{
    constexpr int Threads = 6;
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    // These three lambdas append to the log without EventsLock, which would be a data race once
    // several threads load plugins.
    slots.RunInGraphicsThreadScope = nullptr;
    slots.RunInMainDevicePluginEvent = nullptr;
    slots.InvalidateGraphicsState = nullptr;
    // All six threads compete for alpha, while each also loads a copy of beta under its own name,
    // "b0" to "b5". That makes 7 table entries.
    Install(TEST_PLUGIN_ALPHA, "alpha");
    for (int index = 0; index < Threads; ++index)
        Install(TEST_PLUGIN_BETA, "b" + std::to_string(index));
    Events().clear();
    std::atomic<int> finished{0};
    std::vector<std::thread> loaders;
    for (int index = 0; index < Threads; ++index) {
        // The index is captured by value because the loop changes it. The counter is captured by
        // reference and outlives the threads, which are joined below.
        loaders.emplace_back([index, &finished] {
            FindOrLoadPlugin("alpha");
            FindOrLoadPlugin("b" + std::to_string(index));
            finished.fetch_add(1);
        });
    }
    while (finished.load() < Threads) {
        DispatchPluginDeviceEvent(nullptr, NativePlugins::NullDeviceType, 3);
        IssuePluginRenderEvent(1);
    }
    // Joining comes before the log is read, as the loop below goes through it without the lock.
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(GetPluginCount(), Threads + 1);
    size_t loads = 0;
    // Counts the lines that begin with the prefix: searching backwards from position 0 can match
    // only at the start.
    for (const std::string& event : Events())
        loads += event.rfind("alpha:load:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(loads, 1u);
}

TEST_F(PluginEntryPointsTest, AudioEntryByIndex)
{
    Device().exists = false;
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    Load("alpha");
    Load("beta");
    int32_t value = 41;
    // Indices follow load order, so 0 is alpha, whose entry turns 41 into 42.
    EXPECT_EQ(CallPluginAudioEntry(0, &value), 42);
    EXPECT_EQ(CallPluginAudioEntry(1, &value), 0);  // beta has no audio entry
    // The count, 2 here, is one past the last index. Out-of-range indices on either side give 0,
    // the same result as a plugin without an audio entry.
    EXPECT_EQ(CallPluginAudioEntry(GetPluginCount(), &value), 0);
    EXPECT_EQ(CallPluginAudioEntry(-1, &value), 0);
}
