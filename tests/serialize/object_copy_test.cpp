// Copies of serialized state through memory: the byte-array stores, copies between objects
// of one class with the ownership references left out, and the refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_copy.h"
#include "tests/objects/test_class_registration.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

TEST(ByteArrayProvidersTest, TheWriteStoreGrowsByBlocksAndEndsWithExactlyTheLength)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ByteArrayWriteProvider provider(buffer);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    provider.LockBlock(0, start, end);
    EXPECT_EQ(end - start, 256);
    EXPECT_EQ(buffer.Size(), 256u);
    provider.UnlockBlock(0);
    // Skips block 1. The array must reach the end of block 2, which is (2 + 1) * 256 = 768 bytes.
    provider.LockBlock(2, start, end);
    EXPECT_EQ(buffer.Size(), 768u);
    EXPECT_EQ(buffer.Capacity(), 768u);  // the need is larger than twice 256
    EXPECT_EQ(start, buffer.Data() + 512);
    // Fills bytes 512 to 767, so byte 599 checked at the end shows that growing and trimming kept
    // the content.
    std::memset(start, 0xAB, 256);
    provider.UnlockBlock(2);
    provider.LockBlock(3, start, end);
    // Block 3 needs 1024 bytes, while doubling 768 gives 1536, so the larger figure is taken.
    EXPECT_EQ(buffer.Capacity(), 1536u);  // twice the capacity beats the need
    provider.UnlockBlock(3);
    EXPECT_EQ(provider.LockCount(), 0u);
    // Blocks are whole, so the array is longer than the data until the final length is set. This
    // cuts both the size and the capacity to 600.
    EXPECT_TRUE(provider.SetLength(600));
    EXPECT_EQ(buffer.Size(), 600u);
    EXPECT_EQ(buffer.Capacity(), 600u);
    EXPECT_EQ(buffer[599], 0xAB);
}

TEST(ByteArrayProvidersTest, ABlockBeyondWhatAnArrayAddressesIsRefusedAtTheLength)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ByteArrayWriteProvider provider(buffer);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    provider.LockBlock(0x7FFFFFu, start, end);  // (index + 1) * 256 = 2^31
    // The refused block still yields 256 writable bytes, so a writer can carry on without checking
    // each lock. What it writes there does not reach the array, which stays empty.
    EXPECT_EQ(end - start, 256);
    std::memset(start, 1, 256);
    provider.UnlockBlock(0x7FFFFFu);
    EXPECT_EQ(buffer.Size(), 0u);
    // The failure surfaces here, and even a length of 256, which would fit, is refused: the data
    // is already incomplete.
    EXPECT_FALSE(provider.SetLength(256));
}

TEST(ByteArrayProvidersTest, TheReadStoreClipsItsLastBlockAndRefusesDirectReadsOutsideIt)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ASSERT_TRUE(buffer.ResizeZeroFilled(300, LabelTempThread));
    buffer[299] = 7;
    ByteArrayReadProvider provider(buffer);
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    provider.LockBlock(1, start, end);
    // Block 1 covers bytes 256 to 511, but the array ends at 300, leaving 44.
    EXPECT_EQ(end - start, 44);
    EXPECT_EQ(end[-1], 7);
    // Block 2 would start at 512, past the end, and gives an empty range.
    provider.LockBlock(2, start, end);
    EXPECT_EQ(start, end);
    CoreString name;
    provider.GetName(name);
    EXPECT_EQ(name.size(), 12u);

    uint8_t out[8] = {};
    // 292 + 8 = 300 ends exactly at the last byte and is allowed.
    EXPECT_TRUE(provider.ReadDirect(out, 292, 8));
    EXPECT_EQ(out[7], 7);
    ReportCapture reports;
    // 296 + 8 = 304 runs four bytes past the end.
    EXPECT_FALSE(provider.ReadDirect(out, 296, 8));
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which is below 300. A bounds check on the
    // wrapped sum would let this read through.
    EXPECT_FALSE(provider.ReadDirect(out, 0xFFFFFFF0u, 0x20));
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(EntityTransferTest, AnEntitysStateCopiesWithoutItsComponents)
{
    Entity* source = MakeEntity("Source", false, 300);
    source->SetLayer(9);
    AddComponent(source);
    Entity* destination = MakeEntity("Destination");
    // A different class from the source's component, so the checks below tell a kept component
    // from a copied one.
    Quiet* kept = AddComponent<Quiet>(destination);

    ReportCapture reports;
    EXPECT_TRUE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_STREQ(destination->GetName(), "Source");
    EXPECT_EQ(destination->GetLayer(), 9);
    EXPECT_EQ(destination->GetTag(), 300);
    EXPECT_FALSE(destination->IsActiveSelf());
    // The source's component list is left out of the copy: the destination neither gains a Probe
    // nor loses its own component.
    ASSERT_EQ(destination->GetComponentCount(), 1u);
    EXPECT_EQ(destination->GetComponentAtIndex(0), kept);
}

