/*
 * Answers component queries from scripts. Classify turns the runtime type object into one of three
 * match tests, RunSearch picks the walk over one entity, its descendants or its ancestors, and the
 * walks all end in TestEntity, which keeps the first match or appends to an array. One Search
 * travels by reference through the whole walk, carrying both the question and the result. Run then
 * hands the native components back as a wrapper, a filled list or a new array. GetFirst and
 * FindByName ask the entity directly when the type is native and turn to script classes otherwise.
 */
#include "scripting/script_component_query.h"

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

enum class SearchKind { Native, ScriptClass, Interface };

// A search for all must have matches set before a walk starts, because TestEntity uses the pointer
// without a check.
struct Search {
    SearchKind kind = SearchKind::Native;
    ScriptClassPtr klass = nullptr;
    const TypeRecord* native = nullptr;
    bool single = false;
    bool includeInactive = false;
    Component* first = nullptr;
    // Every match of a search for all; null for a single search, which makes no array.
    DynamicArray<NativeObject*>* matches = nullptr;

    // Never true for a search for all, so its loops run to the end. For a single search it also
    // ends the loops of the outer recursion levels once a match is found deeper down.
    bool Done() const { return single && first != nullptr; }
};

ScriptClassPtr ScriptClassOfComponent(const Component* component)
{
    // A behaviour answers with its own script class even when that is null; it does not fall back
    // to the class kept for its native type.
    if (const Behaviour* behaviour = Behaviour::Cast(component))
        return behaviour->ScriptClass();
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->ScriptClassOfNative(*component->GetTypeRecord()) : nullptr;
}

bool Matches(const Search& search, const ComponentPair& pair)
{
    switch (search.kind) {
    case SearchKind::Native:
        // Needs only the class index stored in the pair, so the component itself is not read.
        return TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(pair.classIndex), *search.native);
    case SearchKind::ScriptClass: {
        const Behaviour* behaviour = Behaviour::Cast(pair.component);
        const ScriptClassPtr klass = behaviour != nullptr ? behaviour->ScriptClass() : nullptr;
        return klass != nullptr && ScriptClass::IsSubclassOf(klass, search.klass);
    }
    case SearchKind::Interface: {
        // Unlike the script class case, a component that is no behaviour can match here, through
        // the script class kept for its native type.
        const ScriptClassPtr klass = ScriptClassOfComponent(pair.component);
        return klass != nullptr && ScriptClass::IsSubclassOf(klass, search.klass);
    }
    }
    return false;
}

void TestEntity(Search& search, const Entity& entity)
{
    for (uint32_t index = 0; index < entity.GetComponentCount() && !search.Done(); ++index) {
        const ComponentPair& pair = entity.GetComponentPair(index);
        if (pair.component == nullptr || !Matches(search, pair))
            continue;
        if (search.single)
            search.first = pair.component;
        else
            search.matches->PushBack(pair.component);
    }
}

// Pre-order: a root with children A and B, where A has a child A1, yields matches in the order
// root, A, A1, B. The recursion goes as deep as the hierarchy.
void WalkChildren(Search& search, const Entity& entity)
{
    TestEntity(search, entity);
    const Transform* transform = entity.GetTransform();
    if (transform == nullptr)
        return;
    for (uint32_t index = 0; index < transform->GetChildCount() && !search.Done(); ++index) {
        const Entity* child = transform->GetChild(index)->GetEntity();
        // The child's own flag is enough: an inactive entity between the start and this child has
        // already cut the walk off. The start entity's own state plays no part.
        if (child != nullptr && (search.includeInactive || child->IsActiveSelf()))
            WalkChildren(search, *child);
    }
}

void WalkParents(Search& search, Entity* entity)
{
    while (entity != nullptr && !search.Done()) {
        // Inactivity skips the test but not the step upward. With an inactive start and an active
        // parent, the start is passed over and the parent is still tested.
        if (search.includeInactive || entity->IsActive())
            TestEntity(search, *entity);
        const Transform* transform = entity->GetTransform();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        entity = parent != nullptr ? parent->GetEntity() : nullptr;
    }
}

// The class's own user-data word, which the script core's native class index sets for the
// engine classes that stand for native classes; a script class derived from one has none.
const TypeRecord* NativeTypeOf(ScriptClassPtr klass)
{
    return klass != nullptr ? static_cast<const TypeRecord*>(GetScriptRuntimeApi().ClassUserData(klass)) : nullptr;
}

// On false, kind is still Native while native is null, so RunSearch must not follow: Matches would
// dereference the null record.
bool Classify(Search& search, ScriptObjectPtr typeObject)
{
    search.klass = ScriptClass::FromTypeObject(typeObject);
    if (search.klass == nullptr)
        return false;
    search.native = NativeTypeOf(search.klass);
    if (search.native != nullptr)
        search.kind = SearchKind::Native;
    else
        search.kind = ScriptClass::IsInterface(search.klass) ? SearchKind::Interface : SearchKind::ScriptClass;
    return true;
}

ScriptObjectPtr WrapperOf(Component* component)
{
    return component != nullptr ? ScriptObject::GetOrCreateWrapper(component) : nullptr;
}

