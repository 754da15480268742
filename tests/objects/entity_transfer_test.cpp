/*
 * Runs the field lists of entities and components through the write, read, swapped read, field
 * tree and by-name passes, then checks the resulting bytes, objects and reports. The stream tests
 * write into a growing byte vector and hand it to a reader, which must be given the matching byte
 * order and flags because the stream itself records neither. The by-name tests instead pair a
 * hand-built tree of stored fields with bytes laid out to its offsets, so the two have to be
 * changed together. References hold instance ids of live objects, so an entity that is read points
 * at the very components the source entity owns.
 */
#include "objects/entity.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/object_ref.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "tests/core/containers/fake_transfer_contexts.h"
#include "tests/objects/entity_test_support.h"
#include "tests/support/report_capture.h"

// The stream contexts of these tests hold references in their in-memory form (no flag 0x1):
// the instance id in the first word and 8 zero bytes.

namespace {

// Adds 16-bit values, strings, alignment and references to the fake writer. The byte order is kept
// here as well as passed to the base, because Write16 has to choose its own byte order.
class EntityStreamWriter : public FakeStreamWriter {
public:
    explicit EntityStreamWriter(bool bigEndian = false, uint32_t flags = 0)
        : FakeStreamWriter(bigEndian),
          bigEndian(bigEndian),
          flags(flags)
    {
    }
    // The field lists ask for these flags: with CopyingBetweenObjects set, the entity leaves out
    // its component list and the component leaves out its owner.
    uint32_t Flags() const { return flags; }
    void Write16(uint16_t value)
    {
        // Tag 300 is 0x012C, so a big-endian writer puts out 01 2C and a little-endian one 2C 01.
        Write8(static_cast<uint8_t>(bigEndian ? value >> 8 : value));
        Write8(static_cast<uint8_t>(bigEndian ? value : value >> 8));
    }
    // Writes a 32-bit length and then the characters, with neither terminator nor padding. "Round
    // trip" takes 4 + 10 = 14 bytes here, and a separate Align brings it to 16.
    template <class String>
    void TransferString(const String& text)
    {
        Write32(static_cast<uint32_t>(text.size()));
        for (const char c : text)
            Write8(static_cast<uint8_t>(c));
    }
    void Align()
    {
        // Pads to a multiple of 4 counted from the start of the whole stream, not from the start
        // of the last field.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // A reference takes 12 bytes: the instance id in the writer's byte order, then two zero words
    // that the reader skips. The cast keeps the bits of a negative id, and the reader casts them
    // back.
    void WriteObjectRef(int32_t instanceId)
    {
        Write32(static_cast<uint32_t>(instanceId));
        Write32(0);
        Write32(0);
    }

private:
    bool bigEndian;
    uint32_t flags;
};

// The reading side of EntityStreamWriter. The plain and the Swapped methods must consume the same
// number of bytes, since one field list drives both and the fields carry no markers to find the
// place again.
class EntityStreamReader : public FakeStreamReader {
public:
    EntityStreamReader(std::vector<uint8_t> data, MemoryLabel label, uint32_t flags = 0)
        : FakeStreamReader(std::move(data), label),
          flags(flags)
    {
    }
    uint32_t Flags() const { return flags; }
    void Read16(uint16_t& out) { ReadBytes(&out, 2); }
    // Reads in host order, then reverses the two bytes: on a little-endian host, 01 2C arrives as
    // 0x2C01 and becomes 0x012C, which is 300.
    void ReadSwapped16(uint16_t& out)
    {
        Read16(out);
        out = __builtin_bswap16(out);
    }
    template <class String>
    void TransferString(String& text)
    {
        uint32_t length = 0;
        Read32(length);
        ReadText(text, length);
    }
    // The length is the one part that needs swapping, because the characters are single bytes.
    template <class String>
    void TransferStringSwapped(String& text)
    {
        uint32_t length = 0;
        ReadSwapped32(length);
        ReadText(text, length);
    }
    // Rounds the position up to a multiple of 4, so 14 becomes 16 and 16 stays. The cap at the
    // data size keeps the position within the data when the stream ends without its padding.
    void Align() { position = std::min(data.size(), (position + 3) & ~size_t(3)); }
    void ReadObjectRef(int32_t& instanceId)
    {
        uint32_t word = 0;
        Read32(word);
        SkipLocalId();
        instanceId = static_cast<int32_t>(word);
    }
    // Swaps just the word with the id. The other 8 bytes are skipped unread, so their order does
    // not matter.
    void ReadObjectRefSwapped(int32_t& instanceId)
    {
        uint32_t word = 0;
        ReadSwapped32(word);
        SkipLocalId();
        instanceId = static_cast<int32_t>(word);
    }
    // Takes no expected class and returns the base type, so checking that the object is a
    // component or an entity is left to the code that asks.
    NativeObject* ResolveObjectRef(int32_t instanceId) { return ObjectRef::Dereference(instanceId); }

private:
    template <class String>
    void ReadText(String& text, uint32_t length)
    {
        // The length comes from the data, so it is compared with what is left before the text is
        // resized. An oversized length marks the read as failed and leaves the text as it was,
        // without allocating for it.
        if (length > BytesRemaining()) {
            FailRead();
            return;
        }
        text.resize(length);
        ReadBytes(text.data(), length);
    }
    // Moves past the second and third words of a reference, so that the next field starts 12 bytes
    // after this one.
    void SkipLocalId()
    {
        uint8_t skipped[8];
        ReadBytes(skipped, 8);
    }

