// The asset archive through the real transfer contexts: the stream form field by field in
// both byte orders, the read by name of the older forms (version 1 pairs, version 2 without
// a usable compatibility word), the lookups after every transfer, and the compatibility check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/assets/asset_archive.h"
#include "serialize/field_tree.h"
#include "serialize/remap_transfer.h"
#include "tests/serialize/core_record_transfer_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

using Entry = AssetArchiveEntry;

// The stored form of version 1: the name, (path, reference) pairs and the main reference.
struct VersionOneForm {
    static constexpr const char* TypeName = "AssetArchive";
    CoreString name = "old";
    // A vector of pairs, unlike a map with unique keys, can hold the same path twice and in any
    // order.
    std::vector<AssetArchive::StoredPathReference> pairs;
    ObjectRef main;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The version has to be recorded, as it tells the reader that the entries are bare pairs
        // and not full entry records.
        visitor.Version(AssetArchive::PairListVersion);
        visitor.String(NamedObject::NameFieldName, name);
        visitor.Sequence(AssetArchive::EntriesField, pairs, 0, "pairs");
        // Version 1 keeps a bare reference under the field name that version 2 uses for a whole
        // entry record.
        visitor.Ref(AssetArchive::MainEntryField, Entry::AssetReferenceType, main);
    }
};

// The stored form of version 2, which still writes a compatibility word (its preload table
// left out: by name an absent field keeps its value).
struct VersionTwoForm {
    static constexpr const char* TypeName = "AssetArchive";
    CoreString name = "two";
    std::vector<AssetArchive::StoredEntry> entries;
    Entry mainEntry;
    // Any value but 0 would do: it lets the test tell a word that was read from one forced to 0.
    uint32_t compatibility = 7;
    CoreString archiveName = "cab-two";
    CoreStringVector dependencies;
    uint8_t isSceneArchive = 0;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(AssetArchive::IncompatibleVersion);
        visitor.String(NamedObject::NameFieldName, name);
        visitor.Sequence(AssetArchive::EntriesField, entries, 0, "entries");
        visitor.Record(AssetArchive::MainEntryField, mainEntry);
        visitor.UInt32(AssetArchive::CompatibilityField, compatibility);
        visitor.String(AssetArchive::ArchiveNameField, archiveName);
        visitor.StringArray(AssetArchive::DependenciesField, dependencies, "dependencies");
        visitor.Bool(AssetArchive::IsSceneArchiveField, isSceneArchive);
        // The flag before this takes one byte, so the stream is padded to the next 4-byte
        // boundary.
        visitor.Align();
    }
};

// Holds a source archive with every field set, its expected bytes and a field check of a read
// copy. SetUp, SourceImage and ExpectSameAsSource describe the same values and have to be changed
// together.
class AssetArchiveTransferTest : public CoreRecordTransferTest<AssetArchive> {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        source = Produce();
        source->SetName("arc");
        source->PreloadTable().PushBack(ObjectRef{30});
        source->PreloadTable().PushBack(ObjectRef{31});
        // An entry is the start and length of its range in the preload table, then its asset. Here
        // {0, 2} covers references 30 and 31, while {1, 1} below covers 31 alone.
        source->Entries().emplace("a/stone.png", Entry{0, 2, ObjectRef{10}});
        source->Entries().emplace("b/tree.prefab", Entry{1, 1, ObjectRef{20}});
        source->MainEntry() = Entry{1, 1, ObjectRef{20}};
        source->SetCompatibility(5);
        source->SetArchiveName("cab-1");
        source->Dependencies().resize(1);
        source->Dependencies()[0].Assign("cab-0", Label66);
        source->SetSceneArchive(true);
    }

    // A reference takes 12 bytes: the 4-byte id and eight bytes that are zero for these ids.
    static void Ref(ByteImage& image, uint32_t id) { image.U32(id).Zeros(8); }
    // The source's stream in either byte order, field by field.
    static std::vector<uint8_t> SourceImage(bool bigEndian)
    {
        ByteImage image(bigEndian);
        // A string is its length word, its characters and zeros up to a multiple of four: "arc"
        // takes 4 + 3 + 1 = 8 bytes, and "b/tree.prefab" below takes 4 + 13 + 3 = 20.
        image.U32(3).Text("arc").Zeros(1);
        image.U32(2);
        Ref(image, 30);
        Ref(image, 31);
        // The map is written as a count and then, in key order, each path with its range and
        // reference. The main entry after it has no path.
        image.U32(2);
        image.U32(11).Text("a/stone.png").Zeros(1).U32(0).U32(2);
        Ref(image, 10);
        image.U32(13).Text("b/tree.prefab").Zeros(3).U32(1).U32(1);
        Ref(image, 20);
        image.U32(1).U32(1);
        Ref(image, 20);
        // This 5 is the compatibility word; the one on the next line is the length of "cab-1".
        image.U32(5);
        image.U32(5).Text("cab-1").Zeros(3);
        image.U32(1).U32(5).Text("cab-0").Zeros(3);
        image.U8(1).Zeros(3);
        return image.bytes;
    }

    // A failed ASSERT in here ends only this helper, so the calling test runs on.
    static void ExpectSameAsSource(const AssetArchive& read)
    {
        EXPECT_STREQ(read.GetName(), "arc");
        ASSERT_EQ(read.PreloadTable().Size(), 2u);
        EXPECT_EQ(read.PreloadTable()[1].instanceId, 31);
        ASSERT_EQ(read.Entries().size(), 2u);
        // Entries are ordered by key, so "a/stone.png" comes first whatever the order of
        // insertion.
        const auto first = read.Entries().begin();
        EXPECT_EQ(first->first, "a/stone.png");
        EXPECT_EQ(first->second.preloadCount, 2);
        EXPECT_EQ(first->second.asset.instanceId, 10);
        EXPECT_EQ(read.MainEntry().preloadIndex, 1);
        EXPECT_EQ(read.MainEntry().asset.instanceId, 20);
        EXPECT_EQ(read.Compatibility(), 5u);
        EXPECT_STREQ(read.ArchiveName().Data(), "cab-1");
        ASSERT_EQ(read.Dependencies().size(), 1u);
        EXPECT_STREQ(read.Dependencies()[0].Data(), "cab-0");
        EXPECT_TRUE(read.IsSceneArchive());
        // The lookups are rebuilt: the name maps and the id map.
        const auto byName = read.FindByPath("tree");
        // The short name "tree" finds "b/tree.prefab" without its folder or extension, and only
        // through the name maps.
        ASSERT_NE(byName.first, byName.second);
        EXPECT_EQ(byName.first->second.asset.instanceId, 20);
        DynamicArray<int32_t> preloads(LabelTempThread);
        // Asset 10 has the range {0, 2}, so both preload references are returned.
        EXPECT_TRUE(read.GetPreloadIds(10, preloads));
        EXPECT_EQ(preloads.Size(), 2u);
    }

    AssetArchive* source = nullptr;
};

