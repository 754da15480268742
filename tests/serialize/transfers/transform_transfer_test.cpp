// The Transform's stored fields through the real contexts and its entry points: the field
// tree, the stream write and reads, stored child counts, the remap, the read by name from an
// older layout, and copies.

#include "objects/transform/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "serialize/field_meta_flags.h"
#include "serialize/remap_transfer.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_rename.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Builds one source Transform with a known pose, two children and a parent, sends it through each
// kind of transfer and compares the outcome with the source. ExpectPose and ExpectLinks are the
// checks shared by the stream, by-name and copy tests; OlderTransform writes a stored form by hand
// for the by-name reads, and LinkRemapper records which references a remap pass visits. The
// source's links are written through TransformTestAccess, so the tests look at the link fields
// themselves. Most expected offsets follow from the stored order: entity reference, pose, child
// count, children, parent.
class TransformSerializationTest : public WithClassTransfers<TransformTest> {
protected:
    void SetUp() override
    {
        WithClassTransfers::SetUp();
        // The older layout stores the rotation's w as a double, and reading it into a float field
        // depends on these conversions.
        StoredTypeConversions::RegisterAll();
        source = MakeComponent<Transform>();
        childA = MakeComponent<Transform>();
        childB = MakeComponent<Transform>();
        owner = MakeComponent<Transform>();
        // The squares add up to 1, so this is already a unit quaternion, and the single negative
        // component exposes a lost sign or a y exchanged with another component.
        source->serializedRotation = Quaternionf(0.5f, -0.5f, 0.5f, 0.5f);
        source->serializedPosition = Vector3f(1.0f, 2.0f, 3.0f);
        source->serializedScale = Vector3f(4.0f, 5.0f, 6.0f);
        // The order of the two pushes matters: ExpectLinks looks for childA at index 0 and childB
        // at index 1, and the remap test replaces only the second.
        TransformTestAccess::Children(*source).PushBack(childA);
        TransformTestAccess::Children(*source).PushBack(childB);
        TransformTestAccess::SetParent(*source, owner);
    }
    void TearDown() override
    {
        // The conversions are registered statically rather than in the fixture, so they are
        // cleared here to keep them from outlasting the test. The order mirrors SetUp in reverse.
        StoredTypeConversions::Clear();
        WithClassTransfers::TearDown();
    }

    void ExpectPose(const Transform& read) const
    {
        EXPECT_EQ(read.serializedRotation, source->serializedRotation);
        EXPECT_EQ(read.serializedPosition, source->serializedPosition);
        EXPECT_EQ(read.serializedScale, source->serializedScale);
    }
    // The links as read: the hierarchy is left alone.
    void ExpectLinks(const Transform& read) const
    {
        // Guards the indexed GetChild calls below. A failing ASSERT leaves only this helper; the
        // calling test carries on.
        ASSERT_EQ(read.GetChildCount(), 2u);
        EXPECT_EQ(read.GetChild(0), childA);
        EXPECT_EQ(read.GetChild(1), childB);
        EXPECT_EQ(read.GetParent(), owner);
        EXPECT_EQ(read.GetNodeRef().hierarchy, nullptr);
    }
    // Each call returns its own vector, so a test can patch the bytes without changing the source.
    std::vector<uint8_t> Written() const
    {
        BoundWriter writer;
        source->TransferWrite(writer.transfer);
        return writer.Complete();
    }

    Transform* source = nullptr;
    Transform* childA = nullptr;
    Transform* childB = nullptr;
    Transform* owner = nullptr;
};

