// The entity's and the component's stored fields through the real contexts: the stream write
// and both reads (in-memory references, file-form references through the store's
// conversions, data of the other byte order), copies between objects, stored counts, the
// field trees, and the reads by name of the current and the older stored forms.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/entity.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_flags.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/entity_test_support.h"
#include "tests/objects/object_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using TransferTestSupport::ReadWrittenForm;
using TransferTestSupport::StoredByName;

// Entities and components go through the write, read and swapped-read passes, and the result is
// compared with the source or with bytes laid out by hand. The stream tests fill a BoundWriter,
// take its bytes from Complete and give them to a BoundReader with the same flags, since the
// stream doesn't tell which fields it holds. The by-name tests pair the bytes with a field tree,
// either built by StoredFormWriter or stored from a live entity and then edited. References
// resolve to components the test made itself, so those must be alive at the read.
const uint32_t CopyFlags = FlagBits(TransferFlags::CopyingBetweenObjects);

// The count is asserted before the indexed access, but a fatal assertion leaves only this helper,
// so the calling test runs on after it.
void ExpectEntityCopy(Entity* copy, Component* first, Component* second)
{
    EXPECT_STREQ(copy->GetName(), "Round trip");
    EXPECT_EQ(copy->GetLayer(), 9);
    EXPECT_EQ(copy->GetTag(), 300);
    EXPECT_TRUE(copy->IsActiveSelf());
    ASSERT_EQ(copy->GetComponentCount(), 2u);
    EXPECT_EQ(copy->GetComponentAtIndex(0), first);
    EXPECT_EQ(copy->GetComponentAtIndex(1), second);
    // The class indices are recomputed from the components read.
    EXPECT_EQ(copy->GetComponentPair(0).classIndex, static_cast<int32_t>(first->GetClassIndex()));
    EXPECT_EQ(copy->GetComponentPair(1).classIndex, static_cast<int32_t>(second->GetClassIndex()));
}

// With no flags the references go out as instance ids. With CopyFlags an entity's component list
// and a component's owner are left out, so the result can be empty.
std::vector<uint8_t> Written(NativeObject& object, uint32_t flags = 0)
{
    BoundWriter writer(flags);
    object.TransferWrite(writer.transfer);
    return writer.Complete();
}

// ---- Stream -----------------------------------------------------------------------------------

TEST_F(EntityTransferTest, AnEntityRoundTripsThroughTheStreamContexts)
{
    // Must span both the write and the read: under FileReferences the references become store
    // indices and are turned back through the same store.
    FakeStoreScope store;
    Entity* source = MakeEntity("Round trip");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    source->SetLayer(9);
    // 300 is 0x012C and needs both bytes of the tag; the low byte alone would give 44.
    source->SetTag(300);

    // Both reference forms take 12 bytes, so one size check fits both rounds: 4 + 24 + 4 + 16 + 4
    // = 52. The name's 14 bytes are padded to 16, the 3 bytes of tag and flag to 4.
    for (const uint32_t flags : {0u, FlagBits(TransferFlags::FileReferences)}) {
        BoundWriter writer(flags);
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, *source, writer.transfer);
        const std::vector<uint8_t> bytes = writer.Complete();
        // count, two references, layer, name (4 + 10 bytes, aligned), tag, flag, aligned
        ASSERT_EQ(bytes.size(), 4u + 24u + 4u + 16u + 4u) << flags;
        // The first reference's first word: the instance id, or the store's file index 1.
        const uint32_t firstWord = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
        // The word was put together low byte first, which matches the stream only on a
        // little-endian machine.
        EXPECT_EQ(firstWord, flags != 0 ? 1u : uint32_t(probe->GetInstanceId())) << flags;

        // Empty and inactive at the start, so the name and the set flag checked later must come
        // from the data.
        Entity* copy = MakeEntity("", false);
        BoundReader reader(bytes, flags, copy->GetMemoryLabel());
        RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, reader.transfer);
        EXPECT_EQ(reader.End(), uint32_t(bytes.size())) << flags;
        EXPECT_FALSE(reader.transfer.reader.HasError()) << flags;
        ExpectEntityCopy(copy, probe, quiet);
    }
}

TEST_F(EntityTransferTest, AnEntityReadsDataOfTheOtherByteOrder)
{
    Entity* source = MakeEntity("Source");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    // Each reference is a 4-byte instance id followed by eight zero bytes. The tag 300 is stored
    // as 01 2C, while the name's characters keep their order and are padded from 10 to 12 bytes.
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
    // Without the swap the count of 2 would be read as 0x02000000.
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, *copy, reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    ExpectEntityCopy(copy, probe, quiet);
}

