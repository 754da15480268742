#include "scripting/behaviour_transfer.h"

#include "core/containers/common_string_block.h"
#include "objects/entity.h"
#include "scripting/behaviour.h"
#include "scripting/script_class_info.h"
#include "scripting/script_transfer.h"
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

// The script's own fields go through the class's table only while there is an instance to
// hold them.
template <class Context>
void TransferScriptFields(Behaviour& behaviour, Context& context,
                          void (*entry)(Context&, ScriptObjectPtr, ScriptClassPtr, ScriptClassInfo*))
{
    const ScriptObjectPtr instance = behaviour.Instance();
    if (instance != nullptr)
        entry(context, instance, behaviour.ScriptClass(), behaviour.ClassInfo());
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
        TransferScriptFields(behaviour, context, &ScriptTransfer::ReadByName);
        context.EndField();
    }
    static void ReadSwapped(NativeObject& object, StreamReadTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::ReadSwapped>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
        TransferScriptFields(behaviour, context, &ScriptTransfer::ReadSwapped);
    }
    static void FieldTree(NativeObject& object, FieldTreeBuilder& context)
    {
        Behaviour& behaviour = Of(object);
        context.BeginField(CommonString::Root, Behaviour::ClassName, &object, 0);
        FieldList::RunFieldList(PassTag<TransferPass::FieldTree>{}, behaviour, context);
        TransferScriptFields(behaviour, context, &ScriptTransfer::FieldTree);
        context.EndField();
    }
    static void Remap(NativeObject& object, RemapTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::Remap>{}, behaviour, context);
        if (context.WritesBack())
            behaviour.AfterScriptReferenceRead(former);
        TransferScriptFields(behaviour, context, &ScriptTransfer::Remap);
    }
    static void Read(NativeObject& object, StreamReadTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        const ObjectRef former = behaviour.script;
        FieldList::RunFieldList(PassTag<TransferPass::Read>{}, behaviour, context);
        behaviour.AfterScriptReferenceRead(former);
        TransferScriptFields(behaviour, context, &ScriptTransfer::ReadNative);
    }
    static void Write(NativeObject& object, StreamWriteTransfer& context)
    {
        Behaviour& behaviour = Of(object);
        FieldList::RunFieldList(PassTag<TransferPass::Write>{}, behaviour, context);
        TransferScriptFields(behaviour, context, &ScriptTransfer::Write);
    }
};

const NativeObject::TransferRoutines BehaviourTransfer::routines{
    &BehaviourTransferRoutines::ByName, &BehaviourTransferRoutines::ReadSwapped, &BehaviourTransferRoutines::FieldTree,
    &BehaviourTransferRoutines::Remap,  &BehaviourTransferRoutines::Read,        &BehaviourTransferRoutines::Write};
