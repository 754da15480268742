#pragma once
// Skybox drawing: a sky material drawn behind the scene on a unit mesh centred on the camera,
// scaled to just inside the far plane, under a projection whose far plane is at infinity, so
// the sky is neither clipped by the far plane nor drawn past it. A material whose active
// sub-shader has exactly six passes draws one cube face per pass; any other draws every
// drawable pass of kind 0, 1 or 4 on a subdivided sphere, densest near the horizon.
//
// Both meshes are device vertex buffers made on first use on the calling thread's device and
// made again when that device reports them lost (or a new device replaced it);
// ReleaseSkyboxMeshes frees them (shut-down). Main thread.

#include <cstdint>

class Camera;
struct GraphicsBuffer;
class GraphicsDevice;
class Material;
class VertexFormat;

namespace Skybox {
// The cube: six faces of two triangles, face f at vertices 6f to 6f + 5, in the order +z, -z,
// +x, -x, +y, -y; 24-byte vertices {position, colour, texture coordinate}.
constexpr uint32_t CubeVertexCount = 36;
constexpr uint32_t CubeVertexStride = 24;
constexpr int32_t FaceCount = 6;
// The sphere: 28-byte vertices {position, colour (all bits set), direction (the position again,
// read as a 3D texture coordinate)}.
constexpr uint32_t SphereVertexStride = 28;
// Times every octahedron triangle is split in four, then the horizon refinements.
constexpr int32_t SphereSubdivisions = 3;
constexpr int32_t SphereHorizonRefinements = 2;
// The mesh's scale below the far clip distance, so the sky stays in front of the far plane.
constexpr float FarScale = 0.99f;
// The projection with its far plane at infinity: element 10 (with a little below -1 there, a
// point at infinity still lands inside the depth range) and element 14 = near x factor.
constexpr float InfiniteFarElement10 = -1.0f + 1.0e-6f;
constexpr float InfiniteFarNearFactor = -2.0f;
// The tolerance by which the near plane is pulled in (the shadow culling's).
constexpr float NearTolerance = 0.9f;
// The square root divides the scale when the device sets the eyes' transforms itself.
constexpr float DeviceScaleDivisor = 3.0f;
}  // namespace Skybox

// Nothing without a material. Saves and restores the device's world, view and projection.
void DrawSkybox(Material* material, Camera& camera);
void SetupSkyboxTransforms(Camera& camera);
void SetupSkyboxTransformsForDevice(GraphicsDevice& device, Camera& camera);
// The sun's direction and colour ((0, 0, -1) and 0 without a sun) and the scene's ambient
// spherical harmonics.
void SetSkyboxLightingValues(Camera& camera, GraphicsDevice& device);
// Pass face of the active sub-shader on cube face face; a pass marked not drawable is skipped.
void DrawSkyboxFace(Material& material, int32_t face);
void DrawSkyboxSphere(Material& material);

// Null when the device cannot make the buffer.
GraphicsBuffer* GetSkyboxCubeMesh();
GraphicsBuffer* GetSkyboxSphereMesh();
uint32_t GetSkyboxSphereVertexCount();
VertexFormat* GetSkyboxSphereVertexFormat();
VertexFormat* GetSkyboxCubeVertexFormat();
// Both buffers deleted on the device that made them, when it is still the thread's device.
void ReleaseSkyboxMeshes();
