// The configuration's section listener map, the session's section, the values section, the
// upload settings built from them, and the session's clock and identifiers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_config.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_limits.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/analytics_session_events.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/analytics/analytics_upload_settings.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/string_map.h"
#include "modules/web/analytics/url_encode_form.h"
#include "core/services/process_service_slots.h"
#include "serialize/json_read.h"
#include "tests/support/report_capture.h"

namespace {

// A map that the test owns; the configuration and the values listen on it.
class AnalyticsConfigTest : public ::testing::Test {
protected:
    // Both objects listen on the same map, so one Dispatch in a test reaches the session's section
    // and the values section.
    void SetUp() override
    {
        map = StringMap::Create();
        config.Subscribe(*map);
        values.Subscribe(*map);
    }
    // The listeners are members of the fixture, so they leave the map before the reference from
    // Create is given up.
    void TearDown() override
    {
        config.Unsubscribe(*map);
        values.Unsubscribe(*map);
        map->Release();
    }

    StringMap* map = nullptr;
    AnalyticsConfig config;
    ConfigValues values;
};

// The three "abcdefgh" keys agree in their first eight bytes and differ only after them, so a
// lookup that stopped there would mix them up.
TEST_F(AnalyticsConfigTest, ValuesWhoseKeysShareTheirFirstEightBytesAreEachFoundAndARepeatKeepsTheFirst)
{
    map->Dispatch(R"({"values": {"abcdefgh2": 1, "abcdefgh1": 2, "abcdefgh": 3, "abcdefgh1": 4, "a": 5,)"
                  R"( "ab\u0000": 6, "ab": 7, "\u00e9": 8, "z": 9}})");
    // The explicit length 3 keeps the zero byte in the key; built from a C text it would be a
    // second "ab".
    const std::pair<std::string, int32_t> expected[] = {{"abcdefgh2", 1}, {"abcdefgh1", 2}, {"abcdefgh", 3},
                                                        {"a", 5}, {std::string("ab\0", 3), 6}, {"ab", 7},
                                                        {"\xC3\xA9", 8}, {"z", 9}};
    for (const auto& [key, value] : expected) {
        // The lookup takes a C text: a key with a zero byte is found by its part before it only.
        if (key.find('\0') != std::string::npos)
            continue;
        EXPECT_EQ(values.GetInt(key.c_str(), -1), value) << key;
    }
    // Nine members less the repeated "abcdefgh1" make eight. The key with the zero byte is counted
    // although GetInt cannot reach it.
    EXPECT_EQ(values.Count(), 8u);
}

// Keys of 0 to 12 bytes over a few symbols, bytes above 0x7F among them, so that many share
// their first bytes and both the short and the full eight-byte ordering words are compared;
// some keys repeat, and some members are nulls, which are skipped and never hide a value.
TEST_F(AnalyticsConfigTest, ManyValuesWithSharedPrefixesAreEachFoundWithTheirFirstValue)
{
    // Each symbol is held twice: as it is written in the JSON text and as the UTF-8 bytes the
    // parsed key contains. The lead bytes 0xC2 and 0xC3 would sort before the letters if bytes
    // were compared as signed.
    const std::pair<const char*, const char*> symbols[] = {
        {"a", "a"}, {"b", "b"}, {"\\u007f", "\x7F"}, {"\\u0080", "\xC2\x80"}, {"\\u00ff", "\xC3\xBF"}};
    std::string text = R"({"values": {)";
    std::map<std::string, int32_t> expected;
    // A fixed seed gives the same keys on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t seed = 12345;
    for (int32_t index = 0; index < 400; ++index) {
        seed = seed * 1103515245u + 12345u;
        std::string escaped;
        std::string key;
        // Zero to six symbols of at most two bytes each give the 0 to 12 bytes. The upper bits are
        // used because the low bits of such a generator repeat after a short period.
        for (uint32_t length = (seed >> 16) % 7, at = 0; at < length; ++at) {
            seed = seed * 1103515245u + 12345u;
            const auto& [json, bytes] = symbols[(seed >> 16) % 5];
            escaped += json;
            key += bytes;
        }
        // Indexes 3, 10, 17 and so on become nulls. Where the same key also has a number, that
        // number must still be found.
        const bool skipped = index % 7 == 3;
        text += (index > 0 ? ", \"" : "\"") + escaped + "\": " + (skipped ? "null" : std::to_string(index));
        // emplace leaves an entry that is already there untouched, so the expected map follows the
        // same rule as the values: the first one stays.
        if (!skipped)
            expected.emplace(key, index);
    }
    text += "}}";
    map->Dispatch(text.c_str());
    // Guards the test itself: with few distinct keys the checks below would prove little.
    ASSERT_GT(expected.size(), 100u);
    for (const auto& [key, value] : expected)
        EXPECT_EQ(values.GetInt(key.c_str(), -1), value) << ::testing::PrintToString(key);
    EXPECT_EQ(values.Count(), expected.size());
}

// The getters do not convert between kinds: a float asked for as an integer, or an integer asked
// for as text, answers the caller's default.
TEST_F(AnalyticsConfigTest, ValuesSectionKeepsEachKindAndAnswersTheDefaultForAnotherKind)
{
    map->Dispatch(R"({"values": {"count": 5, "ratio": 2.5, "on": true, "name": "x",
                                 "big": 5000000000, "none": null, "list": [1], "nested": {"a": 1},
                                 "count": 9}})");
    EXPECT_EQ(values.GetInt("count", 0), 5);  // a repeated key keeps its first value
    EXPECT_FLOAT_EQ(values.GetFloat("ratio", 0.0f), 2.5f);
    EXPECT_TRUE(values.GetBool("on", false));
    EXPECT_EQ(values.GetText("name", "default"), "x");
    // Wrong kind or absent: the default.
    EXPECT_EQ(values.GetInt("ratio", 7), 7);
    EXPECT_EQ(values.GetText("count", "default"), "default");
    EXPECT_FALSE(values.GetBool("missing", false));
    // Beyond 32 bits the integer is a float value; null, arrays and objects are not kept.
    EXPECT_EQ(values.GetInt("big", -1), -1);
    EXPECT_FLOAT_EQ(values.GetFloat("big", 0.0f), 5000000000.0f);
    EXPECT_TRUE(values.HasKey("big"));
    for (const char* skipped : {"none", "list", "nested"})
        EXPECT_FALSE(values.HasKey(skipped)) << skipped;
    // Kept are count, ratio, on, name and big; the repeated count adds nothing.
    EXPECT_EQ(values.Count(), 5u);

    // A text without the section, or with a section that is not an object, keeps the set.
    map->Dispatch(R"({"analytics": {"enabled": true}})");
    map->Dispatch(R"({"values": [1, 2]})");
    EXPECT_EQ(values.GetInt("count", 0), 5);
    // A new section replaces the whole set.
    map->Dispatch(R"({"values": {"other": 1}})");
    // The old keys are gone rather than merged with the new ones.
    EXPECT_FALSE(values.HasKey("count"));
    EXPECT_EQ(values.GetInt("other", 0), 1);
}

