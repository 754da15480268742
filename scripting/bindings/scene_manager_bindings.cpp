// Engine.Core.Scenes.SceneManager: the static scene-manager calls: counts, lookups, loading,
// unloading, creating, and moving root entities between scenes. Scenes cross as handles.
#include <string_view>

#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "runtime/load_operation.h"
#include "runtime/scene.h"
#include "runtime/scene_load_operation.h"
#include "runtime/scene_manager.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/scene_lookup.h"
#include "scripting/core_binding_registration.h"

namespace {

// Script calls arrive as handles, names, paths or indexes, are resolved to a scene through the one
// scene manager, and answer with handles written through an out pointer or with wrapped
// asynchronous operations. Manager raises when there is no manager, so its callers use the
// reference untested. A handle that names no scene raises through SceneOfHandleOrThrow, whereas
// the GetSceneBy lookups give handle 0 when the manager finds nothing. The build scene count comes
// from the build configuration and needs no manager.
SceneManager& Manager()
{
    SceneManager* manager = SceneManager::Get();
    if (manager == nullptr)
        ScriptException::ThrowD("There is no scene manager");
    return *manager;
}

// 0 is the handle SceneOfHandle takes as no scene, so a failed lookup can go straight into the
// handle queries.
int32_t HandleOf(const Scene* scene) { return scene != nullptr ? scene->GetHandle() : 0; }

// Without a build configuration the count is 0, which makes GetSceneByBuildIndex refuse every
// index.
int32_t BuildSceneCount()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr ? static_cast<int32_t>(build->scenePaths.size()) : 0;
}

// The copy is made from a C string, so a text with a zero byte inside is cut there.
CoreString TextOf(ScriptStringArg string) { return CoreString(string.ToStdString().c_str()); }

// The view borrows the bytes of the text, which must outlive it; callers therefore keep the text
// in a local while the manager reads it.
std::string_view ViewOf(const CoreString& text) { return std::string_view(text.data(), text.size()); }

int32_t GetSceneCount() { return static_cast<int32_t>(Manager().LoadedScenes().Size()); }

int32_t GetSceneCountInBuildSettings() { return BuildSceneCount(); }

int32_t SetActiveScene(const int32_t* handle)
{
    Scene& scene = SceneOfHandleOrThrow(*handle);
    // Only NotLoaded is refused; a scene in any other state goes on to the manager, whose result
    // is the script's answer.
    if (scene.GetState() == SceneLoadState::NotLoaded)
        ScriptException::ThrowC("The scene '%s' is not loaded", scene.GetName().c_str());
    return Manager().SetActiveScene(&scene);
}

void GetSceneByBuildIndex(int32_t buildIndex, int32_t* handle)
{
    const int32_t count = BuildSceneCount();
    // With 3 build scenes, 0 to 2 pass and 3 raises. An index in range whose scene the manager
    // does not find is no error and gives handle 0.
    if (buildIndex < 0 || buildIndex >= count)
        ScriptException::ThrowC("Build index %d is not in the build scene list (%d scenes)", buildIndex, count);
    *handle = HandleOf(Manager().FindSceneByBuildIndex(buildIndex));
}

void GetSceneAt(int32_t index, int32_t* handle)
{
    const DynamicArray<Scene*>& scenes = Manager().LoadedScenes();
    const int32_t count = static_cast<int32_t>(scenes.Size());
    // Both ends are tested while the index is still signed, so the cast below cannot wrap a
    // negative index.
    if (index < 0 || index >= count)
        ScriptException::ThrowA("Scene index %d is out of range (%d loaded scenes)", index, count);
    *handle = HandleOf(scenes[static_cast<uint32_t>(index)]);
}

// The two flags pass through as the load mode and the synchronous flag.
ScriptObjectPtr LoadSceneAsync(ScriptStringArg name, int32_t buildIndex, int32_t mode, int32_t synchronous)
{
    const CoreString text = TextOf(name);
    SceneLoadOperation* operation =
        Manager().LoadSceneByNameOrIndexAsync(ViewOf(text), buildIndex, mode, Binding::ToBool(synchronous));
    return AsyncOperationObject::New(operation);
}

ScriptObjectPtr UnloadSceneAsync(const int32_t* handle)
{
    Scene& scene = SceneOfHandleOrThrow(*handle);
    return AsyncOperationObject::New(Manager().UnloadSceneAsync(&scene));
}

// Only roots move: they leave their scene's root list and join the end of the target's.
void MoveEntityToScene(ScriptObjectPtr entityWrapper, const int32_t* handle)
{
    // The target is resolved and tested before the entity, so a bad target is the error reported
    // when both are wrong.
    Scene& target = SceneOfHandleOrThrow(*handle);
    if (target.GetState() == SceneLoadState::NotLoaded)
        ScriptException::ThrowC("The scene '%s' is not loaded", target.GetName().c_str());
    Entity& entity = Binding::ThisOrThrow<Entity>(entityWrapper);
    Transform* transform = static_cast<Transform*>(entity.QueryComponentByTypeRange(Transform::typeRecord));
    // An entity without a transform is refused with the same message as a child; the null test
    // must come first.
    if (transform == nullptr || transform->GetParent() != nullptr)
        ScriptException::ThrowC("Only root entities can be moved between scenes");
    // All refusals lie above, so a raised exception leaves the entity in its old scene. Unlinking
    // comes first because a root belongs to one scene's list at a time.
    Transform::UnlinkFromScene(transform);
    Transform::LinkToScene(transform, &target);
}

