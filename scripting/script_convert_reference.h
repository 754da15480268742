#pragma once
// Object references in script fields: a field whose class derives from the script class of the
// engine's object base holds a wrapper; in a stream it is stored exactly as a native object
// reference (a 4-byte file index and an 8-byte local id, converted by the context), and arrays
// and lists of them as native reference vectors. The remap pass hands every instance id to the
// context's functor and, when it writes back, stores the wrapper of the answer.
//
// The field-tree type name is the reference prefix, the class's name and ">", composed in a
// text of its own length, so long class names are never cut and stored trees compare whole.
//
// An id resolves to the wrapper of its object, created on first use; an id of no object gives
// null. Under transfer flag ObjectFileReadMode1 nothing is loaded: the object is looked up among
// live objects and those waiting for integration. Every wrapper store goes through the runtime's
// write barrier; the temporary vectors hold instance ids only, never managed references.

#include <cstdint>
#include <string>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_converters.h"

namespace ScriptReferenceField {
// The fixed prefix of the composed type name.
constexpr const char* TypeNamePrefix = "ObjectRef<$";

// The prefix, the class name as the runtime reports it, and ">".
std::string ComposeTypeName(ScriptClassPtr klass);
// The instance id of the wrapper: 0 for null and for a wrapper that lost its native object.
int32_t InstanceIdOf(ScriptObjectPtr wrapper);
// The wrapper of the object of an instance id, or null (see above for the flags).
ScriptObjectPtr ObjectOfInstanceId(int32_t instanceId, uint32_t transferFlags);
}  // namespace ScriptReferenceField

// Single fields.
void ReferenceFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceRemap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);

// Array and list elements.
void ReferenceArrayFieldTree(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command,
                               ScriptFieldRunFrame& frame);
void ReferenceArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void ReferenceArrayRemap(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);

ScriptFieldConverterSet ReferenceFieldConverters();
ScriptElementConverterSet ReferenceElementConverters();
