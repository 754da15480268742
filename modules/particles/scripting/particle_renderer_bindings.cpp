/*
 * Gives scripts access to a particle renderer's draw settings, vertex streams, meshes and second
 * material. Each call hands a lambda to RendererCall, which supplies the renderer. Plain settings
 * share two templates that take the field as a parameter, while settings that need a conversion or
 * a side effect have functions of their own. Calls that change mesh references finish with
 * ResolveMeshes, so that the renderer's resolved meshes follow the references. The macros before
 * the table pair each function with its script name.
 */
#include "modules/particles/scripting/particle_renderer_bindings.h"

#include <algorithm>

#include "graphics/mesh/mesh.h"
#include "modules/particles/render/particle_render_settings.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_script_lists.h"
#include "graphics/materials/material.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using ParticleFrame::RendererCall;

// A field of the renderer's settings, read and written as it is stored.
template <auto Field>
struct SettingsField {
    using Value = typename ParticleMemberTraits<decltype(Field)>::FieldType;
    static Value Get(ScriptObjectPtr self)
    {
        return RendererCall(self, [](ParticleRenderer& renderer) { return renderer.settings.*Field; });
    }
    static void Set(ScriptObjectPtr self, Value value)
    {
        // The value is stored as it comes, with no clamping and no other work on the renderer. A
        // setting that needs more on a write needs its own function, as the vertex streams have.
        RendererCall(self, [value](ParticleRenderer& renderer) { renderer.settings.*Field = value; });
    }
};
// A vector of the renderer's settings, passed through the script's pointer.
template <auto Field>
struct SettingsVectorField {
    using Vector = typename ParticleMemberTraits<decltype(Field)>::FieldType;
    static void Get(ScriptObjectPtr self, Vector* out)
    {
        // The script's vector is written only inside the lambda, so it keeps its old contents when
        // the call raises for a missing renderer.
        RendererCall(self, [out](ParticleRenderer& renderer) { *out = renderer.settings.*Field; });
    }
    static void Set(ScriptObjectPtr self, const Vector* value)
    {
        RendererCall(self, [value](ParticleRenderer& renderer) { renderer.settings.*Field = *value; });
    }
};
using Settings = ParticleRenderSettings;

// The stored alignment is signed; scripts pass its bits.
uint32_t GetRenderAlignment(ScriptObjectPtr self)
{
    // A stored -1 reaches the script as 4294967295, and SetRenderAlignment turns that number back
    // into -1, so a value survives the round trip.
    return static_cast<uint32_t>(SettingsField<&Settings::renderAlignment>::Get(self));
}
void SetRenderAlignment(ScriptObjectPtr self, uint32_t alignment)
{
    SettingsField<&Settings::renderAlignment>::Set(self, static_cast<int32_t>(alignment));
}

// The position stream is always written: enabling or disabling it changes nothing, yet the
// call still switches the custom streams on.
void EnableVertexStreams(ScriptObjectPtr self, uint32_t mask, int32_t enable)
{
    RendererCall(self, [mask, enable](ParticleRenderer& renderer) {
        renderer.settings.useCustomVertexStreams = 1;
        // Taking the position bit out of the mask protects it in both directions: a disable of
        // position together with another stream clears only the other one.
        const uint32_t bits = mask & ~ParticleVertexStream::Position;
        if (Binding::ToBool(enable))
            renderer.settings.vertexStreamMask |= bits;
        else
            renderer.settings.vertexStreamMask &= ~bits;
    });
}
uint32_t TestVertexStreams(ScriptObjectPtr self, uint32_t mask)
{
    // The result is the part of the mask that is switched on, not a yes or no: mask 6 against
    // stored bits 3 gives 2. It reads the stored mask whether or not custom streams are in use.
    return RendererCall(self, [mask](ParticleRenderer& renderer) { return renderer.settings.vertexStreamMask & mask; });
}

