#pragma once
// The records a script field transfer runs on: the transfer kinds, FieldInfo (one field as the
// converters see it), ScriptFieldCommand (one field paired with one converter), ScriptFieldHost
// (the memory a run works on), the run frame, and TransferCommandList (a flat list of commands
// with the cursor that runs it).
//
// A list is built once per script class and kind (scripting/script_command_builder.h) and is
// never modified by a run: the only state of a run is its cursor. Commands are fixed-size plain
// records, copied as a whole; words a command does not use are zero. Nested classes are
// flattened into the same list: a command that owns the N commands after it takes them from
// the cursor itself (TransferCommandCursor::Take), so the run loop never calls them.
//
// Threads: a list may be run by any number of threads at once; each run has its own cursor.

#include <cstddef>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "platform/script_runtime/script_runtime_api.h"

class TransferContext;
struct ScriptArraySlot;
struct ScriptFieldCommand;
struct ScriptFieldNode;
struct ScriptFieldRunFrame;

// ---- Transfer kinds -------------------------------------------------------------------------

// The low byte names the transfer context; bit 0x100 marks a kind whose lists keep only the
// commands that can carry object references.
enum class ScriptTransferKind : int16_t {
    ReadNative = 1,    // StreamReadTransfer, native byte order
    ReadSwapped = 2,   // StreamReadTransfer, byte-swapped (never cached)
    Write = 3,         // StreamWriteTransfer
    ReadByName = 5,    // TransferByName
    FieldTree = 6,     // FieldTreeBuilder
    Remap = 263,       // RemapTransfer (7 with the references-only bit)
    JsonWrite = 8,     // added by the JSON back end's builders
    JsonRead = 9,
};

constexpr int16_t ScriptTransferReferencesOnlyBit = 0x100;

constexpr bool KeepsOnlyReferences(ScriptTransferKind kind)
{
    return (static_cast<int16_t>(kind) & ScriptTransferReferencesOnlyBit) != 0;
}

// ---- Converters -----------------------------------------------------------------------------

// The command function of one field: called with the command's data and the run frame.
using ScriptFieldConverter = void (*)(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// The element converter that an array adapter calls with the array field's slot
// (scripting/script_array_field.h); the nested element runners have the same shape.
using ScriptElementConverter = void (*)(ScriptArraySlot& slot, const ScriptFieldCommand& command,
                                        ScriptFieldRunFrame& frame);

// Meta flags the selectors add to a command.
namespace ScriptFieldMetaFlags {
constexpr uint32_t Boolean = 0x100;
constexpr uint32_t Char = 0x2000000;
}  // namespace ScriptFieldMetaFlags

// ---- FieldInfo ------------------------------------------------------------------------------

// One field as its converter sees it. Pointer-sized words throughout; the offset is the
// runtime's (a struct's field offsets count the object header, see ScriptFieldHost).
struct FieldInfo {
    ScriptFieldPtr field = nullptr;
    const char* name = nullptr;
    const char* typeClassName = nullptr;  // the name of the field type's class ("" when none)
    ScriptClassPtr typeClass = nullptr;
    int32_t code = 0;                     // element type code of the field's type
    uint32_t offset = 0;                  // bytes from the object start, as the runtime reports it
    uint32_t metaFlags = 0;
    // A plain field: its type's class and code again. An array or list field: the element
    // class and the element's code.
    ScriptClassPtr valueClass = nullptr;
    int32_t valueCode = 0;

    // From a node; a node with array words (an element node) gives the array form.
    void Init(const ScriptFieldNode& node);
};

// ---- Hosts and run frames -------------------------------------------------------------------

// The memory whose fields a run transfers.
struct ScriptFieldHost {
    uint8_t isObject = 1;             // clear: a struct stored inline inside the object
    void* object = nullptr;           // the managed object, or the object containing the struct
    ScriptClassPtr klass = nullptr;   // the class whose fields the commands transfer
    intptr_t inlineOffset = -1;       // -1 for an object; else the struct's offset in the object

    static ScriptFieldHost ForObject(ScriptObjectPtr object, ScriptClassPtr klass)
    {
        return ScriptFieldHost{1, object, klass, -1};
    }

    // Where the field's value lies. The runtime gives a struct's field offsets as if the struct
    // were boxed, so an inline value lies one object header (the layout record's, 16 bytes on
    // 64-bit Mono) earlier.
    char* ValueAddress(const FieldInfo& info) const;
};

// A run over commands [current, end) of a list.
struct TransferCommandCursor {
    const ScriptFieldCommand* first = nullptr;
    const ScriptFieldCommand* current = nullptr;
    const ScriptFieldCommand* end = nullptr;
    uint32_t left = 0;  // commands after the current one

    bool AtEnd() const { return current == end; }
    // A cursor over the next count commands, which this cursor then skips. The count comes
    // from the builder and never exceeds what is left; a larger one is clamped.
    TransferCommandCursor Take(size_t count);
};

// What every converter receives.
struct ScriptFieldRunFrame {
    ScriptFieldHost host;
    TransferCommandCursor* cursor = nullptr;
    TransferContext* context = nullptr;
};

// ---- Commands -------------------------------------------------------------------------------

struct ScriptFieldCommand {
    ScriptFieldConverter converter = nullptr;
    FieldInfo info;
    const char* nestedClassName = nullptr;          // element class of an array of nested values
    ScriptElementConverter innerConverter = nullptr;  // an array's element converter or runner
    size_t nestedCount = 0;                          // commands after this one that it owns
    ScriptMethodHandle method;                       // a serialization callback's method
    uint8_t skipOnRead = 0;
    uint8_t skipOnWrite = 0;
};

// ---- Lists ----------------------------------------------------------------------------------

// Commands under label 68; Push grows by doubling (at least to one element). Running never
// changes the list. Out of memory: the push is dropped after the memory manager's report, so
// the class transfers without that field.
class TransferCommandList {
public:
    TransferCommandList() = default;
    TransferCommandList(const TransferCommandList&) = delete;
    TransferCommandList& operator=(const TransferCommandList&) = delete;

    bool Reserve(uint32_t count) { return commands.Reserve(count); }
    bool Push(const ScriptFieldCommand& command) { return commands.PushBack(command); }
    // Every command of the other list, in order.
    bool Append(const TransferCommandList& other);
    // Exactly the other's commands, in a buffer of exactly that size.
    bool CopyExact(const TransferCommandList& other);
    void ClearAndFree() { commands.ClearAndFree(); }

    uint32_t Count() const { return commands.Size(); }
    bool Empty() const { return commands.Empty(); }
    const ScriptFieldCommand& operator[](uint32_t index) const { return commands[index]; }
    const ScriptFieldCommand* begin() const { return commands.begin(); }
    const ScriptFieldCommand* end() const { return commands.end(); }

    TransferCommandCursor Cursor() const;

    // Calls every command from the cursor's current one to its end, in order; a command that
    // owns following commands moves the cursor past them itself.
    static void Run(TransferCommandCursor& cursor, TransferContext& context, const ScriptFieldHost& host);

private:
    DynamicArray<ScriptFieldCommand> commands{Label68};
};
