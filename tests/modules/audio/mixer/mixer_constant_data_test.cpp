// The mixer's stored form through the real transfer contexts: a hand-laid stream of every
// record in both byte orders and by name, the empty mixer's bytes, the Guid of new groups and
// snapshots, and the load checks that keep a crafted mixer from indexing out of its arrays.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/audio/audio_module.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "objects/object_system.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Words in either byte order, the stream aligned as the writers align it.
struct StreamImage {
    // Must be set before the first word is laid, since words already in the stream are not turned
    // afterwards. Single bytes and text are the same in both orders.
    bool swapped = false;
    std::vector<uint8_t> bytes;

    // Swaps the value before copying, so 0x01020304 is laid as 04 03 02 01 natively on a
    // little-endian machine and as 01 02 03 04 when swapped. The copy goes through memcpy because
    // the vector's bytes carry no uint32_t alignment.
    void U32(uint32_t value)
    {
        if (swapped)
            value = __builtin_bswap32(value);
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Byte(uint8_t value) { bytes.push_back(value); }
    // Lays only the characters and the padding; the caller writes the length word first. That
    // length is the unpadded size, so 3 bytes of text take 4 in the stream.
    void Text(const char* text, size_t size)
    {
        bytes.insert(bytes.end(), text, text + size);
        Align();
    }
    // Pads with zeros to the next multiple of 4, counted from the start of the stream, and adds
    // nothing when already there. Byte() does not pad, so a run of flags needs this call before
    // the next word.
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

constexpr char GroupNames[] = "Master\0Music";  // 13 bytes with the last terminator
constexpr char SecondNames[] = "ab";            // 3 bytes

// The constant data of the fixture mixer: two groups, one effect, two snapshots, odd-sized
// name tables and one exposed parameter.
void LayConstantData(StreamImage& s)
{
    s.U32(2);  // groups
    // A group is the parent index, volume slot and pitch slot, then the mute, solo and bypass
    // bytes: 12 + 3 bytes and one of padding make 16. The two groups carry opposite flags, so a
    // reader that mixes up neighbouring flags is noticed.
    s.I32(-1), s.U32(0), s.U32(1), s.Byte(0), s.Byte(1), s.Byte(0), s.Align();
    s.I32(0), s.U32(2), s.U32(3), s.Byte(1), s.Byte(0), s.Byte(1), s.Align();
    // The Guid array repeats the group count, and the read fails if the two differ. Running words
    // give group 0 the Guid {1, 2, 3, 4} and group 1 {5, 6, 7, 8}, so a shifted read shows in the
    // values.
    s.U32(2);  // group Guids
    for (uint32_t word = 1; word <= 8; ++word)
        s.U32(word);
    s.U32(1);  // effects
    // Type -4 is Receive, placed in group 1 with its wet level in slot 4. The words of all ones
    // are the "no index" value, which the load check accepts although only effect 0 exists.
    s.I32(-4), s.U32(1), s.U32(0xFFFFFFFFu), s.U32(4), s.U32(0xFFFFFFFFu), s.Byte(1), s.Align();
    // The count 2 comes first, then the slots 0 and 2.
    s.U32(2), s.U32(0), s.U32(2);  // parameter slots
    s.U32(1);  // effect Guids
    for (uint32_t word = 9; word <= 12; ++word)
        s.U32(word);
    s.U32(1);  // side-chain buffers
    s.U32(2);  // snapshots
    // A snapshot stores the hash of its name, not the text, so FindSnapshot("Quiet") can only
    // match through the same CRC.
    s.U32(Crc32OfCString("Snapshot"));
    s.U32(5);
    // A slot number is an index into this list: slot 2 is -6.0 here and -20.0 in "Quiet". Both
    // snapshots must have the same number of values, here five, which makes slot 4 the last usable
    // one.
    for (float value : {0.0f, 1.0f, -6.0f, 0.5f, -80.0f})
        s.F32(value);
    s.U32(1), s.U32(4);  // override types
    // Types and slots are two arrays with their own counts: one override of type 4 on slot 2. No
    // word for the default transition type follows, as it is not part of the stored form.
    s.U32(1), s.U32(2);  // override slots
    s.U32(Crc32OfCString("Quiet"));
    s.U32(5);
    for (float value : {-10.0f, 1.0f, -20.0f, 0.25f, 0.0f})
        s.F32(value);
    // "Quiet" has no overrides, yet both counts are still written.
    s.U32(0), s.U32(0);
    s.U32(2);  // snapshot Guids
    for (uint32_t word = 13; word <= 20; ++word)
        s.U32(word);
    // The stored count is 13, terminators included, and Text() pads the bytes to 16. The 3-byte
    // table below pads to 4, so both tables fail to line up if a reader skips the padding.
    s.U32(sizeof(GroupNames)), s.Text(GroupNames, sizeof(GroupNames));
    s.U32(sizeof(SecondNames)), s.Text(SecondNames, sizeof(SecondNames));
    s.U32(0);  // plugin names
    // Name hashes and value slots run in parallel: entry 0 ties "MusicVolume" to slot 2.
    s.U32(1), s.U32(Crc32OfCString("MusicVolume"));
    s.U32(1), s.U32(2);
}

// The asset around it: name "Mix", four references of 12 zero bytes (no object store), an
// empty snapshot list, the suspend settings and the update mode.
std::vector<uint8_t> LayAsset(bool swapped, void (*constantData)(StreamImage&) = &LayConstantData)
{
    StreamImage s;
    // Has to come before the first U32(), or the leading name length would stay in native order.
    s.swapped = swapped;
    s.U32(3), s.Text("Mix", 3);
    s.Zeros(24);
    s.U32(0);
    s.Zeros(12);
    s.F32(-60.0f);
    s.Byte(0), s.Align();
    s.I32(1);
    // The constant data is laid by a callback, so the same asset fields can surround either the
    // full fixture or the empty one.
    constantData(s);
    s.Align();
    return s.bytes;
}

void LayEmptyConstantData(StreamImage& s)
{
    // One word for each of the eleven array counts and one for the side-chain buffer count. An
    // empty array lays nothing after its count.
    for (int field = 0; field < 12; ++field)
        s.U32(0);
}

// Starts the engine as far as class transfers for each test and owns every object obtained from
// Make(), so tests hold plain references and never destroy anything themselves.
class MixerStoredFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary audio;
        audio.registerClasses = &AudioModule::RegisterClasses;
        audio.registerTransfers = &AudioModule::RegisterTransfers;
        options.libraries = {SerializeTestLibrary(), audio};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        // The objects go before startup.Stop(), while the classes they were made from are still
        // registered.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        made.clear();
        startup.Stop();
    }

