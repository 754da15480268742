// The build configuration through the real transfer contexts: the stored field order, both
// byte orders, the field tree, the read by name of older trees, and a refused version that
// makes the start-up load fail instead of ending the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "objects/build_configuration.h"
#include "objects/type_registry.h"
#include "serialize/stored_type_conversion.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/core_record_transfer_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Writes build configurations through the stream contexts, compares the bytes with an image put
// together by hand, and reads streams and field trees back into fresh records. FillSource,
// SourceImage and ExpectSameAsSource describe the same record three times, as members, as bytes
// and as expectations, so a changed field or value has to be changed in all three. The by-name
// tests edit the stored field tree and leave the bytes alone, which turns a current stored form
// into an older one. Expected reports are counted by a ReportCapture that must exist before the
// read starts.
constexpr int32_t TagLayerManagerId = 78;

class BuildConfigurationTransferTest : public CoreRecordTransferTest<BuildConfiguration> {
protected:
    // Flags with distinct values by number, so the stored order shows in the bytes: flag n
    // holds n.
    static void FillSource(BuildConfiguration& record)
    {
        record.scenePaths = {"Assets/A.scene"};
        record.pluginNames = {"alpha", "beta"};
        for (int32_t number = 1; number <= 14; ++number)
            record.Flag(number) = uint8_t(number);
        record.versionText = "5.6.3p4";
        record.secondaryText = "ab";
        record.classHashes.Insert(TypeRegistry::FindByPersistentID(TagLayerManagerId), SeededHash(0x20));
        record.scriptHashes.Entries() = {{SeededHash(1), SeededHash(0x40)}};
        // The list needs its size before the two elements can be assigned. A failing ASSERT here
        // leaves this helper and not the calling test, and it compiles only because the helper
        // returns void.
        ASSERT_TRUE(record.graphicsApis.ResizeZeroFilled(2, LabelCoreRecords));
        record.graphicsApis[0] = 17;
        record.graphicsApis[1] = 4;
    }

    // The source's stored form. The class hashes come with pairs a write never gives: one
    // without a type record, one of an unknown class, out of order.
    static std::vector<uint8_t> SourceImage(bool bigEndian, bool extraClassPairs)
    {
        // The image takes the byte order for its integers; texts and hashes are added byte by byte
        // and look the same in both orders.
        ByteImage image(bigEndian);
        // One path of 14 characters, then two zero bytes that bring the text to 16, a multiple of
        // four. The other texts are padded the same way: "alpha" takes 5 + 3 bytes, while "beta"
        // with 4 needs none.
        image.U32(1).U32(14).Text("Assets/A.scene").Zeros(2);
        image.U32(2).U32(5).Text("alpha").Zeros(3).U32(4).Text("beta");
        // The count of the empty vrDeviceNames list, which still takes its four bytes.
        image.U32(0);
        // Flags 2 and 3 are stored after flag 11, not in number order. As flag n holds n, the
        // bytes read 1, 4, 5 and so on, and two swapped flags would show as two wrong bytes.
        for (const uint8_t number : {1, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 12, 13, 14})
            image.U8(number);
        // The 14 flag bytes are filled up to 16, so that the next count starts on a multiple of
        // four.
        image.Zeros(2);
        image.U32(7).Text("5.6.3p4").Zeros(1).U32(2).Text("ab").Zeros(2);
        // A hash is 16 rising bytes from its seed: seed 0x20 gives 0x20 to 0x2F. Different seeds
        // therefore tell apart hashes that landed on the wrong key.
        const auto hash = [&](uint8_t seed) {
            for (uint32_t byte = 0; byte < 16; ++byte)
                image.U8(uint8_t(seed + byte));
        };
        // The count has to agree with the pairs that follow, or everything behind it shifts.
        image.U32(extraClassPairs ? 3 : 1);
        if (extraClassPairs) {
            // An id of -1 stands for a pair without a type record.
            image.U32(uint32_t(-1));
            hash(0x10);
            image.U32(9999);
            hash(0x30);
        }
        image.U32(uint32_t(TagLayerManagerId));
        hash(0x20);
        // One script pair: the key hash with seed 1, then its value with seed 0x40. Both are plain
        // hashes, so no class id is involved.
        image.U32(1);
        hash(1);
        hash(0x40);
        image.U32(2).U32(17).U32(4);
        return image.bytes;
    }

