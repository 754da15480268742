// Mesh combining: the checks of the instance list, the per-channel passes over all instances,
// the joined skin and the triangles of the combined submeshes.

#include "graphics/mesh/mesh_combine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/mesh/mesh.h"
#include "math/matrix3x3.h"

namespace {

// Turns a channel number into its bit in a channel mask: channel 3 gives 8. The survey and
// CombineVertices use these bits to decide which channels the target declares and which passes
// run.
constexpr uint32_t ChannelBit(int32_t channel) { return 1u << channel; }
constexpr int32_t TexCoordSetCount = 4;
// What ClassifyScale treats as no scale and as uniform scale.
constexpr float CombineScaleTolerance = 1e-5f;
// Stands in for the normals of an instance that has none. FillFloats copies as many floats as the
// target channel's dimension, so this array must not be shorter than that dimension; the same
// holds for the tangent fill below.
constexpr float NoNormalFill[3] = {0.0f, 1.0f, 0.0f};
constexpr float NoTangentFill[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr uint8_t OpaqueWhiteByte = 0xFF;

// A null context is reported with instance id 0. Callers pass the mesh the message is about: the
// target for failures of the whole combine, the source mesh for an instance that is left out.
void ReportCombine(const Mesh* context, uint32_t mode, const CoreString& text)
{
    ReportAt(text.c_str(), mode, context != nullptr ? context->GetInstanceId() : 0);
}

// The order is scale x, scale y, offset x, offset y, compared exactly. A value only slightly off
// identity counts as a move, and in SurveyInstances that is enough to add a whole texture
// coordinate channel to the target.
bool IsIdentityScaleOffset(const float (&scaleOffset)[4])
{
    return scaleOffset[0] == 1.0f && scaleOffset[1] == 1.0f && scaleOffset[2] == 0.0f && scaleOffset[3] == 0.0f;
}

// The channel's bytes of vertex firstVertex and its stream stride; {null, 1} without a block or
// the channel.
StridedView GetStridedView(const VertexData& vertexData, int32_t channel, uint32_t firstVertex)
{
    uint8_t* first = vertexData.GetChannelData(channel);
    if (first == nullptr)
        return {nullptr, 1};
    const uint32_t stride = vertexData.GetChannelStride(channel);
    // The product is taken in 64 bits so it cannot wrap. With a stride of 32, vertex 100 starts
    // 3200 bytes after the channel's first element.
    return {first + uint64_t(firstVertex) * stride, stride};
}

// The source's channel into the target's range, converted to the target's format and
// dimension (components the source lacks become 0, a fourth one fillW). False when the source
// has no such channel.
bool ConvertInto(const VertexData& source, int32_t sourceChannel, VertexData& target, int32_t targetChannel,
                 uint32_t firstVertex, float fillW)
{
    // The number of elements written is the source's own vertex count, so the target needs that
    // many vertices from firstVertex on. IsValidCombineInstance ensures this for an extra streams
    // mesh by requiring equal counts.
    const StridedView from = GetStridedView(source, sourceChannel, 0);
    const StridedView to = GetStridedView(target, targetChannel, firstVertex);
    if (from.data == nullptr || to.data == nullptr)
        return false;
    const ChannelInfo& fromInfo = source.channels[sourceChannel];
    const ChannelInfo& toInfo = target.channels[targetChannel];
    if (fromInfo.format == VertexChannelFormat::Float32 && toInfo.format == VertexChannelFormat::Float32) {
        // Float to Float is a copy, padded as the conversion pads.
        const uint32_t copied = std::min(fromInfo.dimension, toInfo.dimension);
        // Two components going into four with fillW 1 turn (u, v) into (u, v, 0, 1). When the
        // target is narrower, the source's extra components are dropped.
        for (uint32_t vertex = 0; vertex < source.vertexCount; ++vertex) {
            float* out = to.At<float>(vertex);
            std::memcpy(out, from.At<float>(vertex), copied * sizeof(float));
            for (uint32_t component = copied; component < toInfo.dimension; ++component)
                out[component] = component == 3 ? fillW : 0.0f;
        }
        return true;
    }
    return ConvertChannel(source.vertexCount, fromInfo.format, from.data, from.stride, fromInfo.dimension,
                          toInfo.format, to.data, to.stride, toInfo.dimension, fillW);
}

void FillFloats(StridedView destination, uint32_t count, const float* values, uint32_t floatsPerElement)
{
    for (uint32_t vertex = 0; vertex < count; ++vertex)
        std::memcpy(destination.At<uint8_t>(vertex), values, floatsPerElement * sizeof(float));
}

// How directions go through an instance's transform: N, and whether the result is
// renormalised (only under non-uniform scale, where N is the inverse transpose).
struct DirectionTransform {
    // The upper 3x3 of the instance's transform, so translation does not affect directions. It is
    // adjusted for scale in MakeDirectionTransform.
    Matrix3x3 matrix;
    bool normalise = false;
};

// Built once per instance and then applied to each of its vertices, so the scale is classified and
// the matrix inverted once and not per vertex.
DirectionTransform MakeDirectionTransform(const Matrix4x4f& transform)
{
    DirectionTransform result;
    result.matrix = Matrix3x3::FromMatrix4x4(transform);
    switch (transform.ClassifyScale(CombineScaleTolerance)) {
    case ScaleClass::NonUniformScale:
        // A singular matrix becomes all zeros, and so does every direction through it.
        (void)result.matrix.InvertTranspose();
        // The inverse transpose keeps normals perpendicular to a stretched surface but changes
        // their length. With scale (2, 1, 1) the direction (0.707, 0.707, 0) becomes (0.354,
        // 0.707, 0), which normalising turns into (0.447, 0.894, 0).
        result.normalise = true;
        break;
    case ScaleClass::UniformScale: {
        // Under uniform scale each column has the same length, so the first one gives the factor.
        // Dividing it out here leaves a matrix that keeps lengths: at scale 2 each element is
        // halved, and no square root per vertex is needed.
        const float length = std::sqrt(transform.data[0] * transform.data[0] + transform.data[1] * transform.data[1] +
                                       transform.data[2] * transform.data[2]);
        for (float& element : result.matrix.data)
            element /= length;
        break;
    }
    case ScaleClass::NoScale: break;
    }
    return result;
}

// The first three floats of each element through the transform, in place.
void TransformDirectionsInPlace(const DirectionTransform& transform, StridedView directions, uint32_t count)
{
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        float* value = directions.At<float>(vertex);
        // The result is held in a local until the end because all three outputs depend on all
        // three inputs. A fourth float, the tangent's sign, is not touched.
        Vector3f result = transform.matrix.MultiplyVector(Vector3f(value[0], value[1], value[2]));
        if (transform.normalise) {
            const float length = std::sqrt(result.x * result.x + result.y * result.y + result.z * result.z);
            // A direction too short to divide by becomes the zero vector. This is also where the
            // all-zero matrix of a singular transform ends up, without a division by zero.
            result = length > MinimumDirectionLength ? Vector3f(result.x / length, result.y / length, result.z / length)
                                                     : Vector3f(0.0f, 0.0f, 0.0f);
        }
        value[0] = result.x;
        value[1] = result.y;
        value[2] = result.z;
    }
}

// What CombineVertices learns of the instances before it lays the target out.
struct CombinedLayout {
    // Summed in 64 bits so that CombineVertices can compare the true total with the vertex limit
    // before narrowing it.
    uint64_t vertexTotal = 0;
    // Starts with Position, so the target has positions even when the instance list is empty.
    // Other bits are added when at least one valid instance, or its extra streams mesh, has the
    // channel.
    uint32_t channelMask = ChannelBit(VertexChannel::Position);
    uint32_t texCoordDimension[TexCoordSetCount] = {};
    // One instance with both weights and bind poses makes the whole result skinned. CombineSkin
    // then gives instances without weights default records.
    bool skinned = false;
    // Counts the bind poses of each valid instance, skinned or not, because CombineSkin advances
    // its bind pose offset by the same amounts.
    uint32_t bindPoseTotal = 0;
};

// Answers 0 when the mesh lacks the set. SurveyInstances relies on this to tell an absent set from
// a present one.
uint32_t TexCoordDimensionOf(const Mesh* source, int32_t set)
{
    const VertexData& vertexData = source->GetVertexData();
    const int32_t channel = VertexChannel::TexCoord0 + set;
    return vertexData.HasChannel(channel) ? vertexData.channels[channel].dimension : 0;
}

CombinedLayout SurveyInstances(const std::vector<MeshCombineInstance>& instances)
{
    CombinedLayout layout;
    for (const MeshCombineInstance& instance : instances) {
        // The same validity test is used by the vertex passes, CombineSkin and
        // AppendInstanceTriangles. Totals and offsets agree only as long as they all skip the same
        // instances.
        if (!IsValidCombineInstance(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        layout.vertexTotal += mesh.GetVertexCount();
        layout.channelMask |= mesh.GetChannelMask();
        if (instance.extraStreamsMesh != nullptr)
            layout.channelMask |= instance.extraStreamsMesh->GetChannelMask();
        uint32_t dimension[TexCoordSetCount];
        for (int32_t set = 0; set < TexCoordSetCount; ++set) {
            const Mesh* source = nullptr;
            // The answer can be ignored because the instance was found valid above, so source is
            // set to the extra streams mesh if it has this set and to the instance's mesh
            // otherwise.
            ChooseChannelSource(VertexChannel::TexCoord0 + set, source, instance);
            dimension[set] = TexCoordDimensionOf(source, set);
        }
        // Lightmap sets missing from a mesh are generated from set 0 when they are to be moved.
        if (dimension[0] != 0 && dimension[1] == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset)) {
            // Without the new bit there would be no channel to hold the moved coordinates. A mesh
            // with only a two-component set 0 and a scale and offset of (0.5, 0.5, 0.5, 0) gets a
            // two-component set 1, where (0.4, 0.6) is later stored as (0.7, 0.3).
            layout.channelMask |= ChannelBit(VertexChannel::TexCoord1);
            dimension[1] = dimension[0];
        }
        if (dimension[0] != 0 && dimension[2] == 0 && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset)) {
            layout.channelMask |= ChannelBit(VertexChannel::TexCoord2);
            dimension[2] = dimension[0];
        }
        for (int32_t set = 0; set < TexCoordSetCount; ++set)
            layout.texCoordDimension[set] = std::max(layout.texCoordDimension[set], dimension[set]);
        const SharedMeshData& data = mesh.GetSharedData();
        if (data.skin.Size() != 0 && data.bindPoses.Size() != 0)
            layout.skinned = true;
        layout.bindPoseTotal += data.bindPoses.Size();
    }
    // A set may be filled from a lower one, so it is at least as wide.
    for (int32_t set = 1; set < TexCoordSetCount; ++set)
        layout.texCoordDimension[set] = std::max(layout.texCoordDimension[set], layout.texCoordDimension[set - 1]);
    return layout;
}

// ---- The per-channel passes ---------------------------------------------------------------------

// Calls visit (instance, the channel's source mesh, the instance's first vertex in the target,
// its vertex count) for each valid instance in order: one pass of a channel.
template <class Visit>
void ForEachInstanceRange(const std::vector<MeshCombineInstance>& instances, int32_t channel, Visit visit)
{
    // Restarts at 0 for each pass. Validity does not depend on the channel, so an instance gets
    // the same range in each pass: two valid instances of 100 and 50 vertices get 0 to 99 and 100
    // to 149.
    uint32_t offset = 0;
    for (const MeshCombineInstance& instance : instances) {
        const Mesh* source = nullptr;
        if (!ChooseChannelSource(channel, source, instance))
            continue;
        // The count comes from the instance's mesh even when the extra streams mesh supplies the
        // channel; a valid instance has the same count in both.
        const uint32_t count = instance.mesh->GetVertexCount();
        visit(instance, *source, offset, count);
        offset += count;
    }
}

void CombinePositions(const std::vector<MeshCombineInstance>& instances, VertexData& target, bool useMatrices)
{
    ForEachInstanceRange(instances, VertexChannel::Position,
                         [&](const MeshCombineInstance& instance, const Mesh& source, uint32_t offset, uint32_t count) {
                             if (!ConvertInto(source.GetVertexData(), VertexChannel::Position, target,
                                              VertexChannel::Position, offset, 1.0f) ||
                                 !useMatrices)
                                 return;
                             const StridedView positions = GetStridedView(target, VertexChannel::Position, offset);
                             // Source and destination are the same memory: the positions were
                             // first copied into the target in its own format and are then
                             // transformed there, so the source mesh is not changed.
                             instance.transform.TransformPointsStrided(positions.data, positions.stride,
                                                                       positions.data, positions.stride, count);
                         });
}

// Normals (three floats) or tangents (four, the fourth kept): the source's, or fill where the
// source has none, then through the instance's direction transform.
void CombineDirections(const std::vector<MeshCombineInstance>& instances, VertexData& target, int32_t channel,
                       const float* fill, bool useMatrices)
{
    const uint32_t floats = target.channels[channel].dimension;
    ForEachInstanceRange(instances, channel,
                         [&](const MeshCombineInstance& instance, const Mesh& source, uint32_t offset, uint32_t count) {
                             // The fill values are not sent through the transform. An instance
                             // without normals gets (0, 1, 0) in the target's space however it is
                             // rotated.
                             const StridedView destination = GetStridedView(target, channel, offset);
                             if (!ConvertInto(source.GetVertexData(), channel, target, channel, offset, 1.0f))
                                 FillFloats(destination, count, fill, floats);
                             else if (useMatrices)
                                 TransformDirectionsInPlace(MakeDirectionTransform(instance.transform), destination,
                                                            count);
                         });
}

void ApplyScaleOffset(StridedView coordinates, uint32_t count, const float (&scaleOffset)[4])
{
    // Reads and writes two floats per element, so the channel must be Float32 with at least two
    // components. CombineVertices declares the sets as Float32, and the caller checks the
    // dimension.
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        float* uv = coordinates.At<float>(vertex);
        uv[0] = uv[0] * scaleOffset[0] + scaleOffset[2];
        uv[1] = uv[1] * scaleOffset[1] + scaleOffset[3];
    }
}

