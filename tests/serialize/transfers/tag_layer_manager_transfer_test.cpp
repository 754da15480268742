// The tag and layer manager's stored fields through the real contexts: what it writes reads
// back into a fresh manager in the machine's byte order and swapped, the stream reads register
// what the file names beside the built-ins, stored counts that cannot fit, the field tree, and
// the reads by name of the current form and of class version 1.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Fixture of the tag and layer manager's transfer tests: one manager in the global slot, helpers
// that lay out stored bytes by hand, and helpers that pass them through the stream and by-name
// reads. The hand-made bytes keep the read tests independent of what the manager's own write
// produces. Tests that need a second object to read into take it from Copy.
class TagLayerTransferTest : public ::testing::Test {
protected:
    // The start-up has to come first, because Produce makes the manager through its type record.
    // Only this manager goes into the global slot; the ones made by Copy do not.
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        manager = Produce();
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, manager);
    }
    // The managers are destroyed while the engine is still started; Stop comes last because the
    // objects' classes belong to what it takes down.
    void TearDown() override
    {
        for (TagLayerManager* copy : copies)
            NativeObject::Destroy(copy);
        NativeObject::Destroy(manager);
        startup.Stop();
    }
    // Makes a manager through the object system, as its type record prescribes. The caller owns
    // it: SetUp keeps it in manager, Copy in copies, and TearDown destroys both.
    static TagLayerManager* Produce()
    {
        return static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // A fresh manager to read into, destroyed in TearDown. The returned pointer stays good when
    // further copies are made, since the vector holds pointers and not the objects.
    TagLayerManager* Copy()
    {
        copies.push_back(Produce());
        return copies.back();
    }

    // A stored string: its count, its bytes, zeros to a multiple of 4.
    static void StoredText(ByteImage& image, const std::string& text)
    {
        // The outer remainder turns a padding of 4 into none: 5 bytes get (4 - 1) % 4 = 3 zeros, 4
        // bytes get (4 - 0) % 4 = 0. An empty text is just its zero count.
        image.U32(uint32_t(text.size())).Text(text.c_str()).Zeros((4 - text.size() % 4) % 4);
    }
    // A count, then each text with its own padding, so that every following count starts at a
    // multiple of 4. An empty list is a single zero count.
    static void StoredTexts(ByteImage& image, const std::vector<std::string>& texts)
    {
        image.U32(uint32_t(texts.size()));
        for (const std::string& text : texts)
            StoredText(image, text);
    }
    // The stored form: tags, layer names, sorting layers {name, id}.
    static std::vector<uint8_t> Stored(bool bigEndian, const std::vector<std::string>& tags,
                                       const std::vector<std::string>& layers,
                                       const std::vector<std::pair<std::string, uint32_t>>& sortingLayers)
    {
        ByteImage image(bigEndian);
        StoredTexts(image, tags);
        StoredTexts(image, layers);
        // A record needs no padding of its own: the text ends on a multiple of 4 and the id takes
        // 4 bytes, so {"Back", 11} is 4 + 4 + 4 = 12 bytes.
        image.U32(uint32_t(sortingLayers.size()));
        for (const auto& [name, id] : sortingLayers) {
            StoredText(image, name);
            image.U32(id);
        }
        return image.bytes;
    }
    // Reads the bytes into the manager (or another); false when the read failed.
    static bool ReadStream(TagLayerManager& into, const std::vector<uint8_t>& bytes, bool bigEndian,
                           bool expectAllConsumed = true)
    {
        BoundReader reader(bytes, 0, LabelCoreRecords);
        // The byte order picks the entry point, not a flag on the reader, so the caller must pass
        // the same value it built the bytes with.
        if (bigEndian)
            into.TransferReadSwapped(reader.transfer);
        else
            into.TransferRead(reader.transfer);
        const bool failed = reader.transfer.reader.HasError();
        const uint32_t end = reader.End();
        // Tests of broken input pass false here and judge only the result. In the default case a
        // failure is already recorded by these expectations, which is why several callers ignore
        // the return value.
        if (expectAllConsumed) {
            EXPECT_FALSE(failed);
            EXPECT_EQ(end, uint32_t(bytes.size()));
        }
        return !failed;
    }
    // What the manager writes under the flags, in this machine's byte order or the other one.
    static std::vector<uint8_t> Written(TagLayerManager& from, uint32_t flags, bool bigEndian)
    {
        // The manager itself writes only in the machine's order; the other order is made from
        // those bytes afterwards.
        BoundWriter writer(flags);
        from.TransferWrite(writer.transfer);
        const std::vector<uint8_t> native = writer.Complete();
        if (!bigEndian)
            return native;
        // The tree tells the walk where the multi-byte values lie, so it has to be built under the
        // same flags as the write. Otherwise tree and bytes could describe different forms.
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(from, tree, flags);
        return StoredFormWalk::Swapped(tree, native);
    }
    // Numbers the names by position, so Names("L", 3) gives L0, L1 and L2, and a name found later
    // tells which stored element it came from.
    static std::vector<std::string> Names(const char* prefix, int count)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index)
            names.push_back(prefix + std::to_string(index));
        return names;
    }
    // The sorting values in list order. Each position is turned into its id and the id into its
    // value, so a mistake in either lookup shows in the result.
    std::vector<int32_t> SortingValues() const
    {
        std::vector<int32_t> values;
        for (uint32_t position = 0; position < manager->SortingLayerCount(); ++position)
            values.push_back(manager->SortingLayerValueFromId(manager->SortingLayerIdAt(position)));
        return values;
    }
    // The layer names 0 to 31 the reads must leave: the built-ins and, from 8, the file's.
    void ExpectProjectLayers(const char* prefix)
    {
        // Every project layer is checked in both directions, index to name and name to index. The
        // file must therefore have stored at least LayerCount names with this prefix.
        for (uint32_t layer = TagLayerManager::FirstProjectLayer; layer < TagLayerManager::LayerCount; ++layer) {
            const std::string expected = prefix + std::to_string(layer);
            EXPECT_STREQ(manager->LayerToName(layer).Data(), expected.c_str()) << layer;
            EXPECT_EQ(manager->LayerFromName(expected.c_str()), static_cast<int32_t>(layer));
        }
        // The file also stored names for 0 and 3. Layer 0 must keep its built-in name and layer 3
        // its empty one, and the file's name for 3 must not be findable either.
        EXPECT_STREQ(manager->LayerToName(0).Data(), "General");
        EXPECT_STREQ(manager->LayerToName(3).Data(), "");
        EXPECT_EQ(manager->LayerFromName((std::string(prefix) + "3").c_str()), -1);
    }

    // ---- Stored forms read by name ----------------------------------------------------------------
    static void WriteTexts(StoredFormWriter& form, const char* field, const std::vector<std::string>& texts,
                           const char* type = CommonString::Vector)
    {
        // The type goes into the stored tree as the field's type. Passing something other than the
        // vector default yields a field that has the right name but does not match the manager's
        // own.
        form.Sequence(field, type, uint32_t(texts.size()),
                      [&](StoredFormWriter& writer, uint32_t index) { writer.Text(CommonString::Data, texts[index]); });
    }
    // Stores each layer as a record of name and id. Without ids the member is absent from the
    // stored records altogether, which is different from storing a zero.
    static void WriteSortingLayers(StoredFormWriter& form, const std::vector<std::pair<std::string, uint32_t>>& layers,
                                   bool withIds = true)
    {
        form.Sequence(TagLayerManager::SortingLayersField, CommonString::Vector, uint32_t(layers.size()),
                      [&](StoredFormWriter& writer, uint32_t index) {
                          writer.Begin(CommonString::Data, TagLayerManager::SortingLayerRecordType);
                          writer.Text(TagLayerManager::SortingLayerNameField, layers[index].first);
                          if (withIds)
                              writer.UInt(TagLayerManager::SortingLayerIdField, layers[index].second);
                          // Aligned before the record closes whether or not an id was written, so
                          // the next record starts at an aligned position in both forms.
                          writer.Align();
                          writer.End();
                      });
    }
    // Reads the form into the manager; false when the read failed.
    bool ReadByName(StoredFormWriter& form) { return TransferTestSupport::ReadWrittenForm(*manager, form); }

    EngineTestStartup startup;
    // Owned by the fixture and valid from SetUp to TearDown; also the object that ReadByName,
    // SortingValues and ExpectProjectLayers work on.
    TagLayerManager* manager = nullptr;
    std::vector<TagLayerManager*> copies;
};