    // Also used on records read with the extra class pairs, so it looks up the one shared class
    // hash and leaves the number of pairs to the caller.
    static void ExpectSameAsSource(const BuildConfiguration& read)
    {
        EXPECT_EQ(read.scenePaths, CoreStringVector{"Assets/A.scene"});
        EXPECT_EQ(read.pluginNames, (CoreStringVector{"alpha", "beta"}));
        EXPECT_TRUE(read.vrDeviceNames.empty());
        for (int32_t number = 1; number <= 14; ++number)
            EXPECT_EQ(read.Flag(number), number) << "flag" << number;
        EXPECT_EQ(read.versionText, "5.6.3p4");
        EXPECT_EQ(read.secondaryText, "ab");
        EXPECT_EQ(BytesOf(read.FindClassHash(TypeRegistry::FindByPersistentID(TagLayerManagerId))),
                  BytesOf(SeededHash(0x20)));
        EXPECT_EQ(BytesOf(read.FindScriptHash(SeededHash(1))), BytesOf(SeededHash(0x40)));
        // The size has to be right before the elements are indexed, hence ASSERT here and EXPECT
        // elsewhere.
        ASSERT_EQ(read.graphicsApis.Size(), 2u);
        EXPECT_EQ(read.graphicsApis[0], 17);
        EXPECT_EQ(read.graphicsApis[1], 4);
        EXPECT_FALSE(read.IsRefused());
    }

};

TEST_F(BuildConfigurationTransferTest, TheWriteGivesTheStoredOrderAndReadsBack)
{
    BuildConfiguration* source = Produce();
    FillSource(*source);
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // Comparing with the hand-built image pins the layout itself; a read-back alone would still
    // pass if writer and reader changed their field order together.
    EXPECT_EQ(bytes, SourceImage(false, false));

    BuildConfiguration* read = Produce();
    BoundReader reader(bytes, 0, LabelCoreRecords);
    ReportCapture reports;
    read->TransferRead(reader.transfer);
    // The reader must stop exactly at the end of the data: a field read too short or too long
    // would show here even if the values happened to match.
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    EXPECT_EQ(reports.Count(), 0u);
    ExpectSameAsSource(*read);
}

// Both byte orders: the pair without a type record keeps its hash, the unknown class gets a
// placeholder, and the pairs are sorted after reading.
TEST_F(BuildConfigurationTransferTest, ClassHashPairsSurviveInBothByteOrders)
{
    // Both passes hold the same values; the image's byte order and the read method have to be
    // switched together.
    for (const bool swapped : {false, true}) {
        const std::vector<uint8_t> bytes = SourceImage(swapped, true);
        BuildConfiguration* read = Produce();
        BoundReader reader(bytes, 0, LabelCoreRecords);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
        ExpectSameAsSource(*read);
        ASSERT_EQ(read->classHashes.Size(), 3u);
        EXPECT_EQ(BytesOf(read->FindClassHash(nullptr)), BytesOf(SeededHash(0x10)));
        EXPECT_EQ(BytesOf(read->FindClassHash(TypeRegistry::GetPlaceholder(9999))), BytesOf(SeededHash(0x30)));
        const auto& entries = read->classHashes.Entries();
        // The pairs are ordered by record address, not by class id. std::less gives pointers to
        // unrelated objects a total order, which the plain operator does not promise. As the
        // comparison is strict, two pairs with the same record would fail too.
        for (size_t index = 1; index < entries.size(); ++index)
            EXPECT_TRUE(std::less<const TypeRecord*>()(entries[index - 1].first, entries[index].first));
    }
}

TEST_F(BuildConfigurationTransferTest, TheFieldTreeHasVersionTwoAndTheStoredOrder)
{
    // The record stays unfilled, since the field names and the version do not depend on its
    // values.
    BuildConfiguration* source = Produce();
    StoredForm stored;
    StoreObject(stored, *source);
    FieldTreeIterator root = stored.tree.Root();
    EXPECT_EQ(root.Node().version, 2);
    std::vector<std::string> names;
    // Walks the direct children of the root, so nodes nested inside the lists and maps are not
    // among the names.
    for (FieldTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.FieldName());
    // The same order as in SourceImage, with flags 2 and 3 after flag 11. Renaming or moving a
    // field changes what older trees and streams can be matched with.
    const std::vector<std::string> expected = {
        "scenePaths", "pluginNames", "vrDeviceNames", "flag1",        "flag4",        "flag5",
        "flag6",      "flag7",       "flag8",         "flag9",        "flag10",       "flag11",
        "flag2",      "flag3",       "flag12",        "flag13",       "flag14",       "versionText",
        "secondaryText", "classHashes", "scriptHashes", "graphicsApis"};
    EXPECT_EQ(names, expected);
}

