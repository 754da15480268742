// The field-tree builder over the transfer routines of real classes: one-byte members and
// their alignment, strings, value transfers, Vector3f and Entity, and the byte offsets the
// builder records.

#include <gtest/gtest.h>

#include <string>

#include "core/containers/core_string.h"
#include "core/transfer/value_transfers.h"
#include "math/vector3.h"
#include "objects/entity.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/field_tree_builder.h"
#include "tests/objects/entity_test_support.h"
#include "tests/serialize/field_tree_test_support.h"

namespace {

// Builds field trees from small local records and from real entities, then checks the nodes that
// result. A builder opens a root with BeginField, transfer routines add members below it, and a
// matching EndField closes each level; the tests then walk the tree by path or by sibling. Sizes,
// alignment marks and variable size show up on the enclosing nodes, while byte offsets depend on
// the object range handed to the builder. Each test makes its own trees, so no state passes
// between them.
struct OneByteRecord {
    uint32_t before = 0;
    uint8_t flag = 0;
};

// The root of a build of OneByteRecord: a u8 member followed by Align.
void BuildOneByte(FieldTree& tree, OneByteRecord& record)
{
    // The address and size of the record form the range against which member addresses become byte
    // offsets.
    FieldTreeBuilder builder(tree, 0, &record, sizeof(record));
    builder.BeginField(CommonString::Root, "OneByteRecord", &record, 0);
    OneByteMember::TransferFieldTree(builder, record.flag, "flag", TransferName::UnsignedByteType);
    // Must follow the member directly: the alignment mark lands on the node just built.
    builder.Align();
    builder.EndField();
    // With the root closed no field is left open; a missing EndField would leave the builder
    // standing on a node.
    EXPECT_TRUE(builder.current.IsEnd());
}

// Puts a fixed-size member after a variable-size one, so that the tests can see both how the
// string affects the root and how the next sibling is reached.
struct StringRecord {
    CoreString name;
    int32_t count = 0;
};

// Builds the root with name and count below it. Several tests use this tree as their baseline, so
// a change in its fields or their order affects the comparisons as well.
void BuildString(FieldTree& tree, StringRecord& record)
{
    FieldTreeBuilder builder(tree, 0, &record, sizeof(record));
    builder.BeginField(CommonString::Root, "StringRecord", &record, 0);
    builder.TransferStringField(record.name, "name", 0);
    Int32Value::TransferFieldTree(builder, record.count, "count", 0);
    builder.EndField();
}

TEST_F(FieldTreeTest, AnAlignedOneByteMemberMarksTheMemberAndTheRootButNotTheSize)
{
    FieldTree tree(Label75);
    OneByteRecord record;
    BuildOneByte(tree, record);

    ASSERT_EQ(tree.nodes.Size(), 2u);
    const FieldTreeIterator root = tree.Root();
    const FieldTreeIterator member = root.FirstChild();
    // The member carries the alignment bit 0x4000 itself, while the root gets 0x8000 for having an
    // aligned node below it. The size stays 1 on both, as padding is not counted.
    EXPECT_EQ(member.Node().metaFlags, 0x4000u);
    EXPECT_EQ(member.Node().byteSize, 1);
    EXPECT_EQ(root.Node().metaFlags, 0x8000u);
    EXPECT_EQ(root.Node().byteSize, 1);
    EXPECT_STREQ(member.FieldName(), "flag");
    EXPECT_EQ(member.TypeName(), CommonString::UInt8);
    // Index in build order; the member's byte offset inside the record.
    EXPECT_EQ(root.Node().index, 0);
    EXPECT_EQ(member.Node().index, 1);
    EXPECT_EQ(root.ByteOffset(), 0);
    // The field named before takes up the first four bytes but has no node, so flag is node 1 yet
    // sits at byte 4.
    EXPECT_EQ(member.ByteOffset(), int32_t(offsetof(OneByteRecord, flag)));
}

TEST_F(FieldTreeTest, AStringMemberMakesTheRootVariableAndAlignsInsideTheString)
{
    FieldTree tree(Label75);
    StringRecord record;
    BuildString(tree, record);

    const FieldTreeIterator root = tree.Root();
    // One member without a fixed size is enough: the root becomes -1 even though count adds a
    // known 4 bytes.
    EXPECT_EQ(root.Node().byteSize, -1);
    EXPECT_EQ(root.Node().metaFlags & 0x8000u, 0x8000u);

    const FieldTreeIterator name = FieldTree::FindByPath(root, "name");
    ASSERT_FALSE(name.IsEnd());
    EXPECT_EQ(name.TypeName(), CommonString::String);
    EXPECT_EQ(name.Node().byteSize, -1);
    // The string has 0x8000 but not 0x4000, because the alignment belongs to the array node inside
    // it.
    EXPECT_EQ(name.Node().metaFlags, 0x8000u);

    const FieldTreeIterator array = FieldTree::FindByPath(root, "name.array");
    ASSERT_FALSE(array.IsEnd());
    EXPECT_EQ(array.Node().isArray, 1);
    // 0x4001 is the alignment bit 0x4000 together with the array's own 0x1.
    EXPECT_EQ(array.Node().metaFlags, 0x4001u);
    EXPECT_EQ(FieldTree::FindByPath(root, "name.array.size").Node().byteSize, 4);
    const FieldTreeIterator data = FieldTree::FindByPath(root, "name.array.data");
    EXPECT_EQ(data.TypeName(), CommonString::Char);
    EXPECT_EQ(data.Node().byteSize, 1);
    // The string's content inherits the array's meta flag 0x1.
    EXPECT_EQ(data.Node().metaFlags, 0x1u);

    // Moves past the whole subtree of name, so the array, size and data nodes are not visited on
    // the way.
    const FieldTreeIterator count = name.NextSibling();
    EXPECT_STREQ(count.FieldName(), "count");
    EXPECT_EQ(count.Node().byteSize, 4);
    EXPECT_EQ(count.ByteOffset(), int32_t(offsetof(StringRecord, count)));
    EXPECT_TRUE(count.NextSibling().IsEnd());
    EXPECT_EQ(count.Parent(), root);
}

// Equality is structural: the trees compared here are separate objects, and their nodes are
// matched from the roots down.
TEST_F(FieldTreeTest, TwoBuildsFromOneObjectCompareEqualAndCopiesToo)
{
    StringRecord record;
    FieldTree first(Label75);
    FieldTree second(Label75);
    BuildString(first, record);
    BuildString(second, record);
    EXPECT_TRUE(FieldTree::Equal(first.Root(), second.Root()));

    FieldTree copy(first);
    EXPECT_TRUE(FieldTree::Equal(copy.Root(), first.Root()));
    // The offsets are kept in a table of their own beside the nodes, so the copy's table is
    // checked as well.
    EXPECT_EQ(copy.byteOffsets.Size(), first.byteOffsets.Size());
    EXPECT_STREQ(FieldTree::FindByPath(copy.Root(), "count").FieldName(), "count");
}

// Changes one property of the count node at a time and compares with an untouched tree, then
// checks a tree that lacks count and one in which it is renamed.
TEST_F(FieldTreeTest, ComparisonIgnoresIndexAndMetaFlagOneButNotAlignment)
{
    StringRecord record;
    FieldTree base(Label75);
    BuildString(base, record);
    struct Case {
        const char* what;
        // A plain function pointer suffices, since the lambdas in the table capture nothing.
        void (*change)(FieldTreeNode&);
        bool equal;
    };
    // The first three changes must go unnoticed and the last three must be seen. The two metaFlags
    // rows show that the flags are compared in part: flipping 0x1 is ignored, flipping 0x4000 is
    // not.
    const Case cases[] = {
        {"index", [](FieldTreeNode& node) { node.index = 40; }, true},
        {"meta 0x1", [](FieldTreeNode& node) { node.metaFlags ^= 0x1; }, true},
        {"is-array", [](FieldTreeNode& node) { node.isArray ^= 1; }, true},
        {"meta 0x4000", [](FieldTreeNode& node) { node.metaFlags ^= 0x4000; }, false},
        {"byte size", [](FieldTreeNode& node) { node.byteSize = 8; }, false},
        {"version", [](FieldTreeNode& node) { node.version = 2; }, false},
    };
    for (const Case& testCase : cases) {
        // A new copy for each case keeps the changes from adding up and leaves base as it was.
        FieldTree changed(base);
        testCase.change(FieldTree::FindByPath(changed.Root(), "count").Node());
        EXPECT_EQ(FieldTree::Equal(base.Root(), changed.Root()), testCase.equal) << testCase.what;
    }

    // A missing or renamed member makes the trees differ.
    FieldTree fewer(Label75);
    {
        FieldTreeBuilder builder(fewer, 0, nullptr, 0);
        builder.BeginField(CommonString::Root, "StringRecord", nullptr, 0);
        builder.TransferStringField(record.name, "name", 0);
        builder.EndField();
    }
    EXPECT_FALSE(FieldTree::Equal(base.Root(), fewer.Root()));
    FieldTree renamed(base);
    // InternName stores the name and writes its offset into the second argument; passing the
    // node's own fieldName therefore renames the node in place.
    renamed.InternName("amount", FieldTree::FindByPath(renamed.Root(), "count").Node().fieldName);
    EXPECT_FALSE(FieldTree::Equal(base.Root(), renamed.Root()));
}

// The same two members are built with and without the flag; 0x1000 is the meta flag that marks the
// first of them.
TEST_F(FieldTreeTest, MarkedNodesLoseTheirIndexOnlyWhenTheBuildAsks)
{
    for (const uint32_t flags : {0u, FlagBits(TransferFlags::UnindexMarkedNodes)}) {
        FieldTree tree(Label75);
        FieldTreeBuilder builder(tree, flags, nullptr, 0);
        builder.BeginField(CommonString::Root, "Record", nullptr, 0);
        builder.BeginField("marked", CommonString::Int32, nullptr, 0x1000);
        // No value transfer runs here, so the size has to be given by hand while the field is
        // still open.
        builder.SetByteSize(4);
        builder.EndField();
        builder.BeginField("plain", CommonString::Int32, nullptr, 0);
        builder.SetByteSize(4);
        builder.EndField();
        builder.EndField();
        const FieldTreeIterator marked = tree.Root().FirstChild();
        EXPECT_EQ(marked.Node().index, flags != 0 ? -1 : 1) << flags;
        // An unindexed node uses up no number. Without the flag the order is root 0, marked 1,
        // plain 2; with it, root 0, marked -1, plain 1.
        EXPECT_EQ(marked.NextSibling().Node().index, flags != 0 ? 1 : 2) << flags;
        // The two members of 4 bytes add up to 8, whether or not the marked one has an index.
        EXPECT_EQ(tree.Root().Node().byteSize, 8);
        // No object range: no offsets recorded.
        EXPECT_EQ(marked.ByteOffset(), -1);
    }
}

TEST_F(FieldTreeTest, OffsetsInsideTheSecondRangeCarryBit31AndOthersStayUnrecorded)
{
    // Three places for a member: native is the builder's first range, script becomes the second,
    // and elsewhere belongs to neither.
    struct Native {
        int32_t a = 0;
    } native;
    struct ScriptSide {
        int32_t pad = 0;
        int32_t b = 0;
    } script;
    int32_t elsewhere = 0;
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, &native, sizeof(native));
    builder.SetSecondRange(&script, sizeof(script));
    builder.BeginField(CommonString::Root, "Behaviour", &native, 0);
    Int32Value::TransferFieldTree(builder, native.a, "a", 0);
    Int32Value::TransferFieldTree(builder, script.b, "b", 0);
    Int32Value::TransferFieldTree(builder, elsewhere, "c", 0);
    builder.EndField();

