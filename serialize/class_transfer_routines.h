#pragma once
// ClassTransferRoutines<T>: the six transfer entry points of a class whose routines are the
// member templates TransferFieldsByName, TransferFieldsReadSwapped, TransferFieldsFieldTree,
// TransferFieldsRemap, TransferFieldsRead and TransferFieldsWrite (each calling its base's
// first), instantiated over the real contexts. A class without references may leave out
// TransferFieldsRemap: its remap entry visits nothing.
//
// The field-tree entry opens the root node (the root field name, the class name as type, the
// object's address, meta flags 0) around the class's routine; the by-name entry finds the
// root the same way, ignoring its type, and closes it after the routine. The stream entries
// forward as they are.

#include "core/containers/common_string_block.h"
#include "objects/native_object.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

template <class T>
struct ClassTransferRoutines {
    static T& Of(NativeObject& object) { return static_cast<T&>(object); }
    // The root's type: the name of the object's own class.
    static const char* ClassName(const NativeObject& object)
    {
        const TypeRecord* record = object.GetTypeRecord();
        return record != nullptr && record->name != nullptr ? record->name : "";
    }

    static void ByName(NativeObject& object, TransferByName& context)
    {
        TransferByName::ConversionFunction conversion = nullptr;
        context.FindField(CommonString::Root, ClassName(object), &conversion, true);
        Of(object).TransferFieldsByName(context);
        context.EndField();
    }
    static void ReadSwapped(NativeObject& object, StreamReadTransfer& context)
    {
        Of(object).TransferFieldsReadSwapped(context);
    }
    static void FieldTree(NativeObject& object, FieldTreeBuilder& context)
    {
        context.BeginField(CommonString::Root, ClassName(object), &object, 0);
        Of(object).TransferFieldsFieldTree(context);
        context.EndField();
    }
    static void Remap(NativeObject& object, RemapTransfer& context)
    {
        if constexpr (requires(T& typed) { typed.TransferFieldsRemap(context); })
            Of(object).TransferFieldsRemap(context);
    }
    static void Read(NativeObject& object, StreamReadTransfer& context) { Of(object).TransferFieldsRead(context); }
    static void Write(NativeObject& object, StreamWriteTransfer& context) { Of(object).TransferFieldsWrite(context); }

    static constexpr NativeObject::TransferRoutines routines{&ByName, &ReadSwapped, &FieldTree,
                                                             &Remap,  &Read,        &Write};
};
