// CompressMesh and DecompressMesh: a live mesh to its packed form and back, through the
// encoder and decoder of packed_mesh.cpp over the mesh's own channels.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/packed_mesh.h"

namespace {

// A channel as Float of dimension components: the channel itself when it is Float with at
// least that many, otherwise a converted copy in buffer (component 3 filled with fillW).
// {null, 0} for an absent channel or when memory runs out.
PackedConstChannel FloatChannel(const VertexData& vertexData, int32_t channel, uint32_t dimension, float fillW,
                                DynamicArray<float>& buffer)
{
    // Reads the channel in place where it can, so a Float normal with four components is used as
    // it is and its stride steps over the fourth. Otherwise the result points into buffer, which
    // the caller must keep alive and unchanged for as long as it uses the channel.
    const uint32_t count = vertexData.vertexCount;
    if (!vertexData.HasChannel(channel) || vertexData.data == nullptr || count == 0)
        return {};
    const ChannelInfo& info = vertexData.channels[channel];
    const uint8_t* source = vertexData.GetChannelData(channel);
    const uint32_t stride = vertexData.GetChannelStride(channel);
    if (info.format == VertexChannelFormat::Float32 && info.dimension >= dimension)
        return {source, stride};
    if (!buffer.Resize(count * dimension))
        return {};
    // Clears the copy first, so that a component which the conversion does not write reads as 0
    // and not as leftover memory.
    std::memset(static_cast<void*>(buffer.Data()), 0, size_t(count) * dimension * sizeof(float));
    ConvertChannel(count, info.format, source, stride, info.dimension, VertexChannelFormat::Float32,
                   reinterpret_cast<uint8_t*>(buffer.Data()), dimension * sizeof(float), dimension, fillW);
    return {reinterpret_cast<const uint8_t*>(buffer.Data()), dimension * uint32_t(sizeof(float))};
}

}  // namespace

bool CompressMesh(PackedMesh& packed, Mesh& mesh, const PackedMeshSettings& settings)
{
    const SharedMeshData& data = mesh.GetSharedData();
    const VertexData& vertexData = data.vertexData;
    PackedMeshSource source;
    source.vertexCount = vertexData.data != nullptr ? vertexData.vertexCount : 0;

    // Each channel has its own buffer, indexed by channel number, because the source keeps
    // pointers into all of them until CompressPackedMesh has run at the end.
    DynamicArray<float> converted[VertexChannel::Count] = {
        DynamicArray<float>(LabelTempThread), DynamicArray<float>(LabelTempThread),
        DynamicArray<float>(LabelTempThread), DynamicArray<float>(LabelTempThread),
        DynamicArray<float>(LabelTempThread), DynamicArray<float>(LabelTempThread),
        DynamicArray<float>(LabelTempThread), DynamicArray<float>(LabelTempThread)};
    source.positions = FloatChannel(vertexData, VertexChannel::Position, 3, 1.0f, converted[VertexChannel::Position]);
    source.normals = FloatChannel(vertexData, VertexChannel::Normal, 3, 0.0f, converted[VertexChannel::Normal]);
    // A tangent without a w gets 1, which packs as flag 1 and decodes to 1 again. Colours below
    // are filled with 1 in the same way, which makes them opaque.
    source.tangents = FloatChannel(vertexData, VertexChannel::Tangent, 4, 1.0f, converted[VertexChannel::Tangent]);
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
        const int32_t channel = VertexChannel::TexCoord0 + int32_t(set);
        if (!vertexData.HasChannel(channel))
            continue;
        // Texture coordinates keep the channel's own dimension, so a set of three components is
        // packed and later restored as three.
        const uint32_t dimension = vertexData.channels[channel].dimension;
        source.texCoords[set] = FloatChannel(vertexData, channel, dimension, 0.0f, converted[channel]);
        source.texCoordDimension[set] = static_cast<uint8_t>(source.texCoords[set].data != nullptr ? dimension : 0);
    }
    if (vertexData.HasChannel(VertexChannel::Color) && vertexData.data != nullptr) {
        const ChannelInfo& color = vertexData.channels[VertexChannel::Color];
        // Four-byte colours go to the encoder unconverted, with the mesh's swizzle flag telling it
        // where red and blue are. Any other format goes through floats, and colorsSwizzled then
        // keeps its default of false.
        if (color.format == VertexChannelFormat::UNorm8 && color.dimension == 4) {
            source.colors = {vertexData.GetChannelData(VertexChannel::Color),
                             vertexData.GetChannelStride(VertexChannel::Color)};
            source.colorsAsBytes = true;
            source.colorsSwizzled = (mesh.GetFlags() & MeshFlag::ColorsSwizzled) != 0;
        } else {
            source.colors = FloatChannel(vertexData, VertexChannel::Color, 4, 1.0f, converted[VertexChannel::Color]);
            source.colorsAsBytes = false;
        }
    }
    source.indices = reinterpret_cast<const uint16_t*>(data.indexBytes.Data());
    // Two index bytes make one 16-bit index, so 12 bytes give 6 indices.
    source.indexCount = data.indexBytes.Size() / 2;
    // The skin is passed on only when it has one record per vertex; CompressPackedMesh would
    // refuse any other count except 0.
    if (data.skin.Size() == source.vertexCount && source.vertexCount != 0) {
        source.skin = data.skin.Data();
        source.skinCount = data.skin.Size();
    }
    return CompressPackedMesh(packed, source, settings);
}

