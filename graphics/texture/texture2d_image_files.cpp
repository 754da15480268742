// Texture2D from PNG and JPEG bytes: the decoder choice, the texture re-made for the picture,
// the optional DXT compression with mips, and the placeholder of undecodable bytes.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/image/image_decoder.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"
#include "objects/native_object.h"

namespace {

// Three bytes for each of 8 x 8 pixels, 192 in all. LoadImage copies exactly this many into a
// block made from PlaceholderSide and PlaceholderFormat, so the side, the format and this picture
// must change together.
constexpr uint32_t PlaceholderBytes = 8 * 8 * 3;

// A magenta and dark grey checker of 2 x 2 cells: plainly not a picture anyone drew.
constexpr std::array<uint8_t, PlaceholderBytes> MakePlaceholder()
{
    std::array<uint8_t, PlaceholderBytes> bytes{};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // Halving x and y makes the cells two pixels wide, and an even sum is magenta. Pixel
            // (5, 2) gives 2 + 1 = 3, which is odd, so it is grey; its bytes start at (2 * 8 + 5)
            // * 3 = 63.
            const bool magenta = ((x / 2) + (y / 2)) % 2 == 0;
            const uint32_t at = (y * 8 + x) * 3;
            bytes[at] = magenta ? 255 : 64;
            bytes[at + 1] = magenta ? 0 : 64;
            bytes[at + 2] = magenta ? 255 : 64;
        }
    return bytes;
}
constexpr std::array<uint8_t, PlaceholderBytes> PlaceholderPicture = MakePlaceholder();

constexpr uint8_t JpegFirstByte = 0xFF;
constexpr uint8_t PngFirstByte = 0x89;
// Must stay a format that IsDXTFormat accepts: FinishImageLoad tests the block with it, and would
// otherwise leave the decoded pixels in the scratch and the block unfilled.
constexpr TextureFormatCode DecodedCompressedFormat = 12;
// Uncompressed pixels of four bytes, which PrepareForDecode relies on when it gives the scratch
// rows of width * 4 bytes.
constexpr TextureFormatCode ScratchFormat = 4;

bool IsDXTFormat(TextureFormatCode format) { return format == 10 || format == 11 || format == 12; }

// Compression asks for format 12; a device without it loads uncompressed.
int32_t DeviceCompressionMode(int32_t compressionMode)
{
    // Mode 0 means no compression all the way down: the picture is decoded straight into the block
    // and FinishImageLoad skips the DXT pass.
    return GetGraphicsCaps().SupportsTextureFormat(DecodedCompressedFormat) ? compressionMode : 0;
}

}  // namespace

// Gives the decoder a place to write level 0. Without compression that is the texture's own block;
// with it the block is only made in the compressed format, and the pixels go to the scratch until
// CompressDecodedLevels encodes them.
bool Texture2D::PrepareForDecode(TextureFormatCode decodeFormat, int32_t pictureWidth, int32_t pictureHeight,
                                 bool compress, ImageReference& out, DynamicArray<uint8_t>& scratch)
{
    // Taken once, so that the flags of the new block and the size of the scratch follow the same
    // answer.
    const bool wantMips = WantsMipMaps();
    // A block that already has the picture's size and format is reused. Only another shape goes
    // through InitTexture.
    const bool sameShape = pixelData != nullptr && pixelData->GetWidth() == pictureWidth &&
                           pixelData->GetHeight() == pictureHeight && pixelData->GetFormat() == decodeFormat;
    if (!sameShape && !InitTexture(pictureWidth, pictureHeight, decodeFormat,
                                   CreateUnfilled | (wantMips ? CreateMipmapped : 0u), 1, -1))
        return false;
    if (!compress)
        return GetWritableImage(out, 0, 0);
    // Sizes in 64 bits, refused past 32: the scratch array counts in 32 bits.
    const uint64_t bytes = wantMips ? TextureFormat::FullChainSizeInBytes64(pictureWidth, pictureHeight, ScratchFormat)
                                    : TextureFormat::LevelSizeInBytes64(pictureWidth, pictureHeight, ScratchFormat);
    // A total of zero counts as a failure too, like one past the capacity or an array that cannot
    // grow. The caller reports all of these as Undecodable.
    if (bytes == 0 || bytes > OwnedBuffer::CapacityMask || !scratch.Resize(uint32_t(bytes)))
        return false;
    out.Init(pictureWidth, pictureHeight, pictureWidth * 4, ScratchFormat, scratch.Data());
    return out.data != nullptr;
}

