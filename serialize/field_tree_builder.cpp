/*
 * Turns one pass over an object's fields into a depth-first node list. BeginField appends a node
 * below the open one and makes it current; EndField folds its size and alignment mark into the
 * parent and steps back up, so calls must nest and a size is set while its node is open. The array
 * and string routines are fixed sequences of these calls. BuildForObject resets the tree, sets the
 * address ranges, then lets the object drive the builder.
 */
#include "serialize/field_tree_builder.h"

#include "objects/native_object.h"
#include "objects/type_record.h"
#include "serialize/field_meta_flags.h"

FieldTreeBuilder::FieldTreeBuilder(FieldTree& tree, uint32_t flags, const void* objectStart, size_t objectSize)
    : TransferContext(flags, 0, tree.Label()),
      tree(tree),
      objectStart(static_cast<const uint8_t*>(objectStart)),
      objectSize(objectSize)
{
}

void FieldTreeBuilder::SetSecondRange(const void* start, size_t size)
{
    secondStart = static_cast<const uint8_t*>(start);
    secondSize = size;
}

void FieldTreeBuilder::BeginField(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    uint32_t position = 0;
    if (!current.IsEnd()) {
        const FieldTreeNode parent = current.Node();
        FieldTreeNode child;
        child.depth = uint8_t(parent.depth + 1);
        // Children inherit the parent's flags, so a 0 passed for a nested node still carries them.
        // AlignsInside is masked out because it travels upward from closed children: parent 0x8001
        // with metaFlags 0 gives 0x1.
        child.metaFlags = (metaFlags | parent.metaFlags) & ~MetaBits(FieldMetaFlags::AlignsInside);
        position = tree.nodes.Size();
        if (!tree.nodes.PushBack(child))
            return;
    } else {
        // The first field is the root node the fresh tree already holds.
        tree.nodes[0].metaFlags = metaFlags;
    }
    // Taken after the append, since growing the array can move its nodes.
    FieldTreeNode& named = tree.nodes[position];
    tree.InternName(typeName, named.typeName);
    tree.InternName(name, named.fieldName);
    named.byteSize = 0;
    // A marked node takes no number, so numbering has no gap: root 0, marked node -1, next node 1.
    if ((named.metaFlags & MetaBits(FieldMetaFlags::UnindexedWhenMarked)) != 0 &&
        HasFlag(TransferFlags::UnindexMarkedNodes))
        named.index = -1;
    else
        named.index = fieldIndex++;
    RecordOffset(position, address);
    current = {&tree, position};
}

// With a 64-byte object, a field 16 bytes in records 16; one 8 bytes into the second range records
// 0x80000008. An address in neither range records nothing.
void FieldTreeBuilder::RecordOffset(uint32_t position, const void* address)
{
    if (objectStart == nullptr || address == nullptr)
        return;
    const uint8_t* field = static_cast<const uint8_t*>(address);
    int32_t offset;
    if (field >= objectStart && field < objectStart + objectSize)
        offset = int32_t(field - objectStart);
    else if (secondStart != nullptr && field >= secondStart && field < secondStart + secondSize)
        offset = int32_t(uint32_t(field - secondStart) | 0x80000000u);
    else
        return;
    // Entries run parallel to the nodes, with -1 for those without an offset. Padding happens only
    // on a later recorded offset, so the list can be shorter than the node list.
    while (tree.byteOffsets.Size() <= position) {
        if (!tree.byteOffsets.PushBack(-1))
            return;
    }
    tree.byteOffsets[position] = offset;
}

void FieldTreeBuilder::EndField()
{
    if (current.IsEnd())
        return;
    const FieldTreeIterator parent = current.Parent();
    if (parent.IsEnd()) {
        current = {};
        return;
    }
    // Sizes add up only while both are fixed: 4 + 4 gives 8, but one -1 child makes the parent -1,
    // and so on up to the root.
    const FieldTreeNode closed = current.Node();
    FieldTreeNode& parentNode = parent.Node();
    parentNode.byteSize =
        closed.byteSize != -1 && parentNode.byteSize != -1 ? parentNode.byteSize + closed.byteSize : -1;
    if ((closed.metaFlags & MetaBits(FieldMetaFlags::AlignsInside)) != 0)
        parentNode.metaFlags |= MetaBits(FieldMetaFlags::AlignsInside);
    current = parent;
}

