// The bytes each kind of record puts on the wire (and in the stored state): every record kind,
// both item-text forms, every parameter kind, members left out when empty, and the values
// whose text is easy to get wrong (number edges, NaN and the infinities, escapes, a NUL inside
// a text). A change of how the texts are written must keep each of these exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/analytics_session_events.h"
#include "modules/web/analytics/device_info_event.h"
#include "modules/web/analytics/exception_reporter.h"

namespace {

// Writes a record as a queued item. Format 0 gives one flat object; formats 1 and 2 move the
// members into "msg" and end the type in the format, with a nonzero number in front: format 1 and
// number 3 make "3.custom.v1", format 2 and number 0 make "load_timing.v2".
std::string ItemText(AnalyticsEvent& record, uint64_t timestamp, int32_t dataFormat = 0, int32_t number = 0)
{
    // The session stamps the record as it queues it.
    record.timestamp = timestamp;
    CoreString text;
    record.ToJsonText(text, dataFormat, number);
    // Copied by length, so a zero byte that slipped into the output would stay in the result and
    // fail the comparison instead of cutting the text short.
    return std::string(text.data(), text.size());
}

std::string CustomEventText()
{
    // The quote in the name has to come out escaped, as in the parameter texts.
    AnalyticsCustomEvent event("lev\"el");
    event.params.AddString("s", "a\\b\n\x01");
    event.params.AddInt32("i", std::numeric_limits<int32_t>::min());
    event.params.AddUInt32("u", std::numeric_limits<uint32_t>::max());
    // The low half comes first and the high half second: 0 and 1 make 1 * 2^32 + 0 = 4294967296.
    // Swapped halves would give 1.
    event.params.AddUInt64("w", 0, 1);
    // Not-a-number and the infinities are written as the bare words NaN and -Infinity, without
    // quotes.
    event.params.AddDouble("nan", std::numeric_limits<double>::quiet_NaN());
    event.params.AddDouble("inf", -std::numeric_limits<double>::infinity());
    // Must come out as 0.1, not as the longer digits of the nearest double.
    event.params.AddDouble("d", 0.1);
    event.params.AddBool("t", true);
    event.params.AddBool("f", false);
    // Bytes above 0x7f pass through unescaped, and a parameter with an empty text is still
    // written.
    event.params.AddString("caf\xc3\xa9", "");
    // The timestamp needs more than 32 bits, so a narrowed write would change it.
    return ItemText(event, 1700000000123ull);
}

std::string FormattedCustomEventText()
{
    AnalyticsCustomEvent event("go");
    // The explicit length puts all five characters, zero included, into the name; the
    // constructor's plain literal could not. The written name ends at the zero, as "go", and with
    // no parameters "custom_params" is left out.
    event.name = CoreString("go\0ne", 5);
    return ItemText(event, 5, 1, 3);
}

std::string FullTransactionText()
{
    // The largest 64-bit id checks that it is written as an integer: passed through a double it
    // would become 18446744073709551616.
    AnalyticsTransactionEvent event("sword", 2.5, "EUR", "rec", "sig", std::numeric_limits<uint64_t>::max(), true);
    return ItemText(event, 1);
}

// An empty signature drops out of the receipt, while zero numbers stay: the amount is written as
// 0.0, and the id and timestamp as 0.
std::string ReceiptOnlyTransactionText()
{
    AnalyticsTransactionEvent event("p", 0.0, "USD", "r", "", 0, false);
    return ItemText(event, 0);
}

std::string UserText()
{
    AnalyticsUserEvent event;
    event.attributeText = "t\x01";
    event.attributeChoice = "c";
    // Written as an unsigned 32-bit number, so -1 appears as 4294967295.
    event.attributeNumber = -1;
    return ItemText(event, 2);
}

std::string LoadTimingText()
{
    AnalyticsLoadTimingEvent event;
    // The times are written as unsigned 64-bit numbers: -2 becomes 2^64 - 2, or
    // 18446744073709551614.
    event.Set("scene", 1, -2, 3, 4);
    return ItemText(event, 7, 2, 0);
}

// The flag picks the type, "first_run" or "version_change". The versions are assigned after
// construction, so the text depends only on the arguments; an empty one is left out together with
// its key.
std::string VersionText(bool firstRun, const char* engineVersion, const char* appVersion)
{
    VersionInfoEvent event(firstRun);
    event.engineVersion = engineVersion;
    event.appVersion = appVersion;
    return ItemText(event, 9);
}

// A raw report carries its text and a flag after the type and timestamp, and none of the device
// members.
std::string RawDeviceText()
{
    DeviceInfoEvent event = DeviceInfoEvent::ConstructRaw(CoreString("raw text"), 2);
    return ItemText(event, 11);
}

std::string FullDeviceText()
{
    // With an empty raw text and 0 the record writes its full member list. Fixed values follow, so
    // the expected bytes do not depend on the machine that runs the test.
    DeviceInfoEvent event = DeviceInfoEvent::ConstructRaw(CoreString(), 0);
    event.systemText1 = "Linux";
    event.appVersion = "1.0";
    event.engineVersion = "6.0";
    event.buildFlag = true;
    event.vrText2 = "model";
    event.runtimeTexts = {CoreString("a"), CoreString("b\"")};
    // Above the signed 32-bit maximum of 2147483647, so a signed write would turn it negative.
    event.identityHash = 3000000000u;
    event.platformName = "LinuxPlayer";
    event.systemText4 = "x86_64";
    event.systemText2 = "cpu";
    event.systemNumber1 = 8;
    // Comes out as "memory_mb":4294967295, the unsigned reading of -1.
    event.systemNumber2 = -1;
    event.systemNumber3 = 2400;
    event.capsValueB = 16384;
    event.desktopMode = "1920 x 1080";
    event.screenValue = 60;
    event.platformNumber = 13;
    event.systemEnumName = "desktop";
    event.platformFeatureMask = 5;
    event.runtimeFeatureMask = 6;
    event.systemText3 = "id";
    event.appIdentifier = "app";
    event.runtimeText = "rt";
    event.runtimeModeWord = "release";
    event.capsText1 = "gl";
    event.capsText2 = "mesa";
    event.capsText3Short = "4.5";
    event.capsText4 = "drv";
    event.capsValueA = 50;
    event.rendererKind = 17;
    event.capsFeatureMaskA = 1;
    event.capsFeatureMaskB = 2;
    event.capsFeatureMaskC = 3;
    // The platform flag, the platform word and the installer were not assigned, yet they appear as
    // false and empty texts: here, unlike in the version events, empty members keep their place.
    return ItemText(event, 12);
}

// The header is no queued item, so it has neither type nor timestamp and is written without
// ItemText. Its platform number of -1 also appears as 4294967295.
std::string HeaderText()
{
    AnalyticsHeader header;
    header.appId = "app";
    header.userId = "user";
    header.sessionId = std::numeric_limits<uint64_t>::max();
    header.platformName = "Linux";
    header.platformNumber = -1;
    header.engineVersionText = "6";
    header.buildFlag = true;
    header.systemText = "sys";
    CoreString text;
    header.ToJsonText(text);
    return std::string(text.data(), text.size());
}

// The last application version is left unset on purpose of the expected text, where it stands as
// an empty string: the stored state keeps its empty members.
std::string StateText()
{
    AnalyticsPersistentState state;
    state.configTag = "tag\"";
    state.deviceInfoHash = 7;
    state.installed = true;
    state.lastEngineVersion = "e";
    state.customWindowStart = 123;
    state.customWindowCount = 4;
    CoreString text;
    state.ToJsonText(text);
    return std::string(text.data(), text.size());
}

// This record returns its text instead of filling one passed in, and it too has no type or
// timestamp.
std::string ExceptionText()
{
    ExceptionRecord record;
    record.projectId = "p";
    record.message = "m\n";
    record.stackTrace = "s";
    record.projectText = "1";
    record.systemTextA = "os";
    record.systemTextB = "cpu";
    record.graphicsText = "gl";
    record.count = 3;
    const CoreString text = record.ToJsonText();
    return std::string(text.data(), text.size());
}

// The text is a function, so each record is built inside the loop, under the trace that names its
// case.
struct RecordCase {
    const char* what;
    std::function<std::string()> text;
    const char* expected;
};

// Whole texts are compared, so the order of members, their spelling and the absence of spaces all
// count; a member added to a record needs its place in the expected text.
TEST(AnalyticsRecordTextTest, EveryRecordKindWritesItsExactBytes)
{
    const RecordCase cases[] = {
        {"custom event, every parameter kind", CustomEventText,
         R"({"type":"custom","ts":1700000000123,"name":"lev\"el","custom_params":{"s":"a\\b\n\u0001",)"
         R"("i":-2147483648,"u":4294967295,"w":4294967296,"nan":NaN,"inf":-Infinity,"d":0.1,"t":true,)"
         "\"f\":false,\"caf\xc3\xa9\":\"\"}}"},
        {"custom event, formatted, name cut at its zero", FormattedCustomEventText,
         R"({"type":"3.custom.v1","msg":{"ts":5,"name":"go"}})"},
        {"transaction with receipt and signature", FullTransactionText,
         R"({"type":"transaction","ts":1,"productid":"sword","amount":2.5,"currency":"EUR",)"
         R"("transactionid":18446744073709551615,"flag":true,"receipt":{"data":"rec","signature":"sig"}})"},
        {"transaction with a receipt only", ReceiptOnlyTransactionText,
         R"({"type":"transaction","ts":0,"productid":"p","amount":0.0,"currency":"USD","transactionid":0,)"
         R"("flag":false,"receipt":{"data":"r"}})"},
        {"user attributes", UserText,
         R"({"type":"user_info","ts":2,"attribute_text":"t\u0001","attribute_choice":"c",)"
         R"("attribute_number":4294967295})"},
        {"load timing, formatted", LoadTimingText,
         R"({"type":"load_timing.v2","msg":{"ts":7,"name":"scene","time_1":1,"time_2":18446744073709551614,)"
         R"("time_3":3,"time_4":4}})"},
        {"session stop", [] {
             // False selects the stop marker, which has no members beyond type and timestamp.
             SessionMarkerEvent event(false);
             return ItemText(event, 8);
         }, R"({"type":"session_stop","ts":8})"},
        {"first run", [] { return VersionText(true, "1.2.3", "0.1"); },
         R"({"type":"first_run","ts":9,"engine_version":"1.2.3","app_version":"0.1"})"},
        {"version change, the application's only", [] { return VersionText(false, "", "0.2"); },
         R"({"type":"version_change","ts":9,"app_version":"0.2"})"},
        {"running time", [] {
             // The duration lies above the signed 32-bit range and must stay positive, while the
             // offset keeps its sign.
             RunningTimeEvent event(4000000000u, -120);
             return ItemText(event, 10);
         },
         R"({"type":"running_time","ts":10,"duration":4000000000,"timezone_offset":-120})"},
        {"raw device report", RawDeviceText, R"({"type":"device_info","ts":11,"raw":"raw text","raw_flag":true})"},
        {"device information", FullDeviceText,
         R"({"type":"device_info","ts":12,"os":"Linux","app_version":"1.0","engine_version":"6.0",)"
         R"("platform_flag":false,"debug_build":true,"vr_device_model":"model","vr_devices":["a","b\""],)"
         R"("device_info_hash":3000000000,"platform":"LinuxPlayer","machine":"x86_64","processor":"cpu",)"
         R"("processor_count":8,"memory_mb":4294967295,"processor_mhz":2400,"max_texture_size":16384,)"
         R"("desktop_mode":"1920 x 1080","screen_value":60,"platformid":13,"machine_kind":"desktop",)"
         R"("platform_features":5,"runtime_features":6,"deviceid":"id","app_identifier":"app",)"
         R"("platform_word":"","installer":"","build_version":"rt","build_mode":"release","gfx_device":"gl",)"
         R"("gfx_vendor":"mesa","gfx_version":"4.5","gfx_driver":"drv","gfx_shader_level":50,"gfx_renderer":17,)"
         R"("gfx_features_a":1,"gfx_features_b":2,"gfx_features_c":3})"},
        {"upload header", HeaderText,
         R"({"appid":"app","userid":"user","sessionid":18446744073709551615,"platform":"Linux",)"
         R"("platformid":4294967295,"sdk_ver":"6","debug_build":true,"deviceid":"sys"})"},
        {"stored state", StateText,
         R"({"configTag":"tag\"","deviceInfoHash":7,"installed":true,"lastEngineVersion":"e",)"
         R"("lastAppVersion":"","customWindowStart":123,"customWindowCount":4})"},
        {"exception report", ExceptionText,
         R"({"project_id":"p","message":"m\n","stack_trace":"s","app_version":"1","os":"os","processor":"cpu",)"
         R"("gfx_device":"gl","count":3})"},
    };
    for (const RecordCase& item : cases) {
        SCOPED_TRACE(item.what);
        // A mismatch does not end the loop, so one run shows every record whose bytes changed.
        EXPECT_EQ(item.text(), item.expected);
    }
}

}  // namespace