TEST_F(AnalyticsConfigTest, SessionSectionReadsEveryMemberAndLeavesAbsentOnesAlone)
{
    // Set before the dispatch and absent from the text, so it shows that a missing member leaves
    // its field alone.
    config.configAddress = "http://127.0.0.1:1/config";
    // The values are chosen for their conversions: the text "false" is read as a flag, the number
    // 42 becomes an address text, and the zeros among the delays are dropped, leaving 5 and 7.
    map->Dispatch(R"({"analytics": {"enabled": "false", "documentAddress": "http://127.0.0.1:1/doc",
                      "linesAddress": 42, "dataFormat": 1, "refreshSeconds": 60,
                      "dispatch": {"interval": 90, "delays": [0, 5, 0, 7],
                                   "limits": {"maxItemsPerBatch": 10, "maxEventsPerRequest": 11, "reserved": 12,
                                              "flushSeconds": 13, "maxBatchAgeSeconds": 14, "burstSize": 15,
                                              "burstPauseSeconds": 16}}}})");
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(config.documentAddress, "http://127.0.0.1:1/doc");
    EXPECT_EQ(config.linesAddress, "42");  // any value as its text
    EXPECT_EQ(config.configAddress, "http://127.0.0.1:1/config");
    EXPECT_EQ(config.dataFormat, 1);
    EXPECT_EQ(config.refreshSeconds, 60u);
    EXPECT_EQ(config.dispatchInterval, 90);
    EXPECT_EQ(config.retryDelays, (std::vector<uint32_t>{5, 7}));
    // The text numbers the limits 10 to 16 in the order of the array, so a limit read into the
    // wrong place shows up as a wrong number.
    for (uint32_t index = 0; index < AnalyticsConfig::LimitCount; ++index)
        EXPECT_EQ(config.limits[index], 10u + index) << index;

    // A zero interval, an all-zero delay list within the first 20 entries and absent members
    // change nothing; entries beyond the twentieth are never taken.
    std::string delays = "[";
    // Twenty zeros are followed by five nines. If entries past the twentieth were read, the nines
    // would replace the stored delays.
    for (int index = 0; index < 25; ++index)
        delays += index < 20 ? "0," : "9,";
    // The closing bracket overwrites the last comma, which would otherwise make the list invalid
    // JSON.
    delays.back() = ']';
    const std::string text =
        R"({"analytics": {"enabled": true, "dispatch": {"interval": 0, "delays": )" + delays + "}}}";
    map->Dispatch(text.c_str());
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.dispatchInterval, 90);
    EXPECT_EQ(config.retryDelays, (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(config.documentAddress, "http://127.0.0.1:1/doc");
    EXPECT_EQ(config.dataFormat, 1);

    // A section that is not an object, and a text that does not parse, change nothing.
    map->Dispatch(R"({"analytics": false})");
    // The closing braces are missing although the enabled member is complete, so a text that fails
    // to parse is not applied even in part.
    map->Dispatch(R"({"analytics": {"enabled": false)");
    EXPECT_TRUE(config.enabled);
}

TEST_F(AnalyticsConfigTest, NewConfigurationStartsFromTheDefaults)
{
    const AnalyticsConfig::Addresses saved = AnalyticsConfig::DefaultAddresses();
    // The defaults are shared by the whole process. They are put back as soon as the object
    // exists, which also shows that a configuration copies them when it is constructed.
    AnalyticsConfig::DefaultAddresses() = {"http://127.0.0.1:1/d", "http://127.0.0.1:1/l", "http://127.0.0.1:1/c"};
    const AnalyticsConfig fresh;
    AnalyticsConfig::DefaultAddresses() = saved;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.documentAddress, "http://127.0.0.1:1/d");
    EXPECT_EQ(fresh.linesAddress, "http://127.0.0.1:1/l");
    EXPECT_EQ(fresh.configAddress, "http://127.0.0.1:1/c");
    EXPECT_EQ(fresh.dataFormat, -1);
    EXPECT_EQ(fresh.refreshSeconds, 3600u);
    EXPECT_EQ(fresh.dispatchInterval, 1800);
    EXPECT_EQ(fresh.retryDelays, AnalyticsConfig::DefaultRetryDelays());
    // In the order of the limit members: the fifth, the greatest age of a batch, is 2592000
    // seconds or 30 days. The list needs an entry for each limit, as the loop runs to LimitCount.
    const uint32_t limits[] = {300, 30, 1, 300, 2592000, 20, 60};
    for (uint32_t index = 0; index < AnalyticsConfig::LimitCount; ++index)
        EXPECT_EQ(fresh.limits[index], limits[index]) << index;
}

