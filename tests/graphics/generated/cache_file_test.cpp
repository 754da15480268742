// Cache files: what the writer stores reads back, and every file whose sizes disagree with
// each other, with the file or with the image is refused before its pixels are allocated.

#include "graphics/generated/cache_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/graphics/generated/generated_test_files.h"

namespace {

using GeneratedTestFiles::Bytes;

// Opens cache files from memory, so that tests can damage single bytes and see whether the header
// check or the full read refuses them. Files come from the shared writer, are changed in place if
// needed, and are then wrapped for reading. The header check covers the magic and the file's
// length, while the read also compares the stored size with the image and decodes the block.
struct OpenedFile {
    explicit OpenedFile(Bytes contents) : bytes(std::move(contents))
    {
        MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
        EXPECT_TRUE(file.OpenEntry(entry, FileOpenMode::Read, 0));
    }
    // The memory file reads from this buffer. Declared first, it is destroyed last, after the
    // entry and the file.
    Bytes bytes;
    FileEntry entry;
    File file;
};

// Writes the low byte first: 124 becomes 7C 00 00 00. The caller must make sure four bytes exist
// from at.
void StoreU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

TEST(CacheFileTest, AWrittenImageReadsBackWithItsHeader)
{
    const Bytes written = GeneratedTestFiles::CacheFileOf(8, 4, 3);
    ASSERT_GT(written.size(), CacheFile::HeaderBytes);
    EXPECT_EQ(written[0], 0x01);
    EXPECT_EQ(written[3], 0xF0);
    uint32_t uncompressed = 0;
    std::memcpy(&uncompressed, &written[16], 4);
    EXPECT_EQ(uncompressed, 8u * 4 * 4);
    OpenedFile opened(written);
    EXPECT_TRUE(CacheFile::CheckHeader(opened.file));
    CachedImage image;
    ASSERT_TRUE(CacheFile::Read(opened.file, image, 4));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.mipCount, 1);
    // The writer was given 3 as its seed, so the bytes run from 3 to 9 and repeat every seven.
    for (uint32_t i = 0; i < 8 * 4 * 4; ++i)
        ASSERT_EQ(image.pixels[i], uint8_t(3 + i % 7)) << i;
    // The caller owns the pixels after a successful read.
    image.FreePixels();
}

TEST(CacheFileTest, FilesWhoseSizesDisagreeAreRefused)
{
    // headerValid tells which stage refuses the file. With u at 124 instead of 8 * 4 * 4 = 128 the
    // header still passes, and only Read fails.
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        bool headerValid;
    };
    const Case cases[] = {
        {"one byte short", [](Bytes& b) { b.pop_back(); }, false},
        {"one byte more", [](Bytes& b) { b.push_back(0); }, false},
        {"wrong magic", [](Bytes& b) { b[0] = 2; }, false},
        {"u not the image's size", [](Bytes& b) { StoreU32(b, 16, 8 * 4 * 4 - 4); }, true},
        {"u of 4 GiB", [](Bytes& b) { StoreU32(b, 16, 0xFFFFFFFF); }, true},
        {"u zero", [](Bytes& b) { StoreU32(b, 16, 0); }, true},
        {"a bigger image than u", [](Bytes& b) { b[4] = 16; }, true},
        {"two mips", [](Bytes& b) { b[10] = 2; }, true},
        {"a damaged block", [](Bytes& b) { b[20] = 0xFF; b[21] = 0xFF; }, true},
    };
    for (const Case& c : cases) {
        // A fresh file for each row keeps damage from adding up.
        Bytes bytes = GeneratedTestFiles::CacheFileOf(8, 4, 3);
        c.damage(bytes);
        OpenedFile opened(bytes);
        EXPECT_EQ(CacheFile::CheckHeader(opened.file), c.headerValid) << c.what;
        CachedImage image;
        EXPECT_FALSE(CacheFile::Read(opened.file, image, 4)) << c.what;
        // No pixels may remain after a failure, even for the damaged block, whose sizes all agree.
        EXPECT_EQ(image.pixels, nullptr) << c.what;
    }
}

TEST(CacheFileTest, ImageSizesFollowTheFormatAndTheChain)
{
    EXPECT_EQ(CacheFile::ImageBytes(4, 4, 4, 1), 64u);
    // Mip count 0 is the full chain: 4x4, 2x2, 1x1.
    EXPECT_EQ(CacheFile::ImageBytes(4, 4, 4, 0), (16u + 4u + 1u) * 4u);
    // An empty side gives 0 bytes, not an error value.
    EXPECT_EQ(CacheFile::ImageBytes(0, 4, 4, 1), 0u);
    // 65535 x 65535 RGBA passes 32 bits; the size is not cut.
    EXPECT_GT(CacheFile::ImageBytes(65535, 65535, 4, 1), uint64_t(UINT32_MAX));
}

}  // namespace
