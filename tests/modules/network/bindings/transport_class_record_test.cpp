// The transport's class record (class 292): a global manager that stores nothing, registered
// without a class index and numbered under the global managers with the other classes.

#include <gtest/gtest.h>

#include "modules/network/bindings/net_bind.h"
#include "objects/native_object.h"
#include "objects/type_registry.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Builds fresh options for each Start from two libraries: the shared serialise test library and
// one made here from the record's own register functions.
EngineTestStartupOptions TransportClassOptions()
{
    EngineTestLibrary library;
    library.registerClasses = &TransportClassRecord::RegisterClass;
    library.registerTransfers = &TransportClassRecord::RegisterTransfers;
    EngineTestStartupOptions options;
    options.libraries = {SerializeTestLibrary(), library};
    return options;
}

}  // namespace

TEST(TransportClassRecordTest, ItIsRegisteredUnnumberedAndNumberedUnderTheGlobalManagers)
{
    // The record is static, so the same object is inspected after both start-ups, and the lookups
    // compare addresses, not contents.
    const TypeRecord& record = TransportClassRecord::typeRecord;
    EngineTestStartup startup;
    startup.Start(EngineTestStage::ClassesRegistered, TransportClassOptions());
    EXPECT_EQ(TypeRegistry::FindByPersistentID(TransportClassRecord::PersistentId), &record);
    EXPECT_EQ(TypeRegistry::FindByName("TransportClassRecord"), &record);
    // At this stage the class is registered but not numbered. The cast compares the index as an
    // unsigned bit pattern with only the top bit set, and the descendant count is still 0.
    EXPECT_EQ(static_cast<uint32_t>(record.classIndex), 0x80000000u);
    EXPECT_EQ(record.descendantCount, 0);
    EXPECT_EQ(record.base, &GlobalManager::typeRecord);
    EXPECT_EQ(record.size, static_cast<int32_t>(sizeof(TransportClassRecord)));
    EXPECT_EQ(record.isAbstract, 0);
    EXPECT_EQ(record.classFlag2, 0);
    EXPECT_NE(record.factory, nullptr);
    startup.Stop();

    // The second start runs on to the finalised registry, where the index becomes a real one. The
    // count goes from 0 to 1 although no class derives from this one, so it includes the class
    // itself.
    startup.Start(EngineTestStage::TypeRegistryFinalised, TransportClassOptions());
    ASSERT_TRUE(record.HasClassIndex());
    EXPECT_EQ(TypeRegistry::RecordByIndex(static_cast<uint32_t>(record.classIndex)), &record);
    EXPECT_EQ(record.descendantCount, 1);
    EXPECT_TRUE(TypeRegistry::IsDerivedFromId(TransportClassRecord::PersistentId, GlobalManager::PersistentId));
    EXPECT_EQ(TypeRegistry::RangeOfId(TransportClassRecord::PersistentId)->classIndex, record.classIndex);
    startup.Stop();
}

TEST(TransportClassRecordTest, ItWritesAndReadsNoField)
{
    EngineTestStartup startup;
    startup.Start(EngineTestStage::ClassTransfers, TransportClassOptions());
    EXPECT_EQ(TransportClassRecord::typeRecord.persistentId, TransportClassRecord::PersistentId);
    auto* record = static_cast<TransportClassRecord*>(
        ProduceObject(&TransportClassRecord::typeRecord, 0, Label50, CreateMode::Normal));
    ASSERT_NE(record, nullptr);
    BoundWriter writer;
    record->TransferWrite(writer.transfer);
    EXPECT_TRUE(writer.Complete().empty());
    // The input is not empty on purpose: with four bytes on offer, an End of 0 shows that the read
    // took none of them.
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    BoundReader reader(bytes);
    record->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), 0u);
    // The object goes before Stop, while the start-up that registered its class is still running.
    NativeObject::Destroy(record);
    startup.Stop();
}
