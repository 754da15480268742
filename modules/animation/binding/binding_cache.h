#pragma once
// BindingCache: the module-wide service that turns a CurveBindingRecord into a BoundProperty
// on a live object hierarchy. It holds
// - the registry of property binders (PropertyBinding) that other modules supply, by class
//   id and binder index;
// - one PropertyTable per native component class, built from the class's field tree the first
//   time a binding reaches that class and kept until shut-down;
// - one PropertyTable per script class, built the same way from a script component's fields
//   and dropped whenever script assemblies are loaded again (GlobalCallbacks AssembliesLoaded).
//
// A PropertyTable is one block (Label25, alignment 16): its header, then the entries sorted
// by hash (unsigned, ascending). An entry's hash is the CRC-32 of the field's dotted path
// from its top-level field ("a.b").
//
// Nothing is reported on a failed binding: it answers -1 and leaves the property unbound.
// A refused binder registration is reported once, naming the class and the index.
//
// Main thread only; no lock.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/animation_binding_registry.h"
#include "modules/animation/clips/clip_definition_elements.h"

class Transform;
class Component;
class FieldTree;
struct FieldTreeIterator;

struct PropertyTableEntry {
    uint32_t hash = 0;
    uint32_t offset = 0;
    int32_t kind = 0;
    int32_t refClassId = -1;
};

struct PropertyTable {
    const void* owner = nullptr;  // null for a native table; the script class of a script table
    int32_t classId = 0;
    uint32_t count = 0;
    PropertyTableEntry* entries = nullptr;

    // Fills property from the entry of the binding's attribute hash; the value type, or -1
    // with the property unbound.
    int32_t Lookup(const CurveBindingRecord& binding, void* target, char* base, BoundProperty& property) const;
};

class BindingCache final : public AnimationBindingRegistry {
public:
    static constexpr int32_t BinderSlotCount = 31;
    static constexpr int32_t ScriptClassId = 114;
    static constexpr int32_t EntityClassId = 1;
    static constexpr int32_t TransformClassId = 4;
    static constexpr int32_t ControllerClassId = 95;
    static constexpr uint8_t HumanoidDofKind = 8;

    static BindingCache* Get();
    // Once at start-up, before the first binding; nothing when the cache exists.
    static void Create();
    static void Shutdown();
    // The script tables go; native tables and binders stay.
    static void DropScriptTables();

    // Refused (reported once, naming the class and the index) for an index outside 1 to 30,
    // one of 5, 6, 7 and 9 (the built-in kinds), 8 with class 95 and 10 to 15 with class 4
    // (fixed meanings of the binding records).
    bool RegisterBinder(int32_t classId, int32_t binderIndex, PropertyBinding* binder);
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        RegisterBinder(classId, bindingKind, binding);
    }

    void MakeBinding(const char* path, int32_t classId, int32_t scriptInstanceId, const char* attribute,
                     bool isObjectRefCurve, CurveBindingRecord& out) const;
    int32_t BindFloatCurve(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out);
    int32_t BindObjectRefCurve(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out);

    // For tests and diagnostics.
    const PropertyTable* NativeTable(int32_t classId) const;
    uint32_t NativeTableSlotCount() const { return nativeTables.Size(); }
    uint32_t ScriptTableCount() const { return scriptTables.Size(); }
    uint32_t NativeTablesBuilt() const { return nativeTablesBuilt; }
    uint32_t ActiveAttributeHash() const { return activeAttributeHash; }
    // The binder registered at binderIndex, or null (also outside the slots).
    PropertyBinding* BinderAt(int32_t binderIndex) const
    {
        return binderIndex > 0 && uint32_t(binderIndex) < binders.Size() ? binders[uint32_t(binderIndex)] : nullptr;
    }

    BindingCache();
    ~BindingCache() override;

private:
    struct BinderClass {
        int32_t classId;
        int32_t binderIndex;
    };

    int32_t BindCustom(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out);
    int32_t BindNativeField(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out);
    int32_t BindScriptField(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out);
    Component* FindTarget(const CurveBindingRecord& binding, Transform& transform) const;

    DynamicArray<BinderClass> binderClasses{Label68};
    DynamicArray<PropertyBinding*> binders{Label68};
    DynamicArray<PropertyTable*> nativeTables{Label68};
    DynamicArray<PropertyTable*> scriptTables{Label68};
    uint32_t activeAttributeHash = 0;
    uint32_t nativeTablesBuilt = 0;
};

namespace PropertyTables {
// Builds the table of the component's fields (a script component's include its script's);
// null when memory runs out.
PropertyTable* Build(int32_t classId, void* managedInstance, const void* owner, Component& component);
void Free(PropertyTable* table);
// 5 float, 6 boolean (also the unsigned byte type under meta flag 0x100), else 0; a node
// under meta flag 0x800000 is not animatable.
int32_t ClassifyValueType(const FieldTreeIterator& node);
}  // namespace PropertyTables
