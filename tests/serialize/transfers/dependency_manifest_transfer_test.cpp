// The dependency manifest through the real transfer contexts: the stream write's exact form,
// the native and swapped reads of it, the read by name of what the builder and the write
// store, and corrupt counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/dependency_manifest.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/core_record_transfer_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The fixture holds one filled manifest and two descriptions of it written out by hand:
// SourceImage gives its stored bytes, ExpectSameAsSource its field values. Neither is derived from
// the object, so a change to the entries made in SetUp has to be repeated in both.
class DependencyManifestTransferTest : public CoreRecordTransferTest<DependencyManifest> {
protected:
    void SetUp() override
    {
        CoreRecordTransferTest::SetUp();
        source = Produce();
        source->SetName("deps");
        // Index 3 is added before index 1, so the ascending order the tests expect has to come
        // from the maps and not from the order of insertion. The repeated dependency of entry 1
        // checks that duplicates in a list survive.
        AddEntry(*source, 3, "b/three", 0x30, {1});
        AddEntry(*source, 1, "one", 0x10, {3, 3});
        source->markedEntries = {3};
    }
    static void AddEntry(DependencyManifest& manifest, int32_t index, const char* name, uint8_t seed,
                         std::vector<int32_t> dependencies)
    {
        // One call fills both maps under the same index. The name is assigned through the result
        // of Insert, which refers to the string held in the map.
        manifest.entryNames.Insert(index, InternedString()).second.Assign(name, LabelString);
        DependencyManifest::EntryInfo& info = manifest.GetOrAddInfo(index);
        info.hash = SeededHash(seed);
        info.dependencies.assign(dependencies.begin(), dependencies.end());
    }

    // The source's stored form in either byte order; the maps in the order given.
    static std::vector<uint8_t> SourceImage(bool bigEndian, bool reversedMaps = false)
    {
        // Layout: the object's name, the name map, the marked indices, then the info map, each led
        // by a 32-bit length or count. With these entries that is 8 + 32 + 8 + 64 = 112 bytes.
        ByteImage image(bigEndian);
        image.U32(4).Text("deps");
        if (!reversedMaps) {
            // A name is stored as index, length and characters, then zeros up to a multiple of 4:
            // "one" takes 3 + 1 bytes, "b/three" 7 + 1.
            image.U32(2).U32(1).U32(3).Text("one").Zeros(1).U32(3).U32(7).Text("b/three").Zeros(1);
        } else {
            image.U32(2).U32(3).U32(7).Text("b/three").Zeros(1).U32(1).U32(3).Text("one").Zeros(1);
        }
        image.U32(1).U32(3);
        // The hash is written as 16 single bytes counting up from the seed (0x10 to 0x1f for entry
        // 1), so it is the same in both byte orders, while the index, the count and the
        // dependencies follow the image's order.
        const auto info = [&](int32_t index, uint8_t seed, std::vector<uint32_t> dependencies) {
            image.U32(uint32_t(index));
            for (uint32_t byte = 0; byte < 16; ++byte)
                image.U8(uint8_t(seed + byte));
            image.U32(uint32_t(dependencies.size()));
            for (uint32_t dependency : dependencies)
                image.U32(dependency);
        };
        image.U32(2);
        if (!reversedMaps) {
            info(1, 0x10, {3, 3});
            info(3, 0x30, {1});
        } else {
            info(3, 0x30, {1});
            info(1, 0x10, {3, 3});
        }
        return image.bytes;
    }

    static void ExpectSameAsSource(DependencyManifest& read)
    {
        EXPECT_STREQ(read.GetName(), "deps");
        // The size is asserted because the lines below index by position. A failed assertion
        // leaves only this helper; the calling test goes on.
        ASSERT_EQ(read.entryNames.Size(), 2u);
        EXPECT_EQ(read.entryNames.Entries()[0].first, 1);
        EXPECT_STREQ(read.entryNames.Entries()[0].second.Data(), "one");
        EXPECT_EQ(read.entryNames.Entries()[1].first, 3);
        EXPECT_STREQ(read.entryNames.Entries()[1].second.Data(), "b/three");
        EXPECT_EQ(read.markedEntries, DependencyManifest::IndexList{3});
        ASSERT_EQ(read.entryInfo.Size(), 2u);
        EXPECT_EQ(read.entryInfo.Entries()[0].first, 1);
        EXPECT_EQ(BytesOf(read.entryInfo.Entries()[0].second.hash), BytesOf(SeededHash(0x10)));
        EXPECT_EQ(read.entryInfo.Entries()[0].second.dependencies, (DependencyManifest::IndexList{3, 3}));
        EXPECT_EQ(read.entryInfo.Entries()[1].first, 3);
        EXPECT_EQ(BytesOf(read.entryInfo.Entries()[1].second.hash), BytesOf(SeededHash(0x30)));
        EXPECT_EQ(read.entryInfo.Entries()[1].second.dependencies, DependencyManifest::IndexList{1});
        EXPECT_EQ(read.GetHandlingFlags(), 61u);
    }

