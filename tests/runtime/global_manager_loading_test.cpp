#include "runtime/global_manager_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/content_object.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "objects/named_object.h"
#include "runtime/preload_data.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "tests/serialize/object_store_test_support.h"

namespace {

// A field-less manager registered under the class name of global manager slot Slot, with
// class id 400 + Slot, standing in for the manager classes their subsystems provide.
template <int32_t Slot>
class SlotManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 400 + Slot;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &GlobalManager::typeRecord, GlobalManagerTable::SlotClassNames[Slot], PersistentId,
                       &ConstructObject<SlotManager>, 0, 0, int32_t(sizeof(SlotManager)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    SlotManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}
};

// One object of a global managers file or of the second start-up file.
struct FileObject {
    int64_t localId;
    int32_t classId;
    std::vector<uint8_t> data;  // its stream form
};

// The stream form of a nameless PreloadData listing objects of its own file.
std::vector<uint8_t> PreloadBytes(const std::vector<int64_t>& localIds)
{
    ByteImage bytes(false);
    bytes.U32(0).U32(uint32_t(localIds.size()));
    for (const int64_t localId : localIds)
        bytes.U32(0).U64(uint64_t(localId));
    return bytes.bytes;
}

std::vector<uint8_t> StoreRecordBytes(int32_t value)
{
    ByteImage bytes(false);
    bytes.U32(uint32_t(value)).U32(0).U64(0);
    return bytes.bytes;
}

class GlobalManagerLoadingTest : public ObjectStoreTest {
protected:
    // The store's records, the bases and stand-ins for the managers of the slots, with the
    // slot types; the preload object's routines alone, as the runtime's class transfers enter
    // them.
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = ObjectStoreTest::StartupOptions();
        options.registerClasses = [records = options.registerClasses] {
            records();
            ContentObject::RegisterClass();
            ManagerObject::RegisterClass();
            GlobalManager::RegisterClass();
            NamedObject::RegisterClass();
            // Only the preload object of the runtime's classes: the stand-ins take the names
            // of the real managers (the core's among them), which would read their own stored
            // fields.
            PreloadData::RegisterClass();
            SlotManager<0>::RegisterClass();
            SlotManager<1>::RegisterClass();
            SlotManager<2>::RegisterClass();
            SlotManager<6>::RegisterClass();
            SlotManager<10>::RegisterClass();
            SlotManager<11>::RegisterClass();
            SlotManager<19>::RegisterClass();
        };
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::GlobalManagerSlots; }
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
    }
    void TearDown() override
    {
        ClassTransferTable::Clear();
        ObjectStoreTest::TearDown();
    }

    std::string WriteObjects(const std::string& name, const std::vector<FileObject>& objects)
    {
        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        for (const FileObject& object : objects) {
            uint32_t typeIndex = 0;
            while (typeIndex < image.types.size() && image.types[typeIndex].classId != object.classId)
                ++typeIndex;
            if (typeIndex == image.types.size()) {
                TypeSpec type;
                type.classId = object.classId;
                image.types.push_back(type);
            }
            ObjectSpec entry;
            entry.localId = object.localId;
            entry.start = uint32_t(image.data.size());
            entry.size = uint32_t(object.data.size());
            entry.type = typeIndex;
            image.data.insert(image.data.end(), object.data.begin(), object.data.end());
            image.objects.push_back(entry);
        }
        return Write(name, image.Build());
    }
    // A global managers file holding a manager of the right class for each listed slot.
    std::string WriteManagers(const std::vector<int32_t>& slots, const std::vector<FileObject>& extra = {})
    {
        std::vector<FileObject> objects;
        for (const int32_t slot : slots) {
            const TypeRecord* type = GlobalManagerTable::Get().slotTypes[slot];
            objects.push_back(FileObject{slot + 1, type->persistentId, {}});
        }
        objects.insert(objects.end(), extra.begin(), extra.end());
        return WriteObjects("globalmanagers", objects);
    }
    static int32_t PersistentIdOfSlot(int32_t slot) { return GlobalManagerTable::Get().slotTypes[slot]->persistentId; }
};

}  // namespace

TEST_F(GlobalManagerLoadingTest, CoreManagersFillTheirSlotsFromLocalIdSlotPlusOne)
{
    const std::string path = WriteManagers({0, 1, 6, 10, 11, 19, 2});
    CoreString error("stale");
    LoadCoreGlobalManagers(error, path);
    EXPECT_TRUE(error.empty()) << error;
    for (const int32_t slot : GlobalManagerLoading::CoreSlots) {
        ASSERT_TRUE(HasGlobalManager(slot)) << "slot " << slot;
        EXPECT_EQ(GetGlobalManager(slot)->GetInstanceId(), store->InstanceIdOf(path, slot + 1));
        EXPECT_EQ(GetGlobalManager(slot)->GetTypeRecord(), GlobalManagerTable::Get().slotTypes[slot]);
    }
    EXPECT_FALSE(HasGlobalManager(2));  // not a core slot
}

