#pragma once
// BoundingSphereGroup: the visibility and distance band of many spheres, tracked per camera
// without renderers. A group holds a script array of spheres {x, y, z, radius} (kept in place by
// a pinned handle), optional ascending distance thresholds and a reference point, and is bound
// to one camera. Each time that camera is culled, every enabled group is tested in parallel
// jobs (UpdateBoundingSphereGroups) against the camera's planes, or the visibility runtime, and
// the distance bands; each sphere keeps one state byte (bit 7 visible, bits 0-6 band). Then the
// changes since the last delivery go to the group's script object, those into a visible state
// first.
//
// Threads: the jobs write only the current-state bytes of their slices; delivery and every
// setter run on the main thread, never while the group's camera is being culled. The registry
// of enabled groups is made by StartRender and destroyed by StopRender.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/service_slots.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "objects/object_ref.h"

class Camera;
class Transform;
struct ScriptArrayRecord;
struct ScriptObjectRecord;
struct CullingParameters;
struct JobFence;

// {sphere index, delivered state | current state << 8}: one change reported to the script.
struct SphereGroupStateChange {
    int32_t index;
    int32_t states;
};

namespace SphereGroupState {
inline constexpr uint8_t VisibleBit = 0x80;
inline constexpr uint8_t BandMask = 0x7F;
}  // namespace SphereGroupState

// QueryIndices options: bit 0 ignores visibility, bit 1 ignores the band.
namespace SphereGroupQuery {
inline constexpr int32_t AnyVisibility = 1;
inline constexpr int32_t AnyBand = 2;
}  // namespace SphereGroupQuery

class BoundingSphereGroup {
public:
    static constexpr int32_t MaxBandCount = 127;
    // A last threshold at or beyond this counts as infinite: spheres past it stay visible.
    static constexpr float InfiniteDistance = 1.0e30f;
    // What delivery calls with (target, entries address, count): the script class's static event
    // method, in the core assembly.
    static constexpr const char* EventNamespace = "Engine.Core";
    static constexpr const char* EventClassName = "VisibilityGroup";
    static constexpr const char* EventMethodName = "OnStateChanged";

    // Made enabled (registered); null when memory runs out.
    static BoundingSphereGroup* Create();
    static void Destroy(BoundingSphereGroup* group);

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return registryIndex >= 0; }
    // The object that hears of changes; null clears it.
    void SetScriptTarget(ScriptObjectRecord* target);
    ScriptGCHandle GetScriptTargetHandle() const { return scriptTarget; }
    // The group reads the array in place (length elements of four floats), always through the
    // target of its pinned handle, so no address outlives the pin; null clears it. An array that
    // cannot be pinned is not read at all.
    void SetSpheres(ScriptArrayRecord* array);
    // Native callers (and tests) hand their own storage of capacity spheres.
    void SetSphereStorage(Vector4f* spheres, int32_t capacity);
    // Above the storage's capacity: a warning and no change; negative: an error and no change.
    void SetSphereCount(int32_t count);
    // More than MaxBandCount values or values not ascending: an error and no change.
    void SetBands(const float* values, int32_t count);
    void SetReferencePoint(const Vector3f& position);
    void SetReferenceTransform(const Transform* transform);
    // The camera is kept by instance id: one destroyed leaves the group bound to nothing, never
    // to a later camera made at its address.
    void SetTargetCamera(const Camera* camera);
    void SetTargetCameraId(int32_t instanceId) { targetCamera.instanceId = instanceId; }
    int32_t GetTargetCameraId() const { return targetCamera.instanceId; }
    // Null when the camera is gone.
    Camera* GetTargetCamera() const;
    // True when the group is bound to this (live) camera.
    bool IsTargetOf(const Camera* camera) const;

    int32_t GetSphereCount() const { return sphereCount; }
    int32_t GetBandCount() const { return int32_t(bands.Size()); }
    bool IsVisible(int32_t index) const;
    int32_t GetDistanceBand(int32_t index) const;
    uint8_t GetCurrentState(int32_t index) const { return currentStates[uint32_t(index)]; }
    uint8_t GetDeliveredState(int32_t index) const { return deliveredStates[uint32_t(index)]; }
    // Sphere, current and delivered state of the last in use move into index; the count drops.
    // An index outside the spheres in use is reported.
    void EraseSwapBack(int32_t index);
    // The indices in [first, first + max) (with results; max clamped to resultCapacity) or in
    // [first, count) (without) whose state matches; answers how many. A negative first, max or
    // capacity is reported and finds nothing.
    int32_t QueryIndices(bool visible, int32_t band, int32_t options, int32_t* results, int32_t resultCapacity,
                         int32_t first, int32_t max) const;

    // The jobs' side: the spheres, the reference point for this frame and the states.
    const Vector4f* Spheres() const { return SphereData(); }
    Vector3f ResolveReferencePoint() const;
    const Vector4f* Bands() const { return bands.Data(); }
    bool LastBandInfinite() const { return lastBandInfinite != 0; }
    uint8_t* CurrentStates() { return currentStates.Data(); }
    // Reports the changes of this camera's cull (visible ones first) to the script object and
    // stores them as delivered. entriesOut, when given, receives what was reported (tests).
    void DeliverChanges(DynamicArray<SphereGroupStateChange>* entriesOut = nullptr);

private:
    BoundingSphereGroup() = default;
    ~BoundingSphereGroup();
    void Deliver(DynamicArray<SphereGroupStateChange>& entries);
    // The pinned array's elements, or the native storage.
    Vector4f* SphereData() const;

    ScriptGCHandle scriptTarget = 0;
    int32_t registryIndex = -1;
    ObjectRef targetCamera;
    // The storage a native caller handed; script arrays are reached through arrayHandle.
    Vector4f* nativeSpheres = nullptr;
    int32_t sphereCapacity = 0;
    int32_t sphereCount = 0;
    DynamicArray<uint8_t> currentStates{Label68};
    DynamicArray<uint8_t> deliveredStates{Label68};
    Vector3f referencePoint;
    ObjectRef referenceTransform;
    DynamicArray<Vector4f> bands{Label68};
    uint8_t lastBandInfinite = 0;
    ScriptGCHandle arrayHandle = 0;

    friend class BoundingSphereGroupRegistry;
};

class BoundingSphereGroupRegistry {
public:
    static void Create();
    static void Destroy();
    static BoundingSphereGroupRegistry* Get();

    uint32_t Count() const { return groups.Size(); }
    BoundingSphereGroup* operator[](uint32_t index) const { return groups[index]; }
    void Add(BoundingSphereGroup& group);
    void Remove(BoundingSphereGroup& group);

private:
    DynamicArray<BoundingSphereGroup*> groups{Label68};
};

// The per-camera update: the registered groups' spheres are tested in jobs after
// dependency (the camera's visibility query), waited for at once, and the changes of the
// groups bound to the camera delivered. With useVisibilityRuntime and a visibility block the
// runtime's sphere test decides visibility, else the culling planes.
void UpdateBoundingSphereGroups(const CullingParameters& parameters, Camera* camera, const void* visibilityBuffer,
                                const JobFence& dependency);
// The slice job's distance step over spheres [start, end): the band of each sphere against
// squared thresholds, four spheres at a time with a scalar tail (exposed for tests).
void ComputeSphereBands(const Vector4f* spheres, int32_t start, int32_t end, const Vector3f& reference,
                        const Vector4f* bands, int32_t bandCount, uint8_t* states);
void ComputeSphereBandsScalar(const Vector4f* spheres, int32_t start, int32_t end, const Vector3f& reference,
                              const Vector4f* bands, int32_t bandCount, uint8_t* states);
