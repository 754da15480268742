#pragma once
// Test support of the value records' transfers over the real contexts: a record's field list
// run for one pass (the field tree under a root node of the record's type, the stream write,
// both stream reads, the read by name inside the stored root), and a record's stored form with
// its big-endian image and edits of its tree (an older name or type). Trees compare as
// TransferTestSupport::TreeLines.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

// The pieces the value records' transfers need: the common strings of the field trees and
// the stored-type conversions of the by-name reads.
class RecordTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonStringSet::Create();
        StoredTypeConversions::RegisterAll();
    }
    void TearDown() override
    {
        StoredTypeConversions::Clear();
        CommonStringSet::Destroy();
    }
};

namespace RecordTransfers {

template <FieldList::TransferPass P>
using Pass = FieldList::PassTag<P>;

// The record's tree under a root of its type, with the offsets of its members.
template <class R>
void BuildTree(R& record, FieldTree& tree, uint32_t flags = 0)
{
    FieldTreeBuilder builder(tree, flags, &record, sizeof(R));
    builder.BeginField(CommonString::Root, R::TypeName, &record, 0);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::FieldTree>{}, record, builder);
    builder.EndField();
}

template <class R>
std::vector<uint8_t> Write(const R& record, uint32_t flags = 0)
{
    BoundWriter writer(flags);
    R written = record;
    FieldList::RunFieldList(Pass<FieldList::TransferPass::Write>{}, written, writer.transfer);
    return writer.Complete();
}

struct ReadOutcome {
    bool failed = false;
    uint32_t end = 0;  // the bytes consumed
};

// The stream read of the bytes: of this machine's byte order, or swapped.
template <class R>
ReadOutcome Read(R& record, const std::vector<uint8_t>& bytes, bool swapped, MemoryLabel label = Label51)
{
    BoundReader reader(bytes, 0, label);
    if (swapped)
        FieldList::RunFieldList(Pass<FieldList::TransferPass::ReadSwapped>{}, record, reader.transfer);
    else
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Read>{}, record, reader.transfer);
    return ReadOutcome{reader.transfer.Failed(), reader.End()};
}

// The read by name against a stored tree and the first size bytes, laid out as the tree says
// (big-endian ones under the swap flag), as an object's entry point runs it: the root found,
// the record's list, the root closed. Answers whether the run failed.
template <class R>
bool ReadByName(R& record, FieldTree& tree, const std::vector<uint8_t>& bytes, uint32_t size, bool bigEndian = false)
{
    TransferTestSupport::StoredByName context(tree, bytes, size,
                                              bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u,
                                              Label51);
    context.transfer.FindField(CommonString::Root, R::TypeName, nullptr, true);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::ByName>{}, record, context.transfer);
    context.transfer.EndField();
    EXPECT_EQ(context.transfer.OpenFieldCount(), 0u);
    EXPECT_EQ(context.transfer.OpenArrayCount(), 0u);
    return context.Failed();
}
template <class R>
bool ReadByName(R& record, FieldTree& tree, const std::vector<uint8_t>& bytes, bool bigEndian = false)
{
    return ReadByName(record, tree, bytes, uint32_t(bytes.size()), bigEndian);
}
// A stored form laid out by StoredFormWriter.
template <class R>
bool ReadByName(R& record, StoredFormWriter& form, bool bigEndian = false)
{
    return ReadByName(record, form.tree, form.bytes, form.size, bigEndian);
}

// A record's stored form as its own routines make it.
struct Stored {
    FieldTree tree{LabelTempThread};
    std::vector<uint8_t> bytes;

    // The stream as a machine of the other byte order writes it.
    std::vector<uint8_t> BigEndian() { return StoredFormWalk::Swapped(tree, bytes); }
    FieldTreeIterator Node(const char* path)
    {
        const FieldTreeIterator node = FieldTree::FindByPath(tree.Root(), path);
        EXPECT_FALSE(node.IsEnd()) << path;
        return node;
    }
    // The field at path stored under another name, or with another type.
    void Rename(const char* path, const char* name)
    {
        const FieldTreeIterator node = Node(path);
        if (!node.IsEnd())
            tree.InternName(name, node.Node().fieldName);
    }
    void Retype(const char* path, const char* type)
    {
        const FieldTreeIterator node = Node(path);
        if (!node.IsEnd())
            tree.InternName(type, node.Node().typeName);
    }
};

template <class R>
void Store(Stored& stored, R& record)
{
    BuildTree(record, stored.tree);
    stored.bytes = Write(record);
}

}  // namespace RecordTransfers
