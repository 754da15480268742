// Engine.Core.Renderer: where a renderer is drawn and sampled, as scripts see it: its
// static-batch range and root, the matrices of the transform that places it, its entity's
// renderer bounds, and the probe anchor and the probe-volume override it refers to. Every entry
// tests its receiver.

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_bounds.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

Renderer& RendererOf(ScriptObjectPtr self) { return ThisOrThrow<Renderer>(self); }

// ---- Static batch -----------------------------------------------------------------------------

// Both values are 16-bit in the renderer: the low 16 bits are kept.
void SetStaticBatchInfo(ScriptObjectPtr self, int32_t firstSubmesh, int32_t submeshCount)
{
    RendererOf(self).SetStaticBatchRange(uint16_t(firstSubmesh), uint16_t(submeshCount));
}

ScriptObjectPtr GetStaticBatchRoot(ScriptObjectPtr self)
{
    return Binding::WrapperOf(RendererOf(self).staticBatchRoot.Dereference());
}
void SetStaticBatchRoot(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    RendererOf(self).staticBatchRoot = ObjectRef{ScriptWrapper::InstanceId(transform)};
}

// ---- Matrices and bounds ----------------------------------------------------------------------

// The render transform's matrix (the batch root's in a static batch); the identity for a
// renderer placed by no transform.
void GetWorldToLocalMatrix(ScriptObjectPtr self, Matrix4x4f* out)
{
    Transform* transform = RendererOf(self).GetRenderTransform();
    if (transform != nullptr)
        *out = transform->GetWorldToLocalMatrix();
    else
        out->SetIdentity();
}
void GetLocalToWorldMatrix(ScriptObjectPtr self, Matrix4x4f* out)
{
    Transform* transform = RendererOf(self).GetRenderTransform();
    if (transform != nullptr)
        *out = transform->GetLocalToWorldMatrix();
    else
        out->SetIdentity();
}

// The world bounds of the first renderer on the receiver's entity; the zero box without one.
void GetBounds(ScriptObjectPtr self, AABB* out)
{
    const Entity* entity = RendererOf(self).GetEntity();
    *out = AABB{};
    if (entity != nullptr)
        GetRendererWorldAABB(*entity, *out);
}

// ---- Probe references -------------------------------------------------------------------------

ScriptObjectPtr GetProbeAnchor(ScriptObjectPtr self)
{
    return Binding::WrapperOf(RendererOf(self).GetNode().probeAnchor.Dereference());
}
void SetProbeAnchor(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    RendererOf(self).GetNode().probeAnchor = ObjectRef{ScriptWrapper::InstanceId(transform)};
}
ScriptObjectPtr GetProbeVolumeOverride(ScriptObjectPtr self)
{
    return Binding::WrapperOf(RendererOf(self).GetNode().lightProbeVolumeOverride.Dereference());
}
void SetProbeVolumeOverride(ScriptObjectPtr self, ScriptObjectPtr entity)
{
    RendererOf(self).GetNode().lightProbeVolumeOverride = ObjectRef{ScriptWrapper::InstanceId(entity)};
}

#define RENDERER_CALL(function) BindNativeCall<&function>("Engine.Core.Renderer::" #function)

const NativeCallBinding Calls[] = {
    RENDERER_CALL(SetStaticBatchInfo),
    RENDERER_CALL(GetStaticBatchRoot),
    RENDERER_CALL(SetStaticBatchRoot),
    RENDERER_CALL(GetWorldToLocalMatrix),
    RENDERER_CALL(GetLocalToWorldMatrix),
    RENDERER_CALL(GetBounds),
    RENDERER_CALL(GetProbeAnchor),
    RENDERER_CALL(SetProbeAnchor),
    RENDERER_CALL(GetProbeVolumeOverride),
    RENDERER_CALL(SetProbeVolumeOverride),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::RendererPlacementEntries() { return Calls; }
