/*
 * Classifies the spheres of registered groups by visibility and distance band, one state byte per
 * sphere, and reports changes to scripts. UpdateBoundingSphereGroups snapshots each group into a
 * record, cuts the spheres into slices, runs RunSlice over them, waits, and then lets the groups
 * aimed at the camera deliver. The slices write currentStates; deliveredStates holds what was last
 * reported, and DeliverChanges compares the two. Groups borrow their sphere array from a script or
 * a native caller. The registry is a plain global without a lock.
 */
#include "render/pipeline/bounding_sphere_group.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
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

// Null before Create and after Destroy; SetEnabled and the camera update then do nothing.
BoundingSphereGroupRegistry* registryInstance = nullptr;

constexpr int32_t MinimumSpheresPerSlice = 256;
// Job modes of a group's record.
constexpr uint32_t ModeVisibility = 1;
constexpr uint32_t ModeDistance = 2;

// A snapshot of one group for one camera pass. The pointers are borrowed, so the group's spheres,
// bands and states must stay in place until the slices are done.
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
    // Borrowed from the caller of UpdateBoundingSphereGroups, which waits for the jobs before it
    // returns.
    const CullingParameters* parameters = nullptr;
    const void* visibilityBuffer = nullptr;
    DynamicArray<SphereGroupCullRecord> records{LabelTempShared};
    DynamicArray<JobSlice> slices{LabelTempShared};
    // Runs parallel to slices: owners[k] is the index in records of the group that slice k belongs
    // to.
    DynamicArray<int32_t> owners{LabelTempShared};
    DynamicArray<JobSliceSpan> jobs{LabelTempShared};
};

// The band of a sphere: how many squared thresholds lie below |centre - reference|^2 - radius^2.
uint8_t SphereBand(const Vector4f& s, const Vector3f& reference, const Vector4f* bands, int32_t bandCount)
{
    const float dx = s.x - reference.x;
    const float dy = s.y - reference.y;
    const float dz = s.z - reference.z;
    // Comparing squares avoids a root. Distances 10 and 20 are stored as 100 and 400: a sphere 15
    // away with radius 1 gives 225 - 1 = 224, which is above one threshold, so band 1. At 25 away
    // with radius 0, 625 is above both, so band 2, which equals bandCount.
    const float v = dx * dx + dy * dy + dz * dz - s.w * s.w;
    int32_t band = 0;
    for (int32_t b = 0; b < bandCount; ++b)
        band += bands[b].x < v ? 1 : 0;
    return uint8_t(band);
}

// Bit 7 of spheres [start, end) from the visibility runtime's sphere test.
void MarkVisibilityByRuntime(VisibilityInterface& runtime, const SphereGroupCullRecord& record, int32_t start,
                             int32_t end, const void* visibilityBuffer)
{
    runtime.MarkVisibleSpheres(reinterpret_cast<const float*>(record.spheres), visibilityBuffer, start, end,
                               record.states, SphereGroupState::VisibleBit, true);
}

// The state of one sphere from its band (or the band it keeps) and the planes: the scalar tail
// of UpdateStatesByPlanes, and the same arithmetic.
uint8_t SphereStateByPlanes(const SphereGroupCullRecord& record, int32_t i, const CullingParameters& parameters)
{
    // Without distance mode the band already in the byte is kept. The old visible bit is masked
    // off, as it is decided anew below.
    uint8_t band = record.states[i] & SphereGroupState::BandMask;
    if ((record.mode & ModeDistance) != 0)
        band = SphereBand(record.spheres[i], record.reference, record.bands, record.bandCount);
    bool visible = false;
    if ((record.mode & ModeVisibility) != 0) {
        const Vector4f& s = record.spheres[i];
        visible = IntersectSpherePlanesSoA(Sphere(Vector3f(s.x, s.y, s.z), s.w), parameters.planeBlocks,
                                           parameters.planeCount);
    }
    // Band numbers run from 0 to bandCount, and bandCount itself means past the last threshold.
    if (record.cullBeyondLastBand != 0 && band >= record.bandCount)
        visible = false;
    return uint8_t(band | (visible ? SphereGroupState::VisibleBit : 0));
}

