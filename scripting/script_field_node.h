#pragma once
// ScriptFieldNode: the build-time description of one script field, and the classification of
// fields: which of them serialize (ScriptField::ShouldSerialize) and the warning a build gives
// when class nesting runs past its limit.
//
// Nodes live on the builder's stack for one build; a node points at the node of the field
// through which its class was reached (null at the top), which is the path the depth warning
// names.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_field_command.h"

struct CoreScriptClasses;
class TransferCommandList;

struct ScriptFieldNode {
    ScriptFieldPtr field = nullptr;
    ScriptClassPtr typeClass = nullptr;
    ScriptTypePtr type = nullptr;
    int32_t code = 0;        // element type code of the type (ECMA-335)
    uint32_t flags = 0;      // field attribute flags (ECMA-335)
    const char* name = nullptr;
    ScriptTransferKind kind = ScriptTransferKind::ReadNative;
    uint32_t metaFlags = 0;
    int32_t depth = 0;       // 0 for the transferred class and its bases; +1 per nesting level
    const CoreScriptClasses* core = nullptr;
    const ScriptFieldNode* parent = nullptr;
    // Array words: set only on the element node of an array or list field.
    ScriptClassPtr elementClass = nullptr;
    int32_t elementCode = 0;
};

// Element type codes (ECMA-335) the classification and the selectors test.
namespace ScriptTypeCode {
constexpr int32_t Boolean = 2;
constexpr int32_t Char = 3;
constexpr int32_t FirstInteger = 4;
constexpr int32_t Int64 = 10;
constexpr int32_t UInt64 = 11;
constexpr int32_t Float = 12;
constexpr int32_t Double = 13;
constexpr int32_t String = 14;
constexpr int32_t ValueType = 17;
constexpr int32_t Class = 18;
constexpr int32_t Array = 29;
}  // namespace ScriptTypeCode

// Field attribute flags and class flags (ECMA-335).
namespace ScriptMemberFlags {
constexpr uint32_t FieldStatic = 0x10;
constexpr uint32_t FieldInitOnly = 0x20;
constexpr uint32_t FieldNotSerialized = 0x80;
constexpr uint32_t ClassSerializable = 0x2000;
}  // namespace ScriptMemberFlags

// The builder context of one class being built.
struct ScriptBuilderContext {
    ScriptClassPtr klass = nullptr;
    const CoreScriptClasses* core = nullptr;
    int32_t depth = 0;
    ScriptTransferKind kind = ScriptTransferKind::ReadNative;
};

namespace ScriptField {
// Class-typed and array-or-list fields deeper than this are dropped.
constexpr int32_t NestingDepthLimit = 7;
// Fields whose name holds this text (compiler-made auto-property storage) never serialize.
constexpr const char* GeneratedFieldMarker = "k__BackingField";

// Fills the node from the field and the builder context (meta flags 0) and answers
// ShouldSerialize for it.
bool Describe(ScriptFieldNode& node, const ScriptFieldNode* parent, ScriptFieldPtr field,
              const ScriptBuilderContext& context, uint8_t& depthReported);
// Whether the field serializes; klass is the class whose fields are being described. Reports
// the depth limit at most once per depth-reported byte.
bool ShouldSerialize(uint8_t& depthReported, ScriptClassPtr klass, int32_t depth, ScriptFieldNode& node,
                     const CoreScriptClasses* core);
// One warning (mode 0x200) naming the node's field and the path of fields that led to it; the
// context object is the first script asset of the declaring class, looked up on the main
// thread only.
void ReportDepthLimit(const ScriptFieldNode& node, int32_t limit);
}  // namespace ScriptField

namespace ScriptClass {
// A one-dimensional array type or the core library's generic list class.
bool IsArrayOrList(ScriptClassPtr klass);
// Serializable (class flag 0x2000), neither abstract nor an interface, and from one of the
// assemblies the script core has loaded, the core library excepted.
bool IsNestedSerializable(ScriptClassPtr klass);
// The core library class whose fields are never walked and never serialized.
constexpr const char* ExcludedCoreClassNamespace = "System";
constexpr const char* ExcludedCoreClassName = "Object";
bool IsExcludedCoreClass(ScriptClassPtr klass);
}  // namespace ScriptClass