TEST_F(TransformSerializationTest, TheFieldTreeDescribesThePoseAndTheLinks)
{
    FieldTree tree(Label75);
    FieldTree::BuildForObject(*source, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FieldName(), CommonString::Root);
    EXPECT_STREQ(root.TypeName(), "Transform");
    // The children vector has no fixed size, so both it and the root that contains it report -1.
    EXPECT_EQ(root.Node().byteSize, -1);

    struct Expected {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    // The rows are samples, not the whole tree. A dotted path descends one node name at a time, so
    // children.array.data.local_id reaches the 8-byte member inside a 12-byte reference.
    for (const Expected& field : {
             Expected{"entity", "ObjectRef<Entity>", 12, 65},
             Expected{"localRotation", "Quaternionf", 16, 0x200000},
             Expected{"localRotation.w", "float", 4, 0x200000},
             Expected{"localPosition", "Vector3f", 12, 0x200000},
             Expected{"localScale.z", "float", 4, 0x200000},
             Expected{"children", "vector", -1, 65},
             Expected{"children.array.data", "ObjectRef<Transform>", 12, 65},
             Expected{"children.array.data.local_id", "int64", 8, 65},
             Expected{"parent", "ObjectRef<Transform>", 12, 1},
         }) {
        const FieldTreeIterator node = FieldTree::FindByPath(root, field.path);
        // Stops before an end iterator would be dereferenced below; the streamed path tells which
        // row failed.
        ASSERT_FALSE(node.IsEnd()) << field.path;
        EXPECT_STREQ(node.TypeName(), field.type) << field.path;
        EXPECT_EQ(node.Node().byteSize, field.byteSize) << field.path;
        EXPECT_EQ(node.Node().metaFlags, field.metaFlags) << field.path;
    }
    // The expected offset is measured on the live object, so it follows the class when its members
    // move.
    EXPECT_EQ(FieldTree::FindByPath(root, "localPosition").ByteOffset(),
              int32_t(reinterpret_cast<uint8_t*>(&source->serializedPosition) - reinterpret_cast<uint8_t*>(source)));

    FieldTree copying(Label75);
    FieldTree::BuildForObject(*source, copying, FlagBits(TransferFlags::CopyingBetweenObjects));
    EXPECT_TRUE(FieldTree::FindByPath(copying.Root(), "entity").IsEnd());
    EXPECT_TRUE(FieldTree::FindByPath(copying.Root(), "children").IsEnd());
    EXPECT_TRUE(FieldTree::FindByPath(copying.Root(), "parent").IsEnd());
    // With the three links gone, only the 4 + 3 + 3 floats of the pose remain: 10 * 4 = 40 bytes.
    // No vector is left, so the root has a fixed size again.
    EXPECT_EQ(copying.Root().Node().byteSize, 40);
}

TEST_F(TransformSerializationTest, StreamReadsInBothByteOrdersRestoreTheWrittenFields)
{
    StoredForm stored;
    StoreObject(stored, *source);
    // Entity reference, 4 + 3 + 3 floats, count, two children, parent.
    ASSERT_EQ(stored.size, 12u + 40u + 4u + 3 * 12u);

    Transform* read = MakeComponent<Transform>();
    {
        // Cut to the object's own size, so that the End check below means that the read stopped
        // exactly at the last stored byte.
        std::vector<uint8_t> bytes(stored.bytes.begin(), stored.bytes.begin() + stored.size);
        BoundReader reader(bytes, 0, read->GetMemoryLabel());
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), stored.size);
    }
    ExpectPose(*read);
    ExpectLinks(*read);

    // The same stream in big-endian order: every 32-bit word reversed, local ids are zero.
    std::vector<uint8_t> swapped(stored.bytes.begin(), stored.bytes.begin() + stored.size);
    // The size, 92 bytes, is a multiple of 4, so the last word ends exactly at the end of the
    // vector. Reversing word by word is right for the 8-byte local ids only because they are zero:
    // a nonzero one would also need its two halves exchanged.
    for (size_t offset = 0; offset < swapped.size(); offset += 4)
        std::reverse(swapped.begin() + long(offset), swapped.begin() + long(offset) + 4);
    Transform* readSwapped = MakeComponent<Transform>();
    BoundReader reader(swapped, 0, readSwapped->GetMemoryLabel());
    readSwapped->TransferReadSwapped(reader.transfer);
    EXPECT_FALSE(reader.transfer.reader.HasError());
    ExpectPose(*readSwapped);
    ExpectLinks(*readSwapped);
}

TEST_F(TransformSerializationTest, ByNameEveryFieldComesBack)
{
    StoredForm stored;
    StoreObject(stored, *source);
    Transform* read = MakeComponent<Transform>();
    read->Reset();
    ByteArrayReadProvider provider(stored.bytes);
    // Has to exist before the read in order to count what the read reports.
    ReportCapture reports;
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    EXPECT_EQ(reports.Count(), 0u);
    ExpectPose(*read);
    ExpectLinks(*read);
    EXPECT_EQ(read->GetNodeRef().hierarchy, nullptr);
}

// A Transform as an older version stored it: no scale, the position under its former name, the
// rotation's w as a double, and the parent before the children.
struct OlderTransform {
    Vector3f position{1.0f, 2.0f, 3.0f};
    double w = 1.0;
    int32_t parentId = 0;
    std::vector<int32_t> childIds;