// Every step of a slice in one pass when the planes decide visibility: four spheres at a time
// (transposed into x, y, z and radius lanes, each plane tested as IntersectSpherePlanesSoA does,
// bands as ComputeSphereBands counts them), then a scalar tail.
void UpdateStatesByPlanes(const SphereGroupCullRecord& record, int32_t start, int32_t end,
                          const CullingParameters& parameters)
{
    const bool distance = (record.mode & ModeDistance) != 0;
    const bool visibility = (record.mode & ModeVisibility) != 0;
    const __m128 rx = _mm_set1_ps(record.reference.x);
    const __m128 ry = _mm_set1_ps(record.reference.y);
    const __m128 rz = _mm_set1_ps(record.reference.z);
    const __m128i bandMask = _mm_set1_epi32(SphereGroupState::BandMask);
    const __m128i bandCount = _mm_set1_epi32(record.bandCount);
    // Each plane's components as four-lane constants, made once for the slice.
    constexpr int32_t MaxPlanes = CullingParameters::PlaneBlockCount * 4;
    const int32_t planeCount = visibility ? std::min(parameters.planeCount, MaxPlanes) : 0;
    __m128 planes[MaxPlanes][4];
    for (int32_t p = 0; p < planeCount; ++p) {
        const PlaneBlock& block = parameters.planeBlocks[p / 4];
        // Plane p sits in block p / 4, lane p % 4: plane 5 is lane 1 of block 1. Each component is
        // spread over four lanes so that one plane is tested against four spheres at once.
        planes[p][0] = _mm_set1_ps(block.normalX[p % 4]);
        planes[p][1] = _mm_set1_ps(block.normalY[p % 4]);
        planes[p][2] = _mm_set1_ps(block.normalZ[p % 4]);
        planes[p][3] = _mm_set1_ps(block.distance[p % 4]);
    }
    int32_t i = start;
    for (; i + 4 <= end; i += 4) {
        // Each load takes the x, y, z and radius of one sphere; after the transposition x holds
        // four x values and w four radii. The loads are unaligned because a slice may start at any
        // sphere.
        __m128 x = _mm_loadu_ps(&record.spheres[i].x);
        __m128 y = _mm_loadu_ps(&record.spheres[i + 1].x);
        __m128 z = _mm_loadu_ps(&record.spheres[i + 2].x);
        __m128 w = _mm_loadu_ps(&record.spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        __m128i band;
        if (distance) {
            const __m128 dx = _mm_sub_ps(x, rx);
            const __m128 dy = _mm_sub_ps(y, ry);
            const __m128 dz = _mm_sub_ps(z, rz);
            const __m128 v = _mm_sub_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(w, w));
            band = _mm_setzero_si128();
            // Each threshold is stored four times over, so it loads directly as a lane constant. A
            // true comparison sets all bits, which is -1 as an integer, so subtracting it counts
            // up by one.
            for (int32_t b = 0; b < record.bandCount; ++b)
                band = _mm_sub_epi32(band, _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(&record.bands[b].x), v)));
        } else {
            uint32_t kept;
            // Reads four state bytes as one word and widens them with zeros to 32-bit lanes, so
            // kept bands take the same path as computed ones. The mask below removes their old
            // visible bit.
            std::memcpy(&kept, record.states + i, sizeof(kept));
            band = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(kept)), _mm_setzero_si128()),
                                      _mm_setzero_si128());
        }
        band = _mm_and_si128(band, bandMask);
        // A sphere is outside a plane when its centre lies further behind it than the radius: with
        // radius 2, a signed distance of -3 is outside and -1 still touches. One such plane is
        // enough, hence the OR.
        const __m128 negativeRadius = _mm_sub_ps(_mm_setzero_ps(), w);
        __m128 outside = _mm_setzero_ps();
        for (int32_t p = 0; p < planeCount; ++p) {
            __m128 d = _mm_add_ps(_mm_mul_ps(planes[p][0], x), _mm_mul_ps(planes[p][1], y));
            d = _mm_add_ps(d, _mm_mul_ps(planes[p][2], z));
            d = _mm_add_ps(d, planes[p][3]);
            outside = _mm_or_ps(outside, _mm_cmplt_ps(d, negativeRadius));
        }
        // Spheres outside no plane get a full mask. Without visibility mode the mask is zero, so
        // the bytes written below have no visible bit.
        const __m128 visible =
            visibility ? _mm_andnot_ps(outside, _mm_castsi128_ps(_mm_set1_epi32(-1))) : _mm_setzero_ps();
        __m128i keep = _mm_castps_si128(visible);
        if (record.cullBeyondLastBand != 0)
            keep = _mm_and_si128(keep, _mm_cmpgt_epi32(bandCount, band));
        const __m128i state = _mm_or_si128(band, _mm_and_si128(keep, _mm_set1_epi32(SphereGroupState::VisibleBit)));
        // Narrows the lanes from 32 to 16 to 8 bits. A state fits in a byte, so saturation changes
        // nothing: visible in band 2 is 130, byte 0x82. The low four bytes are the four states in
        // order.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(state, state), _mm_setzero_si128());
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(packed));
        std::memcpy(record.states + i, &bytes, sizeof(bytes));
    }
    // Takes the up to three spheres left over: for 0 to 10 the loop above does 0 to 7 and this one
    // 8 and 9.
    for (; i < end; ++i)
        record.states[i] = SphereStateByPlanes(record, i, parameters);
}

