/*
 * Makes, updates, samples and copies the GL texture objects behind the engine's texture ids. An
 * upload counts how many whole mip levels the data holds, gives the texture immutable storage for
 * them, fills it and hands the name to Keep. Keep enters it both in the global id map, which Find
 * reads, and in this object's entry list, which remembers the target and whether the GL object is
 * owned here or belongs to someone else. Forget undoes both and deletes only owned objects.
 * Textures are edited by name through direct state access, so uploads and parameter changes leave
 * the texture units' bindings alone.
 */
#include "graphics/gl/gl_device_textures.h"

// Has to stand before the GL header, which otherwise declares only the function pointer types and
// not the functions called below.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/memory_label.h"
#include "core/text/format_string.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/gl/gl_texture_formats.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_types.h"
#include "graphics/texture/texture_settings.h"
#include "graphics/image/texture_format.h"

namespace {

// The anisotropy parameter of GL 4.6 and of the extension every Mesa driver offers.
constexpr GLenum TextureMaxAnisotropy = 0x84FE;
constexpr GLenum MaxTextureMaxAnisotropy = 0x84FF;
constexpr int32_t CubeFaces = 6;

// How many levels of a chain lie within bytes, each level as levelBytes gives it.
template <class LevelBytes>
int32_t LevelsWithin(uint64_t bytes, int32_t mipCount, LevelBytes levelBytes)
{
    // Counting stops at the first level that does not fit, so a cut chain gives its whole levels
    // and no partial one. With levels of 64, 16 and 4 bytes and 82 bytes of data, the first two
    // use 80 and the third would need 84: the answer is 2. A mip count of zero or less still tries
    // level 0.
    int32_t levels = 0;
    uint64_t used = 0;
    for (int32_t level = 0; level < std::max(mipCount, 1); ++level) {
        const uint64_t size = levelBytes(level);
        if (used + size > bytes)
            break;
        used += size;
        ++levels;
    }
    return levels;
}

// Sides halve rounding down but stop at 1: a side of 5 gives 5, 2, 1, 1. Without the floor, the
// longer side of a narrow texture would still have levels while the shorter one had reached 0.
int32_t LevelSide(int32_t side, int32_t level) { return std::max(side >> level, 1); }

// The GL level size of a texture name: width, height and depth (layers for arrays and cubes).
struct GLLevelSize {
    // Zero from the start, so a query that GL refuses leaves an empty size, and the bounds checks
    // of the copies then turn the copy down.
    GLint width = 0;
    GLint height = 0;
    GLint depth = 0;
};

GLLevelSize LevelSizeOf(GLuint name, GLint level)
{
    GLLevelSize size;
    glGetTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &size.width);
    glGetTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &size.height);
    glGetTextureLevelParameteriv(name, level, GL_TEXTURE_DEPTH, &size.depth);
    return size;
}

// Tells whether an element index picks a layer of the target. A volume is left out on purpose: its
// slices are copied together, from depth 0.
bool IsLayered(uint32_t target)
{
    return target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
}

}  // namespace

// Going from the back lets Forget shrink the list without moving other entries. Each turn removes
// one entry, so the loop ends, and it also clears the id from the global map. The GL context has
// to be current for the deletes.
GLDeviceTextures::~GLDeviceTextures()
{
    while (!entries.Empty())
        Forget(entries[entries.Size() - 1].textureId);
    entries.ClearAndFree();
}

