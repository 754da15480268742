/*
 * Keeps one device texture in step with the content its object currently has: the placeholder, the
 * stored pixels or a generator image. OnLoaded picks between the first two, UploadResult later
 * replaces either, and ReloadToGfxDevice brings back a texture that was released. These paths meet
 * in outputRecord, whose DeviceTextureFlag tells whether a device texture exists and whose upload
 * state tells what it shows. Stored pixels are dropped once uploaded and read again from the
 * object's file when needed, while a material with readable outputs makes UploadResult keep a copy
 * of the top level for ReadPixels and ReadImage.
 */
#include "graphics/generated/generated_texture.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/generated/generated_material.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/image_buffer.h"
#include "graphics/texture/texture2d.h"
#include "objects/native_class_registration.h"
#include "platform/generator/generator_library.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/object_store.h"

namespace {

constexpr TextureFormatCode FormatRGBA32 = 4;
constexpr TextureFormatCode FormatARGB32 = 5;
// The 1 of the texel size: one texel over the side.
constexpr float TexelNumerator = 1.0f;

// Active formats by output kind.
constexpr int32_t KindFormats[GeneratedTexture::HighestKind + 1] = {12, 4, 10, 4};
constexpr int32_t UnlitNormalFormat = 10;
constexpr int32_t LinearNormalFormat = 12;

bool UsageKeepsLinearNormals(int32_t usage) { return usage == 3 || usage == 4; }

// A mip count of 0 stands for the full chain of the size. Any other count passes through as it is,
// even a negative one, which ChainBytes then answers with 0 bytes.
int32_t ChainCount(int32_t width, int32_t height, int32_t mipCount)
{
    return mipCount != 0 ? mipCount : Texture::MipCountForSize(width, height, 1);
}

// Gives 0 for a size or level count that is not positive, and the callers take 0 as nothing to
// upload. The 64-bit result matters: 32768 x 32768 at 4 bytes a texel is 4294967296 bytes for the
// top level alone, which would wrap to 0 in 32 bits.
uint64_t ChainBytes(int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    return TextureFormat::TotalSizeInBytes64(width, height, format, mipCount);
}

}  // namespace

// UploadResult also computes the byte count it reads from the image with the code returned here,
// so a new case has to name a format with the same pixel layout as the generator's.
TextureFormatCode GeneratorFormatToTextureFormat(int32_t generatorFormat)
{
    switch (generatorFormat) {
    case 0:
        return 4;
    case 1:
        return 10;
    case 7:
        return 33;
    case 11:
        return 34;
    case 17:
        return 12;
    default:
        ReportAt(FormatString("A generated texture came in generator format %d, which has no texture format; it "
                              "uploads as format 4",
                              generatorFormat)
                     .c_str(),
                 ReportMode::Error);
        return 4;
    }
}

OutputRecord OutputRecordFromTexture(const GeneratedTexture* texture)
{
    OutputRecord record;
    if (texture == nullptr)
        return record;
    record = texture->Record();
    record.usage = texture->GetUsageMode();
    // Worked out anew instead of copied. hasContent is set by UploadResult alone, so a texture
    // that shows its placeholder or its stored pixels gives 0 here.
    record.enabled = texture->HasContent() && texture->UploadedSize().width != 0 ? 1 : 0;
    return record;
}

// ======== Class ========

void GeneratedTexture::RegisterClass() { RegisterNativeClass<GeneratedTexture, Texture>("GeneratedTexture"); }

void GeneratedTexture::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<GeneratedTexture>::routines);
}

GeneratedTexture::GeneratedTexture(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

GeneratedTexture::~GeneratedTexture() { DeleteDeviceTexture(); }

// The device texture goes before the id, because deleting it needs textureId. The release also
// clears DeviceTextureFlag, so the delete in the destructor then finds nothing left to do.
void GeneratedTexture::WillDestroy()
{
    ReleaseGpuTexture();
    ReleaseTextureId();
    Texture::WillDestroy();
}

GeneratedTexture* GeneratedTexture::FromInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    // The type check is what makes the static_cast valid; an id that belongs to an object of
    // another class gives null, just like an id without an object.
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<GeneratedTexture*>(object) : nullptr;
}

