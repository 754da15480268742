#pragma once
// Drawing a mesh at once, outside the render loops: one submesh or all of them, with the current
// world matrix or a given one, on the calling thread's graphics device (nothing without one).
// Callers are the script surface, renderers, text and user interface; the bindings check their
// arguments, and a null mesh here draws nothing and is reported once.
//
// Threads: the thread that owns the current graphics device.

#include <cstdint>

#include "graphics/stream_setup.h"

class Mesh;
class VertexFormat;
struct Matrix4x4f;
struct Quaternionf;
struct Vector3f;

// The device type whose text meshes go through the dynamic geometry buffer (none of ours).
constexpr int32_t TextThroughDynamicGeometryDeviceType = 18;

// The submesh DrawSubmesh draws for a requested index: min(index, count - 1) compared unsigned,
// so a negative index selects the last; -1 (none) for a mesh without submeshes.
int32_t SelectDrawnSubmesh(uint32_t subMeshCount, int32_t subMesh);

// Prepares the mesh's buffers for the channels; when that succeeds, DrawSubmesh.
void DrawMeshSubset(uint32_t channels, Mesh* mesh, int32_t subMesh);
// Draws one submesh (SelectDrawnSubmesh) from prepared buffers with one range; nothing for a
// mesh without submeshes or a submesh without indices.
void DrawSubmesh(const StreamSetup& buffers, Mesh& mesh, int32_t subMesh);
// On the device of type TextThroughDynamicGeometryDeviceType: the mesh's vertices (the channels
// of the mask it has, interleaved in one stream) and its 16-bit indices copied into one chunk of
// the dynamic geometry buffer and drawn with the format's declaration; on any other device
// DrawMeshSubset of submesh 0.
void DrawMeshForText(uint32_t channels, Mesh* mesh, VertexFormat& format);
// Sets the matrix as the device's world matrix, draws the submesh (every submesh in order for
// -1), then puts the device's previous world matrix back.
void DrawMeshNow(uint32_t channels, Mesh* mesh, const Matrix4x4f& matrix, int32_t subMesh);
// DrawMeshNow with the matrix T(position) x R(rotation).
void DrawMeshNowTRS(uint32_t channels, Mesh* mesh, const Vector3f& position, const Quaternionf& rotation,
                    int32_t subMesh);

// The submesh index that draws every submesh.
constexpr int32_t AllSubmeshes = -1;
