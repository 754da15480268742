/*
 * Lets callers handle style records through untyped pointers, for lifetime, streams, field trees
 * and JSON. Stream and tree work goes through the record's single field list, while JSON goes to
 * the separate member walk of the JSON form. A record must be constructed before any other
 * operation touches it, and the caller owns its storage throughout.
 */
#include "modules/ui/gui_control_style_operations.h"

#include <new>

#include "modules/ui/gui_control_style_json.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_tree_builder.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

// The cast is unchecked: the pointer must be to a live GUIControlStyle.
GUIControlStyle& Style(void* record) { return *static_cast<GUIControlStyle*>(record); }

}  // namespace

// Storage needs StyleRecordSize bytes with suitable alignment. The new record has its defaults,
// such as richText 1 and stretchWidth 1.
void GUIControlStyleOperations::ConstructStyleRecord(void* storage) const { new (storage) GUIControlStyle(); }

// Ends the record's lifetime without freeing the storage.
void GUIControlStyleOperations::DestroyStyleRecord(void* record) const { Style(record).~GUIControlStyle(); }

void GUIControlStyleOperations::CopyStyleRecord(void* destination, const void* source) const
{
    // This is assignment, not construction, so the destination must already hold a live record
    // with a valid name string.
    Style(destination) = *static_cast<const GUIControlStyle*>(source);
}

void GUIControlStyleOperations::StyleFieldTree(FieldTreeBuilder& builder, void* record, const char* name,
                                               uint32_t metaFlags) const
{
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
    visitor.Record(name, Style(record), metaFlags);
}

// The record is not const even for writing, because the shared Fields method takes its members by
// mutable reference.
void GUIControlStyleOperations::StyleWrite(StreamWriteTransfer& transfer, void* record) const
{
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, Style(record), transfer);
}

void GUIControlStyleOperations::StyleRead(StreamReadTransfer& transfer, void* record, bool swapped) const
{
    if (swapped)
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, Style(record), transfer);
    else
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, Style(record), transfer);
}

void GUIControlStyleOperations::StyleReadOpenNode(TransferByName& transfer, void* record) const
{
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, Style(record), transfer);
}

void GUIControlStyleOperations::VisitStyleReferences(void* record, StyleReferenceVisit visit, void* user) const
{
    GUIControlStyle& style = Style(record);
    // Visits nine ids, the eight backgrounds and then the font, with no test for empty ones. This
    // walk does not use the field list, so a new reference in the record must be added here too.
    for (int32_t index = 0; index < GUIControlStyle::StateCount; ++index)
        visit(style.State(index).background.instanceId, user);
    visit(style.font.instanceId, user);
}

void GUIControlStyleOperations::StyleJsonWrite(JsonWrite& writer, const void* record, const char* name,
                                               uint32_t metaFlags) const
{
    TransferGUIControlStyle(writer, *static_cast<const GUIControlStyle*>(record), name, metaFlags);
}

void GUIControlStyleOperations::StyleJsonRead(JsonRead& reader, void* record, const char* name,
                                              uint32_t metaFlags) const
{
    TransferGUIControlStyle(reader, Style(record), name, metaFlags);
}

void GUIControlStyleOperations::StyleJsonReadContent(JsonRead& reader, void* record) const
{
    ReadGUIControlStyleContent(reader, Style(record));
}
