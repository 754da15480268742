/*
 * Moves a script object's fields by running a command list made for its class and one transfer
 * kind. The entry points all lead to Run, which takes the list from the class's table, building
 * and publishing that table on first use, or builds a temporary list when there is no entry.
 * Registered builders can add further kinds to a table while it is being built, so they must be
 * registered before the first transfer of a class that needs them. The callback commands at the
 * end call a script method in the course of such a run.
 */
#include "scripting/script_transfer.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_class_info.h"
#include "scripting/script_command_builder.h"
#include "scripting/script_invocation.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

// ================================================================ the table

namespace {

// The first count slots hold distinct, non-null builders in registration order. Nothing here takes
// a lock, so a change must not overlap a Build on another thread.
struct BuilderRegistry {
    ScriptTransferTable::Builder builders[ScriptTransferTable::MaxExtraBuilders] = {};
    int32_t count = 0;
};

// Constructed on the first call, so a registration made during static initialisation finds it
// ready.
BuilderRegistry& Builders()
{
    static BuilderRegistry registry;
    return registry;
}

// Builds run without a core class record (none built yet) as if every role were missing.
const CoreScriptClasses* CoreClassesForBuild()
{
    // Static because its address is handed out and must outlive this call.
    static const CoreScriptClasses empty{};
    const CoreScriptClasses* current = CoreScriptClasses::Current();
    return current != nullptr ? current : &empty;
}

}  // namespace

void ScriptTransferTable::BuildList(ScriptClassPtr klass, ScriptTransferKind kind, TransferCommandList& out,
                                    uint8_t& depthReported)
{
    ScriptBuilderContext context;
    context.klass = klass;
    context.core = CoreClassesForBuild();
    context.depth = 0;
    context.kind = kind;
    // AddClass works on a copy whose result is OR-ed back, so a report already noted can't be
    // lost: with 1 coming in, the caller still has 1 even if the copy ends as 0.
    uint8_t reported = depthReported;
    ScriptCommandBuilder::AddClass(context, out, reported, false, nullptr);
    depthReported |= reported;
}

TransferCommandList* ScriptTransferTable::AddEntry(ScriptTransferKind kind, const TransferCommandList& commands)
{
    if (count == EntryCapacity || FindEntry(this, kind) != nullptr) {
        ReportAt("A script transfer table has no room for another entry, or has the kind already", ReportMode::Error);
        return nullptr;
    }
    // The entry counts as present once kind and count are set. A failed copy returns before that,
    // so FindEntry doesn't see the slot and the next AddEntry uses it again.
    Entry& entry = entries[count];
    if (!entry.list.CopyExact(commands))
        return nullptr;
    entry.kind = kind;
    ++count;
    return &entry.list;
}

// Built-in kinds go in first, so a registered builder that passes one of them to AddEntry again is
// refused. A kind whose copy failed just has no entry, and Run then builds its list on each call.
ScriptTransferTable* ScriptTransferTable::Build(ScriptClassPtr klass, uint8_t& depthReported)
{
    ScriptTransferTable* table = NewLabelled<ScriptTransferTable>(Label47);
    for (ScriptTransferKind kind : BuiltInKinds) {
        TransferCommandList temporary;
        BuildList(klass, kind, temporary, depthReported);
        table->AddEntry(kind, temporary);
    }
    const BuilderRegistry& registry = Builders();
    for (int32_t i = 0; i < registry.count; ++i)
        registry.builders[i](klass, *table, depthReported);
    return table;
}

const TransferCommandList* ScriptTransferTable::FindEntry(const ScriptTransferTable* table, ScriptTransferKind kind)
{
    if (table == nullptr)
        return nullptr;
    for (int32_t i = 0; i < table->count; ++i)
        if (table->entries[i].kind == kind)
            return &table->entries[i].list;
    return nullptr;
}

void ScriptTransferTable::Destroy(ScriptTransferTable* table)
{
    if (table == nullptr)
        return;
    // Covers the whole array rather than the first count entries, which includes a slot left
    // behind by a failed copy.
    for (Entry& entry : table->entries)
        entry.list.ClearAndFree();
    table->count = 0;
}

void ScriptTransferTable::Delete(ScriptTransferTable* table)
{
    Destroy(table);
    // The label must match the one Build allocated with.
    DeleteLabelled(table, Label47);
}

const TransferCommandList* ScriptTransferTable::Find(ScriptClassInfo* info, ScriptTransferKind kind,
                                                     uint8_t& depthReported)
{
    if (info == nullptr)
        return nullptr;
    ScriptTransferTable* table = info->transferTable.load(std::memory_order_acquire);
    if (table == nullptr) {
        ScriptTransferTable* built = Build(info->klass, depthReported);
        ScriptTransferTable* expected = nullptr;
        // Two threads may both see null and build. The first exchange publishes its table; the
        // second fails, finds the winner's pointer in expected, deletes its own table and uses the
        // winner's. Release on success pairs with the acquire loads, so a reader that sees the
        // pointer also sees the finished entries.
        if (info->transferTable.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                                        std::memory_order_acquire)) {
            table = built;
        } else {
            Delete(built);
            table = expected;
        }
    }
    return FindEntry(table, kind);
}

bool ScriptTransferTable::RegisterBuilder(Builder builder)
{
    BuilderRegistry& registry = Builders();
    if (builder == nullptr) {
        ReportAt("A null script transfer table builder cannot be registered", ReportMode::Error);
        return false;
    }
    for (int32_t i = 0; i < registry.count; ++i) {
        if (registry.builders[i] == builder) {
            ReportAt("This script transfer table builder is registered already", ReportMode::Error);
            return false;
        }
    }
    if (registry.count == MaxExtraBuilders) {
        ReportAt("The script transfer table builder registry is full", ReportMode::Error);
        return false;
    }
    registry.builders[registry.count++] = builder;
    return true;
}

