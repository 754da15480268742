/*
 * Looks up and builds blend-shape channels, packs per-vertex deltas into a frame's records, and
 * adds weighted frames to vertices for skinning. ApplyBlendShapes and ApplyBlendShapesAt4 share
 * one path: ForEachWeightedFrame turns channel weights into pairs of frame index and weight, and a
 * callback adds each pair either to a whole vertex buffer or to four vertices held in lanes.
 * AddFrameDeltas appends records in ascending vertex order, which the bisection of the four-vertex
 * form depends on. A channel or frame whose range check fails is skipped while the others still
 * apply.
 */
#include "graphics/mesh/blend_shapes.h"

#include <cmath>
#include <cstring>

#include "core/hash/crc32.h"
#include "graphics/mesh/skin_job.h"

namespace {

// The length is taken in double, so that squaring very large or very small components neither
// overflows nor vanishes as it could in float. A delta of (3e-6, 4e-6, 0) is 5e-6 long and does
// not count; (1e-5, 1e-5, 0), about 1.4e-5 long, does.
bool Counts(const Vector3f& delta)
{
    return std::sqrt(double(delta.x) * delta.x + double(delta.y) * delta.y + double(delta.z) * delta.z) >
           double(BlendShapeDeltaThreshold);
}

// Needs three floats at the address but no alignment: vertex attributes sit at byte offsets, so
// the values travel through a local array by memcpy.
void AddScaled(uint8_t* at, const Vector3f& delta, float weight)
{
    float value[3];
    std::memcpy(value, at, sizeof(value));
    value[0] += weight * delta.x;
    value[1] += weight * delta.y;
    value[2] += weight * delta.z;
    std::memcpy(at, value, sizeof(value));
}

// The frame's records, or none when the frame or its range lies outside the set.
bool FrameRecords(const BlendShapeSet& set, int32_t frameIndex, const BlendShapeVertex*& first, uint32_t& count)
{
    if (frameIndex < 0 || uint32_t(frameIndex) >= set.frames.Size())
        return false;
    const BlendShapeFrame& frame = set.frames[uint32_t(frameIndex)];
    // Summed in 64 bits because the 32-bit sum can wrap: firstVertex 4294967295 with vertexCount 2
    // would give 1 and pass.
    if (uint64_t(frame.firstVertex) + frame.vertexCount > set.deltaVertices.Size())
        return false;
    first = set.deltaVertices.Data() + frame.firstVertex;
    count = frame.vertexCount;
    return true;
}

void ApplyFrame(const BlendShapeSet& set, int32_t frameIndex, float weight, const SkinJob& job, uint8_t* buffer)
{
    // The negated comparison turns away a NaN weight as well.
    if (!(weight > BlendShapeWeightThreshold))
        return;
    // Caps weights past full: a single-frame channel with full weight 100 that is set to 150
    // arrives here as 1.5 and applies as 1.
    weight = weight < 1.0f ? weight : 1.0f;
    const BlendShapeVertex* records = nullptr;
    uint32_t count = 0;
    if (!FrameRecords(set, frameIndex, records, count))
        return;
    const BlendShapeFrame& frame = set.frames[uint32_t(frameIndex)];
    const bool normals = job.hasNormals != 0 && frame.hasNormals != 0;
    // Tangent deltas go in only together with normal deltas; a frame without counting normals
    // leaves the tangents alone.
    const bool tangents = normals && job.hasTangents != 0 && frame.hasTangents != 0;
    for (uint32_t index = 0; index < count; ++index) {
        const BlendShapeVertex& record = records[index];
        // A record beyond the job's vertices would be written past the end of buffer.
        if (record.vertexIndex >= uint32_t(job.vertexCount))
            continue;
        uint8_t* vertex = buffer + size_t(record.vertexIndex) * size_t(job.sourceStride);
        AddScaled(vertex, record.positionDelta, weight);
        if (normals)
            AddScaled(vertex + job.normalOffset, record.normalDelta, weight);
        if (tangents)
            AddScaled(vertex + job.tangentOffset, record.tangentDelta, weight);
    }
}

// Keeps the weight rules of ApplyFrame but searches the records once per lane instead of walking
// them all. The deltas are added to what the arrays hold, so the caller fills in the undeformed
// values first.
void ApplyFrameAt4(const BlendShapeSet& set, int32_t frameIndex, float weight, const SkinJob& job,
                   const uint32_t (&vertexIndices)[4], float (&positions)[12], float (&normals)[12])
{
    if (!(weight > BlendShapeWeightThreshold))
        return;
    weight = weight < 1.0f ? weight : 1.0f;
    const BlendShapeVertex* records = nullptr;
    uint32_t count = 0;
    if (!FrameRecords(set, frameIndex, records, count))
        return;
    const bool withNormals = job.hasNormals != 0 && set.frames[uint32_t(frameIndex)].hasNormals != 0;
    for (int32_t lane = 0; lane < 4; ++lane) {
        // The first record whose vertex is not below the lane's: records ascend by vertex.
        uint32_t low = 0;
        uint32_t high = count;
        // With records for vertices 2, 5 and 9, a search for 5 narrows to index 1 and matches. A
        // search for 7 ends at index 2, whose vertex 9 differs, so the frame does not move that
        // lane.
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (records[middle].vertexIndex < vertexIndices[lane])
                low = middle + 1;
            else
                high = middle;
        }
        if (low == count || records[low].vertexIndex != vertexIndices[lane])
            continue;
        const BlendShapeVertex& record = records[low];
        positions[lane] += weight * record.positionDelta.x;
        positions[4 + lane] += weight * record.positionDelta.y;
        positions[8 + lane] += weight * record.positionDelta.z;
        if (withNormals) {
            normals[lane] += weight * record.normalDelta.x;
            normals[4 + lane] += weight * record.normalDelta.y;
            normals[8 + lane] += weight * record.normalDelta.z;
        }
    }
}

