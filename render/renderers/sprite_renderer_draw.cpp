#include "render/renderers/sprite_renderer_draw.h"

#include <emmintrin.h>

#include <cstring>
#include <new>

#include "core/containers/dynamic_array.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/geometry_job_table.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/vertex_format.h"
#include "graphics/vertex_transform_compact.h"
#include "math/color_space.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"
#include "render/renderers/sprite_geometry.h"

namespace {

constexpr uint32_t NormalBit = 1u << VertexChannel::Normal;
constexpr uint32_t TangentBit = 1u << VertexChannel::Tangent;
// Sprites face the camera along -z; their tangent runs along x with a mirrored bitangent.
constexpr float SpriteNormal[3] = {0.0f, 0.0f, -1.0f};
constexpr float SpriteTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
constexpr float Mirror = -1.0f;
// The vertices a batch's 16-bit indices can name from its chunk's start.
constexpr uint64_t MaxBatchVertices = 65536;

// The four fixed layouts, by (normals, tangents): position, normal, colour, texture set 0,
// tangent, packed in that order as the compact kernel writes them.
VertexFormat& LayoutFormat(SpriteVertexLayout layout)
{
    const auto build = [](bool normals, bool tangents) {
        ChannelInfo channels[VertexChannel::Count] = {};
        uint32_t offset = 0;
        const auto place = [&](int32_t channel) {
            channels[channel] = {0, uint8_t(offset), DefaultChannelFormats[channel].format,
                                 DefaultChannelFormats[channel].dimension};
            offset += channels[channel].ByteSize();
        };
        place(VertexChannel::Position);
        if (normals)
            place(VertexChannel::Normal);
        place(VertexChannel::Color);
        place(VertexChannel::TexCoord0);
        if (tangents)
            place(VertexChannel::Tangent);
        return NewLabelled<VertexFormat>(Label16, channels, false);
    };
    // Made once and kept for the process, as the formats of the other fixed layouts are.
    static VertexFormat* formats[4] = {build(false, false), build(true, false), build(false, true),
                                       build(true, true)};
    return *formats[(layout.normals ? 1 : 0) | (layout.tangents ? 2 : 0)];
}

// PackColor(color).Word() four channels at once: the same clamp (NaN to 0), product, half and
// truncation, lane by lane, then narrowed to bytes.
uint32_t PackColorWord(const ColorRGBAf& color)
{
    // maxps answers its second operand when the first is NaN.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_setr_ps(color.r, color.g, color.b, color.a), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i channels = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(channels, channels);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Where a sprite's packed vertex parts come from: its own positions and texture coordinates,
// one colour word and the constant directions the layout asks for.
CompactVertexSources SpriteVertexSources(const SpriteVertex* first, const uint32_t* colorWord,
                                         SpriteVertexLayout layout)
{
    // Every member named: the sprite path builds one for each sprite, and a default-constructed
    // record is cleared as a block first.
    return CompactVertexSources{{&first->position, sizeof(SpriteVertex)},
                                {layout.normals ? SpriteNormal : nullptr, 0},
                                {colorWord, 0},
                                {&first->uv, sizeof(SpriteVertex)},
                                {nullptr, 0},
                                {layout.tangents ? SpriteTangent : nullptr, 0}};
}

// Stand-ins for the sources of a layout's shape, when only which parts it has matters.
const SpriteVertex UnusedSpriteVertex{};
const uint32_t UnusedColorWord = 0;

// One block of a batch: up to SpritesPerBlock sprites with what their filler needs. Left
// uninitialised until the batch opens the block: a batch record is large and most of its
// blocks stay unused.
struct SpriteBlock {
    SpriteGeometry* geometry[SpriteBatching::SpritesPerBlock];
    float colors[SpriteBatching::SpritesPerBlock][4];
    float matrices[SpriteBatching::SpritesPerBlock][16];
    uint32_t firstVertex;
    uint32_t spriteCount;
};

// The geometry write handed to the device: the header first, so the jobs find the record.
struct SpriteBatchRecord {
    DynamicGeometryBatch header;
    DynamicGeometryRequest requests[SpriteBatching::BlocksPerBatch];
    SpriteBlock blocks[SpriteBatching::BlocksPerBatch];
    SpriteVertexLayout layout;
};

SpriteBatchRecord* NewSpriteBatch(SpriteVertexLayout layout)
{
    void* storage = MemAlloc(sizeof(SpriteBatchRecord), alignof(SpriteBatchRecord), LabelTempShared, 0);
    // Default-initialised: the header and the requests take their member defaults, the blocks
    // nothing.
    auto* record = new (storage) SpriteBatchRecord;
    record->header.requests = record->requests;
    record->layout = layout;
    return record;
}

// Worker job of one block. The references are dropped whether or not the device gave the block
// memory, so that no geometry outlives its last batch.
void FillSpriteBlock(void* header, uint32_t blockIndex)
{
    auto& record = *static_cast<SpriteBatchRecord*>(header);
    const DynamicGeometryRequest& request = record.requests[blockIndex];
    SpriteBlock& block = record.blocks[blockIndex];
    const uint32_t stride = SpriteVertexStride(record.layout);
    const bool writable = request.vertices != nullptr && request.indices != nullptr;
    uint32_t colorWords[SpriteBatching::SpritesPerBlock];
    if (writable)
        PackSpriteColors(block.colors, block.spriteCount, colorWords);
    const SpriteGeometryWriter writer(record.layout);
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t sprite = 0; sprite < block.spriteCount; ++sprite) {
        SpriteGeometry* geometry = block.geometry[sprite];
        if (writable) {
            Matrix4x4f matrix;
            std::memcpy(matrix.data, block.matrices[sprite], sizeof(matrix.data));
            writer.Write(*geometry, matrix, colorWords[sprite],
                         static_cast<uint8_t*>(request.vertices) + uint64_t(vertexOffset) * stride,
                         static_cast<uint16_t*>(request.indices) + indexOffset, block.firstVertex + vertexOffset);
        }
        vertexOffset += geometry->vertices.Size();
        indexOffset += geometry->indices.Size();
        geometry->Release();
        block.geometry[sprite] = nullptr;
    }
}

void FreeSpriteBatch(void* header)
{
    auto* record = static_cast<SpriteBatchRecord*>(header);
    record->~SpriteBatchRecord();
    MemFree(record, LabelTempShared);
}

const SpriteNodePayload* PayloadOf(const RenderNode& node)
{
    return static_cast<const SpriteNodePayload*>(node.customData);
}

}  // namespace