    uint32_t flags;
};

// Records version, alignment and string calls in the same list as the base's calls, so that a test
// can compare the complete sequence as text.
class EntityFieldTreeBuilder : public FakeFieldTreeBuilder {
public:
    explicit EntityFieldTreeBuilder(uint32_t flags = 0) : flags(flags) {}
    uint32_t Flags() const { return flags; }
    void SetVersion(int32_t version) { calls.push_back("Version " + std::to_string(version)); }
    void Align() { calls.push_back("Align"); }
    // A string is recorded as one entry with its name, without the Begin, Size and End lines of a
    // plain field. The value and the last argument do not reach the log.
    template <class String>
    void TransferStringField(String&, const char* name, uint32_t)
    {
        calls.push_back(std::string("String ") + name);
    }

private:
    uint32_t flags;
};

// Lays out each word with its lowest byte first, whatever the host order: 17 becomes 11 00 00 00
// in hex.
std::vector<uint8_t> LittleEndianWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (const uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return bytes;
}

}  // namespace

// The stream holds 4 bytes of count and 12 per reference, and no class indices. The indices
// checked at the end therefore have to come from the objects that the references resolve to.
TEST_F(EntityTest, AnEntityReadsBackWhatItWroteInBothByteOrders)
{
    Entity* source = MakeEntity("Round trip");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    source->SetLayer(9);
    source->SetTag(300);

    for (const bool bigEndian : {false, true}) {
        EntityStreamWriter writer(bigEndian);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *source, writer);
        // count, two references, layer, name (4 + 10 bytes, aligned), tag, flag, aligned
        EXPECT_EQ(writer.bytes.size(), 4u + 24u + 4u + 16u + 4u) << bigEndian;

        // The copy starts with no name, inactive and without components, so the values found
        // afterwards must have come from the stream.
        Entity* copy = MakeEntity("", false);
        EntityStreamReader reader(writer.bytes, copy->GetMemoryLabel());
        if (bigEndian)
            RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, *copy, reader);
        else
            RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, reader);
        EXPECT_FALSE(reader.failed);
        // Reading must end exactly at the last byte. A field of the wrong width or a missing
        // alignment would show here even if the values happened to agree.
        EXPECT_EQ(reader.position, writer.bytes.size());
        EXPECT_STREQ(copy->GetName(), "Round trip");
        EXPECT_EQ(copy->GetLayer(), 9);
        EXPECT_EQ(copy->GetTag(), 300);
        EXPECT_TRUE(copy->IsActiveSelf());
        ASSERT_EQ(copy->GetComponentCount(), 2u);
        EXPECT_EQ(copy->GetComponentAtIndex(0), probe);
        EXPECT_EQ(copy->GetComponentAtIndex(1), quiet);
        EXPECT_EQ(copy->GetComponentPair(0).classIndex, Probe::typeRecord.classIndex);
        EXPECT_EQ(copy->GetComponentPair(1).classIndex, Quiet::typeRecord.classIndex);
    }
}