    void Write(StoredFormWriter& form) const
    {
        form.Begin("m_Position", "Vector3f");
        form.Float("x", position.x);
        form.Float("y", position.y);
        form.Float("z", position.z);
        form.End();
        // x, y and z of 0 with w of 1 make the identity rotation, which the older-layout test
        // expects back.
        form.Begin("localRotation", "Quaternionf");
        for (const char* name : {"x", "y", "z"})
            form.Float(name, 0.0f);
        // Passed by address with its size of 8 bytes. The name matches a current field whose type
        // is float, and that difference is what makes the read convert the value.
        form.Scalar("w", CommonString::Double, &w, 8);
        form.End();
        // The closing 1 here and the 65 of the children are the same numbers that the field tree
        // test expects as meta flags of these two fields.
        form.Ref("parent", "ObjectRef<Transform>", parentId, 1);
        form.Sequence(
            "children", CommonString::Vector, uint32_t(childIds.size()),
            [&](StoredFormWriter& writer, uint32_t index) {
                writer.Ref(CommonString::Data, "ObjectRef<Transform>", childIds[index]);
            },
            65);
        form.Finish();
    }
};

TEST_F(TransformSerializationTest, AnOlderLayoutReadsWhatItHasAndKeepsTheRest)
{
    OlderTransform older;
    older.parentId = owner->GetInstanceId();
    older.childIds = {childB->GetInstanceId()};
    StoredFormWriter form("Transform", 0, LabelTempThread);
    older.Write(form);

    // The pass without the rename has to run first: the registration is global and would still be
    // in force for a later pass.
    for (const bool registered : {false, true}) {
        if (registered)
            TransferRename::RegisterRenamedField("Transform", "m_Position", "localPosition");
        Transform* read = MakeComponent<Transform>();
        read->Reset();
        // Neither the default nor the stored position, so the outcomes can be told apart: without
        // the rename the nines stay, with it the field becomes (1, 2, 3).
        read->serializedPosition = Vector3f(9.0f, 9.0f, 9.0f);
        ReportCapture reports;
        // A stored field with no counterpart and a current field that is not stored are both
        // accepted: the read succeeds and reports nothing, even in the pass where m_Position goes
        // unmatched.
        EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*read, form));
        EXPECT_EQ(reports.Count(), 0u);
        EXPECT_EQ(read->serializedPosition, registered ? older.position : Vector3f(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(read->serializedScale, Vector3f(1.0f, 1.0f, 1.0f));  // the default stays
        EXPECT_EQ(read->serializedRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));  // w converted from double
        EXPECT_EQ(read->GetParent(), owner);
        ASSERT_EQ(read->GetChildCount(), 1u);
        EXPECT_EQ(read->GetChild(0), childB);
        EXPECT_EQ(read->GetEntity(), nullptr);  // no owner stored: it stays as it was
    }
}

TEST_F(TransformSerializationTest, ARenameForAClassTreeReachesTheDerivedClasses)
{
    OlderTransform older;
    StoredFormWriter form("Transform", 0, LabelTempThread);
    older.Write(form);
    // Registered on the base class only. The two checks below show that it covers Transform, which
    // derives from Component, and does not spill over to Entity.
    TransferRename::RegisterRenamedFieldForClassTree("Component", "m_Position", "localPosition");
    EXPECT_TRUE(TransferRename::Global()->IsFormerName("Transform", "localPosition", "m_Position"));
    EXPECT_FALSE(TransferRename::Global()->IsFormerName("Entity", "localPosition", "m_Position"));
    // An unknown class name has to be tolerated: the rename registered above must still take
    // effect in the read that follows.
    TransferRename::RegisterRenamedFieldForClassTree("NoSuchClass", "a", "b");

    Transform* read = MakeComponent<Transform>();
    TransferTestSupport::ReadWrittenForm(*read, form);
    EXPECT_EQ(read->serializedPosition, older.position);
}

TEST_F(TransformSerializationTest, ANegativeOrOversizedStoredChildCountIsRefused)
{
    StoredForm stored;
    StoreObject(stored, *source);
    // The child count follows the 12-byte entity reference and the 40-byte pose, at offset 52.
    const uint32_t countOffset = 12u + 40u;
    // The largest positive 32-bit signed value, then the pattern that reads as -1 when signed.
    // Both passes patch the same buffer, and nothing but the count is altered.
    for (const uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::memcpy(stored.bytes.Data() + countOffset, &count, 4);
        Transform* read = MakeComponent<Transform>();
        ByteArrayReadProvider provider(stored.bytes);
        ReportCapture reports;
        ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
        // Exactly one report for each bad count, and no child may have been added by the time the
        // read gives up.
        EXPECT_EQ(reports.Count(), 1u) << count;
        EXPECT_EQ(read->GetChildCount(), 0u) << count;
    }
}