// The copy first goes through Reset and OnLoaded like any object made by code and, having no
// stored pixels, puts up a placeholder. The source's pixels are not copied: the clone gets its own
// content with its first UploadResult.
GeneratedTexture* GeneratedTexture::CloneForMaterial(const GeneratedTexture& source, GeneratedMaterial* material)
{
    auto* copy = static_cast<GeneratedTexture*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    copy->OnLoaded(LoadMode::MadeByCode);
    copy->owner = ObjectRef{material != nullptr ? material->GetInstanceId() : 0};
    copy->outputRecord = OutputRecordFromTexture(&source);
    // The record just copied still carries the source's texture id, so it is replaced with the
    // clone's own instance id.
    copy->outputRecord.textureId = uint32_t(copy->GetInstanceId());
    // The material's properties still point at the source texture. RefreshMaterialSlots searches
    // for this id when RebindOwnerFlag, set below, makes the first result trigger it.
    copy->replacedTextureId = source.GetTextureId();
    copy->SetName(source.GetName());
    copy->outputRecord.flags = (copy->outputRecord.flags | RebindOwnerFlag) & ~ClonedFlag;
    copy->SetUsageMode(source.GetUsageMode());
    copy->SetSRGBWord(source.GetSRGB());
    return copy;
}

// ======== Owner and record ========

GeneratedMaterial* GeneratedTexture::GetOwner() const { return GeneratedMaterial::FromInstanceId(owner.instanceId); }

void GeneratedTexture::SetOwnerIfUnset(const GeneratedMaterial& material)
{
    // The first owner wins. The test is on the id alone, so a reference whose material no longer
    // exists still counts as set.
    if (owner.instanceId == 0)
        owner = ObjectRef{material.GetInstanceId()};
}

void GeneratedTexture::SetOutputRecord(const OutputRecord& record)
{
    // These two fields describe this object's own device texture. Taken from another record, they
    // could make DeleteDeviceTexture skip a texture that exists or delete one that does not.
    const uint32_t ownFlags = outputRecord.flags;
    const int32_t ownState = outputRecord.uploadState;
    outputRecord = record;
    outputRecord.flags = ownFlags;
    outputRecord.uploadState = ownState;
    outputRecord.enabled = hasContent != 0 && uploadedSize.width != 0 ? 1 : 0;
}

// Only stores; nothing is uploaded and the size is not compared with the byte count until
// StoredPixelsFit runs. A count of 0 empties the pixels, and the pointer is then not read.
void GeneratedTexture::SetStoredPixels(const uint8_t* pixels, uint32_t byteCount, const TextureSize4& size)
{
    storedPixels.Resize(byteCount);
    if (byteCount != 0)
        std::memcpy(storedPixels.Data(), pixels, byteCount);
    storedSize = size;
}

void GeneratedTexture::UpdateColorSpaceFormat()
{
    // Checked here as well as in CorrectKind, because EditRecord and SetOutputRecord can bring in
    // a kind outside the table.
    const int32_t kind = outputRecord.kind >= 0 && outputRecord.kind <= HighestKind ? outputRecord.kind : 0;
    outputRecord.activeFormat = KindFormats[kind];
    if (UsageKeepsLinearNormals(outputRecord.usage) && outputRecord.activeFormat == UnlitNormalFormat)
        outputRecord.activeFormat = LinearNormalFormat;
    // Copied in last, so the test above sees the usage the record held before this call. Kind 2
    // gives format 10, or 12 if that earlier usage was 3 or 4.
    outputRecord.usage = usageMode;
}

void GeneratedTexture::CorrectKind()
{
    if (outputRecord.kind < 0 || outputRecord.kind > HighestKind)
        outputRecord.kind = 0;
}

// ======== Device contents ========

void GeneratedTexture::DeleteDeviceTexture()
{
    if ((outputRecord.flags & DeviceTextureFlag) == 0)
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
    // Cleared even when there is no device to delete from. The upload state stays as it was;
    // ReleaseGpuTexture is the variant that also resets it to None, which lets OnLoaded upload
    // again.
    outputRecord.flags &= ~DeviceTextureFlag;
}

void GeneratedTexture::ReleaseGpuTexture()
{
    if ((outputRecord.flags & DeviceTextureFlag) == 0)
        return;
    DeleteDeviceTexture();
    outputRecord.uploadState = OutputUploadState::None;
}

void GeneratedTexture::ApplyUploadedSettings(bool mipmapped)
{
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296, so a side of 300 marks the texture as not a power of two.
    const bool npot = (uploadedSize.width & (uploadedSize.width - 1)) != 0 ||
                      (uploadedSize.height & (uploadedSize.height - 1)) != 0;
    settings.ApplyCurrentDevice(textureId, TextureDimension::Tex2D, mipmapped, GetDeviceSRGB(), GetSamplerHint(),
                                npot);
}

