// The stored form of Texture2D through the real transfer contexts: the field tree, both byte
// orders, the read by name (the version-1 mipmap field, absent fields), the pixel block a read
// makes, copy-on-write, and the checks of stored sizes.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "serialize/remap_transfer.h"
#include "serialize/transfer_flags.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Feeds hand-built byte images of a stored texture through Texture2D's transfer calls and compares
// the fields, pixels and reports that result. StoredTexture holds the values and builds them in
// either byte order; the fixture's Read sends such an image through the plain or the swapping
// read, and ExpectStored and Pixels look at the outcome. The by-name tests go through a stored
// form instead, which carries field names and a version and may lack fields. The later tests spoil
// sizes, counts or the length of the data and expect the texture to end without a pixel block.
std::vector<uint8_t> Pixels(const Texture2D& texture)
{
    const TextureImageData* block = texture.GetPixelData();
    // A streamed texture has a block without bytes, so the block and its bytes are tested
    // separately before the data pointer is used.
    if (block == nullptr || !block->HasBytes())
        return {};
    return std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetImageSize());
}

// The values run 1, 8, 15 and so on, wrapping at 256. Neighbouring bytes always differ, and a
// value returns after 256 bytes at the earliest, so a missed or doubled swap inside a pixel
// changes the result.
std::vector<uint8_t> Sequence(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = uint8_t(index * 7 + 1);
    return bytes;
}

class Texture2DTransfersTest : public TextureTest {
protected:
    // The final check holds for refused content too: a read that rejects the sizes must still step
    // over the pixel bytes and take in the streaming record, or whatever is stored next would be
    // read from the wrong place.
    void Read(Texture2D& target, const std::vector<uint8_t>& image, bool swapped, uint32_t flags = 0)
    {
        BoundReader reader(image, flags);
        if (swapped)
            target.TransferReadSwapped(reader.transfer);
        else
            target.TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), image.size()) << "every byte read";
    }
    // Compares fields only. Pixels are left to the caller, because a texture may rightly come back
    // with its sizes but without bytes.
    static void ExpectStored(const Texture2D& texture, const StoredTexture& stored)
    {
        EXPECT_STREQ(texture.GetName(), stored.name.c_str());
        EXPECT_EQ(texture.GetDataWidth(), stored.width);
        EXPECT_EQ(texture.GetDataHeight(), stored.height);
        EXPECT_EQ(texture.GetFormat(), stored.format);
        EXPECT_EQ(texture.GetMipmapCount(), stored.mipCount);
        EXPECT_EQ(texture.IsReadable(), stored.readable != 0);
        EXPECT_EQ(texture.GetFormatRevision(), stored.formatRevision);
        EXPECT_EQ(texture.GetSettings().filterMode, stored.filterMode);
        EXPECT_EQ(texture.GetSettings().anisoLevel, stored.anisoLevel);
        EXPECT_EQ(texture.GetSettings().mipMapBias, stored.mipMapBias);
        EXPECT_EQ(texture.GetSettings().wrapMode, stored.wrapMode);
        EXPECT_EQ(texture.GetUsageMode(), stored.usageMode);
        EXPECT_EQ(texture.GetSRGB(), stored.colorSpace);
        EXPECT_EQ(texture.GetStreamingInfo().offset, stored.streamOffset);
        EXPECT_EQ(texture.GetStreamingInfo().size, stored.streamSize);
        EXPECT_EQ(std::string(texture.GetStreamingInfo().path.c_str()), stored.path);
    }
    // A 4 x 4 texture of the format holding the stored values.
    static StoredTexture Stored(TextureFormatCode format, int32_t unit)
    {
        StoredTexture stored;
        stored.format = format;
        // One level of 4 x 4 pixels, for example 64 bytes in format 4. The pixel bytes are made
        // exactly as long, so the form passes the size checks until a test changes one of the
        // values.
        stored.imageSize = int32_t(TextureFormat::LevelSizeInBytes(4, 4, format));
        stored.pixels = Sequence(size_t(stored.imageSize));
        // The unit tells Build which groups of pixel bytes to reverse for the other byte order; 0
        // leaves them as they are.
        stored.pixelUnit = unit;
        stored.streamOffset = 12;
        stored.streamSize = 34;
        stored.path = "side/file";
        return stored;
    }
};

}  // namespace