// The parameter is the byte order: false reads through TransferRead, true through
// TransferReadSwapped. Each test of this suite runs once for either.
class TagLayerStreamTest : public TagLayerTransferTest, public ::testing::WithParamInterface<bool> {};

// ---- Stream read and write, both byte orders ---------------------------------------------------

TEST_F(TagLayerTransferTest, WrittenDataReadsBack)
{
    // The last argument is the length of the name, here 5 for "Alpha"; it has to be changed
    // together with the text.
    manager->RegisterTag(20000, "Alpha", 5);
    manager->RegisterTag(20001, "Beta", 4);
    manager->RegisterLayer(9, "Water deep", 10);

    const std::vector<uint8_t> bytes = Written(*manager, 0, false);
    TagLayerManager* copy = Copy();
    EXPECT_TRUE(ReadStream(*copy, bytes, false));
    EXPECT_STREQ(copy->TagToName(20000).Data(), "Alpha");
    EXPECT_STREQ(copy->TagToName(20001).Data(), "Beta");
    EXPECT_STREQ(copy->LayerToName(9).Data(), "Water deep");
    // Compared with the source and not with a number, because this test sets up no sorting layers
    // of its own.
    EXPECT_EQ(copy->SortingLayerCount(), manager->SortingLayerCount());
}