// By name: every field comes back; a version-1 tree forces flag1 on whatever it stored; a
// field missing from the tree keeps its member.
TEST_F(BuildConfigurationTransferTest, ReadByNameForcesFlagOneForVersionOneTrees)
{
    BuildConfiguration* source = Produce();
    FillSource(*source);
    // Stored as 0, so that a flag of 1 after a read can come only from the version rule.
    source->Flag(1) = 0;
    StoredForm stored;
    StoreObject(stored, *source);
    {
        BuildConfiguration* read = Produce();
        ByteArrayReadProvider provider(stored.bytes);
        ReportCapture reports;
        ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
        EXPECT_EQ(reports.Count(), 0u);
        // The tree still has version 2 here, so the stored 0 comes through unchanged.
        EXPECT_EQ(read->Flag(1), 0);
        EXPECT_EQ(read->pluginNames, (CoreStringVector{"alpha", "beta"}));
        EXPECT_EQ(read->Flag(14), 14);
        ASSERT_EQ(read->graphicsApis.Size(), 2u);
        EXPECT_EQ(BytesOf(read->FindClassHash(TypeRegistry::FindByPersistentID(TagLayerManagerId))),
                  BytesOf(SeededHash(0x20)));
        EXPECT_EQ(BytesOf(read->FindScriptHash(SeededHash(1))), BytesOf(SeededHash(0x40)));
    }

    // Changes the tree and not the bytes: the data still holds flag1 as 0, but now counts as
    // version 1.
    stored.tree.Root().Node().version = 1;
    // Under its new name the node no longer matches scenePaths, which makes the field missing for
    // the read while its bytes stay in the stream.
    stored.tree.InternName("formerScenes", FieldTree::FindByPath(stored.tree.Root(), "scenePaths").Node().fieldName);
    BuildConfiguration* read = Produce();
    // Marks the member, so that a cleared or overwritten list can be told from an untouched one.
    read->scenePaths = {"kept"};
    read->Flag(1) = 0;
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    // Both the stored value and the member were 0, so this 1 is the forced one.
    EXPECT_EQ(read->Flag(1), 1);
    EXPECT_EQ(read->scenePaths, CoreStringVector{"kept"});
    // The list stored right behind the renamed field still reads correctly, so the unmatched bytes
    // were skipped in full.
    EXPECT_EQ(read->pluginNames, (CoreStringVector{"alpha", "beta"}));
}

// A class id stored as a plain 32-bit integer converts to the class-reference type.
TEST_F(BuildConfigurationTransferTest, ReadByNameConvertsIntegerClassIds)
{
    BuildConfiguration* source = Produce();
    FillSource(*source);
    StoredForm stored;
    StoreObject(stored, *source);
    // The path leads through the map's array and its pair element to the key, the class id of a
    // pair.
    FieldTreeIterator first = FieldTree::FindByPath(stored.tree.Root(), "classHashes.array.data.first");
    ASSERT_FALSE(first.IsEnd());
    // Only the type name changes. The id takes 32 bits under either type, so the stored bytes stay
    // valid.
    stored.tree.InternName(CommonString::Int32, first.Node().typeName);
    // The conversions are registered for the whole process. They have to be there before the read,
    // and Clear follows it at once, ahead of the ASSERT below, so that a failing check cannot
    // leave them behind for other tests.
    StoredTypeConversions::RegisterAll();
    BuildConfiguration* read = Produce();
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    StoredTypeConversions::Clear();
    ASSERT_EQ(read->classHashes.Size(), 1u);
    EXPECT_EQ(BytesOf(read->FindClassHash(TypeRegistry::FindByPersistentID(TagLayerManagerId))),
              BytesOf(SeededHash(0x20)));
}

// An old version is reported once (mode 1) and refuses the record; the process goes on, and
// the rest of the record is still read. The minimum itself is accepted.
TEST_F(BuildConfigurationTransferTest, AnOldVersionRefusesTheRecordWithoutEndingTheProcess)
{
    for (const char* version : {"4.7.2", BuildConfiguration::MinimumVersionText}) {
        // Compared as a std::string, because == on two char pointers would compare addresses.
        const bool old = std::string(version) == "4.7.2";
        BuildConfiguration* source = Produce();
        FillSource(*source);
        source->versionText = version;
        BoundWriter writer;
        source->TransferWrite(writer.transfer);
        const std::vector<uint8_t> bytes = writer.Complete();

        BuildConfiguration* read = Produce();
        BoundReader reader(bytes, 0, LabelCoreRecords);
        ReportCapture reports;
        read->TransferRead(reader.transfer);
        // The refused record is consumed to its last byte as well.
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
        EXPECT_EQ(read->IsRefused(), old) << version;
        EXPECT_EQ(reports.Count(), old ? 1u : 0u) << version;
        // The one report has to name the version that was refused, so the message stays useful to
        // whoever sees the load fail.
        EXPECT_EQ(reports.CountContaining({version}), old ? 1u : 0u) << version;
        // This list is the last stored field, behind the version text, so finding its two elements
        // shows that the refusal did not cut the read short.
        EXPECT_EQ(read->graphicsApis.Size(), 2u);
    }
}

