// Vertex formats: the declaration a format builds for a request (texture sets fed from lower
// sets, required channels on default streams after the formats' own streams, a second format's
// streams behind the first's), the masked key that shares declarations, and the default streams
// that AddDefaultVertexStreams appends, which must be the streams the declaration reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_format.h"

namespace {

constexpr uint32_t Bit(int32_t channel) { return 1u << channel; }
constexpr uint8_t Float = VertexChannelFormat::Float32;
constexpr uint8_t UNorm8 = VertexChannelFormat::UNorm8;

// One channel and where it lies, so that a layout lists only the channels it uses.
struct Placed {
    int32_t channel;
    ChannelInfo info;
};

// A full channel array built from a short list. Channels not listed stay zero, and a dimension of
// 0 marks a channel as absent. If a channel is listed twice, the later entry wins.
struct Layout {
    ChannelInfo channels[VertexChannel::Count] = {};
    Layout(std::initializer_list<Placed> placed)
    {
        for (const Placed& p : placed)
            channels[p.channel] = p.info;
    }
};

// Gives each test its own recording device and puts the global capabilities back afterwards, so
// that the channels one test requires do not leak into the next.
class VertexFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GetDeclaration is called without a device and works on the one set for this thread, so
        // this has to come before a test asks for declarations.
        SetThreadGraphicsDevice(device);
        saved = {caps.requiredChannels, caps.defaultableChannels};
    }
    void TearDown() override
    {
        caps.requiredChannels = saved[0];
        caps.defaultableChannels = saved[1];
        // The thread lets go of the device before it is destroyed, so the thread's pointer is
        // never left on a dead device.
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
    // Sets which channels must be present and which ones the device can supply. By default every
    // channel can be supplied, so a test that is only about required channels passes one argument.
    void Require(uint32_t channels, uint32_t defaultable = VertexChannel::AllMask)
    {
        caps.requiredChannels = channels;
        caps.defaultableChannels = defaultable;
    }

    // A reference to the global capabilities, not a copy: what a test writes here is what the code
    // under test reads.
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

// Writes each present channel as index:stream/offset/format, then x and the dimension, in rising
// channel order with a space after each. Channel 3 as {0, 12, Float, 2} gives "3:0/12/0x2 ". The
// "0x2" there is format 0 with dimension 2, not a hexadecimal number.
std::string Describe(const ChannelInfo (&channels)[VertexChannel::Count])
{
    std::string text;
    for (int32_t index = 0; index < VertexChannel::Count; ++index) {
        const ChannelInfo& c = channels[index];
        if (c.dimension == 0)
            continue;
        text += std::to_string(index) + ":" + std::to_string(c.stream) + "/" + std::to_string(c.offset) + "/" +
                std::to_string(c.format) + "x" + std::to_string(c.dimension) + " ";
    }
    return text;
}

TEST_F(VertexFormatTest, DeclarationsFollowTheLayoutsTheRequestAndTheRequiredChannels)
{
    const Layout position{{VertexChannel::Position, {0, 0, Float, 3}}};
    const Layout twoSets{{VertexChannel::Position, {0, 0, Float, 3}},
                         {VertexChannel::TexCoord0, {0, 12, Float, 2}},
                         {VertexChannel::TexCoord1, {0, 20, Float, 2}}};
    // Has set 1 but no set 0, so a request for set 0 finds no lower set to read from.
    const Layout secondSetOnly{{VertexChannel::Position, {0, 0, Float, 3}},
                               {VertexChannel::TexCoord1, {0, 12, Float, 2}}};
    const Layout positionAndNormal{{VertexChannel::Position, {0, 0, Float, 3}},
                                   {VertexChannel::Normal, {0, 12, Float, 3}}};
    // Uses streams 0 and 1, so as a second format it must move up by the first format's stream
    // count as a block.
    const Layout twoStreams{{VertexChannel::Normal, {0, 0, Float, 3}}, {VertexChannel::TexCoord0, {1, 0, Float, 2}}};
    // The offset 4 differs from the 12 in positionAndNormal, so the result shows which format the
    // normal came from.
    const Layout normalOnly{{VertexChannel::Normal, {0, 4, Float, 3}}};
    // A null second means the request uses one format only. The declared text is in the form that
    // Describe writes.
    struct Case {
        const char* name;
        const Layout* first;
        const Layout* second;
        uint32_t mask;
        uint32_t required;
        const char* declared;
    };
    // Default channels follow the formats' own streams. Normal and tangent share one stream,
    // colour and the first texture set another, with the partners at offsets 0 and 4. In the case
    // with twoStreams, the first format uses stream 0, the second format's streams 0 and 1 become
    // 1 and 2, and the default colour lands in stream 3.
    const Case cases[] = {
        {"a missing set takes the nearest lower one", &twoSets, nullptr, Bit(0) | Bit(VertexChannel::TexCoord2), 0,
         "0:0/0/0x3 5:0/20/0x2 "},
        {"no lower set: undeclared", &secondSetOnly, nullptr, Bit(0) | Bit(VertexChannel::TexCoord0), 0, "0:0/0/0x3 "},
        {"no lower set but required: a default stream", &secondSetOnly, nullptr,
         Bit(0) | Bit(VertexChannel::TexCoord0), Bit(VertexChannel::TexCoord0), "0:0/0/0x3 3:1/4/2x4 "},
        {"required normal", &position, nullptr, Bit(0) | Bit(VertexChannel::Normal), Bit(VertexChannel::Normal),
         "0:0/0/0x3 1:1/0/2x4 "},
        {"normal and tangent share one stream", &position, nullptr,
         Bit(0) | Bit(VertexChannel::Normal) | Bit(VertexChannel::Tangent),
         Bit(VertexChannel::Normal) | Bit(VertexChannel::Tangent), "0:0/0/0x3 1:1/0/2x4 7:1/4/2x4 "},
        {"colour takes a second default stream", &position, nullptr,
         Bit(0) | Bit(VertexChannel::Normal) | Bit(VertexChannel::Color) | Bit(VertexChannel::Tangent),
         Bit(VertexChannel::Normal) | Bit(VertexChannel::Color) | Bit(VertexChannel::Tangent),
         "0:0/0/0x3 1:1/0/2x4 2:2/0/2x4 7:1/4/2x4 "},
        {"a required channel not asked for stays undeclared", &position, nullptr, Bit(0), Bit(VertexChannel::Normal),
         "0:0/0/0x3 "},
        {"a second format's streams follow, defaults after them", &position, &twoStreams,
         Bit(0) | Bit(VertexChannel::Normal) | Bit(VertexChannel::TexCoord0) | Bit(VertexChannel::Color),
         Bit(VertexChannel::Color), "0:0/0/0x3 1:1/0/0x3 2:3/0/2x4 3:2/0/0x2 "},
        {"a channel in both formats comes from the second", &positionAndNormal, &normalOnly,
         Bit(0) | Bit(VertexChannel::Normal), 0, "0:0/0/0x3 1:1/4/0x3 "},
    };
    for (const Case& c : cases) {
        Require(c.required);
        VertexFormat first(c.first->channels, false);
        VertexFormat* second = nullptr;
        // Built in every case because it lives on the stack; without a second layout it is only a
        // stand-by that is never passed on, as second stays null.
        VertexFormat secondFormat(c.second != nullptr ? c.second->channels : c.first->channels, false);
        if (c.second != nullptr)
            second = &secondFormat;
        ChannelInfo declared[VertexChannel::Count];
        first.BuildDeclarationChannels(c.mask, second, declared);
        EXPECT_EQ(Describe(declared), c.declared) << c.name;

        // The default streams appended behind the formats' own are the ones the declaration reads:
        // every declared stream exists, and a defaulted channel reads its group's stream.
        StreamSetup setup;
        // Default streams begin at this number. For position with twoStreams it is 1 + 2 = 3.
        const uint32_t ownStreams = first.CountStreams() + (second != nullptr ? second->CountStreams() : 0);
        // Null buffers are enough here, since only the number of streams in front of the default
        // ones matters to the checks below.
        for (uint32_t stream = 0; stream < ownStreams; ++stream)
            ASSERT_TRUE(setup.Append(VertexStreamSource{nullptr, 4}));
        // Channels that either format supplies itself; these must not get a default stream.
        const uint32_t available = first.GetChannelMask() | (second != nullptr ? second->GetChannelMask() : 0);
        ASSERT_TRUE(AddDefaultVertexStreams(*device, setup, 3, c.mask, available)) << c.name;
        for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
            const ChannelInfo& info = declared[channel];
            if (info.dimension == 0)
                continue;
            ASSERT_LT(info.stream, setup.streamCount) << c.name << " channel " << channel;
            // Lower stream numbers belong to the formats and hold the null buffers from above, so
            // there is nothing to compare for them.
            if (info.stream >= ownStreams) {
                // Asks for the same group and the same vertex count of 3 as the append did, so the
                // device must answer with the buffer that was appended.
                const DefaultVertexStream expected =
                    device->GetDefaultVertexStream(channel, DefaultStreamGroupOf(channel), 3);
                EXPECT_EQ(setup.streams[info.stream].buffer, expected.buffer) << c.name << " channel " << channel;
                EXPECT_EQ(setup.streams[info.stream].stride, 8u);
            }
        }
    }
}