// Without the list the stream takes 20 bytes: layer 4, name 4 + 6 padded to 12, tag and flag 3
// padded to 4.
TEST_F(EntityTest, CopiesBetweenObjectsLeaveTheComponentListOut)
{
    Entity* source = MakeEntity("Copied");
    AddComponent(source);
    EntityStreamWriter writer(false, ObjectRefTransfer::CopyingBetweenObjects);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *source, writer);
    EXPECT_EQ(writer.bytes.size(), 4u + 12u + 4u);  // layer, name "Copied" aligned, tag and flag aligned

    Entity* target = MakeEntity("Target");
    Quiet* own = AddComponent<Quiet>(target);
    // The reader needs the same flag as the writer. Without it, the field list would expect a
    // component count where the layer is stored.
    EntityStreamReader reader(writer.bytes, target->GetMemoryLabel(), ObjectRefTransfer::CopyingBetweenObjects);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *target, reader);
    EXPECT_FALSE(reader.failed);
    EXPECT_STREQ(target->GetName(), "Copied");
    // Leaving the list out means that the target keeps its own component; the list is not emptied.
    ASSERT_EQ(target->GetComponentCount(), 1u);
    EXPECT_EQ(target->GetComponentAtIndex(0), own);
}

// A count that the remaining bytes cannot hold must fail the read with one report and leave the
// existing list alone. Growing the list first would mean allocating for a number taken straight
// from the data.
TEST_F(EntityTest, AStoredComponentCountIsCheckedBeforeTheListGrows)
{
    Entity* entity = MakeEntity("Guarded");
    Probe* own = AddComponent(entity);
    ASSERT_EQ(entity->GetComponentCount(), 1u);

    struct Case {
        uint32_t count;
        bool swapped;
    };
    // Three references need 36 bytes where 24 are present, so the first case is over by just one.
    // The two large counts would overflow if multiplied by 12 in 32 bits, and 0xFFFFFFFF is also
    // -1 when taken as signed.
    for (const Case& c : {Case{3, false}, Case{0x7FFFFFFFu, false}, Case{0xFFFFFFFFu, true}}) {
        // The count, then room for two references only.
        std::vector<uint8_t> bytes =
            LittleEndianWords({c.swapped ? __builtin_bswap32(c.count) : c.count, 0, 0, 0, 0, 0, 0});
        EntityStreamReader reader(bytes, entity->GetMemoryLabel());
        // Captured anew for each case, so the expected number of reports is 1 each time and not a
        // running total.
        ReportCapture reports;
        if (c.swapped)
            RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, *entity, reader);
        else
            RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *entity, reader);
        EXPECT_TRUE(reader.failed) << c.count;
        EXPECT_EQ(reports.CountContaining({"component list", "stored count"}), 1u) << c.count;
        ASSERT_EQ(entity->GetComponentCount(), 1u) << c.count;
        EXPECT_EQ(entity->GetComponentAtIndex(0), own);
    }
}

