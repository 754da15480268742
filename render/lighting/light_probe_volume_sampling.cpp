#include "render/lighting/light_probe_volume_sampling.h"

#include <cstring>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/texture3d.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/render_settings.h"
#include "render/renderers/renderer.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

constexpr uint32_t UsesProbeVolume = 2;

struct SampleJobs {
    ProbeVolumeSampleBatch* batches;
    bool formatSixOrder;
};

void RunBatch(void* userData, uint32_t index)
{
    auto* jobs = static_cast<SampleJobs*>(userData);
    ProbeVolumeSampleJob(jobs->batches[index], jobs->formatSixOrder);
}

// The cached cell of the first active renderer below (depth first) that is lit by a volume.
int32_t FindProbeHint(Transform& transform)
{
    Entity* entity = transform.GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return -1;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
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

void ProbeVolumeSampleJob(ProbeVolumeSampleBatch& batch, bool formatSixOrder)
{
    for (uint32_t index = 0; index < batch.count; ++index) {
        const ProbeVolumeSample& sample = batch.samples[index];
        ProbeInterpolation at;
        batch.context->FindProbeTetrahedron(sample.position, batch.hint, at);
        batch.hint = at.tetrahedron;
        SphericalHarmonicsL2 sh;
        GetProbeSHOrAmbient(*batch.context, at, sh);
        float texels[3][4];
        ShToVolumeTexels(sh, formatSixOrder, texels);
        for (int32_t channel = 0; channel < 3; ++channel)
            std::memcpy(batch.pixels + size_t(sample.texels[channel]) * 4, texels[channel], sizeof(texels[channel]));
    }
}

void RunProbeVolumeSampleJobs(JobQueue* queue, ProbeVolumeSampleBatch* batches, uint32_t count, bool formatSixOrder)
{
    SampleJobs jobs{batches, formatSixOrder};
    if (queue == nullptr) {
        for (uint32_t index = 0; index < count; ++index)
            RunBatch(&jobs, index);
        return;
    }
    JobFence fence;
    queue->ScheduleJobForEach(fence, &RunBatch, &jobs, int32_t(count), nullptr, 0);
    fence.Sync();
}

std::vector<ProbeVolumeSampleBatch> LightProbeVolume::BuildSampleBatches(const SceneLightingContext& context,
                                                                       int32_t hint, float* pixels)
{
    const uint32_t width = uint32_t(resolution[0]), height = uint32_t(resolution[1]), depth = uint32_t(resolution[2]);
    const uint32_t points = width * height * depth;
    std::vector<ProbeVolumeSampleBatch> batches((points + ProbeVolumeSampleBatch::Capacity - 1) /
                                                ProbeVolumeSampleBatch::Capacity);
    for (ProbeVolumeSampleBatch& batch : batches) {
        batch.context = &context;
        batch.hint = hint;
        batch.pixels = pixels;
    }
    const AABB box = GetSamplingBox();
    const Vector3f minimum = box.center - box.extents;
    const Vector3f size = box.extents * 2.0f;
    Matrix4x4f toWorld;
    const bool transformed = GetVolumeToWorld(toWorld);
    const uint32_t rowTexels = 4 * width;
    uint32_t point = 0;
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x, ++point) {
                const Vector3f local(minimum.x + (float(x) + 0.5f) * size.x / float(width),
                                     minimum.y + (float(y) + 0.5f) * size.y / float(height),
                                     minimum.z + (float(z) + 0.5f) * size.z / float(depth));
                Vector3f position = local;
                if (transformed)
                    toWorld.TransformPointsStrided(&local, sizeof(local), &position, sizeof(position), 1);
                const uint32_t row = (y + z * height) * rowTexels;
                ProbeVolumeSampleBatch& batch = batches[point / ProbeVolumeSampleBatch::Capacity];
                batch.samples[batch.count++] = {position, {row + x, row + width + x, row + 2 * width + x}};
            }
        }
    }
    return batches;
}

void LightProbeVolume::SampleProbes()
{
    currentTexture = (currentTexture + 1) % 2;
    Texture3D* texture = GetCurrentTexture();
    if (texture == nullptr || texture->GetData() == nullptr)
        return;
    const RenderSettings* renderSettings = RenderSettings::Get();
    const LightingSettings* lightingSettings = LightingSettings::Get();
    const LightProbeData* probes = lightingSettings != nullptr ? lightingSettings->GetLightProbeData() : nullptr;
    const SceneLightingContext context = SceneLightingContext::Capture(
        renderSettings != nullptr ? renderSettings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f,
        probes != nullptr ? &probes->GetRenderView() : nullptr);
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    const int32_t hint = transform != nullptr ? FindProbeHint(*transform) : -1;
    std::vector<ProbeVolumeSampleBatch> batches =
        BuildSampleBatches(context, hint, reinterpret_cast<float*>(texture->GetData()));
    RunProbeVolumeSampleJobs(JobQueue::Get(), batches.data(), uint32_t(batches.size()),
                             GetGraphicsCaps().SupportsTextureFormat(6));
}