// Besides filling the caps, this stores the anisotropy limit that SetParams clamps to, so it
// belongs before the first SetParams call.
void GLDeviceTextures::MeasureCapabilities(GraphicsCaps& caps)
{
    caps.npotLevel = 2;
    caps.compressedTexturesNeedPowerOfTwo = 0;
    caps.supportsHalfFiltering = 1;
    caps.supportsFloatFiltering = 1;
    GLint count = 0;
    // The count is asked first because the list query writes that many values without taking a
    // buffer size.
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    DynamicArray<GLint> compressed(LabelTempThread);
    if (count > 0 && compressed.Resize(uint32_t(count)))
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, compressed.Data());
    for (int32_t code = 0; code < GraphicsCapsTextureFormatCount; ++code) {
        const GLTextureFormat gl = GLTextureFormatFor(code);
        // For an uncompressed format a table entry with an internal format is enough. A format of
        // 0 beside a non-zero internal format marks a compressed one, here and in the uploads.
        bool supported = gl.internalFormat != 0 && TextureFormat::IsValid(code);
        if (supported && gl.format == 0) {
            // A compressed format counts only when the driver reports it.
            supported = false;
            for (const GLint reported : compressed)
                supported = supported || uint32_t(reported) == gl.internalFormat;
        }
        caps.supportsTextureFormat[code] = supported ? 1 : 0;
    }
    GLfloat maximum = 1.0f;
    glGetFloatv(MaxTextureMaxAnisotropy, &maximum);
    // When the driver does not know the parameter, the query raises an error and the limit becomes
    // 1, which makes SetParams leave anisotropy alone.
    maxAnisotropy = glGetError() == GL_NO_ERROR ? maximum : 1.0f;
}

void GLDeviceTextures::UploadRegion(uint32_t textureId, const void* data, uint32_t dataSize, int32_t mip, int32_t x,
                                    int32_t y, int32_t width, int32_t height, int32_t format) const
{
    // Overwrites part of one level of a texture that already has storage; it neither creates nor
    // resizes one. Compressed formats have a transfer format of 0 and are turned away with the
    // other unusable arguments, without a report.
    const uint32_t name = Find(textureId);
    const GLTextureFormat gl = GLTextureFormatFor(format);
    if (name == 0 || data == nullptr || gl.format == 0 || mip < 0 || x < 0 || y < 0 || width < 1 || height < 1)
        return;
    GLint levelWidth = 0;
    GLint levelHeight = 0;
    glGetTextureLevelParameteriv(name, mip, GL_TEXTURE_WIDTH, &levelWidth);
    glGetTextureLevelParameteriv(name, mip, GL_TEXTURE_HEIGHT, &levelHeight);
    // The sums are made in 64 bits, since an x near the 32-bit maximum plus the width would wrap
    // to a negative number and pass. The data size is that of the region taken as an image of its
    // own, hence level 0 whatever mip is written.
    if (int64_t(x) + width > levelWidth || int64_t(y) + height > levelHeight ||
        TextureFormat::MipLevelSizeInBytes64(width, height, format, 0) > dataSize)
        return;
    // The rows are packed without padding, while GL by default expects each to start on a multiple
    // of 4 bytes: a row of five 3-byte pixels is 15 bytes and GL would step 16. This is state of
    // the context, so each upload sets it again.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(name, mip, x, y, width, height, gl.format, gl.type, data);
}

uint32_t GLDeviceTextures::Find(uint32_t textureId) const
{
    // The global map decides, not the entry list, so ids registered elsewhere are found too. An
    // unknown id or an absent map gives 0, which GL takes as no texture.
    uint32_t name = 0;
    const DeviceResourceIdMap* map = GetTextureIdMap();
    return map != nullptr && map->Find(textureId, name) ? name : 0;
}

void GLDeviceTextures::Forget(uint32_t textureId)
{
    for (uint32_t index = 0; index < entries.Size(); ++index) {
        if (entries[index].textureId != textureId)
            continue;
        // External objects are only dropped from the tables; deleting them stays with whoever made
        // them.
        if (entries[index].external == 0) {
            const GLuint name = entries[index].name;
            glDeleteTextures(1, &name);
        }
        // The last entry fills the gap, so the list keeps no order. The loop must end here,
        // because the index now refers to a different entry.
        entries[index] = entries[entries.Size() - 1];
        entries.Resize(entries.Size() - 1);
        break;
    }
    // Done even when no entry was found, so an id that only the map knows is cleared as well.
    if (DeviceResourceIdMap* map = GetTextureIdMap())
        map->Erase(textureId);
}

// Registers a GL object that another part owns, such as a render surface's texture. It is marked
// external, so a later Forget or upload under the id leaves the object alive. Whatever the id held
// before is released first.
void GLDeviceTextures::Adopt(uint32_t textureId, uint32_t name, uint32_t target)
{
    Forget(textureId);
    Keep(textureId, name, true, target);
}