// The plain stream carries no names, so the order of this list is the layout of the data and
// moving a field breaks stored textures. The number after the type is the size in bytes, with -1
// where it depends on a string or an array inside; TextureSettings is 16, four fields of 4 bytes.
// Version 2 sets this form apart from the one that stores a mipmap bool.
TEST_F(Texture2DTransfersTest, TheFieldTreeListsTheStoredFieldsInOrderAtVersion2)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    // Meta 0x8000 marks a node holding alignment, 0x4000 the field the stream aligns after.
    const std::vector<std::string> expected = {
        "root Texture2D -1 meta 0x8000 version 2",
        "root.name string -1 meta 0x8001",
        "root.name.array array -1 meta 0x4001 array",
        "root.name.array.size int32 4 meta 0x1",
        "root.name.array.data char 1 meta 0x1",
        "root.width int32 4 meta 0x10",
        "root.height int32 4 meta 0x10",
        "root.completeImageSize int32 4 meta 0x10",
        "root.textureFormat int32 4 meta 0x1",
        "root.mipCount int32 4 meta 0x10",
        "root.readable bool 1 meta 0x4000",
        "root.imageCount int32 4 meta 0x10",
        "root.formatRevision int32 4 meta 0x1",
        "root.textureSettings TextureSettings 16",
        "root.textureSettings.filterMode int32 4",
        "root.textureSettings.anisoLevel int32 4",
        "root.textureSettings.mipMapBias float 4",
        "root.textureSettings.wrapMode int32 4",
        "root.usageMode int32 4",
        "root.colorSpace int32 4",
        "root.imageData typeless_data -1 meta 0x4000 array",
        "root.imageData.size int32 4",
        "root.imageData.data uint8 1",
        "root.streamData StreamingInfo -1 meta 0x8000",
        "root.streamData.offset uint32 4",
        "root.streamData.size uint32 4",
        "root.streamData.path string -1 meta 0x8000",
        "root.streamData.path.array array -1 meta 0x4001 array",
        "root.streamData.path.array.size int32 4 meta 0x1",
        "root.streamData.path.array.data char 1 meta 0x1",
    };
    EXPECT_EQ(TransferTestSupport::TreeLinesOf(*texture), expected);
}

TEST_F(Texture2DTransfersTest, EveryContextGivesBackTheFieldsAndPixelsInBothByteOrders)
{
    struct Case {
        TextureFormatCode format;
        int32_t unit;  // the swap unit of the format's pixels
    };
    // 7: 16-bit pixels; 6 and 20: 32-bit floats; 17: halves (the half and float formats are
    // swapped too, unlike a swap of formats 2, 7, 13 and 6 only).
    const Case cases[] = {{4, 0}, {7, 2}, {6, 4}, {17, 2}, {20, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // Both images come from the same values, so the plain and the swapped read must end in
        // equal fields and equal pixels.
        const StoredTexture stored = Stored(c.format, c.unit);
        const std::vector<uint8_t> little = stored.Build(false);
        const std::vector<uint8_t> big = stored.Build(true);

        Texture2D* native = MakeTexture();
        Read(*native, little, false);
        ExpectStored(*native, stored);
        EXPECT_EQ(Pixels(*native), stored.pixels);
        // Written from the texture just read, so a field lost by the read or put elsewhere by the
        // write shows as a difference in the bytes.
        BoundWriter writer;
        native->TransferWrite(writer.transfer);
        EXPECT_EQ(writer.Complete(), little) << "the write gives the stored form back";

        Texture2D* swapped = MakeTexture();
        Read(*swapped, big, true);
        ExpectStored(*swapped, stored);
        // Equal to the pixels in native order, so the swapping read has turned the pixel units as
        // well as the fields.
        EXPECT_EQ(Pixels(*swapped), stored.pixels);

        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(bigEndian ? "by name, other byte order" : "by name");
            StoredForm form;
            // Storing the native texture gives the form its field tree. The bytes are then
            // replaced by the hand-built image, which works because both have the same layout; the
            // size check comes first, as the copy would otherwise run past the form's bytes.
            StoreObject(form, *native);
            const std::vector<uint8_t>& bytes = bigEndian ? big : little;
            ASSERT_EQ(form.size, bytes.size());
            std::copy(bytes.begin(), bytes.end(), form.bytes.begin());
            Texture2D* named = MakeTexture();
            // The tree stays the same for both orders. The flag alone tells the by-name read that
            // the values in the form have to be swapped.
            BoundByName context(form, bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0);
            named->TransferByName(context.transfer);
            ExpectStored(*named, stored);
            EXPECT_EQ(Pixels(*named), stored.pixels);
            NativeObject::Destroy(named);
        }
        NativeObject::Destroy(native);
        NativeObject::Destroy(swapped);
    }
}