    DependencyManifest* source = nullptr;
};

TEST_F(DependencyManifestTransferTest, TheWriteGivesTheStoredFormAndReadsBack)
{
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    EXPECT_EQ(bytes, SourceImage(false));

    // The read goes into a second object, so the values checked cannot be left over from source.
    DependencyManifest* read = Produce();
    BoundReader reader(bytes, 0, LabelCoreRecords);
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    ExpectSameAsSource(*read);
}

// The other byte order, with the maps stored out of index order: the same indices and hash
// bytes, and the maps sorted again.
TEST_F(DependencyManifestTransferTest, TheOtherByteOrderReadsTheSameIndicesAndHashBytes)
{
    // Entry 3 precedes entry 1 in both stored maps, yet the shared check expects 1 at position 0,
    // which holds only if reading restores the order.
    const std::vector<uint8_t> bytes = SourceImage(true, true);
    DependencyManifest* read = Produce();
    BoundReader reader(bytes, 0, LabelCoreRecords);
    read->TransferReadSwapped(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    ExpectSameAsSource(*read);
}

TEST_F(DependencyManifestTransferTest, ReadByNameTakesEveryStoredFieldAndKeepsWhatIsMissing)
{
    StoredForm stored;
    StoreObject(stored, *source);
    {
        DependencyManifest* read = Produce();
        ByteArrayReadProvider provider(stored.bytes);
        // The capture has to exist before the read to count its reports. It ends with this block,
        // so the second read below is not counted.
        ReportCapture reports;
        ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
        EXPECT_EQ(reports.Count(), 0u);
        ExpectSameAsSource(*read);
    }

    // A stored tree without markedEntries and entryInfo: the names are read, the rest stays.
    stored.tree.InternName("formerMarks", FieldTree::FindByPath(stored.tree.Root(), "markedEntries").Node().fieldName);
    // Renaming the nodes changes only the tree; the bytes stay as they were. The read finds no
    // stored field under the names it looks for, as if the data came from a type without them.
    stored.tree.InternName("formerInfo", FieldTree::FindByPath(stored.tree.Root(), "entryInfo").Node().fieldName);
    DependencyManifest* read = Produce();
    // Values that do not occur in the stored data tell a kept field from one that was read: mark
    // 42, and entry 9 in both maps.
    read->markedEntries = {42};
    AddEntry(*read, 9, "kept", 0x90, {});
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    // Two names, not three: a map that is read replaces its old content, so entry 9 is gone here
    // but remains in entryInfo, which was not read.
    EXPECT_EQ(read->entryNames.Size(), 2u);
    EXPECT_STREQ(read->entryNames.Entries()[1].second.Data(), "b/three");
    EXPECT_EQ(read->markedEntries, DependencyManifest::IndexList{42});
    ASSERT_EQ(read->entryInfo.Size(), 1u);
    EXPECT_EQ(read->entryInfo.Entries()[0].first, 9);
}

// A count that cannot fit in what remains is reported once and allocates nothing: the map
// keeps what it held.
TEST_F(DependencyManifestTransferTest, ACorruptCountFailsTheRead)
{
    for (const bool swapped : {false, true}) {
        ByteImage image(swapped);
        // The count claims 268,435,456 names, but only the 8 bytes of two further words follow it.
        // The object's name before it is intact, so the failure arises at the map.
        image.U32(4).Text("deps").U32(0x10000000).U32(1).U32(3);
        DependencyManifest* read = Produce();
        // Without an earlier entry, a map left alone could not be told from one that was cleared.
        AddEntry(*read, 9, "kept", 0x90, {});
        ReportCapture reports;
        BoundReader reader(image.bytes, 0, LabelCoreRecords);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // Exactly one report also means that the fields after the broken map add none of their
        // own.
        EXPECT_EQ(reports.Count(), 1u);
        ASSERT_EQ(read->entryNames.Size(), 1u);
        EXPECT_STREQ(read->entryNames.Entries()[0].second.Data(), "kept");
    }
}

}  // namespace
