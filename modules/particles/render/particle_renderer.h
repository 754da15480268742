#pragma once
// ParticleRenderer (persistent id 199, base Renderer, renderer kind 7): the drawing component
// beside a particle system. It holds the settings that decide how particles are drawn (render
// mode, sorting, size limits, stretching, alignment, pivot, vertex layout and up to four
// meshes), keeps the system's world box for culling, resolves and watches its meshes, and
// carries the render node where the per-camera preparation (ParticleManager::PrepareGeometryJobs),
// the geometry jobs and the draw routines meet.
//
// Stored form, version 2, after the Renderer fields: renderMode, sortMode (u16), then the
// f32 minParticleSize, maxParticleSize, cameraVelocityScale, velocityScale, lengthScale,
// sortingFudge, normalDirection, renderAlignment (i32), pivot (Vector3f),
// useCustomVertexStreams (one byte, alignment), vertexStreamMask (u32) and the references
// mesh, mesh1, mesh2, mesh3. A read that changes renderMode makes the next preparation rebuild
// the vertex layout; a version-1 tree read by name whose mask is not 27 turns the custom
// streams on.
//
// Meshes: the references resolve to the cached meshes, packed to the front; only meshes the
// kernels can read are kept (position at least three floats, normal, tangent and texture
// coordinates floats, colour four bytes). A mesh's changed or deleted message clears every
// cached pointer to it until the references resolve again.
//
// Visibility: the renderer is drawable only beside a particle system. The base's
// became-visible and became-invisible messages reach the renderer as well, which passes them
// on to that system (its culling and catch-up).
//
// Threads: main thread; the settings and the render node are read by the geometry jobs only
// between the preparation and their completion, while the main thread leaves them alone.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "modules/particles/render/particle_draw_data.h"
#include "modules/particles/render/particle_render_settings.h"
#include "objects/object_ref.h"
#include "render/renderers/renderer.h"

class ParticleSystem;
struct ParticleDrawData;
class Camera;

class ParticleRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 199;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t RendererKind = 7;
    static constexpr uint32_t ClassFlags = 256;
    // The renderer base's option bits a particle renderer clears.
    static constexpr uint32_t ClearedOptionBits = (1u << 6) | (1u << 7) | (1u << 14) | (1u << 15);
    static constexpr uint32_t MinimumMaterialCount = 2;
    static constexpr uint32_t MeshSlots = ParticleMeshSet::MaxMeshes;
    // Version-1 data stored this mask when the default streams were in use.
    static constexpr int32_t LastImplicitStreamsVersion = 1;
    // The render modes the simulation reads.
    static constexpr uint16_t Billboard = ParticleRenderSettings::Billboard;
    static constexpr uint16_t StretchedBillboard = ParticleRenderSettings::StretchedBillboard;
    static constexpr uint16_t Meshes = ParticleRenderSettings::Meshes;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // Class Initialise: the mesh message handlers.
    static void InitializeClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ParticleRenderer(MemoryLabel label, CreateMode mode);
    ~ParticleRenderer() override;

    // ---- Component behaviour -------------------------------------------------------------
    void Reset() override;
    // The defaults of the settings; no meshes, an empty box.
    void ResetSettings();
    void OnLoaded(LoadMode mode) override;
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;
    // Drawable only while the entity has a particle system; the entry is marked dirty, then the
    // base's scene refresh.
    void UpdateRenderer() override;
    // The became-visible and became-invisible messages the base sends reach the renderer too:
    // it passes them on to its entity's particle system, which culls or catches up.
    void OnVisibilityMessage(bool visible);

    // The world box of the system's particles, handed in after each update.
    void SetBounds(const AABB& worldBox);
    const AABB& GetBounds() const { return worldBounds; }

    // ---- Meshes ----------------------------------------------------------------------------
    void ResolveMeshes();
    // The cached mesh of a slot (null when empty).
    Mesh* GetCachedMesh(uint32_t slot) const { return slot < MeshSlots ? meshes[slot] : nullptr; }
    // References that name a live or loadable object.
    int32_t GetMeshCount() const;
    void SetMeshRef(uint32_t slot, ObjectRef reference);
    // The mesh's changed or deleted message: every cached pointer to it is cleared.
    void OnMeshMessage(const Mesh* mesh);
    // The triangle list made from slot k's strip mesh, or null when the mesh's own indices
    // are used.
    const DynamicArray<uint16_t>* GetTriangleList(uint32_t slot) const
    {
        return slot < MeshSlots && ownTriangleList[slot] != 0 ? &meshTriangleIndices[slot] : nullptr;
    }
    // Whether the kernels can read the mesh's channels (and it has vertices at all).
    static bool IsUsableMesh(const Mesh& mesh);

    // ---- Frame data ------------------------------------------------------------------------
    // The vertex layout of the settings (and of the first mesh in the mesh default); nothing
    // when neither changed. Main thread.
    void BuildVertexLayout();
    // Fills the camera-dependent part of the draw record. viewWidth is the view's world width
    // at the far plane.
    void SetupFrameData(ParticleSystem& system, const Camera& camera, const Matrix4x4f& viewMatrix, float viewWidth,
                        ParticleDrawData& draw);
    // Mesh mode: the meshes taking part and their 16-bit chunks; references on the meshes'
    // shared data go into the set.
    void BuildMeshSet(ParticleMeshSet& meshSet, const ParticleData& data) const;

    // ---- Stored fields ---------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Renderer::Fields(visitor);
        visitor.UInt16("renderMode", settings.renderMode);
        visitor.UInt16("sortMode", settings.sortMode);
        visitor.Float("minParticleSize", settings.minParticleSize);
        visitor.Float("maxParticleSize", settings.maxParticleSize);
        visitor.Float("cameraVelocityScale", settings.cameraVelocityScale);
        visitor.Float("velocityScale", settings.velocityScale);
        visitor.Float("lengthScale", settings.lengthScale);
        visitor.Float("sortingFudge", settings.sortingFudge);
        visitor.Float("normalDirection", settings.normalDirection);
        visitor.Int32("renderAlignment", settings.renderAlignment);
        visitor.Record("pivot", settings.pivot);
        visitor.Bool("useCustomVertexStreams", settings.useCustomVertexStreams);
        visitor.Align();
        visitor.UInt32("vertexStreamMask", settings.vertexStreamMask);
        visitor.Ref("mesh", "PPtr<Mesh>", meshRefs[0]);
        visitor.Ref("mesh1", "PPtr<Mesh>", meshRefs[1]);
        visitor.Ref("mesh2", "PPtr<Mesh>", meshRefs[2]);
        visitor.Ref("mesh3", "PPtr<Mesh>", meshRefs[3]);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastImplicitStreamsVersion) &&
            settings.vertexStreamMask != ParticleVertexStream::BillboardDefault)
            settings.useCustomVertexStreams = 1;
    }
    void BeforeRead()
    {
        Renderer::BeforeRead();
        renderModeBeforeRead = settings.renderMode;
    }
    void AfterFieldsRead();

    ParticleRenderSettings settings;
    ObjectRef meshRefs[MeshSlots];
    ParticleRenderNode renderNode;

private:
    friend struct ParticleRendererTestAccess;

    void ClearMeshSlot(uint32_t slot);
    void UnlinkMeshes();

    Mesh* meshes[MeshSlots] = {};
    MeshUserNode meshUserLinks[MeshSlots];
    DynamicArray<uint16_t> meshTriangleIndices[MeshSlots] = {
        DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68),
        DynamicArray<uint16_t>(Label68)};
    // Whether a slot's list was made from its own strip mesh: only such a list is drawn.
    uint8_t ownTriangleList[MeshSlots] = {};
    AABB worldBounds;
    uint16_t renderModeBeforeRead = 0;
    // The requested mask the current layout was built from (none yet).
    uint32_t layoutRequestMask = 0xFFFFFFFFu;
};