    template <class T>
    T& Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return *object;
    }

    // Reads into an object that may already hold data. The end position is compared with the full
    // size, so a field left out at the end of the read is found even when no error was raised.
    static void Read(NativeObject& object, const std::vector<uint8_t>& bytes, bool swapped)
    {
        BoundReader reader(bytes);
        if (swapped)
            object.TransferReadSwapped(reader.transfer);
        else
            object.TransferRead(reader.transfer);
        EXPECT_FALSE(reader.transfer.Failed());
        EXPECT_EQ(reader.End(), bytes.size()) << "every byte read";
    }
    // By name against the object's own tree; bigEndian: the bytes are of the other order.
    static void ReadByName(NativeObject& object, std::vector<uint8_t> bytes, bool bigEndian)
    {
        FieldTree tree(LabelTempThread);
        // The tree describes the object's own current fields, so the stored and the current layout
        // agree and the name lookup is tested without any field being missing.
        FieldTree::BuildForObject(object, tree, 0);
        DynamicArray<uint8_t> stored(LabelTempThread);
        // Sixteen zero bytes are kept behind the data, while Init() below is given the true
        // length, so they do not count as stored content. A failed ASSERT leaves only this helper
        // and the calling test goes on.
        ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()) + 16, LabelTempThread));
        std::memcpy(stored.Data(), bytes.data(), bytes.size());
        ByteArrayReadProvider provider(stored);
        TransferByName transfer(bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u, 0, LabelCoreRecords);
        transfer.Init(tree, &provider, 0, uint32_t(bytes.size()));
        object.TransferByName(transfer);
        // Every field and array that was opened must have been closed again, otherwise the counts
        // stay above 0.
        EXPECT_EQ(transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(transfer.OpenArrayCount(), 0u);
        EXPECT_FALSE(transfer.reader.HasError());
        transfer.End();
    }
    // Writes in native order whatever order the object was read from, which lets results be
    // compared with LayAsset(false).
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        BoundWriter writer;
        object.TransferWrite(writer.transfer);
        return writer.Complete();
    }

    EngineTestStartup startup;
    std::vector<NativeObject*> made;
};