TEST_F(BuildConfigurationTransferTest, ACorruptCountFailsTheReadAndKeepsTheList)
{
    for (const bool swapped : {false, true}) {
        ByteImage image(swapped);
        // Claims 0x10000000 paths, about 268 million, with four bytes of data behind the count.
        // The read has to notice this from the remaining data and not try to make room for them.
        image.U32(0x10000000).U32(1);
        BuildConfiguration* read = Produce();
        read->scenePaths = {"kept"};
        ReportCapture reports;
        BoundReader reader(image.bytes, 0, LabelCoreRecords);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // At least one report, as the fields behind the bad count may add their own.
        EXPECT_GE(reports.Count(), 1u);
        EXPECT_EQ(read->scenePaths, CoreStringVector{"kept"});
    }
}

// Class ids of -1 keep no record, unknown ids get a placeholder so the pair stays, and the
// pairs end sorted so every lookup finds its hash; written back, the ids are the records' own
// again and -1 for the pair without one.
TEST_F(BuildConfigurationTransferTest, ClassIdsBecomeRecordsAndBackAgain)
{
    // No texts but the version, so the class hashes start at a known offset.
    const auto image = [](const std::vector<std::pair<int32_t, uint8_t>>& pairs) {
        ByteImage bytes;
        // The empty counts of the scene paths, plugin names and VR device names, 12 bytes in all.
        bytes.U32(0).U32(0).U32(0);
        bytes.Zeros(16);  // the 14 flags and their alignment
        // The version takes 4 + 5 + 3 bytes, and the empty second text its count of 4.
        bytes.U32(5).Text("5.6.3").Zeros(3).U32(0);
        bytes.U32(uint32_t(pairs.size()));
        for (const auto& [classId, seed] : pairs) {
            bytes.U32(uint32_t(classId));
            for (uint32_t byte = 0; byte < 16; ++byte)
                bytes.U8(uint8_t(seed + byte));
        }
        bytes.U32(0).U32(0);
        return bytes.bytes;
    };
    // The offset of the pair count: 12 for the lists, 16 for the flags, 12 for the version and 4
    // for the empty text make 44. It must follow any change to the image above.
    constexpr uint32_t ClassHashesAt = 12 + 16 + 12 + 4;
    const std::vector<uint8_t> stored =
        image({{TagLayerManagerId, 0x30}, {-1, 0x10}, {9999, 0x20}, {BuildConfiguration::PersistentId, 0x40}});
    BuildConfiguration* read = Produce();
    BoundReader reader(stored, 0, LabelCoreRecords);
    ReportCapture reports;
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(stored.size()));
    EXPECT_EQ(reports.Count(), 0u);
    ASSERT_EQ(read->classHashes.Size(), 4u);
    const TypeRecord* placeholder = TypeRegistry::GetPlaceholder(9999);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(BytesOf(read->FindClassHash(nullptr)), BytesOf(SeededHash(0x10)));
    EXPECT_EQ(BytesOf(read->FindClassHash(placeholder)), BytesOf(SeededHash(0x20)));
    EXPECT_EQ(BytesOf(read->FindClassHash(TypeRegistry::FindByPersistentID(TagLayerManagerId))),
              BytesOf(SeededHash(0x30)));
    EXPECT_EQ(BytesOf(read->FindClassHash(&BuildConfiguration::typeRecord)), BytesOf(SeededHash(0x40)));
    // A class without a pair gives a value-initialised hash, not an error.
    EXPECT_EQ(BytesOf(read->FindClassHash(&GlobalManager::typeRecord)), BytesOf(Hash128{}));
    const auto& entries = read->classHashes.Entries();
    for (size_t index = 1; index < entries.size(); ++index)
        EXPECT_TRUE(std::less<const TypeRecord*>()(entries[index - 1].first, entries[index].first));

    BoundWriter writer;
    read->TransferWrite(writer.transfer);
    const std::vector<uint8_t> written = writer.Complete();
    // Guards the copies below: the last id is read at 44 + 4 + 20 * 3 = 108, inside a stream of
    // 136 bytes.
    ASSERT_EQ(written.size(), stored.size());
    std::vector<int32_t> ids;
    for (uint32_t pair = 0; pair < 4; ++pair) {
        int32_t id = 0;
        // A pair is a 4-byte id and a 16-byte hash, hence steps of 20: the ids lie at 48, 68, 88
        // and 108.
        std::memcpy(&id, written.data() + ClassHashesAt + 4 + 20 * pair, 4);
        ids.push_back(id);
    }
    // The pairs were sorted by record address, which can differ from build to build, so the ids
    // are put in number order first. The expected list is therefore in rising order as well.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, TagLayerManagerId, BuildConfiguration::PersistentId, 9999}));
}

}  // namespace
