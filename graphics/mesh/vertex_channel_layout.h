#pragma once
// The eight vertex channels, their component formats and the four-byte channel entry that a
// vertex layout, a device vertex format and the stored vertex data all use. A ChannelLayout is
// the eight entries of one layout; the vertex format cache keys on it.

#include <cstdint>
#include <cstring>

// The fixed channel order: bit i of every channel mask stands for channel i.
namespace VertexChannel {
constexpr int32_t Position = 0;
constexpr int32_t Normal = 1;
constexpr int32_t Color = 2;
constexpr int32_t TexCoord0 = 3;
constexpr int32_t TexCoord1 = 4;
constexpr int32_t TexCoord2 = 5;
constexpr int32_t TexCoord3 = 6;
constexpr int32_t Tangent = 7;
constexpr int32_t Count = 8;
constexpr uint32_t AllMask = 0xFFu;
// The four texture coordinate channels: kept in every declaration key, since a missing set is
// fed from the nearest lower one.
constexpr uint32_t TexCoordMask = 0x78u;
}  // namespace VertexChannel

// Component format codes, as stored.
enum class ChannelFormat : uint8_t {
    Float = 0,
    Float16 = 1,
    UNorm8 = 2,
    SNorm8 = 3,
};
constexpr uint8_t ChannelFormatCount = 4;

// The byte form of the codes, for the one-byte format field of a channel entry.
namespace VertexChannelFormat {
constexpr uint8_t Float32 = uint8_t(ChannelFormat::Float);
constexpr uint8_t Float16 = uint8_t(ChannelFormat::Float16);
constexpr uint8_t UNorm8 = uint8_t(ChannelFormat::UNorm8);
constexpr uint8_t SNorm8 = uint8_t(ChannelFormat::SNorm8);
}  // namespace VertexChannelFormat

// Bytes of one component: 4, 2, 1, 1. A code outside the table answers 4, so that a stride
// computed from an unchecked entry never comes out smaller than the data it describes.
constexpr uint32_t GetChannelFormatSize(uint8_t format)
{
    return format == VertexChannelFormat::Float16 ? 2u
           : (format == VertexChannelFormat::UNorm8 || format == VertexChannelFormat::SNorm8) ? 1u
                                                                                              : 4u;
}

// A format and a component count: what a channel is made of, without its place.
struct ChannelFormatDim {
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// One channel entry, four bytes: {stream, byte offset in the stream's vertex, format, component
// count}; a component count of 0 is a channel the layout lacks.
struct ChannelInfo {
    static constexpr const char* TypeName = "ChannelInfo";
    static constexpr uint32_t MinimumStreamSize = 4;

    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    // Bytes of the channel in one vertex; 0 for an absent channel.
    uint32_t ByteSize() const { return GetChannelFormatSize(format) * dimension; }
    bool IsValid() const { return dimension != 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt8("stream", stream);
        visitor.UInt8("offset", offset);
        visitor.UInt8("format", format);
        visitor.UInt8("dimension", dimension);
    }
};
static_assert(sizeof(ChannelInfo) == 4, "a channel entry is four bytes");

// The eight channel entries of one layout.
struct ChannelLayout {
    ChannelInfo channels[VertexChannel::Count] = {};

    ChannelInfo& operator[](int32_t channel) { return channels[channel]; }
    const ChannelInfo& operator[](int32_t channel) const { return channels[channel]; }
    ChannelInfo* Data() { return channels; }
    const ChannelInfo* Data() const { return channels; }

    bool operator==(const ChannelLayout& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
    // The bytes compared as unsigned values in memory order: the order of the format cache.
    static bool Less(const ChannelLayout& a, const ChannelLayout& b)
    {
        return std::memcmp(a.channels, b.channels, sizeof(a.channels)) < 0;
    }
};
static_assert(sizeof(ChannelLayout) == 32, "a layout is eight four-byte entries");
