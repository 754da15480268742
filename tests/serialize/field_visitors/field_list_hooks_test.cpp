// The hooks beside a field list, run by each pass through the real contexts: which pass runs
// which hook and in what order, and that a stored class's AfterRead (the object store's
// virtual operation) is never run by a transfer.

#include "serialize/field_visitors/field_list_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "objects/object_ref.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using Log = std::vector<std::string>;

// A value record with every record hook, holding a reference (the remap runs the fix-up of a
// record whose references it visited).
struct HookedRecord {
    static constexpr const char* TypeName = "HookedRecord";
    static constexpr uint32_t MinimumStreamSize = 16;

    int32_t value = 0;
    ObjectRef target;
    Log* log = nullptr;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("value", value);
        visitor.Ref("target", "ObjectRef<Object>", target);
    }
    void BeforeRead() { log->push_back("BeforeRead"); }
    void AfterRead() { log->push_back("AfterRead"); }
    template <class Query>
    void BeforeWrite(Query&)
    {
        log->push_back("BeforeWrite");
    }
};

// The same hooks on a record without references, which a remap leaves alone.
struct HookedPlainRecord {
    static constexpr const char* TypeName = "HookedPlainRecord";
    static constexpr uint32_t MinimumStreamSize = 4;

    int32_t value = 0;
    Log* log = nullptr;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("value", value);
    }
    void BeforeRead() { log->push_back("BeforeRead"); }
    void AfterRead() { log->push_back("AfterRead"); }
};

// A record in the form of a stored class: polymorphic, with the virtual AfterRead the object
// store calls, and the stored classes' AfterFieldsRead.
struct HookedClass {
    virtual ~HookedClass() = default;

    int32_t value = 0;
    Log* log = nullptr;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("value", value);
    }
    virtual void AfterRead() { log->push_back("AfterRead"); }
    void AfterFieldsRead() { log->push_back("AfterFieldsRead"); }
};

class FieldListHooksTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }

    template <class Record>
    static Log RunEveryPass(Record& record)
    {
        Log log;
        record.log = &log;
        using FieldList::PassTag;
        using FieldList::TransferPass;

        StoredForm stored;
        {
            FieldTreeBuilder builder(stored.tree, 0, &record, sizeof(Record));
            builder.BeginField(CommonString::Root, "Hooked", &record, 0);
            RunFieldList(PassTag<TransferPass::FieldTree>{}, record, builder);
            builder.EndField();
        }
        log.push_back("|");
        record.value = 7;
        BoundWriter writer;
        RunFieldList(PassTag<TransferPass::Write>{}, record, writer.transfer);
        const std::vector<uint8_t> bytes = writer.Complete();
        log.push_back("|");
        record.value = 0;
        {
            BoundReader reader(bytes);
            RunFieldList(PassTag<TransferPass::Read>{}, record, reader.transfer);
        }
        EXPECT_EQ(record.value, 7);
        log.push_back("|");
        {
            ByteImage swapped(true);
            swapped.U32(7);
            if constexpr (requires { record.target; })
                swapped.U32(0).U64(0);
            BoundReader reader(swapped.bytes);
            RunFieldList(PassTag<TransferPass::ReadSwapped>{}, record, reader.transfer);
        }
        log.push_back("|");
        record.value = 0;
        stored.bytes.Resize(0);
        for (const uint8_t byte : bytes)
            EXPECT_TRUE(stored.bytes.PushBack(byte));
        stored.EndObject();
        {
            BoundByName context(stored);
            context.transfer.FindField(CommonString::Root, "Hooked", nullptr, true);
            RunFieldList(PassTag<TransferPass::ByName>{}, record, context.transfer);
            context.transfer.EndField();
        }
        EXPECT_EQ(record.value, 7);
        log.push_back("|");
        for (const bool writesBack : {false, true}) {
            RemapTransfer remap(0, writesBack);
            RunFieldList(PassTag<TransferPass::Remap>{}, record, remap);
            log.push_back(writesBack ? "|" : ",");
        }
        return log;
    }
};

TEST_F(FieldListHooksTest, EachPassRunsTheHooksOfItsKind)
{
    HookedRecord record;
    // Field tree | write | read | swapped read | by name | remap, remap writing back |
    EXPECT_EQ(RunEveryPass(record), (Log{"|", "BeforeWrite", "|", "BeforeRead", "AfterRead", "|", "BeforeRead",
                                         "AfterRead", "|", "BeforeRead", "AfterRead", "|", ",", "AfterRead", "|"}));
}

TEST_F(FieldListHooksTest, ARemapLeavesARecordWithoutReferencesAlone)
{
    HookedPlainRecord record;
    EXPECT_EQ(RunEveryPass(record), (Log{"|", "|", "BeforeRead", "AfterRead", "|", "BeforeRead", "AfterRead", "|",
                                         "BeforeRead", "AfterRead", "|", ",", "|"}));
}

TEST_F(FieldListHooksTest, AStoredClassesAfterReadIsLeftToTheObjectStore)
{
    HookedClass record;
    EXPECT_EQ(RunEveryPass(record),
              (Log{"|", "|", "AfterFieldsRead", "|", "AfterFieldsRead", "|", "AfterFieldsRead", "|", ",", "|"}));
}

}  // namespace