void ExpectFixtureValues(MixerAsset& mixer)
{
    EXPECT_STREQ(mixer.GetName(), "Mix");
    EXPECT_EQ(mixer.suspendThreshold, -60.0f);
    EXPECT_EQ(mixer.suspendEnabled, 0);
    EXPECT_EQ(mixer.updateMode, 1);
    const MixerConstantData* data = mixer.GetConstantData();
    // An ASSERT here returns from this function only; it guards the dereferences below but does
    // not stop the calling test.
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GroupCount(), 2u);
    EXPECT_EQ(data->groups[0].parentIndex, -1);
    EXPECT_EQ(data->groups[0].solo, 1);
    EXPECT_EQ(data->groups[1].parentIndex, 0);
    EXPECT_EQ(data->groups[1].volumeSlot, 2u);
    EXPECT_EQ(data->groups[1].pitchSlot, 3u);
    EXPECT_EQ(data->groups[1].mute, 1);
    EXPECT_EQ(data->groups[1].bypassEffects, 1);
    // The Guid of group 1 is words 5 to 8. The second lookup differs in the last word alone, so a
    // comparison of just the first three would wrongly find a group.
    EXPECT_EQ(data->FindGroupByGuid(Guid{{5, 6, 7, 8}}), 1);
    EXPECT_EQ(data->FindGroupByGuid(Guid{{5, 6, 7, 9}}), -1);
    ASSERT_EQ(data->EffectCount(), 1u);
    const MixerEffectConstant& effect = data->effects[0];
    EXPECT_EQ(effect.type, int32_t(MixerEffectType::Receive));
    EXPECT_EQ(effect.groupIndex, 1u);
    EXPECT_EQ(effect.sendTarget, MixerNoIndex);
    EXPECT_EQ(effect.wetLevelSlot, 4u);
    EXPECT_EQ(effect.bypass, 1);
    ASSERT_EQ(effect.parameterSlots.Size(), 2u);
    EXPECT_EQ(effect.parameterSlots[1], 2u);
    EXPECT_EQ(data->effectGuids.Get()[0], (Guid{{9, 10, 11, 12}}));
    EXPECT_EQ(data->sideChainBufferCount, 1u);
    ASSERT_EQ(data->SnapshotCount(), 2u);
    EXPECT_EQ(data->FindSnapshot("Quiet"), 1);
    EXPECT_EQ(data->FindSnapshot("Loud"), -1);
    EXPECT_EQ(data->ValueCount(), 5u);
    EXPECT_EQ(data->snapshots[0].values[2], -6.0f);
    EXPECT_EQ(data->snapshots[1].values[3], 0.25f);
    ASSERT_EQ(data->snapshots[0].OverrideCount(), 1u);
    EXPECT_EQ(data->snapshots[0].overrideTypes[0], 4u);
    EXPECT_EQ(data->snapshots[0].overrideSlots.Get()[0], 2u);
    EXPECT_EQ(data->snapshots[1].OverrideCount(), 0u);
    EXPECT_EQ(data->snapshotGuids.Get()[1], (Guid{{17, 18, 19, 20}}));
    EXPECT_STREQ(data->GroupName(0), "Master");
    EXPECT_STREQ(data->GroupName(1), "Music");
    // The table holds exactly two names, so index 2 must give null and not a pointer past the 13
    // bytes.
    EXPECT_EQ(data->GroupName(2), nullptr);
    EXPECT_EQ(data->secondNameTable.Size(), 3u);
    EXPECT_EQ(data->pluginNameTable.Size(), 0u);
    EXPECT_EQ(data->FindExposedParameter("MusicVolume"), 0);
    EXPECT_EQ(data->FindExposedParameter("Other"), -1);
    EXPECT_EQ(data->exposedValueSlots.Get()[0], 2u);
    for (const MixerSnapshotConstant& snapshot : data->snapshots)
        EXPECT_EQ(snapshot.defaultTransitionType, 0u);
}