TEST_F(EntityTransferTest, CopyingAComponentKeepsTheDestinationsOwnerAndCallsOnLoaded)
{
    Entity* sourceOwner = MakeEntity("Source owner");
    Probe* source = AddComponent(sourceOwner);
    Entity* destinationOwner = MakeEntity("Destination owner");
    Probe* destination = AddComponent(destinationOwner);
    // Drops the modes recorded while the component was added, so only the copy's call remains.
    destination->onLoadedModes.clear();

    EXPECT_TRUE(CopySerializedState(*source, *destination));
    // The reference to the owning entity is left out as well; copying it would make the component
    // name an entity that does not hold it.
    EXPECT_EQ(destination->GetEntity(), destinationOwner);
    EXPECT_EQ(destination->onLoadedModes, std::vector<LoadMode>{LoadMode::InPlace});
}

TEST_F(EntityTransferTest, ACopyBetweenClassesIsRefusedAndLeavesTheDestinationUnchanged)
{
    Entity* owner = MakeEntity("Owner");
    Probe* destination = AddComponent(owner);
    destination->onLoadedModes.clear();
    Entity* source = MakeEntity("Source");

    ReportCapture reports;
    // An entity's bytes mean nothing to a Probe, so the classes are compared before anything is
    // read. The empty mode list below shows that OnLoaded is not reached either.
    EXPECT_FALSE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.CountContaining({"different classes"}), 1u);
    EXPECT_EQ(destination->GetEntity(), owner);
    EXPECT_TRUE(destination->onLoadedModes.empty());
}

// The entity routines, with the read asking for four bytes more than were written.
void ReadPastTheEnd(NativeObject& object, StreamReadTransfer& context)
{
    ObjectTransferTestSupport::RunClassRoutine(object, context, &NativeObject::TransferRoutines::read);
    uint32_t extra = 0;
    // Comes after the normal fields, so everything the entity needs has been read by the time the
    // buffer runs out.
    context.Read32(extra);
}

TEST_F(EntityTransferTest, AReadBeyondTheCopyBufferIsReportedAndKeepsWhatWasRead)
{
    Entity* source = MakeEntity("Source");
    source->SetLayer(4);
    Entity* destination = MakeEntity("Destination");
    ObjectTransferTestSupport::ReplaceSlot(&NativeObject::TransferRoutines::read, &ReadPastTheEnd);

    ReportCapture reports;
    EXPECT_FALSE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.CountContaining({"beyond"}), 1u);
    // A failed read is not undone: the copy answers false, yet the destination already holds the
    // source's name and layer.
    EXPECT_STREQ(destination->GetName(), "Source");
    EXPECT_EQ(destination->GetLayer(), 4);
}

// The entity routines, then a move to a block the byte-array store cannot address, as a
// store that cannot grow would leave the writer.
void WriteIntoAStoreThatCannotGrow(NativeObject& object, StreamWriteTransfer& context)
{
    ObjectTransferTestSupport::RunClassRoutine(object, context, &NativeObject::TransferRoutines::write);
    BlockCacheWriter& writer = context.writer;
    // Moves the writer by hand in the order it needs: release the current block, change the index,
    // lock the new block, then put the cursor at its start. The index is the one the byte-array
    // store refuses, so setting the final length fails.
    writer.provider->UnlockBlock(writer.blockIndex);
    writer.blockIndex = 0x7FFFFFu;
    writer.provider->LockBlock(writer.blockIndex, writer.blockStart, writer.blockEnd);
    writer.cursor = writer.blockStart;
}

TEST_F(EntityTransferTest, AnIncompleteWriteStopsTheCopyBeforeTheDestinationIsTouched)
{
    Entity* source = MakeEntity("Source");
    source->SetLayer(4);
    Entity* destination = MakeEntity("Destination");
    destination->SetLayer(2);
    ObjectTransferTestSupport::ReplaceSlot(&NativeObject::TransferRoutines::write, &WriteIntoAStoreThatCannotGrow);

    ReportCapture reports;
    EXPECT_FALSE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.CountContaining({"could not be written completely"}), 1u);
    // Unlike a failed read, a failed write leaves the destination as it was, because the buffer is
    // completed before any of it is read.
    EXPECT_STREQ(destination->GetName(), "Destination");
    EXPECT_EQ(destination->GetLayer(), 2);
}