void GetSceneByPath(ScriptStringArg path, int32_t* handle)
{
    const CoreString text = TextOf(path);
    *handle = HandleOf(Manager().FindSceneByPath(ViewOf(text)));
}

void GetSceneByName(ScriptStringArg name, int32_t* handle)
{
    const CoreString text = TextOf(name);
    *handle = HandleOf(Manager().FindSceneByName(ViewOf(text)));
}

void CreateScene(ScriptStringArg name, int32_t* handle)
{
    // Tested before the conversion, so that null raises an argument exception and an empty name
    // the one below.
    if (name.IsNull())
        ScriptException::ThrowArgumentNull("sceneName");
    const CoreString text = TextOf(name);
    if (text.empty())
        ScriptException::ThrowC("A new scene needs a name");
    SceneManager& manager = Manager();
    // Duplicates are refused before anything is created, so no unnamed scene is left behind.
    if (manager.FindSceneByName(ViewOf(text)) != nullptr)
        ScriptException::ThrowC("A scene named '%s' already exists", text.c_str());
    Scene* scene = manager.CreateEmptyScene();
    if (scene == nullptr)
        ScriptException::ThrowD("The scene '%s' could not be made", text.c_str());
    scene->SetName(ViewOf(text));
    *handle = scene->GetHandle();
}

// A name with '/' is a path below the scene folder; otherwise a scene name, or the build index.
ScriptObjectPtr UnloadScene(ScriptStringArg name, int32_t buildIndex, int32_t immediate, int32_t* success)
{
    const bool now = Binding::ToBool(immediate);
    // Only the immediate route is barred inside these callbacks; the asynchronous one stays open.
    // The test precedes the lookup, so it wins over an invalid scene.
    if (now && (GetCallbackGuardFlags() & CallbackGuardPhysicsCallbacks) != 0)
        ScriptException::ThrowD(
            "A scene cannot be unloaded immediately from inside physics, particle or animation callbacks");
    SceneManager& manager = Manager();
    const CoreString text = TextOf(name);
    Scene* scene = nullptr;
    // -1 means no index was given; any other index wins over the name. With -1, "Levels/Cave" is
    // looked up as a path and "Cave" as a name.
    if (buildIndex != -1)
        scene = manager.FindSceneByBuildIndex(buildIndex);
    else if (text.find('/') != CoreString::npos)
        scene = manager.FindSceneByPath(ViewOf(BuildConfiguration::MakeScenePath(ViewOf(text))));
    else
        scene = manager.FindSceneByName(ViewOf(text));
    if (scene == nullptr)
        ScriptException::ThrowC("Invalid scene to unload: '%s' (build index %d)", text.c_str(), buildIndex);
    // The immediate route has no operation to return, so success alone carries the manager's
    // answer.
    if (now) {
        *success = manager.UnloadSceneNow(scene);
        return nullptr;
    }
    *success = 0;
    // Success turns to 1 only when there is an operation object for the script to hold.
    ScriptObjectPtr operation = AsyncOperationObject::New(manager.UnloadSceneAsync(scene));
    if (operation != nullptr)
        *success = 1;
    return operation;
}

ScriptStringPtr GetScenePathByBuildIndex(int32_t buildIndex)
{
    SceneReference reference;
    // The name is left empty so that the index alone decides. An index that does not resolve is no
    // error here, unlike in GetSceneByBuildIndex.
    if (!Manager().ResolveSceneReference(std::string_view(), buildIndex, reference))
        return ScriptString::NewFromUtf8("");
    return ScriptString::NewFromUtf8Len(reference.path.data(), static_cast<int32_t>(reference.path.size()));
}

int32_t GetBuildIndexByScenePath(ScriptStringArg path)
{
    const CoreString text = TextOf(path);
    SceneReference reference;
    // -1 stands for no index, as in UnloadScene, leaving the path to decide; it is also the answer
    // for an unknown path.
    if (!Manager().ResolveSceneReference(ViewOf(text), -1, reference))
        return -1;
    return reference.buildIndex;
}

#define SCENE_MANAGER_CALL(function) BindNativeCall<&function>("Engine.Core.Scenes.SceneManager::" #function)

// New entries go above the end mark, which closes the table.
const NativeCallBinding Calls[] = {
    SCENE_MANAGER_CALL(GetSceneCount),
    SCENE_MANAGER_CALL(GetSceneCountInBuildSettings),
    SCENE_MANAGER_CALL(SetActiveScene),
    SCENE_MANAGER_CALL(GetSceneByBuildIndex),
    SCENE_MANAGER_CALL(GetSceneAt),
    SCENE_MANAGER_CALL(LoadSceneAsync),
    SCENE_MANAGER_CALL(UnloadSceneAsync),
    SCENE_MANAGER_CALL(MoveEntityToScene),
    SCENE_MANAGER_CALL(GetSceneByPath),
    SCENE_MANAGER_CALL(GetSceneByName),
    SCENE_MANAGER_CALL(CreateScene),
    SCENE_MANAGER_CALL(UnloadScene),
    SCENE_MANAGER_CALL(GetScenePathByBuildIndex),
    SCENE_MANAGER_CALL(GetBuildIndexByScenePath),
    NativeCallBinding::EndMark(),
};

#undef SCENE_MANAGER_CALL

}  // namespace

void SceneManagerBindings::Register() { RegisterNativeCallTable(Calls); }
