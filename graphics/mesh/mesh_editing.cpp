// The mesh's editing: change tracking, the vertex channel setters and readers, the colour byte
// order, the bounds, the channel views and the physics shapes.

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "objects/message_sending.h"

namespace {

// One bit per channel, at the channel's number, so masks combine by OR. Positions get their own
// constant because they decide the collision shapes and bone bounds, colours because their byte
// order is tracked by a flag.
constexpr uint32_t PositionBit = 1u << VertexChannel::Position;
constexpr uint32_t ColorBit = 1u << VertexChannel::Color;

// Indexed by channel number for SetChannel's error text, so the order here must follow the
// VertexChannel numbering, where tangents come after the four texture sets.
const char* const ChannelNames[VertexChannel::Count] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

// A plain function whose address fits the converter argument of ConvertStrided. The same swap is
// used to apply the device order and to undo it, so running it twice must give the original word
// back.
uint32_t SwapRedBlueValue(uint32_t color) { return SwapRedBlue(color); }

void SwapAllColors(VertexData& vertexData, uint32_t vertexCount)
{
    // Source and destination are the same view, so the swap happens in place. An invalid view
    // turns the count into 0 and nothing is touched; callers must unshare the vertex data first
    // and update ColorsSwizzled themselves.
    const StridedView colors = GetChannelView(vertexData, VertexChannel::Color, VertexChannelFormat::UNorm8, 4);
    ConvertStrided(colors, colors.IsValid() ? vertexCount : 0, colors, &SwapRedBlueValue);
}

// The channel of every vertex converted into a caller array of the vertex count in form.
void ExtractChannel(const VertexData& source, int32_t channel, void* out, ChannelFormatDim form)
{
    // The caller's array is dressed up as a vertex block with a single channel, which lets the
    // ordinary channel copy do the format conversion. The array must hold source.vertexCount
    // elements of the given form.
    VertexData wrapped;
    wrapped.WrapSingleChannel(out, source.vertexCount, channel, form);
    VertexData::CopyChannels(source.vertexCount, 1u << channel, source, wrapped);
}

}  // namespace

// ---- Change tracking --------------------------------------------------------------------------

void Mesh::SetDirtyFlags(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        flags |= MeshFlag::VerticesDirty;
    if (indicesChanged)
        flags |= MeshFlag::IndicesDirty;
    // Collision shapes and bone bounds are derived from positions and triangles alone, so a change
    // of colours or texture coordinates keeps them.
    if ((channelMask & PositionBit) != 0 || indicesChanged) {
        physicsShapes.MarkOutdated();
        boneBounds.ClearAndFree();
    }
    // Sent last, so a handler that queries the mesh already finds the flags set and the derived
    // data dropped. It goes out even for an empty mask with unchanged indices.
    NotifyUsers(MeshModifiedMessage);
}

// Walks a circular list whose head is the member itself: the walk ends on returning to the head,
// or on null. The successor is read before delivery, so it must still be linked when the handler
// returns.
void Mesh::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data = MessageData::Pointer(&typeRecord, this);
    for (ListNode* node = users.Next(); node != &users && node != nullptr;) {
        // A handler may unlink its own node.
        ListNode* next = node->Next();
        DeliverMessageToObject(static_cast<MeshUserNode*>(node)->owner, message, &data);
        node = next;
    }
}

// Users hear of new bounds through a message, and after them the listeners through a direct call.
// The code that changes the bounds must store the new box before calling this.
void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(MeshBoundsChangedMessage);
    for (ListNode* node = listeners.Next(); node != &listeners && node != nullptr;) {
        ListNode* next = node->Next();
        static_cast<MeshListenerNode*>(node)->listener->BoundsChanged();
        node = next;
    }
}

// The caller's own node is linked into the list, so it has to outlive its membership.
void Mesh::AddUser(MeshUserNode& node) { ListNode::Append(users, node); }

void Mesh::AddListener(MeshListenerNode& node) { ListNode::Append(listeners, node); }

// ---- Views and extraction -----------------------------------------------------------------------

