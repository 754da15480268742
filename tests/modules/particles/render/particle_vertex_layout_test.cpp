// The particle renderer's vertex layout: masks, strides, texture slots and the device format,
// for the billboard default, every custom stream, the mesh default and a mesh change.

#include <gtest/gtest.h>

#include "graphics/vertex_format.h"
#include "tests/modules/particles/render/particle_render_test_support.h"

namespace {

using ParticleVertexLayoutTest = ParticleRendererTest;

// Valid only once BuildVertexLayout has run, since it reads through the vertex format pointer
// without a check. The channel constant is the index into the array.
const ChannelInfo& ChannelOf(const ParticleRenderer& renderer, int32_t channel)
{
    return renderer.renderNode.vertexFormat->GetChannels()[channel];
}

TEST_F(ParticleVertexLayoutTest, TheBillboardDefaultIsPositionNormalColourAndOneTextureSet)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    // A requested mask without the custom streams is not what the kernels write.
    renderer->settings.vertexStreamMask = 0x3fff;
    renderer->BuildVertexLayout();
    const ParticleRenderSettings& s = renderer->settings;
    EXPECT_EQ(s.appliedStreamMask, 27u);
    // Position 12, normal 12, colour 4 and one texture set of two floats 8. The colour therefore
    // starts at 24 and the texture set at 28.
    EXPECT_EQ(s.vertexStride, 36);
    EXPECT_EQ(s.uvStreamCount, 1);
    ASSERT_NE(renderer->renderNode.vertexFormat, nullptr);
    // This mask counts device channels and not streams. Stream mask 27 has a gap at bit 2, the
    // tangent, while on the device colour and the first texture set follow the normal directly and
    // give 0x0F.
    EXPECT_EQ(renderer->renderNode.vertexFormat->GetChannelMask(), 0x0Fu);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::Color).offset, 24);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::Color).format, VertexChannelFormat::UNorm8);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord0).offset, 28);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord0).dimension, 2);
}

// Fourteen streams meet only eight device channels, so several streams have to share one. The
// stride still counts the bytes of every stream.
TEST_F(ParticleVertexLayoutTest, AllFourteenCustomStreamsShareChannelSixAboveTheThirdSlot)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    renderer->settings.useCustomVertexStreams = 1;
    renderer->settings.vertexStreamMask = 0x3fff;
    renderer->BuildVertexLayout();
    const ParticleRenderSettings& s = renderer->settings;
    EXPECT_EQ(s.appliedStreamMask, 0x3fffu);
    // The terms stand in the order of the stream bits and add up to 176. That is not the order in
    // memory: the tangent is the third term but takes the last 16 bytes, from 160.
    EXPECT_EQ(s.vertexStride, 12 + 12 + 16 + 4 + 8 + 16 + 16 + 12 + 12 + 12 + 8 + 16 + 16 + 16);
    EXPECT_EQ(s.uvStreamCount, 2);
    EXPECT_EQ(renderer->renderNode.vertexFormat->GetChannelMask(), 0xFFu);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord1).dimension, 4);  // UV1
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord2).dimension, 4);  // Center
    // Channel 6 carries the last of bits 7 to 13 (Random), at its own bytes.
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord3).dimension, 4);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord3).offset, 176 - 16 - 16);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::Tangent).offset, 176 - 16);
    // The kernels always write the position: a mask without it still gets its bytes.
    renderer->settings.vertexStreamMask = ParticleVertexStream::Normal;
    renderer->BuildVertexLayout();
    // s refers to the live settings and so shows the second build. The mask asks for the normal
    // alone, the position is added, and the stride is 12 + 12 = 24.
    EXPECT_EQ(s.appliedStreamMask, ParticleVertexStream::Position | ParticleVertexStream::Normal);
    EXPECT_EQ(s.vertexStride, 24);
}

TEST_F(ParticleVertexLayoutTest, TheMeshDefaultFollowsTheFirstMeshAndIsRebuiltWhenOnlyTheMeshChanges)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* renderer = MakeRenderer(system);
    renderer->settings.renderMode = ParticleRenderSettings::Meshes;
    Mesh* full = MakeQuadMesh({true, true, false, 2});
    // SetMeshRef also resolves the mesh, which has to happen before the build because the default
    // layout is taken from it.
    renderer->SetMeshRef(0, ObjectRef{full->GetInstanceId()});
    renderer->BuildVertexLayout();
    const ParticleRenderSettings& s = renderer->settings;
    EXPECT_EQ(s.appliedStreamMask, 15u);
    EXPECT_EQ(s.uvStreamCount, 2);
    // The sum is 68. The two texture channels take 24 bytes, two floats and then four. They are
    // counted by uvStreamCount and have no bits in the applied mask of 15.
    EXPECT_EQ(s.vertexStride, 12 + 12 + 16 + 4 + 8 * 2 + 8);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord0).dimension, 2);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::TexCoord1).dimension, 4);
    EXPECT_EQ(ChannelOf(*renderer, VertexChannel::Tangent).offset, 68 - 16);

    Mesh* bare = MakeQuadMesh();
    renderer->SetMeshRef(0, ObjectRef{bare->GetInstanceId()});
    // Mode and requested mask are the same as at the first build; only the mesh differs. A rebuild
    // check that looked at those two alone would keep the 68-byte layout instead of position and
    // colour, 12 + 4.
    renderer->BuildVertexLayout();
    EXPECT_EQ(s.appliedStreamMask, 9u);
    EXPECT_EQ(s.uvStreamCount, 0);
    EXPECT_EQ(s.vertexStride, 16);
}

}  // namespace
