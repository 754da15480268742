#pragma once
// Nested serializable classes and structs in script fields, single and in arrays or lists. The
// command list of a class holds, for a nested field, one nested command followed by the N
// commands of the nested class (N in the command); the nested command takes those N from the
// running cursor and runs them itself on the nested value, once per value. A struct is reached
// inline in its parent (host without own object, offsets counted from the parent); a class
// through its reference, and a null reference gets a new constructed object of the field's
// class, stored into the field or element in every context.
//
// Every reference store (a new nested object into its field, a new element into its array, a
// new array into its field) goes through the runtime's write barrier. Constructors that throw
// are logged by ScriptObject::Construct and the transfer goes on with the allocated object.

#include "scripting/script_array_field.h"
#include "scripting/script_field_command.h"
#include "scripting/script_field_converters.h"

// The host of a nested value of the field described by info, reached from parent.
ScriptFieldHost ResolveNestedHost(const ScriptFieldHost& parent, const FieldInfo& info);

// Single nested fields: field tree, stream write and both stream reads, by name, remap.
void NestedFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void NestedRun(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void NestedReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void NestedRemap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);

// Arrays and lists of nested values: the element runners the array adapters call.
void ClassArrayFieldTree(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ClassArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ClassArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ClassArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ClassArrayRemap(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ClassArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);

ScriptFieldConverterSet NestedFieldConverters();
ScriptElementConverterSet NestedElementRunners();

// The element cursor of an array of nested values: the host of element index, creating a
// missing class element. A host without object when the slot has no array or the index is out
// of range.
struct ScriptElementCursor {
    ScriptArraySlot* slot = nullptr;
    ScriptClassPtr elementClass = nullptr;
    bool isStruct = false;
    uint32_t elementSize = 0;

    static ScriptElementCursor For(ScriptArraySlot& slot, ScriptClassPtr elementClass);
    ScriptFieldHost HostOf(uint32_t index) const;
};
