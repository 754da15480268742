/*
 * Turns a volume's grid into batches of points, finds the probe cell around each point and writes
 * the interpolated lighting into the texture's buffer as three texels, one per colour channel.
 * SampleProbes switches textures, captures the scene's lighting and builds the plan, then waits
 * until the batches are done. Batches share the plan read-only and write separate texels, so they
 * can run in any order.
 */
#include "render/lighting/light_probe_volume_sampling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/texture3d.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/render_settings.h"
#include "render/renderers/renderer.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

constexpr uint32_t UsesProbeVolume = 2;

// Lives on the stack of RunProbeVolumeSampleJobs, which waits for the jobs before it returns.
struct SampleJobs {
    const ProbeVolumeSamplePlan* plan;
    bool formatSixOrder;
};

void RunBatch(void* userData, uint32_t index)
{
    auto* jobs = static_cast<SampleJobs*>(userData);
    ProbeVolumeSampleJob(jobs->plan->grid, jobs->plan->batches[index], jobs->formatSixOrder);
}

// The cached cell of the first active renderer below (depth first) that is lit by a volume.
int32_t FindProbeHint(Transform& transform)
{
    Entity* entity = transform.GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return -1;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        // The first matching renderer decides for its entity: if its cell is negative, the
        // entity's other components and children are not tried, and the caller goes on with the
        // next sibling.
        if (component != nullptr && component->IsDerivedFrom(Renderer::typeRecord) &&
            static_cast<Renderer*>(component)->GetLightProbeMode() == UsesProbeVolume)
            return static_cast<Renderer*>(component)->GetNode().probeIndex;
    }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child) {
        Transform* next = transform.GetChild(child);
        const int32_t hint = next != nullptr ? FindProbeHint(*next) : -1;
        if (hint >= 0)
            return hint;
    }
    return -1;
}

}  // namespace

// Keeps the constant and linear terms and folds coefficient 6 into the constant; 4, 5, 7 and 8 are
// dropped. With c0 = 0.5, c1 = 0.1, c2 = 0.2, c3 = 0.3 and c6 = 0.05, format 6 order gives 0.3,
// 0.1, 0.2, 0.45 and the other order 0.45, 0.3, 0.1, 0.2.
void ShToVolumeTexels(const SphericalHarmonicsL2& sh, bool formatSixOrder, float (&out)[3][4])
{
    for (int32_t channel = 0; channel < 3; ++channel) {
        const float c0 = sh.Coefficient(channel, 0), c1 = sh.Coefficient(channel, 1), c2 = sh.Coefficient(channel, 2),
                    c3 = sh.Coefficient(channel, 3), c6 = sh.Coefficient(channel, 6);
        float* texel = out[channel];
        if (formatSixOrder) {
            texel[0] = c3, texel[1] = c1, texel[2] = c2, texel[3] = c0 - c6;
        } else {
            texel[0] = c0 - c6, texel[1] = c3, texel[2] = c1, texel[3] = c2;
        }
    }
}

void ProbeVolumeSampleGrid::Point(uint32_t p, Vector3f& position, uint32_t (&texels)[3]) const
{
    // In a 4 x 2 x 2 grid point 13 is x 1, y 1, z 1. Its row starts at texel (1 + 1 * 2) * 16 =
    // 48, so the channels go to texels 49, 53 and 57, one grid width apart.
    const uint32_t x = p % width, y = (p / width) % height, z = p / (width * height);
    const Vector3f local(minimum.x + (float(x) + 0.5f) * size.x / float(width),
                         minimum.y + (float(y) + 0.5f) * size.y / float(height),
                         minimum.z + (float(z) + 0.5f) * size.z / float(depth));
    position = local;
    if (transformed)
        toWorld.TransformPointsStrided(&local, sizeof(local), &position, sizeof(position), 1);
    const uint32_t row = (y + z * height) * 4 * width;
    texels[0] = row + x;
    texels[1] = row + width + x;
    texels[2] = row + 2 * width + x;
}