TEST_F(EntityTransferTest, CopiesBetweenObjectsLeaveTheComponentListOut)
{
    Entity* source = MakeEntity("Copied");
    AddComponent(source);
    // Nothing in the stream tells that the list is missing. Read without CopyFlags, the layer at
    // the front would be taken for the component count, so both sides need the flag.
    const std::vector<uint8_t> bytes = Written(*source, CopyFlags);
    EXPECT_EQ(bytes.size(), 4u + 12u + 4u);  // layer, name "Copied" aligned, tag and flag aligned

    Entity* target = MakeEntity("Target");
    // A component of the target's own, which the copy must neither drop nor replace with the
    // source's Probe.
    Quiet* own = AddComponent<Quiet>(target);
    BoundReader reader(bytes, CopyFlags, target->GetMemoryLabel());
    target->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    EXPECT_FALSE(reader.transfer.reader.HasError());
    EXPECT_STREQ(target->GetName(), "Copied");
    ASSERT_EQ(target->GetComponentCount(), 1u);
    EXPECT_EQ(target->GetComponentAtIndex(0), own);
}

// The same entity serves the three cases, so its list must come through each refused read
// unchanged.
TEST_F(EntityTransferTest, AStoredComponentCountIsCheckedBeforeTheListGrows)
{
    Entity* entity = MakeEntity("Guarded");
    Probe* own = AddComponent(entity);
    ASSERT_EQ(entity->GetComponentCount(), 1u);

    struct Case {
        uint32_t count;
        bool swapped;
    };
    // Three references need 36 bytes and only 24 follow. The two large counts times 12 both wrap
    // to 0xFFFFFFF4 in 32 bits, which is -12 when signed, so a size computed that narrowly could
    // pass a signed comparison.
    for (const Case& c : {Case{3, false}, Case{0x7FFFFFFFu, false}, Case{0xFFFFFFFFu, true}}) {
        // The count, then room for two references only.
        const std::vector<uint8_t> bytes = ByteImage(c.swapped).U32(c.count).Zeros(24).bytes;
        BoundReader reader(bytes, 0, entity->GetMemoryLabel());
        // Made anew in each round and before the read, so the single report counted below belongs
        // to this case.
        ReportCapture reports;
        if (c.swapped)
            entity->TransferReadSwapped(reader.transfer);
        else
            entity->TransferRead(reader.transfer);
        EXPECT_TRUE(reader.transfer.reader.HasError()) << c.count;
        EXPECT_EQ(reports.CountContaining({"component list", "stored count"}), 1u) << c.count;
        ASSERT_EQ(entity->GetComponentCount(), 1u) << c.count;
        EXPECT_EQ(entity->GetComponentAtIndex(0), own);
    }
}

TEST_F(EntityTransferTest, AReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    Entity* entity = MakeEntity("Confused");
    Entity* notAComponent = MakeEntity("Not a component");
    Quiet* quiet = AddComponent<Quiet>(notAComponent);
    // The first reference names a live entity where a component is expected; the second names a
    // real component that belongs to the other entity.
    const std::vector<uint8_t> bytes = ByteImage()
                                           .U32(2)
                                           .U32(uint32_t(notAComponent->GetInstanceId()))
                                           .Zeros(8)
                                           .U32(uint32_t(quiet->GetInstanceId()))
                                           .Zeros(8)
                                           .U32(0)  // layer
                                           .U32(8)
                                           .Text("Confused")
                                           .U16(0)  // tag
                                           .U8(1)   // isActiveSelf
                                           .Zeros(1)
                                           .bytes;
    BoundReader reader(bytes, 0, entity->GetMemoryLabel());
    entity->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    // The unusable reference keeps its place as a null pair, so the count still matches the stored
    // 2 and the next entry keeps its index.
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), nullptr);
    EXPECT_EQ(entity->GetComponentPair(0).classIndex, static_cast<int32_t>(NativeObject::UnsetObjectClassIndex));
    // Reading doesn't check the owner; the other entity's component stays until CheckConsistency.
    EXPECT_EQ(entity->GetComponentAtIndex(1), quiet);

    // The repair after reading drops the null pair and the component of the other entity,
    // then adds the missing transform (two more reports).
    ReportCapture reports;
    entity->CheckConsistency();
    ASSERT_EQ(entity->GetComponentCount(), 1u);
    EXPECT_STREQ(entity->GetComponentAtIndex(0)->GetClassName(), "Transform");
    // One report for the null pair, one for the foreign component and two for the transform. The
    // capture starts after the read, so nothing earlier counts.
    EXPECT_EQ(reports.Count(), 4u);
}

