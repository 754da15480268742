/*
 * Builds a fixed set of small textures in code (solid colours, a ramp, falloffs, dither masks, a
 * random rotation table) and hands them out as defaults. CreateAll fills one shared table of
 * slots, either by running a pixel writer over a 2D texture or by filling a cube, volume or array
 * with one value. It then publishes the texture ids as the default of each dimension, records
 * instance ids, and binds the textures to the device's built-in values. A texture that could not
 * be made leaves a null slot and an id of 0. ReleaseAll undoes this and resets the state, so
 * CreateAll can run again.
 */
#include "graphics/texture/builtin_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_service_slots.h"
#include "math/color.h"
#include "math/math_constants.h"
#include "objects/instance_id_map.h"

namespace BuiltinTextures {

namespace {

// ---- Generator constants ---------------------------------------------------------------------------
// K1: the rounding offset added before truncation (and the radial falloff's half-pixel centre).
constexpr float RoundingOffset = 0.5f;
// K2 and K3: the squared distance is capped at, and taken from, one.
constexpr float RadialLimit = 1.0f;
// K4 and K5: full scale of an 8-bit and of a 16-bit value.
constexpr float ByteScale = 255.0f;
constexpr float WordScale = 65535.0f;
// K6: normalised positions run from the first to the last pixel.
constexpr int32_t PositionEnd = 1;
// K7: the 23 low bits of the generator give an angle in [0, 2 pi).
constexpr float AngleStep = 2.0f * Maths::Pi / float(1 << 23);
// K8: a cosine or sine in [-1, 1] stored as (v + 1) / 2.
constexpr float SignedHalf = 0.5f;
// The 2D falloff: a power of the distance along x and an exponential fade along y.
constexpr float AttenuationPower = 2.0f;
constexpr float AttenuationFade = 4.0f;

// All four bytes are 128, so channel order does not matter, and the solid defaults match what
// MidGreyPixel writes.
constexpr uint32_t MidGrey = 0x80808080u;
constexpr int32_t Default2DSide = 16;
constexpr TextureFormatCode RGBA32 = 4;
constexpr TextureFormatCode Alpha8 = 1;
constexpr TextureFormatCode Alpha16 = 9;
// The dither masks come in two mirrored halves of eight layers, so the count has to stay even.
constexpr int32_t DitherLayers = 16;
// The kind bits of a built-in texture property id (both top bits); the slot index below them.
constexpr uint32_t BuiltinTexturePropertyBits = 0xC0000000u;

// "nearest": the value already holds the offset; negative values go down, not towards zero.
int32_t Nearest(float value) { return value < 0.0f ? int32_t(value - 1.0f) : int32_t(value); }

// The clamp keeps a result just outside the range from wrapping around in 16 bits; memcpy makes no
// demand on the pixel's alignment.
void WriteWord(uint8_t* pixel, int32_t value)
{
    const uint16_t word = uint16_t(std::clamp(value, 0, 65535));
    std::memcpy(pixel, &word, sizeof(word));
}
uint8_t ToByte(int32_t value) { return uint8_t(std::clamp(value, 0, 255)); }

void WriteBytes(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}
// Decoded as v * 2 - 1, byte 127 is almost 0 and 255 is 1, so the colour stands for a normal
// pointing along z.
void FlatNormalPixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 127, 127, 255, 127); }
void WhitePixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 255, 255, 255, 255); }
// Alpha is 0 here as well, and also in RedPixel; WhitePixel is the solid writer with full alpha.
void BlackPixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 0, 0, 0, 0); }
void RedPixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 255, 0, 0, 0); }
void GreyPixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 127, 127, 127, 127); }
// One step above GreyPixel's 127, to equal the MidGrey value of the other default textures.
void MidGreyPixel(Texture2D&, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { WriteBytes(p, 128, 128, 128, 128); }
// The column number is the value, so a width of 256 gives 0 to 255 exactly; a wider texture would
// start again at 0. The row is ignored.
void RampPixel(Texture2D&, uint8_t* p, int32_t x, int32_t, int32_t, int32_t)
{
    WriteBytes(p, uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x));
}

