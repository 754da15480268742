// The analytics manager's stored form in both byte orders and by name (older settings
// without the nested records keep their defaults), its disable, and the persistent user
// identifier against a fake preference store.

#include "modules/web/analytics/analytics_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/services/preferences.h"
#include "core/services/process_service_slots.h"
#include "modules/web/analytics/analytics_classes.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_store_manager.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "objects/global_manager_table.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/web/analytics/analytics_test_folder.h"
#include "objects/native_object.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// Bundles the module's two registration functions, so that SetUp can start the test engine knowing
// the analytics classes and their transfers.
EngineTestLibrary AnalyticsTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &AnalyticsClasses::Register;
    library.registerTransfers = &AnalyticsClasses::RegisterTransfers;
    return library;
}

// A preference store in memory that counts its reads and writes.
struct FakePreferences {
    // Static because the preference slots hold plain function pointers, which carry no object. The
    // contents therefore outlive a test, and SetUp has to clear them.
    static inline std::map<std::string, std::string> values;
    static inline int32_t reads = 0;
    static inline int32_t writes = 0;

    static bool Write(const char*, const char* key, const char* value)
    {
        ++writes;
        values[key] = value;
        return true;
    }
    // A missing key still counts as a read and answers the caller's default, or an empty text when
    // that default is null. A key stored as an empty text answers that empty text and not the
    // default.
    static void Read(CoreString& out, const char*, const char* key, const char* defaultValue)
    {
        ++reads;
        const auto found = values.find(key);
        out = found != values.end() ? found->second.c_str() : (defaultValue != nullptr ? defaultValue : "");
    }
    static int32_t Select() { return 0; }
};

// Kept outside the fixture because the reader is a plain function and cannot reach fixture
// members. It is read at the time of the call, so a test sets it before asking for an id.
CoreString projectUserId;
CoreString ReadProjectUserId() { return projectUserId; }

// Gives each test a started engine with the fake functions in the preference slots. Managers come
// from Make and are destroyed by TearDown; any other object a test produces is its own to destroy.
class AnalyticsManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), AnalyticsTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        // Saved after the start and before the first replacement, so TearDown puts back exactly
        // what the slots held once the engine was up.
        savedSlots = GetPreferenceStoreSlots();
        GetPreferenceStoreSlots().Write = &FakePreferences::Write;
        GetPreferenceStoreSlots().Read = &FakePreferences::Read;
        GetPreferenceStoreSlots().SelectStore = &FakePreferences::Select;
        FakePreferences::values.clear();
        FakePreferences::reads = FakePreferences::writes = 0;
        projectUserId.clear();
    }
    // Managers are destroyed while the engine is still running. The reader is static and would
    // otherwise carry over into the next test, and the slots must stop pointing at the fake before
    // the engine stops.
    void TearDown() override
    {
        for (AnalyticsManager* manager : made)
            NativeObject::Destroy(manager);
        AnalyticsManager::SetProjectUserIdReader(nullptr);
        GetPreferenceStoreSlots() = savedSlots;
        startup.Stop();
    }
    // The fixture keeps ownership through the list, so a test must not destroy the result:
    // TearDown would destroy it a second time.
    AnalyticsManager* Make()
    {
        made.push_back(static_cast<AnalyticsManager*>(
            ProduceObject(&AnalyticsManager::typeRecord, 0, Label50, CreateMode::Normal)));
        return made.back();
    }
    // Changes at least one member of the manager and of each nested record. FilledImage and
    // ExpectFilled repeat these values by hand, so the three have to change together.
    static void Fill(AnalyticsManager& manager)
    {
        manager.SetEnabled(true);
        manager.SetEventAddress("https://127.0.0.1/events");
        manager.SetConfigAddress("https://127.0.0.1/config");
        manager.exceptionReporting.enabled = 1;
        manager.exceptionReporting.serverAddress = "https://127.0.0.1/crash";
        manager.simpleService.useCustomAddresses = 1;
        // This flag starts as 1, so only 0 shows that it was really stored and read. The extended
        // service's flag of the same name is left alone and stands as 1 in the image.
        manager.addressService.optionFlag = 0;
        manager.addressService.eventAddress = "e";
        // Four different bytes make a missed swap visible: read in the wrong order the value would
        // be 0x78563412.
        manager.extendedService.platformMask = 0x12345678;
        manager.extendedService.platformText11 = "eleven";
    }

    EngineTestStartup startup;
    PreferenceStoreSlots savedSlots;
    std::vector<AnalyticsManager*> made;
};

// Writes a text as a 32-bit length, its bytes and zeros up to the next multiple of four. The 23
// bytes of the crash address get 1 zero, the 24 of the event address none, and an empty text is
// just its length. The outer modulo turns a padding of 4 into 0.
ByteImage& Text(ByteImage& image, const std::string& text)
{
    image.U32(static_cast<uint32_t>(text.size())).Text(text.c_str()).Zeros((4 - text.size() % 4) % 4);
    return image;
}

