#pragma once
// The transfer routines of EnabledComponent, templates over the transfer context: the
// Component part, then the `enabled` byte (unsigned-byte type, meta flags 0x101, byte size
// 1) and Align. The byte is stored and read as it is; reading does not update the manager
// state (the load callback does).

#include "core/containers/value_transfers.h"
#include "objects/component_transfer.h"
#include "objects/enabled_component.h"

template <class FieldTree>
void EnabledComponent::TransferFieldsFieldTree(FieldTree& context)
{
    Component::TransferFieldsFieldTree(context);
    context.BeginField(EnabledFieldName, TransferName::UnsignedByteType, &enabled, EnabledFieldMetaFlags);
    context.SetByteSize(1);
    context.EndField();
    context.Align();
}

template <class StreamRead>
void EnabledComponent::TransferFieldsRead(StreamRead& context)
{
    Component::TransferFieldsRead(context);
    OneByteMember::TransferRead(context, enabled);
    context.Align();
}

template <class StreamRead>
void EnabledComponent::TransferFieldsReadSwapped(StreamRead& context)
{
    Component::TransferFieldsReadSwapped(context);
    OneByteMember::TransferReadSwapped(context, enabled);
    context.Align();
}

template <class StreamWrite>
void EnabledComponent::TransferFieldsWrite(StreamWrite& context)
{
    Component::TransferFieldsWrite(context);
    OneByteMember::TransferWrite(context, enabled);
    context.Align();
}

// Absent: the byte keeps its value.
template <class ByName>
void EnabledComponent::TransferFieldsByName(ByName& context)
{
    Component::TransferFieldsByName(context);
    OneByteMember::TransferByName(context, enabled, EnabledFieldName, TransferName::UnsignedByteType);
}

template <class Remap>
void EnabledComponent::TransferFieldsRemap(Remap& context)
{
    Component::TransferFieldsRemap(context);
}
