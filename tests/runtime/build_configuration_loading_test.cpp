// A build configuration refused for its version makes the start-up load of the core global
// managers fail with a text naming the version, through phase 1's normal error path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "runtime/global_manager_loading.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Field-less managers under the class names of slots 0 and 1, which load before slot 10.
template <int32_t Slot>
class EarlySlotManager : public GlobalManager {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &GlobalManager::typeRecord, GlobalManagerTable::SlotClassNames[Slot], 500 + Slot,
                       &ConstructObject<EarlySlotManager>, 0, 0, int32_t(sizeof(EarlySlotManager)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    EarlySlotManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}
};

class BuildConfigurationLoadingTest : public ObjectStoreTest {
protected:
    // The store's records, the manager bases and the managers of slots 0, 1 and 10, with
    // the slot types; the configuration's routines alone, as its class transfers enter them.
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = ObjectStoreTest::StartupOptions();
        options.registerClasses = [records = options.registerClasses] {
            records();
            ManagerObject::RegisterClass();
            GlobalManager::RegisterClass();
            EarlySlotManager<0>::RegisterClass();
            EarlySlotManager<1>::RegisterClass();
            BuildConfiguration::RegisterClass();
        };
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::GlobalManagerSlots; }
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        ClassTransferTable::Register(BuildConfiguration::typeRecord,
                                     ClassTransferRoutines<BuildConfiguration>::routines);
    }
    void TearDown() override
    {
        ClassTransferTable::Clear();
        ObjectStoreTest::TearDown();
    }

    // A global managers file with slots 0 and 1 and a configuration of the given version.
    std::string WriteManagers(const char* version)
    {
        BuildConfiguration* source = static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        source->versionText = version;
        BoundWriter writer;
        source->TransferWrite(writer.transfer);
        const std::vector<uint8_t> configuration = writer.Complete();
        NativeObject::Destroy(source);

        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        const int32_t classIds[] = {500, 501, BuildConfiguration::PersistentId};
        const int64_t localIds[] = {1, 2, BuildConfiguration::Slot + 1};
        for (uint32_t index = 0; index < 3; ++index) {
            TypeSpec type;
            type.classId = classIds[index];
            image.types.push_back(type);
            ObjectSpec object;
            object.localId = localIds[index];
            object.start = uint32_t(image.data.size());
            object.size = index == 2 ? uint32_t(configuration.size()) : 0;
            object.type = index;
            if (index == 2)
                image.data.insert(image.data.end(), configuration.begin(), configuration.end());
            image.objects.push_back(object);
        }
        return Write(std::string("managers-") + version, image.Build());
    }
};

}  // namespace

TEST_F(BuildConfigurationLoadingTest, ARefusedVersionFailsTheCoreLoadNamingTheVersion)
{
    CoreString error;
    {
        ReportCapture reports;
        LoadCoreGlobalManagers(error, WriteManagers("4.7.2"));
        EXPECT_EQ(reports.CountContaining({"4.7.2"}), 1u);
    }
    EXPECT_NE(error.find("4.7.2"), CoreString::npos) << error;
    ASSERT_NE(BuildConfiguration::Get(), nullptr);
    EXPECT_TRUE(BuildConfiguration::Get()->IsRefused());
    EXPECT_FALSE(HasGlobalManager(6));  // the slots after it stay untouched

    // The minimum itself passes slot 10 (and fails later, at slot 6, which this file lacks).
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
        SetGlobalManager(slot, nullptr);
    LoadCoreGlobalManagers(error, WriteManagers(BuildConfiguration::MinimumVersionText));
    EXPECT_NE(error.find("slot 6"), CoreString::npos) << error;
    EXPECT_FALSE(BuildConfiguration::Get()->IsRefused());
}