void CombineTexCoordSet(const std::vector<MeshCombineInstance>& instances, VertexData& target, int32_t set)
{
    const int32_t channel = VertexChannel::TexCoord0 + set;
    const uint32_t dimension = target.channels[channel].dimension;
    ForEachInstanceRange(instances, channel,
                         [&](const MeshCombineInstance& instance, const Mesh& source, uint32_t offset, uint32_t count) {
                             // The nearest set at or below this one feeds it; without any the
                             // resize's zeros stay.
                             for (int32_t lower = set; lower >= 0; --lower) {
                                 if (source.GetVertexData().HasChannel(VertexChannel::TexCoord0 + lower)) {
                                     // The conversion also widens: a two-component set 0 feeding a
                                     // three-component set 1 gives (u, v, 0).
                                     ConvertInto(source.GetVertexData(), VertexChannel::TexCoord0 + lower, target,
                                                 channel, offset, 0.0f);
                                     break;
                                 }
                             }
                             const float(*scaleOffset)[4] = set == 1   ? &instance.lightmapScaleOffset
                                                            : set == 2 ? &instance.realtimeLightmapScaleOffset
                                                                       : nullptr;
                             // With a single component the second write would land in whatever
                             // follows the coordinate in the vertex, hence the dimension test.
                             // Sets 0 and 3 have no scale and offset and are copied as they are.
                             if (scaleOffset != nullptr && dimension > 1 && !IsIdentityScaleOffset(*scaleOffset))
                                 ApplyScaleOffset(GetStridedView(target, channel, offset), count, *scaleOffset);
                         });
}

