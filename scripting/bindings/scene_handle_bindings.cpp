// Engine.Core.Scenes.Scene: queries on one scene by its handle (0 is no scene).
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/scene_lookup.h"
#include "scripting/core_binding_registration.h"

namespace {

// Each query turns the script's handle into a scene through SceneOfHandle and answers from it,
// keeping nothing between calls. An unresolved handle does not raise here but gives a fixed
// fallback: -1 for the build index, 0 for the rest. Register hands over the table that ties these
// functions to their script names.
int32_t IsValid(int32_t handle) { return SceneOfHandle(handle) != nullptr; }

int32_t IsLoaded(int32_t handle)
{
    const Scene* scene = SceneOfHandle(handle);
    return scene != nullptr && scene->GetState() == SceneLoadState::Loaded;
}

int32_t GetLoadingState(int32_t handle)
{
    const Scene* scene = SceneOfHandle(handle);
    return scene != nullptr ? static_cast<int32_t>(scene->GetState()) : 0;
}

int32_t GetBuildIndex(int32_t handle)
{
    const Scene* scene = SceneOfHandle(handle);
    // 0 is a usable build index, so a missing scene answers -1.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t GetRootCount(int32_t handle)
{
    const Scene* scene = SceneOfHandle(handle);
    return scene != nullptr ? static_cast<int32_t>(scene->CountRoots()) : 0;
}

// The script name is made from the function name, so renaming one renames the other.
#define SCENE_HANDLE_CALL(function) BindNativeCall<&function>("Engine.Core.Scenes.Scene::" #function)

const NativeCallBinding Calls[] = {
    SCENE_HANDLE_CALL(IsValid),
    SCENE_HANDLE_CALL(IsLoaded),
    SCENE_HANDLE_CALL(GetLoadingState),
    SCENE_HANDLE_CALL(GetBuildIndex),
    SCENE_HANDLE_CALL(GetRootCount),
    NativeCallBinding::EndMark(),
};

#undef SCENE_HANDLE_CALL

}  // namespace

void SceneHandleBindings::Register() { RegisterNativeCallTable(Calls); }
