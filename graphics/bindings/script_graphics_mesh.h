#pragma once
// The shared routines of the mesh calls: they move vertex channels, submesh indices and blend
// shape frames between managed arrays and a Mesh. Channels are numbered as the engine numbers
// them (VertexChannel); position and normal elements are three floats, tangents four, texture
// sets two, three or four as the script asks, colours four floats or, in the 32-bit form, four
// bytes.
//
// Argument errors the mesh cannot see raise before the mesh changes: a count above the array
// or a negative one (as ScriptGraphics::CheckedCount), a shape or frame index out of range,
// delta arrays of another length than the vertex count, a frame for an earlier shape or one
// whose weight does not grow. What the mesh checks itself (the vertex limit, bad indices) it
// reports, and its answer is passed on.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class Mesh;

namespace ScriptGraphics {
// Writes the channel from count elements of the array; a channel outside 0..7, or a texture
// set of a dimension other than 2, 3 or 4, does nothing. A null array or count 0 removes the
// channel (positions: no vertices). Answers the mesh's success flag.
bool SetMeshChannel(Mesh& mesh, int32_t channel, bool colors32, int32_t dimension, ScriptArrayPtr array,
                    int32_t count);
// A new array of one element per vertex, converted from the stored form; null for a dimension
// other than 2, 3 or 4 (colours ignore the dimension) or a channel outside 0..7.
ScriptArrayPtr GetMeshChannelArray(const Mesh& mesh, int32_t channel, bool colors32, int32_t dimension);
// The same into the given array, which must hold one element per vertex (else invalid-argument).
void CopyMeshChannelInto(const Mesh& mesh, int32_t channel, bool colors32, int32_t dimension,
                         ScriptArrayPtr array);

// Submesh -1 first leaves one submesh and then sets submesh 0. The options keep the submesh
// bounds unless recalculateBounds. Answers the mesh's success flag.
bool SetMeshIndices(Mesh& mesh, int32_t subMesh, int32_t topology, ScriptArrayPtr indices, int32_t count,
                    bool recalculateBounds);
// New 32-bit index arrays: the triangles of every submesh for -1, else of that submesh (the
// mesh reports a bad one and the array is empty); the indices of the submesh as stored.
ScriptArrayPtr GetMeshTriangles(const Mesh& mesh, int32_t subMesh);
ScriptArrayPtr GetMeshIndices(const Mesh& mesh, int32_t subMesh);
// A new 32-bit integer array of the values.
ScriptArrayPtr NewIntArray(const uint32_t* values, uint32_t count);

// ---- Blend shapes -------------------------------------------------------------------------
ScriptStringPtr GetBlendShapeName(const Mesh& mesh, int32_t shape);
int32_t GetBlendShapeFrameCount(const Mesh& mesh, int32_t shape);
float GetBlendShapeFrameWeight(const Mesh& mesh, int32_t shape, int32_t frame);
// Copies the frame's deltas into three-float arrays of the vertex count; normals and tangents
// may be null.
void GetBlendShapeFrameVertices(const Mesh& mesh, int32_t shape, int32_t frame, ScriptArrayPtr positions,
                                ScriptArrayPtr normals, ScriptArrayPtr tangents);
// Appends a frame to the last shape of the name, or a new shape after the last one.
void AddBlendShapeFrame(Mesh& mesh, const char* name, float weight, ScriptArrayPtr positions,
                        ScriptArrayPtr normals, ScriptArrayPtr tangents);
}  // namespace ScriptGraphics