// The same state stored big-endian: every count and id swapped, the text bytes as they are.
TEST_F(TagLayerTransferTest, SwappedDataReadsBack)
{
    ByteImage image(true);
    // One tag: the count 1, the length 5, five characters and three zeros that fill them up to 8
    // bytes.
    image.U32(1).U32(5).Text("Alpha").Zeros(3);
    image.U32(TagLayerManager::LayerCount);
    // The count above promises LayerCount entries, so unnamed layers must be present too, each as
    // a zero length. Leaving them out would make the read take the sorting layers for layer names.
    for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer) {
        if (layer == 9)
            image.U32(3).Text("Sky").Zeros(1);
        else
            image.U32(0);
    }
    // One of the two entries has id 0, so the read finds a default sorting layer in the file and
    // the count stays 2.
    image.U32(2).U32(4).Text("Base").U32(0).U32(4).Text("Back").U32(11);
    TagLayerManager* copy = Copy();
    EXPECT_TRUE(ReadStream(*copy, image.bytes, true));
    EXPECT_STREQ(copy->TagToName(20000).Data(), "Alpha");
    EXPECT_STREQ(copy->LayerToName(9).Data(), "Sky");
    EXPECT_EQ(copy->SortingLayerCount(), 2u);
    EXPECT_EQ(copy->SortingLayerIdFromName("Back"), 11u);
}

