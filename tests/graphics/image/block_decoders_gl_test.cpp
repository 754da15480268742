// The block decoders against the OpenGL device on Mesa: 10 000 random blocks of each of the
// seven formats (BC6H and BC7 blocks with a valid mode) uploaded as one texture and read back
// with glGetTexImage. Equal means within 1 per 8-bit channel for DXT1 and DXT3, exact for
// BC7 and within 1 half ulp for BC6H; Mesa's alpha-layout values (DXT5 alpha, BC4, BC5)
// differ from the (v0 x (n - i) + v1 x i + n / 2) / n interpolation these decoders use by
// up to 2. Skips only when no context can be made.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <random>
#include <vector>

#include "graphics/image/block_decoders.h"
#include "platform/gl/egl_context.h"
#include "tests/support/environment_snapshot.h"

namespace {

constexpr int32_t BlocksAcross = 100, Side = 4 * BlocksAcross;  // 10 000 blocks

struct Format {
    TextureFormatCode code;
    GLenum gl;
    // Channels the GL format has (BC4 one, BC5 two); the others read back as GL's defaults.
    int channels;
    int tolerance;
};

bool ValidBc6hMode(const uint8_t* block)
{
    const uint32_t low = block[0] & 3;
    if (low < 2)
        return true;
    switch (block[0] & 0x1F) {
    case 0x13: case 0x17: case 0x1B: case 0x1F: return false;
    default: return true;
    }
}

class BlockDecodersGL : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        char error[256] = {};
        context = EglContext::Create(error, sizeof(error));
        if (context == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << error;
    }
    void TearDown() override
    {
        if (context != nullptr)
            EglContext::Destroy(context);
    }
    EglContext* context = nullptr;
    const EnvironmentSnapshot environment{"LIBGL_ALWAYS_SOFTWARE"};
};

TEST_F(BlockDecodersGL, RandomBlocksDecodeAsMesaDecodesThem)
{
    const Format formats[] = {
        {10, 0x83F1 /* RGBA DXT1 */, 4, 1}, {11, 0x83F2 /* DXT3 */, 4, 1},
        {12, 0x83F3 /* DXT5 */, 4, 2},      {26, GL_COMPRESSED_RED_RGTC1, 1, 2},
        {27, GL_COMPRESSED_RG_RGTC2, 2, 2}, {25, GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 0},
        {24, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 3, 1},
    };
    std::mt19937 random(31);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.code);
        const uint32_t blockBytes = BlockDecoders::BlockBytes(format.code);
        std::vector<uint8_t> blocks(size_t(BlocksAcross) * BlocksAcross * blockBytes);
        for (size_t offset = 0; offset < blocks.size(); offset += blockBytes) {
            uint8_t* block = blocks.data() + offset;
            do {
                for (uint32_t i = 0; i < blockBytes; ++i)
                    block[i] = uint8_t(random());
            } while ((format.code == 25 && block[0] == 0) || (format.code == 24 && !ValidBc6hMode(block)));
            // Mesa, like the hardware, decodes DXT3 and DXT5 colour in four-colour mode always;
            // these decoders take three colours when colour 0 <= colour 1: such blocks get
            // their end points ordered.
            if (format.code == 11 || format.code == 12) {
                uint8_t* colour = block + 8;
                uint16_t c0 = uint16_t(colour[0] | colour[1] << 8), c1 = uint16_t(colour[2] | colour[3] << 8);
                if (c0 < c1)
                    std::swap(c0, c1);
                if (c0 == c1)
                    c0 == 0xFFFF ? --c1 : ++c0;
                colour[0] = uint8_t(c0), colour[1] = uint8_t(c0 >> 8), colour[2] = uint8_t(c1);
                colour[3] = uint8_t(c1 >> 8);
            }
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, format.gl, Side, Side, 0, GLsizei(blocks.size()), blocks.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const bool half = format.code == 24;
        std::vector<uint16_t> theirsHalf(half ? size_t(Side) * Side * 4 : 0);
        std::vector<uint8_t> theirs(half ? 0 : size_t(Side) * Side * 4);
        if (half)
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, theirsHalf.data());
        else
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, theirs.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &texture);

        std::vector<uint16_t> oursHalf(half ? size_t(Side) * Side * 4 : 0);
        std::vector<uint8_t> ours(half ? 0 : size_t(Side) * Side * 4);
        ASSERT_TRUE(DecodeBlocks(format.code, half ? 17 : 4, Side, Side, blocks.data(), Side,
                                 half ? static_cast<void*>(oursHalf.data()) : ours.data()));
        int failures = 0;
        for (size_t pixel = 0; pixel < size_t(Side) * Side && failures < 5; ++pixel) {
            for (int c = 0; c < format.channels; ++c) {
                const int a = half ? int(oursHalf[4 * pixel + c]) : int(ours[4 * pixel + c]);
                const int b = half ? int(theirsHalf[4 * pixel + c]) : int(theirs[4 * pixel + c]);
                if (std::abs(a - b) > format.tolerance) {
                    ++failures;
                    const size_t block = (pixel / Side / 4) * BlocksAcross + (pixel % Side) / 4;
                    ADD_FAILURE() << "pixel " << pixel << " channel " << c << ": ours " << a << ", Mesa " << b
                                  << ", block bytes 0-1 = " << int(blocks[block * blockBytes]) << " "
                                  << int(blocks[block * blockBytes + 1]);
                }
            }
        }
    }
}

}  // namespace
