#pragma once
// ScriptCommandBuilder: builds the command list of one script class for one transfer kind from
// the runtime's description of the class: base classes first (the walk stops at the object
// base, either script base class and the excluded core-library class), then the class's own
// fields in the runtime's order, each classified (scripting/script_field_node.h) and given the
// converter of its family (scripting/script_field_converters.h), an array command, or a nested
// command followed by the nested class's commands, flattened into the same list. The top class
// gets the before-serialize callback command first and the after-deserialize one last.
//
// Builds run on the thread that needs the list; they only read the runtime's description of
// classes and allocate new lists. The depth-reported byte of a build is ORed upward so that one
// build reports the nesting limit at most once.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_command.h"
#include "scripting/script_field_node.h"

namespace ScriptCommandBuilder {
// Appends the commands of the class of the context and of its serializable base classes.
void AddClass(const ScriptBuilderContext& context, TransferCommandList& list, uint8_t& depthReported, bool isBase,
              const ScriptFieldNode* parent);
void AddField(ScriptFieldNode& node, TransferCommandList& list, uint8_t& depthReported);
void AddArrayField(ScriptFieldNode& node, TransferCommandList& list, uint8_t& depthReported);
// The array command of nested elements, then the element class's commands after it.
void AddNestedArray(const ScriptFieldNode& elementNode, ScriptFieldCommand& arrayCommand, TransferCommandList& list,
                    uint8_t& depthReported);
// A single nested struct or class field: its command, then the nested class's commands.
void BuildNestedFieldCommands(const ScriptFieldNode& node, const FieldInfo& info, TransferCommandList& list,
                              uint8_t& depthReported);

// The converter of the node's kind for a field or an array element, or null; holdsReferences
// tells whether it can carry object references. A 64-bit enum reports one error.
ScriptFieldConverter SelectConverter(const ScriptFieldNode& node, FieldInfo& info, uint8_t& holdsReferences);
ScriptElementConverter SelectElementConverter(const ScriptFieldNode& elementNode, FieldInfo& info,
                                              uint8_t& holdsReferences);
// The switch on the element type code (2 to 14); adds the boolean and char meta flags.
ScriptFieldConverter ScalarConverter(int32_t code, FieldInfo& info, ScriptTransferKind kind);
ScriptElementConverter ScalarElementConverter(int32_t code, FieldInfo& info, ScriptTransferKind kind);

// In the stream write and read kinds: a run command (scripting/script_convert_scalar.h) before every run
// of two or more consecutive plain scalar commands among the list's commands from start on.
// A command that owns the commands after it keeps them as they are (they were fused when
// their own class was built). Out of memory leaves the list unchanged.
void FuseScalarRuns(TransferCommandList& list, uint32_t start, ScriptTransferKind kind);

// A callback command when the class implements the interface and the method resolves on a
// throwaway instance (made without its constructor).
void AddCallbackCommand(ScriptClassPtr interfaceClass, ScriptClassPtr klass, const ScriptMethodHandle& method,
                        ScriptTransferKind kind, TransferCommandList& list, uint8_t skipOnRead, uint8_t skipOnWrite);
}  // namespace ScriptCommandBuilder