// Runs one job: it walks the job's span of slices and finds each slice's group record through the
// owner number. Slices cover separate spheres, so no two jobs write the same state byte.
void RunSlice(void* userData, uint32_t jobIndex)
{
    auto* data = static_cast<SphereGroupJobData*>(userData);
    const JobSliceSpan& span = data->jobs[jobIndex];
    VisibilityInterface* runtime = GetVisibilityInterface();
    // The runtime's sphere test needs the interface, a buffer and a block together; otherwise the
    // planes decide. Slices without visibility mode also take the plane path, which then tests no
    // planes.
    const bool byRuntime = runtime != nullptr && data->visibilityBuffer != nullptr &&
                           data->parameters->visibilityBlock != nullptr;
    for (int32_t k = 0; k < span.sliceCount; ++k) {
        const JobSlice& slice = data->slices[uint32_t(span.firstSlice + k)];
        const SphereGroupCullRecord& record = data->records[uint32_t(data->owners[uint32_t(span.firstSlice + k)])];
        const int32_t start = slice.start;
        const int32_t end = slice.start + slice.count;
        if (!byRuntime || (record.mode & ModeVisibility) == 0) {
            UpdateStatesByPlanes(record, start, end, *data->parameters);
            continue;
        }
        // The order matters. ComputeSphereBands overwrites whole bytes, so it must run before the
        // visible bits are marked, and the cut beyond the last band must follow the marking to
        // take the bit away again.
        if ((record.mode & ModeDistance) != 0)
            ComputeSphereBands(record.spheres, start, end, record.reference, record.bands, record.bandCount,
                               record.states);
        MarkVisibilityByRuntime(*runtime, record, start, end, data->visibilityBuffer);
        if (record.cullBeyondLastBand != 0)
            for (int32_t i = start; i < end; ++i)
                if ((record.states[i] & SphereGroupState::BandMask) >= record.bandCount)
                    record.states[i] &= SphereGroupState::BandMask;
    }
}

void FreeJobData(void* userData)
{
    auto* data = static_cast<SphereGroupJobData*>(userData);
    // The data was built with placement new, so its destructor is called by hand to free the
    // arrays before the block goes back under its label.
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
    // Leaves the registry first, or the next camera update would follow a pointer to a dead group.
    // nativeSpheres is not freed, as it belongs to the caller.
    SetEnabled(false);
    if (scriptTarget != 0)
        ScriptGCHandles::Free(scriptTarget);
    if (arrayHandle != 0)
        ScriptGCHandles::Free(arrayHandle);
}