StridedView Mesh::GetPositionView() const
{
    return GetChannelView(GetVertexData(), VertexChannel::Position, VertexChannelFormat::Float32, 3);
}

StridedView Mesh::GetNormalView() const
{
    return GetChannelView(GetVertexData(), VertexChannel::Normal, VertexChannelFormat::Float32, 3);
}

StridedView Mesh::GetTangentView() const
{
    return GetChannelView(GetVertexData(), VertexChannel::Tangent, VertexChannelFormat::Float32, 4);
}

StridedView Mesh::GetColor32View() const
{
    return GetChannelView(GetVertexData(), VertexChannel::Color, VertexChannelFormat::UNorm8, 4);
}

StridedView Mesh::GetColorView() const
{
    return GetChannelView(GetVertexData(), VertexChannel::Color, VertexChannelFormat::Float32, 4);
}

StridedView Mesh::GetTexCoordView(uint32_t set) const
{
    // Sets run from 0 to 3 and occupy consecutive channels, so set 2 is TexCoord0 + 2. The view
    // asks for two floats per vertex; ExtractTexCoords serves other dimensions.
    if (set > 3)
        return {};
    return GetChannelView(GetVertexData(), VertexChannel::TexCoord0 + int32_t(set), VertexChannelFormat::Float32, 2);
}

void Mesh::ExtractPositions(Vector3f* out) const
{
    const uint32_t count = GetVertexCount();
    if (out == nullptr || count == 0)
        return;
    // Cleared first, so whatever the conversion does not write reads as zero rather than as the
    // caller's old memory.
    std::memset(static_cast<void*>(out), 0, size_t(count) * sizeof(Vector3f));
    ExtractChannel(GetVertexData(), VertexChannel::Position, out, {VertexChannelFormat::Float32, 3});
}

void Mesh::ExtractTexCoords(uint32_t set, float* out, uint32_t dimension) const
{
    const uint32_t count = GetVertexCount();
    if (out == nullptr || count == 0 || set > 3 || dimension == 0 || dimension > 4)
        return;
    // The output is tightly packed: 10 vertices at dimension 3 take 10 * 3 * 4 = 120 bytes, which
    // the caller must provide.
    std::memset(out, 0, size_t(count) * dimension * sizeof(float));
    ExtractChannel(GetVertexData(), VertexChannel::TexCoord0 + int32_t(set), out,
                   {VertexChannelFormat::Float32, uint8_t(dimension)});
}

// Writes into the block as it stands, without unsharing it. A caller has to unshare first, as
// SetVertices does.
void Mesh::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t mask)
{
    sharedData->vertexData.FillChannelDefaults(firstVertex, count, mask);
}

// Tells whether each bone index in the skin lies in 0 to boneCount - 1, scanning once and
// remembering the outcome in maxBoneIndex: -1 means not scanned yet, -2 means a negative index was
// found, and anything else is the largest index. With a largest index of 5 the answer is false for
// 5 bones and true for 6.
bool Mesh::SkinBoneIndicesBelow(uint32_t boneCount)
{
    if (maxBoneIndex == -2)
        return false;
    if (maxBoneIndex != -1)
        return uint32_t(maxBoneIndex) < boneCount;
    // Stored before the scan so that the early return on a negative index leaves the failure
    // remembered.
    maxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneWeights4& record : sharedData->skin)
        for (int32_t bone : record.boneIndex) {
            if (bone < 0)
                return false;
            largest = std::max(largest, bone);
        }
    // An empty skin ends up with 0 here, so it passes for any bone count of at least 1.
    maxBoneIndex = largest;
    return uint32_t(largest) < boneCount;
}

// ---- Vertex channels ----------------------------------------------------------------------------

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t forceChannels,
                          const ChannelFormatDim (&formats)[VertexChannel::Count],
                          const uint32_t (&streamMasks)[VertexStreamCount])
{
    ResizeVertexBlock(count, channels, forceChannels, formats, streamMasks, VertexData::NewVertices::Zeroed);
}

