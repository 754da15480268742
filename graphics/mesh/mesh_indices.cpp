/*
 * Turns strips and quads into triangle lists, derives vertex normals from triangles, and edits and
 * reads the index data of a Mesh. A mesh keeps the indices of its submeshes one after another in a
 * single byte array, 16 bits each, and every submesh record names its slice by first byte and
 * count. SetIndices checks its input, lets SetSubMeshIndexData splice the slice, then refreshes
 * the vertex range and tells the users. Reads go through SubMeshIndices, and the triangle getters
 * convert by topology with the free functions above them. RecalculateNormals feeds that triangle
 * list to ComputeSmoothNormals.
 */
#include "graphics/mesh/mesh_indices.h"

#include <tmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/mesh/mesh.h"
#include "math/triangle_stripper.h"

namespace {

// Stops at the first push that fails; the values pushed before it stay in the array.
bool AppendTriangle(DynamicArray<uint32_t>& out, uint32_t a, uint32_t b, uint32_t c)
{
    return out.PushBack(a) && out.PushBack(b) && out.PushBack(c);
}

struct Float3 {
    float x, y, z;
};

// Copies the bytes instead of casting the pointer, so the vertex data need not be aligned for
// Float3.
Float3 Load3(const float* values)
{
    Float3 result;
    std::memcpy(&result, values, sizeof(result));
    return result;
}

// The result does not depend on the order of the three, so it holds equally for the swapped
// corners of an odd window.
inline bool IsTriangle(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }

// Eight windows from an even start k as three registers of 16-bit indices: the first two are
// shuffled from strip[k..k+7], the third from strip[k+2..k+9].
#define STRIP_LANE(i) char(2 * (i)), char(2 * (i) + 1)

// Writes blocks of eight windows [k, k + 8) below end while none of a block's windows is
// degenerate; answers the window it stopped at (k stays even). Reads up to strip[end + 1].
template <class Index>
__attribute__((target("ssse3"))) uint32_t WriteWholeStripBlocks(const uint16_t* strip, uint32_t k, uint32_t end,
                                                                  Index*& out)
{
    // The lanes spell out windows 0 to 7 with the odd ones swapped: (0,1,2) (2,1,3) (2,3,4)
    // (4,3,5) (4,5,6) (6,5,7) (6,7,8) (8,7,9). These 24 values are cut into three registers of
    // eight, so triangles run across the register borders.
    const __m128i first = _mm_setr_epi8(STRIP_LANE(0), STRIP_LANE(1), STRIP_LANE(2), STRIP_LANE(2), STRIP_LANE(1),
                                        STRIP_LANE(3), STRIP_LANE(2), STRIP_LANE(3));
    const __m128i second = _mm_setr_epi8(STRIP_LANE(4), STRIP_LANE(4), STRIP_LANE(3), STRIP_LANE(5), STRIP_LANE(4),
                                         STRIP_LANE(5), STRIP_LANE(6), STRIP_LANE(6));
    // Lanes count from strip[k + 2] here, since values 8 and 9 lie outside the first load: lane 3
    // is strip value 5 and lane 7 is value 9.
    const __m128i third = _mm_setr_epi8(STRIP_LANE(3), STRIP_LANE(5), STRIP_LANE(4), STRIP_LANE(5), STRIP_LANE(6),
                                        STRIP_LANE(6), STRIP_LANE(5), STRIP_LANE(7));
    Index* o = out;
    for (; k + 8 <= end; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip + k + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip + k + 2));
        // Lane i of a, b and c holds the three corners of window k + i, so three compares test all
        // eight windows for a repeated index.
        const __m128i repeated =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, b), _mm_cmpeq_epi16(b, c)), _mm_cmpeq_epi16(a, c));
        // Leaves before anything of this block is stored, so k and the output still agree and the
        // caller can redo the block in pairs.
        if (_mm_movemask_epi8(repeated) != 0)
            break;
        const __m128i parts[3] = {_mm_shuffle_epi8(a, first), _mm_shuffle_epi8(a, second), _mm_shuffle_epi8(c, third)};
        for (int32_t p = 0; p < 3; ++p) {
            if constexpr (sizeof(Index) == 2) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * p), parts[p]);
            } else {
                // Interleaving with zeros widens each index to 32 bits without a sign: 65535 stays
                // 65535. One register of eight becomes two of four.
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * p), _mm_unpacklo_epi16(parts[p], zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * p + 4), _mm_unpackhi_epi16(parts[p], zero));
            }
        }
        o += 24;
    }
    out = o;
    return k;
}

