// The quadtree's device buffers (the pooled vertex buffers and the 16 shared index buffers)
// and the patch meshes it makes for other modules.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_indices.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/quadtree/terrain_buffer_holder.h"
#include "modules/terrain/quadtree/terrain_patch_index_cache.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/load_mode.h"

namespace {

constexpr int32_t VertexUpload = 1;
constexpr int32_t IndexUpload = 0;
// Four side bits, 1 + 2 + 4 + 8: every side stitched as if its neighbour were coarser. The patches
// made for other modules use this one mask whatever their neighbours are, so one strip serves all
// of them.
constexpr int32_t AllEdgesMask = 15;

// A null holder and a lost buffer are treated alike: both send the caller to make or refill. Only
// the holder pointer is tested, so a holder must have its buffer.
bool Usable(const TerrainBufferHolder* holder) { return holder != nullptr && !holder->buffer->IsLost(); }

}  // namespace

// The order matters: the nodes first hand their vertex buffers to the pool, and releasing the
// pool's entries then gives up each reference once. The nodes' index buffer pointers are
// uncounted, so the 16 slots alone release those.
TerrainQuadTree::~TerrainQuadTree()
{
    for (TerrainQuadTreeNode& node : nodes)
        ReleaseNodeMesh(node);
    for (TerrainBufferHolder* holder : bufferPool)
        holder->Release();
    for (TerrainBufferHolder*& holder : indexBuffers) {
        if (holder != nullptr)
            holder->Release();
        holder = nullptr;
    }
    bufferPool.ClearAndFree();
}

// Packs position, normal and texture coordinates into one interleaved vertex. Each offset is the
// previous offset plus the previous channel's byte size, so the entries must be filled in this
// order. FillVertexBuffer relies on both the offsets and the stride.
void TerrainQuadTree::BuildVertexLayout()
{
    // Lightmap coordinates are the patch's own texture coordinates: the lightmap scale and
    // offset place them in the atlas.
    auto channel = [](uint8_t offset, int32_t kind) {
        return ChannelInfo{0, offset, DefaultChannelFormats[kind].format, DefaultChannelFormats[kind].dimension};
    };
    for (ChannelInfo& entry : layout)
        entry = ChannelInfo{};
    layout[VertexChannel::Position] = channel(0, VertexChannel::Position);
    const uint8_t normalOffset = uint8_t(layout[VertexChannel::Position].ByteSize());
    layout[VertexChannel::Normal] = channel(normalOffset, VertexChannel::Normal);
    const uint8_t uvOffset = uint8_t(normalOffset + layout[VertexChannel::Normal].ByteSize());
    layout[VertexChannel::TexCoord0] = channel(uvOffset, VertexChannel::TexCoord0);
    // An alias that takes no bytes of its own, which is why the stride ends after TexCoord0.
    layout[VertexChannel::TexCoord1] = layout[VertexChannel::TexCoord0];
    stride = int32_t(uvOffset + layout[VertexChannel::TexCoord0].ByteSize());
}

VertexFormat* TerrainQuadTree::GetVertexFormat()
{
    if (vertexFormat == nullptr)
        vertexFormat = GetVertexFormatCache().GetFormat(layout);
    return vertexFormat;
}

// Moves the node's reference into the pool without changing the count. When the pool can't grow,
// the reference is released instead, so the node ends with null in either case.
void TerrainQuadTree::PoolVertexBuffer(TerrainQuadTreeNode& node)
{
    if (node.vertexBuffer == nullptr)
        return;
    if (!bufferPool.PushBack(node.vertexBuffer))
        node.vertexBuffer->Release();
    node.vertexBuffer = nullptr;
}

void TerrainQuadTree::ReleaseNodeMesh(TerrainQuadTreeNode& node)
{
    PoolVertexBuffer(node);
    node.indexBuffer = nullptr;
    // Dropping the dirty bits loses nothing: with both pointers null, PrepareNodeBuffers fills the
    // node again if it is drawn later.
    node.flags &= uint8_t(~(TerrainQuadTreeNode::VerticesDirtyFlag | TerrainQuadTreeNode::IndicesDirtyFlag));
}