// Like ResizeVertices, but added vertices are not cleared, so the caller must write every channel
// of them before anything reads them.
void Mesh::ResizeVerticesUnwritten(uint32_t count, uint32_t channels)
{
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    ResizeVertexBlock(count, channels, 0, DefaultChannelFormats, streams, VertexData::NewVertices::Unwritten);
}

void Mesh::ResizeVertexBlock(uint32_t count, uint32_t channels, uint32_t forceChannels,
                             const ChannelFormatDim (&formats)[VertexChannel::Count],
                             const uint32_t (&streamMasks)[VertexStreamCount], VertexData::NewVertices fill)
{
    // The requested mask is compared with the present one. With positions and normals present
    // (binary 011) and positions and colours wanted (101), remove is 010 and add is 100. A forced
    // channel joins add even when it is present, which is how it takes a new format; other present
    // channels are not in add.
    const uint32_t present = GetVertexData().channelMask;
    const uint32_t remove = present & ~channels;
    const uint32_t add = (channels & ~present) | forceChannels;
    if (count == GetVertexCount() && add == 0 && remove == 0)
        return;
    // The early return above keeps a request that changes nothing from unsharing the block or
    // marking it dirty.
    UnshareVertexData();
    // Colours about to take another format go back to their own byte order first.
    const bool colorLeavesUNorm8 = (present & forceChannels & ColorBit) != 0 &&
                                   formats[VertexChannel::Color].format != VertexChannelFormat::UNorm8;
    // This has to precede the resize: the swap works on four UNorm8 bytes, which are gone once the
    // colours are converted, and a flag left set would then describe an order the new data does
    // not have.
    if (colorLeavesUNorm8 && (flags & MeshFlag::ColorsSwizzled) != 0) {
        SwapAllColors(sharedData->vertexData, GetVertexCount());
        flags &= ~MeshFlag::ColorsSwizzled;
    }
    sharedData->vertexData.Resize(count, add, remove, streamMasks, formats, fill);
    // A skin holds one record per vertex, so it follows the vertex count, with zeroed records for
    // added vertices. A mesh without a skin stays without one.
    if (sharedData->skin.Size() != 0)
        sharedData->skin.ResizeZeroFilled(count, sharedData->skin.Label());
    // Only the flag is set here. Notifying users and marking the physics shapes is left to the
    // caller, once the contents are written.
    flags |= MeshFlag::VerticesDirty;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels)
{
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    ResizeVertices(count, channels, 0, DefaultChannelFormats, streams);
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channels, uint32_t forceChannels,
                          const ChannelFormatDim (&formats)[VertexChannel::Count])
{
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    ResizeVertices(count, channels, forceChannels, formats, streams);
}

void Mesh::RemoveChannel(int32_t channel)
{
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    sharedData->vertexData.Resize(GetVertexCount(), 0, 1u << channel, streams, DefaultChannelFormats);
}