TEST_F(AssetArchiveTransferTest, TheStreamFormIsFieldByFieldInBothByteOrders)
{
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // The native write is compared with the little-endian image, so the test takes the host to be
    // little-endian; the big-endian image below is then the swapped one.
    EXPECT_EQ(bytes, SourceImage(false));

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> image = SourceImage(swapped);
        // A new archive for each byte order keeps values of the first read from hiding a gap in
        // the second.
        AssetArchive* read = Produce();
        BoundReader reader(image, 0, LabelCoreRecords);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        EXPECT_FALSE(reader.transfer.Failed());
        // The image is 172 bytes long; ending exactly there shows that no padding was skipped or
        // read twice.
        EXPECT_EQ(reader.End(), uint32_t(image.size()));
        ExpectSameAsSource(*read);
    }
}

TEST_F(AssetArchiveTransferTest, ReadByNameOfTheCurrentFormTakesEveryField)
{
    FieldTree tree(LabelTempThread);
    // The tree and the bytes must come from the same object, since the read by name finds each
    // field's place by walking the tree over the bytes.
    FieldTree::BuildForObject(*source, tree, 0);
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();

    AssetArchive* read = Produce();
    TransferTestSupport::StoredByName context(tree, bytes, uint32_t(bytes.size()), 0, LabelCoreRecords);
    context.Read(*read);
    EXPECT_FALSE(context.Failed());
    ExpectSameAsSource(*read);
}

// Version 1 keeps every pair, equal keys included, in key order with zero preload ranges;
// the fields it did not store keep their values.
TEST_F(AssetArchiveTransferTest, VersionOnePairsKeepEqualKeysWithZeroRanges)
{
    VersionOneForm form;
    // The pairs are out of key order on purpose, and two share a key, so both the sorting and the
    // keeping of duplicates show in the result.
    form.pairs = {{"z/last", ObjectRef{3}}, {"a/same", ObjectRef{1}}, {"a/same", ObjectRef{2}}};
    form.main = ObjectRef{3};
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, form);

    AssetArchive* read = Produce();
    // This name and the preload reference below are set before the read, because version 1 stores
    // neither: both must still be there afterwards.
    read->SetArchiveName("kept");
    read->PreloadTable().PushBack(ObjectRef{99});
    TransferTestSupport::StoredByName context(stored.tree, stored.bytes, uint32_t(stored.bytes.size()), 0,
                                              LabelCoreRecords);
    context.Read(*read);
    EXPECT_FALSE(context.Failed());

    std::vector<std::pair<std::string, int32_t>> pairs;
    for (const auto& [key, entry] : read->Entries()) {
        pairs.emplace_back(std::string(key), entry.asset.instanceId);
        EXPECT_EQ(entry.preloadIndex, 0);
        EXPECT_EQ(entry.preloadCount, 0);
    }
    // Equal keys stay in their stored order, reference 1 before 2, and "z/last" moves from the
    // front to the end.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, int32_t>>{{"a/same", 1}, {"a/same", 2}, {"z/last", 3}}));
    EXPECT_EQ(read->MainEntry().asset.instanceId, 3);
    EXPECT_EQ(read->MainEntry().preloadCount, 0);
    EXPECT_STREQ(read->ArchiveName().Data(), "kept");
    EXPECT_EQ(read->PreloadTable().Size(), 1u);
    // Not a kept value: a new archive starts at 1, so the read itself sets the 0.
    EXPECT_EQ(read->Compatibility(), 0u);
    const auto found = read->FindByPath("same");
    // Both entries with the path "a/same" are in the range, while "z/last" is outside it.
    EXPECT_EQ(std::distance(found.first, found.second), 2);
}