// Follows previousState, not state, so it finds the buffers where the earlier leaves left them
// even after the level choice has changed. A node whose previousState is Inactive ends the
// descent, so marking a node before its children were visited would strand their buffers.
void TerrainQuadTree::ReleaseSubtree(TerrainQuadTreeNode& node)
{
    if (node.previousState == TerrainQuadTreeNode::Leaf) {
        ReleaseNodeMesh(node);
    } else if (node.previousState == TerrainQuadTreeNode::Split && node.level > 0) {
        for (int32_t i = 0; i < 4; ++i)
            if (TerrainQuadTreeNode* child = Child(node, i))
                ReleaseSubtree(*child);
    }
    node.previousState = TerrainQuadTreeNode::Inactive;
}

// Pools every node's buffer before emptying the pool, so buffers held by nodes and spare ones go
// the same way. The nodes themselves stay, with their states and edge masks, and
// PrepareNodeBuffers can restore each one from its dirty bits.
void TerrainQuadTree::ReleaseAllBuffers()
{
    for (TerrainQuadTreeNode& node : nodes) {
        PoolVertexBuffer(node);
        node.indexBuffer = nullptr;
        node.flags |= TerrainQuadTreeNode::VerticesDirtyFlag | TerrainQuadTreeNode::IndicesDirtyFlag;
    }
    for (TerrainBufferHolder* holder : bufferPool)
        holder->Release();
    bufferPool.ClearAndFree();
    for (TerrainBufferHolder*& holder : indexBuffers) {
        if (holder != nullptr)
            holder->Release();
        holder = nullptr;
    }
    // Only the cached pointer is dropped; GetVertexFormat asks the cache again from the unchanged
    // layout.
    vertexFormat = nullptr;
}

// The returned holder carries one reference, which the caller takes over; PrepareNodeBuffers
// stores it in the node. Null comes back without a heightmap or device, or when memory or a new
// holder can't be had.
TerrainBufferHolder* TerrainQuadTree::FillVertexBuffer(int32_t x, int32_t y, int32_t level)
{
    const Heightmap* heightmap = GetHeightmap();
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (heightmap == nullptr || device == nullptr)
        return nullptr;
    TerrainBufferHolder* holder = nullptr;
    if (!bufferPool.Empty()) {
        // Oldest first: buffers are pooled at the back, so the front one has had the longest time
        // for its draws to finish. With A, B, C pooled, A is taken and B, C move down, keeping
        // their order.
        holder = bufferPool[0];
        for (uint32_t i = 1; i < bufferPool.Size(); ++i)
            bufferPool[i - 1] = bufferPool[i];
        bufferPool.Resize(bufferPool.Size() - 1);
        // A draw in flight still holds it: that draw keeps the old buffer.
        if (holder->References() != 1) {
            // Gives up the pool's reference only; the remaining holders keep the buffer alive and
            // its contents untouched.
            holder->Release();
            holder = nullptr;
        }
    }
    if (holder == nullptr)
        holder = TerrainBufferHolder::CreateVertex();
    if (holder == nullptr)
        return nullptr;
    DynamicArray<uint8_t> vertices(LabelTempThread);
    if (!vertices.Resize(uint32_t(stride * PatchVertexCount))) {
        holder->Release();
        return nullptr;
    }
    auto stream = [&](int32_t kind) {
        return PatchVertexStream{vertices.Data() + layout[kind].offset, uint32_t(stride)};
    };
    // Passing this tree as the neighbourhood lets the fill reach the heightmaps of adjoining
    // terrains.
    heightmap->FillPatchMesh(stream(VertexChannel::Position), stream(VertexChannel::Normal),
                             stream(VertexChannel::TexCoord0), x, y, level, this);
    device->UpdateBuffer(holder->buffer, VertexUpload, 0, vertices.Size(), vertices.Data(), 0);
    holder->buffer->lost = 0;  // refilled in place
    return holder;
}