// The filled manager's stream, by hand.
std::vector<uint8_t> FilledImage(bool bigEndian)
{
    ByteImage image(bigEndian);
    // Single-byte flags are followed by zeros up to a multiple of four before the next length or
    // number. Only the lengths and the mask depend on the byte order, so both forms have the same
    // size, 136 bytes.
    image.U8(1).U8(0).Zeros(2);
    Text(image, "https://127.0.0.1/events");
    Text(image, "https://127.0.0.1/config");
    Text(image, "https://127.0.0.1/crash").U8(1).Zeros(3);
    image.U8(0).U8(1).Zeros(2);
    image.U8(0).U8(0).U8(0).Zeros(1);
    Text(image, "e");
    Text(image, "");
    image.U8(0).U8(1).U8(0).Zeros(1).U32(0x12345678);
    Text(image, "");
    Text(image, "eleven");
    return image.bytes;
}

void ExpectFilled(const AnalyticsManager& manager)
{
    EXPECT_EQ(manager.enabled, 1);
    EXPECT_EQ(manager.useCustomAddresses, 0);
    EXPECT_EQ(manager.eventAddress, "https://127.0.0.1/events");
    EXPECT_EQ(manager.configAddress, "https://127.0.0.1/config");
    EXPECT_EQ(manager.exceptionReporting.enabled, 1);
    EXPECT_EQ(manager.exceptionReporting.serverAddress, "https://127.0.0.1/crash");
    EXPECT_EQ(manager.simpleService.useCustomAddresses, 1);
    EXPECT_EQ(manager.addressService.optionFlag, 0);
    EXPECT_EQ(manager.addressService.eventAddress, "e");
    EXPECT_EQ(manager.extendedService.platformMask, 0x12345678);
    EXPECT_EQ(manager.extendedService.optionFlag, 1);
    EXPECT_EQ(manager.extendedService.platformText11, "eleven");
}

// The writer is checked against the hand-made image first, so a matching mistake in writing and
// reading cannot hide. The native form is the image with bigEndian false, which takes the host to
// be little-endian.
TEST_F(AnalyticsManagerTest, TheStreamFormReadsInBothByteOrdersAndWritesItsLayout)
{
    AnalyticsManager* source = Make();
    Fill(*source);
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), FilledImage(false));

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        AnalyticsManager* read = Make();
        BoundReader reader(FilledImage(swapped));
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // The reader must stop exactly at the end; a skipped or doubled padding would show here
        // even if the values looked right.
        EXPECT_EQ(reader.End(), FilledImage(false).size());
        ExpectFilled(*read);
    }
}

// Settings stored before the nested records existed.
struct FlatSettings {
    // The member names given in Fields are what the read by name matches, so they must equal the
    // manager's own.
    uint8_t enabled = 1;
    uint8_t useCustomAddresses = 1;
    CoreString eventAddress = "flat-events";
    CoreString configAddress = "flat-config";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool("enabled", enabled);
        visitor.Bool("useCustomAddresses", useCustomAddresses);
        visitor.Align();
        visitor.String("eventAddress", eventAddress);
        visitor.String("configAddress", configAddress);
        visitor.Align();
    }
};

// The first half stores a filled manager and reads it into a fresh one. The second stores only the
// four flat members under the manager's type name, so whatever the nested records hold afterwards
// comes from their defaults.
TEST_F(AnalyticsManagerTest, TheReadByNameRoundTripsAndOlderSettingsKeepTheRecordDefaults)
{
    AnalyticsManager* source = Make();
    Fill(*source);
    StoredForm stored;
    StoreObject(stored, *source);
    AnalyticsManager* read = Make();
    {
        BoundByName reader(stored);
        read->TransferByName(reader.transfer);
    }
    ExpectFilled(*read);

    FlatSettings flat;
    StoredForm flatStored;
    StoreListedRecord(flatStored, flat, "AnalyticsManager");
    AnalyticsManager* older = Make();
    {
        BoundByName reader(flatStored);
        older->TransferByName(reader.transfer);
    }
    EXPECT_EQ(older->enabled, 1);
    EXPECT_EQ(older->useCustomAddresses, 1);
    EXPECT_EQ(older->eventAddress, "flat-events");
    EXPECT_EQ(older->extendedService.optionFlag, 1);
    // The mask's default is -1, all bits set; a read that cleared members it did not find would
    // leave 0.
    EXPECT_EQ(older->extendedService.platformMask, -1);
    EXPECT_EQ(older->addressService.optionFlag, 1);
}

// Every flag is raised first, so that each 0 afterwards is the work of Disable and not a starting
// value.
TEST_F(AnalyticsManagerTest, DisableTurnsOffAnalyticsAndEveryService)
{
    AnalyticsManager* manager = Make();
    ASSERT_EQ(manager->modules.size(), 4u);
    manager->SetEnabled(true);
    manager->exceptionReporting.enabled = manager->simpleService.enabled = 1;
    manager->addressService.enabled = manager->extendedService.enabled = 1;
    manager->Disable();
    EXPECT_EQ(manager->enabled, 0);
    // The four flags are added as int, so one service left on already makes the sum 1.
    EXPECT_EQ(manager->exceptionReporting.enabled + manager->simpleService.enabled + manager->addressService.enabled +
                  manager->extendedService.enabled,
              0);
}