SpriteVertexLayout SelectSpriteVertexLayout(uint32_t neededChannels)
{
    return {(neededChannels & NormalBit) != 0, (neededChannels & TangentBit) != 0};
}

uint32_t SpriteVertexStride(SpriteVertexLayout layout)
{
    return CompactVertexStride(SpriteVertexSources(&UnusedSpriteVertex, &UnusedColorWord, layout));
}

uint32_t PackSpriteColor(const ColorRGBAf& color)
{
    const float tint[1][4] = {{color.r, color.g, color.b, color.a}};
    uint32_t word = 0;
    PackSpriteColors(tint, 1, &word);
    return word;
}

void PackSpriteColors(const float (*tints)[4], uint32_t count, uint32_t* words)
{
    const bool linear = ColorSpace::GetActive() == ColorSpace::Linear;
    const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
    for (uint32_t sprite = 0; sprite < count; ++sprite) {
        const float* tint = tints[sprite];
        // Compared bit for bit: equal bits convert to the same word.
        if (sprite != 0 && std::memcmp(tint, tints[sprite - 1], sizeof(tints[sprite])) == 0) {
            words[sprite] = words[sprite - 1];
            continue;
        }
        const ColorRGBAf converted = linear ? ColorRGBAf(GammaToLinear(tint[0]), GammaToLinear(tint[1]),
                                                         GammaToLinear(tint[2]), tint[3])
                                            : ColorRGBAf(tint[0], tint[1], tint[2], tint[3]);
        const uint32_t word = PackColorWord(converted);
        words[sprite] = swapped ? SwapRedBlue(word) : word;
    }
}

void WriteSpriteGeometry(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t colorWord,
                         SpriteVertexLayout layout, void* vertices, uint16_t* indices, uint32_t baseVertex)
{
    SpriteGeometryWriter(layout).Write(geometry, matrix, colorWord, vertices, indices, baseVertex);
}

SpriteGeometryWriter::SpriteGeometryWriter(SpriteVertexLayout layout)
    : layout(layout),
      transform(SelectCompactVertexTransform(SpriteVertexSources(&UnusedSpriteVertex, &UnusedColorWord, layout)))
{
}