TerrainBufferHolder* TerrainQuadTree::GetIndexBuffer(int32_t edgeMask)
{
    if (edgeMask < 0 || edgeMask >= TerrainPatchIndexCache::EdgeMaskCount)
        return nullptr;
    // A reference into the array, so a holder created below is stored for every later caller. A
    // lost buffer is refilled inside its existing holder, which keeps the uncounted pointers in
    // the nodes valid.
    TerrainBufferHolder*& slot = indexBuffers[edgeMask];
    if (Usable(slot))
        return slot;
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    const TerrainPatchIndexCache::Strip strip = TerrainPatchIndexCache::GetStrip(edgeMask);
    DynamicArray<uint32_t> triangles(LabelTempThread);
    DynamicArray<uint16_t> indices(LabelTempThread);
    if (!StripToTriangles(strip.indices, strip.count, triangles) || !indices.Resize(triangles.Size()))
        return nullptr;
    // Narrowing loses nothing, as a patch has 17 x 17 = 289 vertices and its largest index is 288.
    for (uint32_t i = 0; i < triangles.Size(); ++i)
        indices[i] = uint16_t(triangles[i]);
    if (slot == nullptr)
        slot = TerrainBufferHolder::CreateIndex();
    if (slot == nullptr)
        return nullptr;
    device->UpdateBuffer(slot->buffer, IndexUpload, 0, indices.Size() * uint32_t(sizeof(uint16_t)), indices.Data(), 0);
    slot->buffer->lost = 0;
    return slot;
}

// The old buffer is pooled before the refill, so with an otherwise empty pool and no draw holding
// it, the node gets the same buffer back with new contents.
bool TerrainQuadTree::PrepareNodeBuffers(TerrainQuadTreeNode& node)
{
    if ((node.flags & TerrainQuadTreeNode::VerticesDirtyFlag) != 0 || !Usable(node.vertexBuffer)) {
        PoolVertexBuffer(node);
        node.vertexBuffer = FillVertexBuffer(node.x, node.y, node.level);
        // Cleared even when the fill failed. The null pointer then makes the next call try again,
        // so no retry is lost.
        node.flags &= uint8_t(~TerrainQuadTreeNode::VerticesDirtyFlag);
    }
    if ((node.flags & TerrainQuadTreeNode::IndicesDirtyFlag) != 0 || !Usable(node.indexBuffer)) {
        // A mask still at its initial -1 yields null here, and the node is reported as not ready.
        node.indexBuffer = GetIndexBuffer(node.edgeMask);
        node.flags &= uint8_t(~TerrainQuadTreeNode::IndicesDirtyFlag);
    }
    return node.vertexBuffer != nullptr && node.indexBuffer != nullptr;
}

// ---- patch meshes

Mesh* TerrainQuadTree::CreatePatchMesh(int32_t x, int32_t y, int32_t level, const char* name)
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnLoaded(LoadMode::MadeByCode);
    mesh->SetHideFlags(NativeObject::EngineMadeHideFlags);
    mesh->SetName(name);
    mesh->ResizeVertices(uint32_t(PatchVertexCount), (1u << VertexChannel::Position) | (1u << VertexChannel::Normal) |
                                                         (1u << VertexChannel::TexCoord0));
    // The views point into the mesh's own vertex storage, so they can be taken only after
    // ResizeVertices; the fill writes straight through them.
    const StridedView positions = mesh->GetPositionView();
    const StridedView normals = mesh->GetNormalView();
    const StridedView uvs = mesh->GetTexCoordView(0);
    // No neighbourhood is passed, unlike in FillVertexBuffer, so these vertices come from this
    // heightmap alone.
    heightmap->FillPatchMesh(PatchVertexStream{positions.data, positions.stride}, PatchVertexStream{normals.data, normals.stride},
                             PatchVertexStream{uvs.data, uvs.stride}, x, y, level, nullptr);
    mesh->SetBounds(heightmap->GetPatchBounds(x, y, level));
    mesh->SetSubMeshCount(1, false);
    const TerrainPatchIndexCache::Strip strip = TerrainPatchIndexCache::GetStrip(AllEdgesMask);
    mesh->SetIndices(strip.indices, strip.count, 0, MeshTopology::TriangleStrip,
                     Mesh::SetIndicesOptions::Indices16 | Mesh::SetIndicesOptions::KeepSubMeshBounds);
    mesh->UploadMeshData(false);
    return mesh;
}

