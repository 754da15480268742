// Engine.Core.MeshHolder and the extra-streams mesh of Engine.Core.MeshRenderer: the mesh an
// entity draws, as scripts change it. Reading the holder's mesh makes it the holder's own (a
// shared mesh is copied once and the copy kept); the shared form hands out the stored mesh.

#include <cstdint>

#include "graphics/mesh/mesh.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

ScriptObjectPtr GetMesh(ScriptObjectPtr self) { return Binding::WrapperOf(ThisOrThrow<MeshHolder>(self).GetMeshInstance()); }
void SetMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    ThisOrThrow<MeshHolder>(self).SetMeshObject(Binding::ObjectOrNull<Mesh>(mesh));
}
ScriptObjectPtr GetSharedMesh(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ThisOrThrow<MeshHolder>(self).GetMesh().Dereference());
}
// A null wrapper, or one whose mesh is gone, stores no mesh.
void SetSharedMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    MeshHolder& holder = ThisOrThrow<MeshHolder>(self);
    holder.SetMesh(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Mesh>(mesh))});
}

ScriptObjectPtr GetAdditionalMesh(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ThisOrThrow<MeshRenderer>(self).GetExtraStreamsMesh());
}
void SetAdditionalMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    ThisOrThrow<MeshRenderer>(self).SetExtraStreamsMesh(Binding::ObjectOrNull<Mesh>(mesh));
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetMesh>("Engine.Core.MeshHolder::GetMesh"),
    BindNativeCall<&SetMesh>("Engine.Core.MeshHolder::SetMesh"),
    BindNativeCall<&GetSharedMesh>("Engine.Core.MeshHolder::GetSharedMesh"),
    BindNativeCall<&SetSharedMesh>("Engine.Core.MeshHolder::SetSharedMesh"),
    BindNativeCall<&GetAdditionalMesh>("Engine.Core.MeshRenderer::GetAdditionalMesh"),
    BindNativeCall<&SetAdditionalMesh>("Engine.Core.MeshRenderer::SetAdditionalMesh"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::MeshHolderEntries() { return Calls; }