void GLDeviceTextures::Disown(uint32_t textureId, uint32_t name)
{
    // The name is compared because the id may have passed to another texture since; that newer one
    // must stay registered.
    if (name != 0 && Find(textureId) == name)
        Forget(textureId);
}

uint32_t GLDeviceTextures::TargetOf(uint32_t textureId) const
{
    // Both id and name have to match, so an entry the map no longer agrees with does not lend its
    // target to a different object. The answer is 0 when this object keeps no such entry.
    const uint32_t name = Find(textureId);
    for (const Entry& entry : entries)
        if (entry.textureId == textureId && entry.name == name)
            return entry.target;
    return 0;
}

// Takes over the name: if the map refuses it, an owned object is deleted at once so that it does
// not leak, and the caller must not use the name again. Nothing is returned, so a caller that goes
// on using the name checks with Find. An earlier entry is not looked for, so the id should be
// forgotten beforehand, or the list would hold it twice.
void GLDeviceTextures::Keep(uint32_t textureId, uint32_t name, bool external, uint32_t target)
{
    DeviceResourceIdMap* map = GetTextureIdMap();
    if (map == nullptr || !map->Set(textureId, name)) {
        if (!external) {
            const GLuint glName = name;
            glDeleteTextures(1, &glName);
        }
        return;
    }
    entries.PushBack(Entry{textureId, name, target, uint8_t(external ? 1 : 0)});
}

void GLDeviceTextures::Upload(uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize,
                              int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t sRGB)
{
    const GLTextureFormat gl = GLTextureFormatFor(format);
    if (dimension == int32_t(TextureDimension::Cube)) {
        // The faces lie one after another with equal shares of the data: 2040 bytes make six faces
        // of 340, which is the full chain of an 8x8 face at 4 bytes per pixel (256 + 64 + 16 + 4).
        UploadLayers(textureId, GL_TEXTURE_CUBE_MAP, data, dataSize, dataSize / CubeFaces, width, height, CubeFaces,
                     format, mipCount, sRGB);
        return;
    }
    if (dimension != int32_t(TextureDimension::Tex2D)) {
        ReportOnce(FormatString("The OpenGL device uploads no textures of dimension %d through this road", dimension)
                       .c_str(),
                   ReportMode::Error, 0);
        return;
    }
    // An unsupported format also drops the id's former texture, so draws do not go on sampling the
    // old image. Null data or an empty size, below, leaves the former texture in place.
    if (!GetGraphicsCaps().SupportsTextureFormat(format) || gl.internalFormat == 0) {
        ReportOnce(FormatString("The OpenGL device cannot take textures of format %d", format).c_str(),
                   ReportMode::Error, 0);
        Forget(textureId);
        return;
    }
    if (data == nullptr || width < 1 || height < 1)
        return;
    Forget(textureId);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Levels are counted before anything is created because the storage is immutable and its level
    // count is fixed by the allocation.
    int32_t levels = 0;
    uint64_t used = 0;
    for (int32_t level = 0; level < std::max(mipCount, 1); ++level) {
        const uint64_t size = TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
        if (used + size > dataSize)
            break;
        used += size;
        ++levels;
    }
    if (levels == 0)
        return;
    // The sRGB variant is used only where the format table has one; otherwise the request falls
    // back to the plain format.
    const GLenum internal = sRGB != 0 && gl.sRGBInternalFormat != 0 ? gl.sRGBInternalFormat : gl.internalFormat;
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, levels, internal, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uint64_t offset = 0;
    for (int32_t level = 0; level < levels; ++level) {
        const int32_t levelWidth = std::max(width >> level, 1);
        const int32_t levelHeight = std::max(height >> level, 1);
        const uint64_t size = TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
        // A compressed upload names the internal format again, and it must be the one the storage
        // was made with, so the sRGB choice carries over.
        if (gl.format == 0)
            glCompressedTextureSubImage2D(name, level, 0, 0, levelWidth, levelHeight, internal, GLsizei(size),
                                          bytes + offset);
        else
            glTextureSubImage2D(name, level, 0, 0, levelWidth, levelHeight, gl.format, gl.type, bytes + offset);
        offset += size;
    }
    // Keeps sampling within the levels that were stored: 3 levels give a maximum of 2.
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // The format table's channel order, applied when a shader samples; the stored bytes are not
    // rearranged.
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    Keep(textureId, name, false, GL_TEXTURE_2D);
}