// The owner is the one field Probe stores, so its stream is a single reference.
TEST_F(EntityTransferTest, AComponentWritesAndReadsItsOwner)
{
    Entity* entity = MakeEntity("Owner");
    Probe* probe = AddComponent(entity);
    const std::vector<uint8_t> bytes = Written(*probe);
    ASSERT_EQ(bytes.size(), FieldList::ReferenceStreamSize);

    Probe* copy = MakeComponent();
    {
        BoundReader reader(bytes, 0, copy->GetMemoryLabel());
        copy->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    }
    EXPECT_EQ(copy->GetEntity(), entity);

    // A reference to something that is not an entity reads as no owner.
    const std::vector<uint8_t> wrong = ByteImage(true).U32(uint32_t(probe->GetInstanceId())).Zeros(8).bytes;
    // The copy still has the owner from the first read, so the null below shows that a mismatched
    // reference clears the owner and doesn't leave the old one standing.
    BoundReader swappedReader(wrong, 0, copy->GetMemoryLabel());
    copy->TransferReadSwapped(swappedReader.transfer);
    EXPECT_EQ(copy->GetEntity(), nullptr);

    EXPECT_TRUE(Written(*probe, CopyFlags).empty());
}

// ---- Field trees ------------------------------------------------------------------------------

TEST_F(EntityTransferTest, TheFieldTreesOfEntityAndComponent)
{
    Entity* entity = MakeEntity("Described");
    // Each line gives path, type and size, then meta flags, version and array mark where set. A
    // size of -1 marks variable length, as in the vector, the string and the root that holds them.
    // The entity has no components yet, but the element type is described all the same.
    const std::vector<std::string> expected = {
        "root Entity -1 meta 0x8000 version 5",
        "root.components vector -1 meta 0x41",
        "root.components.array array -1 meta 0x41 array",
        "root.components.array.size int32 4 meta 0x41",
        "root.components.array.data ComponentPair 12 meta 0x41",
        "root.components.array.data.component ObjectRef<Component> 12 meta 0x41",
        "root.components.array.data.component.file_index int32 4 meta 0x41",
        "root.components.array.data.component.local_id int64 8 meta 0x41",
        "root.layer int32 4",
        "root.name string -1 meta 0x8000",
        "root.name.array array -1 meta 0x4001 array",
        "root.name.array.size int32 4 meta 0x1",
        "root.name.array.data char 1 meta 0x1",
        "root.tag uint16 2",
        "root.isActiveSelf bool 1 meta 0x4000",
    };
    EXPECT_EQ(TransferTestSupport::TreeLinesOf(*entity), expected);

    // Copies leave the component list out.
    std::vector<std::string> copying = expected;
    // Entry 0 is the root; entries 1 to 7 are the list down to the parts of its reference, and the
    // end of the range is exclusive.
    copying.erase(copying.begin() + 1, copying.begin() + 8);
    EXPECT_EQ(TransferTestSupport::TreeLinesOf(*entity, CopyFlags), copying);

    Probe* probe = AddComponent(entity);
    EXPECT_EQ(TransferTestSupport::TreeLinesOf(*probe),
              (std::vector<std::string>{"root Probe 12", "root.entity ObjectRef<Entity> 12 meta 0x41",
                                        "root.entity.file_index int32 4 meta 0x41",
                                        "root.entity.local_id int64 8 meta 0x41"}));
    // Without the owner the root has no children and a size of 0.
    EXPECT_EQ(TransferTestSupport::TreeLinesOf(*probe, CopyFlags), (std::vector<std::string>{"root Probe 0"}));
}

// ---- By name ----------------------------------------------------------------------------------

// An entity stored with its components (as {class id, reference} pairs up to version 4),
// layer 6, the name "Stored", tag 12 and isActiveSelf 0; storedCount as the list's count.
void WriteStoredEntity(StoredFormWriter& form, const std::vector<int32_t>& componentIds, bool asPairs,
                       uint32_t storedCount)
{
    form.Sequence(
        "components", CommonString::Vector, uint32_t(componentIds.size()),
        [&](StoredFormWriter& writer, uint32_t index) {
            // Older elements hold a class id and a reference under first and second; version 5 has
            // just the reference, under component.
            if (asPairs) {
                writer.Begin(CommonString::Data, CommonString::Pair);
                writer.Int(CommonString::First, 2);  // the class id, dropped
                writer.Ref(CommonString::Second, "ObjectRef<Component>", componentIds[index]);
            } else {
                writer.Begin(CommonString::Data, "ComponentPair");
                writer.Ref("component", "ObjectRef<Component>", componentIds[index]);
            }
            // Closes the element that either branch opened, so each branch must begin exactly one.
            writer.End();
        },
        65);
    form.Int("layer", 6);
    form.Text("name", "Stored");
    form.UInt16("tag", 12);
    form.Bool("isActiveSelf", 0);
    form.Align();
    // The list must stay the first field, because the patch below overwrites the first four bytes
    // of the form. Sequence was given the number of elements really written, which storedCount may
    // contradict.
    form.Finish();
    // The stored count in place of the element count (the count opens the list's bytes).
    std::memcpy(form.bytes.data(), &storedCount, 4);
}