bool Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    // Refused before anything is written, so the mesh keeps its old vertices.
    if (count > MaxMeshVertexCount) {
        ReportAt(FormatString("Mesh '%s': a mesh may not have more than %u vertices (%u given)", GetName(),
                              MaxMeshVertexCount, count)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    const uint32_t oldCount = GetVertexCount();
    const DynamicArray<uint8_t>& indexBytes = sharedData->indexBytes;
    // Only a shrinking array can strand existing triangles. Going from 4 vertices to 3, an index
    // of 3 is refused while 2 passes. The check runs before the first write, so a refusal leaves
    // the mesh unchanged.
    if (count < oldCount && indexBytes.Size() >= 2) {
        const uint32_t indexCount = indexBytes.Size() / 2;
        for (uint32_t index = 0; index < indexCount; ++index) {
            uint16_t value;
            std::memcpy(&value, indexBytes.Data() + 2 * index, 2);
            if (value >= count) {
                ReportAt(FormatString("Mesh '%s': the new vertex array of %u vertices is too small for the indices "
                                      "that reference it (index %u)",
                                      GetName(), count, uint32_t(value))
                             .c_str(),
                         ReportMode::Error, GetInstanceId());
                return false;
            }
        }
    }
    UnshareVertexData();
    if (count != oldCount) {
        const uint32_t mask = GetVertexData().channelMask;
        ResizeVertices(count, mask | PositionBit, 0, DefaultChannelFormats);
        // The resize leaves added vertices zeroed, so the other channels receive their defaults:
        // growing from 4 to 6 fills vertices 4 and 5. Positions are left out because all of them
        // are copied below, and a mesh that had no vertices gets no defaults.
        if (oldCount != 0 && oldCount < count && (mask & ~PositionBit) != 0)
            FillChannelDefaults(oldCount, count - oldCount, mask & ~PositionBit);
    }
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    // Needed when the count did not change, since the branch above is then skipped: it makes sure
    // the position channel exists as three floats before the copy.
    sharedData->vertexData.Resize(count, PositionBit, 0, streams, DefaultChannelFormats);
    // The view is fetched only now because the resizes above may have moved the block.
    CopyToStrided(positions, count, sizeof(Vector3f), GetPositionView());
    // The same steps as SetDirtyFlags with the position bit, with the notification last so that
    // users see the new positions.
    flags |= MeshFlag::VerticesDirty;
    physicsShapes.MarkOutdated();
    boneBounds.ClearAndFree();
    NotifyUsers(MeshModifiedMessage);
    // With an equal count the stored bounds stay as they were, even if the points moved, until
    // they are recomputed or set.
    if (count != oldCount)
        RecalculateBounds();
    return true;
}

// Shared by the setters of all channels except positions. A null or empty array removes the
// channel, a count other than the vertex count is refused, and otherwise the channel is given the
// requested format and filled. elementBytes is the distance between elements in the caller's
// array.
bool Mesh::SetChannel(int32_t channel, const void* values, uint32_t count, ChannelFormatDim form, uint32_t elementBytes,
                      bool swapColorBytes)
{
    UnshareVertexData();
    const uint32_t bit = 1u << channel;
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    if (values == nullptr || count == 0) {
        sharedData->vertexData.Resize(GetVertexCount(), 0, bit, streams, DefaultChannelFormats);
        // The flag describes the bytes of the colour channel, so it must not survive them.
        if (channel == VertexChannel::Color)
            flags &= ~MeshFlag::ColorsSwizzled;
        flags |= MeshFlag::VerticesDirty;
        NotifyUsers(MeshModifiedMessage);
        return true;
    }
    if (count != GetVertexCount()) {
        ReportAt(FormatString("Mesh.%s is out of bounds: the supplied array needs to be the same size as the "
                              "Mesh.vertices array (%u given, %u vertices)",
                              ChannelNames[channel], count, GetVertexCount())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Start from the defaults and replace one entry; bit is the only channel the resize adds, so
    // only that entry counts.
    ChannelFormatDim formats[VertexChannel::Count];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    formats[channel] = form;
    sharedData->vertexData.Resize(GetVertexCount(), bit, 0, streams, formats);
    // The view uses the form the channel has just been given, so the values can be copied byte for
    // byte without conversion.
    const StridedView view = GetChannelView(GetVertexData(), channel, form.format, form.dimension);
    CopyToStrided(values, count, elementBytes, view);
    // Swapped after the copy, in the mesh's own memory, so the caller's array keeps its order.
    if (swapColorBytes)
        ConvertStrided(view, view.IsValid() ? count : 0, view, &SwapRedBlueValue);
    SetDirtyFlags(bit, false);
    return true;
}

bool Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    return SetChannel(VertexChannel::Normal, normals, count, {VertexChannelFormat::Float32, 3}, sizeof(Vector3f),
                      false);
}

bool Mesh::SetTangents(const float* tangents, uint32_t count)
{
    return SetChannel(VertexChannel::Tangent, tangents, count, {VertexChannelFormat::Float32, 4}, 16, false);
}

bool Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    // Devices that need swapped colours get them swapped at upload into the mesh, with
    // ColorsSwizzled recording it so that the readers can undo it.
    const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
    // The same conditions under which SetChannel accepts the array. A call refused for its count
    // thus leaves the flag matching the old bytes, and the removal case is cleared inside
    // SetChannel.
    if (colors != nullptr && count != 0 && count == GetVertexCount()) {
        if (swapped)
            flags |= MeshFlag::ColorsSwizzled;
        else
            flags &= ~MeshFlag::ColorsSwizzled;
    }
    return SetChannel(VertexChannel::Color, colors, count, DefaultChannelFormats[VertexChannel::Color],
                      sizeof(ColorRGBA32), swapped);
}

bool Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    // Float colours are stored in their own order on every device, so an accepted array ends any
    // swapped state.
    if (colors != nullptr && count != 0 && count == GetVertexCount())
        flags &= ~MeshFlag::ColorsSwizzled;
    return SetChannel(VertexChannel::Color, colors, count, {VertexChannelFormat::Float32, 4}, sizeof(ColorRGBAf),
                      false);
}