void BoundingSphereGroup::SetEnabled(bool enabled)
{
    BoundingSphereGroupRegistry* registry = BoundingSphereGroupRegistry::Get();
    // Add and Remove do not test for the current state themselves: without this check a group
    // could be listed twice, or removed by an index of -1.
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
    // A handle that could not be made is stored as 0, the value the other methods test for none.
    scriptTarget = handle == InvalidScriptGCHandle ? 0 : handle;
}

void BoundingSphereGroup::SetSpheres(ScriptArrayRecord* array)
{
    const ScriptObjectPtr pinned = arrayHandle != 0 ? ScriptGCHandles::Target(arrayHandle) : nullptr;
    // Giving the pinned array again keeps its handle. Another array, or null, drops the old handle
    // and any native storage, so only one source is set at a time. Capacity and count are taken
    // from the length in each case.
    if (array == nullptr || array != pinned) {
        if (arrayHandle != 0)
            ScriptGCHandles::Free(arrayHandle);
        arrayHandle = 0;
        nativeSpheres = nullptr;
        const ScriptGCHandle handle = array != nullptr ? ScriptGCHandles::NewPinned(array) : 0;
        arrayHandle = handle == InvalidScriptGCHandle ? 0 : handle;
    }
    sphereCapacity =
        arrayHandle != 0 ? int32_t(std::min<uint32_t>(ScriptArray::Length(array), INT32_MAX)) : 0;
    SetSphereCount(sphereCapacity);
}

void BoundingSphereGroup::SetSphereStorage(Vector4f* storage, int32_t capacity)
{
    // The script array has to go, because SphereData prefers its handle to nativeSpheres. The
    // storage is only borrowed; null or a negative capacity gives 0 spheres.
    if (arrayHandle != 0)
        ScriptGCHandles::Free(arrayHandle);
    arrayHandle = 0;
    nativeSpheres = storage;
    sphereCapacity = storage != nullptr ? std::max(capacity, 0) : 0;
    SetSphereCount(sphereCapacity);
}

Vector4f* BoundingSphereGroup::SphereData() const
{
    if (arrayHandle == 0)
        return nativeSpheres;
    auto* array = static_cast<ScriptArrayPtr>(ScriptGCHandles::Target(arrayHandle));
    // An empty array has no element 0 to point at. The camera update takes null as a group without
    // spheres.
    if (array == nullptr || ScriptArray::Length(array) == 0)
        return nullptr;
    return reinterpret_cast<Vector4f*>(ScriptArray::ElementAddress(array, 0, sizeof(Vector4f)));
}

void BoundingSphereGroup::SetSphereCount(int32_t count)
{
    if (count < 0) {
        ReportAt(FormatString("VisibilityGroup.SetBoundingSphereCount: the count (%d) must not be negative", count).c_str(),
                 ReportMode::Error);
        return;
    }
    if (count > sphereCapacity) {
        ReportAt(FormatString("VisibilityGroup.SetBoundingSphereCount: %d spheres are more than the array's %d", count,
                              sphereCapacity)
                     .c_str(),
                 ReportMode::Warning);
        return;
    }
    // Both state arrays are indexed by sphere and must cover the count. sphereCount is written
    // last, so a failed allocation leaves the old count in force.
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
    // Tested before anything is written, so a refused call leaves the old bands. Equal neighbours
    // pass: with 10, 10 and 20, band 1 never occurs.
    for (int32_t i = 1; i < count; ++i)
        if (values[i - 1] > values[i]) {
            ReportAt("VisibilityGroup.SetBoundingDistances: the distances must be ascending", ReportMode::Error);
            return;
        }
    if (!bands.Resize(uint32_t(count)))
        return;
    for (int32_t i = 0; i < count; ++i) {
        // Squared to match SphereBand, and repeated in all lanes for the SIMD loads: 10 becomes
        // four times 100.
        const float squared = values[i] * values[i];
        bands[uint32_t(i)] = Vector4f(squared, squared, squared, squared);
    }
    // With a last distance this large no sphere is culled for being beyond it; the camera update
    // then leaves the cull flag off.
    lastBandInfinite = count > 0 && values[count - 1] >= InfiniteDistance ? 1 : 0;
}

