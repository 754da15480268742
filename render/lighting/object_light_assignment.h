#pragma once
// Per-object light assignment: for an object a camera draws with forward lighting, which of
// the camera's ActiveLight records light it and how. One main directional light for the base
// pass, a limited number of per-pixel lights for additional passes, up to four per-vertex
// lights, and the rest folded into the object's spherical harmonics. The decision is one
// ObjectLightData record appended to the render job's own buffer, followed by the pointers
// of the assigned lights (pixel lights first). The last pixel and the last vertex light fade
// as the next light's importance nears theirs, so that lights do not pop.
//
// Runs inside render jobs: each job appends to its own buffer and only reads the records.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/spherical_harmonics_l2.h"
#include "render/lighting/active_light.h"

struct ObjectLightData {
    SphericalHarmonicsL2 objectSH;
    const ActiveLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;
    float vertexFade;
    float mainLightScale;

    // The light pointers follow the record (at LightsOffset, aligned for pointers).
    static const size_t LightsOffset;
    const ActiveLight* const* Lights() const;
    const ActiveLight** Lights();
};

inline constexpr size_t ObjectLightPointersOffset =
    (sizeof(ObjectLightData) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
inline const size_t ObjectLightData::LightsOffset = ObjectLightPointersOffset;
inline const ActiveLight* const* ObjectLightData::Lights() const
{
    return reinterpret_cast<const ActiveLight* const*>(reinterpret_cast<const uint8_t*>(this) + ObjectLightPointersOffset);
}
inline const ActiveLight** ObjectLightData::Lights()
{
    return reinterpret_cast<const ActiveLight**>(reinterpret_cast<uint8_t*>(this) + ObjectLightPointersOffset);
}

// A growable byte buffer whose records are aligned for pointers (it stores 8-byte words).
// Growing moves the records: hold offsets, not addresses, across appends.
class ObjectLightBuffer {
public:
    explicit ObjectLightBuffer(MemoryLabel label) : words(label) {}
    ~ObjectLightBuffer() { words.ClearAndFree(); }
    ObjectLightBuffer(const ObjectLightBuffer&) = delete;
    ObjectLightBuffer& operator=(const ObjectLightBuffer&) = delete;

    uint32_t Size() const { return size; }
    void Clear() { size = 0; }
    // Reserves bytes more at the end (rounded up to whole words); null when memory runs out.
    uint8_t* Append(uint32_t bytes);
    // Room for bytes in all without growing; false when memory runs out (the buffer then grows
    // as it is appended to).
    bool Reserve(uint32_t bytes) { return words.Reserve((bytes + 7u) / 8u); }
    // Drops the bytes past newSize (rounded up to whole words); the storage stays.
    void Truncate(uint32_t newSize) { size = std::min(size, (newSize + 7u) / 8u * 8u); }
    uint8_t* At(uint32_t offset) { return reinterpret_cast<uint8_t*>(words.Data()) + offset; }
    ObjectLightData& RecordAt(uint32_t offset) { return *reinterpret_cast<ObjectLightData*>(At(offset)); }

private:
    DynamicArray<uint64_t> words;
    uint32_t size = 0;
};

// Flag bits of the assignment settings.
namespace ObjectLightFlags {
constexpr uint32_t Lightmapped = 1;
constexpr uint32_t VertexLitList = 2;
constexpr uint32_t UseProbes = 4;
constexpr uint32_t NoPixelLights = 8;
constexpr uint32_t AmbientOnly = 16;
}  // namespace ObjectLightFlags

// One pair of the sorted lights: an index into the camera's list and the light's importance.
struct SortedLight {
    int32_t index;
    float importance;
};

// What the probe lighting gives an object (the scene lighting context fills it).
class ObjectProbeLighting {
public:
    virtual ~ObjectProbeLighting() = default;
    // Adds the probe lighting at the object's bounds to sh.
    virtual void AddProbeLighting(const AABB& bounds, SphericalHarmonicsL2& sh) = 0;
    // The occlusion of the light with that baked index at the bounds; 1 without such data.
    virtual float MainLightOcclusion(const AABB& bounds, int32_t bakeResultIndex) = 0;
};

struct ObjectLightSettings {
    uint32_t flags = 0;
    int32_t maxPixelLights = 0;
    SphericalHarmonicsL2 ambientSH{};
    // Null: no probe lighting, scale 1.
    ObjectProbeLighting* probes = nullptr;
};

// The object the lights are assigned to, as the render node gives it.
struct ObjectLightTarget {
    int32_t layer = 0;
    AABB bounds;
    bool blendsProbes = false;
};

// Appends the object's record at the buffer's current size and answers that offset (-1 when
// memory runs out).
int64_t AssignObjectLights(ObjectLightBuffer& buffer, const SortedLight* sortedLights, int32_t count,
                           const ActiveLightList& activeLights, const ObjectLightTarget& target, bool dropOuterLights,
                           const ObjectLightSettings& settings);
// The pairs whose records are on screen (offScreen clear), in order; answers how many.
int32_t KeepOnScreenLights(const SortedLight* source, SortedLight* destination, int32_t count,
                           const ActiveLightList& activeLights);
// The light's colour at the bounds (attenuated by distance, scaled down when the bounds are
// larger than the range), times weight, folded into sh.
void AddLightToSH(const AABB& bounds, const LightSharedData& data, SphericalHarmonicsL2& sh, float weight);
Vector3f LightColorAtBounds(const LightSharedData& data, const AABB& bounds);
