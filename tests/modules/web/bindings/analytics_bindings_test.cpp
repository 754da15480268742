// The analytics script calls on the fake runtime, through their registered addresses: the
// service settings' bits and platform texts, the configuration values' kinds, a handle made
// while slot 21 was empty, the null-argument exceptions, the typed parameters of custom events
// as their JSON shows them, and a custom event destroyed twice.

#include "modules/web/bindings/analytics_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/web/analytics/analytics_classes.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_events_manager.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/string_map.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The prefixes end in "::" because Name appends the bare call name: Service with "GetBit" gives
// "Engine.Analytics.ServiceSettings::GetBit", the text under which Call looks the function up.
constexpr const char* Handle = "Engine.Analytics.AnalyticsHandle::";
constexpr const char* Event = "Engine.Analytics.CustomEvent::";
constexpr const char* Service = "Engine.Analytics.ServiceSettings::";
constexpr const char* Values = "Engine.Analytics.RemoteSettings::";
constexpr const char* Reporting = "Engine.Analytics.ExceptionReporting::";

// Runs the script calls by their registered names and lets a test put real managers into the
// global slots. Install creates a manager and records it in made; TearDown empties the slots and
// destroys what was recorded. A test that installs nothing thus sees how the calls behave without
// a manager.
class AnalyticsBindingsTest : public BindingTest {
protected:
    // Hands over the registration of the analytics classes and their transfers; Install produces
    // its objects from the type records of these classes.
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        EngineTestLibrary analytics;
        analytics.registerClasses = &AnalyticsClasses::Register;
        analytics.registerTransfers = &AnalyticsClasses::RegisterTransfers;
        libraries.push_back(analytics);
    }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the bindings would be registered on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        AnalyticsBindings::RegisterModuleCalls();
        AnalyticsBindings::RegisterEventCalls();
    }
    void TearDown() override
    {
        // The slots are emptied before the objects are destroyed, so that no slot is left pointing
        // at a destroyed manager. Both are cleared whether or not the test filled them. The base
        // fixture goes down last.
        SetGlobalManager(AnalyticsEventsManager::GlobalManagerSlot, nullptr);
        SetGlobalManager(22, nullptr);
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        // Values dispatched into the session by one test must not answer the next one, which
        // expects its defaults.
        AnalyticsSession::DestroyInstance();
        BindingTest::TearDown();
    }
    template <class T>
    T* Install(int32_t slot)
    {
        // The cast is unchecked; it holds because the object is produced from the type record of
        // the same T.
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // From here on TearDown destroys the object, so a test must not destroy the returned
        // pointer itself.
        made.push_back(object);
        SetGlobalManager(slot, object);
        return object;
    }
    static std::string Name(const char* group, const char* call) { return std::string(group) + call; }
    // Reads the native event straight from the script object's record word, bypassing the
    // bindings. The event must have been through Create and not yet through Destroy: Destroy sets
    // the word to null, and the pointer is used here without a check.
    std::string EventJson(ScriptObjectPtr event)
    {
        auto* record = static_cast<AnalyticsCustomEvent*>(HandleStyle::RecordWord(event));
        CoreString text;
        record->ToJsonText(text, 0, 0);
        return text.c_str();
    }

    std::vector<NativeObject*> made;
};

// The mask starts with all bits set, so every index reads true, even 1000, which wraps to bit 8.
TEST_F(AnalyticsBindingsTest, ServiceSettingsBitsWrapAtThirtyTwoAndOnlyPlatformsEightAndElevenHoldTexts)
{
    auto* settings = Install<AnalyticsManager>(22);
    for (const int32_t index : {0, 1, 31, 32, 33, 63, 1000})
        EXPECT_TRUE(Call<bool>(Name(Service, "GetBit").c_str(), index)) << index;
    // Index 33 wraps to bit 1, so the mask becomes -1 & ~2, which is -3. Bit 1 then reads false
    // through its plain index, while bit 0 is untouched.
    Call<void>(Name(Service, "SetBit").c_str(), 33, int32_t{0});
    EXPECT_EQ(settings->extendedService.platformMask, -1 & ~2);
    EXPECT_FALSE(Call<bool>(Name(Service, "GetBit").c_str(), 1));
    EXPECT_TRUE(Call<bool>(Name(Service, "GetBit").c_str(), 0));
    Call<void>(Name(Service, "SetBit").c_str(), 1, int32_t{1});
    EXPECT_EQ(settings->extendedService.platformMask, -1);

    Call<void>(Name(Service, "SetPlatformText").c_str(), 8, Text("first"));
    Call<void>(Name(Service, "SetPlatformText").c_str(), 11, Text("second"));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Service, "GetPlatformText").c_str(), 8)), "first");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Service, "GetPlatformText").c_str(), 11)), "second");
    // Cleared so that the counts below cover only the two calls for platform 9: the read brings
    // the count to 1 and the write to 2.
    reports.Clear();
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Service, "GetPlatformText").c_str(), 9)), "");
    EXPECT_EQ(reports.CountContaining({ExtendedServiceSettings::UnknownPlatformMessage}), 1u);
    Call<void>(Name(Service, "SetPlatformText").c_str(), 9, Text("lost"));
    EXPECT_EQ(reports.CountContaining({ExtendedServiceSettings::UnknownPlatformMessage}), 2u);
    // The refused write for platform 9 must not land in either of the two existing texts.
    EXPECT_STREQ(settings->extendedService.platformText8.c_str(), "first");
    EXPECT_STREQ(settings->extendedService.platformText11.c_str(), "second");
    // An unknown platform is reported but raises no script exception.
    EXPECT_EQ(Raised(), "");

    // Disabling the project's analytics resets the record.
    settings->Disable();
    EXPECT_EQ(settings->extendedService.platformMask, -1);
    EXPECT_TRUE(settings->extendedService.platformText8.empty());
    EXPECT_EQ(settings->extendedService.optionFlag, 1);
}

