#pragma once
// Script field transfer: the per-class table of command lists (ScriptTransferTable), the entry
// points that transfer a managed object's serializable fields in each context
// (ScriptTransfer), and the serialization-callback commands (ScriptCallbackCommand).
//
// A class's table hangs off its ScriptClassInfo. It does not exist until the first transfer of
// an object of the class whose info record is known; it is then built once, published once by
// one compare-and-swap of the record's table pointer against null, never changed, and freed
// with the record. A thread that loses the swap frees its own table and uses the published one;
// a published table is read without a lock. Kind 2 (byte-swapped reads) is never cached: such
// reads, like transfers without an info record, build a temporary list per call.
//
// The extra-builder registry (JSON back end) keeps builders in registration order; it changes
// only in module initialise and shut-down callbacks on the main thread, before the first and
// after the last transfer, and is read without a lock.

#include <atomic>
#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_command.h"

class FieldTreeBuilder;
class RemapTransfer;
class ScriptClassInfo;
class StreamReadTransfer;
class StreamWriteTransfer;
class TransferByName;
class TransferContext;

// Label 47, 16-byte alignment.
struct alignas(16) ScriptTransferTable {
    static constexpr int32_t EntryCapacity = 9;
    static constexpr int32_t MaxExtraBuilders = 4;

    struct Entry {
        ScriptTransferKind kind = ScriptTransferKind::ReadNative;
        TransferCommandList list;
    };

    // Adds the entries of its own kinds (AddEntry) for the class.
    using Builder = void (*)(ScriptClassPtr klass, ScriptTransferTable& table, uint8_t& depthReported);

    int32_t count = 0;
    Entry entries[EntryCapacity];

    // The built-in kinds in the order a table holds them.
    static constexpr ScriptTransferKind BuiltInKinds[] = {ScriptTransferKind::ReadNative, ScriptTransferKind::Write,
                                                          ScriptTransferKind::FieldTree, ScriptTransferKind::Remap,
                                                          ScriptTransferKind::ReadByName};

    // The list of the kind for the record's class, building and publishing the table first
    // when the record has none; null for a null record or a kind the table lacks.
    static const TransferCommandList* Find(ScriptClassInfo* info, ScriptTransferKind kind, uint8_t& depthReported);
    // A new table with the built-in kinds' lists, then the registered builders' entries.
    static ScriptTransferTable* Build(ScriptClassPtr klass, uint8_t& depthReported);
    static const TransferCommandList* FindEntry(const ScriptTransferTable* table, ScriptTransferKind kind);
    // Frees the lists / frees the lists and the table. Null does nothing.
    static void Destroy(ScriptTransferTable* table);
    static void Delete(ScriptTransferTable* table);

    // The list of one kind for the class, built as one step of Build does.
    static void BuildList(ScriptClassPtr klass, ScriptTransferKind kind, TransferCommandList& out,
                          uint8_t& depthReported);
    // The next free entry, sized to exactly the given list's commands; null (with an error) when
    // all nine are taken or the kind is there already.
    TransferCommandList* AddEntry(ScriptTransferKind kind, const TransferCommandList& commands);

    // False with an error when the builder is null, registered already or the registry is full.
    static bool RegisterBuilder(Builder builder);
    static void UnregisterBuilder(Builder builder);
};

// Entry points, one per kind: every serializable field of the object in that context. The
// info record may be null (a temporary list is built). The behaviour's own transfer routines
// call them after their native fields, only when the behaviour has a managed object.
namespace ScriptTransfer {
void ReadNative(StreamReadTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
void ReadSwapped(StreamReadTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
void Write(StreamWriteTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
void ReadByName(TransferByName& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
void FieldTree(FieldTreeBuilder& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
void Remap(RemapTransfer& transfer, ScriptObjectPtr object, ScriptClassPtr klass, ScriptClassInfo* info);
// The shared body of the entry points; the JSON back end's two entry points call it with
// kinds 8 and 9 and its own context.
void Run(ScriptTransferKind kind, TransferContext& transfer, ScriptObjectPtr object, ScriptClassPtr klass,
         ScriptClassInfo* info);
}  // namespace ScriptTransfer

// Run the command's method without arguments on the host object (or on the inline struct in
// place); an exception is logged by the invocation and the run goes on.
namespace ScriptCallbackCommand {
// Kinds 1, 2, 5 and 9: skips when skip-on-read is set.
void Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// Kinds 3 and 8: skips when skip-on-write is set.
void Write(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// Kind 6: skips when either byte is set (a field-tree build runs no script code).
void FieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// Kind 263: skips when skip-on-write is set and the remap context does not write back.
void Remap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// The command function of the kind.
ScriptFieldConverter For(ScriptTransferKind kind);
}  // namespace ScriptCallbackCommand