TEST_F(EntityTransferTest, TheBufferHoldsExactlyTheBytesWritten)
{
    Entity* source = MakeEntity("Ab");
    DynamicArray<uint8_t> buffer(LabelTempThread);
    // Starts larger than the result, so the write must also shrink a buffer that was already in
    // use.
    ASSERT_TRUE(buffer.ResizeZeroFilled(1000, LabelTempThread));
    EXPECT_TRUE(WriteObjectToBuffer(buffer, *source, FlagBits(TransferFlags::CopyingBetweenObjects)));
    // layer, name (4 + 2 bytes, aligned), tag, flag, aligned
    EXPECT_EQ(buffer.Size(), 4u + 8u + 4u);
    EXPECT_EQ(buffer.Capacity(), buffer.Size());
}

}  // namespace

// ---- The layout check ------------------------------------------------------------------------

namespace {

// An object whose serialized fields depend on the object: an optional second field. Its
// entry points are its own, as a class of a library above this one writes them.
class Shaped : public NativeObject {
public:
    static constexpr int32_t PersistentId = 310;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "Shaped", PersistentId, &ConstructObject<Shaped>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Shaped(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}

    // Answering true asks the copy to compare the field trees of both objects first. Being of one
    // class does not prove equal layouts here, since `hasSecond` differs per object.
    bool HasInstanceFieldLayout() const override { return checksLayout; }
    void OnLoaded(LoadMode) override { ++onLoadedCalls; }
    void TransferFieldTree(FieldTreeBuilder& builder) override
    {
        builder.BeginField(CommonString::Root, "Shaped", this, 0);
        // The tree lists the same fields in the same order as the write and the read, so equal
        // trees mean the bytes line up.
        for (const int32_t* field : Fields()) {
            builder.BeginField(field == &first ? "first" : "second", CommonString::Int32, field, 0);
            builder.SetByteSize(4);
            builder.EndField();
        }
        builder.EndField();
    }
    void TransferWrite(StreamWriteTransfer& writer) override
    {
        // The values go out without names or a count, so the reader has to know the layout.
        for (const int32_t* field : Fields())
            writer.Write32(uint32_t(*field));
    }
    void TransferRead(StreamReadTransfer& reader) override
    {
        for (int32_t* field : Fields()) {
            uint32_t word = 0;
            reader.Read32(word);
            *field = int32_t(word);
        }
    }

    int32_t first = 0;
    int32_t second = 0;
    bool hasSecond = false;
    bool checksLayout = true;
    int onLoadedCalls = 0;

private:
    // The one place that decides which fields exist. The tree, the write and the read all go
    // through it and so cannot disagree within one object.
    std::vector<int32_t*> Fields()
    {
        if (hasSecond)
            return {&first, &second};
        return {&first};
    }
};

class LayoutCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.coreClasses = false;
        options.registerClasses = &Shaped::RegisterClass;
        // The registry must be ready before the two objects can be produced, and TearDown destroys
        // them before stopping it.
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        source = Make();
        destination = Make();
        // Both values differ from the default 0, so a copied field can be told from an untouched
        // one.
        source->first = 5;
        source->second = 6;
    }
    void TearDown() override
    {
        NativeObject::Destroy(source);
        NativeObject::Destroy(destination);
        startup.Stop();
    }
    static Shaped* Make()
    {
        return static_cast<Shaped*>(ProduceObject(&Shaped::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    EngineTestStartup startup;
    Shaped* source = nullptr;
    Shaped* destination = nullptr;
};

TEST_F(LayoutCheckTest, ObjectsWhoseFieldTreesDifferAreNotCopiedWhenTheSourceAsks)
{
    // Now the source has two fields and the destination one, which makes their trees differ.
    source->hasSecond = true;
    ReportCapture reports;
    EXPECT_FALSE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.CountContaining({"serialized fields differ"}), 1u);
    EXPECT_EQ(destination->first, 0);
    EXPECT_EQ(destination->onLoadedCalls, 0);

    // With two fields on both sides the same copy succeeds, so the refusal came from the layout
    // alone.
    destination->hasSecond = true;
    EXPECT_TRUE(CopySerializedState(*source, *destination));
    EXPECT_EQ(destination->second, 6);
    // Still one call in total: the refused attempt added none.
    EXPECT_EQ(destination->onLoadedCalls, 1);
}

TEST_F(LayoutCheckTest, WithoutTheCheckTheCopyGoesAhead)
{
    source->checksLayout = false;
    // The source writes two words, 5 and 6, and the destination reads only the first. The four
    // bytes left over are neither reported nor treated as a failure.
    source->hasSecond = true;
    ReportCapture reports;
    EXPECT_TRUE(CopySerializedState(*source, *destination));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(destination->first, 5);
}

}  // namespace
