/*
 * Resolves animation curve bindings, which name a property by hashes and a class id, to a target
 * and usually an address in a live component. MakeBinding prepares a record from text: it offers
 * the attribute to the registered binders and stores the hash and binding kind that the Bind
 * methods later follow. A non-zero kind leads to the binder in that slot; kind 0 leads to the
 * entity's active flag or to a table of field offsets, built from the component's field tree on
 * first use. One instance, made by Create and destroyed by Shutdown, owns the tables, while
 * binders are held by plain pointer and are not freed here.
 */
#include "modules/animation/binding/binding_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "core/transfer/transfer_names.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "objects/entity.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_native_type.h"
#include "serialize/field_tree.h"

namespace {

// Null before Create, after Shutdown and when the allocation in Create failed.
BindingCache* instance = nullptr;

constexpr const char* ActiveFlagFieldName = "isActiveSelf";
constexpr uint32_t NotAnimatableMetaFlag = 0x800000;
constexpr uint32_t ByteAsBooleanMetaFlag = 0x100;
constexpr uint32_t ScriptDataBit = 0x80000000u;
// The script runtime's type code of a class type.
constexpr int32_t ScriptClassTypeCode = 18;

// Position 0 is the root of the tree, so a top-level field is a direct child of it: for the path
// "a.b", a qualifies and b does not.
bool IsTopLevelField(const FieldTreeIterator& node)
{
    if (node.position == 0)
        return false;
    const FieldTreeIterator parent = node.Parent();
    return !parent.IsEnd() && parent.position == 0;
}

// Null when the reference resolves to nothing or to an object of another type. The derivation test
// is what makes the static_cast valid.
ScriptClassPtr ScriptClassOf(ObjectRef script)
{
    NativeObject* object = script.Dereference();
    if (object == nullptr || !ScriptAsset::typeRecord.HasClassIndex() || !object->IsDerivedFrom(ScriptAsset::typeRecord))
        return nullptr;
    return static_cast<ScriptAsset*>(object)->Class();
}

// The values that stay the same through one recursion of CollectFields. A null managedInstance
// selects the rules for native tables, any other value those for script tables.
struct CollectContext {
    void* managedInstance;
    ScriptClassPtr scriptClass;
    DynamicArray<PropertyTableEntry>* list;
};

// Offset of a bindable field, with its kind; -1 when it is not bindable.
int64_t ClassifyBindableField(const FieldTreeIterator& node, const CollectContext& context, int32_t& kind,
                              int32_t& refClassId)
{
    kind = 0;
    refClassId = -1;
    const int32_t offset = node.ByteOffset();
    // -1 means no offset and also has the top bit set, so it is excluded before that bit is read
    // as the mark of script data. 0x80000010, for example, is byte 16 of the script instance.
    const bool inManaged = offset != -1 && (uint32_t(offset) & ScriptDataBit) != 0;
    if (context.managedInstance == nullptr) {
        // A native table measures offsets from the component itself, so fields that live in script
        // data, or have no offset, cannot be entered.
        if (offset == -1 || inManaged)
            return -1;
        kind = PropertyTables::ClassifyValueType(node);
        return kind == 0 ? -1 : int64_t(offset);
    }
    kind = PropertyTables::ClassifyValueType(node);
    // Script tables measure offsets from the script instance. A float or boolean stored in the
    // native part of the behaviour matches neither case below and is refused, since its offset has
    // another base.
    if (kind == BoundPropertyKind::Float || kind == BoundPropertyKind::Boolean) {
        if (offset != -1 && inManaged)
            return int64_t(uint32_t(offset) & ~ScriptDataBit);
        // The script fields of a behaviour's tree carry no offsets: a top-level field takes
        // the one the script runtime reports for the field of that name.
        if (offset == -1 && IsTopLevelField(node) && context.scriptClass != nullptr)
            if (ScriptFieldPtr field = ScriptClass::FieldByName(context.scriptClass, node.FieldName()))
                return int64_t(ScriptField::Offset(field));
        kind = 0;
        return -1;
    }
    kind = 0;
    // What is neither float nor boolean can still be an object reference, but only as a top-level
    // field, because the script runtime is asked for it by its plain name.
    if (!IsTopLevelField(node) || context.scriptClass == nullptr)
        return -1;
    ScriptFieldPtr field = ScriptClass::FieldByName(context.scriptClass, node.FieldName());
    if (field == nullptr || ScriptType::Code(ScriptField::Type(field)) != ScriptClassTypeCode)
        return -1;
    const TypeRecord* native = ScriptClass::FindNativeType(ScriptField::TypeClass(field));
    // The referenced class must map to a native type with a persistent id. Script classes share
    // the id 114, which would not tell them apart, so they are refused.
    if (native == nullptr || native->persistentId == 0 || native->persistentId == BindingCache::ScriptClassId)
        return -1;
    kind = BoundPropertyKind::ObjectReference;
    refClassId = native->persistentId;
    return int64_t(ScriptField::Offset(field));
}

void CollectFields(const FieldTreeIterator& node, const CollectContext& context, uint32_t crc)
{
    // The dot is added only once a name has gone into the checksum, so top-level names get no
    // leading dot. A field a with a child b gives the hashes of "a" and "a.b". crc is passed by
    // value, so siblings continue from the same parent state.
    if (crc != Crc32::Start)
        crc = Crc32::Update(crc, ".", 1);
    const char* name = node.FieldName();
    if (name != nullptr)
        crc = Crc32::Update(crc, name, std::strlen(name));
    int32_t kind = 0;
    int32_t refClassId = -1;
    const int64_t offset = ClassifyBindableField(node, context, kind, refClassId);
    // The finished checksum goes into the entry, while the unfinished one is handed on to the
    // children.
    if (offset >= 0)
        context.list->PushBack(PropertyTableEntry{Crc32::Finish(crc), uint32_t(offset), kind, refClassId});
    // Children are visited even when the node itself is not bindable: a record has no value type
    // of its own, but its float members do.
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CollectFields(child, context, crc);
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------

int32_t PropertyTables::ClassifyValueType(const FieldTreeIterator& node)
{
    const FieldTreeNode& record = node.Node();
    // Tested before the type, so the flag also excludes floats and booleans. It covers this node
    // alone, as CollectFields still descends to its children.
    if ((record.metaFlags & NotAnimatableMetaFlag) != 0)
        return 0;
    const char* type = node.TypeName();
    if (FieldTree::NamesEqual(type, CommonString::Float))
        return BoundPropertyKind::Float;
    if (FieldTree::NamesEqual(type, TransferName::BooleanType))
        return BoundPropertyKind::Boolean;
    if (FieldTree::NamesEqual(type, TransferName::UnsignedByteType) && (record.metaFlags & ByteAsBooleanMetaFlag) != 0)
        return BoundPropertyKind::Boolean;
    return 0;
}

// The component serves as a sample of its class: the table keeps offsets, not addresses, and is
// reused for other components of the same class. For a script table, owner is the script class,
// which is also used to look up fields by name.
PropertyTable* PropertyTables::Build(int32_t classId, void* managedInstance, const void* owner, Component& component)
{
    FieldTree tree(Label75);
    FieldTree::BuildForObject(component, tree, 0);
    DynamicArray<PropertyTableEntry> list(LabelTempThread);
    const CollectContext context{managedInstance, static_cast<ScriptClassPtr>(const_cast<void*>(owner)), &list};
    const FieldTreeIterator root = tree.Root();
    // The root is skipped so that paths begin with the name of a top-level field.
    if (!root.IsEnd())
        for (FieldTreeIterator child = root.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            CollectFields(child, context, Crc32::Start);
    // Lookup does a binary search and relies on this ascending, unsigned order.
    std::sort(list.begin(), list.end(),
              [](const PropertyTableEntry& a, const PropertyTableEntry& b) { return a.hash < b.hash; });
    // The header holds pointers: the block is the header's own size plus the entries.
    const size_t bytes = sizeof(PropertyTable) + size_t(list.Size()) * sizeof(PropertyTableEntry);
    void* block = MemAlloc(bytes, 16, Label25, 0);
    if (block == nullptr)
        return nullptr;
    auto* table = new (block) PropertyTable();
    table->owner = owner;
    table->classId = classId;
    table->count = list.Size();
    table->entries = reinterpret_cast<PropertyTableEntry*>(static_cast<char*>(block) + sizeof(PropertyTable));
    // The block is raw memory, so the entries are constructed in place. The temporary list is
    // released on return.
    for (uint32_t i = 0; i < list.Size(); ++i)
        new (&table->entries[i]) PropertyTableEntry(list[i]);
    return table;
}

void PropertyTables::Free(PropertyTable* table)
{
    // The entries lie in the same block as the header, so one call releases both. Neither type has
    // a destructor that needs to run. The label must match the one used in Build.
    if (table != nullptr)
        MemFree(table, Label25);
}

int32_t PropertyTable::Lookup(const CurveBindingRecord& binding, void* target, char* base,
                              BoundProperty& property) const
{
    const PropertyTableEntry* first = entries;
    const PropertyTableEntry* end = entries + count;
    const PropertyTableEntry* found = std::lower_bound(
        first, end, binding.attributeHash,
        [](const PropertyTableEntry& entry, uint32_t hash) { return entry.hash < hash; });
    // lower_bound answers the first entry not below the hash, which may belong to a different
    // field, so equality is checked separately.
    if (found == end || found->hash != binding.attributeHash) {
        property.kind = BoundPropertyKind::Unbound;
        return BindingValueTypeRefused;
    }
    property.target = static_cast<NativeObject*>(target);
    property.valueAddress = base + found->offset;
    property.kind = found->kind;
    // The curve and the field must be of the same sort. An object curve on a float field, or a
    // float curve on a reference field, falls through to the end, where the members filled above
    // are cleared again. For a reference the answer is the class id of the referenced type, not a
    // value type code.
    if (binding.isObjectRefCurve != 0) {
        if (found->kind == BoundPropertyKind::ObjectReference)
            return found->refClassId;
    } else if (found->kind == BoundPropertyKind::Boolean) {
        return BindingValueTypeBoolean;
    } else if (found->kind == BoundPropertyKind::Float) {
        return BindingValueTypeFloat;
    }
    property.valueAddress = nullptr;
    property.kind = BoundPropertyKind::Unbound;
    property.target = nullptr;
    return BindingValueTypeRefused;
}

// ---- The cache ---------------------------------------------------------------------------------

BindingCache* BindingCache::Get() { return instance; }

BindingCache::BindingCache()
{
    // Slots are indexed directly by binding kind. Slot 0 stays empty because kind 0 means that no
    // binder is involved, which leaves 1 to 30 for use.
    binders.ResizeZeroFilled(BinderSlotCount, Label68);
    // Every object class id the registry allows has a slot, the largest (364) included.
    nativeTables.ResizeZeroFilled(uint32_t(TypeRegistry::ObjectIdCount), Label68);
    activeAttributeHash = Crc32OfCString(ActiveFlagFieldName);
}

BindingCache::~BindingCache()
{
    for (PropertyTable* table : scriptTables)
        PropertyTables::Free(table);
    // Most slots can be null, as a table exists only for classes that were bound; Free accepts
    // null.
    for (PropertyTable* table : nativeTables)
        PropertyTables::Free(table);
}

void BindingCache::Create()
{
    if (instance != nullptr)
        return;
    // The constructor hashes the active flag's name, so the checksum table is set up first.
    Crc32::InitTable();
    void* storage = MemAlloc(sizeof(BindingCache), alignof(BindingCache), Label25, 0);
    if (storage == nullptr)
        return;
    instance = new (storage) BindingCache();
    // Entered only once the instance exists; Shutdown removes it under the same condition, so the
    // two calls stay paired.
    GlobalCallbacks::Get().Register<GlobalList::AssembliesLoaded>(&BindingCache::DropScriptTables);
}

void BindingCache::Shutdown()
{
    if (instance == nullptr)
        return;
    GlobalCallbacks::Get().Unregister<GlobalList::AssembliesLoaded>(&BindingCache::DropScriptTables);
    instance->~BindingCache();
    MemFree(instance, Label25);
    instance = nullptr;
}

void BindingCache::DropScriptTables()
{
    if (instance == nullptr)
        return;
    // Script tables are found by script class pointer and hold field offsets, both of which can
    // change when assemblies are loaded again. The next binding to a script class builds its table
    // anew.
    for (PropertyTable* table : instance->scriptTables)
        PropertyTables::Free(table);
    instance->scriptTables.Resize(0);
}

const PropertyTable* BindingCache::NativeTable(int32_t classId) const
{
    return classId >= 0 && uint32_t(classId) < nativeTables.Size() ? nativeTables[uint32_t(classId)] : nullptr;
}

bool BindingCache::RegisterBinder(int32_t classId, int32_t binderIndex, PropertyBinding* binder)
{
    const bool builtIn = binderIndex == BoundPropertyKind::Float || binderIndex == BoundPropertyKind::Boolean ||
                         binderIndex == BoundPropertyKind::EntityActive ||
                         binderIndex == BoundPropertyKind::ObjectReference;
    // These indices are reserved for one class only: 8 is refused with class 95 but accepted with
    // class 4, and 12 is refused with class 4 but accepted with class 95.
    const bool fixedMeaning = (binderIndex == HumanoidDofKind && classId == ControllerClassId) ||
                              (binderIndex >= 10 && binderIndex <= 15 && classId == TransformClassId);
    if (binderIndex < 1 || binderIndex >= BinderSlotCount || builtIn || fixedMeaning) {
        ReportAt(FormatString("A property binder of class %d cannot take the binder index %d: indices lie between 1 "
                              "and 30, and 5, 6, 7, 9, 8 with class 95 and 10 to 15 with class 4 have fixed meanings",
                              classId, binderIndex)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // The class list keeps registration order, which MakeBinding follows. An index has a single
    // slot: registering it again for another class replaces the binder for both classes.
    binderClasses.PushBack(BinderClass{classId, binderIndex});
    binders[uint32_t(binderIndex)] = binder;
    return true;
}

void BindingCache::MakeBinding(const char* path, int32_t classId, int32_t scriptInstanceId, const char* attribute,
                               bool isObjectRefCurve, CurveBindingRecord& out) const
{
    out = CurveBindingRecord{};
    out.pathHash = Crc32OfCString(path);
    out.attributeHash = Crc32OfCString(attribute);
    out.classId = uint16_t(classId);
    out.script.instanceId = scriptInstanceId;
    out.isObjectRefCurve = isObjectRefCurve ? 1 : 0;
    out.bindingKind = 0;
    // For class 95 a known human curve name is stored as its index in place of the hash, together
    // with kind 8. An unknown name goes on to the registered binders, as do object curves of that
    // class.
    if (!isObjectRefCurve && classId == ControllerClassId) {
        HumanCurveNames::Init();
        const int32_t index = HumanCurveNames::IndexFromHash(out.attributeHash);
        if (index >= 0) {
            out.attributeHash = uint32_t(index);
            out.bindingKind = HumanoidDofKind;
            return;
        }
    } else if (classId < 0 || classId >= TypeRegistry::ObjectIdCount) {
        // The record keeps its hashes and kind 0; the type registry is not asked about an id
        // outside its range.
        return;
    }
    const CoreString attributeText(attribute != nullptr ? attribute : "");
    for (const BinderClass& pair : binderClasses) {
        PropertyBinding* binder = binders[uint32_t(pair.binderIndex)];
        // The derivation test lets a binder registered for a base class serve the classes derived
        // from it.
        if (binder == nullptr || !TypeRegistry::IsDerivedFromId(classId, pair.classId))
            continue;
        AnimationBindingRecord record;
        record.attributeHash = out.attributeHash;
        record.isObjectRefCurve = out.isObjectRefCurve;
        // The first binder to accept the name ends the search, and it may put its own value in
        // place of the attribute hash. If none accepts, the record keeps the hash of the name and
        // kind 0, which sends it to the field tables.
        if (binder->BindByName(attributeText, out.isObjectRefCurve, record)) {
            out.attributeHash = record.attributeHash;
            out.bindingKind = uint8_t(pair.binderIndex);
            return;
        }
    }
}

int32_t BindingCache::BindFloatCurve(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out)
{
    if (binding.bindingKind != 0)
        return BindCustom(binding, transform, out);
    if (binding.classId == EntityClassId) {
        // The animated root's own active state is never bound.
        if (binding.attributeHash != activeAttributeHash || binding.pathHash == 0)
            return BindingValueTypeRefused;
        // The active state has no address to write through: the kind and the target entity
        // together describe the property.
        out.valueAddress = nullptr;
        out.kind = BoundPropertyKind::EntityActive;
        out.binder = nullptr;
        out.target = transform.GetEntity();
        return out.target != nullptr ? BindingValueTypeBoolean : BindingValueTypeRefused;
    }
    // Answers the float type without a target lookup and leaves out as the caller passed it.
    if (binding.classId == ControllerClassId)
        return BindingValueTypeFloat;
    if (binding.classId == ScriptClassId)
        return BindScriptField(binding, transform, out);
    return BindNativeField(binding, transform, out);
}

int32_t BindingCache::BindObjectRefCurve(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out)
{
    if (binding.bindingKind != 0)
        return BindCustom(binding, transform, out);
    if (binding.classId == ScriptClassId)
        return BindScriptField(binding, transform, out);
    // Native tables hold only float and boolean entries, so without a binder an object curve can
    // reach script fields alone.
    return BindingValueTypeRefused;
}

Component* BindingCache::FindTarget(const CurveBindingRecord& binding, Transform& transform) const
{
    Entity* entity = transform.GetEntity();
    if (entity == nullptr)
        return nullptr;
    // All script components share one class id, so the script class from the binding's asset
    // reference picks the right one.
    if (binding.classId == ScriptClassId) {
        ScriptClassPtr klass = ScriptClassOf(binding.script);
        return klass != nullptr ? entity->GetComponentByClassId(ScriptClassId, klass) : nullptr;
    }
    const TypeRecord* record = TypeRegistry::FindByPersistentID(binding.classId);
    if (record == nullptr || !record->HasClassIndex())
        return nullptr;
    return entity->QueryComponentByTypeRange(*record);
}

int32_t BindingCache::BindCustom(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out)
{
    Component* target = FindTarget(binding, transform);
    PropertyBinding* binder = binding.bindingKind < binders.Size() ? binders[binding.bindingKind] : nullptr;
    if (target == nullptr || binder == nullptr)
        return BindingValueTypeRefused;
    // Filled in a local first, so that a refusal by the binder leaves out untouched. The binder
    // sets bindingIndex through the last argument.
    BoundProperty prepared;
    prepared.kind = binding.bindingKind;
    prepared.binder = binder;
    prepared.target = target;
    AnimationBindingRecord record;
    record.attributeHash = binding.attributeHash;
    record.isObjectRefCurve = binding.isObjectRefCurve;
    const int32_t answer = binder->GetValueType(target, record, prepared.bindingIndex);
    if (answer == BindingValueTypeRefused)
        return answer;
    out = prepared;
    return answer;
}

int32_t BindingCache::BindNativeField(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out)
{
    Component* component = FindTarget(binding, transform);
    // Class ids past the table have no slot: they are not bound through native tables.
    if (component == nullptr || binding.classId >= nativeTables.Size())
        return BindingValueTypeRefused;
    // A reference to the slot, so the table built below is stored for later bindings. A failed
    // build leaves it null, and the next binding tries again.
    PropertyTable*& table = nativeTables[binding.classId];
    if (table == nullptr) {
        table = PropertyTables::Build(binding.classId, nullptr, nullptr, *component);
        if (table == nullptr)
            return BindingValueTypeRefused;
        ++nativeTablesBuilt;
    }
    return table->Lookup(binding, component, reinterpret_cast<char*>(component), out);
}

int32_t BindingCache::BindScriptField(const CurveBindingRecord& binding, Transform& transform, BoundProperty& out)
{
    Component* component = FindTarget(binding, transform);
    Behaviour* behaviour = component != nullptr ? Behaviour::Cast(component) : nullptr;
    // Without a script instance there is no base address for the offsets.
    if (behaviour == nullptr || behaviour->Instance() == nullptr)
        return BindingValueTypeRefused;
    const void* owner = behaviour->ScriptClass();
    PropertyTable* table = nullptr;
    // Tables are matched by class pointer, so components that share a script class share one
    // table, built from the first of them to be bound.
    for (PropertyTable* present : scriptTables) {
        if (present->owner == owner) {
            table = present;
            break;
        }
    }
    if (table == nullptr) {
        table = PropertyTables::Build(ScriptClassId, behaviour->Instance(), owner, *behaviour);
        if (table == nullptr)
            return BindingValueTypeRefused;
        scriptTables.PushBack(table);
    }
    // The base is the script instance, not the component, because that is where the table's
    // offsets start; the target is still the behaviour.
    return table->Lookup(binding, behaviour, reinterpret_cast<char*>(behaviour->Instance()), out);
}
