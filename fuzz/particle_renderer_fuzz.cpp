// Fuzz target of the particle renderer's readers: the native and the byte-swapped stream reads
// and the reads by name against the class's own field tree and against a copy of version 1,
// then what a loaded renderer is asked for a frame: OnLoaded over a fixed two-mesh set (a
// triangle mesh and a strip mesh in slots 0 and 1; slots 2 and 3 keep what was read), the
// vertex layout, the mesh set in mesh mode, and one geometry job of 37 particles into buffers
// of exactly the size the preparation would reserve. After the read the sizes and the normal
// direction must lie within their clamps.
//
// Input: one byte of options, then the renderer's data. Options & 0x7F, modulo 4: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name, 3 read by name of the version-1
// tree; with bit 0x80 the reads by name take the data as stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/particle_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/null_graphics_device.h"
#include "modules/particles/particle_allocation.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/render/particle_geometry_job.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr uint32_t ParticleCount = 37;
constexpr int32_t ContextCount = 4;

struct Started {
    FieldTree current{LabelTempThread};
    FieldTree versionOne{LabelTempThread};
    Mesh* triangles = nullptr;
    Mesh* strip = nullptr;
};

Mesh* MakeMesh(MeshTopology topology, const std::vector<uint16_t>& indices, bool channels)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (mesh == nullptr)
        __builtin_trap();
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    mesh->SetVertices(positions, 4);
    mesh->AddSubMesh(int32_t(topology), indices.data(), uint32_t(indices.size()));
    if (channels) {
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 4);
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUVs(0, uvs, 2, 4);
        mesh->SetUVs(1, uvs, 2, 4);
    }
    return mesh;
}

Started& StartOnce()
{
    static Started* started = [] {
        ParticleClassesStartup::StartOnce();
        static Started state;
        NativeObject* renderer = ProduceObject(&ParticleRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*renderer, state.current, 0);
        NativeObject::Destroy(renderer);
        state.versionOne = state.current;
        state.versionOne.Root().Node().version = 1;
        state.triangles = MakeMesh(MeshTopology::Triangles, {0, 1, 2, 0, 2, 3}, true);
        state.strip = MakeMesh(MeshTopology::TriangleStrip, {0, 1, 3, 2}, false);
        return &state;
    }();
    return *started;
}

void CheckSettings(const ParticleRenderSettings& settings)
{
    if (!(settings.minParticleSize >= 0.0f) || !(settings.maxParticleSize >= settings.minParticleSize))
        __builtin_trap();
    if (!(settings.normalDirection >= 0.0f && settings.normalDirection <= ParticleRenderSettings::NormalDirectionBound))
        __builtin_trap();
}

// A store of 37 particles on a ring with a texture sheet of 2 x 2, shared with the job.
ParticleRenderShare MakeShare()
{
    ParticleRenderShare share;
    share.data = NewParticleObject<ParticleData>();
    share.spriteFrame = NewParticleObject<ParticleTextureSheet>();
    if (share.data == nullptr || share.spriteFrame == nullptr)
        __builtin_trap();
    share.spriteFrame->enabled = 1;
    share.spriteFrame->tilesX = 2;
    share.spriteFrame->tilesY = 2;
    share.spriteFrame->flipU = 0.5f;
    ParticleData& data = *share.data;
    data.EnableRotationAxis();
    data.Resize(ParticleCount);
    for (uint32_t i = 0; i < ((ParticleCount + 3) & ~3u); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = float(i % 7) - 3.0f + float(axis);
            data.velocity[axis].Floats()[i] = axis == 0 ? 1.0f : 0.0f;
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
            data.rotationAxis[axis].Floats()[i] = axis == 1 ? 1.0f : 0.0f;
        }
        data.size[0].Floats()[i] = 0.25f;
        data.rotation[2].Floats()[i] = 0.1f * float(i);
        data.color.Words()[i] = 0xFFFFFFFFu;
        data.randomSeed.Words()[i] = i * 2654435761u;
        data.ageFraction.Floats()[i] = float(i) / float(ParticleCount);
        data.inverseStartLifetime.Floats()[i] = 1.0f;
    }
    return share;
}

void RunOneJob(ParticleRenderer& renderer)
{
    const ParticleRenderSettings& settings = renderer.settings;
    const bool meshMode = settings.renderMode == ParticleRenderSettings::Meshes;
    ParticleRenderShare share = MakeShare();
    ParticleGeometryJobData* block = ParticleGeometryJob::AllocateJobData(2);
    if (block == nullptr)
        __builtin_trap();
    ParticleDrawData& draw = block->draws[0];
    draw.renderSettings.CopyFrom(settings);
    draw.viewMatrix.data[14] = -10.0f;
    Matrix4x4f::InvertFull(draw.viewMatrix, draw.viewMatrixInverse);
    draw.simulationToView = draw.viewMatrix;
    draw.viewDepthRow[2] = 1.0f;
    draw.viewDepthRow[3] = -10.0f;
    draw.minSizePerspective = -0.001f;
    draw.maxSizePerspective = -0.05f;
    draw.drawFlags = 2u | (2u << ParticleDrawFlags::TilesYShift);
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    const uint32_t stride = settings.vertexStride;
    uint32_t vertexCount = 4 * ((ParticleCount + 3) & ~3u);
    uint32_t indexCount = 0;
    if (meshMode) {
        renderer.BuildMeshSet(draw.meshSet, *share.data);
        vertexCount = draw.meshSet.TotalVertices();
        indexCount = draw.meshSet.TotalIndices();
    }
    vertices.resize(size_t(vertexCount) * stride);
    indices.resize(indexCount);
    std::vector<uint16_t> quadIndices(6 * ((ParticleCount + 3) & ~3u));
    draw.share = share;
    block->header.requests[0] = DynamicGeometryRequest{vertices.empty() ? nullptr : vertices.data(),
                                                       indices.empty() ? nullptr : indices.data(), vertexCount,
                                                       indexCount, stride};
    block->header.requests[1] =
        DynamicGeometryRequest{nullptr, quadIndices.data(), 0, uint32_t(quadIndices.size()), 1};
    for (uint32_t index = 0; index < 2; ++index)
        ParticleGeometryJob::Run(block, index);
    // A job that never ran (an empty output) still gave its references back.
    if (draw.share.data != nullptr)
        __builtin_trap();
    ParticleGeometryJob::Free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t options = data[0];
    auto* renderer = static_cast<ParticleRenderer*>(
        ProduceObject(&ParticleRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (renderer == nullptr)
        __builtin_trap();
    const int32_t context = (options & 0x7F) % ContextCount;
    FieldTree* tree = context == 3 ? &started.versionOne : &started.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*renderer, kind, tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    CheckSettings(renderer->settings);
    renderer->meshRefs[0].instanceId = started.triangles->GetInstanceId();
    renderer->meshRefs[1].instanceId = started.strip->GetInstanceId();
    renderer->OnLoaded(LoadMode::InPlace);
    renderer->BuildVertexLayout();
    if (renderer->settings.DrawsAnything() && renderer->settings.vertexStride != 0)
        RunOneJob(*renderer);
    NativeObject::Destroy(renderer);
    return 0;
}