// One fixture read natively, swapped and by name in both orders gives the same values, a
// write gives back the native bytes, and the hand-set default transition type is 0 again
// after every load.
TEST_F(MixerStoredFormTest, EveryContextReadsTheLaidOutRecords)
{
    const std::vector<uint8_t> native = LayAsset(false);
    const std::vector<uint8_t> swapped = LayAsset(true);
    enum class Context { Native, Swapped, ByName, ByNameBigEndian };
    for (Context context : {Context::Native, Context::Swapped, Context::ByName, Context::ByNameBigEndian}) {
        SCOPED_TRACE(int(context));
        MixerAsset& mixer = Make<MixerAsset>();
        // The first read fills the mixer, so the context under test reads over existing arrays and
        // must replace them, not append to them.
        Read(mixer, native, false);
        // Changes a field the stream does not carry. Only a load that resets it can bring it back
        // to 0, which ExpectFixtureValues() checks at its end.
        mixer.GetConstantData()->snapshots[0].defaultTransitionType = 3;
        switch (context) {
        case Context::Native: Read(mixer, native, false); break;
        case Context::Swapped: Read(mixer, swapped, true); break;
        case Context::ByName: ReadByName(mixer, native, false); break;
        case Context::ByNameBigEndian: ReadByName(mixer, swapped, true); break;
        }
        ExpectFixtureValues(mixer);
        EXPECT_EQ(Write(mixer), native);
        EXPECT_TRUE(mixer.CheckedConstantData() != nullptr);
    }
}

