#pragma once
// The draw half of the motion pass (motion_pass.h): one record per object draw, sorted by one
// job and then drawn in chunks through the device's render jobs. Every record is drawn on its
// own (no batching, no instancing) with the motion values of its node, because each node's
// previous matrix differs.
//
// A MotionJob is a counted block (LabelTempShared): the pass holds the first reference, the sort
// job and every draw chunk one more each. It holds one reference on the camera's render loop,
// whose node queue the records' items index, and one on the built-in motion material's data.
// Jobs only read it after the pass has filled it on the main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "core/threads/job_fence.h"
#include "math/matrix4x4.h"
#include "render/pipeline/camera_render_loop.h"

class MaterialSharedData;
class Shader;
class ShaderPassRuntime;

// One object draw. Copied by value into the job's array and sorted: its size is sizeof's.
struct MotionRecord {
    MaterialSharedData* materialData = nullptr;  // not held: the node or the job holds it
    const Shader* shader = nullptr;
    const ShaderPassRuntime* pass = nullptr;
    int32_t passIndex = -1;
    // Into the job's item copy.
    int32_t itemIndex = 0;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousLocalToWorld;
    // Without the jittered projection of the current frame.
    Matrix4x4f viewProjection;
};

class alignas(16) MotionJob : public RefCountedObject {
public:
    // A job over the loop's nodes (one reference on the loop) drawing with the built-in
    // material's data (one reference taken over from the caller); null when memory runs out, the
    // material data then released.
    static MotionJob* Create(CameraRenderLoop& loop, MaterialSharedData* builtinMaterialData);

    // Room for count records; false when memory runs out.
    bool Reserve(uint32_t count) { return records.Reserve(count); }
    // False when memory runs out (the record is then not added).
    bool Append(const MotionRecord& record) { return records.PushBack(record); }

    CameraRenderLoop* renderLoop = nullptr;
    DynamicArray<RenderPassItem> items{LabelTempShared};
    DynamicArray<MotionRecord> records{LabelTempShared};
    MaterialSharedData* builtinMaterialData = nullptr;

    // Through CreateRefCounted, which Create calls.
    explicit MotionJob(MemoryLabel label) : RefCountedObject(label) {}

protected:
    ~MotionJob() override;
};

// a before b: the node's sorting layer and order ascending, render queue ascending, the sort
// key's top 8 bits (its distance bucket) ascending, sort-order word descending, sort key
// descending, item index ascending. Total: no two records of one job tie.
bool CompareMotionRecords(const MotionJob& job, const MotionRecord& a, const MotionRecord& b);

// Sorts the job's records in one job (on the calling thread without a job queue); the job is
// held until the sort ran.
JobFence ScheduleMotionSort(MotionJob& job);

// Cuts the records into chunks of max(records / workers + 1, 128), workers being the job
// queue's (at least 1), and records each chunk through the device's render jobs after the sort
// fence, every chunk with its own copy of the global shader properties.
void ScheduleMotionDraw(MotionJob& job, const JobFence& sortFence);

// The motion values each draw sets (deforming, forced, bias, the three matrices), named once.
namespace MotionPassProperty {
inline constexpr const char* PreviousViewProjection = "_MotionPreviousViewProjection";
inline constexpr const char* ViewProjection = "_MotionViewProjection";
inline constexpr const char* PreviousObjectToWorld = "_MotionPreviousObjectToWorld";
inline constexpr const char* Deforming = "_MotionDeforming";
inline constexpr const char* Forced = "_MotionForced";
inline constexpr const char* Bias = "_MotionDepthBias";
}  // namespace MotionPassProperty
// What the deforming and forced flags hold when set (0 when not), and the depth bias the
// motion shaders move their fragments by, so that an object's motion draw passes the depth
// test against the depth the same object wrote.
inline constexpr float MotionFlagSet = 1.0f;
inline constexpr float MotionDepthBias = -0.002f;