// Leaves uploadedSize and mipCount untouched, so the size queries do not report the placeholder's
// side. If the upload fails, the flag stays clear and the state None, and a later
// ReloadToGfxDevice tries again.
void GeneratedTexture::UploadPlaceholder()
{
    ReleaseGpuTexture();
    uint8_t pixels[PlaceholderSide * PlaceholderSide * 4];
    // Shifting the bytes out gives the order R, G, B, A whatever the machine's byte order:
    // 0xFF0000FF becomes 255, 0, 0, 255.
    const uint8_t colour[4] = {uint8_t(PlaceholderColour >> 24), uint8_t(PlaceholderColour >> 16),
                               uint8_t(PlaceholderColour >> 8), uint8_t(PlaceholderColour)};
    for (int32_t pixel = 0; pixel < PlaceholderSide * PlaceholderSide; ++pixel)
        std::memcpy(pixels + pixel * 4, colour, 4);
    TextureUploadDesc desc;
    desc.textureId = textureId;
    desc.data = pixels;
    desc.dataSize = sizeof(pixels);
    desc.width = PlaceholderSide;
    desc.height = PlaceholderSide;
    desc.mipCount = 1;
    desc.format = FormatRGBA32;
    desc.usageMode = usageMode;
    desc.device = GetThreadOrRealGraphicsDevice();
    if (!UploadTexture2DData(desc))
        return;
    RegisterTextureId(textureId, this);
    outputRecord.flags |= DeviceTextureFlag;
    outputRecord.uploadState = OutputUploadState::Placeholder;
    // One level: sampled without mips, or the device would find the texture incomplete.
    settings.ApplyCurrentDevice(textureId, GetDimension(), false, GetDeviceSRGB(), GetSamplerHint(), false);
}

bool GeneratedTexture::StoredPixelsFit() const
{
    const int32_t mips = ChainCount(storedSize.width, storedSize.height, storedSize.mipCount);
    const uint64_t needed = ChainBytes(storedSize.width, storedSize.height, storedSize.format, mips);
    // The match must be exact, over every level. A 4 x 4 RGBA32 image with 3 levels has 16 + 4 + 1
    // = 21 texels and needs 84 bytes; 64 bytes, the top level alone, would be refused.
    return needed != 0 && TextureFormat::IsValid(storedSize.format) && needed == storedPixels.Size();
}