// The in-memory records keep the stored offsets, so the runtime reads them in place.
TEST_F(MixerStoredFormTest, RecordsHoldTheirFieldsAtTheirOffsets)
{
    struct Case {
        const char* field;
        size_t offset;
        size_t expected;
    };
    // The steps between offsets show the sizes: an array with its own count takes 8 bytes (groups,
    // 0 to 8), one that shares another's count takes 4 (group Guids, 8 to 12). A wider member
    // would move every later row.
    const Case cases[] = {
        {"root groups", offsetof(MixerConstantData, groups), 0},
        {"root group guids", offsetof(MixerConstantData, groupGuids), 8},
        {"root effects", offsetof(MixerConstantData, effects), 12},
        {"root effect guids", offsetof(MixerConstantData, effectGuids), 20},
        {"root side-chain count", offsetof(MixerConstantData, sideChainBufferCount), 24},
        {"root snapshots", offsetof(MixerConstantData, snapshots), 32},
        {"root snapshot guids", offsetof(MixerConstantData, snapshotGuids), 40},
        {"root group names", offsetof(MixerConstantData, groupNameTable), 44},
        {"root second names", offsetof(MixerConstantData, secondNameTable), 52},
        {"root plugin names", offsetof(MixerConstantData, pluginNameTable), 60},
        {"root exposed hashes", offsetof(MixerConstantData, exposedNameHashes), 68},
        {"root exposed slots", offsetof(MixerConstantData, exposedValueSlots), 76},
        {"group mute", offsetof(MixerGroupConstant, mute), 12},
        {"effect bypass", offsetof(MixerEffectConstant, bypass), 20},
        {"effect parameters", offsetof(MixerEffectConstant, parameterSlots), 24},
        {"snapshot default transition", offsetof(MixerSnapshotConstant, defaultTransitionType), 12},
        {"snapshot override types", offsetof(MixerSnapshotConstant, overrideTypes), 16},
        {"snapshot override slots", offsetof(MixerSnapshotConstant, overrideSlots), 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.offset, c.expected) << c.field;
}

// All counts 0: twelve zero words after the asset's fields, read and written back unchanged,
// and a mixer that has no constant data writes the same bytes after one error.
TEST_F(MixerStoredFormTest, EmptyConstantDataKeepsItsBytes)
{
    const std::vector<uint8_t> empty = LayAsset(false, &LayEmptyConstantData);
    MixerAsset& loaded = Make<MixerAsset>();
    Read(loaded, empty, false);
    EXPECT_EQ(Write(loaded), empty);

    // This mixer is never read, so its fields are set by hand to the values LayAsset() writes;
    // otherwise the bytes could not match.
    MixerAsset& fresh = Make<MixerAsset>();
    fresh.SetName("Mix");
    fresh.suspendThreshold = -60.0f;
    fresh.suspendEnabled = 0;
    fresh.updateMode = 1;
    ReportCapture reports;
    // Writing without constant data reports the error, creates an empty root and writes its twelve
    // zero words. The second write finds that root and stays silent, so the count remains 1.
    EXPECT_EQ(Write(fresh), empty);
    EXPECT_EQ(reports.CountContaining({"'Mix' has no constant data"}), 1u);
    EXPECT_EQ(Write(fresh), empty);
    EXPECT_EQ(reports.CountContaining({"'Mix' has no constant data"}), 1u) << "the empty root is kept";
}

// Crafted data whose indices point outside their arrays is refused once, naming the mixer.
TEST_F(MixerStoredFormTest, UnusableIndicesAreRefusedAtTheCheck)
{
    struct Case {
        const char* fault;
        void (*damage)(MixerConstantData&);
    };
    // Each row breaks one rule of an otherwise valid mixer, mostly with the first value out of
    // range: slot 5 of five values, group 2 of two, effect 1 of one. A group name count of 7
    // leaves "Master" and its terminator, one name for two groups. The Receive effect needs a
    // side-chain buffer, so a count of 0 is refused.
    const Case cases[] = {
        {"parent index is out of range", [](MixerConstantData& d) { d.groups[1].parentIndex = 2; }},
        {"first group is not the top group", [](MixerConstantData& d) { d.groups[0].parentIndex = 1; }},
        {"form a cycle",
         [](MixerConstantData& d) {
             // Group 0 stays the top group, so the earlier rule about the first group holds and
             // only the cycle can be reported.
             d.groups[0].parentIndex = -1;
             // Group 1 is its own parent: the index is in range, but walking up from it would
             // never reach -1.
             d.groups[1].parentIndex = 1;
         }},
        {"group's value slot", [](MixerConstantData& d) { d.groups[1].volumeSlot = 5; }},
        {"effect's group index", [](MixerConstantData& d) { d.effects[0].groupIndex = 2; }},
        {"effect index is out of range", [](MixerConstantData& d) { d.effects[0].sendTarget = 1; }},
        {"effect index is out of range", [](MixerConstantData& d) { d.effects[0].linkedEffect = 7; }},
        {"wet level slot", [](MixerConstantData& d) { d.effects[0].wetLevelSlot = 5; }},
        {"parameter slot", [](MixerConstantData& d) { d.effects[0].parameterSlots[0] = 99; }},
        {"override names a value slot", [](MixerConstantData& d) { d.snapshots[0].overrideSlots.Get()[0] = 5; }},
        {"different value counts", [](MixerConstantData& d) { d.snapshots[1].values.count = 4; }},
        {"exposed parameter's value slot", [](MixerConstantData& d) { d.exposedValueSlots.Get()[0] = 5; }},
        {"take more side-chain buffers", [](MixerConstantData& d) { d.sideChainBufferCount = 0; }},
        {"more side-chain buffers than effects", [](MixerConstantData& d) { d.sideChainBufferCount = 0x01000000; }},
        {"fewer names than groups", [](MixerConstantData& d) { d.groupNameTable.count = 7; }},
        {"no snapshot", [](MixerConstantData& d) { d.snapshots.count = 0; }},
    };
    const std::vector<uint8_t> native = LayAsset(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        MixerAsset& mixer = Make<MixerAsset>();
        Read(mixer, native, false);
        // The damage is done in memory after a good read, so the check is tested apart from the
        // errors the read itself can raise.
        c.damage(*mixer.GetConstantData());
        ReportCapture reports;
        EXPECT_EQ(mixer.CheckedConstantData(), nullptr);
        // The second call must refuse again but add no report, which the count of 1 below proves.
        EXPECT_EQ(mixer.CheckedConstantData(), nullptr);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"'Mix' cannot be used", c.fault}), 1u);
    }
}

