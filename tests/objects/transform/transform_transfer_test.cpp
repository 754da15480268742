/*
 * Writes a Transform into bytes through small stream contexts, reads it back in both byte orders,
 * damages the child count and remaps the references. LinkWriter and LinkReader add the reference
 * format to the fake streams, and both sides must agree on its 12 bytes, or later fields would be
 * read from the wrong place. WriteSample keeps the transforms it made in the fixture, and
 * ExpectSample compares against the latest set, so each comparison has to follow its own write.
 */
#include "objects/transform/transform_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "objects/object_ref.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "tests/core/containers/fake_transfer_contexts.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/support/report_capture.h"

// The stream contexts of these tests hold references in their in-memory form: the instance id
// in the first word and 8 zero bytes.

namespace {

class LinkWriter : public FakeStreamWriter {
public:
    explicit LinkWriter(bool bigEndian) : FakeStreamWriter(bigEndian) {}
    uint32_t Flags() const { return 0; }
    // Three words make 12 bytes, the size that the offsets in the tests below count on. The two
    // zero words read the same in either byte order.
    void WriteObjectRef(int32_t instanceId)
    {
        Write32(static_cast<uint32_t>(instanceId));
        Write32(0);
        Write32(0);
    }
};

class LinkReader : public FakeStreamReader {
public:
    explicit LinkReader(std::vector<uint8_t> data) : FakeStreamReader(std::move(data), LabelCoreRecords) {}
    uint32_t Flags() const { return 0; }
    void ReadObjectRef(int32_t& instanceId)
    {
        // Starts at 0, so a read that stores nothing yields id 0 and not a stray value.
        uint32_t word = 0;
        Read32(word);
        SkipLocalId();
        // The id travels as an unsigned word and is cast back, which lets negative ids survive the
        // trip.
        instanceId = static_cast<int32_t>(word);
    }
    // Swaps the id and nothing else; the 8 bytes after it are skipped without being looked at.
    void ReadObjectRefSwapped(int32_t& instanceId)
    {
        uint32_t word = 0;
        ReadSwapped32(word);
        SkipLocalId();
        instanceId = static_cast<int32_t>(word);
    }
    NativeObject* ResolveObjectRef(int32_t instanceId) { return ObjectRef::Dereference(instanceId); }

private:
    // Moves past the rest of the reference, so that the next field starts at the right byte.
    void SkipLocalId()
    {
        uint32_t skipped[2];
        ReadBytes(skipped, sizeof(skipped));
    }
};

class TransformTransferTest : public TransformTest {
protected:
    // A detached transform with a pose, two children and a parent, written to bytes.
    std::vector<uint8_t> WriteSample(bool bigEndian)
    {
        source = MakeComponent<Transform>();
        childA = MakeComponent<Transform>();
        childB = MakeComponent<Transform>();
        owner = MakeComponent<Transform>();
        // Has length 1 (four squares of 0.25), so even normalising would leave it equal for the
        // exact comparison.
        source->serializedRotation = Quaternionf(0.5f, -0.5f, 0.5f, 0.5f);
        source->serializedPosition = Vector3f(1.0f, 2.0f, 3.0f);
        source->serializedScale = Vector3f(4.0f, 5.0f, 6.0f);
        TransformTestAccess::Children(*source).PushBack(childA);
        TransformTestAccess::Children(*source).PushBack(childB);
        // Sets the upward link alone; owner does not list source as a child.
        TransformTestAccess::SetParent(*source, owner);
        LinkWriter writer(bigEndian);
        source->TransferFieldsWrite(writer);
        return writer.bytes;
    }
    void ExpectSample(Transform& read)
    {
        EXPECT_EQ(read.serializedRotation, source->serializedRotation);
        EXPECT_EQ(read.serializedPosition, source->serializedPosition);
        EXPECT_EQ(read.serializedScale, source->serializedScale);
        // Stops here on a wrong count, before the children are indexed.
        ASSERT_EQ(read.GetChildCount(), 2u);
        EXPECT_EQ(read.GetChild(0), childA);
        EXPECT_EQ(read.GetChild(1), childB);
        EXPECT_EQ(read.GetParent(), owner);
        // Reading fills the serialized fields and links but gives the transform no place in a
        // hierarchy.
        EXPECT_EQ(read.GetNodeRef().hierarchy, nullptr);
    }

