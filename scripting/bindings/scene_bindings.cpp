// Engine.Core.Scenes.Scene: a scene's roots, names, unloading and merging.
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/scene_lookup.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"
#include "scripting/script_list.h"

// Scripts know a scene by an integer handle, and the calls that take one look it up anew each time
// instead of keeping a pointer. An unknown handle is answered in two ways: GetPath and GetName
// give null and SetName does nothing, while listing roots, unloading and merging raise a script
// exception. SceneOfHandleOrThrow stands outside the unnamed namespace, so other bindings can use
// the same lookup and message.
Scene& SceneOfHandleOrThrow(int32_t handle)
{
    Scene* scene = SceneOfHandle(handle);
    if (scene == nullptr)
        ScriptException::ThrowC("Invalid scene (handle %d)", handle);
    return *scene;
}

namespace {

// The element class of the list's item array, so that a new array matches the old; the entity
// class when the list has none yet.
ScriptClassPtr ItemClassOf(ScriptObjectPtr list)
{
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    ScriptFieldPtr itemsField = ScriptClass::ListItemsField(ScriptObject::Class(list));
    ScriptArrayPtr items = nullptr;
    // The field's offset counts from the start of the list object, so the array pointer is copied
    // straight out of its memory. If the class has no such field, items stays null and the
    // fallback below decides.
    if (itemsField != nullptr)
        std::memcpy(&items, reinterpret_cast<char*>(list) + ScriptField::Offset(itemsField), sizeof(items));
    // Taken from the array's own class, so a list declared with a base class keeps its element
    // type.
    if (items != nullptr)
        return api.ArrayElementClass(ScriptObject::Class(items));
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->ScriptClassOfNative(Entity::typeRecord) : nullptr;
}

// The roots' entities in list order. A scene that gained roots since the script sized the list
// gets a new item array of the root count (the list's own never is written past its end).
void GetRootEntities(int32_t handle, ScriptObjectPtr list)
{
    if (list == nullptr)
        ScriptException::ThrowArgumentNull("rootEntities");
    Scene* scene = SceneOfHandle(handle);
    if (scene == nullptr)
        ScriptException::ThrowC("Invalid scene (handle %d)", handle);
    DynamicArray<Transform*> roots(LabelTempThread);
    scene->GetRoots(roots);
    DynamicArray<NativeObject*> entities(LabelTempThread);
    for (uint32_t i = 0; i < roots.Size(); ++i) {
        // Null roots and roots without an entity are skipped, so the list can end up shorter than
        // the scene's root count.
        Entity* entity = roots[i] != nullptr ? roots[i]->GetEntity() : nullptr;
        if (entity != nullptr)
            entities.PushBack(entity);
    }
    // The list is first written here, after the handle has been checked and the entities gathered,
    // so an invalid handle leaves it as it was.
    if (!ScriptList::FromNativeObjects(list, ItemClassOf(list), entities.Data(), entities.Size()))
        ScriptException::ThrowC("The list of root entities cannot be filled");
}

ScriptStringPtr NewString(const CoreString& text)
{
    // The length is passed along, so the text's end is not found by searching for a zero.
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

ScriptStringPtr GetPath(int32_t handle)
{
    // Null means that no scene has this handle; a scene that was never saved gives an empty string
    // instead.
    const Scene* scene = SceneOfHandle(handle);
    return scene != nullptr ? NewString(scene->GetPath()) : nullptr;
}

ScriptStringPtr GetName(int32_t handle)
{
    const Scene* scene = SceneOfHandle(handle);
    return scene != nullptr ? NewString(scene->GetName()) : nullptr;
}

// A saved scene keeps the name of its file.
void SetName(int32_t handle, ScriptStringArg name)
{
    Scene* scene = SceneOfHandle(handle);
    if (scene == nullptr)
        return;
    // An empty path marks a scene not saved to a file, the only kind that can be renamed.
    if (!scene->GetPath().empty())
        ScriptException::ThrowD("Cannot rename the scene saved at '%s': a saved scene keeps its name",
                                scene->GetPath().c_str());
    // Going through c_str() ends the name at its first zero character: "Ab", a zero and "c" would
    // become "Ab".
    const CoreString text(name.ToStdString().c_str());
    scene->SetName(std::string_view(text.data(), text.size()));
}

void GetActiveScene(int32_t* handle)
{
    const SceneManager* manager = SceneManager::Get();
    // With no manager or no active scene the script receives handle 0.
    const Scene* scene = manager != nullptr ? manager->GetActiveScene() : nullptr;
    *handle = scene != nullptr ? scene->GetHandle() : 0;
}

int32_t UnloadSceneNow(const int32_t* handle)
{
    // An unknown handle raises here, so a returned answer is about a scene that was found.
    Scene& scene = SceneOfHandleOrThrow(*handle);
    return SceneManager::Get()->UnloadSceneNow(&scene);
}

void MergeScenes(const int32_t* source, const int32_t* destination)
{
    // The destination is checked in full before the source, so when both are bad the script hears
    // about the destination. All checks come before the merge, so a refused call moves nothing.
    Scene* into = SceneOfHandle(*destination);
    if (into == nullptr)
        ScriptException::ThrowC("The destination scene is not valid (handle %d)", *destination);
    if (into->GetState() != SceneLoadState::Loaded)
        ScriptException::ThrowC("The destination scene '%s' is not loaded", into->GetName().c_str());
    Scene* from = SceneOfHandle(*source);
    if (from == nullptr)
        ScriptException::ThrowC("The source scene is not valid (handle %d)", *source);
    if (from->GetState() != SceneLoadState::Loaded)
        ScriptException::ThrowC("The source scene '%s' is not loaded", from->GetName().c_str());
    // Merging a scene into itself does nothing, but the checks above still apply: a scene that is
    // not loaded raises even then.
    if (from != into)
        SceneManager::Get()->MergeScenes(from, into);
}

// The function's own name becomes the script method's name, so the two must be renamed together.
#define SCENE_CALL(function) BindNativeCall<&function>("Engine.Core.Scenes.Scene::" #function)

const NativeCallBinding Calls[] = {
    SCENE_CALL(GetRootEntities),
    SCENE_CALL(GetPath),
    SCENE_CALL(GetName),
    SCENE_CALL(SetName),
    SCENE_CALL(GetActiveScene),
    SCENE_CALL(UnloadSceneNow),
    SCENE_CALL(MergeScenes),
    NativeCallBinding::EndMark(),
};

#undef SCENE_CALL

}  // namespace

void SceneBindings::Register() { RegisterNativeCallTable(Calls); }