void GeneratedTexture::UploadStoredPixels()
{
    ReleaseGpuTexture();
    if (!StoredPixelsFit()) {
        ReportAt(FormatString("The generated texture '%s' stores %u pixel bytes, which do not match its stored size "
                              "%d x %d, %d mip levels, format %d; it shows its placeholder",
                              GetName(), storedPixels.Size(), storedSize.width, storedSize.height, storedSize.mipCount,
                              storedSize.format)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        // With the pixels gone, the same mismatch is not met again unless a new read or
        // SetStoredPixels brings pixels back.
        storedPixels.ClearAndFree();
        UploadPlaceholder();
        return;
    }
    const int32_t mips = ChainCount(storedSize.width, storedSize.height, storedSize.mipCount);
    texelWidth = TexelNumerator / float(storedSize.width);
    texelHeight = TexelNumerator / float(storedSize.height);
    TextureUploadDesc desc;
    desc.textureId = textureId;
    desc.data = storedPixels.Data();
    desc.dataSize = storedPixels.Size();
    desc.width = storedSize.width;
    desc.height = storedSize.height;
    desc.mipCount = mips;
    desc.format = storedSize.format;
    desc.usageMode = usageMode;
    desc.sRGB = GetDeviceSRGB();
    desc.mipSkipLimit = GetGlobalMipLimit();
    desc.device = GetThreadOrRealGraphicsDevice();
    // A failed upload returns with the pixels still held, so OnCreated can try them again without
    // reading the file.
    if (!UploadTexture2DData(desc))
        return;
    RegisterTextureId(textureId, this);
    outputRecord.flags |= DeviceTextureFlag;
    outputRecord.uploadState = OutputUploadState::StoredPixels;
    uploadedSize = TextureSize4{storedSize.width, storedSize.height, mips, storedSize.format};
    mipCount = mips;
    ApplyUploadedSettings(mips != 1);
    // The device now has the content, so the memory is given back. From here on ReadPixels finds
    // nothing to read until pixels are stored again.
    storedPixels.ClearAndFree();
}

void GeneratedTexture::UploadResult(const GeneratorImage& image)
{
    const int32_t width = image.width;
    const int32_t height = image.height;
    const int32_t mips = ChainCount(width, height, image.mipCount);
    const TextureFormatCode format = GeneratorFormatToTextureFormat(image.format);
    const TextureSize4 size{width, height, mips, format};
    // Compared before uploadedSize is overwritten below. A result of the same size, level count
    // and format is uploaded over the existing texture; a difference, or content that was cleared,
    // starts from a new one.
    if (hasContent == 0 || !(size == uploadedSize))
        DeleteDeviceTexture();
    const uint64_t bytes = ChainBytes(width, height, format, mips);
    // The upper bound is there because dataSize has 32 bits: a larger byte count would be cut off
    // in the cast.
    if (width != 0 && height != 0 && image.pixels != nullptr && bytes != 0 && bytes <= UINT32_MAX) {
        texelWidth = TexelNumerator / float(width);
        texelHeight = TexelNumerator / float(height);
        TextureUploadDesc desc;
        desc.textureId = textureId;
        desc.data = static_cast<const uint8_t*>(image.pixels);
        desc.dataSize = uint32_t(bytes);
        desc.width = width;
        desc.height = height;
        desc.mipCount = mips;
        desc.format = format;
        desc.usageMode = usageMode;
        desc.sRGB = GetDeviceSRGB();
        desc.mipSkipLimit = GetGlobalMipLimit();
        desc.device = GetThreadOrRealGraphicsDevice();
        if (UploadTexture2DData(desc)) {
            RegisterTextureId(textureId, this);
            outputRecord.flags |= DeviceTextureFlag;
        }
    }
    uploadedSize = size;
    mipCount = mips;
    // A result of width 0 counts as no content, and a record taken from this texture then has
    // enabled 0.
    hasContent = width != 0 ? 1 : 0;
    GeneratedMaterial* material = GetOwner();
    if (material != nullptr && (material->State().flags & GeneratorStateFlags::ReadableOutputs) != 0 &&
        (format == FormatRGBA32 || format == FormatARGB32) && image.pixels != nullptr) {
        // Only the top level is kept, at 4 bytes a texel, so the stored size says one level
        // whatever the image has: 64 x 32 keeps 8192 bytes. StoredPixelsFit accepts that pair if
        // the pixels have to be uploaded later.
        const uint64_t top = uint64_t(width) * uint64_t(height) * 4;
        storedPixels.Resize(uint32_t(top));
        std::memcpy(storedPixels.Data(), image.pixels, size_t(top));
        storedSize = TextureSize4{width, height, 1, format};
    }
    if ((outputRecord.flags & RebindOwnerFlag) != 0) {
        RefreshMaterialSlots();
        // Makes the re-binding happen once for a clone; later results leave the material's
        // properties alone.
        outputRecord.flags &= ~RebindOwnerFlag;
    }
    ApplyUploadedSettings(mips != 1);
    outputRecord.uploadState = OutputUploadState::GeneratorResult;
}

void GeneratedTexture::RefreshMaterialSlots()
{
    GeneratedMaterial* material = GetOwner();
    if (material == nullptr)
        return;
    // Comes before the walk, so the search below sees the saved textures as they are once the
    // defaults are applied.
    material->ApplyShaderDefaults();
    // Collected first: setting a property edits the map being walked.
    DynamicArray<ShaderPropertyId> replaced{Label77};
    for (const auto& [id, saved] : material->GetSavedProperties().textures) {
        const NativeObject* object = saved.texture.Dereference();
        if (object != nullptr && object != this && object->IsDerivedFrom(Texture::typeRecord) &&
            static_cast<const Texture*>(object)->GetTextureId() == replacedTextureId)
            replaced.PushBack(id);
    }
    Material& base = *material;
    for (ShaderPropertyId id : replaced)
        base.SetTexture(id, this);
}

void GeneratedTexture::UnloadFromGfxDevice(bool) { ReleaseGpuTexture(); }

void GeneratedTexture::ReloadToGfxDevice()
{
    // OnCreated may have nothing to bring back, for example for a generator result without kept
    // pixels. The flag is therefore tested again, and the placeholder fills in.
    if ((outputRecord.flags & DeviceTextureFlag) == 0) {
        OnCreated();
        if ((outputRecord.flags & DeviceTextureFlag) == 0)
            UploadPlaceholder();
        return;
    }
    ApplyUploadedSettings(uploadedSize.mipCount != 1);
}

void GeneratedTexture::OnLoaded(LoadMode mode)
{
    Texture::OnLoaded(mode);
    outputRecord.textureId = uint32_t(GetInstanceId());
    if (storedSize.width != 0 && !storedPixels.Empty()) {
        // Below 2 are the states None and Placeholder. An object read again in place while it
        // shows stored pixels (3) or a result (4) keeps what is on the device.
        if (outputRecord.uploadState < 2)
            UploadStoredPixels();
    } else if (outputRecord.uploadState == OutputUploadState::None) {
        UploadPlaceholder();
    }
    UpdateColorSpaceFormat();
}

void GeneratedTexture::OnCreated()
{
    if (storedSize.width == 0)
        return;
    if (storedPixels.Empty() && IsPersistent()) {
        // The read in place runs the load callback, which uploads the pixels it brought back.
        ObjectStore* store = ObjectStore::Get();
        if (store != nullptr && store->CanReload(GetInstanceId()))
            store->ReloadObject(*this);
    }
    // After a successful read in place the load callback has usually uploaded and freed the
    // pixels, and this is skipped. It serves pixels that were still held, or whose upload in the
    // callback failed.
    if (!storedPixels.Empty())
        UploadStoredPixels();
}

// ======== Read-back ========

bool GeneratedTexture::ReadPixels(uint8_t* buffer)
{
    GeneratedMaterial* material = GetOwner();
    // A texture without an owner counts as allowed; the restriction comes from the material's
    // state alone.
    const bool ownerAllows = material == nullptr || (material->State().flags & GeneratorStateFlags::ReadableOutputs) != 0;
    const bool readableFormat = storedSize.format == FormatRGBA32 || storedSize.format == FormatARGB32;
    const uint64_t topBytes = uint64_t(storedSize.width > 0 ? storedSize.width : 0) *
                              uint64_t(storedSize.height > 0 ? storedSize.height : 0) * 4;
    // Only the top level has to be there, so a stored mip chain passes too. An 8 x 8 texture needs
    // at least 256 bytes.
    if (outputRecord.kind == 1 && ownerAllows && readableFormat && topBytes != 0 && storedPixels.Size() >= topBytes) {
        ImageReference source;
        source.Init(storedSize.width, storedSize.height, storedSize.width * 4, storedSize.format, storedPixels.Data());
        ImageReference destination;
        destination.Init(storedSize.width, storedSize.height, storedSize.width * 4, FormatRGBA32, buffer);
        ImageReference::BlitWithMode(destination, source, 0);
        return true;
    }
    // The reasons follow the order of the test. The last one covers a format other than the two
    // readable ones, an empty size and too few pixels.
    const char* why = outputRecord.kind != 1 ? "only colour outputs can be read back"
                      : !ownerAllows        ? "its material does not keep readable outputs"
                                            : "it keeps no readable pixels";
    ReportAt(FormatString("The generated texture '%s'%s%s cannot be read: %s", GetName(),
                          material != nullptr ? " of the material " : "", material != nullptr ? material->GetName() : "",
                          why)
                 .c_str(),
             ReportMode::Warning, GetInstanceId());
    return false;
}

bool GeneratedTexture::ReadImage(ImageBuffer& image, int32_t mode)
{
    // ReadPixels writes rows of exactly width x 4 bytes, so it may write into the image itself
    // only if the image's rows have that length too; padded rows go through the temporary.
    const bool direct = image.Format() == ImageFormat::RGBA32 && int64_t(image.Width()) == storedSize.width &&
                        int64_t(image.Height()) == storedSize.height &&
                        image.RowBytes() == uint64_t(storedSize.width) * 4;
    ImageBuffer read;
    // The size is tested first, so nothing is allocated for an empty texture, and ReadPixels runs
    // only once a buffer is there.
    const bool readable = storedSize.width > 0 && storedSize.height > 0 &&
                          (direct || read.Allocate(storedSize.width, storedSize.height, ImageFormat::RGBA32)) &&
                          ReadPixels(direct ? image.Data() : read.Data());
    if (!readable) {
        ReportAt(FormatString("The generated texture '%s' could not be read into an image", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (direct)
        return true;
    ImageReference source;
    source.Init(storedSize.width, storedSize.height, int32_t(read.RowBytes()), FormatRGBA32, read.Data());
    ImageReference destination;
    destination.Init(int32_t(image.Width()), int32_t(image.Height()), int32_t(image.RowBytes()),
                     TextureFormatCode(int32_t(image.Format())), image.Data());
    ImageReference::BlitWithMode(destination, source, mode);
    return true;
}