// One recorded call. The texts are copied, so the record does not depend on the section pointer
// after the listener returns.
struct Call {
    std::string listener;
    std::string section;
};
// The listeners are plain functions and cannot capture anything, so they record here. Tests that
// use the list clear it first.
std::vector<Call> calls;

void First(void* name, const char* section, JsonRead&) { calls.push_back({static_cast<const char*>(name), section}); }
// The added apostrophe tells this function's calls from those of First when both are registered
// with the same context.
void Second(void* name, const char* section, JsonRead&)
{
    calls.push_back({std::string(static_cast<const char*>(name)) + "'", section});
}

TEST(StringMapTest, DispatchCallsTheSectionsPresentInKeyOrderAndListenersInOrder)
{
    calls.clear();
    StringMap* map = StringMap::Create();
    // The contexts are passed as void pointers, so the arrays are not const. Static storage keeps
    // them alive for as long as a map may hold them.
    static char a[] = "a", b[] = "b", c[] = "c";
    map->AddListener("zeta", &First, a);
    map->AddListener("alpha", &First, b);
    map->AddListener("alpha", &Second, b);
    map->AddListener("absent", &First, c);
    map->AddListener("Alpha", &First, c);  // byte-wise: upper case sorts first
    // A null still counts as a present section. "absent" has a listener but no section and "other"
    // a section but no listener, so neither adds a call: one for Alpha, two for alpha and one for
    // zeta.
    map->Dispatch(R"({"zeta": 1, "alpha": {}, "Alpha": null, "other": 2})");
    // Fatal on purpose, since the lines below index four entries.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].section, "Alpha");
    EXPECT_EQ(calls[1].listener, "b");
    EXPECT_EQ(calls[1].section, "alpha");
    EXPECT_EQ(calls[2].listener, "b'");
    EXPECT_EQ(calls[3].listener, "a");
    EXPECT_EQ(calls[3].section, "zeta");

    // Text that does not parse or whose root is not an object calls nobody; a removed
    // listener is not called again.
    calls.clear();
    // In turn: cut off, an array as root, empty, and valid JSON whose root is a text.
    for (const char* text : {"{\"zeta\": ", "[{\"zeta\": 1}]", "", "\"zeta\""})
        map->Dispatch(text);
    // The section, the function and the context together name the registration to remove; the two
    // on alpha stay.
    map->RemoveListener("zeta", &First, a);
    map->Dispatch(R"({"zeta": 1})");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(map->ListenerCount("zeta"), 0u);
    EXPECT_EQ(map->ListenerCount("alpha"), 2u);

    // The reference count frees the map with its last release.
    map->AddReference();
    // Create gave one reference and AddReference a second, so the map must still answer after this
    // release. The next one is the last, and the pointer may not be used after it.
    map->Release();
    EXPECT_EQ(map->ListenerCount("alpha"), 2u);
    map->Release();
}

