// The seed corpus of fuzz/texture2d_fuzz.cpp: each seed is read here the way the target reads
// it, so a seed that stops exercising its path fails. With ENGINE_WRITE_FUZZ_SEEDS set to a
// folder, the seeds are written there (options byte first).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "serialize/transfer_flags.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Builds stored textures in memory, pairs each with an options byte and reads it through the
// transfer that this byte selects. The low seven bits modulo 4 give the context: 0 reads in native
// order, 1 reads swapped, and 2 reads by field name, with bit 0x80 adding the swap flag there.
// After a read, the test checks whether the texture holds pixel bytes and how many reports came.
// The byte order passed to Build has to agree with the options byte, or the sizes would be read
// reversed.
StoredTexture Seed(TextureFormatCode format, int32_t unit, int32_t size = 4)
{
    StoredTexture stored;
    stored.format = format;
    stored.width = size;
    stored.height = size;
    stored.imageSize = int32_t(TextureFormat::LevelSizeInBytes(size, size, format));
    stored.pixels.resize(size_t(stored.imageSize));
    for (size_t index = 0; index < stored.pixels.size(); ++index)
        stored.pixels[index] = uint8_t(index * 13 + 5);
    stored.pixelUnit = unit;
    return stored;
}

class Texture2DFuzzSeedsTest : public TextureTest {};

}  // namespace

TEST_F(Texture2DFuzzSeedsTest, SeedsReadAsTheirPathsExpect)
{
    struct SeedCase {
        const char* name;
        uint8_t options;
        std::vector<uint8_t> image;
        bool pixels;  // the read keeps a pixel block with bytes
    };
    StoredTexture mismatched = Seed(4, 0);
    // 4 x 4 pixels of 4 bytes need 64, and imageSize still says so, while the byte count and the
    // bytes present are both 60. The stream itself stays readable to its end; only the sizes
    // disagree.
    mismatched.byteCount = 60;
    mismatched.pixels.resize(60);
    StoredTexture mipmapped = Seed(4, 0, 8);
    mipmapped.mipCount = 4;
    mipmapped.imageSize = int32_t(TextureFormat::FullChainSizeInBytes(8, 8, 4));
    // The chain of 8 x 8 is 64 + 16 + 4 + 1 = 85 pixels, 340 bytes. Level 0 keeps its 256
    // patterned bytes and the 84 added ones become 7.
    mipmapped.pixels.resize(size_t(mipmapped.imageSize), 7);
    std::vector<SeedCase> seeds = {
        {"rgba32_native", 0, Seed(4, 0).Build(false), true},
        {"rgba32_swapped", 1, Seed(4, 0).Build(true), true},
        {"rgb565_native", 0, Seed(7, 2).Build(false), true},
        {"rgb565_swapped", 1, Seed(7, 2).Build(true), true},
        {"rgba_float_native", 0, Seed(6, 4).Build(false), true},
        {"rgba_float_swapped", 1, Seed(6, 4).Build(true), true},
        {"dxt1_native", 0, Seed(10, 0).Build(false), true},
        {"mipmapped_by_name", 2, mipmapped.Build(false), true},
        {"mipmapped_by_name_swapped", 2 | 0x80, mipmapped.Build(true), true},
        {"byte_count_mismatch", 0, mismatched.Build(false), false},
    };
    // The version-1 stored form: a bool mipMap (true) where mipCount stands.
    std::vector<uint8_t> version1 = mipmapped.Build(false);
    // The four bytes of mipCount give way to a single byte, so everything after them moves forward
    // by three and the next field starts at 25.
    version1.erase(version1.begin() + 24, version1.begin() + 28);
    version1.insert(version1.begin() + 24, 1);
    const uint8_t readableAndPadding[] = {1, 0, 0};
    // One readable byte and two of padding take the place of the next four bytes. With the bool at
    // 24 this fills 24 to 27, so the field after them starts at 28, a multiple of 4 again.
    version1.erase(version1.begin() + 25, version1.begin() + 29);
    version1.insert(version1.begin() + 25, std::begin(readableAndPadding), std::end(readableAndPadding));
    seeds.push_back({"version1_mipmap_bool", 3, version1, true});

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const SeedCase& seed : seeds) {
        SCOPED_TRACE(seed.name);
        if (folder != nullptr) {
            // Binary mode keeps bytes that look like line ends unchanged. The folder has to exist
            // already, since std::ofstream creates none.
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.image.data()), std::streamsize(seed.image.size()));
        }
        Texture2D* texture = MakeTexture();
        ReportCapture reports;
        const uint8_t context = uint8_t((seed.options & 0x7F) % 4);
        if (context == 2) {
            StoredForm form;
            Texture2D* model = MakeTexture();
            StoreObject(form, *model);
            NativeObject::Destroy(model);
            // StoreObject has filled the form from a throwaway model. The tree is rebuilt for the
            // texture that will read, and the seed's bytes replace the model's before EndObject is
            // called.
            form.tree.Reset();
            FieldTree::BuildForObject(*texture, form.tree, 0);
            form.bytes.Resize(0);
            for (const uint8_t byte : seed.image)
                ASSERT_TRUE(form.bytes.PushBack(byte));
            form.EndObject();
            BoundByName context(form, (seed.options & 0x80) != 0 ? FlagBits(TransferFlags::SwapStoredData) : 0);
            texture->TransferByName(context.transfer);
        } else if (context < 2) {
            BoundReader reader(seed.image);
            if (context == 1)
                texture->TransferReadSwapped(reader.transfer);
            else
                texture->TransferRead(reader.transfer);
            EXPECT_EQ(reader.End(), seed.image.size());
        }
        // A seed of context 3 takes neither branch above, so there is no result to compare for it.
        if (context != 3) {
            EXPECT_EQ(texture->GetPixelData() != nullptr && texture->GetPixelData()->HasBytes(), seed.pixels);
            EXPECT_EQ(reports.Count(), seed.pixels ? 0u : 1u);
        }
        NativeObject::Destroy(texture);
    }
}