// A stored count that the remaining bytes cannot hold, or a shared count that differs from
// the first, fails the read before anything is sized for it.
TEST_F(MixerStoredFormTest, ImpossibleCountsFailTheRead)
{
    struct Case {
        const char* what;
        void (*lay)(StreamImage&);
        // Groups that were read before the failure and are still in the root afterwards.
        uint32_t groupsKept;
    };
    const Case cases[] = {
        {"groups", [](StreamImage& s) { s.U32(0x10000000u); }, 0},
        {"group Guids",
         [](StreamImage& s) {
             // One complete group, followed by a Guid count of 2. The 64 zero bytes could hold two
             // Guids of 16, so the read can only fail because 2 differs from the group count of 1.
             s.U32(1), s.I32(-1), s.U32(0), s.U32(0), s.Byte(0), s.Byte(0), s.Byte(0), s.Align();
             s.U32(2);
             s.Zeros(64);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamImage s;
        // The same asset fields as LayAsset() lays, so the read gets through them and reaches the
        // bad count in the constant data.
        s.U32(3), s.Text("Mix", 3), s.Zeros(24), s.U32(0), s.Zeros(12), s.F32(0), s.Byte(1), s.Align(), s.I32(0);
        c.lay(s);
        MixerAsset& mixer = Make<MixerAsset>();
        ReportCapture reports;
        BoundReader reader(s.bytes);
        mixer.TransferRead(reader.transfer);
        EXPECT_TRUE(reader.transfer.Failed());
        EXPECT_GE(reports.Count(), 1u);
        // A failed read still leaves a root behind, holding what was read up to that point. Code
        // that uses the data must go through CheckedConstantData(), which refuses it.
        ASSERT_NE(mixer.GetConstantData(), nullptr);
        EXPECT_EQ(mixer.GetConstantData()->GroupCount(), c.groupsKept);
        EXPECT_EQ(mixer.CheckedConstantData(), nullptr);
    }
}

// A group or snapshot made by code gets a new Guid; a loaded one keeps its stored Guid.
TEST_F(MixerStoredFormTest, NewGroupsAndSnapshotsGetGuids)
{
    MixerGroup& group = Make<MixerGroup>();
    MixerGroup& other = Make<MixerGroup>();
    MixerSnapshot& snapshot = Make<MixerSnapshot>();
    group.OnLoaded(LoadMode::MadeByCode);
    other.OnLoaded(LoadMode::MadeByCode);
    snapshot.OnLoaded(LoadMode::MadeByCode);
    EXPECT_FALSE(group.guid.IsZero());
    EXPECT_FALSE(snapshot.guid.IsZero());
    EXPECT_FALSE(group.guid == other.guid);
    const Guid kept = group.guid;
    // The same call with AfterRead must leave the Guid alone, or references to a group by its
    // stored Guid would break on each load.
    group.OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(group.guid, kept);

    // The Guid is four words, each in the data's byte order.
    group.guid = Guid{{0x01020304u, 2, 3, 4}};
    const std::vector<uint8_t> bytes = Write(group);
    StreamImage s;
    s.swapped = true;
    // Name length 0, a 12-byte reference, the four Guid words and a last zero word: 4 + 12 + 16 +
    // 4 = 36 bytes.
    s.U32(0), s.Zeros(12), s.U32(0x01020304u), s.U32(2), s.U32(3), s.U32(4), s.U32(0);
    MixerGroup& swapped = Make<MixerGroup>();
    Read(swapped, s.bytes, true);
    EXPECT_EQ(swapped.guid, group.guid);
    // Only the sizes are compared, since one stream is native and the other swapped.
    EXPECT_EQ(bytes.size(), s.bytes.size());
}

}  // namespace