TEST(StringMapTest, A65thListenerIsReportedOnceAndTheFirst64StillRun)
{
    calls.clear();
    StringMap* map = StringMap::Create();
    // The same function and context are added every time: a map does not merge equal
    // registrations, so each one takes a place.
    static char name[] = "n";
    // Starts capturing before the first listener is added, so the one report expected below can
    // only come from the loop.
    ReportCapture reports;
    for (int index = 0; index < 65; ++index)
        map->AddListener("section", &First, name);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 0x11u);
    // The listener over the limit is dropped and does not push out an earlier one.
    EXPECT_EQ(map->ListenerCount("section"), 64u);
    map->Dispatch(R"({"section": 0})");
    EXPECT_EQ(calls.size(), 64u);
    map->Release();
}

TEST(AnalyticsUploadSettingsTest, BuiltFromTheConfigurationAndTheSession)
{
    AnalyticsConfig config;
    config.documentAddress = "http://127.0.0.1:1/doc";
    config.linesAddress = "http://127.0.0.1:1/lines";
    config.retryDelays = {3, 4};
    // Every limit gets its own number, 100 plus its index, so that a setting filled from the wrong
    // limit is noticed.
    for (uint32_t index = 0; index < AnalyticsConfig::LimitCount; ++index)
        config.limits[index] = 100 + index;
    struct Case {
        int32_t dataFormat;
        const char* override;
        int32_t bodyForm;
        const char* documentAddress;
    };
    // Data format 0 gives body form 1, and format 1 gives form 2. The third case has an override:
    // its address replaces the document address and the form is 2 although the format is -1. The
    // lines address stays the configured one in all three.
    const Case cases[] = {
        {0, "", 1, "http://127.0.0.1:1/doc"},
        {1, "", 2, "http://127.0.0.1:1/doc"},
        {-1, "http://127.0.0.1:2/events", 2, "http://127.0.0.1:2/events"},
    };
    for (const Case& item : cases) {
        AnalyticsUploadSettings settings;
        BuildUploadSettings(settings, config, item.dataFormat, item.override);
        EXPECT_EQ(settings.bodyForm, item.bodyForm) << item.dataFormat;
        EXPECT_EQ(settings.documentAddress, item.documentAddress) << item.dataFormat;
        EXPECT_EQ(settings.linesAddress, "http://127.0.0.1:1/lines");
        EXPECT_EQ(settings.retryDelays, (std::vector<uint32_t>{3, 4}));
        // Limits 2, 5, 6 and 7.
        EXPECT_EQ(settings.maxEventsPerRequest, 101u);
        EXPECT_EQ(settings.maxBatchAgeSeconds, 104u);
        EXPECT_EQ(settings.burstSize, 105u);
        EXPECT_EQ(settings.burstPauseSeconds, 106u);
        // The header name is not built from the configuration: it must equal that of freshly made
        // settings.
        EXPECT_EQ(settings.documentHeaderName, AnalyticsUploadSettings{}.documentHeaderName);
    }
}

// The upper part lies wholly above bit 31, so cutting the value to 32 bits leaves exactly
// 123456789, the seed used directly in the test.
uint64_t FixedCounter() { return 0xABCD00000000ull + 123456789u; }
uint64_t FixedMilliseconds() { return 42; }

TEST(AnalyticsTimeTest, IdentifiersFollowTheSeedAndTheClockIsTheWallClock)
{
    EXPECT_EQ(AnalyticsTime::IdFromSeed(123456789u), 0x0CFB94F28CFB94F2ull);
    // Only the counter's low 32 bits seed the identifier.
    AnalyticsTime::SetNanosecondCounter(&FixedCounter);
    const uint64_t id = AnalyticsTime::NewId();
    AnalyticsTime::SetNanosecondCounter(nullptr);
    EXPECT_EQ(id, 0x0CFB94F28CFB94F2ull);

    // The clock is read before and after the call, and both readings are cut to whole
    // milliseconds. NowMs must lie between them, ends included, which holds however long the call
    // takes.
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const uint64_t now = AnalyticsTime::NowMs();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(now, uint64_t(before.tv_sec) * 1000 + uint64_t(before.tv_nsec) / 1000000);
    EXPECT_LE(now, uint64_t(after.tv_sec) * 1000 + uint64_t(after.tv_nsec) / 1000000);
    AnalyticsTime::SetMillisecondClock(&FixedMilliseconds);
    EXPECT_EQ(AnalyticsTime::NowMs(), 42u);
    AnalyticsTime::SetMillisecondClock(nullptr);
}