// The first reference names an entity where a component is expected; it resolves to a live object,
// but one of the wrong class. The pair stays in the list with a null component, so the second
// reference keeps index 1.
TEST_F(EntityTest, AReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    Entity* entity = MakeEntity("Confused");
    Entity* notAComponent = MakeEntity("Not a component");
    Quiet* quiet = AddComponent<Quiet>(notAComponent);
    EntityStreamWriter writer;
    writer.Write32(2);
    writer.WriteObjectRef(notAComponent->GetInstanceId());
    writer.WriteObjectRef(quiet->GetInstanceId());
    writer.Write32(0);                               // layer
    // The name takes 4 + 8 = 12 bytes, so the stream is already aligned and the tag can follow
    // without a call to Align.
    writer.TransferString(std::string("Confused"));  // name
    writer.Write16(0);                               // tag
    writer.Write8(1);                                // isActiveSelf
    writer.Align();
    EntityStreamReader reader(writer.bytes, entity->GetMemoryLabel());
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *entity, reader);
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), nullptr);
    EXPECT_EQ(entity->GetComponentPair(0).classIndex, static_cast<int32_t>(NativeObject::UnsetObjectClassIndex));
    // Reading accepts a component that belongs to another entity, since its class is right. The
    // owner is checked later, in CheckConsistency.
    EXPECT_EQ(entity->GetComponentAtIndex(1), quiet);

    // The repair after reading drops the null pair and the component of the other entity,
    // then adds the missing transform (two more reports).
    ReportCapture reports;
    entity->CheckConsistency();
    ASSERT_EQ(entity->GetComponentCount(), 1u);
    EXPECT_STREQ(entity->GetComponentAtIndex(0)->GetClassName(), "Transform");
    EXPECT_EQ(reports.Count(), 4u);
}

// The owner is the one field a component writes here, so the stream is exactly one reference long.
TEST_F(EntityTest, AComponentWritesAndReadsItsOwner)
{
    Entity* entity = MakeEntity("Owner");
    Probe* probe = AddComponent(entity);
    EntityStreamWriter writer;
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *probe, writer);
    ASSERT_EQ(writer.bytes.size(), ObjectRefTransfer::StreamSize);

    Probe* copy = MakeComponent();
    EntityStreamReader reader(writer.bytes, copy->GetMemoryLabel());
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, reader);
    EXPECT_EQ(copy->GetEntity(), entity);

    // A reference to something that is not an entity reads as no owner.
    EntityStreamWriter wrong(true);
    // The writer is big-endian to match the ReadSwapped pass. The copy already has an owner from
    // the read above, so the null result shows that a reference of the wrong class clears the
    // owner and does not merely leave it.
    wrong.WriteObjectRef(probe->GetInstanceId());
    EntityStreamReader swappedReader(wrong.bytes, copy->GetMemoryLabel());
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, *copy, swappedReader);
    EXPECT_EQ(copy->GetEntity(), nullptr);

    // When copying between objects the owner is left out, and as the component has no other field
    // here, nothing is written.
    EntityStreamWriter copying(false, ObjectRefTransfer::CopyingBetweenObjects);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *probe, copying);
    EXPECT_TRUE(copying.bytes.empty());
}

// The order and nesting of these calls describe the stored layout, so adding, moving or resizing a
// field changes the expected list. The entity has no components at this point, yet the element
// type is still described.
TEST_F(EntityTest, TheFieldTreesOfEntityAndComponent)
{
    Entity* entity = MakeEntity("Described");
    EntityFieldTreeBuilder builder;
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *entity, builder);
    const std::vector<std::string> expected = {
        "Version 5",
        "Begin components vector meta 65",
        "BeginArray array array",
        "Begin data ComponentPair",
        "Begin component ObjectRef<Component>",
        "Begin file_index int32 meta 1",
        "Size 4",
        "End",
        "Begin local_id int64 meta 1",
        "Size 8",
        "End",
        "End",
        "End",
        "EndVariableSize",
        "End",
        "Begin layer int32",
        "Size 4",
        "End",
        "String name",
        "Begin tag uint16",
        "Size 2",
        "End",
        "Begin isActiveSelf bool",
        "Size 1",
        "End",
        "Align",
    };
    EXPECT_EQ(builder.calls, expected);

    EntityFieldTreeBuilder copying(ObjectRefTransfer::CopyingBetweenObjects);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *entity, copying);
    // The component list accounts for 14 entries, from "Begin components" to the "End" after
    // "EndVariableSize". The version, layer, name, tag, flag and alignment remain, 12 of the 26.
    EXPECT_EQ(copying.calls.size(), expected.size() - 14);

    EntityFieldTreeBuilder componentBuilder;
    // The component is added only now, after both trees of the entity were taken. Its own tree has
    // neither a version nor an alignment entry.
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *AddComponent(entity), componentBuilder);
    EXPECT_EQ(componentBuilder.calls,
              (std::vector<std::string>{"Begin entity ObjectRef<Entity> meta 65", "Begin file_index int32 meta 1",
                                        "Size 4", "End", "Begin local_id int64 meta 1", "Size 8", "End", "End"}));
}

