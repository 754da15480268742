/*
 * Merges equal vertices in place with a chained hash table: heads holds the newest unique vertex
 * of each bucket, links the next older one. A vertex is compared with the uniques of its bucket,
 * then mapped to its match or appended to them. The indices are rewritten last, through the
 * finished remap.
 */
#include "runtime/vertex_welding.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool AttributesMatch(const WeldAttributes& a, const WeldAttributes& b)
{
    for (int32_t k = 0; k < 4; ++k) {
        // The negated comparison makes a NaN difference a mismatch; a difference of exactly the
        // tolerance is one too.
        if (!(std::fabs(a.near[k] - b.near[k]) < WeldTolerance) || a.exact[k] != b.exact[k])
            return false;
    }
    return true;
}

bool Refuse(const char* why)
{
    ReportAt(FormatString("Vertices were not welded: %s", why).c_str(), ReportMode::Error);
    return false;
}

}  // namespace

uint32_t WeldBucket(const Vector3f& position, uint32_t tableSize)
{
    // Wrapping 32-bit arithmetic on the bit patterns.
    uint32_t hash = (Bits(position.y) * 11u - Bits(position.z) * 17u + Bits(position.x)) & 0x7FFFFFFFu;
    // The mask stands for a modulo, which holds only for a power of two; a table of 1 gives bucket
    // 0.
    hash = ((((hash >> 10) ^ hash) >> 12) ^ hash) & (tableSize - 1);
    return hash;
}

bool WeldVertices(DynamicArray<Vector3f>& positions, DynamicArray<WeldAttributes>* attributes,
                  DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap)
{
    const uint32_t count = positions.Size();
    if (count > MaxWeldVertices)
        return Refuse(FormatString("%u vertices are more than 16-bit indices can name", count).c_str());
    if (attributes != nullptr && attributes->Size() != count)
        return Refuse("the attribute count differs from the vertex count");
    for (const uint16_t index : indices) {
        if (index >= count)
            return Refuse(FormatString("index %u names no vertex of %u", unsigned(index), count).c_str());
    }

    // 5 vertices get 8 heads, 0 or 1 vertex gets 1.
    uint32_t tableSize = 1;
    while (tableSize < count)
        tableSize <<= 1;
    DynamicArray<int32_t> heads(LabelTempThread);
    DynamicArray<int32_t> links(LabelTempThread);
    if (!heads.Resize(tableSize) || !links.Resize(count) || !remap.Resize(count))
        return Refuse("out of memory");
    for (int32_t& head : heads)
        head = -1;

    uint32_t unique = 0;
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        const Vector3f position = positions[vertex];
        const uint32_t bucket = WeldBucket(position, tableSize);
        int32_t match = heads[bucket];
        for (; match != -1; match = links[uint32_t(match)]) {
            const Vector3f& other = positions[uint32_t(match)];
            if (other.x == position.x && other.y == position.y && other.z == position.z &&
                (attributes == nullptr || AttributesMatch((*attributes)[vertex], (*attributes)[uint32_t(match)])))
                break;
        }
        // For positions A, B, A the remap becomes 0, 1, 0 and unique ends at 2.
        if (match != -1) {
            remap[vertex] = uint16_t(match);
            continue;
        }
        remap[vertex] = uint16_t(unique);
        // unique never exceeds vertex, so this overwrites only entries the loop has already read.
        positions[unique] = position;
        if (attributes != nullptr)
            (*attributes)[unique] = (*attributes)[vertex];
        links[unique] = heads[bucket];
        heads[bucket] = int32_t(unique);
        ++unique;
    }
    // Without a duplicate the remap is the identity, so the indices are already right.
    if (unique == count)
        return false;
    positions.Resize(unique);
    if (attributes != nullptr)
        attributes->Resize(unique);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

bool WeldPositions(DynamicArray<Vector3f>& positions, DynamicArray<uint16_t>& indices, DynamicArray<uint16_t>& remap)
{
    return WeldVertices(positions, nullptr, indices, remap);
}