float Falloff(int32_t x, int32_t width)
{
    // The last pixel is forced to zero whatever the curve says, so with clamped sampling
    // everything beyond the end reads zero too.
    if (x == width - 1)
        return 0.0f;
    // The curve is a service that may not be set; the whole row is then zero. The pixels are
    // written once, so the service has to be in place before CreateAll. Positions divide by the
    // full width: pixel 512 of 1024 asks for 0.5.
    const auto attenuation = GetTextureServiceSlots().LightAttenuation;
    return attenuation != nullptr ? attenuation(float(x) / float(width)) : 0.0f;
}

// ---- Slots ---------------------------------------------------------------------------------------------

constexpr int32_t TextureSlotCount = 18;

// Owns the state of the whole set. The texture pointers alone do not show whether an object still
// lives, which is why the instance ids are kept next to them.
struct Slots {
    bool created = false;
    Texture2D* flatNormal = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* ramp = nullptr;
    Texture2D* radialFalloff = nullptr;
    Texture2D* falloff1D = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* dither2D = nullptr;
    Texture3D* dither3D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Texture2D* falloff2D = nullptr;
    // Indexed by the TextureDimension value, 0 to 6; an id of 0 means there is no texture for that
    // dimension.
    uint32_t defaultIds[7] = {};
    PropertyTextureEntry defaultEntries[7];
    // Each texture's instance id when CreateAll finished, in ForEachTexture's order: shut-down
    // may already have destroyed the objects, and only one still registered under its id is
    // destroyed again.
    int32_t instanceIds[TextureSlotCount] = {};
};

// Every texture slot, in one fixed order.
template <class Visit>
void ForEachTexture(Slots& slots, Visit&& visit)
{
    // A new slot needs a visit here and a higher TextureSlotCount. The visits number 18, the size
    // of instanceIds, which callers index by counting visits; a slot left out would not be
    // destroyed by ReleaseAll.
    visit(slots.flatNormal);
    visit(slots.white);
    visit(slots.black);
    visit(slots.randomRotation);
    visit(slots.red);
    visit(slots.grey);
    visit(slots.ramp);
    visit(slots.radialFalloff);
    visit(slots.falloff1D);
    visit(slots.blackCube);
    visit(slots.default2D);
    visit(slots.defaultCube);
    visit(slots.dither2D);
    visit(slots.dither3D);
    visit(slots.default3D);
    visit(slots.default2DArray);
    visit(slots.defaultCubeArray);
    visit(slots.falloff2D);
}

// Made on first use with every slot null, so the getters may be called before CreateAll and answer
// null or 0.
Slots& GetSlots()
{
    static Slots slots;
    return slots;
}

