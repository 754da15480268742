#pragma once
// Light volume queries: which objects can cast a shadow, along one light direction, onto
// what a finished camera query saw. The set-up sweeps the camera frustum along the light
// into a plane list, builds a light-space frame and an orthographic projection over the part
// of the data the camera reaches, and fills a 128 x 128 map of 16-bit light-space depths:
// per texel, how far from the light the farthest receiver the camera saw lies (0 = none).
// The collection then walks the block's objects, one share per job, and lists those inside
// the swept volume that lie nearer to the light than a receiver.
//
// A LightVolumeQuery lives in caller-owned storage (LightVolumeQueryAllocation bytes, used
// at its 16-byte aligned address). The set-up writes it on one thread; the collection jobs
// then only read it, each with its own work area and output list.

#include <cstddef>
#include <cstdint>

#include "core/services/visibility_records.h"
#include "modules/visibility/camera_desc.h"
#include "modules/visibility/query_view.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

constexpr int32_t LightMapSize = 128;
constexpr int32_t LightMapTexels = LightMapSize * LightMapSize;
constexpr int32_t MaxLightExtraViews = 8;
constexpr int32_t MaxShadowVolumePlanes = 16;
// The object set holds one bit per object of blocks of at most this many objects.
constexpr int32_t MaxLightObjectSetObjects = 58752;
// A light-space depth z in [0, 1] is stored as floor(z x LightDepthScale) + 1, so 0 stays
// free for "no receiver" and 1 maps to 0xFFFF.
constexpr float LightDepthScale = 65534.0f;
// The maximum distance when the caller gives none, and the distance from which the volume
// gets no closing plane: both stand for "unbounded".
constexpr float LightDefaultMaximumDistance = 1.0e30f;
constexpr float LightFarPlaneThreshold = 1.0e20f;
// Below this length the camera's view axis is taken as parallel to the light.
constexpr float LightRotationThreshold = 1.0e-4f;
// A palette value of the distance tables meaning "reaches the light at any distance".
constexpr uint32_t UnlimitedLightPalette = 0x7F7Fu;
// With this bit of the user value, an object's view mask stops at the first view that holds
// it entirely.
constexpr int32_t LightUserValueFirstContainingView = 0x10;

struct alignas(16) LightVolumeQuery {
    // Light-space data.
    float lightViewProjection[16];
    float lightView[16];
    float lightProjection[16];
    alignas(16) uint16_t depthMap[LightMapTexels];  // row by row, 128 texels per row
    QueryView volumeView;
    float farPlane[4];
    uint32_t farPlaneSigns[4];
    float cameraPosition[3];
    float lightDirection[3];  // as given, unnormalised
    float farDepth;
    int32_t userValue;
    uint8_t hasOccluderData;
    uint8_t hasFarPlane;
    uint8_t hasObjectSet;
    int32_t extraViewCount;
    QueryView extraViews[MaxLightExtraViews];
    uint32_t objectSet[MaxLightObjectSetObjects / 32];

    // Constructs at memory's 16-byte aligned address: matrices identity, flags and map 0.
    static LightVolumeQuery* Construct(void* memory);
    static LightVolumeQuery* InitInPlace(void* memory) { return Construct(memory); }
    static LightVolumeQuery* AtAligned(void* memory);
    static const LightVolumeQuery* AtAligned(const void* memory);

    // Inside the swept planes and the volume bounds, and, once the map holds receivers,
    // nearer to the light than one of the receivers its texel rectangle covers.
    bool TestBox(const float minimum[3], const float maximum[3]) const;
    const uint32_t* ObjectSet() const { return hasObjectSet != 0 ? objectSet : nullptr; }
    // Stores count and builds the views in order; false at the first null description (the
    // stored count stays the requested one).
    bool SetViews(const CameraDesc* const* descriptions, int32_t count);
    // 0 success, 3 invalid arguments or an unbounded volume, 6 no data block, 7 the camera
    // context has no valid buffer with a depth buffer. maximumDistance null = none; boxes are
    // minimum x, y, z, maximum x, y, z.
    int32_t Setup(WorkArea* area, const VisibilityContext* cameraContext, const float direction[3],
                  const float* boxes, int32_t boxCount, const float* maximumDistance, int32_t userValueIn,
                  const CameraDesc* const* descriptions, int32_t descriptionCount);
};