bool Mesh::SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count)
{
    // The dimension also sets the packing of the source: dimension 3 means 12 bytes per vertex.
    if (set > 3 || dimension < 1 || dimension > 4)
        return false;
    return SetChannel(VertexChannel::TexCoord0 + int32_t(set), values, count,
                      {VertexChannelFormat::Float32, uint8_t(dimension)}, dimension * 4, false);
}

void Mesh::ExtractColors32(ColorRGBA32* out) const
{
    const uint32_t count = GetVertexCount();
    if (out == nullptr || count == 0)
        return;
    // Four-byte colours are copied directly, undoing the device swap where the flag is set, so
    // callers get the same order on every device. Colours in another form go through the general
    // conversion below.
    const StridedView colors = GetColor32View();
    if (colors.IsValid()) {
        const bool swapped = (flags & MeshFlag::ColorsSwizzled) != 0;
        ConvertStrided(colors, count, StridedView{reinterpret_cast<uint8_t*>(out), 4},
                       swapped ? &SwapRedBlueValue : nullptr);
        return;
    }
    ExtractChannel(GetVertexData(), VertexChannel::Color, out, {VertexChannelFormat::UNorm8, 4});
}

void Mesh::ExtractColors(ColorRGBAf* out) const
{
    const uint32_t count = GetVertexCount();
    if (out == nullptr || count == 0)
        return;
    const StridedView colors = GetColor32View();
    if (colors.IsValid()) {
        const bool swapped = (flags & MeshFlag::ColorsSwizzled) != 0;
        for (uint32_t vertex = 0; vertex < count; ++vertex) {
            // Each colour is handled as a single word, so the red and blue swap can be undone
            // before it is widened to floats.
            uint32_t word;
            std::memcpy(&word, colors.At<uint8_t>(vertex), 4);
            out[vertex] = Color32ToColorRGBAfConverted(word, swapped ? &SwapRedBlueValue : nullptr);
        }
        return;
    }
    ExtractChannel(GetVertexData(), VertexChannel::Color, out, {VertexChannelFormat::Float32, 4});
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareVertexData();
    // A cleared mesh keeps one default submesh rather than none.
    SubMesh first;
    first.InitDefault();
    sharedData->subMeshes.Resize(0);
    sharedData->subMeshes.PushBack(first);
    blendShapes.Clear();
    sharedData->indexBytes.Resize(0);
    // Read before the vertex data is emptied or swapped out, because the final SetDirtyFlags has
    // to report the channels that were there.
    const uint32_t maskBefore = GetVertexData().channelMask;
    if (GetVertexCount() != 0) {
        if (keepVertexLayout) {
            // The channels stay in place with zero vertices, so a later refill finds the same
            // channel mask.
            ResizeVertices(0, maskBefore, 0, DefaultChannelFormats);
        } else {
            // The old vertex data leaves with the temporary, which frees its block.
            VertexData fresh;
            sharedData->vertexData.Swap(fresh);
        }
        flags |= MeshFlag::VerticesDirty;
    }
    if (sharedData->skin.Size() != 0)
        sharedData->skin.ClearAndFree();
    flags &= ~MeshFlag::ColorsSwizzled;
    ClearSkinningCaches();
    // Indices are always reported as changed, so the physics shapes and bone bounds are dropped
    // and users notified even if the mesh was already empty.
    SetDirtyFlags(maskBefore, true);
}

