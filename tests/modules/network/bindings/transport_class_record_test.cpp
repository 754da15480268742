// The transport's class record (class 292): a global manager that stores nothing.

#include <gtest/gtest.h>

#include "modules/network/bindings/net_bind.h"
#include "objects/native_object.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

TEST(TransportClassRecordTest, ItWritesAndReadsNoField)
{
    EngineTestLibrary library;
    library.registerClasses = &TransportClassRecord::RegisterClass;
    library.registerTransfers = &TransportClassRecord::RegisterTransfers;
    EngineTestStartupOptions options;
    options.libraries = {SerializeTestLibrary(), library};
    EngineTestStartup startup;
    startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    EXPECT_EQ(TransportClassRecord::typeRecord.persistentId, TransportClassRecord::PersistentId);
    auto* record = static_cast<TransportClassRecord*>(
        ProduceObject(&TransportClassRecord::typeRecord, 0, Label50, CreateMode::Normal));
    ASSERT_NE(record, nullptr);
    BoundWriter writer;
    record->TransferWrite(writer.transfer);
    EXPECT_TRUE(writer.Complete().empty());
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    BoundReader reader(bytes);
    record->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), 0u);
    NativeObject::Destroy(record);
    startup.Stop();
}
