/*
 * Carries the job manager's requests over to engine objects, which arrive as instance ids and are
 * looked up again on each call. A lookup that fails shows in the result, so a material or texture
 * that has gone in the meantime gives null, false or Missing. Reading an image input is the
 * longest path: a generated texture reads itself, while a readable 2D texture is copied to 32-bit
 * pixels and then scaled into the caller's image.
 */
#include "graphics/generated/generated_material_host.h"

#include <vector>

#include "graphics/generated/generated_material.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/image/image_reference.h"
#include "graphics/image_buffer.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "runtime/time_manager.h"

namespace {

constexpr TextureFormatCode FormatRGBA32 = 4;
// Bilinear: the image a generator asks for may have another size than the texture it reads.
constexpr int32_t ReadbackBlitMode = 2;

void BlitInto(ImageBuffer& image, int32_t width, int32_t height, uint8_t* pixels)
{
    ImageReference source;
    // The row size assumes tightly packed pixels of four bytes: a width of 256 gives rows of 1024
    // bytes.
    source.Init(width, height, width * 4, FormatRGBA32, pixels);
    ImageReference destination;
    destination.Init(int32_t(image.Width()), int32_t(image.Height()), int32_t(image.RowBytes()),
                     TextureFormatCode(int32_t(image.Format())), image.Data());
    ImageReference::BlitWithMode(destination, source, ReadbackBlitMode);
}

}  // namespace

GeneratedMaterialHost& GeneratedMaterialHost::Instance()
{
    static GeneratedMaterialHost host;
    return host;
}

MaterialJobMaterial* GeneratedMaterialHost::ResolveMaterial(int32_t instanceId)
{
    return GeneratedMaterial::FromInstanceId(instanceId);
}

bool GeneratedMaterialHost::UploadResult(uint32_t textureId, const GeneratorImage& image)
{
    GeneratedTexture* texture = GeneratedTexture::FromInstanceId(int32_t(textureId));
    if (texture == nullptr)
        return false;
    texture->UploadResult(image);
    return true;
}

TextureReadback GeneratedMaterialHost::ReadTexture(uint32_t textureId, ImageBuffer& image)
{
    NativeObject* object = ObjectRef::Dereference(int32_t(textureId));
    if (object == nullptr || !object->IsDerivedFrom(Texture::typeRecord))
        return TextureReadback::Missing;
    // A generated texture that cannot be read reports UnreadableWithPixels, while a texture of a
    // kind not handled here reports Unreadable.
    if (object->IsDerivedFrom(GeneratedTexture::typeRecord))
        return static_cast<GeneratedTexture*>(object)->ReadImage(image, ReadbackBlitMode) ? TextureReadback::Read
                                                                         : TextureReadback::UnreadableWithPixels;
    if (!object->IsDerivedFrom(Texture2D::typeRecord))
        return TextureReadback::Unreadable;
    auto* texture = static_cast<Texture2D*>(object);
    const int32_t width = texture->GetDataWidth();
    const int32_t height = texture->GetDataHeight();
    // The size test must come before the allocation below, because a negative size cast to size_t
    // would become a huge count.
    if (!texture->IsReadable() || texture->GetPixelData() == nullptr || width <= 0 || height <= 0)
        return TextureReadback::Unreadable;
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    if (!texture->GetPixels32(0, 0, width, height, 0, pixels.data(), 0))
        return TextureReadback::UnreadableWithPixels;
    BlitInto(image, width, height, reinterpret_cast<uint8_t*>(pixels.data()));
    return TextureReadback::Read;
}

double GeneratedMaterialHost::CurrentTime()
{
    const TimeManager* time = TimeManager::Get();
    // Without a time manager the clock stands at 0 instead of failing.
    return time != nullptr ? time->GetActiveTime() : 0.0;
}

bool GeneratedMaterialHost::Generate(GeneratorState& job, MaterialJobManager& manager)
{
    return job.Generate(manager);
}