// Takes over the source's vertices with the matrix applied to positions, normals and tangents,
// then its triangles, submeshes and skin. The source may be this mesh: the transforms then run in
// place and the copying steps are skipped.
void Mesh::CopyTransformedFrom(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareVertexData();
    const VertexData& from = source.GetVertexData();
    const uint32_t mask = from.channelMask;
    const uint32_t count = from.vertexCount;
    ChannelFormatDim formats[VertexChannel::Count];
    uint32_t streams[VertexStreamCount];
    from.GetChannelFormats(formats);
    from.GetStreamMasks(streams);
    // Matches the layout to the source exactly, also dropping channels the source lacks. Equal
    // formats on both sides are what lets the transforms and the copy pair up channel by channel.
    if (&source != this)
        sharedData->vertexData.Resize(count, mask, ~mask & VertexChannel::AllMask, streams, formats);
    VertexData& to = sharedData->vertexData;

    // Directions need Float views on both sides; a channel in another format is copied as it is.
    uint32_t copied = mask & ~(PositionBit | (1u << VertexChannel::Normal) | (1u << VertexChannel::Tangent));
    const StridedView sourcePositions = source.GetPositionView();
    const StridedView positions = GetPositionView();
    if (sourcePositions.IsValid() && positions.IsValid())
        matrix.TransformPointsStrided(sourcePositions.data, sourcePositions.stride, positions.data, positions.stride,
                                      count);
    else
        copied |= mask & PositionBit;
    // Normals need the inverse transpose to stay perpendicular. Scaling x by 2 turns the surface
    // direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) must become (0.5, 1, 0), whose
    // dot product with it is 1 - 1 = 0.
    Matrix3x3 normalMatrix = Matrix3x3::FromMatrix4x4(matrix);
    // A singular matrix gives zero normals, which the transform turns into zero vectors.
    (void)normalMatrix.InvertTranspose();
    const StridedView sourceNormals = source.GetNormalView();
    const StridedView normals = GetNormalView();
    if (sourceNormals.IsValid() && normals.IsValid())
        TransformNormals(normalMatrix, sourceNormals, count, normals);
    else
        copied |= mask & (1u << VertexChannel::Normal);
    const StridedView sourceTangents = source.GetTangentView();
    const StridedView tangents = GetTangentView();
    // Tangents lie in the surface, so they follow the matrix itself and not its inverse transpose.
    if (sourceTangents.IsValid() && tangents.IsValid())
        TransformTangents(Matrix3x3::FromMatrix4x4(matrix), sourceTangents, count, tangents);
    else
        copied |= mask & (1u << VertexChannel::Tangent);
    if (&source != this) {
        VertexData::CopyChannels(count, copied, from, to);
        sharedData->indexBytes.Resize(0);
        if (sharedData->indexBytes.Resize(source.sharedData->indexBytes.Size()) &&
            source.sharedData->indexBytes.Size() != 0)
            std::memcpy(sharedData->indexBytes.Data(), source.sharedData->indexBytes.Data(),
                        source.sharedData->indexBytes.Size());
        sharedData->subMeshes.Resize(0);
        if (sharedData->subMeshes.Resize(source.sharedData->subMeshes.Size()) &&
            source.sharedData->subMeshes.Size() != 0)
            std::memcpy(static_cast<void*>(sharedData->subMeshes.Data()), source.sharedData->subMeshes.Data(),
                        sizeof(SubMesh) * source.sharedData->subMeshes.Size());
        // If both meshes still hold the same shared data, emptying the skin would destroy the very
        // records about to be copied.
        if (sharedData != source.sharedData) {
            const DynamicArray<BoneWeights4>& skin = source.sharedData->skin;
            sharedData->skin.Resize(0);
            if (sharedData->skin.Resize(skin.Size()) && skin.Size() != 0)
                std::memcpy(static_cast<void*>(sharedData->skin.Data()), skin.Data(),
                            sizeof(BoneWeights4) * skin.Size());
        }
    }
    // Colour bytes are copied without reordering, so the flag describing their order has to come
    // along with them.
    flags = (flags & ~MeshFlag::ColorsSwizzled) | (source.flags & MeshFlag::ColorsSwizzled);
    meshBounds = source.meshBounds;
    physicsShapes.MarkOutdated();
    SetDirtyFlags(mask, true);
    // Values derived from the previous skin no longer apply once the records are replaced.
    ClearSkinningCaches();
}