// The xorshift-128 state of the random rotation writer.
struct RotationGenerator {
    // Fixed seeds make the sequence, and with it the random rotation texture, the same on each
    // run. At least one word must be non-zero, as an all-zero state would produce zeros for ever.
    uint32_t x = 123456789u;
    uint32_t y = 362436069u;
    uint32_t z = 521288629u;
    uint32_t w = 88675123u;
    uint32_t Next()
    {
        // The oldest word is mixed into the newest while the other words move down by one place.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
// One generator serves all pixels, so each continues where the previous one stopped. ReleaseAll
// puts the seeds back, which lets a second CreateAll repeat the same pixels.
RotationGenerator& Generator()
{
    static RotationGenerator generator;
    return generator;
}

// The common creation steps: a run-time object of label 50, reset and told it was made by
// code, its flags, sRGB word and name set.
template <class T>
T* MakeObject(const char* name, uint32_t hideFlags, int32_t sRGB)
{
    T* texture = nullptr;
    // Texture2D has its own factory that takes the load mode; the other kinds are produced from
    // their type record and need the reset and load steps done here.
    if constexpr (std::is_same_v<T, Texture2D>) {
        texture = Texture2D::CreateRuntime(LoadMode::MadeByCode, Label50);
    } else {
        texture = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        if (texture != nullptr) {
            texture->Reset();
            texture->OnLoaded(LoadMode::MadeByCode);
        }
    }
    // Callers get null and have to check for it; nothing has been configured at this point.
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(hideFlags);
    texture->SetSRGBWord(sRGB);
    if (name != nullptr)
        texture->SetName(name);
    return texture;
}

// The shared path of the three public pixel factories, which differ in the step, the bytes between
// two pixels. Answers null when the object or its storage cannot be made, and in the second case
// destroys the object first.
Texture2D* CreatePixels(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                        int32_t sRGB, bool mipmapped, uint32_t step)
{
    Texture2D* texture = MakeObject<Texture2D>(name, PixelTextureHideFlags, sRGB);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, format, mipmapped ? Texture2D::CreateMipmapped : 0u, 1, -1)) {
        NativeObject::DestroyWithoutStore(texture);
        return nullptr;
    }
    texture->GetSettings().anisoLevel = 0;
    texture->UnshareData();
    TextureImageData* block = texture->GetPixelData();
    // The walk covers the block's own sides: on every device these textures' device sizes equal
    // them, and the block holds no more.
    uint8_t* pixel = block->GetData();
    // The pointer runs on from row to row without being reset, so this relies on rows lying
    // directly after each other. x moves fastest, an order that decides the result for a writer
    // with state such as RandomRotationPixel.
    for (int32_t y = 0; y < block->GetHeight(); ++y)
        for (int32_t x = 0; x < block->GetWidth(); ++x, pixel += step)
            writer(*texture, pixel, x, y, block->GetWidth(), block->GetHeight());
    // With mips the first upload is used; without them the mip data is left as it is.
    if (mipmapped)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataKeepMips();
    return texture;
}

// The stored pointer may be stale, so it is only compared, not followed, until the map shows that
// the id still leads to the same object. Without a map nothing is destroyed. The slot is cleared
// in each case.
template <class T>
void Release(T*& texture, int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (texture != nullptr && map != nullptr && map->Find(instanceId) == texture)
        NativeObject::DestroyWithoutStore(texture);
    texture = nullptr;
}

// Turns a missing texture into id 0, so callers can pass slots on without a null check.
uint32_t IdOf(const Texture* texture) { return texture != nullptr ? texture->GetTextureId() : 0; }

}  // namespace

// ---- Factories -----------------------------------------------------------------------------------------

Texture2D* CreatePixels32(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                          int32_t sRGB, bool mipmapped)
{
    return CreatePixels(name, width, height, format, writer, sRGB, mipmapped, TextureFormat::BytesPerPixel(format));
}

Texture2D* CreatePixels16(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                          int32_t sRGB, bool mipmapped)
{
    // Clears the lowest bit so that the step is a whole number of 16-bit words; a two-byte format
    // steps by 2.
    return CreatePixels(name, width, height, format, writer, sRGB, mipmapped,
                        TextureFormat::BytesPerPixel(format) & ~1u);
}

Texture2D* CreatePixels8(const char* name, int32_t width, int32_t height, int32_t format, PixelWriter writer,
                         int32_t sRGB, bool mipmapped)
{
    return CreatePixels(name, width, height, format, writer, sRGB, mipmapped, TextureFormat::BytesPerPixel(format));
}

// Writes a * b * c pixels of four bytes, so the buffer must hold that many. The order of the three
// counts does not matter, and a zero or negative one writes nothing. The product is formed in 64
// bits to keep large sizes from overflowing.
void FillPixels32(uint8_t* buffer, int32_t a, int32_t b, int32_t c, uint32_t value)
{
    const uint64_t count = uint64_t(std::max(a, 0)) * uint64_t(std::max(b, 0)) * uint64_t(std::max(c, 0));
    // The lowest byte goes first on any machine: 0x11223344 is stored as 44 33 22 11, so red is
    // the low byte of an RGBA value.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    for (uint64_t i = 0; i < count; ++i)
        std::memcpy(buffer + i * 4, bytes, 4);
}

