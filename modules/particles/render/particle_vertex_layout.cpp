// The particle renderer's vertex layout: which channels a vertex carries, its stride and the
// device vertex format the draw routines declare it with.

#include "graphics/mesh/vertex_format_cache.h"
#include "modules/particles/render/particle_renderer.h"

namespace {

struct StreamBit {
    uint32_t bit;
    uint8_t bytes;
    uint8_t format;
    uint8_t dimension;
};

constexpr uint8_t F32 = VertexChannelFormat::Float32;

// In bit order, the vertex's byte order but for the tangent, which is written last.
constexpr StreamBit StreamBits[ParticleVertexStream::BitCount] = {
    {ParticleVertexStream::Position, 12, F32, 3}, {ParticleVertexStream::Normal, 12, F32, 3},
    {ParticleVertexStream::Tangent, 16, F32, 4},  {ParticleVertexStream::Color, 4, VertexChannelFormat::UNorm8, 4},
    {ParticleVertexStream::UV0, 8, F32, 2},       {ParticleVertexStream::UV1, 16, F32, 4},
    {ParticleVertexStream::Center, 16, F32, 4},   {ParticleVertexStream::Size, 12, F32, 3},
    {ParticleVertexStream::Rotation, 12, F32, 3}, {ParticleVertexStream::Velocity, 12, F32, 3},
    {ParticleVertexStream::Lifetime, 8, F32, 2},  {ParticleVertexStream::Custom1, 16, F32, 4},
    {ParticleVertexStream::Custom2, 16, F32, 4},  {ParticleVertexStream::Random, 16, F32, 4},
};

int32_t FixedChannelOf(uint32_t bit)
{
    switch (bit) {
    case ParticleVertexStream::Position:
        return VertexChannel::Position;
    case ParticleVertexStream::Normal:
        return VertexChannel::Normal;
    case ParticleVertexStream::Tangent:
        return VertexChannel::Tangent;
    case ParticleVertexStream::Color:
        return VertexChannel::Color;
    default:
        return -1;
    }
}

}  // namespace

void ParticleRenderer::BuildVertexLayout()
{
    ParticleRenderSettings& s = settings;
    const bool meshDefault = s.useCustomVertexStreams == 0 && s.renderMode == ParticleRenderSettings::Meshes;
    if (s.vertexStreamMask == layoutRequestMask && s.useCustomVertexStreams == s.appliedCustomStreams &&
        renderNode.vertexFormat != nullptr && !meshDefault)
        return;
    layoutRequestMask = s.vertexStreamMask;
    s.appliedCustomStreams = s.useCustomVertexStreams;
    s.vertexStride = 0;
    s.uvStreamCount = 0;

    uint32_t mask = s.vertexStreamMask & ParticleVertexStream::All;
    const Mesh* firstMesh = meshes[0];
    const VertexData* meshVertices = firstMesh != nullptr ? &firstMesh->GetSharedData().vertexData : nullptr;
    if (s.useCustomVertexStreams == 0) {
        if (s.renderMode == ParticleRenderSettings::Meshes) {
            mask = ParticleVertexStream::MeshDefault;
            if (meshVertices != nullptr) {
                if (meshVertices->HasChannel(VertexChannel::Normal))
                    mask = ParticleVertexStream::MeshDefault | ParticleVertexStream::Normal;
                if (meshVertices->HasChannel(VertexChannel::Tangent))
                    mask |= ParticleVertexStream::Tangent;
            }
        } else {
            mask = ParticleVertexStream::BillboardDefault;
        }
    }
    // Mended: the kernels write the position whatever the mask says, so the layout always has
    // it; and they write the mask the layout was built from, so the applied mask is that one
    // (with the custom streams off, not the unused requested mask): what they write always
    // matches the stride.
    mask |= ParticleVertexStream::Position;
    s.appliedStreamMask = mask;

    // Channel entries at the vertex's true byte offsets; texture slots above 3 share channel
    // 6, which points at the last of them.
    ChannelInfo channels[VertexChannel::Count] = {};
    uint32_t offset = 0;
    uint32_t slotsTaken = 0;
    const bool hasTangent = (mask & ParticleVertexStream::Tangent) != 0;
    for (const StreamBit& stream : StreamBits) {
        if ((mask & stream.bit) == 0 || stream.bit == ParticleVertexStream::Tangent)
            continue;
        int32_t channel = FixedChannelOf(stream.bit);
        if (channel < 0) {
            const uint32_t slot = slotsTaken < 3 ? slotsTaken : 3;
            channel = VertexChannel::TexCoord0 + int32_t(slot);
            ++slotsTaken;
        }
        channels[channel] = ChannelInfo{0, uint8_t(offset), stream.format, stream.dimension};
        offset += stream.bytes;
    }
    if (hasTangent) {
        channels[VertexChannel::Tangent] = ChannelInfo{0, uint8_t(offset), F32, 4};
        offset += 16;
    }
    s.uvStreamCount = uint16_t(((mask & ParticleVertexStream::UV0) != 0 ? 1 : 0) +
                               ((mask & ParticleVertexStream::UV1) != 0 ? 1 : 0));

    if (meshDefault && meshVertices != nullptr) {
        // The mesh's own texture coordinate sets: set 1 carries the sheet's blend and frame.
        uint32_t uvCount = 0;
        for (int32_t set = 0; set < 4; ++set)
            if (meshVertices->HasChannel(VertexChannel::TexCoord0 + set))
                uvCount = uint32_t(set) + 1;
        s.uvStreamCount = uint16_t(uvCount);
        uint32_t tangentOffset = offset - (hasTangent ? 16 : 0);
        for (uint32_t set = 0; set < uvCount; ++set) {
            const uint8_t dimension = set == 1 ? 4 : 2;
            channels[VertexChannel::TexCoord0 + int32_t(set)] = ChannelInfo{0, uint8_t(tangentOffset), F32, dimension};
            tangentOffset += dimension * 4u;
        }
        if (hasTangent)
            channels[VertexChannel::Tangent].offset = uint8_t(tangentOffset);
        offset += 8 * uvCount + (uvCount >= 2 ? 8 : 0);
    }
    s.vertexStride = uint16_t(offset);
    renderNode.vertexStride = offset;
    renderNode.vertexFormat = GetVertexFormatCache().GetFormat(channels);
}
