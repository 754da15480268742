// The entity and component transfer routines of the object model run through the real
// stream contexts: in-memory references, file-form references through the store's
// conversions, and data of the other byte order.

#include <gtest/gtest.h>

#include <vector>

#include "objects/entity.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "tests/objects/entity_test_support.h"
#include "tests/objects/object_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Runs an entity's field list against byte streams and checks the entity read back. One test
// writes a source entity and reads the bytes into a copy, with both forms of reference; the other
// reads a hand-built image in the other byte order. Both end in the same helper, so the values set
// on the source and those spelled out in the image must agree with the constants here.
void ExpectEntityCopy(Entity* copy, Component* first, Component* second)
{
    EXPECT_STREQ(copy->GetName(), "Round trip");
    EXPECT_EQ(copy->GetLayer(), 9);
    EXPECT_EQ(copy->GetTag(), 300);
    EXPECT_TRUE(copy->IsActiveSelf());
    // A wrong count returns from this helper at once, so the two index lookups below do not run on
    // a list that is too short.
    ASSERT_EQ(copy->GetComponentCount(), 2u);
    EXPECT_EQ(copy->GetComponentAtIndex(0), first);
    EXPECT_EQ(copy->GetComponentAtIndex(1), second);
}

TEST_F(EntityTest, AnEntityRoundTripsThroughTheStreamContexts)
{
    FakeStoreScope store;
    Entity* source = MakeEntity("Round trip");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    source->SetLayer(9);
    source->SetTag(300);

    // Flags 0 keeps instance ids in the stream, the other pass uses the file form. Both give 52
    // bytes, so the size check holds for either; the writer and the reader must get the same
    // flags.
    for (const uint32_t flags : {0u, FlagBits(TransferFlags::FileReferences)}) {
        BoundWriter writer(flags);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *source, writer.transfer);
        const std::vector<uint8_t> bytes = writer.Complete();
        // count, two references, layer, name (4 + 10 bytes, aligned), tag, flag, aligned
        ASSERT_EQ(bytes.size(), 4u + 24u + 4u + 16u + 4u) << flags;
        // The first reference's first word: the instance id, or the store's file index 1.
        const uint32_t firstWord = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
        // Bytes 4 to 7 follow the four-byte component count and are put together lowest byte
        // first.
        EXPECT_EQ(firstWord, flags != 0 ? 1u : uint32_t(probe->GetInstanceId())) << flags;

        Entity* copy = MakeEntity("", false);
        BoundReader reader(bytes, flags, copy->GetMemoryLabel());
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, reader.transfer);
        // Ending exactly at the last byte shows that the read consumed the closing alignment too.
        EXPECT_EQ(reader.End(), uint32_t(bytes.size())) << flags;
        EXPECT_FALSE(reader.transfer.reader.HasError()) << flags;
        ExpectEntityCopy(copy, probe, quiet);
    }
}

TEST_F(EntityTest, AnEntityReadsDataOfTheOtherByteOrder)
{
    Entity* source = MakeEntity("Source");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    // Laid out as the writer would: count 2, two references of 4 + 8 bytes, layer 9, name length
    // 10 with its text and 2 bytes of padding, tag 300, the active flag and 1 byte of padding, 52
    // bytes in all.
    const std::vector<uint8_t> bytes = ByteImage(true)
                                           .U32(2)
                                           .U32(uint32_t(probe->GetInstanceId()))
                                           .Zeros(8)
                                           .U32(uint32_t(quiet->GetInstanceId()))
                                           .Zeros(8)
                                           .U32(9)
                                           .U32(10)
                                           .Text("Round trip")
                                           .Zeros(2)
                                           .U16(300)
                                           .U8(1)
                                           .Zeros(1)
                                           .bytes;
    Entity* copy = MakeEntity("", false);
    BoundReader reader(bytes, 0, copy->GetMemoryLabel());
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, *copy, reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    ExpectEntityCopy(copy, probe, quiet);
}

}  // namespace