// A value is never converted to another kind: asking for the wrong one gives the caller's default,
// just as a missing key does.
TEST_F(AnalyticsBindingsTest, ConfigurationValuesAnswerOnlyForTheirOwnKindAndDefaultBeforeAnyConfiguration)
{
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Values, "GetText").c_str(), Text("t"), Text("default"))), "default");
    // The JSON goes directly to the session's section listeners, so no server is needed. It holds
    // one value of each kind: an integer, a fraction, a boolean and a text.
    AnalyticsSession::Get().SectionListeners().Dispatch("{\"values\":{\"n\":5,\"f\":2.5,\"b\":true,\"t\":\"x\"}}");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Values, "GetText").c_str(), Text("t"), Text("default"))), "x");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name(Values, "GetText").c_str(), Text("n"), Text("default"))), "default");
    EXPECT_EQ(Call<int32_t>(Name(Values, "GetInt").c_str(), Text("n"), int32_t{7}), 5);
    // The stored 2.5 is not cut down to 2; the default 7 comes back.
    EXPECT_EQ(Call<int32_t>(Name(Values, "GetInt").c_str(), Text("f"), int32_t{7}), 7);
    // 2.5 has an exact float representation, so comparing for equality is sound here.
    EXPECT_EQ(Call<float>(Name(Values, "GetFloat").c_str(), Text("f"), 0.0f), 2.5f);
    // The default passed is 0, so a true answer can only come from the configuration.
    EXPECT_TRUE(Call<bool>(Name(Values, "GetBool").c_str(), Text("b"), int32_t{0}));
    EXPECT_TRUE(Call<bool>(Name(Values, "HasKey").c_str(), Text("n")));
    EXPECT_FALSE(Call<bool>(Name(Values, "HasKey").c_str(), Text("missing")));
}

// A handle is tied to the service when it is created. Made with the slot empty, it answers 1 to
// everything; made with the manager installed but the service not running, it answers 2.
TEST_F(AnalyticsBindingsTest, AHandleMadeWhileSlotTwentyOneWasEmptyAnswersOneToEverySend)
{
    ScriptObjectPtr handle = fake.NewObject(engineObject);
    // Create signals the missing manager by returning null, yet the script object itself can still
    // be passed to the calls below.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Handle, "Create").c_str(), handle), nullptr);
    ScriptObjectPtr event = fake.NewObject(engineObject);
    Call<void>(Name(Event, "Create").c_str(), event, Text("level"));
    struct Case {
        const char* what;
        int32_t result;
    };
    // The calls run while this array is being filled, in the order written; the loop afterwards
    // only compares the results. The empty currency counts as a given text, and the two null texts
    // of the receipt call are accepted too, so no exception is pending at the end.
    const Case cases[] = {
        {"named", Call<int32_t>(Name(Handle, "SendNamedEvent").c_str(), handle, Text("x"))},
        {"custom", Call<int32_t>(Name(Handle, "SendCustomEvent").c_str(), handle, event)},
        {"transaction, empty currency",
         Call<int32_t>(Name(Handle, "SendTransaction").c_str(), handle, Text("p"), 1.0, Text(""))},
        {"with receipt", Call<int32_t>(Name(Handle, "SendTransactionWithReceipt").c_str(), handle, Text("p"), 1.0,
                                       Text("EUR"), NullText(), NullText(), int32_t{1})},
        {"user text", Call<int32_t>(Name(Handle, "SetUserText").c_str(), handle, Text("t"))},
        {"choice", Call<int32_t>(Name(Handle, "SetUserChoice").c_str(), handle, int32_t{7})},
        {"number", Call<int32_t>(Name(Handle, "SetUserNumber").c_str(), handle, int32_t{3})},
        {"flush", Call<int32_t>(Name(Handle, "FlushEvents").c_str(), handle)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 1) << c.what;
    EXPECT_EQ(Raised(), "");
    Call<void>(Name(Event, "Destroy").c_str(), event);

    // With the manager in its slot the handle holds the service, which is not running yet.
    Install<AnalyticsEventsManager>(AnalyticsEventsManager::GlobalManagerSlot);
    // A new object is needed because the first handle was created before the manager was there. On
    // success Create returns the object it was given.
    ScriptObjectPtr served = fake.NewObject(engineObject);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name(Handle, "Create").c_str(), served), served);
    EXPECT_EQ(Call<int32_t>(Name(Handle, "SendNamedEvent").c_str(), served, Text("x")), 2);
    Call<void>(Name(Handle, "Destroy").c_str(), served);
    Call<void>(Name(Handle, "Destroy").c_str(), served);
    // The first Destroy clears the record word, so the second has nothing left to free.
    EXPECT_EQ(HandleStyle::RecordWord(served), nullptr);
}