// One file holds a duplicate tag, more layer names than there are layers, and a default sorting
// layer that is not the first.
TEST_P(TagLayerStreamTest, ReadRegistersTheFilesNamesBesideTheBuiltIns)
{
    const bool bigEndian = GetParam();
    ReportCapture reports;
    ReadStream(*manager,
               Stored(bigEndian, {"Enemy", "Pickup", "Enemy"}, Names("L", 40),
                      {{"Back", 11}, {"Middle", 12}, {"Base", 0}, {"Front", 13}}),
               bigEndian);

    // Two stored tags with one name: both indices named, the smaller one found, one log line.
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_EQ(manager->TagFromName("Pickup"), 20001);
    EXPECT_STREQ(manager->TagToName(20002).Data(), "Enemy");
    EXPECT_EQ(manager->TagFromName("Avatar"), 6) << "built-in tags stay";
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);

    // 40 stored layer names: positions 8 to 31 register, 0 to 7 and 32 on do not.
    ExpectProjectLayers("L");
    // L35 was stored beyond the last layer index, so it is read past but given to no layer.
    EXPECT_EQ(manager->LayerFromName("L35"), -1);

    // The id-0 entry third: the first two layers lie before it.
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 2);
    // A value is the position less the position of the id-0 entry. With that entry at 2, positions
    // 0 to 3 give -2, -1, 0 and 1.
    EXPECT_EQ(SortingValues(), (std::vector<int32_t>{-2, -1, 0, 1}));
    EXPECT_EQ(manager->SortingLayerValueFromName("Middle"), -1);
    EXPECT_EQ(manager->SortingLayerIdFromName("Front"), 13u);
    EXPECT_STREQ(manager->SortingLayerNameFromId(11).Data(), "Back");
    EXPECT_TRUE(manager->IsValidSortingLayerId(12));

    // Reset takes away what the file brought. The sorting layer list does not become empty: one
    // entry remains.
    manager->Reset();
    EXPECT_EQ(manager->TagFromName("Enemy"), -1);
    EXPECT_STREQ(manager->LayerToName(8).Data(), "");
    EXPECT_EQ(manager->SortingLayerCount(), 1u);
}

// Five layer names end at index 4, before the first project layer, so none of them may register.
// The sorting layers have no entry with id 0.
TEST_P(TagLayerStreamTest, FewLayersRegisterNoneAndAMissingDefaultSortingLayerIsAddedInFront)
{
    const bool bigEndian = GetParam();
    ReadStream(*manager, Stored(bigEndian, {}, Names("L", 5), {{"Back", 11}, {"Front", 13}}), bigEndian);
    for (uint32_t layer = TagLayerManager::FirstProjectLayer; layer < TagLayerManager::LayerCount; ++layer)
        EXPECT_STREQ(manager->LayerToName(layer).Data(), "") << layer;
    EXPECT_EQ(manager->LayerFromName("L4"), -1);
    // L4 was stored for this index, but the built-in name wins.
    EXPECT_STREQ(manager->LayerToName(4).Data(), "Fluid");

    // Two layers were stored and one with id 0 is put before them, so Back moves to position 1 and
    // Front to 2, with the values 1 and 2.
    ASSERT_EQ(manager->SortingLayerCount(), 3u);
    EXPECT_EQ(manager->SortingLayerIdAt(0), 0u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    EXPECT_EQ(SortingValues(), (std::vector<int32_t>{0, 1, 2}));
}

// Writes one manager under two sets of flags. The empty tag name in the middle shows the
// difference, since dropping it shifts the tags behind it.
TEST_P(TagLayerStreamTest, WrittenDataReadsBackAndFileDataDropsEmptyTagNames)
{
    const bool bigEndian = GetParam();
    ReadStream(*manager, Stored(bigEndian, {"Alpha", "", "Beta"}, Names("Layer", 32), {{"Back", 11}, {"Base", 0}}),
               bigEndian);

    struct Case {
        uint32_t flags;
        std::vector<std::string> tagsReadBack;  // 20000 on, then one unnamed index
    };
    // Without flags the empty name keeps its place and Beta stays at 20002. Under the file-data
    // flag it is left out and Beta moves up to 20001. The closing empty string checks that the
    // next index received no name.
    const Case cases[] = {
        {0, {"Alpha", "", "Beta", ""}},
        {TagLayerManager::TransferFlagFileData, {"Alpha", "Beta", ""}},
    };
    for (const Case& c : cases) {
        TagLayerManager* readBack = Copy();
        EXPECT_TRUE(ReadStream(*readBack, Written(*manager, c.flags, bigEndian), bigEndian));
        for (size_t position = 0; position < c.tagsReadBack.size(); ++position)
            EXPECT_STREQ(readBack->TagToName(20000 + static_cast<int32_t>(position)).Data(),
                         c.tagsReadBack[position].c_str())
                << "flags " << c.flags << " position " << position;
        // Compared with the source for all layers, the built-in ones included, so neither the
        // write nor the read may disturb the names below the first project layer.
        for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer)
            EXPECT_STREQ(readBack->LayerToName(layer).Data(), manager->LayerToName(layer).Data()) << layer;
        EXPECT_EQ(readBack->SortingLayerCount(), 2u);
        EXPECT_EQ(readBack->SortingLayerIdFromName("Back"), 11u);
        // Back was stored first and the id-0 entry second, hence index 1; the order of the sorting
        // layers survives the round trip.
        EXPECT_EQ(readBack->GetDefaultSortingLayerIndex(), 1);
    }

    // Only the stored tags' indices are written: the built-in tags are not.
    const std::vector<uint8_t> bytes = Written(*manager, 0, bigEndian);
    // The tags come first in the stored form, so the opening 4 bytes are their count. It is
    // brought back to machine order before the comparison and is 3, because the empty name counts
    // without flags.
    uint32_t tagCount = 0;
    std::memcpy(&tagCount, bytes.data(), 4);
    EXPECT_EQ(bigEndian ? __builtin_bswap32(tagCount) : tagCount, 3u);
}