Cubemap* CreateSolidCube(int32_t size, const char* name, uint32_t value, int32_t sRGB)
{
    Cubemap* cube = MakeObject<Cubemap>(name, SolidTextureHideFlags, sRGB);
    if (cube == nullptr)
        return nullptr;
    if (!cube->InitTexture(size, size, RGBA32, 0, Cubemap::FaceCount, -1)) {
        NativeObject::DestroyWithoutStore(cube);
        return nullptr;
    }
    // The faces are filled as one run of pixels, which fits because the cube was created without
    // mips.
    FillPixels32(cube->GetPixelData()->GetData(), Cubemap::FaceCount, size, size, value);
    cube->UpdateImageDataKeepMips();
    // Clamping keeps samples near a face's edge from wrapping to its opposite side.
    cube->GetSettings().wrapMode = TextureSettings::WrapClamp;
    cube->ApplySettings();
    return cube;
}

namespace {

// The steps the solid flat-buffer kinds share: nothing where the device holds no texture of the
// kind; else a texture that create sizes, every pixel of its layers x width x height the bytes
// of value, uploaded without mips.
template <class T, class Create>
T* MakeSolidFlatTexture(bool supported, const char* name, int32_t sRGB, int32_t layers, int32_t width,
                        int32_t height, uint32_t value, Create&& create)
{
    // Checked before the object is made, so an unsupported kind costs nothing and leaves nothing
    // to destroy.
    if (!supported)
        return nullptr;
    T* texture = MakeObject<T>(name, SolidTextureHideFlags, sRGB);
    if (texture == nullptr)
        return nullptr;
    // The sizing step differs per kind and comes from the caller; when it fails the object is
    // destroyed and the caller sees null, as with an unsupported kind.
    if (!create(*texture)) {
        NativeObject::DestroyWithoutStore(texture);
        return nullptr;
    }
    FillPixels32(texture->GetData(), layers, width, height, value);
    texture->Apply(false);
    return texture;
}

}  // namespace

// Depth is the first argument here but the third of Texture3D::Create; CreateSolid2DArray has the
// same order. With plain integers the compiler will not notice a swap.
Texture3D* CreateSolid3D(int32_t depth, const char* name, int32_t width, int32_t height, uint32_t value,
                         int32_t sRGB)
{
    return MakeSolidFlatTexture<Texture3D>(GetGraphicsCaps().supports3DTextures != 0, name, sRGB, depth, width,
                                           height, value, [&](Texture3D& texture) {
                                               return texture.Create(width, height, depth, RGBA32, false);
                                           });
}

Texture2DArray* CreateSolid2DArray(int32_t depth, const char* name, int32_t width, int32_t height, uint32_t value,
                                   int32_t sRGB)
{
    return MakeSolidFlatTexture<Texture2DArray>(GetGraphicsCaps().supports2DArrayTextures != 0, name, sRGB, depth,
                                                width, height, value, [&](Texture2DArray& texture) {
                                                    return texture.Create(width, height, depth, RGBA32, false);
                                                });
}

// The fill counts single faces while Init counts cubes, hence the multiplication by FaceCount in
// only one of the two places.
CubemapArray* CreateSolidCubeArray(int32_t size, const char* name, int32_t cubeCount, uint32_t value, int32_t sRGB)
{
    return MakeSolidFlatTexture<CubemapArray>(GetGraphicsCaps().supportsCubeArrayTextures != 0, name, sRGB,
                                              cubeCount * Cubemap::FaceCount, size, size, value,
                                              [&](CubemapArray& texture) {
                                                  return texture.Init(size, size, cubeCount, RGBA32, false);
                                              });
}