#undef STRIP_LANE

// Windows k and k + 1 (k even) without a branch: each is written, and the output moves on only
// past a triangle, so a degenerate window is overwritten by the next one written.
template <class Index>
inline void WriteWindowPair(const uint16_t* strip, uint32_t k, Index*& out)
{
    // For the strip values 5, 5, 6, 7 the first window (5,5,6) is written but the output stays
    // put, then (6,5,7) overwrites it and the output moves on by 3. All three values are stored
    // either way, so there must be room for a triangle at the output even when none is kept.
    const Index a = strip[k];
    const Index b = strip[k + 1];
    const Index c = strip[k + 2];
    const Index d = strip[k + 3];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out += 3 * uint32_t(IsTriangle(a, b, c));
    out[0] = c;
    out[1] = b;
    out[2] = d;
    out += 3 * uint32_t(IsTriangle(b, c, d));
}

// The one window loop of every strip conversion: the triangle of each window that is not
// degenerate, with the first two swapped on odd windows so every triangle keeps the strip's
// winding; answers the end of what it wrote (3 values a triangle).
//
// Runs of eight whole windows are shuffled four-wide (with SSSE3), the others taken in pairs
// without a branch. A pair's write of a degenerate window may land beyond the last triangle,
// past the caller's storage; so only the windows before the last triangle's are taken in pairs,
// and the rest one at a time.
template <class Index>
Index* WriteStripTriangles(const uint16_t* strip, uint32_t count, Index* out)
{
    if (count < 3)
        return out;
    // Trailing degenerate windows are dropped first. The strip 0 1 2 3 3 3 has four windows;
    // (3,3,3) and (2,3,3) go, which leaves last = 2, just past (1,2,3).
    uint32_t last = count - 2;  // one past the last triangle's window
    while (last > 0 && !IsTriangle(strip[last - 1], strip[last], strip[last + 1]))
        --last;
    // Leaves out the window of the last real triangle. At least one triangle is then still to come
    // after every pair, so a degenerate write lands in the room of a triangle that will be written
    // later.
    const uint32_t pairedEnd = last > 0 ? last - 1 : 0;
    // The processor is asked once for each Index type, on the first call that gets this far.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    uint32_t k = 0;
    if (shuffles)
        for (;;) {
            k = WriteWholeStripBlocks(strip, k, pairedEnd, out);
            // Tells the two ways the block writer stops apart: too few windows left ends the loop,
            // otherwise a degenerate window stopped it and a full block still fits below
            // pairedEnd.
            if (k + 8 > pairedEnd)
                break;
            // A block with a degenerate window.
            for (const uint32_t stop = k + 8; k < stop; k += 2)
                WriteWindowPair(strip, k, out);
        }
    // Takes what is left after the blocks, or everything without SSSE3. k is even on entry in both
    // cases, as WriteWindowPair needs for the winding.
    for (; k + 2 <= pairedEnd; k += 2)
        WriteWindowPair(strip, k, out);
    // Single windows write only real triangles, so this part never stores past the final one. It
    // handles the last triangle's window and, when the count is odd, the one before it.
    for (; k < last; ++k) {
        const Index a = strip[k];
        const Index b = strip[k + 1];
        const Index c = strip[k + 2];
        if (!IsTriangle(a, b, c))
            continue;
        out[0] = k % 2 == 0 ? a : b;
        out[1] = k % 2 == 0 ? b : a;
        out[2] = c;
        out += 3;
    }
    return out;
}