void CombineColors(const std::vector<MeshCombineInstance>& instances, VertexData& target)
{
    // One scratch array serves all instances and is resized to each one's vertex count.
    DynamicArray<ColorRGBA32> colors(LabelTempThread);
    ForEachInstanceRange(instances, VertexChannel::Color,
                         [&](const MeshCombineInstance&, const Mesh& source, uint32_t offset, uint32_t count) {
                             const StridedView destination = GetStridedView(target, VertexChannel::Color, offset);
                             // A failed allocation is treated like a missing channel: the instance
                             // turns opaque white and the pass goes on. White reads the same in
                             // either byte order, so the later exchange of red and blue does not
                             // alter it.
                             if (!source.GetVertexData().HasChannel(VertexChannel::Color) || !colors.Resize(count)) {
                                 for (uint32_t vertex = 0; vertex < count; ++vertex)
                                     std::memset(destination.At<uint8_t>(vertex), OpaqueWhiteByte,
                                                 sizeof(ColorRGBA32));
                                 return;
                             }
                             // Extraction undoes the source's device byte order; the target's is
                             // set afterwards.
                             source.ExtractColors32(colors.Data());
                             CopyToStrided(colors.Data(), count, sizeof(ColorRGBA32), destination);
                         });
}

}  // namespace