// Makes 16 masks of 4 x 4 pixels with rising coverage, stacked in one 2D texture and, where
// volumes are supported, also as slices of a 3D one. If the 2D texture fails, neither slot is set.
void CreateDitherTextures()
{
    // The values 0 to 7 give the order in which cells switch on through the lower layers. The
    // eight 9s are above any i, so those cells stay off in layers 0 to 7 and on in layers 8 to 15.
    static constexpr uint8_t Pattern[4][4] = {{0, 9, 3, 9}, {9, 4, 9, 7}, {2, 9, 1, 9}, {9, 6, 9, 5}};
    Slots& slots = GetSlots();
    Texture2D* dither = MakeObject<Texture2D>("Dither Masks", SolidTextureHideFlags, 0);
    if (dither == nullptr)
        return;
    // The layers lie below each other, giving a texture 4 wide and 64 high.
    if (!dither->InitTexture(4, 4 * DitherLayers, Alpha8, 0, 1, -1)) {
        NativeObject::DestroyWithoutStore(dither);
        return;
    }
    // Point filtering keeps each sample at 0 or 255; a linear filter would blend cells and, at a
    // layer's edge, two different masks.
    dither->GetSettings().filterMode = TextureSettings::FilterPoint;
    dither->GetSettings().anisoLevel = 0;
    dither->ApplySettings();
    uint8_t* bytes = dither->GetPixelData()->GetData();
    for (int32_t i = 0; i < DitherLayers / 2; ++i)
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column) {
                // Layer i switches on the cells with p < i, layer 15 - i exactly the others.
                // Coverage is thus 0 to 7 cells in layers 0 to 7 and 9 to 16 cells in layers 8 to
                // 15. For i = 3, row 0, column 2, p is 3: byte 50 in layer 3 gets 0 and byte 194
                // in layer 12 gets 255.
                const int32_t p = Pattern[row][column];
                bytes[(i * 4 + row) * 4 + column] = p < i ? 0xFF : 0;
                bytes[((DitherLayers - 1 - i) * 4 + row) * 4 + column] = p >= i ? 0xFF : 0;
            }
    // The volume copies from the 2D texture's bytes, so it is filled before that texture is
    // uploaded; the pointer is not used afterwards.
    if (GetGraphicsCaps().supports3DTextures != 0) {
        Texture3D* volume = MakeObject<Texture3D>("Dither Masks 3D", SolidTextureHideFlags, 0);
        if (volume != nullptr && volume->Create(4, 4, DitherLayers, Alpha8, false)) {
            volume->GetSettings().filterMode = TextureSettings::FilterPoint;
            volume->GetSettings().anisoLevel = 0;
            volume->ApplySettings();
            // The same masks, one 4 x 4 layer per slice.
            std::memcpy(volume->GetData(), bytes, size_t(4 * 4 * DitherLayers));
            volume->Apply(false);
            slots.dither3D = volume;
        } else if (volume != nullptr) {
            // Only the 3D slot stays null in this case; the 2D masks are still finished and
            // stored.
            NativeObject::DestroyWithoutStore(volume);
        }
    }
    dither->UpdateImageData();
    slots.dither2D = dither;
}

// ---- Pixel writers ----------------------------------------------------------------------------------------

void RadialFalloffPixel(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t halfWidth = width / 2, halfHeight = height / 2;
    // The half-pixel offset makes the two sides symmetrical: with width 64, columns 31 and 32 give
    // -0.0156 and +0.0156. The lower limit of 1 avoids a division by zero for a texture one pixel
    // wide.
    const float u = (float(x - halfWidth) + RoundingOffset) / float(std::max(halfWidth, 1));
    const float v = (float(y - halfHeight) + RoundingOffset) / float(std::max(halfHeight, 1));
    // The corners lie further out than one and are capped, which makes them 0 and not negative.
    // The four pixels around the centre have d of about 0.0005 and come out as 255.
    const float d = std::min(u * u + v * v, RadialLimit);
    *pixel = ToByte(Nearest((RadialLimit - d) * ByteScale + RoundingOffset));
}