void SpriteGeometryWriter::Write(const SpriteGeometry& geometry, const Matrix4x4f& matrix, uint32_t colorWord,
                                 void* vertices, uint16_t* indices, uint32_t baseVertex) const
{
    const CompactVertexSources sources = SpriteVertexSources(geometry.vertices.Data(), &colorWord, layout);
    auto* cursor = static_cast<uint8_t*>(vertices);
    transform(cursor, matrix, geometry.vertices.Size(), sources);
    const uint16_t* from = geometry.indices.Data();
    for (uint32_t index = 0; index < geometry.indices.Size(); ++index)
        indices[index] = uint16_t(from[index] + baseVertex);
}

uint32_t PlanSpriteBatches(const uint32_t* vertexCounts, const uint32_t* indexCounts, uint32_t count,
                           SpritePlacement* out)
{
    uint32_t batches = 0;
    uint32_t batchVertices = 0;
    uint32_t batchIndices = 0;
    uint32_t batchSprites = 0;
    uint32_t blocks = 0;            // blocks opened in the batch
    uint32_t spritesInBlock = 0;    // 0: no block open
    uint32_t blockFirstVertex = 0;
    for (uint32_t sprite = 0; sprite < count; ++sprite) {
        if (indexCounts[sprite] == 0 || vertexCounts[sprite] == 0) {
            out[sprite] = {0, 0, 0, true};
            continue;
        }
        // Departure: the limits are tested against the whole batch, not only inside an open
        // block, and the vertex total is bounded too, so no index of the batch can wrap.
        const bool full = blocks == SpriteBatching::BlocksPerBatch && spritesInBlock == 0;
        const bool tooMany = batchIndices + indexCounts[sprite] >= SpriteBatching::MaxBatchIndices ||
                             uint64_t(batchVertices) + vertexCounts[sprite] > MaxBatchVertices;
        if (batchSprites != 0 && (full || tooMany)) {
            ++batches;
            batchVertices = batchIndices = batchSprites = blocks = spritesInBlock = 0;
        }
        if (spritesInBlock == 0) {
            ++blocks;
            blockFirstVertex = batchVertices;
        }
        out[sprite] = {batches, blocks - 1, blockFirstVertex, false};
        batchVertices += vertexCounts[sprite];
        batchIndices += indexCounts[sprite];
        ++batchSprites;
        // The last block of a batch holds one sprite; the others fill up to their limit.
        if (++spritesInBlock == SpriteBatching::SpritesPerBlock || blocks == SpriteBatching::BlocksPerBatch)
            spritesInBlock = 0;
    }
    return batchSprites != 0 ? batches + 1 : batches;
}

// ======== Node callbacks ========

void DrawSpriteNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
{
    const RenderNode& node = nodes[nodeIndex];
    const SpriteNodePayload* payload = PayloadOf(node);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (payload == nullptr || payload->geometry == nullptr || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const uint32_t needed = pass != nullptr ? pass->channelMask : 0;
    const SpriteVertexLayout layout = SelectSpriteVertexLayout(needed);
    const SpriteGeometry& geometry = *payload->geometry;
    const uint32_t vertexCount = geometry.vertices.Size();
    const uint32_t indexCount = geometry.indices.Size();
    ChunkHandle chunk;
    if (!buffer->BeginChunk(SpriteVertexStride(layout), vertexCount, indexCount, GeometryTopology::Triangles, chunk) ||
        chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    Matrix4x4f flip;
    if (payload->flipX != 0)
        flip.Get(0, 0) *= Mirror;
    if (payload->flipY != 0)
        flip.Get(1, 1) *= Mirror;
    WriteSpriteGeometry(geometry, flip, PackSpriteColor(payload->color), layout, chunk.vertices,
                        static_cast<uint16_t*>(chunk.indices), 0);
    buffer->EndChunk(chunk, vertexCount, indexCount);
    if (node.perDrawSheet != nullptr)
        device->ApplyPropertySheet(node.perDrawSheet);
    VertexFormat& format = LayoutFormat(layout);
    buffer->DrawChunk(chunk, format.GetChannelMask(), needed, format.GetDeclaration(needed), nullptr, 0);
}

void DrawSpriteNodesBatched(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || run.itemCount == 0)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const SpriteVertexLayout layout = SelectSpriteVertexLayout(pass.channelMask);
    const uint32_t stride = SpriteVertexStride(layout);
    VertexFormat& format = LayoutFormat(layout);
    VertexDeclaration* declaration = format.GetDeclaration(pass.channelMask);

    DynamicArray<uint32_t> vertexCounts(LabelTempThread);
    DynamicArray<uint32_t> indexCounts(LabelTempThread);
    DynamicArray<SpritePlacement> placements(LabelTempThread);
    if (!vertexCounts.Resize(run.itemCount) || !indexCounts.Resize(run.itemCount) ||
        !placements.Resize(run.itemCount))
        return;
    for (uint32_t item = 0; item < run.itemCount; ++item) {
        const SpriteNodePayload* payload = PayloadOf(nodes[run.items[item].nodeIndex]);
        const SpriteGeometry* geometry = payload != nullptr ? payload->geometry : nullptr;
        vertexCounts[item] = geometry != nullptr ? geometry->vertices.Size() : 0;
        indexCounts[item] = geometry != nullptr ? geometry->indices.Size() : 0;
    }
    const uint32_t batches = PlanSpriteBatches(vertexCounts.Data(), indexCounts.Data(), run.itemCount, placements.Data());

    // Batched vertices are in world space already.
    const Matrix4x4f identity;
    device->SetWorldMatrixWithType(&identity, 0);
    uint32_t item = 0;
    for (uint32_t batch = 0; batch < batches; ++batch) {
        SpriteBatchRecord* record = NewSpriteBatch(layout);
        uint32_t blockCount = 0;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        const RenderNode* first = nullptr;
        for (; item < run.itemCount && (placements[item].skipped || placements[item].batch == batch); ++item) {
            if (placements[item].skipped)
                continue;
            const RenderNode& node = nodes[run.items[item].nodeIndex];
            const SpriteNodePayload& payload = *PayloadOf(node);
            first = first != nullptr ? first : &node;
            const SpritePlacement& at = placements[item];
            SpriteBlock& block = record->blocks[at.block];
            DynamicGeometryRequest& request = record->requests[at.block];
            if (at.block >= blockCount) {
                blockCount = at.block + 1;
                block.firstVertex = at.blockFirstVertex;
                block.spriteCount = 0;
                request.vertexStride = stride;
            }
            payload.geometry->Retain();
            block.geometry[block.spriteCount] = payload.geometry;
            const float tint[4] = {payload.color.r, payload.color.g, payload.color.b, payload.color.a};
            std::memcpy(block.colors[block.spriteCount], tint, sizeof(tint));
            Matrix4x4f matrix = node.worldMatrix;
            if (payload.flipX != 0 || payload.flipY != 0)
                matrix.Scale(Vector3f(payload.flipX != 0 ? Mirror : 1.0f, payload.flipY != 0 ? Mirror : 1.0f, 1.0f));
            std::memcpy(block.matrices[block.spriteCount], matrix.data, sizeof(matrix.data));
            ++block.spriteCount;
            request.vertexCount += vertexCounts[item];
            request.indexCount += indexCounts[item];
            vertexTotal += vertexCounts[item];
            indexTotal += indexCounts[item];
        }
        if (blockCount == 0) {
            FreeSpriteBatch(record);
            continue;
        }
        record->header.batchId = device->GetHandleAllocator().Allocate();
        const uint32_t batchId = record->header.batchId;
        ChunkHandle chunk;
        // The completion frees the record once every block filler has run.
        device->ScheduleGeometryWriteJobs(&FillSpriteBlock, &FreeSpriteBatch, &record->header, int32_t(blockCount),
                                          GeometryTopology::Triangles, &chunk);
        device->FinishGeometryWriteJob(batchId);
        if (first->perDrawSheet != nullptr)
            device->ApplyPropertySheet(first->perDrawSheet);
        const ChunkSubRange range{stride, 0, vertexTotal, 0, indexTotal};
        buffer->DrawChunk(chunk, format.GetChannelMask(), pass.channelMask, declaration, &range, 1);
    }
}

void ReleaseSpriteNode(RenderNode& node)
{
    auto* payload = static_cast<SpriteNodePayload*>(node.customData);
    if (payload != nullptr && payload->geometry != nullptr) {
        payload->geometry->Release();
        payload->geometry = nullptr;
    }
    node.customData = nullptr;
}