// A layout without any channel still counts one stream. With streams 0 and 2 in use the answer is
// 3, so the unused stream 1 keeps its number and a second format's streams cannot land on stream
// 2.
TEST_F(VertexFormatTest, CountStreamsIsOnePastTheHighestStreamUsed)
{
    const Layout none{};
    const Layout three{{VertexChannel::Position, {0, 0, Float, 3}}, {VertexChannel::Color, {2, 0, UNorm8, 4}}};
    EXPECT_EQ(VertexFormat(none.channels, false).CountStreams(), 1u);
    EXPECT_EQ(VertexFormat(three.channels, false).CountStreams(), 3u);
}

TEST_F(VertexFormatTest, OnlyBitsThatChangeTheDeclarationMakeANewOne)
{
    // Makes the normal bit matter to the key although the position layout has no normal.
    Require(Bit(VertexChannel::Normal));
    const Layout position{{VertexChannel::Position, {0, 0, Float, 3}}};
    const Layout normals{{VertexChannel::Normal, {0, 0, Float, 3}}};
    VertexFormat format(position.channels, false);
    VertexFormat extra(normals.channels, false);
    // Colour and tangent are neither required nor in the layout: dropped from the key.
    const size_t before = device->CountOf(68);
    // 0x100 is bit 8, just above the tangent's bit 7. All three masks must shrink to the position
    // bit alone and share one declaration.
    for (uint32_t mask : {Bit(0), Bit(0) | Bit(VertexChannel::Color), Bit(0) | Bit(VertexChannel::Tangent) | 0x100u})
        format.GetDeclaration(mask);
    EXPECT_EQ(device->CountOf(68), before + 1);
    // A required channel, a texture set and a second format each make their own.
    format.GetDeclaration(Bit(0) | Bit(VertexChannel::Normal));
    // The layout has no texture set and none is required, yet the bit stays in the key and makes a
    // declaration of its own.
    format.GetDeclaration(Bit(0) | Bit(VertexChannel::TexCoord1));
    // The mask equals that of the very first declaration, so the second format alone has to tell
    // the two apart.
    format.GetDeclaration(Bit(0), &extra);
    EXPECT_EQ(device->CountOf(68), before + 4);
    EXPECT_EQ(format.DeclarationCount(), 4u);
    // Asked again, every one comes from the list.
    format.GetDeclaration(Bit(0) | Bit(VertexChannel::Normal) | Bit(VertexChannel::Color));
    format.GetDeclaration(Bit(0), &extra);
    EXPECT_EQ(device->CountOf(68), before + 4);

    // The second format's channels are kept in the key even when this layout lacks them.
    Require(0);
    // The normal is no longer required, so only the second format keeps its bit. If it were
    // dropped, the key would match the earlier request for position with the same second format,
    // and no fifth declaration would appear.
    format.GetDeclaration(Bit(0) | Bit(VertexChannel::Normal), &extra);
    EXPECT_EQ(device->CountOf(68), before + 5);

    // Another device never gets this device's declarations.
    RecordingGraphicsDevice* other = CreateRecordingGraphicsDevice();
    SetThreadGraphicsDevice(other);
    // This mask is already in the list for the first device, so a call counted on the other device
    // shows that the device is part of the match.
    format.GetDeclaration(Bit(0));
    EXPECT_EQ(other->CountOf(68), 1u);
    // The first device is set again before the other one is destroyed, so that the thread does not
    // keep a dead device.
    SetThreadGraphicsDevice(device);
    DestroyGraphicsDevice(other);
}