    const FieldTreeIterator a = tree.Root().FirstChild();
    EXPECT_EQ(a.ByteOffset(), 0);
    // b lies 4 bytes into script, after pad, so its offset is 0x80000000 | 4. As an int32_t that
    // is negative, so a negative offset alone does not mean unrecorded; only -1 does.
    EXPECT_EQ(uint32_t(a.NextSibling().ByteOffset()), 0x80000004u);
    EXPECT_EQ(a.NextSibling().NextSibling().ByteOffset(), -1);
    // Beyond the array: -1.
    EXPECT_EQ((FieldTreeIterator{&tree, 40}).ByteOffset(), -1);
}

// Checks what the value transfers add below a field: an int array inside a field opened by hand,
// and a hash that opens its own.
TEST_F(FieldTreeTest, ValueTransfersBuildTheirArraysAndRecords)
{
    struct Values {
        DynamicArray<int32_t> numbers{LabelCoreRecords};
        Hash128 hash;
    } values;
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, &values, sizeof(values));
    builder.BeginField(CommonString::Root, "Values", &values, 0);
    // IntArray builds the array level but not the field around it, so the caller has to open and
    // close numbers itself.
    builder.BeginField("numbers", TransferName::SequenceType, &values.numbers, 0);
    IntArray::TransferFieldTree(builder, &values.numbers, 0);
    builder.EndField();
    Hash128Value::TransferFieldTree(builder, values.hash, "hash", 0);
    builder.EndField();

    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().byteSize, -1);
    const FieldTreeIterator array = FieldTree::FindByPath(root, "numbers.array");
    ASSERT_FALSE(array.IsEnd());
    EXPECT_EQ(array.Node().isArray, 1);
    // The size node has no member of its own in the record, so it carries the offset of the
    // container.
    EXPECT_EQ(FieldTree::FindByPath(array, "size").ByteOffset(), int32_t(offsetof(Values, numbers)));
    EXPECT_EQ(FieldTree::FindByPath(array, "data").TypeName(), CommonString::Int32);

    const FieldTreeIterator hash = FieldTree::FindByPath(root, "hash");
    ASSERT_FALSE(hash.IsEnd());
    EXPECT_EQ(hash.Node().byteSize, 16);
    EXPECT_FALSE(FieldTree::FindByPath(root, "hash.byte15").IsEnd());
    // The hash is laid out as single bytes, so the last one, byte15, lies 15 bytes after the start
    // of the hash and completes the 16.
    EXPECT_EQ(FieldTree::FindByPath(root, "hash.byte15").ByteOffset(), int32_t(offsetof(Values, hash) + 15));
}