// ---- Reading by name ------------------------------------------------------------------------------

namespace {

// The by-name fake with what the entity's routine adds: a fixed stored version, 16-bit reads,
// strings and references (the first word of a reference holds the instance id).
class EntityTransferByName : public FakeTransferByName {
public:
    // The version is supplied by the test and is not stored in the data, so a caller must pass one
    // that fits the layout of the tree.
    EntityTransferByName(StoredField root, std::vector<uint8_t> data, MemoryLabel label, int32_t storedVersion)
        : FakeTransferByName(std::move(root), std::move(data), false, label),
          storedVersion(storedVersion)
    {
    }
    // No flags are set, so the component list takes part and references are in their in-memory
    // form.
    uint32_t Flags() const { return 0; }
    // The bound is inclusive: with a stored version of 3, VersionAtMost(3) is true, and with 4 it
    // is false.
    bool VersionAtMost(int32_t version) const { return storedVersion <= version; }
    // Builds the value from two single-byte reads, low byte first, moving the position by hand for
    // the second. The stored tag bytes 0C 00 give 12.
    void ReadU16(uint16_t& out)
    {
        const uint32_t at = DataPosition();
        uint8_t low = 0;
        uint8_t high = 0;
        ReadU8(low);
        SetDataPosition(at + 1);
        ReadU8(high);
        // Puts the position back at the start of the field, so the caller finds it where it was
        // before the read.
        SetDataPosition(at);
        out = static_cast<uint16_t>(low | high << 8);
    }
    template <class String>
    void TransferStringField(String& text, const char* name)
    {
        // A result of 0 means that the field is absent: the text keeps its value and there is
        // nothing to close. Any other result has opened the field and must reach EndField, though
        // the text is replaced only when the result is positive.
        const int32_t found = FindField(name, CommonString::String, nullptr, false);
        if (found == 0)
            return;
        if (found > 0) {
            uint32_t length = 0;
            ReadU32(length);
            const uint32_t at = DataPosition();
            text.clear();
            for (uint32_t index = 0; index < length; ++index) {
                uint8_t c = 0;
                // The characters start 4 bytes after the length, so each position is computed from
                // the saved start of the field.
                SetDataPosition(at + 4 + index);
                ReadU8(c);
                text.push_back(static_cast<char>(c));
            }
        }
        EndField();
    }
    // Opens two levels, the reference and its file index, and each successful FindField is matched
    // by one EndField. If the reference is absent it returns false with the id untouched. The
    // local id is not looked up, because the first word alone holds the instance id.
    bool ReadObjectRefField(int32_t& instanceId, const char* name, const char* typeName)
    {
        if (FindField(name, typeName, nullptr, true) == 0)
            return false;
        if (FindField(CommonString::FileIndex, CommonString::Int32, nullptr, false) != 0) {
            uint32_t word = 0;
            ReadU32(word);
            instanceId = static_cast<int32_t>(word);
            EndField();
        }
        EndField();
        return true;
    }
    NativeObject* ResolveObjectRef(int32_t instanceId) { return ObjectRef::Dereference(instanceId); }

private:
    int32_t storedVersion;
};

// Describes a 12-byte reference: 4 bytes of file index at 0, then 8 bytes of local id at 4. The
// children's offsets count from the reference itself, so the same node serves at offset 4 of a
// pair and at offset 0 of a ComponentPair.
StoredField ReferenceNode(const char* name, const char* type, uint32_t offset)
{
    return StoredField{name,
                       type,
                       12,
                       offset,
                       false,
                       {StoredField{CommonString::FileIndex, CommonString::Int32, 4, 0},
                        StoredField{CommonString::LocalId, CommonString::Int64, 8, 4}}};
}

// An entity stored with its components (as pairs up to version 4), layer 6, the name "Stored",
// tag 12 and isActiveSelf 0, and the bytes that go with the tree.
struct StoredEntity {
    StoredField root;
    std::vector<uint8_t> bytes;
};

// The stored count is passed separately from the ids, so that a test can claim more elements than
// the bytes hold. The tree and the bytes are built independently and must agree on every offset.
StoredEntity StoreEntity(const std::vector<int32_t>& componentIds, bool asPairs, uint32_t storedCount)
{
    // A pair puts a 4-byte class id before the 12-byte reference.
    const uint32_t elementSize = asPairs ? 16 : 12;
    StoredField element = asPairs ? StoredField{CommonString::Data,
                                                CommonString::Pair,
                                                16,
                                                4,
                                                false,
                                                {StoredField{CommonString::First, CommonString::Int32, 4, 0},
                                                 ReferenceNode(CommonString::Second, "ObjectRef<Component>", 4)}}
                                  : StoredField{CommonString::Data,
                                                "ComponentPair",
                                                12,
                                                4,
                                                false,
                                                {ReferenceNode("component", "ObjectRef<Component>", 0)}};
    StoredField array{CommonString::Array,
                      CommonString::Array,
                      -1,
                      0,
                      true,
                      {StoredField{CommonString::Size, CommonString::Int32, 4, 0}, element}};
    // Counts the bytes really written, not storedCount, so the later fields are found at the right
    // place even when the count is false. Two components take 4 + 2 * 12 = 28 bytes, or 36 as
    // pairs.
    const uint32_t listBytes = 4 + elementSize * static_cast<uint32_t>(componentIds.size());
    // The offsets after the name hold only for a stored name of 5 to 8 characters. "Stored" takes
    // 4 + 6 bytes padded to 12, so with a 28-byte list the layer is at 28, the name at 32, the tag
    // at 44 and the flag at 46.
    StoredField root{CommonString::Root,
                     "Entity",
                     -1,
                     0,
                     false,
                     {StoredField{"components", CommonString::Vector, -1, 0, false, {array}},
                      StoredField{"layer", CommonString::Int32, 4, listBytes},
                      StoredField{"name", CommonString::String, -1, listBytes + 4},
                      StoredField{"tag", CommonString::UInt16, 2, listBytes + 16},
                      StoredField{"isActiveSelf", CommonString::Bool, 1, listBytes + 18}}};
    EntityStreamWriter writer;
    writer.Write32(storedCount);
    for (const int32_t id : componentIds) {
        if (asPairs)
            writer.Write32(2);  // the class id, dropped
        writer.WriteObjectRef(id);
    }
    writer.Write32(6);
    writer.TransferString(std::string("Stored"));
    // Brings the name from 10 to 12 bytes, which the tag's offset in the tree relies on.
    writer.Align();
    writer.Write16(12);
    writer.Write8(0);
    writer.Align();
    return StoredEntity{root, writer.bytes};
}

}  // namespace