void GLDeviceTextures::SetParams(uint32_t textureId, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel,
                                 float mipBias, bool hasMips)
{
    // Sets the sampling state on the texture object itself, so it holds for whichever unit the
    // texture is bound to. A new upload makes a new object with GL's defaults, so the parameters
    // have to be set again after it.
    const GLuint name = Find(textureId);
    if (name == 0)
        return;
    GLint minFilter = GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    // Mode 0 is nearest, 1 is linear within the closest mip, and other values blend two mips as
    // well. Mipmap filters are chosen only when there are mips: mode 2 without them becomes plain
    // GL_LINEAR. Magnification has no mipmap variants in GL.
    if (filterMode == 0) {
        minFilter = hasMips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else {
        magFilter = GL_LINEAR;
        minFilter = !hasMips ? GL_LINEAR : filterMode == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    }
    // Only mode 1 clamps; every other value repeats. The one mode goes to all three axes.
    const GLint wrap = wrapMode == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, minFilter);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, magFilter);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, wrap);
    glTextureParameteri(name, GL_TEXTURE_WRAP_T, wrap);
    glTextureParameteri(name, GL_TEXTURE_WRAP_R, wrap);
    glTextureParameterf(name, GL_TEXTURE_LOD_BIAS, mipBias);
    // With a limit of 8, a level of 0 becomes 1 and 16 becomes 8. A limit of 1 skips the call, as
    // the driver may not know the parameter.
    if (maxAnisotropy > 1.0f)
        glTextureParameterf(name, TextureMaxAnisotropy, std::clamp(float(anisoLevel), 1.0f, maxAnisotropy));
}

void GLDeviceTextures::Bind(int32_t textureCount, const DeviceTextureBinding* bindings) const
{
    // The binding's position is the texture unit. An id that Find does not know binds 0, which
    // empties the unit instead of leaving an earlier draw's texture there; units past the count
    // keep theirs.
    for (int32_t index = 0; index < textureCount && bindings != nullptr; ++index)
        glBindTextureUnit(GLuint(index), Find(bindings[index].textureId));
}

void GLDeviceTextures::SetName(uint32_t textureId, const char* name) const
{
    const GLuint texture = Find(textureId);
    // The length of -1 tells GL that the label ends at its null character.
    if (texture != 0 && name != nullptr)
        glObjectLabel(GL_TEXTURE, texture, -1, name);
}