// Null pointers suffice throughout, because the layout of these fields comes from the routines
// called and not from any data.
TEST_F(FieldTreeTest, FieldRoutinesLayOutByteArraysStringArraysAndTypelessData)
{
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    builder.BeginField(CommonString::Root, "Record", nullptr, 0);
    builder.BeginField("bytes", "vector", nullptr, 0);
    builder.TransferByteArray(nullptr);
    builder.EndField();
    builder.BeginField("names", "vector", nullptr, 0);
    builder.TransferStringArray(nullptr, 0);
    builder.EndField();
    builder.BeginTypelessData("blob", nullptr, 0x2);
    builder.EndField();

    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(FieldTree::FindByPath(root, "bytes.array.data").TypeName(), CommonString::UInt8);
    // The alignment mark sits on the array level, as it does for a string, and not on the field
    // around it.
    EXPECT_EQ(FieldTree::FindByPath(root, "bytes.array").Node().metaFlags, 0x4000u);
    const FieldTreeIterator element = FieldTree::FindByPath(root, "names.array.data");
    EXPECT_EQ(element.TypeName(), CommonString::String);
    // An element of the array is a full string with an array of its own, hence the second array
    // step in the path.
    EXPECT_EQ(FieldTree::FindByPath(element, "array.data").TypeName(), CommonString::Char);
    const FieldTreeIterator blob = FieldTree::FindByPath(root, "blob");
    EXPECT_EQ(blob.TypeName(), CommonString::TypelessData);
    // Typeless data is itself the array node: size and data hang directly below blob, without the
    // array level that bytes and names have.
    EXPECT_EQ(blob.Node().isArray, 1);
    // 0x4002 is the flag 0x2 passed in plus the alignment bit. The data node below inherits the
    // 0x2 but not the alignment.
    EXPECT_EQ(blob.Node().metaFlags, 0x4002u);
    EXPECT_EQ(FieldTree::FindByPath(blob, "size").Node().byteSize, 4);
    EXPECT_EQ(FieldTree::FindByPath(blob, "data").Node().metaFlags, 0x2u);
    EXPECT_EQ(root.Node().metaFlags, 0x8000u);
}