// Calls apply (frame index, weight) for the frames the channel's weight selects.
template <class Apply>
void ForEachWeightedFrame(const SkinJob& job, Apply&& apply)
{
    // Callers have checked both blend-shape pointers for null. blendShapeWeights needs an entry
    // for each channel visited, up to the smaller of the job's count and the set's.
    const BlendShapeSet& set = *job.blendShapeData;
    const int32_t channels = job.blendShapeCount < int32_t(set.channels.size()) ? job.blendShapeCount
                                                                                 : int32_t(set.channels.size());
    for (int32_t channel = 0; channel < channels; ++channel) {
        const float w = job.blendShapeWeights[channel];
        if (!(w > BlendShapeWeightThreshold))
            continue;
        const BlendShapeChannel& c = set.channels[size_t(channel)];
        // This bounds the channel against frameWeights only; FrameRecords later checks each index
        // against frames.
        if (c.frameIndex < 0 || c.frameCount <= 0 ||
            int64_t(c.frameIndex) + c.frameCount > int64_t(set.frameWeights.Size()))
            continue;
        const float* full = set.frameWeights.Data() + c.frameIndex;
        // Below the first full weight the frame is scaled up from nothing: 25 against a full
        // weight of 50 gives 0.5. A single-frame channel takes this path at any weight, having no
        // second frame to blend with.
        if (w < full[0] || c.frameCount == 1) {
            apply(c.frameIndex, w / full[0]);
            continue;
        }
        const int32_t h = BlendShapes::FindSegment(c.frameCount, full, w);
        // Beyond the last full weight the pair would reach past the channel: the last frame
        // applies in full.
        if (h >= c.frameCount - 1) {
            apply(c.frameIndex + c.frameCount - 1, 1.0f);
            continue;
        }
        // With full weights 50 and 100, a weight of 75 gives t = 0.5 and each frame applies by
        // half. At exactly 50, t is 0: the first frame applies in full and the second falls under
        // the threshold.
        const float t = static_cast<float>((double(w) - full[h]) / (double(full[h + 1]) - full[h]));
        apply(c.frameIndex + h, 1.0f - t);
        apply(c.frameIndex + h + 1, t);
    }
}

}  // namespace

int32_t BlendShapes::FindChannelByName(const BlendShapeSet& set, std::string_view name)
{
    for (size_t index = 0; index < set.channels.size(); ++index) {
        const char* text = set.channels[index].name.Data();
        // A null name has to be passed over before the comparison, which reads text up to its
        // terminator.
        if (text != nullptr && name == text)
            return int32_t(index);
    }
    return -1;
}

