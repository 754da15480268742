#pragma once
// ClassTransferRoutines<T>: the six transfer entry points of a class, instantiated over the
// real contexts. A class that declares its own field list (core/transfer/field_list.h) gets
// all six from it: its list (which starts with its base's), then its hooks. A class not yet
// listed keeps its member templates TransferFieldsByName, TransferFieldsReadSwapped,
// TransferFieldsFieldTree, TransferFieldsRemap, TransferFieldsRead and TransferFieldsWrite
// (each calling its base's first); one without references may leave out TransferFieldsRemap,
// and its remap entry then visits nothing. A class with a list that still declares routines
// of its own keeps those.
//
// The field-tree entry opens the root node (the root field name, the class name as type, the
// object's address, meta flags 0) around the class's fields; the by-name entry finds the
// root the same way, ignoring its type, and closes it after the fields and their hooks. The
// stream and remap entries run the fields as they are.

#include <type_traits>

#include "core/containers/common_string_block.h"
#include "core/transfer/field_list.h"
#include "objects/native_object.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace ClassTransferDetail {

template <class MemberPointer>
struct DeclaringClass {
    using Type = void;
};
template <class C, class Context>
struct DeclaringClass<void (C::*)(Context&)> {
    using Type = C;
};

template <class T, class MemberPointer>
constexpr bool IsOwnRoutine = std::is_same_v<typename DeclaringClass<MemberPointer>::Type, T>;

// T declares one of the per-context routines itself.
template <class T>
constexpr bool DeclaresOwnRoutines()
{
    bool own = false;
    if constexpr (requires { &T::template TransferFieldsRead<StreamReadTransfer>; })
        own = own || IsOwnRoutine<T, decltype(&T::template TransferFieldsRead<StreamReadTransfer>)>;
    if constexpr (requires { &T::template TransferFieldsByName<TransferByName>; })
        own = own || IsOwnRoutine<T, decltype(&T::template TransferFieldsByName<TransferByName>)>;
    if constexpr (requires { &T::template TransferFieldsRemap<RemapTransfer>; })
        own = own || IsOwnRoutine<T, decltype(&T::template TransferFieldsRemap<RemapTransfer>)>;
    return own;
}

template <class T>
constexpr bool RunsFieldList = FieldList::OwnsFieldList<T> && !DeclaresOwnRoutines<T>();

}  // namespace ClassTransferDetail

template <class T>
struct ClassTransferRoutines {
    static T& Of(NativeObject& object) { return static_cast<T&>(object); }
    // The root's type: the name of the object's own class.
    static const char* ClassName(const NativeObject& object)
    {
        const TypeRecord* record = object.GetTypeRecord();
        return record != nullptr && record->name != nullptr ? record->name : "";
    }

    static constexpr bool Listed = ClassTransferDetail::RunsFieldList<T>;
    template <FieldList::TransferPass P>
    using Tag = FieldList::PassTag<P>;

    static void ByName(NativeObject& object, TransferByName& context)
    {
        TransferByName::ConversionFunction conversion = nullptr;
        context.FindField(CommonString::Root, ClassName(object), &conversion, true);
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::ByName>{}, Of(object), context);
        else
            Of(object).TransferFieldsByName(context);
        context.EndField();
    }
    static void ReadSwapped(NativeObject& object, StreamReadTransfer& context)
    {
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::ReadSwapped>{}, Of(object), context);
        else
            Of(object).TransferFieldsReadSwapped(context);
    }
    static void FieldTree(NativeObject& object, FieldTreeBuilder& context)
    {
        context.BeginField(CommonString::Root, ClassName(object), &object, 0);
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::FieldTree>{}, Of(object), context);
        else
            Of(object).TransferFieldsFieldTree(context);
        context.EndField();
    }
    static void Remap(NativeObject& object, RemapTransfer& context)
    {
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::Remap>{}, Of(object), context);
        else if constexpr (requires(T& typed) { typed.TransferFieldsRemap(context); })
            Of(object).TransferFieldsRemap(context);
    }
    static void Read(NativeObject& object, StreamReadTransfer& context)
    {
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::Read>{}, Of(object), context);
        else
            Of(object).TransferFieldsRead(context);
    }
    static void Write(NativeObject& object, StreamWriteTransfer& context)
    {
        if constexpr (Listed)
            FieldList::RunFieldList(Tag<FieldList::TransferPass::Write>{}, Of(object), context);
        else
            Of(object).TransferFieldsWrite(context);
    }

    static constexpr NativeObject::TransferRoutines routines{&ByName, &ReadSwapped, &FieldTree,
                                                             &Remap,  &Read,        &Write};
};