TEST_F(GlobalManagerLoadingTest, AWrongClassStopsAtItsSlotAndLeavesTheLaterSlotsUntouched)
{
    // Local id 12 (slot 11) holds a StoreRecord; slot 19 has a manager that must stay unread.
    const std::string path = WriteManagers({0, 1, 6, 10, 19}, {FileObject{12, StoreRecord::PersistentId,
                                                                           StoreRecordBytes(5)}});
    CoreString error;
    LoadCoreGlobalManagers(error, path);
    EXPECT_NE(error.find("slot 11"), CoreString::npos) << error;
    EXPECT_NE(error.find("QualitySettings"), CoreString::npos) << error;
    for (const int32_t slot : {0, 1, 10, 6})
        EXPECT_TRUE(HasGlobalManager(slot)) << "slot " << slot;
    EXPECT_NE(GetGlobalManager(11), nullptr);  // the slot holds what the file has, as it was set
    EXPECT_FALSE(HasGlobalManager(19));
    EXPECT_EQ(InstanceIdMap::Get()->Find(store->InstanceIdOf(path, 20)), nullptr);
}

TEST_F(GlobalManagerLoadingTest, AMissingCoreManagerOrAnUnregisteredSlotClassIsNamed)
{
    const std::string path = WriteManagers({0, 1, 6, 11, 19});
    CoreString error;
    LoadCoreGlobalManagers(error, path);
    EXPECT_NE(error.find("slot 10"), CoreString::npos) << error;
    EXPECT_NE(error.find("BuildConfiguration"), CoreString::npos) << error;
    EXPECT_FALSE(HasGlobalManager(10));

    // With slot 6's class unregistered in this build, the text says so instead of reading
    // the class name from a null type.
    GlobalManagerTable::Get().slotTypes[6] = nullptr;
    const std::string complete = WriteObjects(
        "complete", {FileObject{1, PersistentIdOfSlot(0), {}}, FileObject{2, PersistentIdOfSlot(1), {}},
                     FileObject{11, PersistentIdOfSlot(10), {}}});
    LoadCoreGlobalManagers(error, complete);
    EXPECT_NE(error.find("slot 6"), CoreString::npos) << error;
    EXPECT_NE(error.find("GraphicsSettings is not registered"), CoreString::npos) << error;
    EXPECT_TRUE(HasGlobalManager(10));
}

TEST_F(GlobalManagerLoadingTest, RemainingManagersFollowTheMaskThenThePreloadListThenTheRestOfTheFile)
{
    const std::string path = WriteManagers({0, 1, 2, 6});
    const std::string second = WriteObjects(
        "secondstart", {FileObject{1, PreloadData::PersistentId, PreloadBytes({3, 2})},
                        FileObject{2, StoreRecord::PersistentId, StoreRecordBytes(20)},
                        FileObject{3, StoreRecord::PersistentId, StoreRecordBytes(30)},
                        FileObject{4, StoreRecord::PersistentId, StoreRecordBytes(40)}});
    CoreString error("stale");
    // Slot 2 is in the mask; slot 3 is too, but has no registered class; slot 0 is not.
    LoadRemainingGlobalManagers(error, path, second, (1u << 2) | (1u << 3));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(HasGlobalManager(2));
    EXPECT_FALSE(HasGlobalManager(0));
    EXPECT_FALSE(HasGlobalManager(3));

    const int32_t listed[] = {store->InstanceIdOf(second, 3), store->InstanceIdOf(second, 2)};
    const int32_t rest = store->InstanceIdOf(second, 4);
    const std::vector<int32_t> loaded = StoreEventLog::Loaded();
    ASSERT_EQ(loaded.size(), 3u);
    // The listed assets arrive in one batch before the rest of the file.
    EXPECT_EQ(loaded[2], rest);
    EXPECT_TRUE((loaded[0] == listed[0] && loaded[1] == listed[1]) ||
                (loaded[0] == listed[1] && loaded[1] == listed[0]));
}

TEST_F(GlobalManagerLoadingTest, MaskZeroSetsNoSlotButStillLoadsThePreloadList)
{
    const std::string path = WriteManagers({0, 1, 2});
    const std::string second = WriteObjects("secondstart", {FileObject{1, PreloadData::PersistentId, PreloadBytes({2})},
                                                            FileObject{2, StoreRecord::PersistentId, StoreRecordBytes(7)}});
    CoreString error;
    LoadRemainingGlobalManagers(error, path, second, 0);
    EXPECT_TRUE(error.empty()) << error;
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
        EXPECT_FALSE(HasGlobalManager(slot)) << "slot " << slot;
    auto* asset = static_cast<StoreRecord*>(InstanceIdMap::Get()->Find(store->InstanceIdOf(second, 2)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->value, 7);
}

TEST_F(GlobalManagerLoadingTest, ASecondFileWithoutPreloadDataGivesTheFixedText)
{
    EXPECT_EQ(std::strlen(GlobalManagerLoading::MissingPreloadText), 50u);
    EXPECT_EQ(std::strlen(GlobalManagerLoading::SecondFileFailedText), 60u);
    const std::string path = WriteManagers({2});
    const std::string wrongClass =
        WriteObjects("wrongclass", {FileObject{1, StoreRecord::PersistentId, StoreRecordBytes(1)}});
    const std::string missing = folder + "/nosuchfile";
    for (const std::string& second : {wrongClass, missing}) {
        CoreString error;
        LoadRemainingGlobalManagers(error, path, second, 1u << 2);
        EXPECT_EQ(error, GlobalManagerLoading::MissingPreloadText) << second;
        EXPECT_TRUE(HasGlobalManager(2));
    }
}