TEST(AnalyticsPersistentStateTest, AStoredTextEndsAtItsFirstZeroSoTheRecordReadsBackAsSaved)
{
    AnalyticsPersistentState state;
    state.ParseText(R"({"configTag": "a\u0000b", "lastEngineVersion": "5.6\u0000x", "lastAppVersion": "\u0000"})");
    EXPECT_EQ(state.configTag, "a");
    EXPECT_EQ(state.lastEngineVersion, "5.6");
    EXPECT_TRUE(state.lastAppVersion.empty());
    CoreString text;
    state.ToJsonText(text);
    AnalyticsPersistentState again;
    again.ParseText(text.c_str());
    EXPECT_EQ(again.configTag, state.configTag);
    EXPECT_EQ(again.lastEngineVersion, state.lastEngineVersion);
}

TEST(AnalyticsPersistentStateTest, TheStoredTextReadsBackAndATextThatIsNotJsonChangesNothing)
{
    AnalyticsPersistentState state;
    // The tag holds quotation marks of its own, so it must be escaped when written and come back
    // with them.
    state.configTag = "\"etag-1\"";
    state.lastEngineVersion = "5.6.2";
    state.lastAppVersion = "1.0";
    // As a decimal number this is 4275878552, above the signed 32-bit range, so it must be written
    // unsigned.
    state.deviceInfoHash = 0xFEDCBA98u;
    state.installed = true;
    // Close to the top of the 64-bit range, where a double can hold only multiples of 2048. A
    // detour through floating point would change the value.
    state.customWindowStart = 0xFFFFFFFFFFFFFFF0ull;
    state.customWindowCount = 42;
    CoreString text;
    state.ToJsonText(text);
    EXPECT_EQ(std::string(text.c_str()),
              R"({"configTag":"\"etag-1\"","deviceInfoHash":4275878552,"installed":true,"lastEngineVersion":"5.6.2",)"
              R"("lastAppVersion":"1.0","customWindowStart":18446744073709551600,"customWindowCount":42})");
    AnalyticsPersistentState read;
    read.ParseText(text.c_str());
    EXPECT_EQ(read.configTag, state.configTag);
    EXPECT_EQ(read.lastEngineVersion, "5.6.2");
    EXPECT_EQ(read.lastAppVersion, "1.0");
    EXPECT_EQ(read.deviceInfoHash, 0xFEDCBA98u);
    EXPECT_TRUE(read.installed);
    EXPECT_EQ(read.customWindowStart, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(read.customWindowCount, 42u);

    // Not JSON, empty, not an object, or truncated: every field keeps its value; a member
    // that is missing keeps its field.
    for (const char* bad : {"not json", "", "[1]", R"({"installed": false, "configTag": "x")"}) {
        // A new object for each text, so nothing can carry over from the one before.
        AnalyticsPersistentState fresh;
        fresh.ParseText(bad);
        // The last text holds a complete configTag and lacks just the closing brace; the field
        // stays empty, so the text is parsed as a whole before anything is taken from it.
        EXPECT_TRUE(fresh.configTag.empty()) << bad;
        EXPECT_FALSE(fresh.installed) << bad;
        EXPECT_EQ(fresh.deviceInfoHash, 0u) << bad;
    }
    // A number is accepted for a text field and kept as its text, and the engine version, which is
    // missing here, stays as it was.
    read.ParseText(R"({"installed": false, "lastAppVersion": 2})");
    EXPECT_FALSE(read.installed);
    EXPECT_EQ(read.lastAppVersion, "2");
    EXPECT_EQ(read.lastEngineVersion, "5.6.2");
}

// A preference store in memory. The members are static because the slots take plain functions
// without an object, and the first argument of Write and Read is ignored.
struct MemoryPreferences {
    static inline std::map<std::string, std::string> values;
    static bool Write(const char*, const char* key, const char* value)
    {
        values[key] = value;
        return true;
    }
    // A missing key gives the default, and a null default gives an empty text.
    static void Read(CoreString& out, const char*, const char* key, const char* defaultValue)
    {
        const auto found = values.find(key);
        out = found != values.end() ? found->second.c_str() : (defaultValue != nullptr ? defaultValue : "");
    }
    static int32_t Select() { return 0; }
};