// None of these objects has been through Create, so neither the handle nor the event has a native
// record. The exceptions show that arguments are checked first; otherwise the calls would simply
// return a result code.
TEST_F(AnalyticsBindingsTest, MissingTextsAndEventsRaiseBeforeTheHandleIsLookedAt)
{
    ScriptObjectPtr handle = fake.NewObject(engineObject);
    ScriptObjectPtr gone = fake.NewObject(engineObject);
    const std::string nullReference = "NullReferenceException: ";
    Call<int32_t>(Name(Handle, "SendNamedEvent").c_str(), handle, NullText());
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::NameMissingMessage);
    // Both arguments are unusable here, a null handle and an event without a record, and it is the
    // event that is named.
    Call<int32_t>(Name(Handle, "SendCustomEvent").c_str(), ScriptObjectPtr{}, gone);
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::EventMissingMessage);
    // With both texts null, the product id is reported; the currency is named only once a product
    // id is given, as in the next call.
    Call<int32_t>(Name(Handle, "SendTransaction").c_str(), handle, NullText(), 1.0, NullText());
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::ProductIdMissingMessage);
    Call<int32_t>(Name(Handle, "SendTransaction").c_str(), handle, Text("p"), 1.0, NullText());
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::CurrencyMissingMessage);
    Call<int32_t>(Name(Handle, "SetUserText").c_str(), handle, NullText());
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::TextMissingMessage);
    Call<bool>(Name(Event, "AddInt32").c_str(), gone, Text("n"), int32_t{1});
    EXPECT_EQ(Raised(), nullReference + AnalyticsBindings::EventMissingMessage);
    // The capture setting needs no handle: it reads false at first, and setting it raises nothing
    // although this test has installed no manager.
    EXPECT_FALSE(Call<bool>(Name(Reporting, "GetCapture").c_str()));
    Call<void>(Name(Reporting, "SetCapture").c_str(), int32_t{1});
    EXPECT_EQ(Raised(), "");
}

// Each parameter is read back from the event's JSON, which shows how its script type was stored:
// signedness, width and the treatment of booleans.
TEST_F(AnalyticsBindingsTest, CustomEventParametersKeepTheirKindsAndADoubleDestroyFreesOnce)
{
    ScriptObjectPtr event = fake.NewObject(engineObject);
    Call<void>(Name(Event, "Create").c_str(), event, Text("level"));
    // The JSON shows this as 18446744073709551615, which is 2^64 - 1: the 64 bits of -1 read as an
    // unsigned number.
    EXPECT_TRUE(Call<bool>(Name(Event, "AddInt64").c_str(), event, Text("big"), int64_t{-1}));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddChar").c_str(), event, Text("char"), uint16_t{65}));
    // 255 and the -1 of the next call have the same eight bits, so the two results differ only if
    // each call keeps its own signedness.
    EXPECT_TRUE(Call<bool>(Name(Event, "AddByte").c_str(), event, Text("byte"), uint8_t{255}));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddSByte").c_str(), event, Text("sbyte"), int8_t{-1}));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddInt16").c_str(), event, Text("short"), int16_t{-2}));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddUInt32").c_str(), event, Text("uint"), uint32_t{4294967295u}));
    // 0x100 is not zero, but its lowest byte is, and the JSON shows false: only the low byte
    // decides the boolean.
    EXPECT_TRUE(Call<bool>(Name(Event, "AddBool").c_str(), event, Text("flag"), int32_t{0x100}));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddString").c_str(), event, Text("text"), Text("A")));
    EXPECT_TRUE(Call<bool>(Name(Event, "AddDouble").c_str(), event, Text("real"), 0.5));
    const std::string json = EventJson(event);
    // Each member is searched for on its own, so the order of the parameters in the JSON does not
    // matter.
    for (const char* member : {"\"big\":18446744073709551615", "\"char\":65", "\"byte\":255", "\"sbyte\":-1",
                               "\"short\":-2", "\"uint\":4294967295", "\"flag\":false", "\"text\":\"A\"",
                               "\"real\":0.5"})
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;

    Call<void>(Name(Event, "Destroy").c_str(), event);
    // The cleared word is what makes the second Destroy harmless: it finds no record, frees
    // nothing and raises nothing.
    EXPECT_EQ(HandleStyle::RecordWord(event), nullptr);
    Call<void>(Name(Event, "Destroy").c_str(), event);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