// Each case breaks the count of one field and leaves the fields before it intact. All cases run on
// the same manager, so the expectations must also hold after the failed reads of the earlier
// cases.
TEST_P(TagLayerStreamTest, CountsThatCannotFitFailTheReadAndKeepAValidManager)
{
    const bool bigEndian = GetParam();
    struct Case {
        const char* what;
        int brokenField;  // 0 tags, 1 layers, 2 sorting layers
    };
    const Case cases[] = {{"tags", 0}, {"layers", 1}, {"sorting layers", 2}};
    for (const Case& c : cases) {
        ByteImage stored(bigEndian);
        if (c.brokenField == 0) {
            // Claims 1073741824 tags where the bytes of a single one follow.
            stored.U32(0x40000000u);
            StoredText(stored, "Enemy");
        } else {
            StoredTexts(stored, {"Enemy"});
            if (c.brokenField == 1) {
                // As the signed 32-bit size of the field tree this is -1, so the layer case covers
                // a count that is negative when read as signed.
                stored.U32(0xFFFFFFFFu);
                StoredText(stored, "L0");
            } else {
                // Ten names reach indices 8 and 9, so an intact layer field leaves L9 registered
                // before the sorting layer count fails.
                StoredTexts(stored, Names("L", 10));
                stored.U32(0x40000000u);
                StoredText(stored, "Back");
                stored.U32(11);
            }
        }
        // Made anew for each case, so that the count below covers the report of this read alone.
        ReportCapture reports;
        EXPECT_FALSE(ReadStream(*manager, stored.bytes, bigEndian, false)) << c.what;
        EXPECT_EQ(reports.CountContaining({"stored count"}), 1u) << c.what;
        // Fields before the broken one are kept: Enemy is registered when the layers or sorting
        // layers fail, but not when the tag count itself is bad.
        EXPECT_EQ(manager->TagFromName("Enemy"), c.brokenField == 0 ? -1 : 20000) << c.what;
        EXPECT_STREQ(manager->LayerToName(9).Data(), c.brokenField == 2 ? "L9" : "") << c.what;
        // Even when the sorting layers are the broken field, the manager is left with exactly one
        // layer, the default with id 0, and not with an empty or half-filled list.
        EXPECT_EQ(manager->SortingLayerCount(), 1u) << c.what;
        EXPECT_EQ(manager->SortingLayerIdAt(0), 0u) << c.what;
        EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0) << c.what;
        EXPECT_EQ(manager->TagFromName("Unmarked"), 0) << c.what;
    }
}

