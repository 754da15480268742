#include "render/lighting/light_culling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "core/threads/job_queue.h"
#include "math/plane_culling.h"
#include "render/lighting/light.h"

namespace {

// A hull: at most eight points and six faces of at most four points.
struct LightHull {
    Vector3f points[8];
    uint8_t faces[6][4];
    uint8_t faceSizes[6];
    int32_t faceCount = 0;
};

void BuildHull(const LightSharedData& data, LightHull& hull)
{
    if (data.Is(LightType::Spot)) {
        SpotPyramidPoints(data, hull.points);
        static constexpr uint8_t Faces[5][4] = {{1, 2, 3, 4}, {0, 1, 2, 0}, {0, 2, 3, 0}, {0, 3, 4, 0}, {0, 4, 1, 0}};
        for (int32_t f = 0; f < 5; ++f) {
            std::memcpy(hull.faces[f], Faces[f], 4);
            hull.faceSizes[f] = f == 0 ? 4 : 3;
        }
        hull.faceCount = 5;
        return;
    }
    const Vector3f centre = data.GetPosition();
    const float r = data.GetEffectiveRange();
    for (int32_t i = 0; i < 8; ++i)
        hull.points[i] = centre + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
    static constexpr uint8_t Faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                            {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::memcpy(hull.faces, Faces, sizeof(Faces));
    std::fill(hull.faceSizes, hull.faceSizes + 6, uint8_t(4));
    hull.faceCount = 6;
}

// The part of a convex face in front of the plane (Sutherland-Hodgman with one plane).
int32_t ClipFace(const Vector3f* in, int32_t count, const Plane& plane, Vector3f* out)
{
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = plane.SignedDistance(a);
        const float db = plane.SignedDistance(b);
        if (da >= 0.0f)
            out[written++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) {
            const float t = da / (da - db);
            out[written++] = a + (b - a) * t;
        }
    }
    return written;
}

Rectf ProjectHull(const LightHull& hull, const Plane& clipPlane, const Matrix4x4f& worldToClip, bool& nonEmpty)
{
    float minX = Maths::InfinityVector.x;
    float minY = Maths::InfinityVector.y;
    float maxX = -minX;
    float maxY = -minY;
    for (int32_t f = 0; f < hull.faceCount; ++f) {
        Vector3f face[4];
        for (int32_t k = 0; k < hull.faceSizes[f]; ++k)
            face[k] = hull.points[hull.faces[f][k]];
        Vector3f clipped[8];
        const int32_t count = ClipFace(face, hull.faceSizes[f], clipPlane, clipped);
        for (int32_t k = 0; k < count; ++k) {
            const Vector3f& p = clipped[k];
            const float* m = worldToClip.data;
            const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
            const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
            const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
            if (!(w > 0.0f))
                continue;
            minX = std::min(minX, x / w);
            maxX = std::max(maxX, x / w);
            minY = std::min(minY, y / w);
            maxY = std::max(maxY, y / w);
        }
    }
    const Rectf rect((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    nonEmpty = rect.width > 0.0f && rect.height > 0.0f;
    return nonEmpty ? rect : Rectf();
}

}  // namespace

void ComputeLightScreenRects(const CameraCullingState& cullState, const LightSharedData& data, Rectf rectsOut[2],
                             uint8_t& eyeBitsOut)
{
    eyeBitsOut = 0;
    LightHull hull;
    BuildHull(data, hull);
    // The near plane, pushed back a little towards the camera so that a hull touching it
    // keeps its rectangle.
    const Vector3f nearPoint = cullState.position + cullState.forward * cullState.nearDistance;
    Plane clipPlane(cullState.forward, -Dot(cullState.forward, nearPoint));
    clipPlane.distance += (data.GetEffectiveRange() + std::fabs(clipPlane.distance)) * LightConstants::ClipPlanePushBack;
    const int32_t eyes = cullState.stereo != 0 ? 2 : 1;
    for (int32_t eye = 0; eye < eyes; ++eye) {
        const Matrix4x4f& matrix = cullState.stereo != 0 ? cullState.eyeWorldToClip[eye] : cullState.worldToClip;
        bool nonEmpty = false;
        rectsOut[eye] = ProjectHull(hull, clipPlane, matrix, nonEmpty);
        if (nonEmpty)
            eyeBitsOut |= uint8_t(1u << eye);
    }
}

void LightCullJob::CullSlice(LightCullJob& job, const LightCullSlice& slice, int32_t& outerCount, int32_t& visibleCount)
{
    outerCount = 0;
    visibleCount = 0;
    const CameraCullingState& planes = *job.cullingParams;
    for (int32_t i = slice.start; i < slice.start + slice.count; ++i) {
        job.eyeBits[i] = 0;
        const Vector4f& sphere = job.spheres[i];
        const float distance = PointPlanesOutsideDistance(Vector3f(sphere.x, sphere.y, sphere.z), planes.planes,
                                                          planes.planeCount);
        if (sphere.w > distance) {
            job.visibleList[slice.start + visibleCount++] = i;
            const LightSharedData* data = job.localLights[i]->GetSharedData();
            if (data->Is(LightType::Spot) || data->Is(LightType::Point))
                ComputeLightScreenRects(*job.cullState, *data, &job.rects[i * 2], job.eyeBits[i]);
        } else if (2.0f * sphere.w > distance) {
            job.outerList[slice.start + outerCount] = i;
            job.outerFades[slice.start + outerCount] = 1.0f - (distance - sphere.w) / sphere.w;
            ++outerCount;
        }
    }
}

void LightCullJob::Run(void* jobData, uint32_t slice)
{
    LightCullJob& job = *static_cast<LightCullJob*>(jobData);
    LightCullSlice& record = job.slices[slice];
    CullSlice(job, record, job.outerCounts[slice], record.visibleCount);
    if (VisibilityInterface* visibility = GetVisibilityInterface())
        visibility->AfterLightCullingSlice(jobData, static_cast<int32_t>(slice));
}

void LightCullJob::Combine(void* jobData)
{
    LightCullJob* job = static_cast<LightCullJob*>(jobData);
    int32_t visible = 0;
    int32_t outer = 0;
    for (int32_t s = 0; s < job->sliceCount; ++s) {
        const LightCullSlice& slice = job->slices[s];
        std::memmove(job->visibleList + visible, job->visibleList + slice.start,
                     size_t(slice.visibleCount) * sizeof(int32_t));
        std::memmove(job->outerList + outer, job->outerList + slice.start, size_t(job->outerCounts[s]) * sizeof(int32_t));
        std::memmove(job->outerFades + outer, job->outerFades + slice.start, size_t(job->outerCounts[s]) * sizeof(float));
        visible += slice.visibleCount;
        outer += job->outerCounts[s];
    }
    job->visibleOut->Resize(static_cast<uint32_t>(visible));
    job->outerOut->Resize(static_cast<uint32_t>(outer));
    job->outerFadesOut->Resize(static_cast<uint32_t>(outer));
    job->~LightCullJob();
    MemFree(job, LabelTempShared);
}

bool ScheduleLightCulling(JobFence& fence, const JobFence& dependency, const CameraCullingState& cullingParams,
                          CameraLightWork& work, const CameraCullingState& cullState)
{
    const uint32_t count = work.spheres.Size();
    work.visibleList.Resize(0);
    work.outerList.Resize(0);
    work.outerFades.Resize(0);
    if (count == 0)
        return true;
    // The lists are sized for every light up front: slices write at their own positions.
    if (!work.visibleList.Resize(count) || !work.outerList.Resize(count) || !work.outerFades.Resize(count) ||
        !work.rects.ResizeZeroFilled(count * 2, LabelTempThread) || !work.eyeBits.ResizeZeroFilled(count, LabelTempThread)) {
        work.visibleList.Resize(0);
        work.outerList.Resize(0);
        work.outerFades.Resize(0);
        return false;
    }
    void* storage = MemAlloc(sizeof(LightCullJob), alignof(LightCullJob), LabelTempShared, 0);
    if (storage == nullptr) {
        work.visibleList.Resize(0);
        work.outerList.Resize(0);
        work.outerFades.Resize(0);
        return false;
    }
    LightCullJob* job = new (storage) LightCullJob();
    job->cullingParams = &cullingParams;
    job->spheres = work.spheres.Data();
    job->sphereCount = static_cast<int32_t>(count);
    job->shadowFlags = work.shadowFlags.Data();
    job->localLights = work.localLights.Data();
    job->cullState = &cullState;
    job->visibleList = work.visibleList.Data();
    job->outerList = work.outerList.Data();
    job->outerFades = work.outerFades.Data();
    job->rects = work.rects.Data();
    job->eyeBits = work.eyeBits.Data();
    job->visibleOut = &work.visibleList;
    job->outerOut = &work.outerList;
    job->outerFadesOut = &work.outerFades;
    JobRange ranges[LightConstants::MaximumSlices];
    job->sliceCount = ComputeJobRangesForWorkers(ranges, static_cast<int32_t>(count), LightConstants::MinimumLightsPerSlice);
    for (int32_t s = 0; s < job->sliceCount; ++s) {
        job->slices[s].start = ranges[s].startIndex;
        job->slices[s].count = ranges[s].count;
    }
    // Without workers, and for one slice whose dependency is already done, the slices run at
    // once on the calling thread: handing a lone slice to a worker would only add the hand-off
    // to the caller's wait at the fence.
    JobQueue* queue = JobQueue::Get();
    if (queue == nullptr || (job->sliceCount == 1 && dependency.IsDone())) {
        for (int32_t s = 0; s < job->sliceCount; ++s)
            LightCullJob::Run(job, static_cast<uint32_t>(s));
        LightCullJob::Combine(job);
        return true;
    }
    queue->ScheduleJobForEachWithDependency(fence, &LightCullJob::Run, job, job->sliceCount, dependency,
                                            &LightCullJob::Combine, 0);
    return true;
}