TEST_F(AssetArchiveTransferTest, VersionTwoReadsCompatibilityAsZeroEvenWhenStored)
{
    VersionTwoForm form;
    form.entries.push_back({"x/one", Entry{0, 0, ObjectRef{4}}});
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, form);

    AssetArchive* read = Produce();
    // The starting value is pinned to 1, so the 0 expected after the read cannot be a leftover.
    EXPECT_EQ(read->Compatibility(), 1u);
    TransferTestSupport::StoredByName context(stored.tree, stored.bytes, uint32_t(stored.bytes.size()), 0,
                                              LabelCoreRecords);
    context.Read(*read);
    EXPECT_FALSE(context.Failed());
    // The stored 7 is dropped, yet its four bytes are still passed over: the archive name that
    // follows it arrives intact.
    EXPECT_EQ(read->Compatibility(), 0u);
    EXPECT_STREQ(read->ArchiveName().Data(), "cab-two");
    ASSERT_EQ(read->Entries().size(), 1u);
    EXPECT_EQ(read->Entries().begin()->second.asset.instanceId, 4);

    CoreString error = "stale";
    // Compatibility 0 is refused, and the message names the archive by the path given.
    EXPECT_FALSE(read->CheckCompatible("archive:/two", error));
    EXPECT_NE(error.find("archive:/two"), CoreString::npos);
    read->SetCompatibility(3);
    EXPECT_TRUE(read->CheckCompatible("archive:/two", error));
    // The failed call left its message in this string, so the successful one has to clear it.
    EXPECT_TRUE(error.empty());
}

// Entries changed behind the lookups' back are found after any transfer, the field-tree build
// and the stream write included.
TEST_F(AssetArchiveTransferTest, EveryTransferLeavesTheLookupsRebuilt)
{
    // Each pass lists a new name and asset, unknown to the lookups until they are rebuilt.
    int32_t asset = 40;
    std::string name;
    // The first pass makes asset 41 with the path "c/new41.asset". The empty lookup at the end
    // matters: if the name were already found, the later check would prove nothing about a
    // rebuild.
    const auto changed = [&] {
        ++asset;
        name = "new" + std::to_string(asset);
        source->Entries().clear();
        source->Entries().emplace(CoreString(("c/" + name + ".asset").c_str()), Entry{0, 1, ObjectRef{asset}});
        const auto stale = source->FindByPath(name);
        EXPECT_EQ(stale.first, stale.second);
    };
    const auto expectRebuilt = [&](const char* pass) {
        SCOPED_TRACE(pass);
        const auto found = source->FindByPath(name);
        ASSERT_NE(found.first, found.second);
        DynamicArray<int32_t> preloads(LabelTempThread);
        EXPECT_TRUE(source->GetPreloadIds(asset, preloads));
        // Asset 10 belonged to the entries that were cleared, so a rebuilt id map must not know
        // it.
        EXPECT_FALSE(source->GetPreloadIds(10, preloads));
    };

    changed();
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    expectRebuilt("field tree");

    changed();
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    expectRebuilt("write");
    // The bytes were written while asset 42 was listed. The remap pass moves on to 43 and the read
    // pass to 44, so the written pair is kept for the last check.
    const int32_t writtenAsset = asset;
    const std::string writtenName = name;

    changed();
    RemapTransfer remap(0, true);
    source->TransferRemap(remap);
    expectRebuilt("remap");

    changed();
    {
        BoundReader reader(bytes, 0, LabelCoreRecords);
        source->TransferRead(reader.transfer);
    }
    // The read replaces the entry for asset 44 with the written one, so the lookups have to answer
    // for 42 and "new42" again.
    asset = writtenAsset;
    name = writtenName;
    expectRebuilt("read");
}

}  // namespace
