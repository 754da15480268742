#include "render/pipeline/bounding_sphere_group.h"

#include <emmintrin.h>

#include <algorithm>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "core/text/format_string.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "core/threads/job_ranges.h"
#include "math/plane_blocks.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

namespace {

BoundingSphereGroupRegistry* registryInstance = nullptr;

constexpr int32_t MinimumSpheresPerSlice = 256;
// Job modes of a group's record.
constexpr uint32_t ModeVisibility = 1;
constexpr uint32_t ModeDistance = 2;

struct SphereGroupCullRecord {
    const Vector4f* spheres = nullptr;
    Vector3f reference;
    const Vector4f* bands = nullptr;
    uint32_t mode = 0;
    int32_t bandCount = 0;
    uint8_t cullBeyondLastBand = 0;
    uint8_t* states = nullptr;
};

// One block of label 2 per camera: the parameters the slices read, the records and slices.
struct SphereGroupJobData {
    const CullingParameters* parameters = nullptr;
    const void* visibilityBuffer = nullptr;
    DynamicArray<SphereGroupCullRecord> records{LabelTempShared};
    DynamicArray<JobSlice> slices{LabelTempShared};
    DynamicArray<int32_t> owners{LabelTempShared};
    DynamicArray<JobSliceSpan> jobs{LabelTempShared};
};

void MarkVisibility(const SphereGroupCullRecord& record, int32_t start, int32_t end, const SphereGroupJobData& data)
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (runtime != nullptr && data.visibilityBuffer != nullptr && data.parameters->visibilityBlock != nullptr) {
        runtime->MarkVisibleSpheres(reinterpret_cast<const float*>(record.spheres), data.visibilityBuffer, start, end,
                                    record.states, SphereGroupState::VisibleBit, true);
        return;
    }
    const CullingParameters& parameters = *data.parameters;
    for (int32_t i = start; i < end; ++i) {
        const Vector4f& s = record.spheres[i];
        const bool inside =
            IntersectSpherePlanesSoA(Sphere(Vector3f(s.x, s.y, s.z), s.w), parameters.planeBlocks, parameters.planeCount);
        record.states[i] = inside ? uint8_t(record.states[i] | SphereGroupState::VisibleBit)
                                  : uint8_t(record.states[i] & SphereGroupState::BandMask);
    }
}

void RunSlice(void* userData, uint32_t jobIndex)
{
    auto* data = static_cast<SphereGroupJobData*>(userData);
    const JobSliceSpan& span = data->jobs[jobIndex];
    for (int32_t k = 0; k < span.sliceCount; ++k) {
        const JobSlice& slice = data->slices[uint32_t(span.firstSlice + k)];
        const SphereGroupCullRecord& record = data->records[uint32_t(data->owners[uint32_t(span.firstSlice + k)])];
        const int32_t start = slice.start;
        const int32_t end = slice.start + slice.count;
        if ((record.mode & ModeDistance) != 0)
            ComputeSphereBands(record.spheres, start, end, record.reference, record.bands, record.bandCount,
                               record.states);
        if ((record.mode & ModeVisibility) != 0)
            MarkVisibility(record, start, end, *data);
        else
            for (int32_t i = start; i < end; ++i)
                record.states[i] &= SphereGroupState::BandMask;
        if (record.cullBeyondLastBand != 0)
            for (int32_t i = start; i < end; ++i)
                if ((record.states[i] & SphereGroupState::BandMask) >= record.bandCount)
                    record.states[i] &= SphereGroupState::BandMask;
    }
}

void FreeJobData(void* userData)
{
    auto* data = static_cast<SphereGroupJobData*>(userData);
    data->~SphereGroupJobData();
    MemFree(data, LabelTempShared);
}

void ReportOutOfRange(const char* call, int32_t index, int32_t count)
{
    ReportAt(FormatString("VisibilityGroup.%s: index %d is outside the %d spheres in use", call, index, count).c_str(),
             ReportMode::Error);
}

}  // namespace

// ===== Group ================================================================================

BoundingSphereGroup* BoundingSphereGroup::Create()
{
    void* block = MemAlloc(sizeof(BoundingSphereGroup), 16, Label68, AllocOptionAllowFailure);
    if (block == nullptr)
        return nullptr;
    auto* group = new (block) BoundingSphereGroup();
    group->SetEnabled(true);
    return group;
}

void BoundingSphereGroup::Destroy(BoundingSphereGroup* group)
{
    if (group == nullptr)
        return;
    group->~BoundingSphereGroup();
    MemFree(group, Label68);
}

BoundingSphereGroup::~BoundingSphereGroup()
{
    SetEnabled(false);
    if (scriptTarget != 0)
        ScriptGCHandles::Free(scriptTarget);
    if (arrayHandle != 0)
        ScriptGCHandles::Free(arrayHandle);
}