// Names that share a hash cannot be told apart here; the earlier channel wins. The hash must come
// from the function MakeChannel uses, Crc32OfCString.
int32_t BlendShapes::FindChannelByHash(const BlendShapeSet& set, uint32_t hash)
{
    for (size_t index = 0; index < set.channels.size(); ++index)
        if (set.channels[index].nameHash == hash)
            return int32_t(index);
    return -1;
}

// The frame range is stored unchecked; ForEachWeightedFrame skips the channel if it does not fit
// the set.
void BlendShapes::MakeChannel(const char* name, int32_t frameIndex, int32_t frameCount, BlendShapeChannel& out)
{
    out.name.Assign(name, Label16);
    out.nameHash = Crc32OfCString(name);
    out.frameIndex = frameIndex;
    out.frameCount = frameCount;
}

bool BlendShapes::AddFrameDeltas(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents,
                                 DynamicArray<BlendShapeVertex>& deltaVertices, BlendShapeFrame& frame,
                                 uint32_t vertexCount)
{
    const uint32_t first = deltaVertices.Size();
    // Room for the worst case, one record per vertex, is reserved before anything is appended, so
    // a failure leaves no partial frame behind.
    if (uint64_t(first) + vertexCount > UINT32_MAX || !deltaVertices.Reserve(first + vertexCount))
        return false;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        const bool normalCounts = normals != nullptr && Counts(normals[vertex]);
        const bool tangentCounts = tangents != nullptr && Counts(tangents[vertex]);
        hasNormals |= normalCounts ? 1 : 0;
        hasTangents |= tangentCounts ? 1 : 0;
        // One counting delta is enough to keep the vertex, and the record then carries all of its
        // deltas, short ones included.
        if (!Counts(positions[vertex]) && !normalCounts && !tangentCounts)
            continue;
        BlendShapeVertex record;
        record.positionDelta = positions[vertex];
        record.normalDelta = normals != nullptr ? normals[vertex] : Vector3f(0, 0, 0);
        record.tangentDelta = tangents != nullptr ? tangents[vertex] : Vector3f(0, 0, 0);
        record.vertexIndex = vertex;
        deltaVertices.PushBack(record);  // within the reserved room
    }
    frame.firstVertex = first;
    frame.vertexCount = deltaVertices.Size() - first;
    frame.hasNormals = hasNormals;
    frame.hasTangents = hasTangents;
    return true;
}

// For full weights 20, 60 and 100, a weight of 60 gives segment 0, 61 gives 1, and 101 gives 2,
// which is no segment but tells the caller that the weight lies past the end.
int32_t BlendShapes::FindSegment(int32_t count, const float* fullWeights, float w)
{
    for (int32_t h = 0; h < count - 1; ++h)
        if (double(w) <= double(fullWeights[h + 1]))
            return h;
    return count - 1;
}

// buffer must hold vertexCount * sourceStride bytes and must not overlap the source. The copy
// comes first because deltas are added in place; without blend shapes the buffer is still a full
// copy.
void ApplyBlendShapes(const SkinJob& job, uint8_t* buffer)
{
    if (buffer == nullptr || job.source == nullptr || job.vertexCount <= 0 || job.sourceStride <= 0)
        return;
    std::memcpy(buffer, job.source, size_t(job.vertexCount) * size_t(job.sourceStride));
    if (job.blendShapeData == nullptr || job.blendShapeWeights == nullptr)
        return;
    ForEachWeightedFrame(job,
                         [&](int32_t frame, float weight) { ApplyFrame(*job.blendShapeData, frame, weight, job, buffer); });
}

void ApplyBlendShapesAt4(const SkinJob& job, const uint32_t (&vertexIndices)[4], float (&positions)[12],
                         float (&normals)[12])
{
    if (job.blendShapeData == nullptr || job.blendShapeWeights == nullptr)
        return;
    ForEachWeightedFrame(job, [&](int32_t frame, float weight) {
        ApplyFrameAt4(*job.blendShapeData, frame, weight, job, vertexIndices, positions, normals);
    });
}