void FalloffPixel16(Texture2D&, uint8_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    // The added half and the truncation in Nearest round to the closest step: 0.5 becomes 32768
    // here and 128 in the 8-bit writer.
    WriteWord(pixel, Nearest(Falloff(x, width) * WordScale + RoundingOffset));
}

void FalloffPixel8(Texture2D&, uint8_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    *pixel = ToByte(Nearest(Falloff(x, width) * ByteScale + RoundingOffset));
}

// Gives 1 at the first pixel and 0 along the last column. Both the 16-bit and the 8-bit writer use
// it, so the two formats differ only in precision.
float AttenuationCurve(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Dividing by the last index lets u reach exactly 1, unlike Falloff, which divides by the
    // width. For 256 columns, x = 255 gives 1.
    const float u = float(x) / float(std::max(width - PositionEnd, 1));
    const float v = float(y) / float(std::max(height - PositionEnd, 1));
    const float along = std::pow(std::max(1.0f - u, 0.0f), AttenuationPower);
    // Halfway along x the first factor is 0.25. On the last row the fade is exp(-4), about 0.018,
    // so the first pixel there is stored as 5 in 8 bits or 1200 in 16.
    return std::clamp(along * std::exp(-AttenuationFade * v), 0.0f, 1.0f);
}

void AttenuationPixel16(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    WriteWord(pixel, Nearest(AttenuationCurve(x, y, width, height) * WordScale + RoundingOffset));
}

void AttenuationPixel8(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *pixel = ToByte(Nearest(AttenuationCurve(x, y, width, height) * ByteScale + RoundingOffset));
}

void RandomRotationPixel(Texture2D&, uint8_t* pixel, int32_t, int32_t, int32_t, int32_t)
{
    // 23 bits convert to float without rounding, so the angle stays below a full turn. Each pixel
    // advances the shared generator by one step.
    const float angle = float(Generator().Next() & 0x7FFFFFu) * AngleStep;
    const float c = std::cos(angle), s = std::sin(angle);
    auto encode = [](float value) { return FloatToIntRounded(value * SignedHalf + SignedHalf); };
    WriteBytes(pixel, encode(c), encode(-s), encode(s), encode(c));
}

// ---- Start-up -----------------------------------------------------------------------------------------------