void ProbeVolumeSampleJob(const ProbeVolumeSampleGrid& grid, const ProbeVolumeSampleBatch& batch, bool formatSixOrder)
{
    int32_t hint = grid.hint;
    for (uint32_t index = 0; index < batch.count; ++index) {
        Vector3f position;
        uint32_t rows[3];
        grid.Point(batch.firstPoint + index, position, rows);
        ProbeInterpolation at;
        grid.context->FindProbeTetrahedron(position, hint, at);
        // Consecutive points are mostly neighbours along x, so the walk for the next one starts
        // from the cell just found. The hint is local to the batch, which keeps batches
        // independent of each other.
        hint = at.tetrahedron;
        SphericalHarmonicsL2 sh;
        GetProbeSHOrAmbient(*grid.context, at, sh);
        float texels[3][4];
        ShToVolumeTexels(sh, formatSixOrder, texels);
        // The row values count texels of four floats, so texel 53 starts at float 212. No two
        // points share a texel, so no lock is needed.
        for (int32_t channel = 0; channel < 3; ++channel)
            std::memcpy(grid.pixels + size_t(rows[channel]) * 4, texels[channel], sizeof(texels[channel]));
    }
}

void RunProbeVolumeSampleJobs(JobQueue* queue, const ProbeVolumeSamplePlan& plan, bool formatSixOrder)
{
    SampleJobs jobs{&plan, formatSixOrder};
    const uint32_t count = uint32_t(plan.batches.size());
    if (queue == nullptr) {
        for (uint32_t index = 0; index < count; ++index)
            RunBatch(&jobs, index);
        return;
    }
    JobFence fence;
    queue->ScheduleJobForEach(fence, &RunBatch, &jobs, int32_t(count), nullptr, 0);
    // The jobs hold pointers to the local record and the caller's plan, so returning before they
    // finish would leave them reading dead memory.
    fence.Sync();
}

ProbeVolumeSamplePlan LightProbeVolume::PlanSampling(const SceneLightingContext& context, int32_t hint, float* pixels)
{
    ProbeVolumeSamplePlan plan;
    ProbeVolumeSampleGrid& grid = plan.grid;
    // The plan keeps the address of the context and the pixel pointer, so both have to outlive its
    // use.
    grid.context = &context;
    grid.hint = hint;
    grid.pixels = pixels;
    grid.width = uint32_t(resolution[0]);
    grid.height = uint32_t(resolution[1]);
    grid.depth = uint32_t(resolution[2]);
    const AABB box = GetSamplingBox();
    grid.minimum = box.center - box.extents;
    grid.size = box.extents * 2.0f;
    grid.transformed = GetVolumeToWorld(grid.toWorld);
    const uint32_t points = grid.PointCount();
    // Rounds up, so a partly filled last batch is included: 125 points give 2 batches, of 64 and
    // 61.
    plan.batches.resize((points + ProbeVolumeSampleBatch::Capacity - 1) / ProbeVolumeSampleBatch::Capacity);
    for (uint32_t index = 0; index < plan.batches.size(); ++index) {
        const uint32_t first = index * ProbeVolumeSampleBatch::Capacity;
        plan.batches[index] = {first, std::min(ProbeVolumeSampleBatch::Capacity, points - first)};
    }
    return plan;
}

void LightProbeVolume::SampleProbes()
{
    // The switch comes first, so the texture used by the last published render data is not the one
    // written here.
    currentTexture = (currentTexture + 1) % 2;
    Texture3D* texture = GetCurrentTexture();
    // Nothing is sampled without a texture or its buffer; RenderDataOf publishes the empty record
    // when the texture is missing.
    if (texture == nullptr || texture->GetData() == nullptr)
        return;
    const RenderSettings* renderSettings = RenderSettings::Get();
    const SceneLightingContext context = SceneLightingContext::Capture(
        renderSettings != nullptr ? renderSettings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f,
        LightingSettings::CurrentProbeView());
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    // One renderer's cached cell serves as the starting point for all batches; -1 means none was
    // found.
    const int32_t hint = transform != nullptr ? FindProbeHint(*transform) : -1;
    const ProbeVolumeSamplePlan plan = PlanSampling(context, hint, reinterpret_cast<float*>(texture->GetData()));
    // The order chosen here applies to the whole grid, so all texels of one resample share the
    // same layout.
    RunProbeVolumeSampleJobs(JobQueue::Get(), plan, GetGraphicsCaps().SupportsTextureFormat(6));
}