TEST_F(Texture2DTransfersTest, AVersion1MipMapBoolGivesTheFullChainOfTheDeviceSize)
{
    for (const bool mipMap : {true, false}) {
        SCOPED_TRACE(mipMap ? "mipmapped" : "single level");
        // The form is marked version 1 and has a mipMap bool where version 2 has mipCount, so the
        // level count must be derived from the bool and the sizes.
        StoredFormWriter form("Texture2D", 1, LabelTempThread);
        form.Text("name", "old");
        form.Int("width", 64);
        form.Int("height", 64);
        form.Int("completeImageSize", int32_t(TextureFormat::FullChainSizeInBytes(64, 64, 4)));
        form.Int("textureFormat", 4);
        form.Bool("mipMap", mipMap ? 1 : 0);
        form.Bool("readable", 1);
        // readable is the field that the stream aligns after, so the two bool bytes are padded
        // before the next int32.
        form.Align();
        form.Int("imageCount", 1);
        form.Finish();
        Texture2D* texture = MakeTexture();
        ReportCapture reports;
        EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*texture, form));
        // 64, 32, 16, 8, 4, 2 and 1 make 7 levels. The count is set although no pixel block is
        // made.
        EXPECT_EQ(texture->GetMipmapCount(), mipMap ? 7 : 1);
        EXPECT_EQ(texture->GetPixelData(), nullptr) << "stored without bytes and without a resource file";
        EXPECT_EQ(reports.Count(), 1u);
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DTransfersTest, FieldsAbsentByNameReadAsZeroOrKeepTheTexturesOwnValues)
{
    Texture2D* texture = MakeFilled(8, 8, 4);
    texture->SetFilterMode(0);
    texture->SetUsageMode(3);
    // The form holds the name and nothing else. The sizes are taken from the form and become 0
    // when it lacks them, while the filter and usage modes set above must survive.
    StoredFormWriter form("Texture2D", 2, LabelTempThread);
    form.Text("name", "partial");
    form.Finish();
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*texture, form));
    EXPECT_STREQ(texture->GetName(), "partial");
    EXPECT_EQ(texture->GetPixelData(), nullptr) << "width and height read as 0";
    EXPECT_EQ(texture->GetDataWidth(), 0);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().filterMode, 0);
    EXPECT_EQ(texture->GetUsageMode(), 3);
    EXPECT_TRUE(texture->IsReadable());
}