// Runs one decoder over the bytes. A pixelBudget of 0 means no limit; a budget of 1,000,000
// refuses a 1001 x 1000 picture, and does so before this texture is touched. A later failure can
// leave the texture already re-made for the picture, so the callers either overwrite it or decode
// into a trial object.
Texture2D::DecodeOutcome Texture2D::LoadImageWithDecoder(ImageFileKind kind, const uint8_t* bytes, uint32_t size,
                                                         bool compress, TextureFormatCode defaultFormat,
                                                         DynamicArray<uint8_t>& scratch, uint64_t pixelBudget)
{
    PngImageDecoder png;
    JpegImageDecoder jpeg;
    ImageDecoder& decoder = kind == ImageFileKind::Png ? static_cast<ImageDecoder&>(png) : jpeg;
    decoder.SetMemorySource(bytes, size);
    // The size is read from the decoder only after this check, since a source it could not accept
    // has no dimensions to rely on.
    if (decoder.Failed())
        return DecodeOutcome::Undecodable;
    // Checked before the texture or the scratch grows to the picture.
    if (pixelBudget != 0 && uint64_t(decoder.GetWidth()) * uint64_t(decoder.GetHeight()) > pixelBudget)
        return DecodeOutcome::OverBudget;
    ImageReference out;
    if (!PrepareForDecode(compress ? DecodedCompressedFormat : defaultFormat, decoder.GetWidth(), decoder.GetHeight(),
                          compress, out, scratch))
        return DecodeOutcome::Undecodable;
    decoder.Decode(out.data, out.rowBytes, true, out.format);
    if (decoder.Failed()) {
        // The scratch may be partly written by now. Emptying it also makes CompressDecodedLevels
        // return at once if it were called.
        scratch.ClearAndFree();
        return DecodeOutcome::Undecodable;
    }
    return DecodeOutcome::Decoded;
}

// Encodes the RGBA scratch into the block that PrepareForDecode made. It writes through GetData
// without unsharing, so callers must have unshared the block or taken over a new one first, as
// LoadImage and TakeDecodedImage do.
void Texture2D::CompressDecodedLevels(DynamicArray<uint8_t>& scratch, bool highQuality)
{
    if (pixelData == nullptr || !pixelData->HasBytes() || scratch.Empty())
        return;
    const TextureFormatCode target = pixelData->GetFormat();
    const int32_t pictureWidth = pixelData->GetWidth();
    const int32_t pictureHeight = pixelData->GetHeight();
    // Of the DXT formats only 12 is encoded with an alpha block here.
    const bool alpha = target == 12;
    CompressImageDXT(pictureWidth, pictureHeight, scratch.Data(), pixelData->GetData(), alpha, highQuality);
    // Level 0 is done at this point. The scratch has room for the lower levels only if mips were
    // wanted when it was sized; otherwise generating the chain would write past its end.
    if (!HasMipMap() || scratch.Size() < TextureFormat::FullChainSizeInBytes(pictureWidth, pictureHeight, ScratchFormat))
        return;
    // The levels are filtered as plain pixels and then compressed one by one, so no level is built
    // from already compressed data.
    GenerateMipChain(scratch.Data(), pictureWidth, pictureHeight, 1, ScratchFormat);
    // The scratch chain and the block hold the levels of the data size; a mip count taken from
    // a larger device size must not walk past them.
    const int32_t levels = std::min(pixelData->GetMipCount(), MipCountForSize(pictureWidth, pictureHeight, 1));
    // Both offsets sum the levels before this one, each in its own format. For a 16 x 8 picture in
    // format 12, level 1 is 8 x 4 and starts at byte 512 of the scratch but at byte 128 of the
    // block. At level 4 the height would shift to 0 and is held at 1.
    for (int32_t level = 1; level < levels; ++level) {
        const int32_t levelWidth = std::max(pictureWidth >> level, 1);
        const int32_t levelHeight = std::max(pictureHeight >> level, 1);
        CompressImageDXT(levelWidth, levelHeight,
                         scratch.Data() + TotalSizeInBytes(pictureWidth, pictureHeight, ScratchFormat, level),
                         pixelData->GetData() + TotalSizeInBytes(pictureWidth, pictureHeight, target, level), alpha,
                         highQuality);
    }
}