void CreateAll()
{
    Slots& slots = GetSlots();
    // The flag is set before any texture is made, so it says that creation has run, not that each
    // slot is filled. A texture that failed is not tried again until ReleaseAll clears the flag.
    if (slots.created)
        return;
    slots.created = true;
    // Decides the format of both attenuation textures; the 8-bit versions have the same sizes and
    // curves with coarser steps.
    const bool has16BitAlpha = GetGraphicsCaps().SupportsTextureFormat(Alpha16);
    slots.flatNormal = CreatePixels32("Default Normal", 4, 4, RGBA32, &FlatNormalPixel, 0, false);
    slots.white = CreatePixels32("White", 4, 4, RGBA32, &WhitePixel, 1, false);
    slots.black = CreatePixels32("Black", 4, 4, RGBA32, &BlackPixel, 1, false);
    slots.randomRotation = CreatePixels32("Random Rotation", 16, 16, RGBA32, &RandomRotationPixel, 0, false);
    slots.red = CreatePixels32("Red", 4, 4, RGBA32, &RedPixel, 1, true);
    slots.grey = CreatePixels32("Grey", 4, 4, RGBA32, &GreyPixel, 1, false);
    slots.ramp = CreatePixels32("Ramp", 256, 2, RGBA32, &RampPixel, 0, false);
    // The factories may answer null, so each wrap mode change is guarded. Clamping keeps a sample
    // past one end from picking up the value of the other.
    if (slots.ramp != nullptr)
        slots.ramp->SetWrapMode(TextureSettings::WrapClamp);
    slots.radialFalloff = CreatePixels8("Radial Falloff", 64, 64, Alpha8, &RadialFalloffPixel, 0, false);
    if (slots.radialFalloff != nullptr)
        slots.radialFalloff->SetWrapMode(TextureSettings::WrapClamp);
    slots.falloff1D = has16BitAlpha
                          ? CreatePixels16("Falloff 1D", 1024, 1, Alpha16, &FalloffPixel16, 0, false)
                          : CreatePixels8("Falloff 1D", 1024, 1, Alpha8, &FalloffPixel8, 0, false);
    if (slots.falloff1D != nullptr)
        slots.falloff1D->SetWrapMode(TextureSettings::WrapClamp);
    // One pixel per face is enough for a solid colour; the value 0 makes alpha zero too, like the
    // 2D black.
    slots.blackCube = CreateSolidCube(1, "Black Cube", 0, 1);
    slots.default2D = CreatePixels32("Default 2D", Default2DSide, Default2DSide, RGBA32, &MidGreyPixel, 1, false);
    // A device without a kind gets no default of it: its id stays 0.
    slots.default3D = CreateSolid3D(1, "Default 3D", 1, 1, MidGrey, 1);
    slots.default2DArray = CreateSolid2DArray(1, "Default 2D Array", 1, 1, MidGrey, 1);
    slots.defaultCubeArray = CreateSolidCubeArray(1, "Default Cube Array", 1, MidGrey, 1);
    slots.defaultCube = CreateSolidCube(1, "Default Cube", MidGrey, 1);

    // This has to follow the creation of the default textures, since IdOf reads their slots and
    // turns a missing one into 0.
    slots.defaultIds[int32_t(TextureDimension::None)] = 0;
    slots.defaultIds[int32_t(TextureDimension::Tex2D)] = IdOf(slots.default2D);
    slots.defaultIds[int32_t(TextureDimension::Cube)] = IdOf(slots.defaultCube);
    slots.defaultIds[int32_t(TextureDimension::Tex3D)] = IdOf(slots.default3D);
    slots.defaultIds[int32_t(TextureDimension::Tex2DArray)] = IdOf(slots.default2DArray);
    slots.defaultIds[int32_t(TextureDimension::CubeArray)] = IdOf(slots.defaultCubeArray);
    // A property that accepts any dimension gets the 2D default, so the Tex2D id must already be
    // set.
    slots.defaultIds[int32_t(TextureDimension::Any)] = slots.defaultIds[int32_t(TextureDimension::Tex2D)];
    for (int32_t dimension = 0; dimension < 7; ++dimension) {
        PropertyTextureEntry& entry = slots.defaultEntries[dimension];
        entry = PropertyTextureEntry{};
        entry.textureId = slots.defaultIds[dimension];
        entry.dimension = dimension;
        entry.bindingWord = 0;
    }
    CreateDitherTextures();
    slots.falloff2D = has16BitAlpha
                          ? CreatePixels16("Attenuation 2D", 256, 64, Alpha16, &AttenuationPixel16, 0, false)
                          : CreatePixels8("Attenuation 2D", 256, 64, Alpha8, &AttenuationPixel8, 0, false);
    if (slots.falloff2D != nullptr)
        slots.falloff2D->SetWrapMode(TextureSettings::WrapClamp);
    // What a shader's unset texture property of each dimension samples.
    for (int32_t dimension = 0; dimension < DefaultTextures::DimensionCount; ++dimension)
        DefaultTextures::SetId(dimension, slots.defaultIds[dimension]);
    // Runs after the last texture is made, because a slot filled later would keep id 0 and Release
    // would not find it. A null slot records 0.
    int32_t index = 0;
    ForEachTexture(slots, [&](auto* texture) {
        slots.instanceIds[index++] = texture != nullptr ? texture->GetInstanceId() : 0;
    });
    // Comes last because it reads the finished slots; without a device it does nothing.
    BindDefaults();
}

bool AreCreated() { return GetSlots().created; }

