#pragma once
// The meshes the deferred lights are drawn as: two spheres of radius 1 around the origin (a
// detailed one for lights that cover much of the screen, a coarse one for the others) and a cone
// with its apex at the origin opening along +z to a base of radius 1 at z = 1; and the unit cube
// the deferred reflections draw the probe boxes as. They are the engine's built-in meshes, found
// by name once per table of the built-in resources (a new manager or a rebuilt table is asked
// again); their instance ids stay stored, so that a mesh destroyed meanwhile is looked up again
// rather than drawn. Main thread.

#include <cstdint>

class GraphicsDevice;
class Mesh;
struct Matrix4x4f;

namespace BuiltinLightMeshName {
inline constexpr const char* Sphere = "Sphere.mesh";
inline constexpr const char* CoarseSphere = "LowPolySphere.mesh";
inline constexpr const char* Cone = "Cone.mesh";
inline constexpr const char* Cube = "Cube.mesh";
}  // namespace BuiltinLightMeshName

enum class LightMeshKind : int32_t { Sphere, CoarseSphere, Cone, Cube, Count };

// The built-in mesh of that name, or null (no built-in resources, or no such mesh: the lookup
// reports it).
Mesh* GetBuiltinMeshByName(const char* name);

// Looks up the meshes not yet found in the current built-in resources' table (or found and
// destroyed since); a mesh the table lacks is not looked up in it again. Without built-in
// resources no mesh is kept.
void LoadBuiltinLightMeshes();
// The mesh LoadBuiltinLightMeshes found, or null.
Mesh* GetLightMesh(LightMeshKind kind);

// Draws every submesh of the mesh with the given world matrix for the bound pass's channels;
// false when the mesh gives no drawable setup (not uploaded, no vertices).
bool DrawMeshWithMatrix(GraphicsDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channelMask);
