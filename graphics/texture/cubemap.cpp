/*
 * Creates, fills, smooths and uploads cube textures whose six faces live as six images in one
 * pixel block inherited from the 2D texture. InitTexture admits square power-of-two sizes and lets
 * the base class make the block. RebuildMipMap and SmoothEdges rewrite that block in memory only,
 * so UploadTexture has to follow before the device shows their result. UploadTexture checks the
 * block, sends it through UploadCubemapData and lets go of it when the texture is not readable, so
 * edits come before that upload. The rewriting methods call UnshareData first, so that the change
 * lands in this texture's own block.
 */
#include "graphics/texture/cubemap.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_pixels.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/cube_edge_fixup.h"
#include "graphics/texture/texture2d_field_forms.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_upload_queue.h"
#include "math/color_space.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// A power of two has one bit set, so clearing its lowest bit leaves nothing: 8 & 7 is 0, while 6 &
// 5 is 4. The value > 0 test is needed because 0 would otherwise pass.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

// ---- Class ------------------------------------------------------------------------------------

void Cubemap::RegisterClass() { RegisterNativeClass<Cubemap, Texture2D>("Cubemap"); }

void Cubemap::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Cubemap>::routines);
}

Cubemap::Cubemap(MemoryLabel label, CreateMode mode) : Texture2D(label, mode), faceSources(label)
{
    // The six slots exist from construction on, so a face number can index faceSources before a
    // source is set or read.
    faceSources.Resize(FaceCount);
}