// May be called without a preceding CreateAll: all slots are then null and the published default
// ids are left alone.
void ReleaseAll()
{
    Slots& slots = GetSlots();
    // Counts through the same fixed order as CreateAll, which pairs each pointer with its own
    // recorded id.
    int32_t index = 0;
    ForEachTexture(slots, [&](auto*& texture) { Release(texture, slots.instanceIds[index++]); });
    if (slots.created)
        for (int32_t dimension = 0; dimension < DefaultTextures::DimensionCount; ++dimension)
            DefaultTextures::SetId(dimension, 0);
    // Clears the created flag with everything else, which is what allows another CreateAll.
    slots = Slots{};
    Generator() = RotationGenerator{};
}

// Maps a built-in slot number to its texture; several numbers share one, such as 3 and 4 for grey.
// The numbers are also the index and the property id used by BindDefaults, so they cannot be
// reordered here alone. An unknown slot gives null.
Texture* GetBoundTexture(int32_t slot)
{
    const Slots& slots = GetSlots();
    switch (slot) {
    case 0: return slots.white;
    case 1: return slots.black;
    case 2: return slots.red;
    case 3:
    case 4: return slots.grey;
    case 5:
    case 6: return slots.ramp;
    case 7: return slots.flatNormal;
    case 8:
    case 19: return slots.blackCube;
    case 9: case 10: case 11: case 12: case 13: case 14: return slots.black;
    // The dither 3D texture: none without volume textures.
    case 15: return slots.dither3D;
    case 16: return slots.dither2D;
    case 17: return slots.randomRotation;
    case 18: return slots.falloff2D;
    default: return nullptr;
    }
}

void BindDefaults()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return;
    BuiltinValueBlock& values = device->GetBuiltinValues();
    // Each slot is written even when it has no texture: it then gets id 0 and dimension 0, so no
    // earlier binding stays behind.
    for (int32_t index = 0; index < BoundSlotCount; ++index) {
        const Texture* texture = GetBoundTexture(index);
        const int32_t dimension = texture != nullptr ? int32_t(texture->GetDimension()) : 0;
        // The slot index sits below the two kind bits: slot 5 becomes 0xC0000005, which is
        // negative as a signed value.
        const int32_t propertyId = int32_t(BuiltinTexturePropertyBits | uint32_t(index));
        values.textures[index].Set(IdOf(texture), dimension, 0, propertyId);
    }
}

// ---- Getters ----------------------------------------------------------------------------------------------

Texture2D* GetDefault2D() { return GetSlots().white; }
Texture2D* GetBlack2D() { return GetSlots().black; }
Texture2D* GetFalloff1D() { return GetSlots().falloff1D; }
Texture2D* GetRadialFalloff() { return GetSlots().radialFalloff; }
Texture2D* GetDither2D() { return GetSlots().dither2D; }
Texture2D* GetFalloff2D() { return GetSlots().falloff2D; }
Texture2D* GetRamp() { return GetSlots().ramp; }
Texture2D* GetRandomRotation() { return GetSlots().randomRotation; }
Cubemap* GetBlackCube() { return GetSlots().blackCube; }
Texture3D* GetDither3D() { return GetSlots().dither3D; }
uint32_t GetBlack2DId() { return IdOf(GetSlots().black); }
uint32_t GetBlackCubeId() { return IdOf(GetSlots().blackCube); }

// Answers the grey defaults, whereas GetDefault2D answers the white texture. A dimension outside 0
// to 6 gives 0, the same as a kind the device lacks.
uint32_t GetDefaultIdForDimension(TextureDimension dimension)
{
    const int32_t index = int32_t(dimension);
    return index >= 0 && index < 7 ? GetSlots().defaultIds[index] : 0;
}

const PropertyTextureEntry& GetDefaultEntryForDimension(TextureDimension dimension)
{
    // Static because a reference is returned and must outlive the call. References into the slots
    // stay valid as well, but ReleaseAll resets what they refer to.
    static const PropertyTextureEntry none{};
    const int32_t index = int32_t(dimension);
    return index >= 0 && index < 7 ? GetSlots().defaultEntries[index] : none;
}

}  // namespace BuiltinTextures
