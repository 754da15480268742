#pragma once
// The transfer routines of Renderer, templates over the transfer context (the members of
// core/containers/value_transfers.h and objects/object_ref_transfer.h); the Component part is
// Component's field list. Stored form after the Component fields: `enabled` (one byte, then
// Align), `staticBatchFirstSubmesh` and `staticBatchSubmeshCount` (u16 each, ending on a
// multiple of 4). By name, an absent field keeps its value.

#include "core/containers/value_transfers.h"
#include "objects/entity.h"
#include "render/renderer.h"
#include "serialize/field_visitors/field_list_routines.h"

template <class FieldTree>
void Renderer::TransferFieldsFieldTree(FieldTree& context)
{
    Component::TransferFieldsFieldTree(context);
    OneByteMember::TransferFieldTree(context, enabled, EnabledFieldName, TransferName::BooleanType);
    context.Align();
    context.BeginField(FirstSubmeshFieldName, CommonString::UInt16, &staticBatchFirstSubmesh, 0);
    context.SetByteSize(2);
    context.EndField();
    context.BeginField(SubmeshCountFieldName, CommonString::UInt16, &staticBatchSubmeshCount, 0);
    context.SetByteSize(2);
    context.EndField();
}

template <class StreamRead>
void Renderer::TransferFieldsRead(StreamRead& context)
{
    Component::TransferFieldsRead(context);
    OneByteMember::TransferRead(context, enabled);
    context.Align();
    context.Read16(staticBatchFirstSubmesh);
    context.Read16(staticBatchSubmeshCount);
}

template <class StreamRead>
void Renderer::TransferFieldsReadSwapped(StreamRead& context)
{
    Component::TransferFieldsReadSwapped(context);
    OneByteMember::TransferReadSwapped(context, enabled);
    context.Align();
    context.ReadSwapped16(staticBatchFirstSubmesh);
    context.ReadSwapped16(staticBatchSubmeshCount);
}

template <class StreamWrite>
void Renderer::TransferFieldsWrite(StreamWrite& context)
{
    Component::TransferFieldsWrite(context);
    OneByteMember::TransferWrite(context, enabled);
    context.Align();
    context.Write16(staticBatchFirstSubmesh);
    context.Write16(staticBatchSubmeshCount);
}

template <class ByName>
void Renderer::TransferFieldsByName(ByName& context)
{
    Component::TransferFieldsByName(context);
    OneByteMember::TransferByName(context, enabled, EnabledFieldName, TransferName::BooleanType);
    ValueTransferDetail::ReadFieldByName<UInt16Value>(context, staticBatchFirstSubmesh,
                                                                            FirstSubmeshFieldName);
    ValueTransferDetail::ReadFieldByName<UInt16Value>(context, staticBatchSubmeshCount,
                                                                            SubmeshCountFieldName);
}
