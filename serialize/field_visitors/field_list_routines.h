#pragma once
// A field list run through the visitor of each pass, with the hooks of its record: the
// fields of one object or record, without the root node that ClassTransferRoutines adds.
//
// RunFieldList (PassTag<Pass> {}, record, context) is found by argument-dependent lookup
// through the tag, so a listed base class can offer its per-context routines to subclasses
// that are still written per context (NamedObject for PreloadData) without including this
// header: the translation unit that instantiates those routines includes it.

#include "core/transfer/field_list.h"
#include "serialize/class_reference_value.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/remap_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"

namespace FieldList {

// Inside the node the caller opened, which takes a record's version and node meta flags.
template <class Record, class FieldTree>
void RunFieldList(PassTag<TransferPass::FieldTree>, Record& record, FieldTree& context)
{
    FieldVisitors::FieldTreeVisitor<FieldTree> visitor{context};
    visitor.template OpenedNode<Record>();
    record.Fields(visitor);
}

template <class Record, class StreamRead>
void RunFieldList(PassTag<TransferPass::Read>, Record& record, StreamRead& context)
{
    FieldVisitors::StreamReadVisitor<StreamRead, StreamByteOrder::Native> visitor{context};
    visitor.Record(nullptr, record);
}

template <class Record, class StreamRead>
void RunFieldList(PassTag<TransferPass::ReadSwapped>, Record& record, StreamRead& context)
{
    FieldVisitors::StreamReadVisitor<StreamRead, StreamByteOrder::Swapped> visitor{context};
    visitor.Record(nullptr, record);
}

template <class Record, class StreamWrite>
void RunFieldList(PassTag<TransferPass::Write>, Record& record, StreamWrite& context)
{
    FieldVisitors::StreamWriteVisitor<StreamWrite> visitor{context};
    visitor.Record(nullptr, record);
}

// Inside the record's open stored node.
template <class Record, class ByName>
void RunFieldList(PassTag<TransferPass::ByName>, Record& record, ByName& context)
{
    FieldVisitors::ByNameVisitor<ByName>::ReadOpenRecord(context, record);
}

template <class Record, class Remap>
void RunFieldList(PassTag<TransferPass::Remap>, Record& record, Remap& context)
{
    FieldVisitors::RemapVisitor<Remap> visitor{context};
    visitor.Visit(record);
}

}  // namespace FieldList
