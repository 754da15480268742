#pragma once
// The texture coordinate under a query hit on a mesh's triangle: the corners' coordinates
// weighted by the hit's barycentric (u, v), as scripts ask for it to paint or pick texels.

#include <cstdint>

#include "math/vector2.h"

class Mesh;

// What a hit gives when no surface mapping applies.
inline constexpr Vector2f DefaultHitTextureCoord{0.0f, 0.0f};

// uv[i0]·(1 − u − v) + uv[i1]·u + uv[i2]·v over the triangle's corners i0, i1, i2, read from
// the second texture set when channel is 1 and the mesh has it, else from the first; the
// default when the mesh has neither set, the triangle does not exist (a negative index is a
// hit off triangle geometry) or a corner names no vertex.
Vector2f ComputeMeshHitTextureCoord(const Mesh& mesh, const Vector2f& barycentric, int32_t triangle,
                                    int32_t channel);