void BoundingSphereGroup::SetEnabled(bool enabled)
{
    BoundingSphereGroupRegistry* registry = BoundingSphereGroupRegistry::Get();
    if (registry == nullptr || enabled == IsEnabled())
        return;
    if (enabled)
        registry->Add(*this);
    else
        registry->Remove(*this);
}

void BoundingSphereGroup::SetScriptTarget(ScriptObjectRecord* target)
{
    if (scriptTarget != 0)
        ScriptGCHandles::Free(scriptTarget);
    const ScriptGCHandle handle = target != nullptr ? ScriptGCHandles::NewPinned(target) : 0;
    scriptTarget = handle == InvalidScriptGCHandle ? 0 : handle;
}

void BoundingSphereGroup::SetSpheres(ScriptArrayRecord* array)
{
    auto* elements =
        array != nullptr ? reinterpret_cast<Vector4f*>(ScriptArray::ElementAddress(array, 0, sizeof(Vector4f))) : nullptr;
    if (elements != spheres) {
        if (arrayHandle != 0)
            ScriptGCHandles::Free(arrayHandle);
        const ScriptGCHandle handle = array != nullptr ? ScriptGCHandles::NewPinned(array) : 0;
        arrayHandle = handle == InvalidScriptGCHandle ? 0 : handle;
        spheres = elements;
    }
    sphereCapacity = array != nullptr ? int32_t(std::min<uint32_t>(ScriptArray::Length(array), INT32_MAX)) : 0;
    SetSphereCount(sphereCapacity);
}

void BoundingSphereGroup::SetSphereStorage(Vector4f* storage, int32_t capacity)
{
    spheres = storage;
    sphereCapacity = storage != nullptr ? std::max(capacity, 0) : 0;
    SetSphereCount(sphereCapacity);
}

void BoundingSphereGroup::SetSphereCount(int32_t count)
{
    if (count < 0 || count > sphereCapacity) {
        ReportAt(FormatString("VisibilityGroup.SetBoundingSphereCount: %d spheres are more than the array's %d", count,
                              sphereCapacity)
                     .c_str(),
                 ReportMode::Warning);
        return;
    }
    if (!currentStates.ResizeZeroFilled(uint32_t(count), Label68) ||
        !deliveredStates.ResizeZeroFilled(uint32_t(count), Label68))
        return;
    sphereCount = count;
}

void BoundingSphereGroup::SetBands(const float* values, int32_t count)
{
    if (values == nullptr || count < 0)
        count = 0;
    if (count > MaxBandCount) {
        ReportAt(FormatString("VisibilityGroup.SetBoundingDistances: at most %d distances can be given", MaxBandCount)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    for (int32_t i = 1; i < count; ++i)
        if (values[i - 1] > values[i]) {
            ReportAt("VisibilityGroup.SetBoundingDistances: the distances must be ascending", ReportMode::Error);
            return;
        }
    if (!bands.Resize(uint32_t(count)))
        return;
    for (int32_t i = 0; i < count; ++i) {
        const float squared = values[i] * values[i];
        bands[uint32_t(i)] = Vector4f(squared, squared, squared, squared);
    }
    lastBandInfinite = count > 0 && values[count - 1] >= InfiniteDistance ? 1 : 0;
}

void BoundingSphereGroup::SetReferencePoint(const Vector3f& position)
{
    referencePoint = position;
    referenceTransform = ObjectRef{};
}

void BoundingSphereGroup::SetReferenceTransform(const Transform* transform)
{
    referenceTransform.instanceId = NativeObject::InstanceIdOrZero(transform);
}

Vector3f BoundingSphereGroup::ResolveReferencePoint() const
{
    NativeObject* object = referenceTransform.Dereference();
    if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord))
        return static_cast<Transform*>(object)->GetPosition();
    return referencePoint;
}

bool BoundingSphereGroup::IsVisible(int32_t index) const
{
    if (index < 0 || index >= sphereCount)
        return false;
    return (deliveredStates[uint32_t(index)] & SphereGroupState::VisibleBit) != 0;
}

int32_t BoundingSphereGroup::GetDistanceBand(int32_t index) const
{
    if (index < 0 || index >= sphereCount)
        return 0;
    return currentStates[uint32_t(index)] & SphereGroupState::BandMask;
}

void BoundingSphereGroup::EraseSwapBack(int32_t index)
{
    if (index < 0 || index >= sphereCount) {
        ReportOutOfRange("EraseSwapBack", index, sphereCount);
        return;
    }
    const uint32_t last = uint32_t(sphereCount - 1);
    const uint32_t slot = uint32_t(index);
    if (spheres != nullptr)
        spheres[slot] = spheres[last];
    currentStates[slot] = currentStates[last];
    deliveredStates[slot] = deliveredStates[last];
    --sphereCount;
    currentStates.Resize(uint32_t(sphereCount));
    deliveredStates.Resize(uint32_t(sphereCount));
}