// ---- Instances ----------------------------------------------------------------------------------

bool IsValidCombineInstance(const MeshCombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->sharedData == nullptr || mesh->GetVertexData().data == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    const Mesh* extra = instance.extraStreamsMesh;
    // Equal counts matter because ConvertInto writes as many vertices as its source has. An extra
    // mesh of 120 vertices on a mesh of 100 would overwrite the first 20 vertices of the next
    // instance's range.
    return extra == nullptr || (extra->sharedData != nullptr && extra->GetVertexData().data != nullptr &&
                                extra->GetVertexCount() == mesh->GetVertexCount());
}

bool ChooseChannelSource(int32_t channel, const Mesh*& source, const MeshCombineInstance& instance)
{
    // Set before the validity test, so after a false answer source is the instance's mesh, which
    // may be null.
    source = instance.mesh;
    if (!IsValidCombineInstance(instance))
        return false;
    if (instance.extraStreamsMesh != nullptr && instance.extraStreamsMesh->GetVertexData().HasChannel(channel))
        source = instance.extraStreamsMesh;
    return true;
}

// ---- The stages ---------------------------------------------------------------------------------

bool CombineMeshes(const std::vector<MeshCombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices)
{
    // Checked before anything is touched. The other failures below also come before
    // CombineVertices clears the target, so a false answer leaves the target's contents as they
    // were.
    if (target.cpuReadable == 0) {
        ReportCombine(&target, ReportMode::Error,
                      FormatString("Cannot combine into mesh '%s': it is not readable", target.GetName()));
        return false;
    }
    // Only instances that pass go on to the later stages. Without merging, submeshes are numbered
    // by position in this list and not in the caller's: if the second of three instances is left
    // out, the third becomes submesh 1.
    std::vector<MeshCombineInstance> usable;
    usable.reserve(instances.size());
    for (size_t position = 0; position < instances.size(); ++position) {
        const MeshCombineInstance& instance = instances[position];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr) {
            ReportCombine(&target, ReportMode::Warning,
                          FormatString("Combining meshes: instance %zu has no mesh and is left out", position));
            continue;
        }
        // This fails the whole call and is not just skipped, because clearing the target would
        // destroy the vertices that are to be read from it.
        if (mesh == &target) {
            ReportCombine(&target, ReportMode::Error,
                          FormatString("Cannot combine mesh '%s' into itself", target.GetName()));
            return false;
        }
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount()) {
            ReportCombine(mesh, ReportMode::Warning,
                          FormatString("Combining meshes: submesh index %d is out of range for mesh '%s'",
                                       instance.subMeshIndex, mesh->GetName()));
            continue;
        }
        if (mesh->cpuReadable == 0) {
            ReportCombine(mesh, ReportMode::Warning,
                          FormatString("Combining meshes: mesh '%s' is not readable and is left out", mesh->GetName()));
            continue;
        }
        // An empty mesh adds nothing and is dropped without a report. The test stands before the
        // validity check so that such a mesh is not reported for mismatched extra streams.
        if (mesh->GetVertexCount() == 0)
            continue;
        if (!IsValidCombineInstance(instance)) {
            ReportCombine(mesh, ReportMode::Warning,
                          FormatString("Combining meshes: the extra streams of mesh '%s' do not match its vertices",
                                       mesh->GetName()));
            continue;
        }
        usable.push_back(instance);
    }
    // The name is set anew after the target is cleared, so it is copied out of it first.
    const CoreString name(target.GetName());
    if (!CombineVertices(usable, name.c_str(), target, useMatrices))
        return false;
    // The vertices must be in place first, since SetIndices refuses an index that is not below the
    // target's vertex count. The final false makes the base offsets accumulate in list order,
    // matching the ranges the vertices were written to.
    CombineIndices(usable, target, mergeSubMeshes, false);
    // Comes after the indices because the submesh boxes are computed from the positions the
    // indices name.
    target.RecalculateBounds();
    target.ConvertUnsupportedChannelFormats();
    return true;
}