void BoundingSphereGroup::SetTargetCamera(const Camera* camera)
{
    targetCamera.instanceId = NativeObject::InstanceIdOrZero(camera);
}

Camera* BoundingSphereGroup::GetTargetCamera() const
{
    NativeObject* object = targetCamera.Dereference();
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

bool BoundingSphereGroup::IsTargetOf(const Camera* camera) const
{
    // Compares ids without looking the camera up. Id 0 is excluded, so a group without a target
    // matches no camera.
    return camera != nullptr && targetCamera.instanceId != 0 && targetCamera.instanceId == camera->GetInstanceId();
}

void BoundingSphereGroup::SetReferencePoint(const Vector3f& position)
{
    referencePoint = position;
    // Dropped because ResolveReferencePoint would otherwise go on preferring the transform.
    referenceTransform = ObjectRef{};
}

void BoundingSphereGroup::SetReferenceTransform(const Transform* transform)
{
    referenceTransform.instanceId = NativeObject::InstanceIdOrZero(transform);
}

Vector3f BoundingSphereGroup::ResolveReferencePoint() const
{
    // Looked up anew for each camera pass, so the reference follows the transform. When it is
    // gone, the last point set takes over.
    NativeObject* object = referenceTransform.Dereference();
    if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord))
        return static_cast<Transform*>(object)->GetPosition();
    return referencePoint;
}

bool BoundingSphereGroup::IsVisible(int32_t index) const
{
    if (index < 0 || index >= sphereCount)
        return false;
    // Reads the reported state, because the current one is also rewritten for cameras that are not
    // the target, and then without the visible bit.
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
    // The last sphere fills the hole in all three arrays, so each state stays with its sphere, but
    // the order changes. Erasing 1 of 5 moves sphere 4 to place 1 and leaves 4. Erasing the last
    // one copies it onto itself.
    if (Vector4f* spheres = SphereData())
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
    // 64 bits wide, since first plus the limit can pass 31 bits. The limit bounds the spheres
    // looked at, not the matches: first 10, max 5 and room for 3 look at 10 to 12, so the results
    // always fit. Without results, max is ignored and matches are counted to the end.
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

// Makes one script call for a whole batch. The script gets the address of the entries, not a copy,
// and DeliverChanges reuses the array for its next batch, so the address holds only during the
// call.
void BoundingSphereGroup::Deliver(DynamicArray<SphereGroupStateChange>& entries)
{
    // Cameras may be culled while no script domain is loaded (start-up, shut-down).
    if (entries.Empty() || scriptTarget == 0 || ScriptCore::Get() == nullptr)
        return;
    ScriptObjectPtr target = ScriptGCHandles::Target(scriptTarget);
    if (target == nullptr)
        return;
    ScriptInvocation invocation;
    invocation.InitStatic(ScriptCore::CoreAssemblyName, EventNamespace, EventClassName, EventMethodName);
    invocation.PushObject(target);
    // The method's parameter is the address itself (an IntPtr), so the runtime is handed the
    // address of a slot holding it.
    invocation.PushValuePointer(entries.Data());
    invocation.PushInt(int32_t(entries.Size()));
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void BoundingSphereGroup::DeliverChanges(DynamicArray<SphereGroupStateChange>* entriesOut)
{
    DynamicArray<SphereGroupStateChange> entries(LabelTempThread);
    const uint8_t* current = currentStates.Data();
    uint8_t* delivered = deliveredStates.Data();
    // Two batches: first the changes whose new state is visible, band changes among them, then the
    // rest. What the first batch took is equal by then, so the second passes over it.
    for (const bool intoVisible : {true, false}) {
        entries.Resize(0);
        int32_t i = 0;
        while (i < sphereCount) {
            // Most states stay as delivered: sixteen equal bytes are passed at once.
            if (i + 16 <= sphereCount) {
                const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i));
                const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(delivered + i));
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(now, then)) == 0xFFFF) {
                    i += 16;
                    continue;
                }
            }
            const int32_t stop = std::min(i + 16, sphereCount);
            for (; i < stop; ++i) {
                if (current[i] == delivered[i] || (intoVisible && (current[i] & SphereGroupState::VisibleBit) == 0))
                    continue;
                // The old state goes in the low byte and the new one above it: from visible in
                // band 1 (129) to hidden in band 2 gives 129 + 2 * 256 = 641.
                entries.PushBack(SphereGroupStateChange{i, int32_t(delivered[i]) | (int32_t(current[i]) << 8)});
                // Counted as delivered as soon as it is collected, even when the group has no
                // script target, so later passes report only newer changes.
                delivered[i] = current[i];
            }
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
    // The groups outlive the registry, so none may keep an index into the array that goes away.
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
    // The last group fills the gap and learns its new index, so removal takes constant time but
    // changes the order. When the removed group is itself the last, these lines write its own
    // index again, so the -1 must come after them.
    groups[index] = groups[last];
    groups[index]->registryIndex = int32_t(index);
    groups.Resize(last);
    group.registryIndex = -1;
}

