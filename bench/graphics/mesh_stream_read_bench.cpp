// The mesh asset's stream read.
//
// A raw mesh of 65535 vertices (Float x3 Position, Normal and Tangent x4, UNorm8 x4 Color, two
// Float x2 texture sets) and three submeshes of 196,605 indices in all, read from an in-memory
// store, beside memcpy of the same number of bytes. Target: at most 2x. The read of the same
// mesh stored in the other byte order, the vertex data's swap included, runs beside it with a
// target of at most 3x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "bench/serialize/memory_block_provider.h"
#include "fuzz/graphics_classes_startup.h"
#include "files/cache/byte_array_cache_providers.h"
#include "graphics/mesh/mesh.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

constexpr uint32_t VertexCount = 65535;
constexpr uint32_t SubMeshCount = 3;
constexpr uint32_t IndicesPerSubMesh = 65535;  // 196,605 in all

Mesh* NewMesh() { return static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)); }

// The benchmark's mesh: every channel interleaved in stream 0, each byte set from its
// position, and the three submeshes' indices walking the vertices.
Mesh* BuildMesh()
{
    Mesh* mesh = NewMesh();
    struct Channel {
        int32_t channel;
        uint8_t format;
        uint8_t dimension;
    };
    // In channel order, the order the stream packs them in.
    const Channel channels[] = {{VertexChannel::Position, VertexChannelFormat::Float32, 3},
                                {VertexChannel::Normal, VertexChannelFormat::Float32, 3},
                                {VertexChannel::Color, VertexChannelFormat::UNorm8, 4},
                                {VertexChannel::TexCoord0, VertexChannelFormat::Float32, 2},
                                {VertexChannel::TexCoord1, VertexChannelFormat::Float32, 2},
                                {VertexChannel::Tangent, VertexChannelFormat::Float32, 4}};
    ChannelInfo layout[VertexChannel::Count] = {};
    uint32_t offset = 0;
    for (const Channel& c : channels) {
        layout[c.channel] = {0, uint8_t(offset), c.format, c.dimension};
        offset += GetChannelFormatSize(c.format) * c.dimension;
    }
    std::vector<float> values(size_t(offset) * VertexCount / 4);
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = float(index % 1024) * 0.25f;
    mesh->SetVertexData(layout, values.data(), VertexCount);
    mesh->SetSubMeshCount(SubMeshCount, false);
    for (uint32_t subMesh = 0; subMesh < SubMeshCount; ++subMesh) {
        std::vector<uint16_t> indices(IndicesPerSubMesh);
        for (uint32_t index = 0; index < indices.size(); ++index)
            indices[index] = uint16_t((index + subMesh) % VertexCount);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), subMesh, MeshTopology::Triangles,
                         Mesh::SetIndicesOptions::Indices16);
    }
    return mesh;
}

std::vector<uint8_t> Write(Mesh& mesh)
{
    DynamicArray<uint8_t> array(LabelTempThread);
    ByteArrayWriteProvider provider(array);
    StreamWriteTransfer transfer(0, 0, -2, 0);
    transfer.writer.Init(&provider);
    mesh.TransferWrite(transfer);
    transfer.writer.Complete();
    return std::vector<uint8_t>(array.Data(), array.Data() + array.Size());
}

struct Images {
    std::vector<uint8_t> native;
    std::vector<uint8_t> swapped;
};

// The stream as this machine stores the mesh, and as a machine of the other byte order does:
// the field tree's words reversed and the raw index and vertex bytes in that order too.
const Images& StoredImages()
{
    static const Images images = [] {
        GraphicsClassesStartup::StartOnce();
        Images made;
        Mesh* mesh = BuildMesh();
        made.native = Write(*mesh);
        Mesh* other = NewMesh();
        CopySerializedState(*mesh, *other);
        DynamicArray<uint8_t>& indexBytes = other->sharedData->indexBytes;
        for (uint32_t at = 0; at + 1 < indexBytes.Size(); at += 2)
            std::swap(indexBytes[at], indexBytes[at + 1]);
        other->sharedData->vertexData.SwapEndian();
        const std::vector<uint8_t> otherNative = Write(*other);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(*other, tree, 0);
        made.swapped = StoredFormWalk::Swapped(tree, otherNative);
        NativeObject::Destroy(other);
        NativeObject::Destroy(mesh);
        return made;
    }();
    return images;
}

void RunRead(benchmark::State& state, const std::vector<uint8_t>& bytes, bool swapped)
{
    MemoryBlockProvider provider(bytes);
    Mesh* mesh = NewMesh();
    for (auto _ : state) {
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        if (swapped)
            mesh->TransferReadSwapped(transfer);
        else
            mesh->TransferRead(transfer);
        transfer.reader.End();
        benchmark::DoNotOptimize(mesh->GetVertexData().data);
    }
    if (mesh->GetVertexData().vertexCount != VertexCount)
        state.SkipWithError("the mesh did not read back");
    NativeObject::Destroy(mesh);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_MeshStreamRead(benchmark::State& state) { RunRead(state, StoredImages().native, false); }
BENCHMARK(BM_MeshStreamRead)->Unit(benchmark::kMicrosecond);

void BM_MeshStreamReadOtherByteOrder(benchmark::State& state) { RunRead(state, StoredImages().swapped, true); }
BENCHMARK(BM_MeshStreamReadOtherByteOrder)->Unit(benchmark::kMicrosecond);

void BM_Baseline_Memcpy(benchmark::State& state)
{
    RunMemcpyBaseline(state, StoredImages().native);
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
