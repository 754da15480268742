/*
 * Collects the instance ids of shaders to re-evaluate or reset, and works both lists off in one
 * hook run. Ids are resolved to shaders only when their turn comes, so an entry may find no shader
 * and is then skipped. The re-evaluation list goes first because it can add to the reset list,
 * which the same run then handles.
 */
#include "graphics/shaders/shader_reevaluation.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "graphics/shader.h"
#include "graphics/shaders/script_active_pass.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "objects/instance_id_map.h"
#include "objects/object_ref.h"

namespace {

std::recursive_mutex listMutex;
std::vector<int32_t> reevaluationList;
std::vector<int32_t> resetList;

void Append(std::vector<int32_t>& list, const Shader* shader)
{
    const std::lock_guard<std::recursive_mutex> scope(listMutex);
    // A null shader is stored as 0, which Resolve turns back into null.
    list.push_back(shader != nullptr ? shader->GetInstanceId() : 0);
}

// The live shader of the id, else the one the object store loads; null for 0 or anything else.
Shader* Resolve(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

}  // namespace

void QueueShaderReevaluation(const Shader* shader) { Append(reevaluationList, shader); }

void QueueShaderReset(const Shader* shader) { Append(resetList, shader); }

void ForgetShaderReevaluation(const Shader* shader)
{
    const int32_t id = shader->GetInstanceId();
    const std::lock_guard<std::recursive_mutex> scope(listMutex);
    for (std::vector<int32_t>* list : {&reevaluationList, &resetList})
        std::replace(list->begin(), list->end(), id, 0);
}

void ShaderReevaluationHook()
{
    const std::lock_guard<std::recursive_mutex> scope(listMutex);
    if (reevaluationList.empty() && resetList.empty())
        return;
    // A load inside the hook may queue again: walk by index, the list may grow.
    for (size_t index = 0; index < reevaluationList.size(); ++index) {
        // The id is copied out first, since a load inside Resolve may append to the list and move
        // its storage.
        const int32_t id = reevaluationList[index];
        Shader* shader = Resolve(id);
        if (shader == nullptr || shader->GetRuntime() == nullptr || !shader->IsSupported())
            continue;
        ShaderRuntime* runtime = shader->GetRuntime();
        runtime->RemoveUnsupportedSubShaders(shader);
        shader->RefreshTypedPass();
        if (runtime->subShaders.empty())
            resetList.push_back(id);
    }
    // Swapping with an empty vector also gives the storage back, which clear() need not do. An id
    // queued for re-evaluation during the reset loop below lands in the emptied list and waits for
    // the next run.
    std::vector<int32_t>().swap(reevaluationList);
    for (size_t index = 0; index < resetList.size(); ++index) {
        Shader* shader = Resolve(resetList[index]);
        if (shader == nullptr || !shader->IsSupported())
            continue;
        shader->DestroyOwnRuntime();
        shader->SetRuntime(GetSharedShaderRuntime());
        shader->ClearTypedPass();
    }
    std::vector<int32_t>().swap(resetList);
}

void ClearShaderReevaluationLists()
{
    const std::lock_guard<std::recursive_mutex> scope(listMutex);
    std::vector<int32_t>().swap(reevaluationList);
    std::vector<int32_t>().swap(resetList);
}