void GLDeviceTextures::AttachNative(uint32_t textureId, uintptr_t nativeTexture)
{
    const GLuint name = GLuint(nativeTexture);
    GLint target = 0;
    // GL names are 32 bits wide, so the range is checked on the full value: 0x100000005 would
    // otherwise be cut to 5 and could match an unrelated texture. The target is asked only of a
    // live name and stays 0 for the rest.
    if (nativeTexture != 0 && nativeTexture <= UINT32_MAX && glIsTexture(name) == GL_TRUE)
        glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
    // Takes a pending error off the context so that it is not blamed on a later call that checks
    // for one.
    glGetError();
    if (target != GL_TEXTURE_2D) {
        ReportAt(FormatString("The value %llu is not a 2D texture of this OpenGL context and is not bound",
                              static_cast<unsigned long long>(nativeTexture))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    // Reached only once the new texture has passed, so a refused value leaves the id's present
    // texture untouched.
    Forget(textureId);
    Keep(textureId, name, true, GL_TEXTURE_2D);
}

uint32_t GLDeviceTextures::AdoptExternal(uint32_t textureId, uintptr_t nativeTexture)
{
    const GLuint name = GLuint(nativeTexture);
    // Holds the first reason found; null means the texture can be taken. Unlike AttachNative, this
    // also refuses a GL texture that a different id already holds, and it answers the name or 0.
    const char* refusal = nullptr;
    GLint target = 0;
    if (textureId == 0) {
        refusal = "has no device texture to take it";
    } else if (nativeTexture == 0 || nativeTexture > UINT32_MAX || glIsTexture(name) != GL_TRUE) {
        refusal = "is not a texture of this OpenGL context";
    } else {
        glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
        glGetError();
        if (target != GL_TEXTURE_2D)
            refusal = "is not a 2D texture";
    }
    for (const Entry& entry : entries) {
        if (refusal != nullptr || entry.name != name)
            continue;
        // Already held under this id, so nothing changes. Going on to Forget could delete the very
        // object that is about to be registered, if it is one owned here.
        if (entry.textureId == textureId)
            return name;
        refusal = "is held by another engine texture";
    }
    if (refusal == nullptr) {
        Forget(textureId);
        Keep(textureId, name, true, GL_TEXTURE_2D);
        // Keep gives no answer of its own, so the map is asked whether the name went in.
        if (Find(textureId) == name)
            return name;
        refusal = "could not be entered in the device's texture table";
    }
    ReportAt(FormatString("The native texture %llu %s: texture %u keeps its own",
                          static_cast<unsigned long long>(nativeTexture), refusal, textureId)
                 .c_str(),
             ReportMode::Error);
    return 0;
}

void GLDeviceTextures::DetachNative(uint32_t textureId)
{
    for (const Entry& entry : entries) {
        if (entry.textureId == textureId && entry.external != 0) {
            // The return must follow at once: Forget shrinks the list this loop is walking.
            // Textures owned here do not match, so detaching leaves them alone.
            Forget(textureId);
            return;
        }
    }
}

void GLDeviceTextures::CopyFromFramebuffer(uint32_t textureId, int32_t width, int32_t height, const RectInt& rect)
{
    if (textureId == 0 || width < 1 || height < 1)
        return;
    // Copies from whatever framebuffer is bound for reading, so the caller has to bind that first.
    // The id's texture is reused while its level 0 has the wanted size; immutable storage cannot
    // be resized, so another size means a new object.
    GLuint name = Find(textureId);
    if (name != 0) {
        GLint heldWidth = 0;
        GLint heldHeight = 0;
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &heldWidth);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &heldHeight);
        if (heldWidth != width || heldHeight != height) {
            Forget(textureId);
            name = 0;
        }
    }
    if (name == 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, 1, GL_RGBA8, width, height);
        // GL's default minification filter expects mips, and this texture has a single level.
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        Keep(textureId, name, false, GL_TEXTURE_2D);
        // If Keep could not register the name it has already deleted it, so there is nothing left
        // to copy into.
        if (Find(textureId) != name)
            return;
    }
    // The copy is cut to the texture: a rectangle 100 wide into a width of 64 copies 64 columns,
    // starting at the rectangle's origin. A negative origin copies nothing.
    const int32_t copyWidth = std::min(rect.width, width);
    const int32_t copyHeight = std::min(rect.height, height);
    if (copyWidth > 0 && copyHeight > 0 && rect.x >= 0 && rect.y >= 0)
        glCopyTextureSubImage2D(name, 0, 0, 0, rect.x, rect.y, copyWidth, copyHeight);
}

// ---- The other kinds ---------------------------------------------------------------------------