// Both layouts must give the same entity. In the pair form each element carries the same class id
// for a Probe and a Quiet, so the class index checked for the second pair can only be right if it
// comes from the resolved object.
TEST_F(EntityTest, ReadingByNameTakesTheListInBothStoredFormsAndDropsTheClassIds)
{
    Entity* source = MakeEntity("Source");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    const std::vector<int32_t> ids{probe->GetInstanceId(), quiet->GetInstanceId()};

    for (const int32_t version : {5, 4}) {
        StoredEntity stored = StoreEntity(ids, version <= 4, 2);
        Entity* entity = MakeEntity("Before", true);
        EntityTransferByName context(stored.root, stored.bytes, entity->GetMemoryLabel(), version);
        // The root has to be open before the field list runs, because the fields are looked up
        // inside it. The test closes it afterwards, and the open field count of 0 then shows that
        // each field opened by the routine was closed too.
        ASSERT_EQ(context.FindField(CommonString::Root, "Entity", nullptr, true), 1);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, *entity, context);
        context.EndField();
        EXPECT_FALSE(context.failed) << version;
        EXPECT_EQ(context.OpenFieldCount(), 0u) << version;
        ASSERT_EQ(entity->GetComponentCount(), 2u) << version;
        EXPECT_EQ(entity->GetComponentAtIndex(0), probe);
        EXPECT_EQ(entity->GetComponentAtIndex(1), quiet);
        EXPECT_EQ(entity->GetComponentPair(1).classIndex, Quiet::typeRecord.classIndex);
        EXPECT_EQ(entity->GetLayer(), 6);
        EXPECT_STREQ(entity->GetName(), "Stored");
        EXPECT_EQ(entity->GetTag(), 12);
        EXPECT_FALSE(entity->IsActiveSelf());  // not persistent: the stored flag stands
    }
}