TEST_F(TransformSerializationTest, ACopyTakesThePoseAndKeepsTheDestinationsLinks)
{
    Transform* destination = MakeComponent<Transform>();
    Transform* otherChild = MakeComponent<Transform>();
    // Both ends of this link are set by hand, because the copy is expected to leave the
    // destination's child list as it was.
    TransformTestAccess::Children(*destination).PushBack(otherChild);
    TransformTestAccess::SetParent(*otherChild, destination);
    EXPECT_TRUE(CopySerializedState(*source, *destination));
    ExpectPose(*destination);
    ASSERT_EQ(destination->GetChildCount(), 1u);
    EXPECT_EQ(destination->GetChild(0), otherChild);
    // The source has a parent while the destination has none, so a null here shows that the copy
    // did not carry the parent over.
    EXPECT_EQ(destination->GetParent(), nullptr);
}

// The count's bound takes in the parent reference after the children: a count the children
// could fit but the parent then could not fails the read before the array is touched.
TEST_F(TransformSerializationTest, AChildCountBeyondTheRemainingBytesFailsTheReadWithTheArrayUnchanged)
{
    std::vector<uint8_t> bytes = Written();
    const size_t countOffset = 12u + 40u;
    // After the count, 92 - 56 = 36 bytes remain. Three children of 12 bytes would use up all of
    // them and leave nothing for the 12-byte parent, so 3 is the smallest count that must fail;
    // the second value is far out of range.
    for (const uint32_t count : {3u, 0xffffffffu}) {
        std::memcpy(bytes.data() + countOffset, &count, 4);
        Transform* read = MakeComponent<Transform>();
        BoundReader reader(bytes, 0, read->GetMemoryLabel());
        ReportCapture reports;
        read->TransferRead(reader.transfer);
        EXPECT_TRUE(reader.transfer.reader.HasError()) << count;
        // Matches fragments of the report's text, so rewording that message means changing this
        // line too.
        EXPECT_EQ(reports.CountContaining({"child list", "stored count"}), 1u) << count;
        EXPECT_EQ(read->GetChildCount(), 0u) << count;
    }
}

TEST_F(TransformSerializationTest, TheWriteTakesThePoseFromTheHierarchy)
{
    Transform* root = MakeTransform("root");
    root->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    // Setting the local position does not touch the serialized field, which stays stale until a
    // write.
    EXPECT_NE(root->serializedPosition, Vector3f(7.0f, 8.0f, 9.0f));
    BoundWriter writer;
    root->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // The write also refreshes the field on the object itself, not just the bytes it puts out.
    EXPECT_EQ(root->serializedPosition, Vector3f(7.0f, 8.0f, 9.0f));
    // The position follows the entity reference and the four rotation floats.
    float x = 0.0f;
    std::memcpy(&x, bytes.data() + 12 + 16, 4);
    EXPECT_EQ(x, 7.0f);
}

// Maps each reference through a table and logs the meta flags it was given.
class LinkRemapper : public RemapFunctor {
public:
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        // Logged before the lookup, so references without a table entry are counted as well.
        metaFlagsSeen.push_back(metaFlags);
        // The first matching pair wins, and an id found in no pair is returned unchanged.
        for (const auto& [from, to] : table) {
            if (from == instanceId)
                return to;
        }
        return instanceId;
    }

    std::vector<std::pair<int32_t, int32_t>> table;
    std::vector<uint32_t> metaFlagsSeen;
};

TEST_F(TransformSerializationTest, TheRemapPassMapsChildrenThenTheParent)
{
    Transform* replacementChild = MakeComponent<Transform>();
    Transform* replacementOwner = MakeComponent<Transform>();
    LinkRemapper remapper;
    remapper.table = {{childB->GetInstanceId(), replacementChild->GetInstanceId()},
                      {owner->GetInstanceId(), replacementOwner->GetInstanceId()}};
    RemapTransfer transfer(0, true);
    transfer.SetFunctor(&remapper);
    // Expected are four calls in stored order: the entity reference, childA, childB, then the
    // parent with its different flags.
    source->TransferRemap(transfer);
    // The entity reference (65) comes first, from the Component fields.
    EXPECT_EQ(remapper.metaFlagsSeen, (std::vector<uint32_t>{65, 65, 65, 1}));
    // childA has no entry in the table, so it has to come through the pass unchanged.
    EXPECT_EQ(source->GetChild(0), childA);
    EXPECT_EQ(source->GetChild(1), replacementChild);
    EXPECT_EQ(source->GetParent(), replacementOwner);

    // Copies leave the links out of the remap as well.
    LinkRemapper copying;
    // No table is needed, since the functor should not be called at all: the empty log covers the
    // entity reference as well as the children and the parent.
    RemapTransfer copyTransfer(FlagBits(TransferFlags::CopyingBetweenObjects), true);
    copyTransfer.SetFunctor(&copying);
    source->TransferRemap(copyTransfer);
    EXPECT_TRUE(copying.metaFlagsSeen.empty());
}

}  // namespace