// A stored id is kept unless it is absent, empty or InvalidUserId; then the project's id is taken,
// and failing that a new one is made. The result is written back to the preferences. Each case
// makes its own manager, since a manager keeps the id it has once answered.
TEST_F(AnalyticsManagerTest, TheUserIdIsReplacedWhenInvalidAndServedOncePerProcess)
{
    struct Case {
        const char* stored;  // null: no preference
        const char* project;
        bool reader;
        std::string expected;  // empty: a new GUID
    };
    for (const Case& c : {Case{"kept-id", "", true, "kept-id"},
                          Case{AnalyticsManager::InvalidUserId, "project-id", true, "project-id"},
                          Case{nullptr, "project-id", true, "project-id"},
                          Case{AnalyticsManager::InvalidUserId, "", true, ""},
                          Case{"", "", false, ""}}) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        FakePreferences::values.clear();
        if (c.stored != nullptr)
            FakePreferences::values[AnalyticsManager::UserIdKey] = c.stored;
        projectUserId = c.project;
        AnalyticsManager::SetProjectUserIdReader(c.reader ? &ReadProjectUserId : nullptr);
        AnalyticsManager* manager = Make();
        const std::string id = manager->GetUserId().c_str();
        if (c.expected.empty()) {
            // A new id is random, so only its form can be checked: 32 lowercase hexadecimal digits
            // without separators, and not the invalid id.
            ASSERT_EQ(id.size(), 32u);
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
            EXPECT_NE(id, AnalyticsManager::InvalidUserId);
        } else {
            EXPECT_EQ(id, c.expected);
        }
        // Were nothing stored, the lookup would add an empty text, which differs from the id and
        // fails the check.
        EXPECT_EQ(FakePreferences::values[AnalyticsManager::UserIdKey], id);

        // Taken after the first call, so the second must answer from the manager without touching
        // the preferences.
        const int32_t reads = FakePreferences::reads;
        const int32_t writes = FakePreferences::writes;
        EXPECT_EQ(std::string(manager->GetUserId().c_str()), id);
        EXPECT_EQ(FakePreferences::reads, reads);
        EXPECT_EQ(FakePreferences::writes, writes);
    }
}

// Only kinds 1 and 2 have a store, and asking again for a kind returns the same one. An opened
// store counts as active until a step ends it or it is closed.
TEST_F(AnalyticsManagerTest, TheStoreManagerMakesStoresByKindAndStepsTheOpenOnesFromItsFrameHook)
{
    AnalyticsTestFolder folder;
    AnalyticsEventStore::SetBaseFolder(folder.Path().c_str());
    auto* stores = static_cast<AnalyticsStoreManager*>(
        ProduceObject(&AnalyticsStoreManager::typeRecord, 0, Label50, CreateMode::Normal));
    // OnFrame is static and takes no manager, so the manager goes into its global slot before the
    // frame is run.
    SetGlobalManager(AnalyticsStoreManager::GlobalManagerSlot, stores);
    EXPECT_STREQ(FrameHookTable::Get().GetFiller(FrameHookSlot::Analytics), AnalyticsStoreManager::HookFiller);

    for (const int32_t kind : {0, 3, -1, 4})
        EXPECT_EQ(stores->GetOrCreateStore(kind), nullptr) << kind;
    AnalyticsEventStore* events = stores->GetOrCreateStore(1);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(stores->GetOrCreateStore(1), events);
    AnalyticsEventStore* config = stores->GetOrCreateStore(2);
    ASSERT_NE(config, nullptr);
    EXPECT_NE(config, events);

    ASSERT_TRUE(events->Open(CoreString("project"), 0));
    ASSERT_TRUE(config->Open(CoreString("project"), 0));
    EXPECT_TRUE(stores->IsActive(events));
    EXPECT_TRUE(stores->IsActive(config));
    AnalyticsStoreManager::OnFrame();
    // Kind 2 is never stepped: its first step answers done and it leaves the list.
    EXPECT_TRUE(stores->IsActive(events));
    EXPECT_FALSE(stores->IsActive(config));
    // Closing takes the store off the active list at once, with no further frame needed.
    events->Close();
    EXPECT_FALSE(stores->IsActive(events));

    // The slot is emptied before the manager is destroyed, so it never points at a dead object.
    // Destroying the manager also gives up the frame hook.
    SetGlobalManager(AnalyticsStoreManager::GlobalManagerSlot, nullptr);
    NativeObject::Destroy(stores);
    EXPECT_EQ(FrameHookTable::Get().GetFiller(FrameHookSlot::Analytics), nullptr);
    // The base folder is static, while the test folder ends with this test.
    AnalyticsEventStore::SetBaseFolder(nullptr);
}

}  // namespace