// The entity starts inactive and the stored flag is 0, so being active at version 3 can only come
// from the rule for old persistent entities. Version 4 uses the same pair layout and marks the
// first version at which the stored flag counts.
TEST_F(EntityTest, APersistentEntityStoredAtVersionThreeOrLessReadsAsActiveSelf)
{
    for (const int32_t version : {3, 4}) {
        StoredEntity stored = StoreEntity({}, true, 0);
        Entity* entity = MakeEntity("Old", false);
        entity->SetPersistent(true);
        EntityTransferByName context(stored.root, stored.bytes, entity->GetMemoryLabel(), version);
        context.FindField(CommonString::Root, "Entity", nullptr, true);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, *entity, context);
        context.EndField();
        EXPECT_EQ(entity->IsActiveSelf(), version <= 3) << version;
        entity->SetPersistent(false);
    }
}

TEST_F(EntityTest, ReadingByNameChecksTheStoredCountAndKeepsWhatIsAbsent)
{
    Entity* entity = MakeEntity("Kept");
    Probe* own = AddComponent(entity);
    // One reference of 12 bytes is present, while 100000 elements would need 1200000. The single
    // id is valid, so it is the count alone that makes the read fail.
    StoredEntity stored = StoreEntity({own->GetInstanceId()}, false, 100000);
    {
        EntityTransferByName context(stored.root, stored.bytes, entity->GetMemoryLabel(), 5);
        context.FindField(CommonString::Root, "Entity", nullptr, true);
        ReportCapture reports;
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, *entity, context);
        EXPECT_TRUE(context.failed);
        EXPECT_EQ(reports.CountContaining({"component list", "stored count"}), 1u);
        ASSERT_EQ(entity->GetComponentCount(), 1u);
        EXPECT_EQ(entity->GetComponentAtIndex(0), own);
    }

    // A tree without the list and the name keeps both (the failed read above zeroed the name).
    entity->SetName("Kept");
    // The tree describes nothing but a layer at offset 0, matched by the single word 17. The
    // lookups of the other fields find nothing, which must count as absence and not as a failed
    // read.
    StoredField bare{CommonString::Root, "Entity", -1, 0, false, {StoredField{"layer", CommonString::Int32, 4, 0}}};
    EntityTransferByName context(bare, LittleEndianWords({17}), entity->GetMemoryLabel(), 5);
    context.FindField(CommonString::Root, "Entity", nullptr, true);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, *entity, context);
    EXPECT_FALSE(context.failed);
    EXPECT_EQ(entity->GetLayer(), 17);
    EXPECT_STREQ(entity->GetName(), "Kept");
    ASSERT_EQ(entity->GetComponentCount(), 1u);
}
