/*
 * Holds one process-wide table of converter records: the setters copy records in, and the lookups
 * hand out pointers into that same table. A record without a single function is answered as null,
 * so a family registered empty looks like one never registered. Scalars are found by type code,
 * class families by a linear search that asks the resolvers afresh on each lookup. Nothing here
 * takes a lock, so registration has to be finished before builders on other threads start looking
 * up.
 */
#include "scripting/script_field_converters.h"

#include "core/log/report.h"
#include "scripting/script_field_node.h"

namespace {

constexpr int32_t FirstScalarCode = ScriptTypeCode::Boolean;
constexpr int32_t LastScalarCode = ScriptTypeCode::Double;
// 13 - 2 + 1 = 12 slots: code 2 lands at index 0 and code 13 at index 11.
constexpr int32_t ScalarCodeCount = LastScalarCode - FirstScalarCode + 1;

struct Registry {
    ScriptFieldConverterSet scalar[ScalarCodeCount];
    ScriptElementConverterSet scalarElement[ScalarCodeCount];
    ScriptFieldConverterSet string;
    ScriptElementConverterSet stringElement;
    ScriptFieldConverterSet reference;
    ScriptElementConverterSet referenceElement;
    ScriptFieldConverterSet arrayAdapters;
    ScriptFieldConverterSet nestedField;
    ScriptElementConverterSet nestedElementRunners;
    ScriptFieldConverters::ClassEntry classEntries[ScriptFieldConverters::MaxClassFamilyEntries];
    // Entries below this count are live, and the count is also the next free index.
    int32_t classEntryCount = 0;
};

// Built on the first call, so a family may register from any start-up code, whatever the order in
// which static objects are initialised.
Registry& R()
{
    static Registry registry;
    return registry;
}

bool IsScalarCode(int32_t code) { return code >= FirstScalarCode && code <= LastScalarCode; }

// One function is enough for a record to be answered, so a caller still has to test the kind it
// wants for null.
template <class Set>
const Set* IfAny(const Set& set)
{
    return set.Any() ? &set : nullptr;
}

}  // namespace

void ScriptFieldConverters::SetScalar(int32_t code, const ScriptFieldConverterSet& field,
                                      const ScriptElementConverterSet& element)
{
    // Must precede the subtraction: code 14 would give index 12, one past the last slot.
    if (!IsScalarCode(code)) {
        ReportAt("A scalar converter was registered for an element type code that is not a scalar", ReportMode::Error);
        return;
    }
    R().scalar[code - FirstScalarCode] = field;
    R().scalarElement[code - FirstScalarCode] = element;
}

void ScriptFieldConverters::SetString(const ScriptFieldConverterSet& field, const ScriptElementConverterSet& element)
{
    R().string = field;
    R().stringElement = element;
}

void ScriptFieldConverters::SetReference(const ScriptFieldConverterSet& field,
                                         const ScriptElementConverterSet& element)
{
    R().reference = field;
    R().referenceElement = element;
}

void ScriptFieldConverters::SetArrayAdapters(const ScriptFieldConverterSet& adapters) { R().arrayAdapters = adapters; }

void ScriptFieldConverters::SetNested(const ScriptFieldConverterSet& field,
                                      const ScriptElementConverterSet& elementRunners)
{
    R().nestedField = field;
    R().nestedElementRunners = elementRunners;
}

// Entries are appended, not replaced. Registering a class twice in one family keeps both entries,
// and FindClassEntry answers the earlier one.
bool ScriptFieldConverters::AddClassFamily(ScriptClassConverterFamily family, ScriptClassResolver classOf,
                                           const ScriptFieldConverterSet& field,
                                           const ScriptElementConverterSet& element)
{
    Registry& registry = R();
    if (classOf == nullptr || registry.classEntryCount == MaxClassFamilyEntries) {
        ReportAt("A script class converter family could not be registered (no class resolver, or the registry is full)",
                 ReportMode::Error);
        return false;
    }
    registry.classEntries[registry.classEntryCount++] = ClassEntry{family, classOf, field, element};
    return true;
}

// Resets the table in place. Pointers handed out earlier still address it, but now read null
// functions.
void ScriptFieldConverters::Clear() { R() = Registry{}; }

const ScriptFieldConverterSet* ScriptFieldConverters::Scalar(int32_t code)
{
    return IsScalarCode(code) ? IfAny(R().scalar[code - FirstScalarCode]) : nullptr;
}

const ScriptElementConverterSet* ScriptFieldConverters::ScalarElement(int32_t code)
{
    return IsScalarCode(code) ? IfAny(R().scalarElement[code - FirstScalarCode]) : nullptr;
}

const ScriptFieldConverterSet* ScriptFieldConverters::String() { return IfAny(R().string); }
const ScriptElementConverterSet* ScriptFieldConverters::StringElement() { return IfAny(R().stringElement); }
const ScriptFieldConverterSet* ScriptFieldConverters::Reference() { return IfAny(R().reference); }
const ScriptElementConverterSet* ScriptFieldConverters::ReferenceElement() { return IfAny(R().referenceElement); }
const ScriptFieldConverterSet* ScriptFieldConverters::ArrayAdapters() { return IfAny(R().arrayAdapters); }
const ScriptFieldConverterSet* ScriptFieldConverters::NestedField() { return IfAny(R().nestedField); }
const ScriptElementConverterSet* ScriptFieldConverters::NestedElementRunners()
{
    return IfAny(R().nestedElementRunners);
}

const ScriptFieldConverters::ClassEntry* ScriptFieldConverters::FindClassEntry(ScriptClassConverterFamily family,
                                                                               ScriptClassPtr klass)
{
    // A resolver answers null while its class is not loaded, so a null class would wrongly match
    // such an entry.
    if (klass == nullptr)
        return nullptr;
    const Registry& registry = R();
    for (int32_t i = 0; i < registry.classEntryCount; ++i) {
        const ClassEntry& entry = registry.classEntries[i];
        // The family is compared first, so resolvers of other families are not called.
        if (entry.family == family && entry.classOf() == klass)
            return &entry;
    }
    return nullptr;
}

// Not a null function, so a kind filled with it counts as served although it does no work.
void ScriptFieldConverters::DoNothing(const ScriptFieldCommand&, ScriptFieldRunFrame&) {}
void ScriptFieldConverters::DoNothingElement(ScriptArraySlot&, const ScriptFieldCommand&, ScriptFieldRunFrame&) {}
