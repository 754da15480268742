#pragma once
// The built-in textures: small textures the engine generates in code (solid colours, a flat
// normal, a ramp, falloff lookups, random rotations, screen-door dither masks and the one-pixel
// default of each texture dimension), the getters through which other code reaches them, and
// their binding into the device's built-in texture slots.
//
// CreateAll makes them once per process, in the render pipeline's order, binds them and makes
// the per-dimension defaults what an unset shader texture samples; the render settings'
// start-up calls it once a device exists. They live until ReleaseAll (the render settings'
// clean-up, and tests that made them). A kind the device does not hold (volume, 2D array or
// cube array textures) gets no default: its id stays 0.
//
// Main thread, during start-up. The random rotation writer keeps its generator state in a
// process-wide variable, reset by ReleaseAll.

#include <cstdint>

#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture_settings.h"

class Cubemap;
class CubemapArray;
class Texture;
class Texture2D;
class Texture2DArray;
class Texture3D;

namespace BuiltinTextures {

// Called for every pixel of a generated texture with the pixel's address.
using PixelWriter = void (*)(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width,
                             int32_t height);

// Object flags of the per-pixel factories and of the solid and dither factories.
constexpr uint32_t PixelTextureHideFlags = 125;
constexpr uint32_t SolidTextureHideFlags = 61;
// The built-in texture slots BindDefaults writes.
constexpr int32_t BoundSlotCount = 20;

// ---- Factories ---------------------------------------------------------------------------------
// A run-time texture (label 50) of the shape, every pixel from the writer, uploaded (with its
// mips rebuilt when mipmapped); null when the texture cannot be made. The 16-bit form steps by
// the format's bytes per pixel with bit 0 cleared.
Texture2D* CreatePixels32(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                          int32_t sRGB, bool mipmapped);
Texture2D* CreatePixels16(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                          int32_t sRGB, bool mipmapped);
Texture2D* CreatePixels8(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                         int32_t sRGB, bool mipmapped);
// Six faces of size x size in format 4, every pixel the four bytes of value (memory order
// r, g, b, a as the word's little-endian bytes), wrap mode clamp.
Cubemap* CreateSolidCube(int32_t size, const char* name, uint32_t value, int32_t sRGB);
// The other solid kinds, in format 4 without mips, every pixel the bytes of value; null where
// the device holds no texture of the kind.
Texture3D* CreateSolid3D(int32_t depth, const char* name, int32_t width, int32_t height, uint32_t value,
                         int32_t sRGB);
Texture2DArray* CreateSolid2DArray(int32_t depth, const char* name, int32_t width, int32_t height, uint32_t value,
                                   int32_t sRGB);
CubemapArray* CreateSolidCubeArray(int32_t size, const char* name, int32_t cubeCount, uint32_t value, int32_t sRGB);
// The dither 2D texture (4 x 64 in format 1, 16 stacked 4 x 4 masks, point filtered) and,
// where the device has volume textures, the dither 3D texture; both uploaded.
void CreateDitherTextures();
// Writes the four bytes of value a x b x c times.
void FillPixels32(uint8_t* buffer, int32_t a, int32_t b, int32_t c, uint32_t value);

// ---- Start-up -----------------------------------------------------------------------------------
// Once per process (until ReleaseAll): every built-in texture in the render pipeline's order,
// the per-dimension defaults, the dither textures, then BindDefaults.
void CreateAll();
bool AreCreated();
// Destroys every built-in texture that still exists (shut-down may have destroyed them with
// every other object) and clears the guard, the getters, the per-dimension defaults and the
// generator state.
void ReleaseAll();
// The 20 built-in texture slots of the current device, each (texture id, dimension, 0); a
// missing texture gives id 0 and dimension 0. A dimension the slot does not expect is reported.
void BindDefaults();

// ---- Getters ------------------------------------------------------------------------------------
Texture2D* GetDefault2D();
Texture2D* GetBlack2D();
Texture2D* GetFalloff1D();
Texture2D* GetRadialFalloff();
Texture2D* GetDither2D();
Texture2D* GetFalloff2D();
Texture2D* GetRamp();
Texture2D* GetRandomRotation();
Cubemap* GetBlackCube();
Texture3D* GetDither3D();
uint32_t GetBlack2DId();
uint32_t GetBlackCubeId();
// The texture of each of the 20 bound slots (null when absent), as BindDefaults binds them.
Texture* GetBoundTexture(int32_t slot);
// The default texture id of a dimension (0 for a dimension without one).
uint32_t GetDefaultIdForDimension(TextureDimension dimension);
// (default id, dimension, 0) for the dimension; an entry of zeros outside 0 to 6.
const PropertyTextureEntry& GetDefaultEntryForDimension(TextureDimension dimension);

// ---- Pixel writers --------------------------------------------------------------------------------
void RadialFalloffPixel(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
void FalloffPixel16(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
void FalloffPixel8(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
void AttenuationPixel16(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
void AttenuationPixel8(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
void RandomRotationPixel(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
// The 2D falloff's curve of the normalised position (x / (w - 1), y / (h - 1)), in [0, 1].
float AttenuationCurve(int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace BuiltinTextures