TEST_F(Texture2DTransfersTest, WithoutStoredBytesOnlyAStreamedTextureKeepsABlockAndNoneGetsAFill)
{
    struct Case {
        const char* what;
        uint8_t readable;
        const char* path;
        bool block;
        uint32_t reports;
    };
    // A fill at the stored sizes would let a few bytes of input ask for gigabytes.
    const Case cases[] = {
        {"readable, streamed", 1, "side/file", true, 0},
        {"non-readable, streamed", 0, "side/file", true, 0},
        {"readable, nothing to stream from", 1, "", false, 1},
        {"non-readable, nothing to stream from", 0, "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredTexture stored = Stored(4, 0);
        // The image size stays at 64 while the byte count becomes 0, which is how a texture looks
        // whose pixels lie in another file. The path decides whether that is valid: without one
        // there is no source for the pixels, and the read reports it.
        stored.readable = c.readable;
        stored.path = c.path;
        stored.pixels.clear();
        Texture2D* texture = MakeTexture();
        ReportCapture reports;
        Read(*texture, stored.Build(false), false);
        EXPECT_EQ(reports.Count(), c.reports);
        // Asserted, not just expected, because the lines below use the block when the case says
        // there is one.
        ASSERT_EQ(texture->GetPixelData() != nullptr, c.block);
        if (c.block) {
            EXPECT_FALSE(texture->GetPixelData()->HasBytes());
            EXPECT_EQ(texture->GetPixelData()->GetWidth(), 4) << "the sizes stay for the streamed pixels";
        }
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DTransfersTest, AReadRederivesTheDeviceSizeAndDestroysEarlierStorage)
{
    MakeDevice(TextureProfile::Restricted);
    Texture2D* texture = MakeFilled(4, 4, 4);
    // The upload gives the 4 x 4 texture storage on the device, which no longer fits once other
    // sizes are read.
    texture->UploadTexture();
    ASSERT_TRUE(texture->IsUploaded());
    const size_t before = device->calls.size();
    StoredTexture stored = Stored(4, 0);
    stored.width = 100;
    stored.height = 60;
    stored.imageSize = 100 * 60 * 4;
    stored.pixels = Sequence(size_t(stored.imageSize));
    Read(*texture, stored.Build(false), false);
    // The read itself deletes the storage. The texture then counts as not uploaded, so the new
    // pixels need an upload of their own.
    ASSERT_EQ(CallsOf(SlotDeleteTexture, before).size(), 1u);
    EXPECT_FALSE(texture->IsUploaded());
    // This profile takes powers of two only, so the stored 100 x 60 becomes 128 x 64, just as it
    // would on creation.
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 64);
    EXPECT_FLOAT_EQ(texture->GetTexelWidth(), 1.0f / 128.0f);
}

TEST_F(Texture2DTransfersTest, EveryTransferGivesASharedPixelBlockAPrivateCopyFirst)
{
    enum class Pass { Read, ReadSwapped, ByName, Write, Remap };
    for (const Pass pass : {Pass::Read, Pass::ReadSwapped, Pass::ByName, Pass::Write, Pass::Remap}) {
        SCOPED_TRACE(int(pass));
        Texture2D* texture = MakeFilled(4, 4, 4);
        TextureImageData* shared = texture->GetPixelData();
        shared->Retain();  // another holder, as a second texture or upload work would be
        // 4 x 4 pixels of 4 bytes: the whole level as the other holder sees it before the
        // transfer.
        const std::vector<uint8_t> before(shared->GetData(), shared->GetData() + 64);
        const StoredTexture stored = Stored(4, 0);
        switch (pass) {
            case Pass::Read:
                Read(*texture, stored.Build(false), false);
                break;
            case Pass::ReadSwapped:
                Read(*texture, stored.Build(true), true);
                break;
            case Pass::ByName: {
                StoredForm form;
                // Storing the object is a write pass and already moves the texture to its own
                // copy, so the shared count is checked here, before the by-name read starts.
                StoreObject(form, *texture);
                EXPECT_EQ(shared->RefCount(), 1) << "the write of the stored form unshared already";
                BoundByName context(form);
                texture->TransferByName(context.transfer);
                break;
            }
            case Pass::Write: {
                BoundWriter writer;
                texture->TransferWrite(writer.transfer);
                break;
            }
            case Pass::Remap: {
                RemapTransfer remap(0, true);
                texture->TransferRemap(remap);
                break;
            }
        }
        EXPECT_NE(texture->GetPixelData(), shared);
        // The texture has given up its reference and the test's own is left, so the Release below
        // frees the old block. The passes that only write or remap must unshare as well as those
        // that read.
        EXPECT_EQ(shared->RefCount(), 1);
        EXPECT_EQ(std::vector<uint8_t>(shared->GetData(), shared->GetData() + 64), before);
        shared->Release();
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DTransfersTest, StoredSizesThatDisagreeGiveOneReportAndNoPixelBlock)
{
    struct Case {
        const char* what;
        // Alters a valid form in place. The entries are lambdas without captures, which convert to
        // a plain function pointer.
        void (*change)(StoredTexture&);
        const char* report;
    };
    // The starting form is 4 x 4 in format 4: 64 bytes for the level and a chain of 3 levels (4,
    // 2, 1). So 4 levels are one too many, an image size of 60 is 4 bytes short, and 32 stored
    // bytes are half of what the image size says.
    const Case cases[] = {
        {"width above 16384", [](StoredTexture& s) { s.width = 16385; }, "16385"},
        {"negative height", [](StoredTexture& s) { s.height = -4; }, "-4"},
        {"unknown format", [](StoredTexture& s) { s.format = 37; }, "unknown format"},
        {"no mip level", [](StoredTexture& s) { s.mipCount = 0; }, "mip level count"},
        {"more levels than the chain", [](StoredTexture& s) { s.mipCount = 4; }, "mip level count"},
        {"two images", [](StoredTexture& s) { s.imageCount = 2; }, "image count"},
        {"image size below the level", [](StoredTexture& s) { s.imageSize = 60; }, "image size"},
        {"negative image size (4 GiB read as unsigned) on a readable texture without bytes",
         [](StoredTexture& s) {
             // As an unsigned number -1 would be 4294967295 bytes. With no pixel bytes stored, the
             // size field itself has to be refused, not its mismatch with the bytes.
             s.imageSize = -1;
             s.readable = 1;
             s.pixels.clear();
         },
         "negative image size"},
        {"image size above the full chain on a readable texture without bytes",
         [](StoredTexture& s) {
             // The full chain of a 4 x 4 texture is 64 + 16 + 4 = 84 bytes, and this asks for
             // 16777216.
             s.imageSize = 1 << 24;
             s.readable = 1;
             s.pixels.clear();
         },
         "image size above"},
        {"byte count other than the image size",
         [](StoredTexture& s) { s.pixels.resize(32); }, "byte count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredTexture stored = Stored(4, 0);
        c.change(stored);
        Texture2D* texture = MakeTexture();
        const uint32_t id = texture->GetTextureId();
        ReportCapture reports;
        // Read also expects the data to be used up to its last byte, so a refused size may not end
        // the transfer early.
        Read(*texture, stored.Build(false), false);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"tex", c.report}), 1u);
        EXPECT_EQ(texture->GetPixelData(), nullptr);
        EXPECT_EQ(std::string(texture->GetStreamingInfo().path.c_str()), "side/file") << "the record after still reads";
        EXPECT_EQ(texture->GetTextureId(), id);
        // The texture keeps its id but has no pixels, so the upload must leave it as not uploaded.
        texture->UploadTexture();
        EXPECT_FALSE(texture->IsUploaded());
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DTransfersTest, TruncatedDataAndCountsBeyondTheDataLeaveNoPixelBlock)
{
    const StoredTexture stored = Stored(4, 0);
    std::vector<uint8_t> image = stored.Build(false);
    image.resize(image.size() - 20);  // into the pixel bytes
    for (const bool swapped : {false, true}) {
        Texture2D* texture = MakeTexture();
        BoundReader reader(swapped ? stored.Build(true) : image);
        if (swapped) {
            // This cut falls behind the pixel bytes, which are complete. The texture still ends
            // without a block, so a read that runs out of data does not keep the pixels it had
            // already taken in.
            std::vector<uint8_t> cut = stored.Build(true);
            cut.resize(cut.size() - 6);  // into the streaming record
            BoundReader shortReader(cut);
            texture->TransferReadSwapped(shortReader.transfer);
        } else {
            texture->TransferRead(reader.transfer);
        }
        EXPECT_EQ(texture->GetPixelData(), nullptr);
        NativeObject::Destroy(texture);
    }

    StoredTexture huge = Stored(4, 0);
    // Claims nearly 2 GiB of pixel bytes while storing none. The count has to be held against the
    // data that is left.
    huge.byteCount = 0x7FFFFFF0;
    huge.pixels.clear();
    Texture2D* texture = MakeTexture();
    ReportCapture reports;
    BoundReader reader(huge.Build(false));
    // Called directly, since the fixture's Read would expect the reader to reach the end of the
    // image, which a refused count does not promise.
    texture->TransferRead(reader.transfer);
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_GE(reports.Count(), 1u);
}

TEST_F(Texture2DTransfersTest, ByteSwapElementsSwapsTwoAndFourByteUnitsOnly)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The second argument is the unit in bytes and the third the number of units: 2 units of 2
    // cover bytes 0 to 3, and the last four stay as they were.
    Texture2D::ByteSwapElements(bytes, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7, 8}));
    // Starts from the result above: 2, 1, 4, 3 reversed is 3, 4, 1, 2, and 5, 6, 7, 8 becomes 8,
    // 7, 6, 5.
    Texture2D::ByteSwapElements(bytes, 4, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{3, 4, 1, 2, 8, 7, 6, 5}));
    // A unit of 3 is neither of the two sizes that are swapped, so the bytes keep their order.
    Texture2D::ByteSwapElements(bytes, 3, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{3, 4, 1, 2, 8, 7, 6, 5}));
}