// The first byte picks the decoder, and it can match at most one of the two. Any other first byte,
// a null pointer or a size of 0 gives Undecodable without touching the texture.
Texture2D::DecodeOutcome Texture2D::DecodeImageFile(const uint8_t* bytes, uint32_t size, bool compress,
                                                    DynamicArray<uint8_t>& scratch, uint64_t pixelBudget)
{
    DecodeOutcome outcome = DecodeOutcome::Undecodable;
    if (bytes == nullptr || size == 0)
        return outcome;
    if (bytes[0] == JpegFirstByte)
        outcome =
            LoadImageWithDecoder(ImageFileKind::Jpeg, bytes, size, compress, JpegDefaultFormat, scratch, pixelBudget);
    if (outcome != DecodeOutcome::Decoded && bytes[0] == PngFirstByte)
        outcome =
            LoadImageWithDecoder(ImageFileKind::Png, bytes, size, compress, PngDefaultFormat, scratch, pixelBudget);
    return outcome;
}

// Decodes into a temporary texture, so that bytes which fail leave this one as it was; LoadImage
// would put the placeholder there instead. No pixel budget applies on this path.
bool Texture2D::LoadImageOrKeep(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable)
{
    // The trial's block becomes this texture's, so it is made as this texture would make it.
    auto* trial = static_cast<Texture2D*>(ProduceObject(&typeRecord, 0, GetMemoryLabel(), CreateMode::Normal));
    if (trial == nullptr)
        return false;
    // The trial takes over the wish for mips before decoding, because PrepareForDecode asks the
    // trial, not this texture, when it sizes the block and the scratch.
    trial->Reset();
    trial->creationFlags = WantsMipMaps() ? CreateMipmapped : 0u;
    compressionMode = DeviceCompressionMode(compressionMode);
    // Kept outside the trial: a compressed load still needs these pixels in FinishImageLoad, after
    // the trial is destroyed.
    DynamicArray<uint8_t> scratch(LabelNewDelete);
    const DecodeOutcome outcome = trial->DecodeImageFile(bytes, size, compressionMode != 0, scratch, 0);
    if (outcome == DecodeOutcome::Decoded)
        TakeDecodedImage(*trial, compressionMode != 0);
    // Must come after TakeDecodedImage, which reads from the trial and may leave this texture's
    // former block in it.
    NativeObject::DestroyWithoutStore(trial);
    if (outcome != DecodeOutcome::Decoded) {
        ReportAt(FormatString("Texture '%s': the %u bytes are no PNG or JPEG image that decodes; the texture is "
                              "unchanged",
                              GetName(), size)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    FinishImageLoad(outcome, compressionMode, makeUnreadable, scratch);
    return true;
}

// Moves a successful trial decode into this texture. For a compressed load only the block's shape
// matters here, since FinishImageLoad fills it from the scratch afterwards.
void Texture2D::TakeDecodedImage(Texture2D& trial, bool compressed)
{
    TextureImageData& decoded = *trial.pixelData;
    UnshareData();
    const bool sameShape = pixelData != nullptr && pixelData->GetWidth() == decoded.GetWidth() &&
                           pixelData->GetHeight() == decoded.GetHeight() && pixelData->GetFormat() == decoded.GetFormat();
    if (sameShape) {
        // LoadImage decodes into a block of the picture's shape where it stands, keeping its
        // layout and device texture. A compressed load holds its pixels in the scratch instead.
        if (!compressed)
            std::memcpy(pixelData->GetData(), decoded.GetData(), decoded.LevelSize(0));
        return;
    }
    // The device textures were made for the old shape, so they go before the new block and its
    // sizes come in.
    DestroyGpuTextures();
    std::swap(pixelData, trial.pixelData);
    // These fields describe the block and must travel with it. A field left behind would pair the
    // new pixels with the old size, format or mip count.
    formatRevision = trial.formatRevision;
    creationFlags = trial.creationFlags;
    width = trial.width;
    height = trial.height;
    format = trial.format;
    glWidth = trial.glWidth;
    glHeight = trial.glHeight;
    mipCount = trial.mipCount;
    texelWidth = trial.texelWidth;
    texelHeight = trial.texelHeight;
    isPowerOfTwo = trial.isPowerOfTwo;
}

// The last step shared by both load paths. Compression comes first because it works on the CPU
// block, which the texture may give up once it is marked unreadable. A placeholder is never
// compressed, as its outcome is not Decoded.
void Texture2D::FinishImageLoad(DecodeOutcome outcome, int32_t compressionMode, bool makeUnreadable,
                                DynamicArray<uint8_t>& scratch)
{
    // Mode 2 asks for the high quality encoder; other nonzero modes use the faster setting.
    if (IsDXTFormat(GetEffectiveFormat()) && outcome == DecodeOutcome::Decoded && compressionMode != 0)
        CompressDecodedLevels(scratch, compressionMode == 2);
    scratch.ClearAndFree();
    if (makeUnreadable) {
        SetReadable(false);
        SetUnreloadable(true);
    }
}

// Returns true even when the bytes do not decode: the texture then holds the placeholder and a
// warning is logged. False means that not even the placeholder could be made. Nothing is uploaded
// here; LoadImageAndApply adds that.
bool Texture2D::LoadImage(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable,
                          uint64_t pixelBudget)
{
    compressionMode = DeviceCompressionMode(compressionMode);
    UnshareData();
    const bool compress = compressionMode != 0;
    DynamicArray<uint8_t> scratch(LabelNewDelete);
    const DecodeOutcome outcome = DecodeImageFile(bytes, size, compress, scratch, pixelBudget);
    if (outcome != DecodeOutcome::Decoded) {
        ReportAt(FormatString(outcome == DecodeOutcome::OverBudget
                                  ? "Texture '%s': the %u-byte image has more pixels than allowed; the texture holds "
                                    "the 8 x 8 placeholder"
                                  : "Texture '%s': the %u bytes are no PNG or JPEG image that decodes; the texture "
                                    "holds the 8 x 8 placeholder",
                              GetName(), size)
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        // The failed decode may have left the texture in the picture's shape, so it is re-made as
        // 8 x 8 with a single level.
        if (!InitTexture(PlaceholderSide, PlaceholderSide, PlaceholderFormat, 0, 1, -1))
            return false;
        std::memcpy(pixelData->GetData(), PlaceholderPicture.data(), PlaceholderPicture.size());
    }
    FinishImageLoad(outcome, compressionMode, makeUnreadable, scratch);
    return true;
}

// Null means the object or its placeholder could not be made. Undecodable bytes still yield a
// texture, which has not been uploaded yet.
Texture2D* Texture2D::CreateFromImageData(const uint8_t* bytes, uint32_t size, bool makeUnreadable)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    // A new texture has no format yet, so today this keeps mode 0; DXT textures would load compressed.
    const int32_t compressionMode = IsDXTFormat(texture->GetFormat()) ? 2 : 0;
    if (!texture->LoadImage(bytes, size, compressionMode, makeUnreadable)) {
        NativeObject::DestroyWithoutStore(texture);
        return nullptr;
    }
    return texture;
}

bool Texture2D::LoadImageAndApply(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable)
{
    if (!LoadImage(bytes, size, compressionMode, makeUnreadable))
        return false;
    UploadDecodedImage();
    return true;
}

// DXT levels are sent as they stand, because CompressDecodedLevels has already filled them and
// RebuildMipMap reports an error for compressed formats. Other formats get their lower levels
// rebuilt from level 0 first.
void Texture2D::UploadDecodedImage()
{
    if (IsDXTFormat(GetEffectiveFormat()))
        UpdateImageDataKeepMips();
    else
        UpdateImageData();
}

void Texture2D::RegisterAndApply()
{
    // A second id would enter the object into the map twice.
    if (GetInstanceId() == 0 && !AllocateInstanceId())
        return;
    // The pixels are uploaded before OnLoaded runs, and neither happens if no id could be
    // allocated.
    UploadDecodedImage();
    OnLoaded(LoadMode::Bit2);
}

// Makes an empty texture: it gets its default state and the load notice, but no pixels. The caller
// fills it and checks for null.
Texture2D* Texture2D::CreateRuntime(LoadMode mode, MemoryLabel label)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(&typeRecord, 0, label, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded(mode);
    return texture;
}
