// ParticleManager::PrepareGeometryJobs: per camera, the draw records of the visible particle
// renderers and their geometry writes. Billboards share one write with the shared quad
// indices as its last entry (none where the device draws quads itself); mesh particles get a
// write of their own. The device's write table holds one chunk, so each write is closed right
// after it is scheduled, which waits for its jobs: the manager holds no geometry afterwards.

#include <cmath>
#include <cstring>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_geometry_job.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/render/particle_trail.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/renderers/renderer_node.h"

namespace {

constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

// Compares bits, not values: 0.0 and -0.0 count as different, which merely costs a rebuild.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.data, b.data, sizeof(a.data)) == 0; }

// The world-space width of the camera's view at its far plane.
float ViewWidthAtFarPlane(const Camera& camera)
{
    // The orthographic size is half the view's height: size 5 at aspect 1.6 gives a width of 16.
    if (camera.GetOrthographic())
        return 2.0f * camera.GetOrthographicSize() * camera.GetAspect();
    // Half the vertical angle gives half the height at the far plane: 60 degrees, far plane 1000
    // and aspect 1 give 2 * 1000 * tan(30 degrees), about 1154.7.
    const double halfAngle = double(camera.GetFieldOfView()) * 0.5 * DegreesToRadians;
    return float(2.0 * double(camera.GetFarClipPlane()) * std::tan(halfAngle) * double(camera.GetAspect()));
}

uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    // Division rather than a bit mask, because vertex strides need not be powers of two: 100
    // aligned to 36 gives 108. An alignment of 0 leaves the value alone.
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// One renderer's trail strips for this camera, before their write is scheduled.
struct PreparedTrail {
    ParticleRenderer* renderer;
    ParticleTrailDrawData draw;
    DynamicGeometryRequest request;
};

// The trail record of a system whose trails hold points, with its share of the store.
bool PrepareTrail(ParticleSystem& system, ParticleRenderer& renderer, const ParticleDrawData& draw, bool meshMode,
                  PreparedTrail& out)
{
    const ParticleTrails& trails = *system.trail;
    // Leaves before a share is taken, so a false result gives the caller nothing to release.
    if (!trails.IsEnabled() || trails.vertexCount == 0)
        return false;
    out.renderer = &renderer;
    ParticleTrailDrawData& trail = out.draw;
    // Set only when the trails are in world space while the particles are simulated in local
    // space. Their points then need just the view matrix; in the other cases they go through the
    // same simulation-to-view matrix as the particles.
    trail.worldSpaceTrails = trails.inWorldSpace != 0 && !system.GetMain().IsWorldSpace();
    trail.pointsToView = trail.worldSpaceTrails ? draw.viewMatrix : draw.simulationToView;
    trail.viewToWorld = draw.viewMatrixInverse;
    trail.simulationToWorld = system.GetState().localToWorld;
    trail.systemScale = draw.systemScale;
    trail.sizeAffectsWidth = trails.sizeAffectsWidth != 0;
    trail.inheritParticleColor = trails.inheritParticleColor != 0;
    trail.meshMode = meshMode;
    // A second share of the store, besides the one the particle draw holds, because trails are
    // written and released by a job of their own.
    trail.share = system.TakeRenderShare();
    // The output pointers start null and the counts say how much room is wanted. Strips need no
    // indices.
    out.request = DynamicGeometryRequest{nullptr, nullptr, trails.vertexCount, 0, uint32_t(sizeof(LineVertex))};
    return true;
}

// One write over the prepared trails; every renderer gets the chunk and its offset.
void ScheduleTrails(GraphicsDevice& device, PreparedTrail* prepared, uint32_t count)
{
    if (count == 0)
        return;
    ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(count);
    if (block == nullptr) {
        // No job will run to drop the shares, so they are dropped here. The renderers keep the
        // empty trail chunk and zero count they were reset to.
        for (uint32_t index = 0; index < count; ++index)
            ReleaseParticleRenderShare(prepared[index].draw.share);
        return;
    }
    uint64_t vertexBytes = 0;
    for (uint32_t index = 0; index < count; ++index) {
        PreparedTrail& entry = prepared[index];
        block->header.requests[index] = entry.request;
        // From here the block's copy stands for the share; the prepared entry must not release it
        // as well.
        block->draws[index] = entry.draw;
        ParticleRenderNode& node = entry.renderer->renderNode;
        // Byte offset of this strip in the common chunk. All entries have the stride of
        // LineVertex, so the running sum is already a multiple of it.
        node.trailVertexOffset = uint32_t(vertexBytes);
        node.trailVertexCount = entry.request.vertexCount;
        vertexBytes += uint64_t(entry.request.vertexCount) * entry.request.vertexStride;
    }
    block->header.batchId = device.GetHandleAllocator().Allocate();
    // Copied out before scheduling: the completion callback frees the block, so it must not be
    // read afterwards.
    const uint32_t batchId = block->header.batchId;
    ChunkHandle chunk;
    device.ScheduleGeometryWriteJobs(&ParticleTrailGeometryJob::Run, &ParticleTrailGeometryJob::Free, &block->header,
                                     int32_t(count), GeometryTopology::TriangleStrip, &chunk);
    for (uint32_t index = 0; index < count; ++index)
        prepared[index].renderer->renderNode.trailGeometry = chunk;
    device.FinishGeometryWriteJob(batchId);
}

// One renderer prepared for this camera, before its write is scheduled.
struct PreparedDraw {
    ParticleRenderer* renderer;
    // Holds mesh and store references as plain data. ScheduleGroup passes them on to the job or
    // releases them, so each prepared draw must reach it exactly once.
    ParticleDrawData draw;
    DynamicGeometryRequest request;
};

// Schedules one write over the prepared draws (and the quad-index entry when asked), gives
// every renderer its chunk and offsets, and closes the write.
void ScheduleGroup(GraphicsDevice& device, PreparedDraw* prepared, uint32_t count, bool withQuadIndices,
                   int32_t topology)
{
    if (count == 0)
        return;
    // The quad-index entry comes after the draws, so entry and draw numbers stay equal.
    const uint32_t entries = count + (withQuadIndices ? 1 : 0);
    ParticleGeometryJobData* block = ParticleGeometryJob::AllocateJobData(entries);
    if (block == nullptr) {
        // Without a block no job can release the draws, so their mesh and store references are
        // dropped here.
        for (uint32_t index = 0; index < count; ++index)
            ParticleGeometryJob::ReleaseDraw(prepared[index].draw);
        return;
    }
    uint64_t vertexBytes = 0;
    uint64_t indicesBefore = 0;
    uint32_t largestPadded = 0;
    for (uint32_t index = 0; index < count; ++index) {
        PreparedDraw& entry = prepared[index];
        block->header.requests[index] = entry.request;
        // The references move with this copy, and Run releases them from the block; the prepared
        // record is not released again.
        block->draws[index] = entry.draw;
        ParticleRenderNode& node = entry.renderer->renderNode;
        // The offsets the write table gives each entry: vertices at a multiple of their stride.
        if (entry.request.vertexCount != 0) {
            // Lets an offset be expressed as a whole number of vertices: after 4 vertices of 36
            // bytes (144), a draw with stride 40 starts at 160.
            vertexBytes = AlignUp(vertexBytes, entry.request.vertexStride);
            node.vertexOffset = uint32_t(vertexBytes);
            vertexBytes += uint64_t(entry.request.vertexCount) * entry.request.vertexStride;
        }
        // In bytes, at 2 per index. Billboard draws ask for no indices, so all of them get offset
        // 0, which is also where the shared quad indices begin.
        node.indexOffset = uint32_t(indicesBefore * 2);
        indicesBefore += entry.request.indexCount;
        // Four vertices make a quad, so this is the billboard's particle count after padding. The
        // largest one sizes the shared index list, which the smaller draws use the front of.
        const uint32_t padded = entry.request.vertexCount / 4;
        largestPadded = padded > largestPadded ? padded : largestPadded;
    }
    if (withQuadIndices) {
        // 16-bit indices reach no further than MaxQuadsPerDraw quads, so the list stops there, at
        // 98304 indices.
        const uint32_t quads =
            largestPadded < ParticleGeometryJob::MaxQuadsPerDraw ? largestPadded : ParticleGeometryJob::MaxQuadsPerDraw;
        // Indices without vertices are what makes Run write the quad pattern. The matching draw
        // record stays empty, so its release does nothing.
        block->header.requests[count] = DynamicGeometryRequest{nullptr, nullptr, 0, 6 * quads, 1};
    }
    block->header.batchId = device.GetHandleAllocator().Allocate();
    // Read before scheduling, since the completion callback frees the block that holds it.
    const uint32_t batchId = block->header.batchId;
    ChunkHandle chunk;
    device.ScheduleGeometryWriteJobs(&ParticleGeometryJob::Run, &ParticleGeometryJob::Free, &block->header,
                                     int32_t(entries), topology, &chunk);
    for (uint32_t index = 0; index < count; ++index)
        prepared[index].renderer->renderNode.geometry = chunk;
    device.FinishGeometryWriteJob(batchId);
}

}  // namespace