// Brings the colours into the order the device wants and records it. The bytes are swapped only
// when the wanted and held states differ, so a second call changes nothing. Without convertData
// just the flag moves, and the caller answers for the bytes already being in that order.
void Mesh::SwizzleColorsForDevice(bool convertData)
{
    const bool wanted = GetGraphicsCaps().needsSwappedVertexColors != 0;
    // Byte order has a meaning only for UNorm8 colours; with no colours, or colours in another
    // format, the flag is cleared.
    if (!GetColor32View().IsValid() && !(GetVertexData().HasChannel(VertexChannel::Color) &&
                                         GetVertexData().channels[VertexChannel::Color].format ==
                                             VertexChannelFormat::UNorm8)) {
        flags &= ~MeshFlag::ColorsSwizzled;
        return;
    }
    const bool held = (flags & MeshFlag::ColorsSwizzled) != 0;
    if (wanted != held && convertData) {
        UnshareVertexData();
        SwapAllColors(sharedData->vertexData, GetVertexCount());
    }
    flags = wanted ? (flags | MeshFlag::ColorsSwizzled) : (flags & ~MeshFlag::ColorsSwizzled);
}

void Mesh::RestoreColorOrder(bool convertData)
{
    // Returning early keeps a repeated call from swapping the colours away from their own order
    // again.
    if ((flags & MeshFlag::ColorsSwizzled) == 0)
        return;
    if (convertData) {
        UnshareVertexData();
        SwapAllColors(sharedData->vertexData, GetVertexCount());
    }
    flags &= ~MeshFlag::ColorsSwizzled;
}

void Mesh::ConvertUnsupportedChannelFormats()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const VertexData& vertexData = GetVertexData();
    // Filled with the formats the mesh has now, so a channel that is not marked below keeps its
    // own.
    ChannelFormatDim formats[VertexChannel::Count];
    vertexData.GetChannelFormats(formats);
    uint32_t marked = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if (!vertexData.HasChannel(channel))
            continue;
        const uint8_t format = formats[channel].format;
        if ((format == VertexChannelFormat::Float16 && caps.hasFloat16VertexChannels == 0) ||
            (format == VertexChannelFormat::SNorm8 && caps.hasSNorm8VertexChannels == 0)) {
            marked |= 1u << channel;
            formats[channel].format = VertexChannelFormat::Float32;
            // Normals drop to three components so that GetNormalView, which asks for exactly three
            // floats, can read them afterwards.
            if (channel == VertexChannel::Normal)
                formats[channel].dimension = 3;
        }
    }
    uint32_t streams[VertexStreamCount];
    GetStreamAssignment(streams);
    UnshareVertexData();
    sharedData->vertexData.Resize(GetVertexCount(), marked, 0, streams, formats);
    // Runs after the conversion so that the colour flag is settled against the final formats.
    SwizzleColorsForDevice(true);
}

// ---- Bounds -------------------------------------------------------------------------------------

void Mesh::SetBounds(const AABB& box)
{
    // The box is taken as given; the submesh boxes are not touched.
    meshBounds = box;
    NotifyBoundsChanged();
}

