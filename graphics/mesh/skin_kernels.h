#pragma once
// The CPU skinning kernels: each moves the positions (and normals, and tangents) of a run of
// interleaved vertices by the matrix of one bone, or by the weighted sum of two or four bone
// matrices, four floats at a time with SSE2.
//
// Layout they read: Position (three floats) at offset 0 of a vertex, Normal (three floats) at
// normalOffset and Tangent (four floats, w the handedness) at tangentOffset. Every channel is
// read and written as four floats: x, y and z are transformed, the fourth float is copied from
// the source (so a tangent's w passes through, and the float after a position or normal is
// rewritten when its own channel comes). The kernels read four floats past the last vertex's
// last channel and write four floats at every channel, so RunSkinKernel puts the last vertex
// through 48-byte temporaries; strides and channel ends above those 48 bytes are refused there.
//
// Bone indices are not tested in the kernels: the callers check the mesh's skin against the bone
// count first (Mesh::SkinBoneIndicesBelow). Weights are used as stored, never normalised.
// Threads: kernels read only their arguments and write only the destination.

#include <cstdint>

#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix4x4.h"

struct SkinJob;

// The bytes of the temporaries the last vertex goes through: the widest vertex a job may have.
constexpr int32_t SkinMaxVertexStride = 48;

// The skin record of one influence: the vertex's bone index.
struct BoneWeights1 {
    int32_t boneIndex = 0;
};
static_assert(sizeof(BoneWeights1) == 4 && sizeof(BoneWeights2) == 16 && sizeof(BoneWeights4) == 32,
              "the skin records are 4, 16 and 32 bytes a vertex");

// The bytes of one vertex's skin record for bonesPerVertex influences (BoneWeights1, 2 or 4);
// 0 for any other count.
int32_t SkinRecordBytes(int32_t bonesPerVertex);

using SkinKernel = void (*)(const uint8_t* source, int32_t count, int32_t normalOffset, int32_t tangentOffset,
                            int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                            const Matrix4x4f* boneMatrices, const void* skin);

// Position only; position and normal; position, normal and tangent; by 1, 2 or 4 bones with
// BoneWeights1, BoneWeights2 or BoneWeights4 records.
void SkinKernelP1(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                  const void*);
void SkinKernelP2(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                  const void*);
void SkinKernelP4(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                  const void*);
void SkinKernelPN1(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                   const void*);
void SkinKernelPN2(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                   const void*);
void SkinKernelPN4(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                   const void*);
void SkinKernelPNT1(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                    const void*);
void SkinKernelPNT2(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                    const void*);
void SkinKernelPNT4(const uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, const Matrix4x4f*,
                    const void*);

// The kernel over the job's vertexCount vertices from source into destination: all but the last
// directly, the last through the temporaries, so nothing is written past the destination's last
// vertex. A stride above SkinMaxVertexStride, or a channel the kernel reads that ends past it, is
// reported and nothing is written.
void RunSkinKernel(const SkinJob& job, SkinKernel kernel);
// The kernel for the job's channels (normals and tangents: PNT; normals: PN; otherwise P) and
// bonesPerVertex (1, 2 or 4; any other count writes nothing), run by RunSkinKernel.
void SkinVertices(const SkinJob& job);

// out = the weighted sum of the vertex's bone matrices, element by element, not renormalised.
// False, with out untouched, when an index of the record is negative or not below boneCount.
bool BlendBoneMatrices2(Matrix4x4f& out, const Matrix4x4f* boneMatrices, int32_t boneCount,
                        const BoneWeights2* records, uint32_t vertexIndex);
bool BlendBoneMatrices4(Matrix4x4f& out, const Matrix4x4f* boneMatrices, int32_t boneCount,
                        const BoneWeights4* records, uint32_t vertexIndex);