// Sends just the vector of a larger record through the field visitor, so that offsets inside the
// record can be told apart from offsets inside the vector.
TEST_F(FieldTreeTest, AVector3fIsATwelveByteMathsValue)
{
    struct Holder {
        int32_t id = 0;
        Vector3f position;
    } holder;
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, &holder, sizeof(holder));
    builder.BeginField(CommonString::Root, "Holder", &holder, 0);
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder>{builder}.Record("position", holder.position);
    builder.EndField();

    const FieldTreeIterator position = FieldTree::FindByPath(tree.Root(), "position");
    EXPECT_EQ(position.Node().byteSize, 12);
    EXPECT_EQ(position.Node().metaFlags, FieldList::MathsValueMetaFlag);
    const char* const names[] = {"x", "y", "z"};
    FieldTreeIterator component = position.FirstChild();
    // The iterator moves on together with the index, so after z it must stand at the end; a fourth
    // component would fail the check after the loop.
    for (int index = 0; index < 3; ++index, component = component.NextSibling()) {
        ASSERT_FALSE(component.IsEnd());
        EXPECT_STREQ(component.FieldName(), names[index]);
        EXPECT_EQ(component.Node().byteSize, 4);
        // The vector's flag is inherited; the offsets are those of the members.
        EXPECT_EQ(component.Node().metaFlags, FieldList::MathsValueMetaFlag);
        // Offsets count from the start of holder, not of the vector: if position begins at byte 4,
        // then x, y and z are at 4, 8 and 12.
        EXPECT_EQ(component.ByteOffset(), int32_t(offsetof(Holder, position) + 4 * index));
    }
    EXPECT_TRUE(component.IsEnd());
    // The root counts only its members: id has no node here.
    EXPECT_EQ(tree.Root().Node().byteSize, 12);
}