// ---- Creation and mip chains ----------------------------------------------------------------------

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormatCode format, uint32_t flags, int32_t,
                          int32_t mipCount, uintptr_t nativeTexture)
{
    // Zero and negative sizes end here as well, since IsPowerOfTwo refuses them.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        ReportAt(FormatString("Cube map '%s' cannot be %d x %d: the size must be a power of two", GetName(), width,
                              height)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (width != height) {
        ReportAt(FormatString("Cube map '%s' cannot be %d x %d: the faces must be square", GetName(), width, height)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    // The sizes are equal by now, so width stands for both. FaceCount replaces the caller's image
    // count; RebuildMipMap and UploadTexture later refuse a block whose count is not six.
    return Texture2D::InitTexture(width, width, format, flags, FaceCount, mipCount, nativeTexture);
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormatCode format = GetEffectiveFormat();
    if (TextureFormat::IsCompressed(format)) {
        ReportAt(FormatString("Cube map '%s' in compressed format %d cannot rebuild its mip maps", GetName(), format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // The loop below takes the offset of all six faces, so a block with another image count or
    // without bytes is turned away before anything is written.
    if (pixelData == nullptr || pixelData->GetImageCount() != FaceCount || !pixelData->HasBytes()) {
        ReportAt(FormatString("Cube map '%s' needs six face images to rebuild its mip maps", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // Comes after the checks, so a refused call leaves the sharing as it was, and before a pointer
    // is taken, so the writes go to the unshared block.
    UnshareData();
    // Each face is filtered on its own from its level 0. Texels of neighbouring faces play no
    // part, so the borders of the smaller levels can disagree until SmoothEdges runs.
    for (int32_t face = 0; face < FaceCount; ++face)
        GenerateMipChain(pixelData->GetData() + pixelData->LevelOffset(face, 0), pixelData->GetWidth(),
                         pixelData->GetHeight(), 1, pixelData->GetFormat());
}

// ---- Upload -----------------------------------------------------------------------------------------

bool UploadCubemapData(uint32_t textureId, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int32_t width,
                       int32_t height, int32_t mipCount, TextureFormatCode format, uint32_t uploadFlags, int32_t sRGB,
                       GraphicsDevice* device)
{
    (void)height;
    if (device == nullptr || data == nullptr)
        return false;
    // Stays null unless the data are crunched, so the MemFree at the end concerns a buffer made
    // here and never the caller's data.
    uint8_t* unpacked = nullptr;
    if (TextureFormat::IsCrunched(format)) {
        unpacked = UnpackCrunchedToDXT(data, dataSize, format, mipCount, width, width, Cubemap::FaceCount,
                                       LabelTempThread);
        if (unpacked == nullptr)
            return false;
        data = unpacked;
        faceSize = dataSize / Cubemap::FaceCount;
        // The caller can retain its pixel block past this call, but the unpacked copy is freed
        // before the function returns, so the flag that UploadTexture sets for block data is taken
        // off.
        uploadFlags &= ~TextureUploadFlag::TexturePath;
    }
    (void)faceSize;
    // width is passed for both sides, so callers must have made sure that the faces are square.
    device->UploadTexture(textureId, static_cast<int32_t>(TextureDimension::Cube), data, dataSize, width, width,
                          format, mipCount, uploadFlags, 0, sRGB);
    MemFree(unpacked, LabelTempThread);
    return true;
}

void Cubemap::UploadTexture()
{
    if (pixelData == nullptr) {
        ReportAt(FormatString("Cube map '%s' has no pixels to upload", GetName()).c_str(), ReportMode::Error,
                 GetInstanceId());
        return;
    }
    // An inconsistent block is not uploaded: reading six faces of it could pass its end.
    if (pixelData->GetWidth() != pixelData->GetHeight() || pixelData->GetImageCount() != FaceCount ||
        !pixelData->HasBytes()) {
        ReportAt(FormatString("Cube map '%s' has inconsistent data: %d x %d with %d images", GetName(),
                              pixelData->GetWidth(), pixelData->GetHeight(), pixelData->GetImageCount())
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return;
    UnshareData();
    // The reference is taken after UnshareData, so it names the block this texture holds from here
    // on.
    TextureImageData& block = *pixelData;
    const TextureFormatCode format = block.GetFormat();
    // The image size of a crunched block already covers all six faces; for other formats it is one
    // face. Faces of 8 x 8 texels with 4 bytes each and no smaller levels give 256 x 6 = 1536
    // bytes.
    const uint32_t dataSize = TextureFormat::IsCrunched(format) ? block.GetImageSize()
                                                                : block.GetImageSize() * uint32_t(FaceCount);
    // A failure, such as crunched data that do not unpack, ends the method before the id is
    // registered or the texture marked as uploaded, and the pixels stay.
    if (!UploadCubemapData(textureId, block.GetData(), dataSize, block.GetImageSize(), block.GetWidth(),
                           block.GetHeight(), block.GetMipCount(), format, TextureUploadFlag::TexturePath,
                           GetDeviceSRGB(), device)) {
        ReportAt(FormatString("The upload of cube map '%s' failed", GetName()).c_str(), ReportMode::Error,
                 GetInstanceId());
        return;
    }
    // The extra reference is taken before the device is told of the block, so the block outlives
    // the SetPixelData(nullptr) at the end of this method.
    block.Retain();
    device->NoteUploadedPixels(&block);
    RegisterTextureId(textureId, this);
    // Clamp is written into the settings before ApplySettings uses them, so a wrap mode set
    // earlier is overwritten.
    settings.wrapMode = TextureSettings::WrapClamp;
    ApplySettings();
    MarkUploaded();
    device->SetTextureName(textureId, GetName());
    // Comes last because block refers to these pixels. With them gone, another UploadTexture
    // reports an error instead of uploading.
    if (!IsReadable())
        SetPixelData(nullptr);
}

void Cubemap::FillUploadRequest(TextureUploadRequest& request)
{
    // Needs a pixel block in place, since every size of the request is read from it.
    request.dataSize = pixelData->GetImageSize() * uint32_t(pixelData->GetImageCount());
    request.faceSize = pixelData->GetImageSize();
    // The cube counts as one image here; its faces show in the ratio of dataSize to faceSize,
    // which is six.
    request.imageCount = 1;
    request.width = request.gpuWidth = pixelData->GetWidth();
    request.height = request.gpuHeight = pixelData->GetHeight();
    request.mipCount = pixelData->GetMipCount();
    // As in UploadTexture, filling a request changes the texture's own settings too.
    settings.wrapMode = TextureSettings::WrapClamp;
    request.needsConversion = false;
    request.hasCompanion = false;
}

// ---- Edge smoothing -----------------------------------------------------------------------------------

void Cubemap::SmoothEdges(int32_t width)
{
    UnshareData();
    // Without bytes there is nothing to smooth (and the sizes alone must not size the buffers).
    if (!HasMipMap() || width == 0 || pixelData == nullptr || !pixelData->HasBytes())
        return;
    // Compressed faces have no pixel views; their sizes alone must not size the face buffers.
    if (TextureFormat::IsCompressed(pixelData->GetFormat())) {
        ReportAt(FormatString("Cube map '%s' in compressed format %d cannot smooth its edges", GetName(),
                              pixelData->GetFormat())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // size follows the level being worked on, while the buffers are made once for level 0, the
    // largest, and reused for the smaller ones. A 64 x 64 cube takes 64 x 64 x 4 floats, 65536
    // bytes, per face.
    int32_t size = pixelData->GetWidth();
    float* buffers[FaceCount] = {};
    bool allocated = true;
    for (float*& buffer : buffers) {
        buffer = static_cast<float*>(MemAlloc(size_t(size) * size_t(size) * 4 * sizeof(float), 16, LabelCoreRecords,
                                              AllocOptionAllowFailure));
        allocated = allocated && buffer != nullptr;
    }
    if (!allocated) {
        ReportAt(FormatString("Cube map '%s' could not allocate its faces to smooth their edges", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        for (float* buffer : buffers)
            MemFree(buffer, LabelCoreRecords);
        return;
    }
    // Gamma colours are averaged as linear values and turned back when written. Alpha is converted
    // in neither direction.
    const bool linearise = GetSRGB() != 0;
    for (int32_t mip = 0; mip < pixelData->GetMipCount(); ++mip) {
        CubeFaceFloats faces[FaceCount];
        ImageReference views[FaceCount];
        bool readable = true;
        for (int32_t face = 0; face < FaceCount; ++face) {
            faces[face] = {size, size, 4, buffers[face]};
            // One unreadable face rules out the whole level, because the correction needs all six.
            // The break leaves only the face loop: this level keeps its pixels and the next one is
            // still tried.
            if (!GetWritableImage(views[face], face, mip)) {
                ReportAt(FormatString("Cube map '%s' cannot read face %d of mip level %d", GetName(), face, mip).c_str(),
                         ReportMode::Error, GetInstanceId());
                readable = false;
                break;
            }
            for (int32_t y = 0; y < size; ++y) {
                for (int32_t x = 0; x < size; ++x) {
                    ColorRGBAf colour = Image::GetPixel(views[face].data, views[face].width, views[face].height,
                                                        views[face].format, true, x, y);
                    if (linearise)
                        colour = {GammaToLinear(colour.r), GammaToLinear(colour.g), GammaToLinear(colour.b), colour.a};
                    // Rows are packed at the current level's size, as FixupCubeEdges expects: with
                    // size 4, texel (1, 2) starts at float (2 x 4 + 1) x 4 = 36.
                    float* texel = buffers[face] + (size_t(y) * size_t(size) + size_t(x)) * 4;
                    texel[0] = colour.r;
                    texel[1] = colour.g;
                    texel[2] = colour.b;
                    texel[3] = colour.a;
                }
            }
        }
        // Nothing is written back until all six faces have been read and corrected, since the
        // correction mixes texels across faces.
        if (readable) {
            // The same width in texels is asked for on each level, so 4 texels are a sixteenth of
            // a 64-texel face but half of an 8-texel one.
            FixupCubeEdges(faces, CubeFixup::CubicPull, width);
            for (int32_t face = 0; face < FaceCount; ++face) {
                for (int32_t y = 0; y < size; ++y) {
                    for (int32_t x = 0; x < size; ++x) {
                        const float* texel = buffers[face] + (size_t(y) * size_t(size) + size_t(x)) * 4;
                        ColorRGBAf colour{texel[0], texel[1], texel[2], texel[3]};
                        if (linearise)
                            colour = {LinearToGamma(colour.r), LinearToGamma(colour.g), LinearToGamma(colour.b),
                                      colour.a};
                        Image::SetPixel(views[face], x, y, true, colour);
                    }
                }
            }
        }
        // Halves after a skipped level too, so size stays in step with mip: 4, 2, 1.
        size = std::max(size / 2, 1);
    }
    for (float* buffer : buffers)
        MemFree(buffer, LabelCoreRecords);
}