// Affects later builds only: entries the builder has already put in a table stay there. An unknown
// builder changes nothing.
void ScriptTransferTable::UnregisterBuilder(Builder builder)
{
    BuilderRegistry& registry = Builders();
    for (int32_t i = 0; i < registry.count; ++i) {
        if (registry.builders[i] != builder)
            continue;
        // Closes the gap and keeps the order: removing A from A, B, C gives B, C, C, then the last
        // slot is nulled and count becomes 2.
        for (int32_t next = i + 1; next < registry.count; ++next)
            registry.builders[next - 1] = registry.builders[next];
        registry.builders[--registry.count] = nullptr;
        return;
    }
}

// ================================================================ entry points

void ScriptTransfer::Run(ScriptTransferKind kind, TransferContext& transfer, ScriptObjectPtr object,
                         ScriptClassPtr klass, ScriptClassInfo* info)
{
    uint8_t depthReported = 0;
    // A byte-swapped read is never in a table: the lookup still builds and publishes the class's table.
    const TransferCommandList* list = ScriptTransferTable::Find(info, kind, depthReported);
    // Declared at function scope because list and the cursor may refer to it until the run ends.
    // It is filled when info is null or the table lacks the kind.
    TransferCommandList temporary;
    if (list == nullptr) {
        ScriptTransferTable::BuildList(klass, kind, temporary, depthReported);
        list = &temporary;
    }
    const ScriptFieldHost host = ScriptFieldHost::ForObject(object, klass);
    TransferCommandCursor cursor = list->Cursor();
    TransferCommandList::Run(cursor, transfer, host);
}

void ScriptTransfer::ReadNative(StreamReadTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                                ScriptClassInfo* info)
{
    Run(ScriptTransferKind::ReadNative, transfer, object, klass, info);
}

void ScriptTransfer::ReadSwapped(StreamReadTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                                 ScriptClassInfo* info)
{
    Run(ScriptTransferKind::ReadSwapped, transfer, object, klass, info);
}

void ScriptTransfer::Write(StreamWriteTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                           ScriptClassInfo* info)
{
    Run(ScriptTransferKind::Write, transfer, object, klass, info);
}

void ScriptTransfer::ReadByName(TransferByName& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                                ScriptClassInfo* info)
{
    Run(ScriptTransferKind::ReadByName, transfer, object, klass, info);
}

void ScriptTransfer::FieldTree(FieldTreeBuilder& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                               ScriptClassInfo* info)
{
    Run(ScriptTransferKind::FieldTree, transfer, object, klass, info);
}

// The typed parameter ties the kind to its transfer class, which ScriptCallbackCommand::Remap
// relies on when it casts the frame's context back.
void ScriptTransfer::Remap(RemapTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
                           ScriptClassInfo* info)
{
    Run(ScriptTransferKind::Remap, transfer, object, klass, info);
}

// ================================================================ callback commands

namespace {

void InvokeCallback(const ScriptFieldCommand& command, const ScriptFieldRunFrame& frame)
{
    // An object host is called through target. A value stored inside an object is called through
    // secondTarget, at its own address: an object at 0x1000 with inlineOffset 0x18 gives 0x1018.
    ScriptInvocation invocation(command.method);
    if (frame.host.isObject != 0)
        invocation.target = static_cast<ScriptObjectPtr>(frame.host.object);
    else
        invocation.secondTarget = static_cast<ScriptObjectPtr>(
            static_cast<void*>(static_cast<char*>(frame.host.object) + frame.host.inlineOffset));
    // Gives Invoke a place to put an exception. It isn't examined afterwards, so the function
    // returns as it does after a normal call.
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

}  // namespace

void ScriptCallbackCommand::Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    if (command.skipOnRead == 0)
        InvokeCallback(command, frame);
}

void ScriptCallbackCommand::Write(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    if (command.skipOnWrite == 0)
        InvokeCallback(command, frame);
}

void ScriptCallbackCommand::FieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Needs both flags clear: a callback that is skipped on write alone runs in Read but not here.
    if (command.skipOnRead == 0 && command.skipOnWrite == 0)
        InvokeCallback(command, frame);
}

void ScriptCallbackCommand::Remap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // A remap that writes back runs the callback whatever the flags say; one that doesn't follows
    // skipOnWrite, as Write does. skipOnRead plays no part.
    const bool writesBack = static_cast<RemapTransfer*>(frame.context)->WritesBack();
    if (command.skipOnWrite == 0 || writesBack)
        InvokeCallback(command, frame);
}

// Both stream reads share one function because a callback takes no bytes from the stream, so byte
// order doesn't matter. A value outside the listed kinds gives null.
ScriptFieldConverter ScriptCallbackCommand::For(ScriptTransferKind kind)
{
    switch (kind) {
        case ScriptTransferKind::ReadNative:
        case ScriptTransferKind::ReadSwapped:
        case ScriptTransferKind::ReadByName:
        case ScriptTransferKind::JsonRead: return &Read;
        case ScriptTransferKind::Write:
        case ScriptTransferKind::JsonWrite: return &Write;
        case ScriptTransferKind::FieldTree: return &FieldTree;
        case ScriptTransferKind::Remap: return &Remap;
    }
    return nullptr;
}