template <class Index>
void AppendStripTriangles(const uint16_t* strip, uint32_t count, std::vector<Index>& out)
{
    const size_t start = out.size();
    // Sized to the exact number of triangles, with no spare room at the end; this is the storage
    // that the pairedEnd limit protects. The data pointer is taken after the resize, which may
    // move the elements.
    out.resize(start + size_t(3) * static_cast<uint32_t>(CountStripTriangles(strip, count)));
    WriteStripTriangles(strip, count, out.data() + start);
}

}  // namespace

bool StripToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    if (count < 3)
        return true;
    const uint32_t start = out.Size();
    // Makes room for a triangle in every window, then trims to what was written. The strip 0 1 2 2
    // 3 gets room for 9 values and keeps 3, since two of its windows repeat an index.
    if (!out.Resize(start + (count - 2) * 3))
        return false;
    uint32_t* end = WriteStripTriangles(indices, count, out.Data() + start);
    out.Resize(uint32_t(end - out.Data()));
    return true;
}

int32_t CountStripTriangles(const uint16_t* strip, uint32_t count)
{
    int32_t triangles = 0;
    // Written as k + 2 < count because count - 2 would wrap around for a count of 0 or 1.
    for (uint32_t k = 0; k + 2 < count; ++k)
        triangles += IsTriangle(strip[k], strip[k + 1], strip[k + 2]) ? 1 : 0;
    return triangles;
}

// Takes no capacity: out needs room for three values per triangle that CountStripTriangles
// reports. The result points just past the last value written.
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
    // A remainder of one or two indices is ignored: 8 indices are 2 triangles.
    input.triangleCount = count / 3;
    input.indices32 = triangles;
    StripResult result;
    // Only a result of exactly one strip is accepted. On any failure out is empty, having been
    // cleared at the start.
    if (!stripper.Init(input) || !stripper.Compute(result) || stripper.BuiltStripCount() != 1)
        return false;
    out.reserve(result.stripLengths[0]);
    // Copied into out while the stripper still exists, so the caller depends on nothing that
    // belongs to it.
    out.assign(result.stripVertices, result.stripVertices + result.stripLengths[0]);
    return true;
}

bool QuadsToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    // Indices after the last whole quad are ignored: a count of 10 gives 2 quads, so 12 values are
    // appended.
    const uint32_t quads = count / 4;
    if (quads == 0)
        return true;
    if (!out.Reserve(out.Size() + quads * 6))
        return false;
    for (uint32_t quad = 0; quad < quads; ++quad) {
        const uint16_t* p = indices + size_t(quad) * 4;
        // Both triangles start at corner 0 and share the diagonal from 0 to 2, which keeps the
        // quad's winding. For 4 5 6 7 they are (4,5,6) and (4,6,7).
        if (!AppendTriangle(out, p[0], p[1], p[2]) || !AppendTriangle(out, p[0], p[2], p[3]))
            return false;
    }
    return true;
}