TEST_F(EntityTransferTest, ReadingByNameTakesTheListInBothStoredFormsAndDropsTheClassIds)
{
    Entity* source = MakeEntity("Source");
    Probe* probe = AddComponent(source);
    Quiet* quiet = AddComponent<Quiet>(source);
    const std::vector<int32_t> ids{probe->GetInstanceId(), quiet->GetInstanceId()};

    // The version picks the element layout, ComponentPair for 5 and pairs for 4, and both must
    // give the same entity.
    for (const int32_t version : {5, 4}) {
        StoredFormWriter form("Entity", version, LabelTempThread);
        WriteStoredEntity(form, ids, version <= 4, 2);
        Entity* entity = MakeEntity("Before", true);
        ReportCapture reports;
        EXPECT_TRUE(ReadWrittenForm(*entity, form)) << version;
        EXPECT_EQ(reports.Count(), 0u) << version;
        ASSERT_EQ(entity->GetComponentCount(), 2u) << version;
        EXPECT_EQ(entity->GetComponentAtIndex(0), probe);
        EXPECT_EQ(entity->GetComponentAtIndex(1), quiet);
        // The index comes from the Quiet that was read; the class id 2 in the version-4 pairs
        // plays no part.
        EXPECT_EQ(entity->GetComponentPair(1).classIndex, Quiet::typeRecord.classIndex);
        EXPECT_EQ(entity->GetLayer(), 6);
        EXPECT_STREQ(entity->GetName(), "Stored");
        EXPECT_EQ(entity->GetTag(), 12);
        EXPECT_FALSE(entity->IsActiveSelf());  // not persistent: the stored flag stands
    }
}

TEST_F(EntityTransferTest, APersistentEntityStoredAtVersionThreeOrLessReadsAsActiveSelf)
{
    // The versions lie on either side of the limit. The form stores a flag of 0 and the entity
    // starts inactive, so a set flag at version 3 must come from the read's own rule, while at 4
    // the stored 0 stands.
    for (const int32_t version : {3, 4}) {
        StoredFormWriter form("Entity", version, LabelTempThread);
        WriteStoredEntity(form, {}, true, 0);
        Entity* entity = MakeEntity("Old", false);
        entity->SetPersistent(true);
        ReadWrittenForm(*entity, form);
        EXPECT_EQ(entity->IsActiveSelf(), version <= 3) << version;
        entity->SetPersistent(false);
    }
}

TEST_F(EntityTransferTest, ReadingByNameChecksTheStoredCountAndKeepsWhatIsAbsent)
{
    Entity* entity = MakeEntity("Kept");
    Probe* own = AddComponent(entity);
    {
        StoredFormWriter form("Entity", 5, LabelTempThread);
        // One element is written but the count claims 100000, far more than the form's bytes can
        // hold.
        WriteStoredEntity(form, {own->GetInstanceId()}, false, 100000);
        ReportCapture reports;
        EXPECT_FALSE(ReadWrittenForm(*entity, form));
        EXPECT_EQ(reports.CountContaining({"component list", "stored count"}), 1u);
        ASSERT_EQ(entity->GetComponentCount(), 1u);
        EXPECT_EQ(entity->GetComponentAtIndex(0), own);
    }

    // A tree without the list and the name keeps both.
    entity->SetName("Kept");
    // The refused form also held the name "Stored", so the name is set again above and this part
    // doesn't depend on how far that read got.
    StoredFormWriter bare("Entity", 5, LabelTempThread);
    bare.Int("layer", 17);
    bare.Finish();
    EXPECT_TRUE(ReadWrittenForm(*entity, bare));
    EXPECT_EQ(entity->GetLayer(), 17);
    EXPECT_STREQ(entity->GetName(), "Kept");
    ASSERT_EQ(entity->GetComponentCount(), 1u);
}

// ---- By name from the entity's own write ---------------------------------------------------------