void GLDeviceTextures::UploadLayers(uint32_t textureId, uint32_t target, const void* data, uint64_t dataSize,
                                    uint64_t layerBytes, int32_t width, int32_t height, int32_t layers, int32_t format,
                                    int32_t mipCount, int32_t sRGB)
{
    // Serves cube maps and arrays alike. The data holds one layer after another, each with its own
    // mip chain from the largest level down, and layerBytes is the distance between the starts of
    // two layers.
    const GLTextureFormat gl = GLTextureFormatFor(format);
    if (!GetGraphicsCaps().SupportsTextureFormat(format) || gl.internalFormat == 0) {
        ReportOnce(FormatString("The OpenGL device cannot take textures of format %d", format).c_str(),
                   ReportMode::Error, 0);
        Forget(textureId);
        return;
    }
    if (data == nullptr || width < 1 || height < 1 || layers < 1 || layerBytes == 0 ||
        layerBytes * uint64_t(layers) > dataSize)
        return;
    // Measured against one layer's bytes rather than the whole data, so that no layer reads into
    // the next.
    const int32_t levels = LevelsWithin(layerBytes, mipCount, [&](int32_t level) {
        return TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
    });
    if (levels == 0)
        return;
    Forget(textureId);
    const GLenum internal = sRGB != 0 && gl.sRGBInternalFormat != 0 ? gl.sRGBInternalFormat : gl.internalFormat;
    GLuint name = 0;
    glCreateTextures(target, 1, &name);
    // For a cube map the 2D call allocates all six faces; the array targets need the layer count
    // spelled out.
    if (target == GL_TEXTURE_CUBE_MAP)
        glTextureStorage2D(name, levels, internal, width, height);
    else
        glTextureStorage3D(name, levels, internal, width, height, layers);
    // Lets filtering blend across the edges between faces. It is a switch of the whole context,
    // not of this texture, and is not turned off again here.
    if (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY)
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t layer = 0; layer < layers; ++layer) {
        // Each layer starts from its stride, not from where the last one ended, since a layer may
        // have spare bytes after its last whole level: with 100 bytes per layer and 80 used, layer
        // 2 starts at 200.
        uint64_t offset = uint64_t(layer) * layerBytes;
        for (int32_t level = 0; level < levels; ++level) {
            const uint64_t size = TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
            const GLsizei levelWidth = LevelSide(width, level);
            const GLsizei levelHeight = LevelSide(height, level);
            // The layer goes in as the z offset with a depth of 1; for a cube map that offset is
            // the face.
            if (gl.format == 0)
                glCompressedTextureSubImage3D(name, level, 0, 0, layer, levelWidth, levelHeight, 1, internal,
                                              GLsizei(size), bytes + offset);
            else
                glTextureSubImage3D(name, level, 0, 0, layer, levelWidth, levelHeight, 1, gl.format, gl.type,
                                    bytes + offset);
            offset += size;
        }
    }
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    Keep(textureId, name, false, target);
}

void GLDeviceTextures::UploadVolume(uint32_t textureId, const void* data, uint64_t dataSize, int32_t width,
                                    int32_t height, int32_t depth, int32_t format, int32_t mipCount)
{
    // Volumes need a fixed number of bytes per pixel, so compressed formats are refused. There is
    // no sRGB choice either: the plain internal format is used.
    const GLTextureFormat gl = GLTextureFormatFor(format);
    const uint64_t pixelBytes = TextureFormat::BytesPerPixel(format);
    if (!GetGraphicsCaps().SupportsTextureFormat(format) || gl.internalFormat == 0 || gl.format == 0 ||
        pixelBytes == 0) {
        ReportOnce(FormatString("The OpenGL device cannot take volumes of format %d", format).c_str(),
                   ReportMode::Error, 0);
        Forget(textureId);
        return;
    }
    if (data == nullptr || width < 1 || height < 1 || depth < 1)
        return;
    // Depth halves along with width and height, unlike the layer count of an array. At 4 bytes per
    // pixel, 8x8x4 takes 1024 bytes, then 4x4x2 takes 128 and 2x2x1 takes 16.
    auto levelBytes = [&](int32_t level) {
        return pixelBytes * uint64_t(LevelSide(width, level)) * uint64_t(LevelSide(height, level)) *
               uint64_t(LevelSide(depth, level));
    };
    const int32_t levels = LevelsWithin(dataSize, mipCount, levelBytes);
    if (levels == 0)
        return;
    Forget(textureId);
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &name);
    glTextureStorage3D(name, levels, gl.internalFormat, width, height, depth);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t offset = 0;
    for (int32_t level = 0; level < levels; ++level) {
        glTextureSubImage3D(name, level, 0, 0, 0, LevelSide(width, level), LevelSide(height, level),
                            LevelSide(depth, level), gl.format, gl.type, bytes + offset);
        offset += levelBytes(level);
    }
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    Keep(textureId, name, false, GL_TEXTURE_3D);
}

