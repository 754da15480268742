// The system report over fixed system information, graphics texts and an in-memory
// preference store: when it is posted (once per installation, interactive runs only), the
// items of its body and the value getters it shares with the device-information event.

#include "modules/web/analytics/system_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "core/services/preferences.h"
#include "core/services/process_service_slots.h"
#include "core/services/system_info.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "modules/web/analytics/analytics_session_tracker.h"
#include "modules/web/analytics/system_report_values.h"
#include "modules/web/web_request.h"
#include "tests/modules/web/http_test_server.h"

namespace {

// Preference store kept in a map, so a test can see what was stored without touching a real store.
// The functions are static so that SetUp can put their addresses into the store slots. The map is
// static for the same reason and outlives each test, which is why SetUp clears it.
struct MemoryPreferences {
    static inline std::map<std::string, std::string> values;
    // The unnamed first argument is ignored, so equal keys share one entry whatever is passed
    // there. A second write of a key replaces the first.
    static bool Write(const char*, const char* key, const char* value)
    {
        values[key] = value;
        return true;
    }
    // A key that was never written gives the caller's default, and a null default gives an empty
    // text, so out never receives a null pointer.
    static void Read(CoreString& out, const char*, const char* key, const char* defaultValue)
    {
        const auto found = values.find(key);
        out = found != values.end() ? found->second.c_str() : (defaultValue != nullptr ? defaultValue : "");
    }
    static int32_t Select() { return 0; }
};

// Replaces the process-wide sources the report reads (preference slots, system information slots,
// graphics caps, ping settings, address) with fixed ones and puts them back afterwards. Expected
// bodies can therefore be written out literally, and a test may overwrite any of these sources
// without affecting the next test.
class SystemReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        HttpTest::ClearProxyVariables();
        server.SetRoute("/report", HttpTest::Route::Text(200, "OK", ""));
        // The copy has to be taken before the slots are overwritten, as TearDown restores from it.
        // The same holds for the system slots and the caps below.
        savedPreferences = GetPreferenceStoreSlots();
        GetPreferenceStoreSlots() = PreferenceStoreSlots{};
        GetPreferenceStoreSlots().Write = &MemoryPreferences::Write;
        GetPreferenceStoreSlots().Read = &MemoryPreferences::Read;
        GetPreferenceStoreSlots().SelectStore = &MemoryPreferences::Select;
        MemoryPreferences::values.clear();
        savedSystem = GetSystemInfoSlots();
        SystemInfoSlots& system = GetSystemInfoSlots();
        system.operatingSystem = [] { return CoreString("Linux 6.1"); };
        // The two escaped bytes are one accented letter in UTF-8. They make the body tests cover
        // percent encoding, where the letter must come out as %C3%A9.
        system.processorName = [] { return CoreString("Caf\xC3\xA9 CPU"); };
        system.deviceText = [] { return CoreString("x86_64 Caf\xC3\xA9 CPU"); };
        system.machineType = [] { return CoreString("x86_64"); };
        system.processorCount = [] { return 8; };
        system.memoryMegabytes = [] { return 16000; };
        system.processorMegahertz = [] { return 2400; };
        // This index appears in the body as machine_kind=desktop.
        system.machineKindIndex = [] { return 1; };
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps{};
        GetGraphicsCaps().deviceName = "llvmpipe (LLVM 15.0.6, 256 bits)";
        GetGraphicsCaps().vendorName = "Mesa";
        GetGraphicsCaps().versionText = "OpenGL 4.5 (Core Profile) Mesa 22.3.6";
        GetGraphicsCaps().driverText = "Mesa";
        // With this permission, an address and an interactive run, Send goes ahead; the refusal
        // test takes these away one at a time.
        AnalyticsSessionTracker::Ping().allowed = true;
        SystemReport::Address() = server.Url("/report").c_str();
    }
    void TearDown() override
    {
        // A test in which Send was refused leaves the request null, so there is nothing to release
        // then.
        if (holder.request != nullptr)
            holder.request->Release();
        SystemReport::Address().clear();
        AnalyticsSessionTracker::Ping() = AnalyticsSessionTracker::PingSettings{};
        GetGraphicsCaps() = savedCaps;
        GetSystemInfoSlots() = savedSystem;
        GetPreferenceStoreSlots() = savedPreferences;
    }
    // Polls every 2 ms until count requests have arrived or 20 seconds have passed. A timeout is
    // not reported here: the list is returned as it stands, possibly shorter than count, so the
    // caller must check its size before indexing.
    std::vector<HttpTest::ReceivedRequest> WaitForRequests(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.Requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return server.Requests();
    }

    HttpTest::Server server;
    SystemReportHolder holder;
    PreferenceStoreSlots savedPreferences;
    SystemInfoSlots savedSystem;
    GraphicsCaps savedCaps;
};