// The stored node at the path takes another name or type, as an older layout had it.
void RenameStored(StoredForm& stored, const char* path, const char* name)
{
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
    ASSERT_FALSE(node.IsEnd()) << path;
    // Only the tree's label changes. The node keeps its place and its bytes, so the fields after
    // it are still found.
    stored.tree.InternName(name, node.Node().fieldName);
}
// The bytes aren't converted, so the new type must have the size of the old one, as uint32 has for
// the int32 layer.
void RetypeStored(StoredForm& stored, const char* path, const char* type)
{
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
    ASSERT_FALSE(node.IsEnd()) << path;
    stored.tree.InternName(type, node.Node().typeName);
}

uint32_t ReadStored(NativeObject& object, StoredForm& stored, uint32_t flags = 0)
{
    ByteArrayReadProvider provider(stored.bytes);
    // Returns the position where reading stopped, not a success flag.
    return ReadObjectByName(object, stored.tree, provider, 0, stored.size, flags);
}

// Stores one inactive entity with two components before each test; the older-layout test then
// alters the tree, not the bytes. The source's components stay alive because the stored references
// resolve to them.
class EntityByNameTest : public EntityTransferTest {
protected:
    void SetUp() override
    {
        EntityTransferTest::SetUp();
        // The retyped layer needs this: a stored uint32 reaches the int32 field through a
        // registered conversion.
        StoredTypeConversions::RegisterAll();
        source = MakeEntity("Stored", false, 300);
        source->SetLayer(6);
        first = AddComponent(source);
        second = AddComponent<Quiet>(source);
        // Comes last, because the form holds the entity's values as they are at this moment.
        StoreObject(stored, *source);
    }
    void TearDown() override
    {
        // Renames are global. A leftover oldTag rename would break the unregistered half of the
        // older-layout test if it ran again in the same process.
        TransferRename::DestroyGlobal();
        StoredTypeConversions::Clear();
        EntityTransferTest::TearDown();
    }

    Entity* source = nullptr;
    Probe* first = nullptr;
    Quiet* second = nullptr;
    StoredForm stored;
};

TEST_F(EntityByNameTest, AnEntityReadsEveryStoredFieldBack)
{
    Entity* read = MakeEntity("Default");
    ReportCapture reports;
    // The list takes 28 bytes, the layer 4, the name 12, the tag and flag 3, so reading stops at
    // 47 of 48; the last byte is padding.
    EXPECT_EQ(ReadStored(*read, stored), stored.size - 1);  // the flag is the last byte read
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetLayer(), 6);
    EXPECT_EQ(read->GetTag(), 300);
    EXPECT_FALSE(read->IsActiveSelf());
    ASSERT_EQ(read->GetComponentCount(), 2u);
    EXPECT_EQ(read->GetComponentAtIndex(0), first);
    EXPECT_EQ(read->GetComponentAtIndex(1), second);
}

TEST_F(EntityByNameTest, AnOlderLayoutKeepsWhatItLacksFindsRenamesAndConverts)
{
    RenameStored(stored, "name", "title");  // a name the class has never had
    RenameStored(stored, "tag", "oldTag");
    RetypeStored(stored, "layer", CommonString::UInt32);

    // Its tag of 4 differs from the stored 300, which shows that the renamed field was passed
    // over.
    Entity* unregistered = MakeEntity("Default", true, 4);
    ReadStored(*unregistered, stored);
    EXPECT_STREQ(unregistered->GetName(), "Default");
    EXPECT_EQ(unregistered->GetTag(), 4);
    EXPECT_EQ(unregistered->GetLayer(), 6);  // stored as uint32, converted
    EXPECT_EQ(unregistered->GetComponentCount(), 2u);

    // Registered after the first read, so the same stored form is read without and then with the
    // rename.
    TransferRename::RegisterRenamedField("Entity", "oldTag", Entity::TagFieldName);
    Entity* renamed = MakeEntity("Default", true, 4);
    ReadStored(*renamed, stored);
    EXPECT_EQ(renamed->GetTag(), 300);
}

TEST_F(EntityByNameTest, UnderTheCopyFlagTheComponentListIsLeftOut)
{
    StoredForm copyForm;
    StoreObject(copyForm, *source, CopyFlags);
    EXPECT_TRUE(FieldTree::FindByPath(copyForm.tree.Root(), "components").IsEnd());
    Entity* read = MakeEntity("Default");
    // Stands for what a copy target already has; the tree holds no list, so the read must leave
    // this component in place.
    Quiet* kept = AddComponent<Quiet>(read);
    ReadStored(*read, copyForm, CopyFlags);
    EXPECT_STREQ(read->GetName(), "Stored");
    ASSERT_EQ(read->GetComponentCount(), 1u);
    EXPECT_EQ(read->GetComponentAtIndex(0), kept);
}

}  // namespace
