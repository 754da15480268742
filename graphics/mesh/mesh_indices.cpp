#include "graphics/mesh/mesh_indices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/mesh/mesh.h"
#include "math/triangle_stripper.h"

namespace {

bool AppendTriangle(DynamicArray<uint32_t>& out, uint32_t a, uint32_t b, uint32_t c)
{
    return out.PushBack(a) && out.PushBack(b) && out.PushBack(c);
}

struct Float3 {
    float x, y, z;
};

Float3 Load3(const float* values)
{
    Float3 result;
    std::memcpy(&result, values, sizeof(result));
    return result;
}

// The one window loop of every strip conversion: emit(a, b, c) for each window that is not
// degenerate, with the first two swapped on odd windows so every triangle keeps the strip's
// winding. Stops early when emit answers false.
template <class Emit>
bool ForEachStripTriangle(const uint16_t* strip, uint32_t count, Emit&& emit)
{
    for (uint32_t k = 0; k + 2 < count; ++k) {
        const uint16_t a = strip[k];
        const uint16_t b = strip[k + 1];
        const uint16_t c = strip[k + 2];
        if (a == b || b == c || a == c)
            continue;
        const bool kept = (k % 2 == 0) ? emit(a, b, c) : emit(b, a, c);
        if (!kept)
            return false;
    }
    return true;
}

template <class Index>
Index* WriteStripTriangles(const uint16_t* strip, uint32_t count, Index* out)
{
    ForEachStripTriangle(strip, count, [&out](uint16_t a, uint16_t b, uint16_t c) {
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out += 3;
        return true;
    });
    return out;
}

template <class Index>
void AppendStripTriangles(const uint16_t* strip, uint32_t count, std::vector<Index>& out)
{
    const size_t start = out.size();
    out.resize(start + size_t(3) * static_cast<uint32_t>(CountStripTriangles(strip, count)));
    WriteStripTriangles(strip, count, out.data() + start);
}

}  // namespace

bool StripToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    if (count < 3)
        return true;
    if (!out.Reserve(out.Size() + (count - 2) * 3))
        return false;
    return ForEachStripTriangle(indices, count,
                                [&out](uint16_t a, uint16_t b, uint16_t c) { return AppendTriangle(out, a, b, c); });
}

int32_t CountStripTriangles(const uint16_t* strip, uint32_t count)
{
    int32_t triangles = 0;
    ForEachStripTriangle(strip, count, [&triangles](uint16_t, uint16_t, uint16_t) {
        ++triangles;
        return true;
    });
    return triangles;
}

uint16_t* StripToTriangles16(const uint16_t* strip, uint32_t count, uint16_t* out)
{
    return WriteStripTriangles(strip, count, out);
}

uint32_t* StripToTriangles32(const uint16_t* strip, uint32_t count, uint32_t* out)
{
    return WriteStripTriangles(strip, count, out);
}

void AppendStripAsTriangles16(const uint16_t* strip, uint32_t count, std::vector<uint16_t>& out)
{
    AppendStripTriangles(strip, count, out);
}

void AppendStripAsTriangles32(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& out)
{
    AppendStripTriangles(strip, count, out);
}

bool BuildSingleStrip(const uint32_t* triangles, uint32_t count, std::vector<uint32_t>& out)
{
    out.clear();
    if (count < 3 || triangles == nullptr)
        return false;
    TriangleStripper stripper;
    StripInput input;
    input.triangleCount = count / 3;
    input.indices32 = triangles;
    StripResult result;
    if (!stripper.Init(input) || !stripper.Compute(result) || stripper.BuiltStripCount() != 1)
        return false;
    out.reserve(result.stripLengths[0]);
    out.assign(result.stripVertices, result.stripVertices + result.stripLengths[0]);
    return true;
}

bool QuadsToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    const uint32_t quads = count / 4;
    if (quads == 0)
        return true;
    if (!out.Reserve(out.Size() + quads * 6))
        return false;
    for (uint32_t quad = 0; quad < quads; ++quad) {
        const uint16_t* p = indices + size_t(quad) * 4;
        if (!AppendTriangle(out, p[0], p[1], p[2]) || !AppendTriangle(out, p[0], p[2], p[3]))
            return false;
    }
    return true;
}

void ComputeSmoothNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount,
                          uint32_t triangleCount, StridedView normals)
{
    const Float3 zero{0.0f, 0.0f, 0.0f};
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        std::memcpy(normals.At<float>(vertex), &zero, sizeof(zero));
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle) {
        const uint32_t* corner = triangles + size_t(triangle) * 3;
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const Float3 p0 = Load3(positions.At<float>(corner[0]));
        const Float3 p1 = Load3(positions.At<float>(corner[1]));
        const Float3 p2 = Load3(positions.At<float>(corner[2]));
        const Float3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Float3 v{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        const Float3 face{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (uint32_t k = 0; k < 3; ++k) {
            Float3 sum = Load3(normals.At<float>(corner[k]));
            sum.x += face.x;
            sum.y += face.y;
            sum.z += face.z;
            std::memcpy(normals.At<float>(corner[k]), &sum, sizeof(sum));
        }
    }
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        Float3 normal = Load3(normals.At<float>(vertex));
        const float squared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
        if (squared == 0.0f)
            continue;
        const float scale = 1.0f / std::sqrt(squared);
        normal = {normal.x * scale, normal.y * scale, normal.z * scale};
        std::memcpy(normals.At<float>(vertex), &normal, sizeof(normal));
    }
}

// ===== Mesh members =====