// Without recursive, neither scope nor includeInactive is looked at: the one entity is tested
// whatever its state. A null entity finds nothing, which becomes null for a single search and an
// empty result for all.
void RunSearch(Search& search, const ScriptComponentQuery& query)
{
    if (query.entity == nullptr)
        return;
    if (query.recursive == 0)
        TestEntity(search, *query.entity);
    else if (query.scope == ScriptComponentQuery::ChildrenScope)
        WalkChildren(search, *query.entity);
    else if (query.scope == ScriptComponentQuery::ParentsScope)
        WalkParents(search, query.entity);
}

}  // namespace

ScriptObjectPtr ScriptComponentQuery::Run(const ScriptComponentQuery& query)
{
    // Checked ahead of everything else, so a null type raises even when the entity is null too.
    if (query.type == nullptr)
        ScriptException::ThrowC("%s", NullTypeMessage);
    Search search;
    search.single = query.single != 0;
    search.includeInactive = query.includeInactive != 0;
    const bool classified = Classify(search, query.type);
    // A single search keeps its one match and makes no array: it is the common query.
    if (search.single) {
        if (classified)
            RunSearch(search, query);
        return WrapperOf(search.first);
    }
    // First growth to 10 entries, then doubling (the array's own growth).
    DynamicArray<NativeObject*> matches{LabelTempThread};
    // The search borrows this local array, so the results must be handed over before Run returns.
    search.matches = &matches;
    if (classified)
        RunSearch(search, query);

    const uint32_t count = matches.Size();
    // The class is null when the type object gave none; the component base then stands in, and the
    // caller still gets an empty array instead of null.
    ScriptClassPtr elementClass = query.elementClassIsType != 0 ? search.klass : nullptr;
    if (elementClass == nullptr && ScriptCore::Get() != nullptr)
        elementClass = ScriptCore::CoreClasses().ComponentBase();
    if (query.resultList != nullptr) {
        ScriptList::FromNativeObjects(query.resultList, elementClass, matches.Data(), count);
        return nullptr;
    }
    if (elementClass == nullptr)
        return nullptr;
    ScriptArrayPtr array = ScriptArray::New(elementClass, sizeof(void*), count);
    if (array != nullptr)
        ScriptArray::FromNativeObjects(array, matches.Data(), count, 0);
    return array;
}

// Native types skip the Search altogether. Other types go through Run with recursive left at 0, so
// only the entity itself is tested.
ScriptObjectPtr ScriptComponentQuery::GetFirst(Entity* entity, ScriptObjectPtr typeObject)
{
    if (typeObject == nullptr)
        ScriptException::ThrowC("%s", NullTypeMessage);
    ScriptClassPtr klass = ScriptClass::FromTypeObject(typeObject);
    if (const TypeRecord* native = NativeTypeOf(klass))
        return entity != nullptr ? WrapperOf(entity->QueryComponentByTypeRange(*native)) : nullptr;
    ScriptComponentQuery query;
    query.entity = entity;
    query.type = typeObject;
    query.single = 1;
    query.includeInactive = 1;
    query.elementClassIsType = 1;
    return Run(query);
}

ScriptObjectPtr ScriptComponentQuery::FindByName(Entity* entity, const char* className)
{
    if (entity == nullptr || className == nullptr)
        return nullptr;
    const TypeRecord* record = TypeRegistry::FindByName(className);
    // The class index is read only after HasClassIndex confirms it. A name registered for a native
    // type that is no component falls through to the script lookups below.
    if (record != nullptr && record->HasClassIndex() &&
        TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(record->classIndex), Component::typeRecord))
        return WrapperOf(entity->QueryComponentByTypeRange(*record));

    ScriptClassPtr klass = nullptr;
    if (const ScriptCore* core = ScriptCore::Get()) {
        if (const ScriptAsset* asset = core->GetScriptAssets().FindByClassName(className))
            klass = asset->Class();
    }
    // There is no break, so the last behaviour with this class name decides: if components 1 and 3
    // both match, klass ends as the class of 3.
    if (klass == nullptr && className[0] != '\0') {
        for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
            const Behaviour* behaviour = Behaviour::Cast(entity->GetComponentAtIndex(index));
            const ScriptClassPtr candidate = behaviour != nullptr ? behaviour->ScriptClass() : nullptr;
            if (candidate != nullptr && std::strcmp(ScriptClass::Name(candidate), className) == 0)
                klass = candidate;
        }
    }
    if (klass == nullptr)
        return nullptr;
    // A second pass from the start, because the result is the first behaviour whose class is klass
    // or derives from it, which need not be the one that supplied klass. A behaviour without an
    // instance is passed over and the search goes on; no wrapper is created here.
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        const Behaviour* behaviour = Behaviour::Cast(entity->GetComponentAtIndex(index));
        if (behaviour == nullptr || behaviour->Instance() == nullptr)
            continue;
        const ScriptClassPtr candidate = behaviour->ScriptClass();
        if (candidate != nullptr && ScriptClass::IsSubclassOf(candidate, klass))
            return behaviour->Instance();
    }
    return nullptr;
}