TEST(AnalyticsPrefsTest, SixtyFourBitValuesAreDecimalTextAndAnythingElseReadsAsTheDefault)
{
    // The slots belong to the whole process, so they are saved here and put back at the end of the
    // test.
    const PreferenceStoreSlots saved = GetPreferenceStoreSlots();
    GetPreferenceStoreSlots() = PreferenceStoreSlots{};
    GetPreferenceStoreSlots().Write = &MemoryPreferences::Write;
    GetPreferenceStoreSlots().Read = &MemoryPreferences::Read;
    GetPreferenceStoreSlots().SelectStore = &MemoryPreferences::Select;
    MemoryPreferences::values.clear();

    AnalyticsPrefs::WriteInt64("id", 18446744073709551615ull);
    EXPECT_EQ(MemoryPreferences::values["id"], "18446744073709551615");
    EXPECT_EQ(AnalyticsPrefs::ReadInt64("id", 0), 18446744073709551615ull);
    struct Case {
        const char* stored;
        uint64_t read;
    };
    // A stored value counts only if the whole text is digits and fits 64 bits.
    // 18446744073709551616 is one too large and reads as the default 7, as do the sign, the
    // trailing letter and the empty text. A stored "0" is a real value.
    const Case cases[] = {{"0", 0}, {"12345", 12345}, {"18446744073709551616", 7}, {"-1", 7}, {"12a", 7}, {"", 7}};
    for (const Case& item : cases) {
        MemoryPreferences::values["v"] = item.stored;
        EXPECT_EQ(AnalyticsPrefs::ReadInt64("v", 7), item.read) << item.stored;
    }
    EXPECT_EQ(AnalyticsPrefs::ReadInt64("absent", 9), 9u);
    GetPreferenceStoreSlots() = saved;
}

// Builds an event of exact sizes: a name of nameLength bytes, the given number of integer
// parameters, and an optional text parameter.
AnalyticsCustomEvent EventOf(uint32_t nameLength, uint32_t parameters, uint32_t textLength = 0)
{
    AnalyticsCustomEvent event(std::string(nameLength, 'n').c_str());
    for (uint32_t index = 0; index < parameters; ++index)
        event.params.AddInt32(("p" + std::to_string(index)).c_str(), 1);
    // The parameter's name "s" takes one of the counted bytes, so a size of 500 is that byte and
    // 499 bytes of text. Zero adds no such parameter.
    if (textLength > 0)
        event.params.AddString("s", std::string(textLength - 1, 't').c_str());  // counted: name and text
    return event;
}

TEST(AnalyticsEventLimitsTest, CustomEventsAreCheckedForNameParametersAndSizeInThatOrder)
{
    const AnalyticsEventLimits limits;
    struct Case {
        const char* what;
        AnalyticsCustomEvent event;
        int32_t code;
    };
    // Each limit is tried at its last allowed value and one past it. Code 4 stands for both a long
    // name and a large event, code 3 for too many parameters. The last case breaks two limits and
    // gets 4, so the name is checked before the parameters.
    const Case cases[] = {
        {"name of 100 bytes", EventOf(100, 0), 0},
        {"name of 101 bytes", EventOf(101, 0), 4},
        {"10 parameters", EventOf(1, 10), 0},
        {"11 parameters", EventOf(1, 11), 3},
        {"counted size 500", EventOf(1, 0, 500), 0},
        {"counted size 501", EventOf(1, 0, 501), 4},
        {"name too long and too many parameters", EventOf(101, 11), 4},
    };
    for (const Case& item : cases)
        EXPECT_EQ(limits.CheckCustomEvent(item.event), item.code) << item.what;
}

