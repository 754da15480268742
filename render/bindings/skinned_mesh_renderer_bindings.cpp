// Engine.Core.SkinnedMeshRenderer: the mesh, the root bone and bones, the local bounds, the
// blend-shape weights, the quality setting, the two switches and baking into a mesh. Bones go
// by reference: a null element stores id 0 and reads back null, as does a bone that is gone.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "objects/transform/transform.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

// Each binding below gets its renderer here at the moment of the call, so the bodies work on a
// plain reference and need no null test of their own.
SkinnedMeshRenderer& RendererOf(ScriptObjectPtr self) { return ThisOrThrow<SkinnedMeshRenderer>(self); }

ScriptObjectPtr GetSharedMesh(ScriptObjectPtr self) { return Binding::WrapperOf(RendererOf(self).GetMesh()); }
void SetSharedMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    // A null wrapper goes on as a null mesh instead of raising, unlike BakeMesh, which insists on
    // having one.
    RendererOf(self).SetMesh(Binding::ObjectOrNull<Mesh>(mesh));
}
ScriptObjectPtr GetRootBone(ScriptObjectPtr self) { return Binding::WrapperOf(RendererOf(self).GetRootBone()); }
void SetRootBone(ScriptObjectPtr self, ScriptObjectPtr bone)
{
    RendererOf(self).SetRootBone(Binding::ObjectOrNull<Transform>(bone));
}

// Builds a new array at each call, so a script that changes an element of it leaves the renderer
// alone until it hands the array to SetBones.
ScriptArrayPtr GetBones(ScriptObjectPtr self)
{
    const DynamicArray<ObjectRef>& bones = RendererOf(self).GetBones();
    ScriptCore* core = ScriptCore::Get();
    // A runtime that is absent and a class it does not know both end as null here, so the one
    // raise below covers the two.
    ScriptClassPtr transformClass = core != nullptr ? core->ScriptClassOfNative(Transform::typeRecord) : nullptr;
    if (transformClass == nullptr)
        ScriptException::ThrowD("The script class of transforms is not known");
    ScriptArrayPtr array = ScriptArray::New(transformClass, int32_t(sizeof(ScriptObjectPtr)), bones.Size());
    if (array == nullptr)
        return nullptr;
    // Only the ids are gathered; no bone is looked up in this loop. A missing bone therefore keeps
    // its slot: ids 12, 0 and 40 give an array of 3 with null in the middle, and positions still
    // match the renderer's list.
    std::vector<int32_t> ids(bones.Size());
    for (uint32_t i = 0; i < bones.Size(); ++i)
        ids[i] = bones[i].instanceId;
    ScriptArray::FromInstanceIds(array, ids.data(), uint32_t(ids.size()), 0);
    return array;
}

void SetBones(ScriptObjectPtr self, ScriptArrayPtr bones)
{
    SkinnedMeshRenderer& renderer = RendererOf(self);
    const uint32_t count = ScriptArray::Length(bones);
    DynamicArray<ObjectRef> references(Label68);
    // A failed allocation raises before the renderer is touched, so its former bones stay in
    // place.
    if (!references.Resize(count))
        ScriptException::ThrowD("The bone list could not be made");
    // Element i becomes slot i, gaps included, so the order survives a set followed by a get.
    for (uint32_t i = 0; i < count; ++i)
        references[i].instanceId = ScriptWrapper::InstanceId(ScriptArray::GetRef(bones, i));
    renderer.SetBones(references.Data(), count);
}

// The number passes through in both directions as it is, with no range test at this level.
int32_t GetSkinSetting(ScriptObjectPtr self) { return RendererOf(self).GetQuality(); }
void SetSkinSetting(ScriptObjectPtr self, int32_t value) { RendererOf(self).SetQuality(value); }
// The script's names differ from the renderer's for the two switches: this pair drives
// UpdateWhenOffscreen, the next one SkinnedMotionVectors.
bool GetUseComputedBounds(ScriptObjectPtr self) { return RendererOf(self).GetUpdateWhenOffscreen(); }
void SetUseComputedBounds(ScriptObjectPtr self, bool value) { RendererOf(self).SetUpdateWhenOffscreen(value); }
bool GetKeepSkinnedData(ScriptObjectPtr self) { return RendererOf(self).GetSkinnedMotionVectors(); }
void SetKeepSkinnedData(ScriptObjectPtr self, bool value) { RendererOf(self).SetSkinnedMotionVectors(value); }
// Boxes cross by address: the getter writes into the caller's storage and the setter reads from
// it.
void GetLocalBounds(ScriptObjectPtr self, AABB* out) { *out = RendererOf(self).GetLocalBounds(); }
void SetLocalBounds(ScriptObjectPtr self, const AABB* box) { RendererOf(self).SetLocalBounds(*box); }

// The mesh is tested before the renderer.
void BakeMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    Mesh* target = Binding::ObjectOrNull<Mesh>(mesh);
    if (target == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    RendererOf(self).BakeMesh(*target);
}

// A negative index is past every blend shape.
float GetBlendShapeWeight(ScriptObjectPtr self, int32_t index)
{
    // The cast turns -1 into 4294967295, so a single upper bound is enough to catch both kinds of
    // bad index.
    return RendererOf(self).GetBlendShapeWeight(uint32_t(index));
}
void SetBlendShapeWeight(ScriptObjectPtr self, int32_t index, float value)
{
    RendererOf(self).SetBlendShapeWeight(uint32_t(index), value);
}

// The entry's name is made from the function's own name, so renaming a function here also changes
// the name the script side must ask for.
#define SKINNED_CALL(function) BindNativeCall<&function>("Engine.Core.SkinnedMeshRenderer::" #function)

const NativeCallBinding Calls[] = {
    SKINNED_CALL(GetSharedMesh),
    SKINNED_CALL(SetSharedMesh),
    SKINNED_CALL(GetRootBone),
    SKINNED_CALL(SetRootBone),
    SKINNED_CALL(GetBones),
    SKINNED_CALL(SetBones),
    SKINNED_CALL(GetSkinSetting),
    SKINNED_CALL(SetSkinSetting),
    SKINNED_CALL(GetUseComputedBounds),
    SKINNED_CALL(SetUseComputedBounds),
    SKINNED_CALL(GetKeepSkinnedData),
    SKINNED_CALL(SetKeepSkinnedData),
    SKINNED_CALL(GetLocalBounds),
    SKINNED_CALL(SetLocalBounds),
    SKINNED_CALL(BakeMesh),
    SKINNED_CALL(GetBlendShapeWeight),
    SKINNED_CALL(SetBlendShapeWeight),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The table has static storage, so the span stays valid after the return. It covers the whole
// array, end mark included.
std::span<const NativeCallBinding> RenderBindings::SkinnedMeshRendererEntries() { return Calls; }