int32_t BoundingSphereGroup::QueryIndices(bool visible, int32_t band, int32_t options, int32_t* results,
                                          int32_t resultCapacity, int32_t first, int32_t max) const
{
    // Scripts give first, max and the array: none of them is trusted.
    if (first < 0 || (results != nullptr && (max < 0 || resultCapacity < 0))) {
        ReportAt("VisibilityGroup.QueryIndices: the first index, the count and the result length must not be negative",
                 ReportMode::Error);
        return 0;
    }
    int64_t end = sphereCount;
    if (results != nullptr)
        end = std::min<int64_t>(end, int64_t(first) + std::min(max, resultCapacity));
    int32_t found = 0;
    for (int64_t i = first; i < end; ++i) {
        const uint8_t state = currentStates[uint32_t(i)];
        const bool visibilityMatches =
            (options & SphereGroupQuery::AnyVisibility) != 0 || ((state & SphereGroupState::VisibleBit) != 0) == visible;
        const bool bandMatches = (options & SphereGroupQuery::AnyBand) != 0 || (state & SphereGroupState::BandMask) == band;
        if (!visibilityMatches || !bandMatches)
            continue;
        if (results != nullptr)
            results[found] = int32_t(i);
        ++found;
    }
    return found;
}

void BoundingSphereGroup::Deliver(DynamicArray<SphereGroupStateChange>& entries)
{
    if (entries.Empty() || scriptTarget == 0)
        return;
    ScriptObjectPtr target = ScriptGCHandles::Target(scriptTarget);
    if (target == nullptr)
        return;
    ScriptInvocation invocation;
    invocation.InitStatic(ScriptCore::CoreAssemblyName, "", EventClassName, EventMethodName);
    invocation.PushObject(target);
    invocation.PushRawPointer(entries.Data());
    invocation.PushInt(int32_t(entries.Size()));
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void BoundingSphereGroup::DeliverChanges(DynamicArray<SphereGroupStateChange>* entriesOut)
{
    DynamicArray<SphereGroupStateChange> entries(LabelTempThread);
    for (const bool intoVisible : {true, false}) {
        entries.Resize(0);
        for (int32_t i = 0; i < sphereCount; ++i) {
            const uint8_t current = currentStates[uint32_t(i)];
            const uint8_t delivered = deliveredStates[uint32_t(i)];
            if (current == delivered)
                continue;
            if (intoVisible && (current & SphereGroupState::VisibleBit) == 0)
                continue;
            entries.PushBack(SphereGroupStateChange{i, int32_t(delivered) | (int32_t(current) << 8)});
            deliveredStates[uint32_t(i)] = current;
        }
        if (entriesOut != nullptr)
            for (const SphereGroupStateChange& entry : entries)
                entriesOut->PushBack(entry);
        Deliver(entries);
    }
}

// ===== Registry =============================================================================

void BoundingSphereGroupRegistry::Create()
{
    if (registryInstance != nullptr)
        return;
    void* block = MemAlloc(sizeof(BoundingSphereGroupRegistry), 16, LabelVisibilityRuntime, 0);
    registryInstance = new (block) BoundingSphereGroupRegistry();
}

void BoundingSphereGroupRegistry::Destroy()
{
    if (registryInstance == nullptr)
        return;
    for (BoundingSphereGroup* group : registryInstance->groups)
        group->registryIndex = -1;
    registryInstance->~BoundingSphereGroupRegistry();
    MemFree(registryInstance, LabelVisibilityRuntime);
    registryInstance = nullptr;
}

BoundingSphereGroupRegistry* BoundingSphereGroupRegistry::Get() { return registryInstance; }

void BoundingSphereGroupRegistry::Add(BoundingSphereGroup& group)
{
    if (!groups.PushBack(&group))
        return;
    group.registryIndex = int32_t(groups.Size() - 1);
}

void BoundingSphereGroupRegistry::Remove(BoundingSphereGroup& group)
{
    const uint32_t index = uint32_t(group.registryIndex);
    const uint32_t last = groups.Size() - 1;
    groups[index] = groups[last];
    groups[index]->registryIndex = int32_t(index);
    groups.Resize(last);
    group.registryIndex = -1;
}

// ===== Per-camera update ====================================================================

void ComputeSphereBandsScalar(const Vector4f* spheres, int32_t start, int32_t end, const Vector3f& reference,
                              const Vector4f* bands, int32_t bandCount, uint8_t* states)
{
    for (int32_t i = start; i < end; ++i) {
        const Vector4f& s = spheres[i];
        const float dx = s.x - reference.x;
        const float dy = s.y - reference.y;
        const float dz = s.z - reference.z;
        const float v = dx * dx + dy * dy + dz * dz - s.w * s.w;
        int32_t band = 0;
        for (int32_t b = 0; b < bandCount; ++b)
            band += bands[b].x < v ? 1 : 0;
        states[i] = uint8_t(band);
    }
}

void ComputeSphereBands(const Vector4f* spheres, int32_t start, int32_t end, const Vector3f& reference,
                        const Vector4f* bands, int32_t bandCount, uint8_t* states)
{
    const __m128 rx = _mm_set1_ps(reference.x);
    const __m128 ry = _mm_set1_ps(reference.y);
    const __m128 rz = _mm_set1_ps(reference.z);
    int32_t i = start;
    for (; i + 4 <= end; i += 4) {
        // Four spheres transposed into x, y, z and radius lanes.
        __m128 x = _mm_loadu_ps(&spheres[i].x);
        __m128 y = _mm_loadu_ps(&spheres[i + 1].x);
        __m128 z = _mm_loadu_ps(&spheres[i + 2].x);
        __m128 w = _mm_loadu_ps(&spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 dx = _mm_sub_ps(x, rx);
        const __m128 dy = _mm_sub_ps(y, ry);
        const __m128 dz = _mm_sub_ps(z, rz);
        // The same order of operations as the scalar tail, so both give the same bands.
        const __m128 v = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)),
                                    _mm_mul_ps(w, w));
        __m128i count = _mm_setzero_si128();
        for (int32_t b = 0; b < bandCount; ++b)
            count = _mm_sub_epi32(count, _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(&bands[b].x), v)));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), count);
        for (int32_t k = 0; k < 4; ++k)
            states[i + k] = uint8_t(lanes[k]);
    }
    ComputeSphereBandsScalar(spheres, i, end, reference, bands, bandCount, states);
}