// ===== Per-camera update ====================================================================

void ComputeSphereBandsScalar(const Vector4f* spheres, int32_t start, int32_t end, const Vector3f& reference,
                              const Vector4f* bands, int32_t bandCount, uint8_t* states)
{
    for (int32_t i = start; i < end; ++i)
        states[i] = SphereBand(spheres[i], reference, bands, bandCount);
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
        // Four 32-bit counts are stored out and narrowed to whole state bytes, which clears any
        // visible bit they held.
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
        // Other cameras still bring the distance bands up to date; only the target camera tests
        // visibility.
        if (!group.IsTargetOf(camera))
            record.mode &= ~ModeVisibility;
        if (group.GetBandCount() > 0) {
            record.reference = group.ResolveReferencePoint();
            record.bands = group.Bands();
            record.bandCount = group.GetBandCount();
            record.cullBeyondLastBand = group.LastBandInfinite() ? 0 : 1;
        }
        // A group without storage counts as 0. The slicing below applies the same rule, so that
        // total and the slices agree.
        total += group.Spheres() != nullptr ? group.GetSphereCount() : 0;
    }
    if (total == 0) {
        FreeJobData(data);
        return;
    }
    const int32_t sliceCount = ComputeJobCount(int32_t(std::min<int64_t>(total, INT32_MAX)), MinimumSpheresPerSlice);
    // Rounded up so that the jobs have room for all spheres: 1000 spheres in 3 jobs gives 334
    // each, 1002 places.
    const int32_t perSlice = int32_t((total + sliceCount - 1) / sliceCount);
    JobSliceState state;
    state.jobs = &data->jobs;
    state.capacityPerJob = std::max(perSlice, 1);
    for (uint32_t g = 0; g < registry->Count(); ++g) {
        BoundingSphereGroup& group = *(*registry)[g];
        // Called for each group in registry order, with 0 for one without spheres, because
        // RunSlice uses the owner numbers as indices into records.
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
        // The queue gets FreeJobData along with the data, so the data is not touched here
        // afterwards.
        queue->ScheduleJobForEachWithDependency(fence, &RunSlice, data, int32_t(data->jobs.Size()), dependency,
                                                &FreeJobData, 0);
        // The wait must come before DeliverChanges, which reads the bytes the jobs write, and
        // before the return, since the jobs read the caller's parameters.
        fence.Sync();
    }
    for (uint32_t g = 0; g < registry->Count(); ++g) {
        BoundingSphereGroup& group = *(*registry)[g];
        // A band that changed in another camera's pass is therefore reported only after the target
        // camera's own pass.
        if (group.IsTargetOf(camera))
            group.DeliverChanges();
    }
}
