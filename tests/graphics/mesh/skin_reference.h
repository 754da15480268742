#pragma once
// A plain scalar skinning loop with the kernels' arithmetic order: the tests compare the SSE
// kernels against it, and the skinning benchmark measures it as its baseline.

#include <cstdint>
#include <cstring>

#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix4x4.h"

namespace SkinReference {

inline void VertexMatrix(const Matrix4x4f* matrices, const void* skin, int32_t bones, int32_t vertex, float (&m)[16])
{
    if (bones == 1) {
        std::memcpy(m, matrices[static_cast<const int32_t*>(skin)[vertex]].data, sizeof(m));
        return;
    }
    const float* weights;
    const int32_t* indices;
    if (bones == 2) {
        const BoneWeights2& r = static_cast<const BoneWeights2*>(skin)[vertex];
        weights = r.weight;
        indices = r.boneIndex;
    } else {
        const BoneWeights4& r = static_cast<const BoneWeights4*>(skin)[vertex];
        weights = r.weight;
        indices = r.boneIndex;
    }
    for (int e = 0; e < 16; ++e)
        m[e] = matrices[indices[0]].data[e] * weights[0];
    for (int b = 1; b < bones; ++b)
        for (int e = 0; e < 16; ++e)
            m[e] = m[e] + matrices[indices[b]].data[e] * weights[b];
}

inline void Channel(const float (&m)[16], const uint8_t* in, uint8_t* out, bool translate)
{
    float v[4];
    std::memcpy(v, in, sizeof(v));
    float r[4];
    for (int row = 0; row < 3; ++row) {
        r[row] = (m[row] * v[0] + m[4 + row] * v[1]) + m[8 + row] * v[2];
        if (translate)
            r[row] = r[row] + m[12 + row];
    }
    r[3] = v[3];
    std::memcpy(out, r, sizeof(r));
}

// count vertices; channels 0 positions, 1 with normals, 2 with normals and tangents; bones 1, 2
// or 4. Writes four floats at each channel, like the kernels.
inline void Skin(const uint8_t* source, int32_t count, int32_t normalOffset, int32_t tangentOffset, int32_t stride,
                 uint8_t* destination, const Matrix4x4f* matrices, const void* skin, int32_t bones, int32_t channels)
{
    for (int32_t vertex = 0; vertex < count; ++vertex) {
        float m[16];
        VertexMatrix(matrices, skin, bones, vertex, m);
        const uint8_t* in = source + int64_t(vertex) * stride;
        uint8_t* out = destination + int64_t(vertex) * stride;
        Channel(m, in, out, true);
        if (channels >= 1)
            Channel(m, in + normalOffset, out + normalOffset, false);
        if (channels >= 2)
            Channel(m, in + tangentOffset, out + tangentOffset, false);
    }
}

}  // namespace SkinReference