TEST_F(VertexFormatTest, DefaultStreamsComeOncePerGroupAndOnlyWhenTheyFit)
{
    // Everything but position is required, so the requested and available masks alone decide what
    // is appended.
    Require(VertexChannel::AllMask & ~Bit(0));
    const uint32_t normalAndTangent = Bit(VertexChannel::Normal) | Bit(VertexChannel::Tangent);
    const uint32_t colourAndSet = Bit(VertexChannel::Color) | Bit(VertexChannel::TexCoord0);

    StreamSetup setup;
    setup.Append(VertexStreamSource{nullptr, 12});
    const size_t from = device->calls.size();
    // Two channels of one group add a single stream, so the count goes from 1 to 2.
    ASSERT_TRUE(AddDefaultVertexStreams(*device, setup, 5, Bit(0) | normalAndTangent, Bit(0)));
    EXPECT_EQ(setup.streamCount, 2u);
    // The second call works on the same setup and appends behind what the first one left, in
    // stream 2.
    ASSERT_TRUE(AddDefaultVertexStreams(*device, setup, 5, colourAndSet, Bit(0)));
    EXPECT_EQ(setup.streamCount, 3u);
    EXPECT_NE(setup.streams[1].buffer, setup.streams[2].buffer);
    // The arguments are channel, group and vertex count. The group is asked for by its lower
    // channel: 1 for normal and tangent, 2 for colour and the first set.
    EXPECT_NE(device->Trace(from).find("-3 GetDefaultVertexStream(1, 1, 5)"), std::string::npos) << device->Trace(from);
    EXPECT_NE(device->Trace(from).find("-3 GetDefaultVertexStream(2, 0, 5)"), std::string::npos);

    struct Case {
        const char* name;
        uint32_t requested;
        uint32_t available;
        uint32_t defaultable;
        uint32_t streamsBefore;
        bool fits;
        uint32_t streamsAfter;
    };
    // A setup holds four streams. With three in use, the first group takes the last slot and the
    // second is refused: the call answers false but the stream it already appended stays, so the
    // count is 4 and not 3. A caller that gets false must not take the setup as unchanged.
    const Case cases[] = {
        {"a set fed from a lower set needs no stream", Bit(VertexChannel::TexCoord1), Bit(VertexChannel::TexCoord0),
         0xFF, 1, true, 1},
        {"present channels need none", normalAndTangent, normalAndTangent, 0xFF, 1, true, 1},
        {"channels the device cannot default get none", normalAndTangent, 0, Bit(VertexChannel::Color), 1, true, 1},
        {"the last slot takes one group", normalAndTangent, 0, 0xFF, 3, true, 4},
        {"two groups behind three streams overflow", normalAndTangent | colourAndSet, 0, 0xFF, 3, false, 4},
        {"no slot left", Bit(VertexChannel::Color), 0, 0xFF, 4, false, 4},
    };
    for (const Case& c : cases) {
        // Set directly, not through Require, so that the required channels from the top of the
        // test stay in force.
        caps.defaultableChannels = c.defaultable;
        StreamSetup filled;
        for (uint32_t stream = 0; stream < c.streamsBefore; ++stream)
            filled.Append(VertexStreamSource{nullptr, 12});
        EXPECT_EQ(AddDefaultVertexStreams(*device, filled, 3, c.requested, c.available), c.fits) << c.name;
        EXPECT_EQ(filled.streamCount, c.streamsAfter) << c.name;
    }

    // A range asks for the vertices it reaches.
    caps.defaultableChannels = 0xFF;
    StreamSetup ranged;
    DeviceDrawRange range;
    // The highest vertex read is 100 + 20 + 3 - 1 = 122, so the default stream must hold 123
    // vertices although only 3 are drawn.
    range.baseVertex = 100;
    range.firstVertex = 20;
    range.vertexCount = 3;
    const size_t rangedFrom = device->calls.size();
    ASSERT_TRUE(AddDefaultVertexStreamsForRange(*device, ranged, range, Bit(VertexChannel::Normal), 0));
    EXPECT_EQ(device->calls[rangedFrom].arguments, "1, 1, 123");
}

}  // namespace
