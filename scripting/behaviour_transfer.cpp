#include "scripting/behaviour_transfer.h"

#include "core/containers/common_string_block.h"
#include "objects/entity.h"
#include "scripting/behaviour.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

using FieldList::PassTag;
using FieldList::TransferPass;

Behaviour& Of(NativeObject& object)
{
    return static_cast<Behaviour&>(object);
}

}  // namespace

struct BehaviourTransferRoutines {
    static void ByName(NativeObject& object, TransferByName& context)
    {
        Behaviour& behaviour = Of(object);
        TransferByName::ConversionFunction conversion = nullptr;
        context.FindField(CommonString::Root, Behaviour::ClassName, &conversion, true);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::ByName>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
        context.EndField();
    }
    static void ReadSwapped(NativeObject& object, StreamReadTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::ReadSwapped>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
    }
    static void FieldTree(NativeObject& object, FieldTreeBuilder& context)
    {
        Behaviour& behaviour = Of(object);
        context.BeginField(CommonString::Root, Behaviour::ClassName, &object, 0);
        FieldList::RunFieldList(PassTag<TransferPass::FieldTree>{}, behaviour, context);
        context.EndField();
    }
    static void Remap(NativeObject& object, RemapTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::Remap>{}, behaviour, context);
        if (context.WritesBack())
            behaviour.AfterScriptReferenceRead(former);
    }
    static void Read(NativeObject& object, StreamReadTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::Read>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
    }
    static void Write(NativeObject& object, StreamWriteTransfer& context)
    {
        FieldList::RunFieldList(PassTag<TransferPass::Write>{}, Of(object), context);
    }
};

const NativeObject::TransferRoutines BehaviourTransfer::routines{
    &BehaviourTransferRoutines::ByName, &BehaviourTransferRoutines::ReadSwapped, &BehaviourTransferRoutines::FieldTree,
    &BehaviourTransferRoutines::Remap,  &BehaviourTransferRoutines::Read,        &BehaviourTransferRoutines::Write};