constexpr size_t LightVolumeQueryAllocation = sizeof(LightVolumeQuery) + 15;
static_assert(offsetof(LightVolumeQuery, depthMap) + sizeof(uint16_t) * LightMapTexels <= sizeof(LightVolumeQuery),
              "the light map lies inside the record");

// Constructs the query in storage (nothing when storage is null gives 3) and sets it up.
int32_t SetupLightVolumeQuery(WorkArea* area, void* storage, const VisibilityContext* cameraContext,
                              const float direction[3], const float* boxes, int32_t boxCount,
                              const float* maximumDistance, int32_t userValue, const CameraDesc* const* descriptions,
                              int32_t descriptionCount);

// ======== Geometry ========

// Corner i meets plane 2 + (bit 1), plane 4 + (bit 0) and plane 0 + (bit 2); then corners 0
// and 1 trade places, and so do 4 and 5.
void FrustumCornersFromPlanes(const float planes[6][4], Vector3f corners[8]);
// The camera planes facing away from the light, then one plane through each silhouette edge
// and the light direction; the count written (at most MaxShadowVolumePlanes).
int32_t BuildShadowVolumePlanes(const float light[3], const float planes[6][4], float output[MaxShadowVolumePlanes][4]);
// Rows: the camera's view axis made perpendicular to the light, the light x that axis, and
// the light (BasisFromDirection's frame when the view axis runs along the light).
void LightRotation(const float cameraMatrix[16], const float light[3], float result[16]);
// The light-space bounds of the box, intersected with those of the camera frustum.
void LightSpaceBounds(const float lightView[16], const float planes[6][4], const Vector3f& boxMinimum,
                      const Vector3f& boxMaximum, Vector3f& outMinimum, Vector3f& outMaximum);
void OrthoProjectionFromBox(const Vector3f& minimum, const Vector3f& maximum, float result[16]);

struct TexelRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1 and y1 exclusive, inside 0 .. 128
};
// The texels a light-normalised rectangle covers and the 16-bit depth of z; false when the
// rectangle is empty or z < 0.
bool ProjectToTexels(float x0, float y0, float x1, float y1, float z, TexelRect& rect, uint16_t& depth16);

namespace DepthMap {
// Every texel of the box's rectangle becomes at least the box's nearest depth.
void SplatBox(LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum);
void SplatTransformedBox(LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum);
// Splats, per 4 x 4-pixel block of the camera's depth buffer, the surface the camera saw
// there out to the block's farthest depth.
void BuildFromCamera(LightVolumeQuery& query, const float cameraMatrix[16], const float inverseMatrix[16],
                     const float* depthBuffer);
}  // namespace DepthMap

// The 16 x 16 block maxima of a 64 x 64 depth buffer, block row by block row; pixels that
// hold the far value 1 are left out.
void DownsampleDepthMax(const float* depthBuffer, float output[256]);

// ======== Collection ========

struct LightCollectOptions {
    float referencePosition[3] = {0.0f, 0.0f, 0.0f};
    float radius = 1.0f;  // <= 0 means 1
    int32_t useReferencePosition = 0;
};

// Lists the objects of job jobIndex's share that the light volume keeps: 0 success, 2 the
// output overflowed, 3 an invalid job or view masks without extra views, 6 no data block.
int32_t CollectVolumeObjects(WorkArea* area, const void* lightStorage, IndexList* output,
                             const LightCollectOptions* options, int32_t jobIndex, int32_t jobCount,
                             IndexList* viewMasks);

}  // namespace Visibility