void FieldTreeBuilder::EndFieldVariableSize()
{
    if (current.IsEnd())
        return;
    // Replaces the sum gathered from the children: a byte array's 4-byte count and 1-byte element
    // would otherwise total 5.
    current.Node().byteSize = -1;
    EndField();
}

// Marks the last closed child, so it must follow that child's EndField and precede the parent's,
// which carries AlignsInside further up. Without children it does nothing.
void FieldTreeBuilder::Align()
{
    if (current.IsEnd())
        return;
    const FieldTreeIterator first = current.FirstChild();
    if (first.IsEnd())
        return;
    first.LastSibling().Node().metaFlags |= MetaBits(FieldMetaFlags::AlignAfter);
    current.Node().metaFlags |= MetaBits(FieldMetaFlags::AlignsInside);
}

void FieldTreeBuilder::BeginArray(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    current.Node().isArray = 1;
    BeginField(CommonString::Size, CommonString::Int32, countAddress, 0);
    SetByteSize(4);
    EndField();
}

void FieldTreeBuilder::DataMember(const char* typeName, uint32_t metaFlags)
{
    BeginField(CommonString::Data, typeName, nullptr, metaFlags);
    SetByteSize(1);
    EndField();
}

void FieldTreeBuilder::TransferByteArray(const void* countAddress)
{
    BeginArray(CommonString::Array, CommonString::Array, countAddress, 0);
    DataMember(CommonString::UInt8, 0);
    EndFieldVariableSize();
    // After the array is closed, so the mark lands on the array node and not on its data member.
    Align();
}

void FieldTreeBuilder::TransferString(const void* countAddress)
{
    BeginArray(CommonString::Array, CommonString::Array, countAddress, MetaBits(FieldMetaFlags::StringOrReferenceMember));
    DataMember(CommonString::Char, 0);
    EndFieldVariableSize();
    Align();
}

void FieldTreeBuilder::TransferStringArray(const void* countAddress, uint32_t metaFlags)
{
    BeginArray(CommonString::Array, CommonString::Array, countAddress, metaFlags);
    BeginField(CommonString::Data, CommonString::String, nullptr, 0);
    TransferString(nullptr);
    EndField();
    EndFieldVariableSize();
}

// The field itself is the array node, with no nested array child, and it is closed here: the
// caller adds no EndField.
void FieldTreeBuilder::BeginTypelessData(const char* name, const void* countAddress, uint32_t metaFlags)
{
    BeginField(name, CommonString::TypelessData, nullptr, metaFlags);
    current.Node().isArray = 1;
    BeginField(CommonString::Size, CommonString::Int32, countAddress, 0);
    SetByteSize(4);
    EndField();
    DataMember(CommonString::UInt8, metaFlags);
    EndFieldVariableSize();
    Align();
}

FieldTreeScriptSlots& GetFieldTreeScriptSlots()
{
    static FieldTreeScriptSlots slots;
    return slots;
}

void FieldTree::BuildForObject(NativeObject& object, FieldTree& tree, uint32_t flags)
{
    tree.Reset();
    const TypeRecord* record = object.GetTypeRecord();
    // Without a record or a positive size the first range is empty, and no address falls inside
    // it.
    const size_t classSize = record != nullptr && record->size > 0 ? size_t(record->size) : 0;
    FieldTreeBuilder builder(tree, flags, &object, classSize);
    const void* secondStart = nullptr;
    size_t secondSize = 0;
    if (FieldTreeScriptSlots& slots = GetFieldTreeScriptSlots();
        slots.ScriptInstanceRange != nullptr && slots.ScriptInstanceRange(object, secondStart, secondSize))
        builder.SetSecondRange(secondStart, secondSize);
    // Comes last because offsets are worked out as each field begins; a range set later would miss
    // them.
    object.TransferFieldTree(builder);
}