// Adds nothing to the entity fixture but gives these tests a suite name of their own.
class EntityFieldTreeTest : public EntityTest {};

// The flags reach the field list through the builder alone, so this is where a caller chooses
// which fields the tree will hold.
void BuildEntityTree(FieldTree& tree, Entity* entity, uint32_t flags)
{
    FieldTreeBuilder builder(tree, flags, entity, sizeof(Entity));
    builder.BeginField(CommonString::Root, "Entity", entity, 0);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *entity, builder);
    builder.EndField();
}

// Builds the tree of one entity with flags 0 twice, which must give equal trees, and once as for a
// copy, which must differ by the missing components.
TEST_F(EntityFieldTreeTest, AnEntityTreeHoldsItsFieldsAndLeavesComponentsOutWhenCopying)
{
    Entity* entity = MakeEntity("Player");
    AddComponent(entity);
    FieldTree tree(Label75);
    BuildEntityTree(tree, entity, 0);

    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().version, Entity::ClassVersion);
    EXPECT_EQ(root.Node().byteSize, -1);
    const FieldTreeIterator components = FieldTree::FindByPath(root, "components");
    ASSERT_FALSE(components.IsEnd());
    // 65 is 0x40 | 0x1; 0x40 is the flag of owned references that dependency walks follow.
    EXPECT_EQ(components.Node().metaFlags, 65u);
    const FieldTreeIterator reference = FieldTree::FindByPath(root, "components.array.data.component");
    ASSERT_FALSE(reference.IsEnd());
    // The 12 bytes are a 4-byte file index and the 8-byte local_id, the same size a reference
    // takes in the stream.
    EXPECT_EQ(reference.Node().byteSize, 12);
    EXPECT_STREQ(reference.TypeName(), Entity::ComponentReferenceType);
    EXPECT_EQ(FieldTree::FindByPath(reference, "local_id").Node().byteSize, 8);
    EXPECT_EQ(FieldTree::FindByPath(root, "tag").Node().byteSize, 2);
    // The mask tests the alignment bit alone, so other flags on this field do not matter here.
    EXPECT_EQ(FieldTree::FindByPath(root, "isActiveSelf").Node().metaFlags & 0x4000u, 0x4000u);
    // Pins the order of the fields: name comes directly after layer, as it does in the stream.
    EXPECT_EQ(FieldTree::FindByPath(root, "layer").NextSibling(), FieldTree::FindByPath(root, "name"));

    FieldTree again(Label75);
    BuildEntityTree(again, entity, 0);
    EXPECT_TRUE(FieldTree::Equal(tree.Root(), again.Root()));

    FieldTree copying(Label75);
    BuildEntityTree(copying, entity, FlagBits(TransferFlags::CopyingBetweenObjects));
    EXPECT_TRUE(FieldTree::FindByPath(copying.Root(), "components").IsEnd());
    EXPECT_FALSE(FieldTree::Equal(tree.Root(), copying.Root()));
    // With components left out, layer moves up to be the first child.
    EXPECT_STREQ(copying.Root().FirstChild().FieldName(), "layer");
}

// The tree of a component consists of the reference to its entity, built over the range of the
// probe itself.
TEST_F(EntityFieldTreeTest, AComponentTreeHoldsItsOwnerReference)
{
    Probe* probe = MakeComponent();
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, probe, sizeof(Probe));
    builder.BeginField(CommonString::Root, "Probe", probe, 0);
    RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *probe, builder);
    builder.EndField();

    const FieldTreeIterator entity = FieldTree::FindByPath(tree.Root(), "entity");
    ASSERT_FALSE(entity.IsEnd());
    EXPECT_EQ(entity.Node().metaFlags, 65u);
    EXPECT_EQ(entity.FirstChild().TypeName(), CommonString::Int32);
    // Asks only that an offset was recorded, which means the reference lies inside the probe; the
    // exact place is left open.
    EXPECT_GE(FieldTree::FindByPath(entity, "file_index").ByteOffset(), 0);
    // The root's 12 bytes are used up by the one reference, 4 + 8, so this component class adds no
    // further sized fields.
    EXPECT_EQ(tree.Root().Node().byteSize, 12);
}

}  // namespace