// Recomputes the mesh box and then each submesh box without telling anyone. RecalculateBounds is
// the variant that also notifies.
void Mesh::ComputeBounds()
{
    UnshareVertexData();
    const uint32_t count = GetVertexCount();
    const StridedView positions = GetPositionView();
    DynamicArray<Vector3f> converted(LabelTempThread);
    const Vector3f* points = nullptr;
    uint32_t stride = sizeof(Vector3f);
    // Float positions are read where they lie, with the channel's stride. Other formats are first
    // converted into a temporary array, which is tightly packed and so keeps the initial stride.
    if (positions.IsValid()) {
        points = positions.At<Vector3f>(0);
        stride = positions.stride;
    } else if (count != 0 && GetVertexData().data != nullptr && converted.Resize(count)) {
        ExtractPositions(converted.Data());
        points = converted.Data();
    }
    auto point = [&](uint32_t vertex) {
        // The stride counts bytes, so the address is formed on a byte pointer, in 64 bits to keep
        // the product from wrapping.
        return *reinterpret_cast<const Vector3f*>(reinterpret_cast<const uint8_t*>(points) + uint64_t(vertex) * stride);
    };
    MinMaxAABB box = EmptyMinMaxAABB();
    if (points != nullptr) {
        for (uint32_t vertex = 0; vertex < count; ++vertex)
            box.Encapsulate(point(vertex));
        // Every shape at full weight; a record naming no vertex of this mesh is skipped.
        for (const BlendShapeVertex& shape : blendShapes.deltaVertices)
            if (shape.vertexIndex < count)
                box.Encapsulate(point(shape.vertexIndex) + shape.positionDelta);
    }
    // Without any points the box still holds its empty start values, so a default box is stored
    // instead.
    meshBounds = count != 0 && points != nullptr ? box.ToAABB() : AABB{};
    for (uint32_t subMesh = 0; subMesh < GetSubMeshCount(); ++subMesh)
        RecalculateSubMeshBounds(subMesh);
}

// Encloses just the vertices this submesh's triangles use, at their base positions without blend
// shapes. Nobody is notified here, and an index past the last submesh is ignored.
void Mesh::RecalculateSubMeshBounds(uint32_t index)
{
    if (index >= GetSubMeshCount())
        return;
    UnshareVertexData();
    SubMesh& subMesh = sharedData->subMeshes[index];
    const uint16_t* indices = GetSubMeshIndexData(index);
    const StridedView positions = GetPositionView();
    const uint32_t count = GetVertexCount();
    MinMaxAABB box = EmptyMinMaxAABB();
    bool any = false;
    if (indices != nullptr && positions.IsValid()) {
        for (uint32_t at = 0; at < subMesh.indexCount; ++at) {
            uint16_t vertex;
            std::memcpy(&vertex, indices + at, 2);
            // An index beyond the vertex count would read outside the block, so it is skipped and
            // does not count towards the box.
            if (vertex >= count)
                continue;
            box.Encapsulate(*positions.At<Vector3f>(vertex));
            any = true;
        }
    }
    subMesh.localAABB = any ? box.ToAABB() : AABB{};
}

void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyBoundsChanged();
}

// Refreshes a single submesh box and leaves the box of the whole mesh alone. Users and listeners
// are notified even when the index is out of range.
void Mesh::UpdateSubMeshBounds(uint32_t index)
{
    UnshareVertexData();
    RecalculateSubMeshBounds(index);
    NotifyBoundsChanged();
}

// ---- Physics shapes -----------------------------------------------------------------------------

PhysicsShapeHandle Mesh::GetPhysicsTriangleShape() { return physicsShapes.GetTriangleShape(*this); }

// The shapes come from the holder that SetDirtyFlags and SetVertices mark outdated, so new code
// that writes positions or indices has to end in one of these, or mark it itself.
PhysicsShapeHandle Mesh::GetPhysicsConvexShape() { return physicsShapes.GetConvexShape(*this); }

void Mesh::CreatePhysicsShapes() { physicsShapes.CreateShapes(*this, collisionPrecookFlags); }
