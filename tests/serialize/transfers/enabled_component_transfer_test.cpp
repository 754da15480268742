// An enabled component's subclass without transfer routines of its own runs
// EnabledComponent's through the transfer entry points: the owner reference, then the
// `enabled` byte as it is stored, in the stream, field-tree and by-name contexts.

#include <gtest/gtest.h>

#include <vector>

#include "core/transfer/value_transfers.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_meta_flags.h"
#include "serialize/transfer_flags.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_by_name.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// The recorder is an enabled component without transfer routines of its own.
class EnabledComponentTransferTest : public WithClassTransfers<LifecycleTest> {
protected:

    // A recorder on an entity, holding the byte 2 (enabled, and written back as 2).
    Recorder* MakeSource()
    {
        owner = MakeEntity("Owner", false);
        Recorder* source = AddComponent<Recorder>(owner);
        source->SetEnabledByte(2);
        return source;
    }

    Entity* owner = nullptr;
};

TEST_F(EnabledComponentTransferTest, TheByteTravelsThroughTheStreamEntryPointsAfterTheOwner)
{
    Recorder* source = MakeSource();
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *source, 0));
    // The owner reference (12 bytes), the byte, padding to 4.
    const std::vector<uint8_t> native(written.begin(), written.end());
    ASSERT_EQ(native.size(), 16u);
    EXPECT_EQ(native[12], 2);

    const std::vector<uint8_t> swapped =
        ByteImage(true).U32(uint32_t(owner->GetInstanceId())).Zeros(8).U8(2).Zeros(3).bytes;
    for (const bool bigEndian : {false, true}) {
        Recorder* copy = MakeComponent<Recorder>();
        BoundReader reader(bigEndian ? swapped : native, 0, copy->GetMemoryLabel());
        if (bigEndian)
            copy->TransferReadSwapped(reader.transfer);
        else
            copy->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), 16u) << bigEndian;
        EXPECT_EQ(copy->GetEnabledByte(), 2) << bigEndian;
        EXPECT_EQ(copy->GetEntity(), owner) << bigEndian;
        EXPECT_FALSE(copy->IsAddedToManager());  // reading only stores the byte
    }
}

TEST_F(EnabledComponentTransferTest, TheFieldTreeHoldsTheByteAlignedAfterTheOwner)
{
    Recorder* source = MakeSource();
    FieldTree tree(Label75);
    FieldTree::BuildForObject(*source, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "Recorder");
    const FieldTreeIterator enabled = FieldTree::FindByPath(root, EnabledComponent::EnabledFieldName);
    ASSERT_FALSE(enabled.IsEnd());
    EXPECT_FALSE(FieldTree::FindByPath(root, Component::EntityFieldName).IsEnd());
    EXPECT_STREQ(enabled.TypeName(), TransferName::UnsignedByteType);
    EXPECT_EQ(enabled.Node().byteSize, 1);
    EXPECT_EQ(enabled.Node().metaFlags, EnabledComponent::EnabledFieldMetaFlags | MetaBits(FieldMetaFlags::AlignAfter));
}

TEST_F(EnabledComponentTransferTest, TheByteIsReadByNameAndKeptWhenTheStoredDataLacksIt)
{
    Recorder* source = MakeSource();
    StoredForm stored;
    StoreObject(stored, *source);
    Recorder* read = MakeComponent<Recorder>();
    ByteArrayReadProvider provider(stored.bytes);
    EXPECT_EQ(ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0), 13u);  // the byte is read last
    EXPECT_EQ(read->GetEnabledByte(), 2);
    EXPECT_EQ(read->GetEntity(), owner);

    // Stored under another name: absent, the byte keeps its value.
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), EnabledComponent::EnabledFieldName);
    ASSERT_FALSE(node.IsEnd());
    stored.tree.InternName("switchedOn", node.Node().fieldName);
    Recorder* kept = MakeComponent<Recorder>();
    kept->SetEnabledByte(0);
    ReadObjectByName(*kept, stored.tree, provider, 0, stored.size, 0);
    EXPECT_EQ(kept->GetEnabledByte(), 0);
    EXPECT_EQ(kept->GetEntity(), owner);
}

// Copies between objects leave the owner out: only the byte travels, and reading it does not
// touch the manager state.
TEST_F(EnabledComponentTransferTest, ACopyCarriesOnlyTheByte)
{
    const uint32_t copyFlags = FlagBits(TransferFlags::CopyingBetweenObjects);
    Recorder* source = MakeSource();
    BoundWriter writer(copyFlags);
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0}));

    Recorder* copy = MakeComponent<Recorder>();
    BoundReader reader(bytes, copyFlags, copy->GetMemoryLabel());
    copy->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), 4u);
    EXPECT_EQ(copy->GetEnabledByte(), 2);
    EXPECT_TRUE(copy->IsEnabled());
    EXPECT_EQ(copy->GetEntity(), nullptr);
    EXPECT_EQ(copy->addCalls, 0);

    FieldTree tree(Label75);
    FieldTree::BuildForObject(*copy, tree, copyFlags);
    const FieldTreeIterator root = tree.Root();
    EXPECT_TRUE(FieldTree::FindByPath(root, Component::EntityFieldName).IsEnd());
    const FieldTreeIterator enabled = root.FirstChild();
    ASSERT_FALSE(enabled.IsEnd());
    EXPECT_STREQ(enabled.FieldName(), EnabledComponent::EnabledFieldName);
    EXPECT_TRUE(enabled.NextSibling().IsEnd());
    EXPECT_EQ(root.Node().byteSize, 1);
}

}  // namespace