TEST_P(TagLayerStreamTest, TagsBeyondIndexThirtyThousandAreReadButNotRegistered)
{
    const bool bigEndian = GetParam();
    // The capacity is 10001, the indices 20000 to 30000. Two more make 10003 names, t0 to t10002,
    // of which the last two find no index.
    const int storedTags = static_cast<int>(TagLayerManager::StoredTagCapacity) + 2;
    ReportCapture reports;
    ReadStream(*manager, Stored(bigEndian, Names("t", storedTags), Names("L", 32), {{"Front", 13}}), bigEndian);
    EXPECT_EQ(manager->TagFromName("t0"), 20000);
    EXPECT_EQ(manager->TagFromName("t10000"), 30000);
    EXPECT_EQ(manager->TagFromName("t10001"), -1);
    EXPECT_EQ(manager->TagFromName("t10002"), -1);
    EXPECT_STREQ(manager->TagToName(30001).Data(), "");
    // Both refused tags share one error that gives their number, instead of one report for each.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.CountContaining({"2 stored tags"}), 1u);
    // What follows the tags is read in step.
    ExpectProjectLayers("L");
    EXPECT_EQ(manager->SortingLayerIdFromName("Front"), 13u);
}

// The function names the two runs in the test output. GoogleTest needs these names to be distinct
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TagLayerStreamTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherByteOrder" : "NativeByteOrder";
                         });

// ---- Field tree ------------------------------------------------------------------------------------

TEST_F(TagLayerTransferTest, TheTreeHoldsTwoStringArraysAndTheAlignedSortingLayerRecords)
{
    FieldTree tree(75);
    FieldTree::BuildForObject(*manager, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().version, TagLayerManager::ClassVersion);
    // A size of -1 marks a node without a fixed size. Below, it stands at every node that holds a
    // string or an array, while plain values give their bytes: 4 for a count or id, 1 for a
    // character.
    EXPECT_EQ(root.Node().byteSize, -1);
    // The lines follow the stored order, so a renamed, moved or retyped field fails here, as does
    // a changed flag or version. Such a change alters the stored form of existing data.
    EXPECT_EQ(TransferTestSupport::TreeLines(tree),
              (std::vector<std::string>{
                  "root TagLayerManager -1 meta 0x8000 version 2",
                  "root.tags vector -1 meta 0x8000",
                  "root.tags.array array -1 meta 0x8000 array",
                  "root.tags.array.size int32 4",
                  "root.tags.array.data string -1 meta 0x8000",
                  "root.tags.array.data.array array -1 meta 0x4001 array",
                  "root.tags.array.data.array.size int32 4 meta 0x1",
                  "root.tags.array.data.array.data char 1 meta 0x1",
                  "root.layers vector -1 meta 0x8000",
                  "root.layers.array array -1 meta 0x8000 array",
                  "root.layers.array.size int32 4",
                  "root.layers.array.data string -1 meta 0x8000",
                  "root.layers.array.data.array array -1 meta 0x4001 array",
                  "root.layers.array.data.array.size int32 4 meta 0x1",
                  "root.layers.array.data.array.data char 1 meta 0x1",
                  "root.sortingLayers vector -1 meta 0x8000",
                  "root.sortingLayers.array array -1 meta 0x8000 array",
                  "root.sortingLayers.array.size int32 4",
                  "root.sortingLayers.array.data SortingLayerRecord -1 meta 0x8000",
                  "root.sortingLayers.array.data.name string -1 meta 0x8000",
                  "root.sortingLayers.array.data.name.array array -1 meta 0x4001 array",
                  "root.sortingLayers.array.data.name.array.size int32 4 meta 0x1",
                  "root.sortingLayers.array.data.name.array.data char 1 meta 0x1",
                  "root.sortingLayers.array.data.uniqueId uint32 4 meta 0x4000",
              }));
    // The sorting layers' stored form lies inside the manager.
    EXPECT_GT(FieldTree::FindByPath(root, "sortingLayers").ByteOffset(), 0);

    // A second tree from the unchanged manager must be equal, so building one may leave nothing
    // behind that changes the next.
    FieldTree again(75);
    FieldTree::BuildForObject(*manager, again, 0);
    EXPECT_TRUE(FieldTree::Equal(tree.Root(), again.Root()));
}

// ---- Read by name -------------------------------------------------------------------------------