// Send both posts the report and stores the sent flag. The second Send gets a fresh holder but the
// same preference map, so the flag alone tells the two runs apart.
TEST_F(SystemReportTest, TheFirstInteractiveRunPostsOnceAndLaterRunsSendNothing)
{
    ASSERT_TRUE(CommandLine::IsInteractive());
    ASSERT_TRUE(SystemReport::Send(holder));
    EXPECT_TRUE(Preferences::GetBool(SystemReportName::SentKey, false));
    const std::vector<HttpTest::ReceivedRequest> requests = WaitForRequests(1);
    // Fatal, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/report");
    EXPECT_EQ(requests[0].Header(SystemReportName::ContentTypeHeader).value_or(""), SystemReportName::ContentType);
    // The body can be built again for comparison because the fixture's sources have not changed
    // since Send.
    EXPECT_EQ(requests[0].body, std::string(SystemReport::BuildBody().c_str()));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check. "Linux 6.1" becomes "Linux+6.1": spaces turn into plus signs.
    EXPECT_EQ(requests[0].body.rfind("os=Linux+6.1&cpu=Caf%C3%A9+CPU&gfx_dev=llvmpipe+", 0), 0u) << requests[0].body;

    // The next run of the installation: the stored flag stops it.
    SystemReportHolder next;
    // A refused Send leaves the new holder without a request. The pause that follows gives a
    // wrongly sent second post time to reach the server before the count is read.
    EXPECT_FALSE(SystemReport::Send(next));
    EXPECT_EQ(next.request, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Each case breaks exactly one condition and leaves the other two met, so a refusal can be traced
// to that condition. The flag must stay unwritten as well, since a stored flag would stop a later
// run that is allowed to report.
TEST_F(SystemReportTest, NothingIsSentOrStoredWhenTheRunMayNotReport)
{
    struct Case {
        const char* what;
        bool batch;
        bool allowed;
        bool address;
    };
    for (const Case& c : {Case{"not interactive", true, true, true}, Case{"usage reports off", false, false, true},
                          Case{"no address", false, true, false}}) {
        CommandLine::SetBatchMode(c.batch);
        AnalyticsSessionTracker::Ping().allowed = c.allowed;
        SystemReport::Address() = c.address ? server.Url("/report").c_str() : "";
        EXPECT_FALSE(SystemReport::Send(holder)) << c.what;
        EXPECT_EQ(MemoryPreferences::values.count(SystemReportName::SentKey), 0u) << c.what;
        // Batch mode is not among the settings TearDown restores, so it is reset here, inside the
        // loop. The checks above are non-fatal, which means a failing case still reaches this
        // line.
        CommandLine::SetBatchMode(false);
    }
    EXPECT_EQ(holder.request, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.Requests().empty());
}

// A missing source shows in two ways: some keys disappear entirely, such as gfx_renderer and
// project_id, while others stay with an empty value, such as build_version and vr_device.
// Searching for runs of neighbouring items also fixes their order.
TEST_F(SystemReportTest, TheBodyLeavesOutTheItemsWhoseSourceIsMissingAndKeepsTheOthers)
{
    // No graphics device, project settings, build configuration, analytics manager or VR
    // manager in this process.
    ASSERT_FALSE(SystemReportValues::HasRealDevice());
    const std::string body = SystemReport::BuildBody().c_str();
    EXPECT_EQ(body.find("&gfx_renderer="), std::string::npos) << body;
    EXPECT_NE(body.find("&gfx_shader=20&gfx_caps_a=1&gfx_caps_b=1&gfx_caps_c="), std::string::npos) << body;
    EXPECT_EQ(body.find("&project_id="), std::string::npos) << body;
    EXPECT_NE(body.find("&version=5.6.0f1&build_version=&project_guid=&vr_device=&vr_model="), std::string::npos)
        << body;
    // These are the numbers SetUp put into the system slots: 8 processors, 16000 MB and 2400 MHz.
    EXPECT_NE(body.find("&cpu_count=8&memory_mb=16000&cpu_mhz=2400"), std::string::npos) << body;
    EXPECT_NE(body.find("&platform=13&machine_kind=desktop&platform_caps=16&runtime_caps=0&hash="), std::string::npos)
        << body;
    // Key order: every key appears once, in the table's order.
    size_t at = 0;
    // Each search starts where the previous key ended, so a key that comes too early in the body
    // is not found and the test fails. The three skipped keys are not required to be present.
    for (const char* key : SystemReportName::Keys) {
        const std::string k = key;
        if (k == "&gfx_renderer=" || k == "&project_id=" || k == "&user=")
            continue;
        const size_t found = body.find(k, at);
        // Fatal, because at would otherwise be computed from npos and the following searches would
        // start at a meaningless position.
        ASSERT_NE(found, std::string::npos) << k << " in " << body;
        at = found + k.size();
    }
}

TEST_F(SystemReportTest, TheValueGettersShortenTheVersionTextAndNameTheMachineKind)
{
    // The driver text "Mesa" occurs first at position 27, after a space: both go.
    EXPECT_STREQ(SystemReportValues::CapsText3Short().c_str(), "OpenGL 4.5 (Core Profile) 22.3.6");
    struct Case {
        const char* version;
        const char* driver;
        const char* expected;
    };
    // The driver text is cut only in the third case, where it follows the space at index 2 and
    // goes together with it, leaving "ab". At the very start, or straight after the letter x, it
    // stays. An empty driver text and one that does not occur leave the version as it was.
    for (const Case& c : {Case{"Mesa 22", "Mesa", "Mesa 22"}, Case{"xMesa 22", "Mesa", "xMesa 22"},
                          Case{"ab Mesa", "Mesa", "ab"}, Case{"4.5", "", "4.5"}, Case{"4.5", "none", "4.5"}}) {
        GetGraphicsCaps().versionText = c.version;
        GetGraphicsCaps().driverText = c.driver;
        EXPECT_STREQ(SystemReportValues::CapsText3Short().c_str(), c.expected) << c.version << " / " << c.driver;
    }
    // Static, so that the lambda can read it without a capture; the loop then changes the index
    // without installing the slot again.
    static int32_t kindIndex = 0;
    GetSystemInfoSlots().machineKindIndex = [] { return kindIndex; };
    // Indices on both sides of the named range give an empty text instead of a name: -1 lies below
    // it and 40 is the first above it, as 39 still answers "other".
    for (const int32_t index : {-1, 40, 1000}) {
        kindIndex = index;
        EXPECT_TRUE(SystemReportValues::SystemEnumName().empty()) << index;
    }
    kindIndex = 39;
    EXPECT_STREQ(SystemReportValues::SystemEnumName().c_str(), "other");
    // The digest is 32 hexadecimal digits and follows the device texts.
    const std::string digest = SystemReport::Digest().c_str();
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The digest is worked out from the current texts on each call, so changing one device text is
    // enough to change it. The earlier value was copied into a string first for the comparison.
    GetGraphicsCaps().deviceName = "other device";
    EXPECT_NE(std::string(SystemReport::Digest().c_str()), digest);
}

// Runs without the fixture, as it needs neither server nor slots, but it does require that no
// holder exists yet. Ensure may be called repeatedly: the second call keeps the same object and
// adds no second listener.
TEST(SystemReportHolderTest, TheHolderListensOnPhaseTwoFromEnsureUntilDestroy)
{
    ASSERT_EQ(SystemReportHolder::Get(), nullptr);
    // Other code may already listen on this list, so the test compares against the count found
    // here instead of expecting 0 or 1.
    const uint32_t before = GlobalCallbacks::Get()[GlobalList::Phase2Done].Count();
    SystemReportHolder::Ensure(nullptr);
    SystemReportHolder* holder = SystemReportHolder::Get();
    ASSERT_NE(holder, nullptr);
    SystemReportHolder::Ensure(nullptr);
    EXPECT_EQ(SystemReportHolder::Get(), holder);
    EXPECT_EQ(GlobalCallbacks::Get()[GlobalList::Phase2Done].Count(), before + 1);
    SystemReportHolder::Destroy(nullptr);
    EXPECT_EQ(SystemReportHolder::Get(), nullptr);
    EXPECT_EQ(GlobalCallbacks::Get()[GlobalList::Phase2Done].Count(), before);
}

}  // namespace