void UpdateBoundingSphereGroups(const CullingParameters& parameters, Camera* camera, const void* visibilityBuffer,
                                const JobFence& dependency)
{
    BoundingSphereGroupRegistry* registry = BoundingSphereGroupRegistry::Get();
    if (registry == nullptr || registry->Count() == 0)
        return;
    void* block = MemAlloc(sizeof(SphereGroupJobData), 16, LabelTempShared, 0);
    auto* data = new (block) SphereGroupJobData();
    data->parameters = &parameters;
    data->visibilityBuffer = visibilityBuffer;
    int64_t total = 0;
    if (!data->records.Resize(registry->Count())) {
        FreeJobData(data);
        return;
    }
    for (uint32_t g = 0; g < registry->Count(); ++g) {
        BoundingSphereGroup& group = *(*registry)[g];
        SphereGroupCullRecord& record = data->records[g];
        record = SphereGroupCullRecord{};
        record.spheres = group.Spheres();
        record.states = group.CurrentStates();
        record.mode = ModeVisibility | (group.GetBandCount() > 0 ? ModeDistance : 0u);
        if (group.GetTargetCamera() != camera)
            record.mode &= ~ModeVisibility;
        if (group.GetBandCount() > 0) {
            record.reference = group.ResolveReferencePoint();
            record.bands = group.Bands();
            record.bandCount = group.GetBandCount();
            record.cullBeyondLastBand = group.LastBandInfinite() ? 0 : 1;
        }
        total += group.Spheres() != nullptr ? group.GetSphereCount() : 0;
    }
    if (total == 0) {
        FreeJobData(data);
        return;
    }
    const int32_t sliceCount = ComputeJobCount(int32_t(std::min<int64_t>(total, INT32_MAX)), MinimumSpheresPerSlice);
    const int32_t perSlice = int32_t((total + sliceCount - 1) / sliceCount);
    JobSliceState state;
    state.jobs = &data->jobs;
    state.capacityPerJob = std::max(perSlice, 1);
    for (uint32_t g = 0; g < registry->Count(); ++g) {
        BoundingSphereGroup& group = *(*registry)[g];
        DistributeIntoJobSlices(state, group.Spheres() != nullptr ? group.GetSphereCount() : 0, data->slices,
                                data->owners);
    }
    JobQueue* queue = JobQueue::Get();
    if (queue == nullptr) {
        for (uint32_t j = 0; j < data->jobs.Size(); ++j)
            RunSlice(data, j);
        FreeJobData(data);
    } else {
        JobFence fence;
        queue->ScheduleJobForEachWithDependency(fence, &RunSlice, data, int32_t(data->jobs.Size()), dependency,
                                                &FreeJobData, 0);
        fence.Sync();
    }
    for (uint32_t g = 0; g < registry->Count(); ++g) {
        BoundingSphereGroup& group = *(*registry)[g];
        if (group.GetTargetCamera() == camera)
            group.DeliverChanges();
    }
}
