#pragma once
// Mesh combining: one mesh built from a list of instances, each naming a submesh of a source
// mesh, optionally a second mesh whose channels take precedence, a transform and the two
// lightmap scale-offsets. The result has the union of the sources' channels, the vertices in
// instance order, the indices merged into one submesh or one submesh per instance, and, when a
// source is skinned, the concatenated bone weights (bone indices raised past the bind poses of
// the instances before) and bind poses.
//
// The stages run in order: CombineVertices lays the target out and fills every channel, one
// pass per channel over all instances; CombineIndices writes the triangles. CombineMeshes
// checks the list first and runs both. Every stage skips instances that IsValidCombineInstance
// refuses. Main thread only: the sources are read and the target written in place.
//
// The combined indices are 16-bit: a combination of more than MaxMeshVertexCount vertices is
// refused with an error before the target changes, and no index is ever stored truncated.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"

class Mesh;

struct MeshCombineInstance {
    Mesh* mesh = nullptr;
    // Its channels take precedence over the mesh's own where it has them.
    Mesh* extraStreamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = ZeroMatrix();
    // Scale x, scale y, offset x, offset y of texture coordinate sets 1 and 2.
    float lightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float realtimeLightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // The instance's first vertex in the combined mesh, when the caller presets the offsets.
    int32_t vertexOffset = 0;

    static Matrix4x4f ZeroMatrix()
    {
        Matrix4x4f zero;
        for (float& element : zero.data)
            element = 0.0f;
        return zero;
    }
};

// A mesh with a vertex block, a submesh index inside its submeshes, and no extra-streams mesh
// or one with a vertex block and the same vertex count.
bool IsValidCombineInstance(const MeshCombineInstance& instance);
// The mesh that supplies channel for the instance: the extra-streams mesh when it has the
// channel, otherwise the instance's mesh. Answers the instance's validity.
bool ChooseChannelSource(int32_t channel, const Mesh*& source, const MeshCombineInstance& instance);

// The checked combination: false, with an error and the target unchanged, for a target that is
// not readable, one that is among the instances, or a vertex total above the 16-bit limit.
// Unusable instances are skipped with a warning each (empty meshes silently). Then the bounds
// are recomputed and unsupported channel formats converted.
bool CombineMeshes(const std::vector<MeshCombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices);
// The target becomes the instances' vertices under name: positions through the transforms,
// normals and tangents through their 3x3 (inverse transpose for non-uniform scale, then
// renormalised), texture sets padded to the widest instance, lightmap sets scaled and offset.
// False, with an error and the target unchanged, above MaxMeshVertexCount vertices.
bool CombineVertices(const std::vector<MeshCombineInstance>& instances, const char* name, Mesh& target,
                     bool useMatrices);
// One merged submesh or one per instance (an invalid instance's stays empty).
void CombineIndices(const std::vector<MeshCombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                    bool usePresetOffsets);
// The target's skin, bind poses and bone path hashes, sized by CombineVertices, filled from the
// instances in order.
void CombineSkin(const std::vector<MeshCombineInstance>& instances, Mesh& target);
// Appends the instance's submesh triangles as 16-bit indices raised by its first vertex (the
// preset one, or the running offset, which moves past the instance), in reverse order under a
// mirroring transform. Answers the count appended: 0 for an invalid instance, or, after an
// error, for one whose indices would not fit 16 bits.
uint32_t AppendInstanceTriangles(DynamicArray<uint32_t>& scratch, const MeshCombineInstance& instance,
                                 bool usePresetOffsets, uint32_t& runningOffset, DynamicArray<uint16_t>& out);