void GLDeviceTextures::CopyRegion(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, int32_t x, int32_t y,
                                  int32_t width, int32_t height, uint32_t destinationId, int32_t destinationElement,
                                  int32_t destinationMip, int32_t destinationX, int32_t destinationY) const
{
    // Copies texels from level to level on the GPU without scaling or converting them. Every bound
    // is checked first, and a request that does not fit is dropped whole rather than trimmed.
    const GLuint source = Find(sourceId);
    const GLuint destination = Find(destinationId);
    const uint32_t sourceTarget = TargetOf(sourceId);
    const uint32_t destinationTarget = TargetOf(destinationId);
    if (source == 0 || destination == 0 || sourceMip < 0 || destinationMip < 0 || width < 1 || height < 1 || x < 0 ||
        y < 0 || destinationX < 0 || destinationY < 0)
        return;
    const GLLevelSize from = LevelSizeOf(source, sourceMip);
    const GLLevelSize to = LevelSizeOf(destination, destinationMip);
    // A cube map's six faces are its layers here; a volume copies its whole depth.
    const GLint fromLayers = sourceTarget == GL_TEXTURE_CUBE_MAP ? CubeFaces : from.depth;
    const GLint toLayers = destinationTarget == GL_TEXTURE_CUBE_MAP ? CubeFaces : to.depth;
    // The element counts only for layered targets; for a 2D texture or a volume it is ignored.
    const GLint sourceZ = IsLayered(sourceTarget) ? sourceElement : 0;
    const GLint destinationZ = IsLayered(destinationTarget) ? destinationElement : 0;
    const GLint depth = sourceTarget == GL_TEXTURE_3D && destinationTarget == GL_TEXTURE_3D
                            ? std::min(from.depth, to.depth)
                            : 1;
    // Sums are widened so they cannot wrap. A cube map has 6 layers, so element 5 passes (5 + 1 =
    // 6) and element 6 is refused.
    if (int64_t(x) + width > from.width || int64_t(y) + height > from.height || sourceZ < 0 ||
        sourceZ + depth > std::max(fromLayers, 1) || int64_t(destinationX) + width > to.width ||
        int64_t(destinationY) + height > to.height || destinationZ < 0 || destinationZ + depth > std::max(toLayers, 1))
        return;
    glCopyImageSubData(source, sourceTarget, sourceMip, x, y, sourceZ, destination, destinationTarget, destinationMip,
                       destinationX, destinationY, destinationZ, width, height, depth);
    // GL refuses pairs of formats that are not compatible; that error is cleared here and not
    // reported.
    glGetError();
}

void GLDeviceTextures::CopyElement(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip,
                                   uint32_t destinationId, int32_t destinationElement, int32_t destinationMip) const
{
    const GLuint source = Find(sourceId);
    if (source == 0 || sourceMip < 0)
        return;
    // The source level's full size becomes the region, copied to the destination's origin. A level
    // that does not exist has size 0, which CopyRegion turns down, as it does a destination level
    // too small to hold it.
    const GLLevelSize size = LevelSizeOf(source, sourceMip);
    CopyRegion(sourceId, sourceElement, sourceMip, 0, 0, size.width, size.height, destinationId, destinationElement,
               destinationMip, 0, 0);
}

void GLDeviceTextures::CopyWhole(uint32_t sourceId, uint32_t destinationId) const
{
    const GLuint source = Find(sourceId);
    const GLuint destination = Find(destinationId);
    const uint32_t target = TargetOf(sourceId);
    // Both must have the same target, since the loop uses one target and one layer count for the
    // two.
    if (source == 0 || destination == 0 || target != TargetOf(destinationId))
        return;
    GLint sourceLevels = 0;
    GLint destinationLevels = 0;
    // Only storage made as immutable counts its levels here. An external texture allocated another
    // way answers 0, and nothing is copied.
    glGetTextureParameteriv(source, GL_TEXTURE_IMMUTABLE_LEVELS, &sourceLevels);
    glGetTextureParameteriv(destination, GL_TEXTURE_IMMUTABLE_LEVELS, &destinationLevels);
    for (GLint level = 0; level < std::min(sourceLevels, destinationLevels); ++level) {
        const GLLevelSize from = LevelSizeOf(source, level);
        const GLLevelSize to = LevelSizeOf(destination, level);
        // The first level whose size differs ends the copy, so textures of unequal base size copy
        // nothing, while a shorter chain on one side just limits the number of levels.
        if (from.width != to.width || from.height != to.height || from.depth != to.depth)
            return;
        const GLint layers = target == GL_TEXTURE_CUBE_MAP ? CubeFaces : from.depth;
        glCopyImageSubData(source, target, level, 0, 0, 0, destination, target, level, 0, 0, 0, from.width,
                           from.height, std::max(layers, 1));
    }
    glGetError();
}
