#pragma once
// ScriptFieldConverters: the plug-in point of the converter families. The command builder
// (scripting/script_command_builder.h) decides for each field which family serves it; the
// family's converters are looked up here, and a family nobody registered serves nothing (the
// field then gets no command, or a nested one where the class qualifies).
//
// How a family registers. Each family fills one ScriptKindConverters record per converter
// shape (single field and, where arrays of it exist, array element), one function per transfer
// kind, and hands it over at start-up, before the first transfer:
//   - scalars, per element type code 2 to 13:   SetScalar(code, field, element)
//   - strings (code 14):                       SetString(field, element)
//   - engine value types, curves, gradients, edge offsets and the GUI style: AddClassFamily
//     with the family and a resolver that answers the family's script class at build time
//     (classes change with every assembly load, so the registry never keeps a class)
//   - object references:                        SetReference(field, element)
//   - array adapters (command functions of array and list fields): SetArrayAdapters(field)
//   - nested classes: SetNested(field converters of a single nested field, element runners of
//     an array of nested values)
// A kind left null in a record is a kind the family does not serve, except the remap kind of
// a family that carries no references, which the builder fills with a do-nothing converter as
// the remap list never keeps it. Which families carry references is fixed (GUI style,
// references); so is the order in which the builder tries them.
//
// Threads: registration and Clear run on the main thread before the first and after the last
// transfer; builders on any thread read the registry without a lock.

#include <cstdint>

#include "scripting/script_field_command.h"

// One converter per transfer kind.
template <class Converter>
struct ScriptKindConverters {
    Converter readNative = nullptr;
    Converter readSwapped = nullptr;
    Converter write = nullptr;
    Converter readByName = nullptr;
    Converter fieldTree = nullptr;
    Converter remap = nullptr;
    Converter jsonWrite = nullptr;
    Converter jsonRead = nullptr;

    Converter For(ScriptTransferKind kind) const
    {
        switch (kind) {
            case ScriptTransferKind::ReadNative: return readNative;
            case ScriptTransferKind::ReadSwapped: return readSwapped;
            case ScriptTransferKind::Write: return write;
            case ScriptTransferKind::ReadByName: return readByName;
            case ScriptTransferKind::FieldTree: return fieldTree;
            case ScriptTransferKind::Remap: return remap;
            case ScriptTransferKind::JsonWrite: return jsonWrite;
            case ScriptTransferKind::JsonRead: return jsonRead;
        }
        return nullptr;
    }
    bool Any() const
    {
        return readNative || readSwapped || write || readByName || fieldTree || remap || jsonWrite || jsonRead;
    }
};

using ScriptFieldConverterSet = ScriptKindConverters<ScriptFieldConverter>;
using ScriptElementConverterSet = ScriptKindConverters<ScriptElementConverter>;

// The families that a script class identifies, in the order the builder tries them.
enum class ScriptClassConverterFamily : uint8_t {
    ValueType = 0,     // fixed-layout engine value types
    NativeBacked = 1,  // curve, gradient, edge offsets
    GuiStyle = 2,      // carries references
};

// The family's script class now; null when it is not loaded.
using ScriptClassResolver = ScriptClassPtr (*)();

namespace ScriptFieldConverters {
constexpr int32_t MaxClassFamilyEntries = 32;

// Each replaces what the family registered before.
void SetScalar(int32_t code, const ScriptFieldConverterSet& field, const ScriptElementConverterSet& element);
void SetString(const ScriptFieldConverterSet& field, const ScriptElementConverterSet& element);
void SetReference(const ScriptFieldConverterSet& field, const ScriptElementConverterSet& element);
void SetArrayAdapters(const ScriptFieldConverterSet& adapters);
void SetNested(const ScriptFieldConverterSet& field, const ScriptElementConverterSet& elementRunners);
// Appends one class entry; false (with an error) when the registry is full or the resolver is
// null.
bool AddClassFamily(ScriptClassConverterFamily family, ScriptClassResolver classOf,
                    const ScriptFieldConverterSet& field, const ScriptElementConverterSet& element);
// Forgets every family.
void Clear();

// ---- Lookups (the command builder's) --------------------------------------------------------
const ScriptFieldConverterSet* Scalar(int32_t code);
const ScriptElementConverterSet* ScalarElement(int32_t code);
const ScriptFieldConverterSet* String();
const ScriptElementConverterSet* StringElement();
const ScriptFieldConverterSet* Reference();
const ScriptElementConverterSet* ReferenceElement();
const ScriptFieldConverterSet* ArrayAdapters();
const ScriptFieldConverterSet* NestedField();
const ScriptElementConverterSet* NestedElementRunners();
// The first entry of the family whose resolver answers the class; null when none. The set
// pointers stay valid until the next registration change.
struct ClassEntry {
    ScriptClassConverterFamily family;
    ScriptClassResolver classOf;
    ScriptFieldConverterSet field;
    ScriptElementConverterSet element;
};
const ClassEntry* FindClassEntry(ScriptClassConverterFamily family, ScriptClassPtr klass);

// The remap converter of families that carry no references.
void DoNothing(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void DoNothingElement(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
}  // namespace ScriptFieldConverters