TEST_F(TagLayerTransferTest, TagsLayersAndSortingLayersComeBackByName)
{
    manager->RegisterTag(20000, "Enemy", 5);
    manager->RegisterTag(20001, "Pickup", 6);
    manager->RegisterLayer(9, "Water", 5);
    manager->RegisterLayer(12, "Sky", 3);
    // Taken before the reset below, as is the stored form; afterwards the manager no longer has
    // this state.
    const uint32_t sortingLayers = manager->SortingLayerCount();
    StoredForm stored;
    StoreObject(stored, *manager);

    manager->ResetToDefaults();
    // Proves that the reset removed the tag. Without this, the lookups after the read could
    // succeed on names that had never gone away.
    ASSERT_EQ(manager->TagFromName("Pickup"), -1);
    ReportCapture reports;
    ByteArrayReadProvider provider(stored.bytes);
    EXPECT_LE(ReadObjectByName(*manager, stored.tree, provider, 0, stored.size, 0), stored.size);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_EQ(manager->TagFromName("Pickup"), 20001);
    EXPECT_EQ(manager->LayerFromName("Water"), 9);
    EXPECT_EQ(manager->LayerFromName("Sky"), 12);
    EXPECT_EQ(manager->SortingLayerCount(), sortingLayers);
}

// The input matches that of the stream test in all but one sorting layer name, so both ways of
// reading must reach the same indices, values and single report.
TEST_F(TagLayerTransferTest, ReadByNameTakesTheSameArraysAsTheStream)
{
    ReportCapture reports;
    // The number is the class version stored with the form: 2 is the current one with three
    // arrays, 1 the older one with a field per layer.
    StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
    WriteTexts(form, TagLayerManager::TagsField, {"Enemy", "Pickup", "Enemy"});
    WriteTexts(form, TagLayerManager::LayersField, Names("L", 40));
    WriteSortingLayers(form, {{"Back", 11}, {"Middle", 12}, {"Base", 0}, {"Last", 14}});
    form.Finish();
    EXPECT_TRUE(ReadByName(form));
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->TagToName(20002).Data(), "Enemy");
    // The one report comes from the second Enemy, whose index 20002 is named all the same.
    EXPECT_EQ(reports.Count(), 1u);
    ExpectProjectLayers("L");
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 2);
    EXPECT_EQ(manager->SortingLayerValueFromId(11), -2);
    EXPECT_EQ(manager->SortingLayerValueFromName("Last"), 1);
}

// A stored record without the id member: every id reads as 0, so the first layer is the
// default one.
TEST_F(TagLayerTransferTest, ReadByNameGivesAMissingSortingLayerIdZero)
{
    StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
    // The ids 11 and 13 are given but not stored, because the last argument leaves the member out.
    WriteSortingLayers(form, {{"Back", 11}, {"Front", 13}}, false);
    form.Finish();
    EXPECT_TRUE(ReadByName(form));
    // No default layer is added in front: Back, read with id 0, already counts as one, so the list
    // stays at two.
    ASSERT_EQ(manager->SortingLayerCount(), 2u);
    EXPECT_EQ(manager->SortingLayerIdFromName("Front"), 0u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    // Found by its name, Front still has the value of its own position, although it shares the id
    // 0 with Back.
    EXPECT_EQ(manager->SortingLayerValueFromName("Front"), 1);
}

TEST_F(TagLayerTransferTest, ReadByNameKeepsTheDefaultsOfMissingOrRetypedFields)
{
    StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
    WriteTexts(form, TagLayerManager::TagsField, {"Enemy"});
    // The layer names are stored under an integer type, so the field has the expected name but not
    // the expected type. The sorting layers are not stored at all.
    WriteTexts(form, TagLayerManager::LayersField, Names("L", 32), CommonString::Int32);
    form.Finish();
    // Neither the retyped nor the missing field makes the read fail; both are passed over and the
    // tags still arrive.
    EXPECT_TRUE(ReadByName(form));
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->LayerToName(9).Data(), "");
    EXPECT_STREQ(manager->LayerToName(1).Data(), "TranslucentFX");
    EXPECT_EQ(manager->SortingLayerCount(), 1u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagLayerTransferTest, ClassVersionOneReadsTheSeparateLayerFieldsFromEightOn)
{
    StoredFormWriter form("TagLayerManager", 1, LabelTempThread);
    // Layers 0 to 7 are stored as well, so that the test can show their names being ignored.
    for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer) {
        if (layer == 12)
            continue;  // a missing field: the layer stays unnamed
        char name[32];
        std::snprintf(name, sizeof(name), TagLayerManager::VersionOneLayerFieldPattern, layer);
        form.Text(name, "V" + std::to_string(layer));
    }
    form.Finish();
    EXPECT_TRUE(ReadByName(form));
    for (uint32_t layer = TagLayerManager::FirstProjectLayer; layer < TagLayerManager::LayerCount; ++layer) {
        const std::string expected = layer == 12 ? "" : "V" + std::to_string(layer);
        EXPECT_STREQ(manager->LayerToName(layer).Data(), expected.c_str()) << layer;
    }
    EXPECT_EQ(manager->LayerFromName(""), -1) << "the missing field registered nothing";
    // V3 and V2 were in the file, yet layer 3 stays unnamed and layer 2 keeps its built-in name,
    // as with the current form.
    EXPECT_STREQ(manager->LayerToName(3).Data(), "");
    EXPECT_STREQ(manager->LayerToName(2).Data(), "NoRayCollision");
}