    Transform* source = nullptr;
    Transform* childA = nullptr;
    Transform* childB = nullptr;
    Transform* owner = nullptr;
};

TEST_F(TransformTransferTest, NativeAndSwappedReadsRestoreTheWrittenFields)
{
    // Entity reference, 4 + 3 + 3 floats, count, two children, parent.
    const std::vector<uint8_t> native = WriteSample(false);
    // 92 bytes in total; the last 36 are the two children and the parent at 12 bytes each.
    EXPECT_EQ(native.size(), 12u + 40u + 4u + 3 * 12u);
    Transform* read = MakeComponent<Transform>();
    LinkReader reader(native);
    read->TransferFieldsRead(reader);
    EXPECT_FALSE(reader.failed);
    ExpectSample(*read);

    Transform* swapped = MakeComponent<Transform>();
    // This second write replaces source, the children and owner, so the native read had to be
    // checked before it.
    LinkReader swappedReader(WriteSample(true));
    swapped->TransferFieldsReadSwapped(swappedReader);
    EXPECT_FALSE(swappedReader.failed);
    ExpectSample(*swapped);
}

TEST_F(TransformTransferTest, AChildCountBeyondTheRemainingBytesFailsTheReadWithTheArrayUnchanged)
{
    std::vector<uint8_t> bytes = WriteSample(false);
    // The count follows the entity reference and the ten floats, at byte 52, with 36 bytes after
    // it.
    const size_t countOffset = 12u + 40u;
    // Three references would use up all 36 bytes and leave none for the parent; the second value
    // is the largest possible count. Both must fail before a child is stored.
    for (const uint32_t count : {3u, 0xffffffffu}) {
        std::memcpy(bytes.data() + countOffset, &count, 4);
        Transform* read = MakeComponent<Transform>();
        LinkReader reader(bytes);
        ReportCapture reports;
        read->TransferFieldsRead(reader);
        EXPECT_TRUE(reader.failed) << count;
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(read->GetChildCount(), 0u);
    }
}

TEST_F(TransformTransferTest, TheWriteTakesThePoseFromTheHierarchy)
{
    Transform* root = MakeTransform("root");
    root->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    // Shows that the field is stale after the setter, so the last check proves that the write
    // refreshed it.
    EXPECT_NE(root->serializedPosition, Vector3f(7.0f, 8.0f, 9.0f));
    LinkWriter writer(false);
    root->TransferFieldsWrite(writer);
    EXPECT_EQ(root->serializedPosition, Vector3f(7.0f, 8.0f, 9.0f));
}

// Maps each reference through a table and logs the meta flags it was given.
class LinkRemapper {
public:
    uint32_t Flags() const { return 0; }
    bool WritesBack() const { return true; }
    // Stops at the first match, so a new id is not mapped a second time. An id that is not in the
    // table stays as it is.
    void RemapObjectRef(int32_t& instanceId, uint32_t metaFlags)
    {
        metaFlagsSeen.push_back(metaFlags);
        for (const auto& [from, to] : table) {
            if (from == instanceId) {
                instanceId = to;
                return;
            }
        }
    }
    NativeObject* ResolveObjectRef(int32_t instanceId) { return ObjectRef::Dereference(instanceId); }

    std::vector<std::pair<int32_t, int32_t>> table;
    std::vector<uint32_t> metaFlagsSeen;
};

TEST_F(TransformTransferTest, TheRemapPassMapsChildrenThenTheParent)
{
    // The bytes are not needed; the call is made for the transforms it leaves in the fixture.
    WriteSample(false);
    Transform* replacementChild = MakeComponent<Transform>();
    Transform* replacementOwner = MakeComponent<Transform>();
    LinkRemapper remapper;
    // childA is left out on purpose, to check that an unlisted reference survives the pass.
    remapper.table = {{childB->GetInstanceId(), replacementChild->GetInstanceId()},
                      {owner->GetInstanceId(), replacementOwner->GetInstanceId()}};
    source->TransferFieldsRemap(remapper);
    // The entity reference (65) comes first, from the Component fields.
    EXPECT_EQ(remapper.metaFlagsSeen, (std::vector<uint32_t>{65, 65, 65, 1}));
    EXPECT_EQ(source->GetChild(0), childA);
    EXPECT_EQ(source->GetChild(1), replacementChild);
    EXPECT_EQ(source->GetParent(), replacementOwner);
}

}  // namespace