// Works in two passes: the loop fills three lists and resets or updates each renderer's node, then
// each list is scheduled as one write. A null argument, a count of 0 or less, or no device leaves
// the nodes untouched.
void ParticleManager::PrepareGeometryJobs(RendererNode* const* nodes, int32_t count, Camera* camera,
                                          const Matrix4x4f* worldToCamera)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (nodes == nullptr || count <= 0 || camera == nullptr || worldToCamera == nullptr || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool nativeQuads = caps.supportsNativeQuads != 0;
    const Matrix4x4f& view = *worldToCamera;
    const Matrix4x4f& clip = camera->GetWorldToClipMatrix();
    const uint32_t frameId = uint32_t(camera->GetCameraId());
    const float viewWidth = ViewWidthAtFarPlane(*camera);

    // Kept apart because each list is one write with one topology, and only the billboards share
    // quad indices.
    DynamicArray<PreparedDraw> billboards(LabelTempThread);
    DynamicArray<PreparedDraw> meshes(LabelTempThread);
    DynamicArray<PreparedTrail> trails(LabelTempThread);
    for (int32_t index = 0; index < count; ++index) {
        if (nodes[index] == nullptr)
            continue;
        Renderer& base = nodes[index]->GetRenderer();
        // The type has to be checked before the cast below, as the node list may hold other
        // renderers.
        if (!base.IsDerivedFrom(ParticleRenderer::typeRecord))
            continue;
        auto& renderer = static_cast<ParticleRenderer&>(base);
        ParticleRenderNode& node = renderer.renderNode;
        // Geometry already built for this camera and these matrices is kept while its chunk is
        // valid. The frameId compared here is the camera's id, not a frame counter.
        if (buffer->IsChunkValid(node.geometry) && node.frameId == frameId && SameMatrix(node.viewMatrix, view) &&
            SameMatrix(node.worldToClip, clip))
            continue;
        // Reset before the early exits below, so a renderer that has nothing to draw does not go
        // on using its previous chunk.
        node.particleCount = 0;
        node.geometry = ChunkHandle{nullptr, nullptr, -1, 0};
        node.trailGeometry = ChunkHandle{nullptr, nullptr, -1, 0};
        node.trailVertexCount = 0;
        Entity* entity = renderer.GetEntity();
        auto* system = entity != nullptr ? static_cast<ParticleSystem*>(
                                               entity->QueryComponentByTypeRange(ParticleSystem::typeRecord))
                                         : nullptr;
        ParticleRenderSettings& settings = renderer.settings;
        if (system == nullptr || !settings.DrawsAnything() || system->ParticleCount() == 0)
            continue;
        const uint32_t particleCount = system->ParticleCount();
        // Has to run before the stride is read, here and in the requests below.
        renderer.BuildVertexLayout();
        if (settings.vertexStride == 0)
            continue;
        const bool meshMode = settings.renderMode == ParticleRenderSettings::Meshes;
        PreparedDraw prepared{&renderer, ParticleDrawData{}, DynamicGeometryRequest{}};
        ParticleDrawData& draw = prepared.draw;
        if (meshMode) {
            // Fills the set with mesh references that this function now has to pass on or release.
            renderer.BuildMeshSet(draw.meshSet, system->GetData());
            if (draw.meshSet.meshCount == 0 || draw.meshSet.TotalVertices() == 0) {
                // Released directly: the draw has no store yet, so ReleaseDraw would return before
                // reaching the meshes.
                draw.meshSet.ReleaseMeshes();
                continue;
            }
        }
        // Must precede PrepareTrail and the node updates, which read the matrices and system scale
        // from the draw.
        renderer.SetupFrameData(*system, *camera, view, viewWidth, draw);
        // The draw gets its own copy, so the alignment override below does not change the
        // renderer's settings.
        draw.renderSettings.CopyFrom(settings);
        // Particles whose rotation the shape aligns to their direction keep that rotation in the
        // system's frame, so their billboards turn with the system rather than face the view.
        const ParticleShape& shape = system->shape;
        if (shape.IsEnabled() && shape.alignToDirection != 0)
            draw.renderSettings.renderAlignment = ParticleRenderSettings::LocalAlignment;
        // The mesh writer then leaves the system scale out of each particle's matrix when the
        // system simulates in local space.
        if (meshMode && !system->GetMain().IsWorldSpace())
            draw.drawFlags |= ParticleDrawFlags::SkipSystemScale;
        // Taken after the last early exit of the loop, so no path drops out while holding it.
        draw.share = system->TakeRenderShare();
        PreparedTrail trail{};
        if (PrepareTrail(*system, renderer, draw, meshMode, trail))
            trails.PushBack(trail);
        // Billboard room is reserved in whole groups of four: 5 particles are padded to 8 and ask
        // for 32 vertices.
        const uint32_t padded = (particleCount + 3) & ~3u;
        if (meshMode)
            prepared.request = DynamicGeometryRequest{nullptr, nullptr, draw.meshSet.TotalVertices(),
                                                      draw.meshSet.TotalIndices(), settings.vertexStride};
        else
            prepared.request = DynamicGeometryRequest{nullptr, nullptr, 4 * padded, 0, settings.vertexStride};
        // Mesh draws count up to the end of the last planned chunk instead of taking the system's
        // count, so the node matches the room that was reserved.
        draw.plannedParticles = meshMode ? draw.meshSet.chunkEndParticle[draw.meshSet.chunkCount - 1] : particleCount;

        node.particleCount = draw.plannedParticles;
        node.meshMatrix = draw.simulationToWorld;
        // The node's copy of the set is for the draw ranges: it holds no references.
        node.meshSet = draw.meshSet;
        for (ParticleMeshSet::Entry& entry : node.meshSet.meshes)
            entry = ParticleMeshSet::Entry{};
        // These three values are the key for the reuse test at the top of the loop; they are
        // stored only for renderers that get this far.
        node.viewMatrix = view;
        node.worldToClip = clip;
        node.frameId = frameId;
        const Vector3f& scale = draw.systemScale;
        // An odd number of negative axes mirrors the geometry and reverses its triangles: (-1, 1,
        // 1) flips the winding, (-1, -1, 1) does not.
        const int negative = (scale.x < 0.0f ? 1 : 0) + (scale.y < 0.0f ? 1 : 0) + (scale.z < 0.0f ? 1 : 0);
        node.flipWinding = (negative & 1) != 0 ? 1 : 0;
        (meshMode ? meshes : billboards).PushBack(prepared);
    }
    // Devices that draw quads themselves need no index entry; the others draw the same four
    // vertices as two triangles through it.
    ScheduleGroup(*device, billboards.Data(), billboards.Size(), !nativeQuads,
                  nativeQuads ? GeometryTopology::Quads : GeometryTopology::Triangles);
    // Mesh draws bring their own indices, already counted in their requests.
    ScheduleGroup(*device, meshes.Data(), meshes.Size(), false, GeometryTopology::Triangles);
    ScheduleTrails(*device, trails.Data(), trails.Size());
}