int32_t MeshIdOf(ScriptObjectPtr mesh)
{
    // Id 0 stands for an empty reference, so a null or missing mesh clears the slot it is meant
    // for.
    const Mesh* native = Binding::ObjectOrNull<Mesh>(mesh);
    return native != nullptr ? native->GetInstanceId() : 0;
}
void SetMesh(ScriptObjectPtr self, ScriptObjectPtr mesh)
{
    RendererCall(self, [mesh](ParticleRenderer& renderer) {
        // Only slot 0 changes; meshes in the other slots stay. The reference must be written
        // before ResolveMeshes, which works from the renderer's references.
        renderer.meshRefs[0] = ObjectRef{MeshIdOf(mesh)};
        renderer.ResolveMeshes();
    });
}
int32_t GetMeshCount(ScriptObjectPtr self)
{
    return RendererCall(self, [](ParticleRenderer& renderer) { return renderer.GetMeshCount(); });
}
// As set mesh, the meshes are resolved again: the renderer never draws with the cached data of
// a mesh it no longer references.
void SetMeshes(ScriptObjectPtr self, ScriptArrayPtr meshes, int32_t size)
{
    RendererCall(self, [meshes, size](ParticleRenderer& renderer) {
        uint32_t n = ScriptArray::Length(meshes);
        // A size from 0 to the array's length is taken as given; other sizes mean the whole array.
        // For an array of 3, size 2 gives 2, while 5 and -1 both give 3.
        if (size >= 0 && static_cast<uint32_t>(size) <= n)
            n = static_cast<uint32_t>(size);
        n = std::min<uint32_t>(n, ParticleRenderer::MeshSlots);
        // Runs over all slots, not just the first n, so that meshes left from an earlier call are
        // cleared. With n at 0, every slot ends up empty.
        for (uint32_t slot = 0; slot < ParticleRenderer::MeshSlots; ++slot)
            renderer.meshRefs[slot] = ObjectRef{slot < n ? MeshIdOf(ScriptArray::GetRef(meshes, slot)) : 0};
        renderer.ResolveMeshes();
    });
}
int32_t GetMeshes(ScriptObjectPtr self, ScriptArrayPtr meshes)
{
    return RendererCall(self, [meshes](ParticleRenderer& renderer) {
        // Bounded by the script's array as well as by the mesh count, so no element past the
        // array's end is written.
        const int32_t n = std::min(static_cast<int32_t>(ScriptArray::Length(meshes)), renderer.GetMeshCount());
        if (n <= 0)
            return int32_t(0);
        int32_t written = 0;
        // Empty slots are skipped and the meshes are packed to the front: with a mesh in slots 0
        // and 2, a count of 2 and an array of 4, elements 0 and 1 are filled, elements 2 and 3
        // stay untouched, and the result is 2.
        for (uint32_t slot = 0; slot < ParticleRenderer::MeshSlots && written < n; ++slot) {
            NativeObject* mesh = renderer.meshRefs[slot].Dereference();
            if (mesh == nullptr)
                continue;
            ScriptArray::SetRef(meshes, static_cast<uintptr_t>(written++), Binding::WrapperOf(mesh));
        }
        return n;
    });
}
void SetSecondMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    RendererCall(self, [material](ParticleRenderer& renderer) {
        // The list only ever grows here, so a renderer with three materials keeps its third. The
        // growth comes first because the write below needs index 1 to exist, and it happens for a
        // null material too, which then stores id 0.
        if (renderer.GetMaterialCount() < 2)
            renderer.SetMaterialCount(2);
        const Material* native = Binding::ObjectOrNull<Material>(material);
        renderer.SetMaterialRefAt(native != nullptr ? native->GetInstanceId() : 0, 1);
    });
}
ScriptObjectPtr GetSecondMaterial(ScriptObjectPtr self)
{
    // The return type is spelled out because a plain nullptr and a wrapper would otherwise give
    // the lambda two different types. Reading never lengthens the material list.
    return RendererCall(self, [](ParticleRenderer& renderer) -> ScriptObjectPtr {
        if (renderer.GetMaterialCount() <= 1)
            return nullptr;
        return Binding::WrapperOf(renderer.GetMaterialRefAt(1).Dereference());
    });
}
// The first mesh reference (the reference-read frame that raises).
ScriptObjectPtr GetMesh(ScriptObjectPtr self)
{
    // Reads slot 0 even when it is empty, so the result can be null while GetMeshes still returns
    // a mesh from a later slot.
    return RendererCall(self, [](ParticleRenderer& renderer) { return Binding::WrapperOf(renderer.meshRefs[0].Dereference()); });
}

#define RENDERER_CALL(function) BindNativeCall<&function>(ParticleRendererCallName #function)
#define RENDERER_GETTER(Name, Kind) BindNativeCall<&Kind::Get>(ParticleRendererCallName "Get" Name)
#define RENDERER_SETTER(Name, Kind) BindNativeCall<&Kind::Set>(ParticleRendererCallName "Set" Name)
// One row makes two bindings: "SortMode" gives GetSortMode and SetSortMode, each after the
// ParticleRendererCallName prefix.
#define RENDERER_FIELD(Name, Field) \
    RENDERER_GETTER(Name, SettingsField<&Settings::Field>), RENDERER_SETTER(Name, SettingsField<&Settings::Field>)
#define RENDERER_VECTOR_FIELD(Name, Field) \
    RENDERER_GETTER(Name, SettingsVectorField<&Settings::Field>), RENDERER_SETTER(Name, SettingsVectorField<&Settings::Field>)

const NativeCallBinding Calls[] = {
    RENDERER_FIELD("RenderMode", renderMode),
    RENDERER_FIELD("SortMode", sortMode),
    RENDERER_FIELD("LengthScale", lengthScale),
    RENDERER_FIELD("VelocityScale", velocityScale),
    RENDERER_GETTER("CameraVelocityScale", SettingsField<&Settings::cameraVelocityScale>),
    RENDERER_GETTER("MaxParticleSize", SettingsField<&Settings::maxParticleSize>),
    RENDERER_SETTER("SortingFudge", SettingsField<&Settings::sortingFudge>),
    RENDERER_CALL(GetRenderAlignment),
    RENDERER_CALL(SetRenderAlignment),
    RENDERER_VECTOR_FIELD("Pivot", pivot),
    RENDERER_CALL(EnableVertexStreams),
    RENDERER_CALL(TestVertexStreams),
    RENDERER_CALL(SetMesh),
    RENDERER_CALL(GetMesh),
    RENDERER_CALL(GetMeshCount),
    RENDERER_CALL(SetMeshes),
    RENDERER_CALL(GetMeshes),
    RENDERER_CALL(SetSecondMaterial),
    RENDERER_CALL(GetSecondMaterial),
};

}  // namespace

namespace ParticleRendererBindings {
// The span points at the static table, so it stays valid after the call; the :: picks the table
// over this function.
std::span<const NativeCallBinding> Calls() { return ::Calls; }
}  // namespace ParticleRendererBindings
