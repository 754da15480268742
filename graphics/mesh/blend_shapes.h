#pragma once
// The rules of a mesh's blend-shape store and the two ways its weighted frames are added to
// vertices: the whole-mesh form of skinning, which copies the source into a buffer and adds every
// weighted frame there, and the four-vertex form of single-vertex sampling, which finds each
// vertex's record by bisection. A channel weight between 0 and its first frame's full weight scales
// that frame; between two frames' full weights it cross-fades them; beyond the last full weight of a
// channel of several frames the last frame applies in full. Both forms only read the set: they run
// on skinning workers while the mesh is kept alive.

#include <cstdint>
#include <string_view>

#include "graphics/mesh/blend_shape_set.h"

struct SkinJob;

// A channel weight (or a frame's share of it) at or below this applies nothing.
constexpr float BlendShapeWeightThreshold = 1e-5f;
// A delta no longer than this moves nothing: a vertex whose three deltas are all this short gets
// no record.
constexpr float BlendShapeDeltaThreshold = 1e-5f;

namespace BlendShapes {
// The first channel of that name, else -1.
int32_t FindChannelByName(const BlendShapeSet& set, std::string_view name);
// The first channel whose nameHash is hash, else -1.
int32_t FindChannelByHash(const BlendShapeSet& set, uint32_t hash);
// name interned under label 16, its Crc32OfCString hash and the two counts.
void MakeChannel(const char* name, int32_t frameIndex, int32_t frameCount, BlendShapeChannel& out);
// Appends the frame's records to deltaVertices: one per vertex whose position, normal or tangent
// delta is longer than the threshold, with the deltas given (zeros for absent arrays); the frame
// gets their range and whether any normal or tangent delta counts. False, with deltaVertices as it
// was, when memory runs out.
bool AddFrameDeltas(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents,
                    DynamicArray<BlendShapeVertex>& deltaVertices, BlendShapeFrame& frame, uint32_t vertexCount);
// The index h of the first segment whose end fullWeights[h + 1] is at least w; count - 1 when
// none is.
int32_t FindSegment(int32_t count, const float* fullWeights, float w);
}  // namespace BlendShapes

// Copies the job's vertexCount source vertices into buffer (sourceStride apart) and adds every
// channel's weighted frames to them. Channels or frames that lie outside the set are skipped.
void ApplyBlendShapes(const SkinJob& job, uint8_t* buffer);
// The four-vertex form: positions and normals hold four x, then four y, then four z values (lane
// k for vertexIndices[k]); normals are added when the job and the frame have them. Tangents are
// not handled.
void ApplyBlendShapesAt4(const SkinJob& job, const uint32_t (&vertexIndices)[4], float (&positions)[12],
                         float (&normals)[12]);
