// Engine.Core.SparseTexture: construction and the tiles a script loads and unloads.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/texture/sparse_texture.h"
#include "math/color.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

void Create(ScriptObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t linear)
{
    SparseTexture* texture = ScriptTexture::NewTexture<SparseTexture>();
    // The null test comes first, so Create is not called on a texture that could not be made;
    // either failure leaves made false.
    const bool made =
        texture != nullptr && texture->Create(width, height, format, mipCount, Binding::ToBool(linear));
    // Reached on success and on failure alike: made tells the helper whether to tie the texture to
    // self or to raise with this message.
    ScriptTexture::BindOrThrow(self, texture, made, "Creating the sparse texture failed");
}

// The length handed on counts colours, not bytes: an array of 256 colours passes 256. Tile
// position, mip and length go on unchecked here.
void UpdateTile(ScriptObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptArrayPtr colors)
{
    ThisOrThrow<SparseTexture>(self).UpdateTile(tileX, tileY, mip, ScriptTexture::Elements<ColorRGBA32>(colors),
                                                int32_t(ScriptArray::Length(colors)));
}

// Takes the tile's data as plain bytes, so the length is a byte count, unlike the colour count of
// UpdateTile.
void UpdateTileRaw(ScriptObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptArrayPtr bytes)
{
    ThisOrThrow<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, ScriptTexture::Elements<uint8_t>(bytes),
                                                   ScriptArray::Length(bytes));
}

// There is no separate unload call: a raw update with null data and a size of 0 is what unloads
// the tile. Code that changes UpdateTileRaw has to keep that meaning.
void UnloadTile(ScriptObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip)
{
    ThisOrThrow<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

#define SPARSE_CALL(function) BindNativeCall<&function>("Engine.Core.SparseTexture::" #function)

const NativeCallBinding Calls[] = {
    SPARSE_CALL(Create),
    SPARSE_CALL(UpdateTile),
    SPARSE_CALL(UpdateTileRaw),
    SPARSE_CALL(UnloadTile),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::SparseTextureEntries() { return Calls; }