TEST(AnalyticsEventLimitsTest, TheHourlyWindowCountsUpToTheLimitAndOpensAgainAfterAnHour)
{
    AnalyticsEventLimits limits;
    AnalyticsPersistentState state;
    const uint64_t start = 1700000000000ull;
    // A state without a window opens one at the given time and counts this event as its first.
    EXPECT_TRUE(limits.AllowEventThisHour(state, start));
    EXPECT_EQ(state.customWindowStart, start);
    // With the event above, these 99 make up the full hundred.
    for (int index = 1; index < 100; ++index)
        EXPECT_TRUE(limits.AllowEventThisHour(state, start + 1000 + index)) << index;
    EXPECT_EQ(state.customWindowCount, 100u);
    // One millisecond before the hour is over. At exactly 3600000 milliseconds the window is done
    // and a new one starts.
    EXPECT_FALSE(limits.AllowEventThisHour(state, start + 3599999)) << "the 101st within the hour";
    EXPECT_EQ(state.customWindowCount, 100u) << "a refused event is not counted";
    EXPECT_TRUE(limits.AllowEventThisHour(state, start + 3600000));
    EXPECT_EQ(state.customWindowStart, start + 3600000);
    EXPECT_EQ(state.customWindowCount, 1u);
    // A clock set back opens a new window too.
    EXPECT_TRUE(limits.AllowEventThisHour(state, start));
    EXPECT_EQ(state.customWindowStart, start);
    EXPECT_EQ(state.customWindowCount, 1u);

    // With a limit of 0 from the configuration the first event of each window still passes.
    StringMap* map = StringMap::Create();
    limits.Subscribe(*map);
    map->Dispatch(R"({"events": {"limits": {"custom": {"maxEventsPerHour": 0}}}})");
    EXPECT_EQ(limits.MaxEventsPerHour(), 0u);
    AnalyticsPersistentState fresh;
    // The event that opens a window is counted without being held against the limit. So with 0 the
    // first passes, the one a millisecond later is refused, and the next passes after an hour.
    EXPECT_TRUE(limits.AllowEventThisHour(fresh, start));
    EXPECT_FALSE(limits.AllowEventThisHour(fresh, start + 1));
    EXPECT_TRUE(limits.AllowEventThisHour(fresh, start + 3600000));
    limits.Unsubscribe(*map);
    map->Release();
}

TEST(AnalyticsEventLimitsTest, TheLimitsSectionChangesOnlyWhatItHolds)
{
    AnalyticsEventLimits limits;
    StringMap* map = StringMap::Create();
    limits.Subscribe(*map);
    limits.Subscribe(*map);  // once only
    EXPECT_EQ(map->ListenerCount(AnalyticsLimitsName::Section), 1u);
    map->Dispatch(R"({"events": {"enabled": false, "limits": {"custom": {"maxNameLength": 20, "maxEventsPerHour": 5,
                                                                        "maxParameters": 2, "maxEventSize": 50}}}})");
    EXPECT_FALSE(limits.Enabled());
    EXPECT_EQ(limits.MaxNameLength(), 20u);
    EXPECT_EQ(limits.MaxEventsPerHour(), 5u);
    EXPECT_EQ(limits.MaxParameters(), 2u);
    EXPECT_EQ(limits.MaxEventSize(), 50u);
    // One past each new limit: 21 bytes against 20, and 3 parameters against 2. This shows that
    // the check uses the values from the section and not the defaults.
    EXPECT_EQ(limits.CheckCustomEvent(EventOf(21, 0)), 4);
    EXPECT_EQ(limits.CheckCustomEvent(EventOf(1, 3)), 3);
    // Missing members, and blocks that are not objects, leave the values.
    for (const char* text : {R"({"events": {"limits": {"custom": {"maxParameters": 7}}}})",
                             R"({"events": {"limits": [1, 2]}})", R"({"events": {"limits": {"custom": 3}}})",
                             R"({"events": 1})", R"({"other": {"enabled": true}})"})
        map->Dispatch(text);
    // The last text does hold an enabled flag, but in another section, so it must not switch
    // events on again.
    EXPECT_FALSE(limits.Enabled());
    EXPECT_EQ(limits.MaxNameLength(), 20u);
    // Taken from the first text of the loop; the other limits, which that text does not name, keep
    // their values from before.
    EXPECT_EQ(limits.MaxParameters(), 7u);
    EXPECT_EQ(limits.MaxEventSize(), 50u);
    // One call is enough after two subscriptions, because the second one registered nothing.
    limits.Unsubscribe(*map);
    EXPECT_EQ(map->ListenerCount(AnalyticsLimitsName::Section), 0u);
    map->Release();
}

TEST(UrlEncodeFormTest, SpacesBecomePlusAndReservedOrNonPrintableBytesArePercentEscaped)
{
    struct Case {
        std::string text;
        const char* encoded;
    };
    // Letters, digits and the marks - _ . ~ pass unchanged. A plus sign in the text becomes %2B,
    // so it cannot be mistaken for the plus that stands for a space.
    const Case cases[] = {
        {"a b", "a+b"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"&=%+/?#", "%26%3D%25%2B%2F%3F%23"},
        {std::string("\n\x7f\0x", 4), "%0A%7F%00x"},
        {"", ""},
    };
    // The length is passed along with the pointer, so a zero byte inside the text is encoded as
    // %00 and does not end it.
    for (const Case& item : cases)
        EXPECT_EQ(UrlEncodeForm(item.text.data(), item.text.size()), item.encoded) << item.text;
}

uint64_t WinterSecond() { return 1705320000; }  // 2024-01-15 12:00 UTC
uint64_t SummerSecond() { return 1721044800; }  // 2024-07-15 12:00 UTC