bool DecompressMesh(const PackedMesh& packed, Mesh& mesh)
{
    // Checked before the mesh is touched, so that refused data changes nothing. DecodePackedMesh
    // makes the same check, but by then the arrays have been resized.
    if (const char* fault = packed.FindFault()) {
        ReportAt(FormatString("Mesh '%s': the packed mesh data is inconsistent (%s); the mesh is left as it was",
                              mesh.GetName(), fault)
                     .c_str(),
                 ReportMode::Error, mesh.GetInstanceId());
        return false;
    }
    // The steps below write into the shared data directly, so the mesh has to stop sharing it
    // first. The reference is taken after the call so that it names the data the mesh holds from
    // then on.
    mesh.UnshareVertexData();
    SharedMeshData& data = *mesh.sharedData;
    const PackedMeshLayout layout = GetPackedMeshLayout(packed);
    const uint32_t n = layout.vertexCount;

    // FindFault has limited the index count to 2^24, so doubling it cannot overflow.
    if (!data.indexBytes.Resize(packed.indices.itemCount * 2))
        return false;
    // The skin decides the stream assignment, so it is sized before the vertices. A packed mesh
    // without skin lists has no skin.
    if (packed.skinWeights.itemCount != 0) {
        if (!data.skin.ResizeZeroFilled(n, data.skin.Label()))
            return false;
    } else {
        data.skin.ClearAndFree();
    }

    ChannelFormatDim formats[VertexChannel::Count];
    // Starts from the default formats and replaces only what the packed data decides. The decoder
    // writes three floats for positions and normals, four for tangents and four bytes for colours
    // that are not float, so the defaults must match those sizes.
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
        if (layout.texCoordDimension[set] != 0)
            formats[VertexChannel::TexCoord0 + set] = {VertexChannelFormat::Float32, layout.texCoordDimension[set]};
    }
    if (layout.floatColors)
        formats[VertexChannel::Color] = {VertexChannelFormat::Float32, 4};
    // Has to follow the sizing of the skin above, and comes before Resize, which needs the
    // assignment to lay out the vertices.
    uint32_t streams[VertexStreamCount];
    mesh.GetStreamAssignment(streams);
    VertexData& vertexData = data.vertexData;
    // The second mask is the complement of the first, so each of the mesh's channels is named in
    // exactly one of them.
    if (!vertexData.Resize(n, layout.channelMask, VertexChannel::AllMask & ~layout.channelMask, streams, formats))
        return false;
    // The decoder writes byte colours in R, G, B, A order, so a flag left over from the old
    // vertices would describe them wrongly. It is cleared before SwizzleColorsForDevice runs.
    mesh.flags &= ~MeshFlag::ColorsSwizzled;

    // Used only after Resize, because the pointers must refer to the newly laid out vertices. An
    // absent channel yields a null pointer, which DecodePackedMesh skips.
    auto channel = [&](int32_t index) -> PackedChannel {
        if (!vertexData.HasChannel(index) || vertexData.data == nullptr)
            return {};
        return {vertexData.GetChannelData(index), vertexData.GetChannelStride(index)};
    };
    PackedMeshTarget target;
    target.positions = channel(VertexChannel::Position);
    target.normals = channel(VertexChannel::Normal);
    target.tangents = channel(VertexChannel::Tangent);
    target.colors = channel(VertexChannel::Color);
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set)
        target.texCoords[set] = channel(VertexChannel::TexCoord0 + int32_t(set));
    target.indices = reinterpret_cast<uint16_t*>(data.indexBytes.Data());
    target.skin = data.skin.Size() != 0 ? data.skin.Data() : nullptr;
    if (!DecodePackedMesh(packed, target))
        return false;

    // Must come after decoding, since it reorders the finished bytes. Float colours are left in R,
    // G, B, A order.
    if (!layout.floatColors && target.colors.data != nullptr)
        mesh.SwizzleColorsForDevice(true);
    return true;
}