void ComputeSmoothNormals(StridedView positions, const uint32_t* triangles, uint32_t vertexCount,
                          uint32_t triangleCount, StridedView normals)
{
    // The normals serve as running sums during the triangle loop, so they have to start at zero,
    // whatever they held before.
    const Float3 zero{0.0f, 0.0f, 0.0f};
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        std::memcpy(normals.At<float>(vertex), &zero, sizeof(zero));
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle) {
        const uint32_t* corner = triangles + size_t(triangle) * 3;
        // A triangle with any corner out of range is skipped whole, so neither view is accessed
        // past vertexCount.
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const Float3 p0 = Load3(positions.At<float>(corner[0]));
        const Float3 p1 = Load3(positions.At<float>(corner[1]));
        const Float3 p2 = Load3(positions.At<float>(corner[2]));
        const Float3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Float3 v{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // The cross product is left at its full length, twice the triangle's area, so larger
        // triangles weigh more in the sum. Edges (2,0,0) and (0,1,0) add (0,0,2), where (1,0,0)
        // and (0,1,0) add (0,0,1).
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
        // A vertex that no triangle uses, or whose faces cancel out, keeps the zero normal instead
        // of being divided by zero.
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
    // Points into the mesh's own index bytes, so a run must not be kept across a change of their
    // size.
    const uint16_t* indices = nullptr;
    uint32_t count = 0;
};

// Looks the record up without a range check; the caller must pass an existing submesh.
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
    // Comes before sharedData is read, so that the reference below is taken from the state this
    // call leaves.
    UnshareVertexData();
    SharedMeshData& data = *sharedData;
    const uint32_t current = data.subMeshes.Size();
    if (count == 0) {
        data.indexBytes.Resize(0);
        data.subMeshes.Resize(0);
        return;
    }
    if (count < current) {
        // Relies on the slices lying in submesh order: everything from the first dropped submesh
        // on is cut. With 6, 3 and 9 indices the first bytes are 0, 12 and 18, so shrinking to 2
        // submeshes keeps 18 bytes. The minimum covers a first byte past the end, and clearing the
        // low bit keeps whole 16-bit indices.
        const uint32_t cut = std::min(data.subMeshes[count].firstByte, data.indexBytes.Size());
        data.indexBytes.Resize(cut & ~1u);
        data.subMeshes.Resize(count);
        return;
    }
    if (count == current)
        return;
    // Room for all the new records is reserved before the first is added, so a failure leaves the
    // submeshes as they were.
    if (!data.subMeshes.Reserve(count))
        return;
    for (uint32_t index = current; index < count; ++index) {
        SubMesh subMesh;
        subMesh.localAABB = AABB{};
        // Every new submesh starts at the end of the index bytes, which keeps the order of the
        // slices. SetSubMeshIndexData moves the later ones along when an earlier one is filled.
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
    // A null array is accepted for a count of zero and for ReserveOnly, since neither reads it.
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
    // The scan is skipped when there are no values to read, or when the caller vouches for them
    // with IndicesInRange.
    if (!reserveOnly && (options & SetIndicesOptions::IndicesInRange) == 0) {
        for (uint32_t index = 0; index < count; ++index) {
            const uint32_t value = sixteenBit ? static_cast<const uint16_t*>(indices)[index]
                                              : static_cast<const uint32_t*>(indices)[index];
            // Compared at full width, before SetSubMeshIndexData narrows the value to 16 bits:
            // there 70000 would become 4464 and could pass for a valid vertex.
            if (value >= vertexCount) {
                ReportMeshError(*this, FormatString("some of the %u indices reference vertices out of bounds (%u "
                                                    "vertices; index %u)",
                                                    count, vertexCount, value));
                return false;
            }
        }
    }
    // All the checks above run before this first change to the indices, so a rejected call leaves
    // them as they were.
    if (!SetSubMeshIndexData(subMesh, count, indices, topology, options))
        return false;
    SubMesh& record = sharedData->subMeshes[subMesh];
    // With WholeMeshRange the submesh takes the mesh's full vertex range and bounds, which saves
    // the scan of its indices.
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

// Replaces one submesh's slice inside the shared byte array and shifts the rest. With 6, 3 and 9
// indices, giving submesh 1 six indices has start 12, oldEnd 18 and newEnd 24; the 18 tail bytes
// move from 18 to 24, and the array grows from 36 to 42 bytes. The arguments are not checked here,
// that is left to SetIndices.
bool Mesh::SetSubMeshIndexData(uint32_t subMesh, uint32_t count, const void* indices, MeshTopology topology,
                               uint32_t options)
{
    SharedMeshData& data = *sharedData;
    DynamicArray<uint8_t>& bytes = data.indexBytes;
    SubMesh& record = data.subMeshes[subMesh];
    const uint32_t start = std::min(record.firstByte, bytes.Size());
    // Computed in 64 bits because twice the index count may not fit in 32, then limited to the
    // bytes that exist.
    const uint32_t oldEnd = uint32_t(std::min<uint64_t>(uint64_t(start) + 2 * uint64_t(record.indexCount), bytes.Size()));
    const uint64_t newSize = uint64_t(bytes.Size()) - (oldEnd - start) + 2 * uint64_t(count);
    if (newSize > 0xFFFFFFFFu)
        return false;
    const uint32_t tail = bytes.Size() - oldEnd;
    // Cannot wrap: newSize equals start + 2 * count + tail and was just found to fit in 32 bits.
    const uint32_t newEnd = start + 2 * count;
    if (newEnd > oldEnd) {
        // Grow by at least half the capacity, so that filling submeshes one after another stays
        // linear.
        const uint32_t wanted = uint32_t(newSize);
        if (wanted > bytes.Capacity() && !bytes.Reserve(std::max(wanted, bytes.Capacity() + bytes.Capacity() / 2)))
            return false;
        // Growing resizes first, since the tail moves to bytes that did not exist before. The
        // shrinking branch moves first, as its resize would otherwise cut the tail off.
        bytes.Resize(wanted);
        std::memmove(bytes.Data() + newEnd, bytes.Data() + oldEnd, tail);
        // Clears only the bytes added to the slice. With ReserveOnly they stay zero, while the
        // submesh's earlier indices before them keep their values.
        std::memset(bytes.Data() + oldEnd, 0, newEnd - oldEnd);
    } else if (newEnd < oldEnd) {
        std::memmove(bytes.Data() + newEnd, bytes.Data() + oldEnd, tail);
        bytes.Resize(uint32_t(newSize));
    }
    // A first byte past the index bytes (damaged data) becomes their end.
    record.firstByte = start;
    record.indexCount = count;
    record.topology = int32_t(topology);
    // Each later first byte is worked out from the record before it, so the slices after this one
    // end up adjacent whatever their records said before.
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
    // An empty submesh gets the range 0, 0, as there is no smallest or largest index to take.
    if (run.count == 0) {
        record.firstVertex = 0;
        record.vertexCount = 0;
        return;
    }
    uint16_t smallest = 0;
    uint16_t largest = 0;
    ComputeIndexRange(run.indices, run.count, smallest, largest);
    record.firstVertex = smallest;
    // Both ends are included: indices from 4 to 9 cover 6 vertices. The sum is done in 32 bits
    // because 0 to 65535 gives 65536.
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

// Adds to out without clearing it, so GetTriangles can gather several submeshes in one list.
// Problems come back as a status, which leaves the reporting to the caller.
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
    // A run without indices has a null pointer and a count of 0; both converters return on such a
    // count before they read anything.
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
    // A submesh whose topology has no triangles is reported and passed over; the others are still
    // added.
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
    // Converts the whole mesh for a single triangle, so a loop over many triangles is cheaper with
    // one GetTriangles call. Numbers run on through the submeshes and leave out the degenerate
    // windows of strips.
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
        // The vertex count stays the same; the call is made for the position and normal channels,
        // which must both have storage before the views below are built.
        if (vertexData.Resize(vertexCount, both, 0, streams, DefaultChannelFormats) && vertexData.data != nullptr) {
            DynamicArray<uint32_t> triangles(LabelTempThread);
            // Takes the triangles of all submeshes together, so a vertex shared by two of them
            // gets one normal smoothed over both.
            GetTriangles(triangles);
            ComputeSmoothNormals(
                StridedView{vertexData.GetChannelData(VertexChannel::Position),
                              vertexData.GetChannelStride(VertexChannel::Position)},
                triangles.Data(), vertexCount, triangles.Size() / 3,
                StridedView{vertexData.GetChannelData(VertexChannel::Normal),
                              vertexData.GetChannelStride(VertexChannel::Normal)});
        }
    }
    // Reached on every path, so users are notified even when the mesh has no vertices or the
    // resize failed.
    flags |= MeshFlag::VerticesDirty;
    NotifyUsers(MeshModifiedMessage);
}