bool CombineVertices(const std::vector<MeshCombineInstance>& instances, const char* name, Mesh& target,
                     bool useMatrices)
{
    // The survey only reads the instances. The size check that follows it is the one way to fail
    // here, and it comes before the target is cleared.
    const CombinedLayout layout = SurveyInstances(instances);
    // Departure: the combined indices are 16-bit, so a larger combination would wrap them.
    if (layout.vertexTotal > MaxMeshVertexCount) {
        ReportCombine(&target, ReportMode::Error,
                      FormatString("Cannot combine %llu vertices into mesh '%s': a mesh holds at most %u",
                                   static_cast<unsigned long long>(layout.vertexTotal), target.GetName(),
                                   MaxMeshVertexCount));
        return false;
    }
    const uint32_t total = uint32_t(layout.vertexTotal);
    ChannelFormatDim formats[VertexChannel::Count];
    std::copy(std::begin(DefaultChannelFormats), std::end(DefaultChannelFormats), formats);
    // Texture coordinates are declared as Float32 whatever the sources use, which lets
    // ApplyScaleOffset work on floats in place. The lower limit of 1 keeps the dimension valid for
    // sets that no instance has.
    for (int32_t set = 0; set < TexCoordSetCount; ++set)
        formats[VertexChannel::TexCoord0 + set] = {VertexChannelFormat::Float32,
                                                   uint8_t(std::max(1u, layout.texCoordDimension[set]))};

    // Drops the old vertices and submeshes before the new layout is set, so no old vertex is
    // carried into the result.
    target.Clear(true);
    // A skinned result is laid out the way skinning reads it, as setting its weights would.
    uint32_t streams[VertexStreamCount];
    if (layout.skinned)
        std::copy(std::begin(DeformableStreamMasks), std::end(DeformableStreamMasks), streams);
    else
        target.GetStreamAssignment(streams);
    // The channel mask is passed a second time as the channels to declare anew. Otherwise a
    // channel kept from the target's old layout could retain a format or dimension other than the
    // one chosen above.
    target.ResizeVertices(total, layout.channelMask, layout.channelMask, formats, streams);
    target.SetName(name);
    // The colour pass writes R, G, B, A order, so a flag left from the target's earlier colours
    // would describe the new bytes wrongly when SwizzleColorsForDevice runs.
    target.flags &= ~MeshFlag::ColorsSwizzled;
    // Taken after the resize, because the resize makes the shared block private and may thereby
    // replace it. A reference taken earlier could point at a block that another holder keeps.
    SharedMeshData& data = *target.sharedData;
    if (layout.skinned) {
        data.skin.Resize(0);
        data.skin.ResizeZeroFilled(total, data.skin.Label());
        // These sizes are what CombineSkin fills. It does not grow the arrays and stops at an
        // instance that would pass their end.
        data.bindPoses.Resize(layout.bindPoseTotal);
        target.bonePathHashes.Resize(layout.bindPoseTotal);
    }

    VertexData& vertexData = data.vertexData;
    CombinePositions(instances, vertexData, useMatrices);
    if ((layout.channelMask & ChannelBit(VertexChannel::Normal)) != 0)
        CombineDirections(instances, vertexData, VertexChannel::Normal, NoNormalFill, useMatrices);
    if ((layout.channelMask & ChannelBit(VertexChannel::Tangent)) != 0)
        CombineDirections(instances, vertexData, VertexChannel::Tangent, NoTangentFill, useMatrices);
    for (int32_t set = 0; set < TexCoordSetCount; ++set)
        if ((layout.channelMask & ChannelBit(VertexChannel::TexCoord0 + set)) != 0)
            CombineTexCoordSet(instances, vertexData, set);
    if ((layout.channelMask & ChannelBit(VertexChannel::Color)) != 0) {
        CombineColors(instances, vertexData);
        // Done once over the finished target and not per instance, since the flag covers the
        // mesh's colours as a whole.
        target.SwizzleColorsForDevice(true);
    }
    if (layout.skinned)
        CombineSkin(instances, target);
    // Sets only the bit, so the next upload refills the vertex streams. No message to the mesh's
    // users is sent at this point.
    target.flags |= MeshFlag::VerticesDirty;
    return true;
}

