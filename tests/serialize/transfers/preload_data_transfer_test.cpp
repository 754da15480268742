// The preload list through the real transfer contexts: the name, the asset references and the
// dependency names in both byte orders, a stored count that cannot fit, the field tree read
// back by name, and a stored form from before the dependency names.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/preload_data.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

class PreloadDataTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        preload = static_cast<PreloadData*>(ProduceObject(&PreloadData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    void TearDown() override
    {
        NativeObject::Destroy(preload);
        startup.Stop();
    }
    // The stream form outside file form: name "core", then the references as instance ids,
    // then the dependency names, each aligned to 4.
    static std::vector<uint8_t> Image(bool bigEndian, const std::vector<int32_t>& ids, uint32_t storedCount,
                                      const std::vector<std::string>& names = {})
    {
        ByteImage bytes(bigEndian);
        bytes.U32(4).Text("core").U32(storedCount);
        for (const int32_t id : ids)
            bytes.U32(uint32_t(id)).U64(0);
        bytes.U32(uint32_t(names.size()));
        for (const std::string& name : names)
            bytes.U32(uint32_t(name.size())).Text(name.c_str()).Zeros((4 - name.size() % 4) % 4);
        return bytes.bytes;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const InternedString& name : preload->DependencyNames())
            names.emplace_back(name.Data());
        return names;
    }
    std::vector<int32_t> Collected() const
    {
        DynamicArray<int32_t> ids(Label68);
        EXPECT_TRUE(ids.PushBack(99));  // a stale entry is replaced
        EXPECT_TRUE(preload->CollectAssets(ids));
        return std::vector<int32_t>(ids.begin(), ids.end());
    }

    EngineTestStartup startup;
    PreloadData* preload = nullptr;
};

}  // namespace

TEST_F(PreloadDataTransferTest, BothByteOrdersReadTheSameAssetsAndTheWriteGivesTheNativeForm)
{
    EXPECT_TRUE(Collected().empty());  // an empty list collects nothing
    EXPECT_TRUE(Names().empty());
    const std::vector<int32_t> ids = {10, -4, 12};
    const std::vector<std::string> names = {"archive:/cab-1", "shared", "abcd"};
    for (const bool swapped : {false, true}) {
        const std::vector<uint8_t> image = Image(swapped, ids, 3, names);
        BoundReader reader(image);
        if (swapped)
            preload->TransferReadSwapped(reader.transfer);
        else
            preload->TransferRead(reader.transfer);
        EXPECT_STREQ(preload->GetName(), "core");
        EXPECT_EQ(Collected(), ids) << (swapped ? "swapped" : "native");
        EXPECT_EQ(Names(), names) << (swapped ? "swapped" : "native");
        // The list keeps its own label, not the reading context's.
        EXPECT_EQ(preload->Assets().Label(), Label68);
        EXPECT_EQ(reader.End(), image.size());  // every byte read
    }
    BoundWriter writer;
    preload->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), Image(false, ids, 3, names));
}

// A count of names that cannot fit is reported and fails the read; a byte-swapped name length
// is read in the data's order.
TEST_F(PreloadDataTransferTest, ANameCountBeyondTheDataIsReported)
{
    std::vector<uint8_t> image = Image(false, {8}, 1);
    image.resize(image.size() - 4);
    ByteImage tail;
    tail.U32(0x10000000u);
    image.insert(image.end(), tail.bytes.begin(), tail.bytes.end());
    ReportCapture reports;
    BoundReader reader(image);
    preload->TransferRead(reader.transfer);
    EXPECT_EQ(reports.CountContaining({"dependency names of a preload list"}), 1);
    EXPECT_TRUE(Names().empty());
}

TEST_F(PreloadDataTransferTest, ACountBeyondTheDataIsReportedAndKeepsTheList)
{
    {
        BoundReader reader(Image(false, {8}, 1));
        preload->TransferRead(reader.transfer);
    }
    ReportCapture reports;
    BoundReader reader(Image(false, {6}, 1000000));
    preload->TransferRead(reader.transfer);
    EXPECT_EQ(reports.CountContaining({"assets of a preload list"}), 1);
    EXPECT_EQ(Collected(), std::vector<int32_t>{8});
}

TEST_F(PreloadDataTransferTest, TheFieldTreeFormReadsBackByName)
{
    {
        BoundReader reader(Image(false, {14, 16}, 2, {"first", "second"}));
        preload->TransferRead(reader.transfer);
    }
    StoredForm stored;
    StoreObject(stored, *preload);
    auto* copy = static_cast<PreloadData*>(ProduceObject(&PreloadData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    {
        BoundByName reader(stored);
        copy->TransferByName(reader.transfer);
    }
    EXPECT_STREQ(copy->GetName(), "core");
    DynamicArray<int32_t> ids(Label68);
    ASSERT_TRUE(copy->CollectAssets(ids));
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{14, 16}));
    ASSERT_EQ(copy->DependencyNames().size(), 2u);
    EXPECT_STREQ(copy->DependencyNames()[1].Data(), "second");
    NativeObject::Destroy(copy);
}

namespace {

// A preload list as stored before it held dependency names: the name and the assets.
struct StoredWithoutNames {
    CoreString name;
    DynamicArray<ObjectRef> assets{Label68};
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NamedObject::NameFieldName, name, NamedObject::NameFieldMetaFlags);
        visitor.RefArray(PreloadData::AssetsFieldName, assets, "older assets");
    }
};

}  // namespace

// Data without the dependency-name field: the assets are read, and names held before go.
TEST_F(PreloadDataTransferTest, AnOlderFormWithoutNamesReadsTheAssetsAndNoName)
{
    {
        BoundReader reader(Image(false, {2}, 1, {"stale"}));
        preload->TransferRead(reader.transfer);
    }
    ASSERT_EQ(Names().size(), 1u);
    StoredWithoutNames older{CoreString("old")};
    older.assets.PushBack(ObjectRef{22});
    older.assets.PushBack(ObjectRef{24});
    StoredForm form;
    StoreListedRecord(form, older, "PreloadData");
    BoundByName reader(form);
    reader.Read(*preload, "PreloadData");
    EXPECT_STREQ(preload->GetName(), "old");
    EXPECT_EQ(Collected(), (std::vector<int32_t>{22, 24}));
    EXPECT_TRUE(Names().empty());
}

namespace {

// A stored preload list that holds only its name.
struct StoredName {
    CoreString name;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NamedObject::NameFieldName, name, NamedObject::NameFieldMetaFlags);
    }
};

}  // namespace

// The name is a text: a stored name is cut at its first NUL, in the stream read as by name.
TEST_F(PreloadDataTransferTest, AStoredNameIsCutAtItsFirstNul)
{
    ByteImage bytes;
    bytes.U32(4).U8('c').U8('o').U8(0).U8('e').U32(0);
    {
        BoundReader reader(bytes.bytes);
        preload->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.bytes.size());
    }
    EXPECT_STREQ(preload->GetName(), "co");
    BoundWriter writer;
    preload->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), ByteImage().U32(2).Text("co").Zeros(2).U32(0).U32(0).bytes);

    StoredName stored{CoreString("na\0me", 5)};
    StoredForm form;
    StoreListedRecord(form, stored, "PreloadData");
    BoundByName reader(form);
    reader.Read(*preload, "PreloadData");
    EXPECT_STREQ(preload->GetName(), "na");
}