// The zone is the process's: the test sets TZ and puts back what it found.
TEST(AnalyticsTimeTest, TheTimeZoneOffsetIsLocalMinusUtcInMinutes)
{
    const char* saved = std::getenv("TZ");
    // The text is copied at once because setenv may invalidate what getenv returned. Later the
    // pointer serves just to tell whether the variable was set.
    const std::string before = saved != nullptr ? saved : "";
    struct Case {
        const char* zone;
        AnalyticsClock::WallClock clock;
        int32_t minutes;
    };
    // POSIX zone texts count hours west of UTC, the opposite sign of the result: JST-9 is nine
    // hours ahead, giving 540, and EST5 gives -300. The CET rule runs summer time from the last
    // Sunday of March to the last Sunday of October, so the same zone gives 60 in winter and 120
    // in summer.
    const Case cases[] = {
        {"UTC0", &WinterSecond, 0},
        {"JST-9", &WinterSecond, 540},
        {"EST5", &SummerSecond, -300},
        {"IST-5:30", &WinterSecond, 330},
        {"CET-1CEST,M3.5.0,M10.5.0/3", &WinterSecond, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", &SummerSecond, 120},
    };
    for (const Case& item : cases) {
        setenv("TZ", item.zone, 1);
        // The C library may keep the zone it read earlier, so it is told to read TZ again after
        // each change.
        tzset();
        AnalyticsClock::SetWallClock(item.clock);
        EXPECT_EQ(AnalyticsTime::TimeZoneOffset(), item.minutes) << item.zone;
    }
    AnalyticsClock::SetWallClock(nullptr);
    // An unset variable and an empty one are different: unset means the system's zone, while empty
    // means UTC. So the variable is removed if it was not there before.
    if (saved != nullptr)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Returns a copy, since the buffer that the event writes into ends with this function.
std::string ItemText(const AnalyticsEvent& event)
{
    CoreString text;
    event.ToJsonText(text, 0, 0);
    return text.c_str();
}

TEST(AnalyticsSessionEventsTest, EachRecordWritesItsMembersInOrderAndLeavesOutWhatIsEmpty)
{
    SessionMarkerEvent start(true);
    start.timestamp = 7;
    EXPECT_EQ(start.kind, 1);
    EXPECT_EQ(ItemText(start), R"({"type":"session_start","ts":7})");
    // Only empty texts are left out; a timestamp of zero is still written.
    EXPECT_EQ(ItemText(SessionMarkerEvent(false)), R"({"type":"session_stop","ts":0})");

    VersionInfoEvent firstRun(true);
    firstRun.engineVersion = "5.6.2";
    firstRun.appVersion = "1.0";
    EXPECT_EQ(ItemText(firstRun), R"({"type":"first_run","ts":0,"engine_version":"5.6.2","app_version":"1.0"})");
    VersionInfoEvent change(false);
    change.appVersion = "1.1";
    EXPECT_EQ(change.kind, 1);
    // The engine version was never set, so its member is missing altogether and not written as an
    // empty text.
    EXPECT_EQ(ItemText(change), R"({"type":"version_change","ts":0,"app_version":"1.1"})");

    // The duration lies above the signed 32-bit range and must stay positive, while the offset has
    // to keep its minus sign.
    const RunningTimeEvent running(4000000000u, -300);
    EXPECT_EQ(running.kind, 0);
    EXPECT_EQ(ItemText(running), R"({"type":"running_time","ts":0,"duration":4000000000,"timezone_offset":-300})");

    AnalyticsHeader header;
    header.appId = "app";
    header.userId = "user";
    header.sessionId = 18446744073709551615ull;
    header.engineVersionText = "5.6.2";
    header.platformName = "Linux";
    // Written as its unsigned 32-bit value, so -1 appears as 4294967295 in the text below.
    header.platformNumber = -1;
    CoreString text;
    header.ToJsonText(text);
    EXPECT_EQ(std::string(text.c_str()), R"({"appid":"app","userid":"user","sessionid":18446744073709551615,)"
                                         R"("platform":"Linux","platformid":4294967295,"sdk_ver":"5.6.2"})");
    // While false or empty, these three were missing from the first text. Once set, they follow
    // the fixed members.
    header.buildFlag = true;
    header.projectGuid = "guid";
    header.systemText = "device";
    // The same buffer is used again without clearing. The result is a single object, so ToJsonText
    // replaces the old content and does not append to it.
    header.ToJsonText(text);
    EXPECT_EQ(std::string(text.c_str()), R"({"appid":"app","userid":"user","sessionid":18446744073709551615,)"
                                         R"("platform":"Linux","platformid":4294967295,"sdk_ver":"5.6.2",)"
                                         R"("debug_build":true,"projectid":"guid","deviceid":"device"})");
}

}  // namespace