TEST_F(TagLayerTransferTest, ReadByNameRefusesCountsThatCannotFit)
{
    struct Case {
        const char* field;
        int32_t storedCount;
    };
    // The positive counts are far beyond the few elements the form holds, and -5 covers a negative
    // one.
    const Case cases[] = {
        {TagLayerManager::TagsField, 1000000},
        {TagLayerManager::TagsField, -5},
        {TagLayerManager::LayersField, 1000000},
        {TagLayerManager::SortingLayersField, 300000},
    };
    for (const Case& c : cases) {
        // The broken field stores the case's count; the others their element counts.
        StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
        // Each position is noted just before its field is written. A sequence begins with its
        // count, so this is where the false count goes.
        const size_t tagsAt = form.bytes.size();
        WriteTexts(form, TagLayerManager::TagsField, {"Enemy"});
        const size_t layersAt = form.bytes.size();
        WriteTexts(form, TagLayerManager::LayersField, Names("L", 32));
        const size_t sortingAt = form.bytes.size();
        WriteSortingLayers(form, {{"Back", 11}});
        form.Finish();
        // These comparisons are of addresses, not of text. They work because the cases are filled
        // from the same constants; a literal with equal text could fall through to the sorting
        // layers.
        const size_t at = c.field == TagLayerManager::TagsField     ? tagsAt
                          : c.field == TagLayerManager::LayersField ? layersAt
                                                                    : sortingAt;
        // Overwrites only the 4 count bytes, in machine order, so the tree and the rest of the
        // form still describe the true contents.
        std::memcpy(form.bytes.data() + at, &c.storedCount, 4);

        ReportCapture reports;
        EXPECT_FALSE(ReadByName(form)) << c.field << " " << c.storedCount;
        EXPECT_EQ(reports.CountContaining({"stored count"}), 1u) << c.field << " " << c.storedCount;
        // Back was stored intact in the first four cases, but a failed read does not take it over:
        // only the default sorting layer is there.
        EXPECT_EQ(manager->SortingLayerCount(), 1u);
        EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    }
}

// One name more than the capacity: t10000 takes the last index, 30000, and t10001 is the single
// tag reported as left out.
TEST_F(TagLayerTransferTest, ReadByNameRegistersAtMostTheTagsTheWriterKeeps)
{
    ReportCapture reports;
    StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
    WriteTexts(form, TagLayerManager::TagsField, Names("t", TagLayerManager::StoredTagCapacity + 1));
    form.Finish();
    ReadByName(form);
    EXPECT_EQ(manager->TagFromName("t10000"), 30000);
    EXPECT_EQ(manager->TagFromName("t10001"), -1);
    EXPECT_EQ(reports.CountContaining({"1 stored tags"}), 1u);
}

}  // namespace