// Appends to out. With maxLevel 3 the side is 8, giving up to 64 meshes; a patch whose mesh can't
// be made is skipped, so a position in out need not match its patch number.
void TerrainQuadTree::CreatePatchMeshes(DynamicArray<Mesh*>& out)
{
    NativeObject* data = terrainData.Dereference();
    const char* terrainName = data != nullptr ? data->GetName() : "";
    const int32_t side = int32_t(1) << maxLevel;
    out.Reserve(out.Size() + uint32_t(side * side));
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            char name[160];
            // Bounded by the array: a long terrain name is cut so that the whole text fits in 159
            // characters.
            std::snprintf(name, sizeof(name), "%s patch %d %d", terrainName, int(x), int(y));
            if (Mesh* mesh = CreatePatchMesh(x, y, 0, name))
                out.PushBack(mesh);
        }
    }
}

SharedMeshData* TerrainQuadTree::CreatePatchMeshData(int32_t x, int32_t y, int32_t level, const AABB& bounds)
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr)
        return nullptr;
    SharedMeshData* data = SharedMeshData::Create();
    if (data == nullptr)
        return nullptr;
    const TerrainPatchIndexCache::Strip strip = TerrainPatchIndexCache::GetStrip(AllEdgesMask);
    // All three allocations are checked together, before anything is written; releasing data also
    // frees those that succeeded. Each strip index takes two bytes.
    if (!data->vertexData.Resize(uint32_t(PatchVertexCount), 1u << VertexChannel::Position, 0, DefaultStreamMasks,
                                 DefaultChannelFormats) ||
        !data->indexBytes.Resize(strip.count * 2) || !data->subMeshes.Resize(1)) {
        data->Release();
        return nullptr;
    }
    heightmap->FillPatchPositions(PatchVertexStream{data->vertexData.GetChannelData(VertexChannel::Position),
                                                    data->vertexData.GetChannelStride(VertexChannel::Position)},
                                  x, y, level);
    if (strip.count != 0)
        std::memcpy(data->indexBytes.Data(), strip.indices, size_t(strip.count) * 2);
    SubMesh& subMesh = data->subMeshes[0];
    subMesh.InitDefault();
    subMesh.indexCount = strip.count;
    subMesh.topology = int32_t(MeshTopology::TriangleStrip);
    subMesh.vertexCount = uint32_t(PatchVertexCount);
    // Taken from the caller as given and not checked against the positions.
    subMesh.localAABB = bounds;
    return data;
}

namespace {

// Boxes overlap on an axis when their centres are nearer than the sum of their half sizes. Centres
// 0 and 5 with extents 2 and 3 only touch (5 < 5 fails) and don't count. The negated comparison
// also rejects values that are not numbers.
bool OverlapsStrictly(const AABB& a, const AABB& b)
{
    const float ac[3] = {a.center.x, a.center.y, a.center.z}, ae[3] = {a.extents.x, a.extents.y, a.extents.z};
    const float bc[3] = {b.center.x, b.center.y, b.center.z}, be[3] = {b.extents.x, b.extents.y, b.extents.z};
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(ac[axis] - bc[axis]) < ae[axis] + be[axis]))
            return false;
    return true;
}

}  // namespace

// Each entry appended to out carries a reference the caller must release. The test uses the bounds
// stored in the level-0 nodes, so these must be built and current, and box must be in the same
// space as they are.
void TerrainQuadTree::CollectPatchMeshData(DynamicArray<SharedMeshData*>& out, const AABB& box)
{
    const int32_t side = int32_t(1) << maxLevel;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const TerrainQuadTreeNode& node = nodes[size_t(NodeIndex(x, y, 0))];
            if (!OverlapsStrictly(node.bounds, box))
                continue;
            if (SharedMeshData* data = CreatePatchMeshData(x, y, 0, node.bounds))
                out.PushBack(data);
        }
    }
}