// Joins the skins by appending: each instance keeps its own copy of its bind poses, and bones that
// several instances share are not merged. Two instances of a mesh with 20 bind poses give 40.
void CombineSkin(const std::vector<MeshCombineInstance>& instances, Mesh& target)
{
    SharedMeshData& data = *target.sharedData;
    uint32_t vertexOffset = 0;
    uint32_t bindPoseOffset = 0;
    bool first = true;
    for (const MeshCombineInstance& instance : instances) {
        if (!IsValidCombineInstance(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const SharedMeshData& source = mesh.GetSharedData();
        const uint32_t vertexCount = mesh.GetVertexCount();
        const uint32_t bindPoseCount = source.bindPoses.Size();
        // CombineVertices sized the target's arrays; a caller's own sizes are never passed.
        if (uint64_t(vertexOffset) + vertexCount > data.skin.Size() ||
            uint64_t(bindPoseOffset) + bindPoseCount > data.bindPoses.Size() ||
            uint64_t(bindPoseOffset) + bindPoseCount > target.bonePathHashes.Size())
            break;
        BoneWeights4* weights = data.skin.Data() + vertexOffset;
        // Weights are used only when there is one record per vertex. Any other size, including
        // none, gives the instance default records.
        if (source.skin.Size() == vertexCount) {
            for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
                weights[vertex] = source.skin[vertex];
                // Bone indices are relative to their own mesh's bind poses, so they move by the
                // number of bind poses already placed. After an instance with 20 of them, bone 3
                // of the next one becomes 23.
                for (int32_t& bone : weights[vertex].boneIndex)
                    bone += int32_t(bindPoseOffset);
            }
        } else {
            std::fill(weights, weights + vertexCount, BoneWeights4{});
        }
        if (bindPoseCount != 0)
            std::copy(source.bindPoses.begin(), source.bindPoses.end(), data.bindPoses.Data() + bindPoseOffset);
        uint32_t* hashes = target.bonePathHashes.Data() + bindPoseOffset;
        // Hashes are copied only when they pair up one to one with the bind poses; otherwise zeros
        // keep the later instances' hashes aligned with their own bind poses.
        if (mesh.bonePathHashes.Size() == bindPoseCount)
            std::copy(mesh.bonePathHashes.begin(), mesh.bonePathHashes.end(), hashes);
        else
            std::fill(hashes, hashes + bindPoseCount, 0u);
        // The result has a single root bone, taken from the first valid instance; the roots of
        // later ones are not used.
        if (first)
            target.rootBonePathHash = mesh.rootBonePathHash;
        first = false;
        vertexOffset += vertexCount;
        bindPoseOffset += bindPoseCount;
    }
    // The bone boxes, the largest bone index and the skin buffers were derived from the previous
    // skin, so they are dropped once the new one is complete.
    target.ClearSkinningCaches();
}

// Turns the instances' submeshes into triangle lists, either joined in one submesh or as one
// submesh per list entry. The target must already hold the combined vertices, because the options
// leave SetIndices' range check on.
void CombineIndices(const std::vector<MeshCombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                    bool usePresetOffsets)
{
    DynamicArray<uint16_t> indices(LabelNewDelete);
    DynamicArray<uint32_t> scratch(LabelTempThread);
    uint32_t runningOffset = 0;
    const uint32_t options = Mesh::SetIndicesOptions::Indices16;
    if (mergeSubMeshes) {
        target.SetSubMeshCount(1, true);
        for (const MeshCombineInstance& instance : instances)
            if (instance.mesh != nullptr)
                AppendInstanceTriangles(scratch, instance, usePresetOffsets, runningOffset, indices);
        target.SetIndices(indices.Data(), indices.Size(), 0, MeshTopology::Triangles, options);
        return;
    }
    // One submesh per entry, including entries without a mesh, so that submesh numbers equal list
    // positions. An entry that yields no triangles leaves its submesh empty.
    target.SetSubMeshCount(uint32_t(instances.size()), true);
    for (size_t position = 0; position < instances.size(); ++position) {
        if (instances[position].mesh == nullptr)
            continue;
        // Emptied for each entry because AppendInstanceTriangles adds at the end; the returned
        // count then equals the array's size. The running offset is kept across entries, since all
        // submeshes share one vertex array.
        indices.Resize(0);
        const uint32_t count =
            AppendInstanceTriangles(scratch, instances[position], usePresetOffsets, runningOffset, indices);
        target.SetIndices(indices.Data(), count, uint32_t(position), MeshTopology::Triangles, options);
    }
}

uint32_t AppendInstanceTriangles(DynamicArray<uint32_t>& scratch, const MeshCombineInstance& instance,
                                 bool usePresetOffsets, uint32_t& runningOffset, DynamicArray<uint16_t>& out)
{
    scratch.Resize(0);
    if (!IsValidCombineInstance(instance))
        return 0;
    const Mesh& mesh = *instance.mesh;
    // A negative preset offset counts as 0. The base is 64 bits wide so that adding the largest
    // index below cannot wrap.
    const uint64_t base = usePresetOffsets ? uint64_t(uint32_t(std::max(instance.vertexOffset, 0))) : runningOffset;
    // Advanced before any of the later exits: the instance's vertices are in the target even if
    // its triangles are left out, and the next instance's base must still skip them. An invalid
    // instance has no vertices there and returned earlier.
    runningOffset += mesh.GetVertexCount();
    mesh.GetTriangles(scratch, uint32_t(instance.subMeshIndex));
    const uint32_t count = scratch.Size();
    uint32_t largest = 0;
    for (uint32_t value : scratch)
        largest = std::max(largest, value);
    // Checked before the output grows, so an instance is appended whole or not at all. With base
    // 65000 and largest index 600 the sum 65600 does not fit 16 bits, and the cast below would
    // wrap it to 64.
    if (count != 0 && base + largest > MaxMeshVertexCount) {
        ReportCombine(&mesh, ReportMode::Error,
                      FormatString("Combining meshes: the indices of mesh '%s' at vertex %llu pass the 16-bit limit "
                                   "and are left out",
                                   mesh.GetName(), static_cast<unsigned long long>(base)));
        return 0;
    }
    const uint32_t start = out.Size();
    if (!out.Resize(start + count))
        return 0;
    // A mirroring transform turns the faces inside out unless their order is reversed; this
    // holds whether or not the vertices themselves were transformed.
    const Matrix4x4f& m = instance.transform;
    // The determinant of the upper 3x3, whose sign is negative when the transform mirrors. A scale
    // of (-1, 1, 1) gives -1; two mirrored axes give a positive value and need no reversal.
    const float determinant = m.data[0] * (m.data[5] * m.data[10] - m.data[6] * m.data[9]) -
                              m.data[4] * (m.data[1] * m.data[10] - m.data[2] * m.data[9]) +
                              m.data[8] * (m.data[1] * m.data[6] - m.data[2] * m.data[5]);
    for (uint32_t index = 0; index < count; ++index) {
        // Reading the whole list backwards flips each triangle and keeps its three indices
        // together, because the count is a multiple of three. The list 0, 1, 2, 3, 4, 5 becomes 5,
        // 4, 3 and 2, 1, 0, so the order of the triangles is reversed as well.
        const uint32_t value = determinant >= 0.0f ? scratch[index] : scratch[count - 1 - index];
        out[start + index] = uint16_t(base + value);
    }
    return count;
}
