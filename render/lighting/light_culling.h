#pragma once
// The per-camera culling of spot and point lights: each light's sphere is tested against the
// camera's culling planes on the job queue. A sphere that reaches into the view is visible and
// gets one screen rectangle per eye; one just outside (its centre less than twice its radius
// outside) is an outer light with a fade; every other light is dropped.
//
// ScheduleLightCulling splits the spheres into at most 16 slices of at least 16 (one job each,
// after the dependency fence) and a combine step; the caller syncs the fence before it reads
// the results. Each slice writes only its own lights' rectangles and eye bits and its own
// positions of the visible and outer lists, so nothing is locked; the combine step compacts
// the lists in slice order and frees the job data (LabelTempShared).

#include <cstdint>

#include "core/threads/job_fence.h"
#include "core/threads/job_ranges.h"
#include "render/lighting/active_light.h"

struct LightCullSlice {
    int32_t start = 0;
    int32_t count = 0;
    int32_t visibleCount = 0;
};

struct LightCullJob {
    const CameraCullingState* cullingParams = nullptr;  // its planes and their count
    const Vector4f* spheres = nullptr;
    int32_t sphereCount = 0;
    const uint8_t* shadowFlags = nullptr;
    Light* const* localLights = nullptr;
    const CameraCullingState* cullState = nullptr;
    int32_t* visibleList = nullptr;
    int32_t* outerList = nullptr;
    float* outerFades = nullptr;
    Rectf* rects = nullptr;  // two per light
    uint8_t* eyeBits = nullptr;
    // Written by the combine step for the caller's arrays.
    DynamicArray<int32_t>* visibleOut = nullptr;
    DynamicArray<int32_t>* outerOut = nullptr;
    DynamicArray<float>* outerFadesOut = nullptr;
    LightCullSlice slices[16];
    int32_t outerCounts[16] = {};
    int32_t sliceCount = 0;

    static void Run(void* jobData, uint32_t slice);
    static void CullSlice(LightCullJob& job, const LightCullSlice& slice, int32_t& outerCount, int32_t& visibleCount);
    static void Combine(void* jobData);
};

// Schedules the culling of work.spheres (with work.localLights and work.shadowFlags) and sizes
// the result arrays of work; without spheres nothing is scheduled and the lists are empty.
// Without a main job queue, or when there is one slice and the dependency is done, the slices
// run at once on the calling thread. False when the job
// data could not be allocated (the lists are then empty).
bool ScheduleLightCulling(JobFence& fence, const JobFence& dependency, const CameraCullingState& cullingParams,
                          CameraLightWork& work, const CameraCullingState& cullState);

// The light's rectangle per eye (two when the culling state renders stereo) in normalised
// viewport units and its eye bits (bit 0 first eye, bit 1 second); a hull that projects to
// nothing in front of the camera gives a zero rectangle and no bit.
void ComputeLightScreenRects(const CameraCullingState& cullState, const LightSharedData& data, Rectf rectsOut[2],
                             uint8_t& eyeBitsOut);