namespace {

// The submesh's indices, or none when its range lies outside the index bytes (a damaged file
// that the read checks missed, or index data released by an upload).
struct IndexRun {
    const uint16_t* indices = nullptr;
    uint32_t count = 0;
};

IndexRun SubMeshIndices(const SharedMeshData& data, uint32_t subMesh)
{
    const SubMesh& record = data.subMeshes[subMesh];
    if (record.indexCount == 0)
        return {};
    const uint16_t* first = data.GetSubMeshIndexData(subMesh);
    if (first == nullptr)
        return {};
    return {first, record.indexCount};
}

void ReportMeshError(const Mesh& mesh, const CoreString& text)
{
    ReportAt(FormatString("Mesh '%s': %s", mesh.GetName(), text.c_str()).c_str(), ReportMode::Error,
             mesh.GetInstanceId());
}

}  // namespace

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBoundsOnGrow)
{
    UnshareVertexData();
    SharedMeshData& data = *sharedData;
    const uint32_t current = data.subMeshes.Size();
    if (count == 0) {
        data.indexBytes.Resize(0);
        data.subMeshes.Resize(0);
        return;
    }
    if (count < current) {
        const uint32_t cut = std::min(data.subMeshes[count].firstByte, data.indexBytes.Size());
        data.indexBytes.Resize(cut & ~1u);
        data.subMeshes.Resize(count);
        return;
    }
    if (count == current)
        return;
    if (!data.subMeshes.Reserve(count))
        return;
    for (uint32_t index = current; index < count; ++index) {
        SubMesh subMesh;
        subMesh.localAABB = AABB{};
        subMesh.firstByte = data.indexBytes.Size();
        subMesh.topology = int32_t(MeshTopology::Triangles);
        data.subMeshes.PushBack(subMesh);
    }
    if (recalculateBoundsOnGrow)
        RecalculateBounds();
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, MeshTopology topology, uint32_t options)
{
    UnshareVertexData();
    const bool reserveOnly = (options & SetIndicesOptions::ReserveOnly) != 0;
    const bool sixteenBit = (options & SetIndicesOptions::Indices16) != 0;
    if (indices == nullptr && count != 0 && !reserveOnly) {
        ReportMeshError(*this, CoreString("the index array is null"));
        return false;
    }
    if (subMesh >= GetSubMeshCount()) {
        ReportMeshError(*this, FormatString("the submesh index %u is out of range (%u submeshes)", subMesh,
                                            GetSubMeshCount()));
        return false;
    }
    if (topology == MeshTopology::Triangles && count % 3 != 0) {
        ReportMeshError(*this, FormatString("the index count must be a multiple of three, not %u", count));
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    if (!reserveOnly) {
        for (uint32_t index = 0; index < count; ++index) {
            const uint32_t value = sixteenBit ? static_cast<const uint16_t*>(indices)[index]
                                              : static_cast<const uint32_t*>(indices)[index];
            if (value >= vertexCount) {
                ReportMeshError(*this, FormatString("some of the %u indices reference vertices out of bounds (%u "
                                                    "vertices; index %u)",
                                                    count, vertexCount, value));
                return false;
            }
        }
    }
    if (!SetSubMeshIndexData(subMesh, count, indices, topology, options))
        return false;
    SubMesh& record = sharedData->subMeshes[subMesh];
    if ((options & SetIndicesOptions::WholeMeshRange) != 0) {
        record.firstVertex = 0;
        record.vertexCount = vertexCount;
        record.localAABB = meshBounds;
    } else {
        RecalculateSubMeshVertexRange(subMesh);
        if ((options & SetIndicesOptions::KeepSubMeshBounds) == 0)
            UpdateSubMeshBounds(subMesh);
    }
    flags |= MeshFlag::IndicesDirty;
    physicsShapes.MarkOutdated();
    boneBounds.ClearAndFree();
    NotifyUsers(MeshModifiedMessage);
    return true;
}

bool Mesh::SetSubMeshIndexData(uint32_t subMesh, uint32_t count, const void* indices, MeshTopology topology,
                               uint32_t options)
{
    SharedMeshData& data = *sharedData;
    DynamicArray<uint8_t>& bytes = data.indexBytes;
    SubMesh& record = data.subMeshes[subMesh];
    const uint32_t start = std::min(record.firstByte, bytes.Size());
    const uint32_t oldEnd = uint32_t(std::min<uint64_t>(uint64_t(start) + 2 * uint64_t(record.indexCount), bytes.Size()));
    const uint64_t newSize = uint64_t(bytes.Size()) - (oldEnd - start) + 2 * uint64_t(count);
    if (newSize > 0xFFFFFFFFu)
        return false;
    const uint32_t tail = bytes.Size() - oldEnd;
    const uint32_t newEnd = start + 2 * count;
    if (newEnd > oldEnd) {
        // Grow by at least half the capacity, so that filling submeshes one after another stays
        // linear.
        const uint32_t wanted = uint32_t(newSize);
        if (wanted > bytes.Capacity() && !bytes.Reserve(std::max(wanted, bytes.Capacity() + bytes.Capacity() / 2)))
            return false;
        bytes.Resize(wanted);
        std::memmove(bytes.Data() + newEnd, bytes.Data() + oldEnd, tail);
        std::memset(bytes.Data() + oldEnd, 0, newEnd - oldEnd);
    } else if (newEnd < oldEnd) {
        std::memmove(bytes.Data() + newEnd, bytes.Data() + oldEnd, tail);
        bytes.Resize(uint32_t(newSize));
    }
    // A first byte past the index bytes (damaged data) becomes their end.
    record.firstByte = start;
    record.indexCount = count;
    record.topology = int32_t(topology);
    for (uint32_t next = subMesh + 1; next < data.subMeshes.Size(); ++next) {
        const SubMesh& previous = data.subMeshes[next - 1];
        data.subMeshes[next].firstByte = previous.firstByte + 2 * previous.indexCount;
    }
    if ((options & SetIndicesOptions::ReserveOnly) == 0 && count != 0) {
        uint8_t* target = bytes.Data() + start;
        if ((options & SetIndicesOptions::Indices16) != 0) {
            std::memcpy(target, indices, size_t(count) * 2);
        } else {
            const auto* wide = static_cast<const uint32_t*>(indices);
            for (uint32_t index = 0; index < count; ++index) {
                const uint16_t value = static_cast<uint16_t>(wide[index]);
                std::memcpy(target + size_t(index) * 2, &value, 2);
            }
        }
    }
    return true;
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    SubMesh& record = sharedData->subMeshes[subMesh];
    const IndexRun run = SubMeshIndices(*sharedData, subMesh);
    if (run.count == 0) {
        record.firstVertex = 0;
        record.vertexCount = 0;
        return;
    }
    uint16_t smallest = 0;
    uint16_t largest = 0;
    ComputeIndexRange(run.indices, run.count, smallest, largest);
    record.firstVertex = smallest;
    record.vertexCount = uint32_t(largest) - smallest + 1;
}

void Mesh::GetIndices(DynamicArray<uint32_t>& out, uint32_t subMesh) const
{
    out.Resize(0);
    if (subMesh >= GetSubMeshCount()) {
        ReportMeshError(*this, FormatString("the submesh index %u is out of range", subMesh));
        return;
    }
    const IndexRun run = SubMeshIndices(*sharedData, subMesh);
    if (!out.Reserve(run.count))
        return;
    for (uint32_t index = 0; index < run.count; ++index)
        out.PushBack(run.indices[index]);
}

Mesh::TrianglesStatus Mesh::AppendSubMeshTriangles(DynamicArray<uint32_t>& out, uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
        return TrianglesStatus::SubMeshOutOfRange;
    const IndexRun run = SubMeshIndices(*sharedData, subMesh);
    switch (MeshTopology(sharedData->subMeshes[subMesh].topology)) {
    case MeshTopology::Triangles:
        if (out.Reserve(out.Size() + run.count)) {
            for (uint32_t index = 0; index < run.count; ++index)
                out.PushBack(run.indices[index]);
        }
        break;
    case MeshTopology::TriangleStrip: StripToTriangles(run.indices, run.count, out); break;
    case MeshTopology::Quads: QuadsToTriangles(run.indices, run.count, out); break;
    default: return TrianglesStatus::NoTriangles;
    }
    return TrianglesStatus::Done;
}

void Mesh::ReportTrianglesStatus(TrianglesStatus status, uint32_t subMesh) const
{
    if (status == TrianglesStatus::SubMeshOutOfRange)
        ReportMeshError(*this, FormatString("the submesh index %u is out of range", subMesh));
    else if (status == TrianglesStatus::NoTriangles)
        ReportMeshError(*this, FormatString("the topology of submesh %u has no triangles", subMesh));
}

void Mesh::GetTriangles(DynamicArray<uint32_t>& out) const
{
    out.Resize(0);
    for (uint32_t subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh)
        ReportTrianglesStatus(AppendSubMeshTriangles(out, subMesh), subMesh);
}

void Mesh::GetTriangles(DynamicArray<uint32_t>& out, uint32_t subMesh) const
{
    out.Resize(0);
    ReportTrianglesStatus(AppendSubMeshTriangles(out, subMesh), subMesh);
}

bool Mesh::GetTriangle(uint32_t triangle, uint32_t (&out)[3]) const
{
    DynamicArray<uint32_t> triangles(LabelTempThread);
    GetTriangles(triangles);
    if (triangle >= triangles.Size() / 3)
        return false;
    for (uint32_t corner = 0; corner < 3; ++corner)
        out[corner] = triangles[triangle * 3 + corner];
    return true;
}

void Mesh::RecalculateNormals()
{
    UnshareVertexData();
    VertexData& vertexData = sharedData->vertexData;
    const uint32_t vertexCount = vertexData.vertexCount;
    if (vertexCount != 0) {
        uint32_t streams[VertexStreamCount];
        GetStreamAssignment(streams);
        const uint32_t both = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);
        if (vertexData.Resize(vertexCount, both, 0, streams, DefaultChannelFormats) && vertexData.data != nullptr) {
            DynamicArray<uint32_t> triangles(LabelTempThread);
            GetTriangles(triangles);
            ComputeSmoothNormals(
                StridedView{vertexData.GetChannelData(VertexChannel::Position),
                              vertexData.GetChannelStride(VertexChannel::Position)},
                triangles.Data(), vertexCount, triangles.Size() / 3,
                StridedView{vertexData.GetChannelData(VertexChannel::Normal),
                              vertexData.GetChannelStride(VertexChannel::Normal)});
        }
    }
    flags |= MeshFlag::VerticesDirty;
    NotifyUsers(MeshModifiedMessage);
}
