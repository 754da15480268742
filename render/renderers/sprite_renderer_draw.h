#pragma once
// Drawing sprite nodes: one sprite into a chunk of the device's dynamic geometry buffer, or a
// run of sprites sharing a material and pass in batches whose blocks are filled by the device's
// geometry jobs on workers. Vertices are transformed on the CPU (TransformVerticesCompact):
// a single sprite in its renderer's space (the device holds the world matrix), a batched one
// by its node's world matrix.
//
// Batching: up to SpritesPerBlock sprites a block and BlocksPerBatch blocks a batch; a batch
// ends before the sprite that would bring its index total to MaxBatchIndices, so 16-bit
// indices with a base vertex stay in range.
//
// Threads: the draws run on the thread that renders with the device; block fillers on job
// workers, each writing only its block's destinations and dropping its sprites' geometry
// references (atomic).

#include <cstdint>

#include "graphics/vertex_transform_compact.h"
#include "math/color.h"
#include "math/matrix4x4.h"

class SpriteGeometry;
struct RenderNode;
struct RenderNodeRun;
struct ShaderPassBoundState;
struct InstancedPassState;

// What a sprite node carries from its renderer into the draw.
struct SpriteNodePayload {
    SpriteGeometry* geometry = nullptr;  // one counted reference
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    ColorRGBAf color;
};

namespace SpriteBatching {
constexpr uint32_t SpritesPerBlock = 64;
constexpr uint32_t BlocksPerBatch = 128;
constexpr uint32_t MaxBatchIndices = 32000;
}  // namespace SpriteBatching

// The vertex of sprite geometry: position, the normal when the pass needs it, the colour word,
// the first texture coordinates, the tangent when the pass needs it.
struct SpriteVertexLayout {
    bool normals = false;
    bool tangents = false;
};
SpriteVertexLayout SelectSpriteVertexLayout(uint32_t neededChannels);
uint32_t SpriteVertexStride(SpriteVertexLayout layout);

// The tint as the vertices hold it: converted to linear when the active colour space is, each
// channel rounded to 8 bits, red and blue exchanged when the device wants swapped colours.
uint32_t PackSpriteColor(const ColorRGBAf& color);

// PackSpriteColor of count tints (r, g, b, a) into words, as a block's filler packs its sprites'
// before their geometry: the colour space and the device's colour order are read once, and a
// tint equal to the one before reuses its word.
void PackSpriteColors(const float (*tints)[4], uint32_t count, uint32_t* words);

// The sprite's vertices through matrix into vertices (SpriteVertexStride apart) and its indices
// raised by baseVertex into indices; the constant normal (0, 0, -1) and tangent (1, 0, 0, -1)
// where the layout has them.
void WriteSpriteGeometry(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t colorWord,
                         SpriteVertexLayout layout, void* vertices, uint16_t* indices, uint32_t baseVertex);

// WriteSpriteGeometry for many sprites of one layout, the vertex transform chosen once.
class SpriteGeometryWriter {
public:
    explicit SpriteGeometryWriter(SpriteVertexLayout layout);
    void Write(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t colorWord, void* vertices,
               uint16_t* indices, uint32_t baseVertex) const;

private:
    SpriteVertexLayout layout;
    CompactVertexTransform transform;
};

// How a run of sprites falls into batches and blocks: for each sprite (by its vertex and index
// counts; 0 indices skips it) the batch it goes to, its block in that batch and the first
// vertex of its block. Answers the number of batches.
struct SpritePlacement {
    uint32_t batch = 0;
    uint32_t block = 0;
    uint32_t blockFirstVertex = 0;
    bool skipped = false;
};
uint32_t PlanSpriteBatches(const uint32_t* vertexCounts, const uint32_t* indexCounts, uint32_t count,
                           SpritePlacement* out);

// The node callbacks of sprite nodes.
void DrawSpriteNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
void DrawSpriteNodesBatched(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass);
void ReleaseSpriteNode(RenderNode& node);
