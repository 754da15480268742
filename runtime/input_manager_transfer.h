#pragma once
// The transfer routines of InputManager, templates over the transfer context; the class's
// registration in runtime/runtime_classes.cpp includes this header and instantiates them.
// The manager's base contributes no fields.
//
// Stored form: `axes`, a u32 count and then every axis in its stream form. A count that cannot
// fit in the bytes that remain is reported and fails the read with the axes unchanged. The
// stored axes replace the ones there are (the array takes the stored count). By name, data
// whose root has version 1 or lower gets AddVersion2Axes after the stored axes. The remap
// context recomputes every axis's name hash; the manager holds no object reference.

#include "runtime/input_axis_transfer.h"
#include "runtime/input_manager.h"

namespace InputManagerTransferDetail {

// One axis as an element of the axes array read by name.
struct AxisElement {
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return InputAxis::TypeName; }
    template <class ByName>
    static void ReadFound(ByName& context, InputAxis& axis)
    {
        axis.TransferByName(context);
    }
};

struct AxesValue {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SequenceType; }
    template <class ByName>
    static void ReadFound(ByName& context, InputManager::AxisList& axes)
    {
        ValueTransferDetail::ReadSequenceByName<AxisElement>(context, axes, "the input axes");
    }
};

}  // namespace InputManagerTransferDetail

template <bool Swapped, class Reader>
void InputManager::ReadAxes(Reader& reader)
{
    const uint32_t count = InputAxisTransferDetail::ReadWord<Swapped>(reader);
    if (!ValueTransferDetail::StoredCountFits(reader, count, InputAxis::MinimumStreamSize, "the input axes"))
        return;
    axes.resize(count);
    for (InputAxis& axis : axes)
        axis.ReadStream<Swapped>(reader);
}

template <class FieldTree>
void InputManager::TransferFieldsFieldTree(FieldTree& context)
{
    context.SetVersion(ClassVersion);
    context.BeginField(AxesField, TransferName::SequenceType, &axes, 0);
    context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &axes, 0);
    InputAxis element;
    context.BeginField(TransferName::ElementField, InputAxis::TypeName, &element, 0);
    element.TransferFieldTree(context);
    context.EndField();
    context.EndFieldVariableSize();
    context.EndField();
}

template <class StreamRead>
void InputManager::TransferFieldsRead(StreamRead& context)
{
    ReadAxes<false>(context);
}

template <class StreamRead>
void InputManager::TransferFieldsReadSwapped(StreamRead& context)
{
    ReadAxes<true>(context);
}

template <class StreamWrite>
void InputManager::TransferFieldsWrite(StreamWrite& context)
{
    context.Write32(static_cast<uint32_t>(axes.size()));
    for (const InputAxis& axis : axes)
        axis.TransferWrite(context);
}

template <class ByName>
void InputManager::TransferFieldsByName(ByName& context)
{
    // The root's stored version, read before the fields open frames of their own.
    const bool beforeVersion2 = context.VersionAtMost(1);
    ValueTransferDetail::ReadFieldByName<InputManagerTransferDetail::AxesValue>(context, axes, AxesField);
    if (beforeVersion2)
        AddVersion2Axes();
}

template <class Remap>
void InputManager::TransferFieldsRemap(Remap&)
{
    RecomputeNameHashes();
}
