// Engine.Core.Resources: assets the built content made loadable by path (the resource path
// index of slot 12), the built-in resources by type and name, unloading and object searches.
// Paths are normalised (backslashes become slashes) before any lookup.

#include <cstdint>
#include <string>

#include "core/containers/dynamic_array.h"
#include "objects/entity.h"
#include "runtime/builtin_resources.h"
#include "runtime/resource_path.h"
#include "runtime/resource_path_index.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_array.h"
#include "scripting/script_component_query.h"
#include "scripting/script_core.h"
#include "scripting/script_object.h"

namespace {

// The class of a required type argument: a null type raises before anything is looked up.
ScriptClassPtr RequiredClass(ScriptObjectPtr type)
{
    // Leaves by exception on null, so the conversion below gets a real type object. The class it
    // returns may still be null, which the code using it tests for.
    ScriptException::ThrowIfNullArgument(type);
    return ScriptClass::FromTypeObject(type);
}

// The entry's object, loaded with its dependencies, when it is of the requested class: the
// object itself, or for an entity its first component of the type. Null otherwise.
NativeObject* MatchingObject(const ResourcePathIndex& index, const ResourcePathEntry& entry, ScriptClassPtr klass,
                             ScriptObjectPtr type)
{
    // An entry holds a reference to its object; when that gives none, the entry counts as no match
    // and the callers go on to the next.
    NativeObject* object = entry.object.Dereference();
    if (object == nullptr)
        return nullptr;
    // Runs before the class test, so the dependencies are loaded even for an object that is then
    // turned down.
    index.LoadDependencies(object->GetInstanceId());
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(object);
    // The object itself is tried before its components: a request for the entity class gives the
    // entity, and the component search is not reached.
    if (wrapper != nullptr && klass != nullptr && ScriptClass::IsSubclassOf(ScriptObject::Class(wrapper), klass))
        return object;
    // Only an entity has components to search; this test is also what makes the static_cast below
    // valid.
    if (!object->IsDerivedFrom(Entity::typeRecord))
        return nullptr;
    // With single set the query answers one wrapper instead of an array, which is what
    // NativeObjectOf needs at the end. Inactive ones count too, as an entity loaded as an asset
    // need not be active.
    ScriptComponentQuery query;
    query.entity = static_cast<Entity*>(object);
    query.type = type;
    query.single = 1;
    query.includeInactive = 1;
    return ScriptWrapper::NativeObjectOf(ScriptComponentQuery::Run(query));
}

ScriptObjectPtr Load(ScriptStringArg path, ScriptObjectPtr type)
{
    // The type is tested ahead of the path: a null type raises, while a null path or an absent
    // index just gives null.
    const ScriptClassPtr klass = RequiredClass(type);
    const ResourcePathIndex* index = ResourcePathIndex::Get();
    if (index == nullptr || path.IsNull())
        return nullptr;
    const std::string normalized = ResourcePath::Normalize(path.ToStdString());
    // Several entries can share one path, so the range is walked until one fits the type. If the
    // first entry is a texture and the second a text, a request for the text passes over the first
    // and returns the second.
    for (auto [it, end] = index->FindByPath(normalized); it != end; ++it)
        if (NativeObject* found = MatchingObject(*index, *it, klass, type))
            return ScriptObject::GetOrCreateWrapper(found);
    return nullptr;
}

ScriptArrayPtr LoadAll(ScriptStringArg path, ScriptObjectPtr type)
{
    // Unlike in Load, a null path raises here, and it is tested before the type.
    if (path.IsNull())
        ScriptException::ThrowC("The path of LoadAll is null");
    const ScriptClassPtr klass = RequiredClass(type);
    // The array's elements are of the base class; the requested type only filters what goes in.
    const ScriptClassPtr element = ScriptCore::CoreClasses().EngineObjectBase();
    if (element == nullptr)
        ScriptException::ThrowD("The script class %s is missing", CoreScriptClasses::EngineObjectBaseName);
    // Gathered natively first, because the script array is created with its final size.
    DynamicArray<NativeObject*> found(LabelTempThread);
    if (const ResourcePathIndex* index = ResourcePathIndex::Get()) {
        const std::string folder = ResourcePath::Normalize(path.ToStdString());
        // Goes through the whole index, since a folder can match many paths. Duplicates are not
        // removed: an object found through two matching entries appears twice.
        for (const ResourcePathEntry& entry : index->GetEntries())
            if (ResourcePath::MatchesFolder(std::string_view(entry.path.c_str(), entry.path.size()), folder))
                if (NativeObject* object = MatchingObject(*index, entry, klass, type))
                    found.PushBack(object);
    }
    // With no index or no match the size is 0, so the script gets an empty array and not null.
    ScriptArrayPtr array = ScriptArray::New(element, int32_t(sizeof(ScriptObjectPtr)), found.Size());
    ScriptArray::FromNativeObjects(array, found.Data(), found.Size(), 0);
    return array;
}

ScriptObjectPtr GetBuiltinResource(ScriptObjectPtr type, ScriptStringArg name)
{
    const ScriptClassPtr klass = RequiredClass(type);
    // A null name is turned into an empty one, so both end in the same exception.
    const std::string text = name.IsNull() ? std::string() : name.ToStdString();
    if (text.empty())
        ScriptException::ThrowC("The name of a built-in resource is empty");
    const BuiltinResources* resources = GetBuiltinResourceManager();
    const ScriptCore* core = ScriptCore::Get();
    // Built-in resources are looked up by native type, so a script class with no native type
    // behind it gives null instead of raising.
    const TypeRecord* native = core != nullptr && klass != nullptr ? core->NativeTypeOfClass(klass) : nullptr;
    if (resources == nullptr || native == nullptr)
        return nullptr;
    return ScriptObject::GetOrCreateWrapper(resources->GetByName(native, text));
}

void UnloadAsset(ScriptObjectPtr asset)
{
    // An argument with no native object behind it is ignored.
    if (NativeObject* object = ScriptWrapper::NativeObjectOf(asset))
        ScriptObject::UnloadAsset(object);
}

ScriptArrayPtr FindAllObjectsOfType(ScriptObjectPtr type)
{
    ScriptException::ThrowIfNullArgument(type);
    return ScriptObject::FindObjectsOfType(type, ScriptObject::FindMode::IncludeHidden);
}

// The script's overload that names a path it never uses: accepted and dropped.
void IgnorePath(ScriptStringArg) {}

const NativeCallBinding Calls[] = {
    BindNativeCall<&Load>("Engine.Core.Resources::Load"),
    BindNativeCall<&LoadAll>("Engine.Core.Resources::LoadAll"),
    BindNativeCall<&GetBuiltinResource>("Engine.Core.Resources::GetBuiltinResource"),
    BindNativeCall<&UnloadAsset>("Engine.Core.Resources::UnloadAsset"),
    BindNativeCall<&FindAllObjectsOfType>("Engine.Core.Resources::FindAllObjectsOfType"),
    BindNativeCall<&IgnorePath>("Engine.Core.Resources::IgnorePath"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void ResourcesBindings::Register() { RegisterNativeCallTable(Calls); }
