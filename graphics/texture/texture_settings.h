#pragma once
// TextureSettings: the sampler settings record of every texture, four 32-bit fields in stored
// order, and the process-wide anisotropy clamp that applying them uses.
//
// Setters of the textures store values unclamped; CheckConsistency clamps filterMode and
// wrapMode only, and Apply clamps the anisotropy to the global limits. The global limits are
// written on the main thread by the anisotropic passes of Texture; Apply may run on any thread
// with a device of its own (material workers), so the limits are atomics.

#include <cstdint>

#include "core/transfer/field_list.h"

class GraphicsDevice;

// The dimension codes that GetDimension answers and the device and property sheets receive.
enum class TextureDimension : int32_t {
    None = 0,
    Any = 1,
    Tex2D = 2,
    Tex3D = 3,
    Cube = 4,
    Tex2DArray = 5,
    CubeArray = 6,
};

struct TextureSettings {
    static constexpr const char* TypeName = "TextureSettings";
    static constexpr uint32_t MinimumStreamSize = 16;
    static constexpr int32_t FilterPoint = 0;
    static constexpr int32_t FilterBilinear = 1;
    static constexpr int32_t FilterTrilinear = 2;
    static constexpr int32_t WrapRepeat = 0;
    static constexpr int32_t WrapClamp = 1;
    // The widest anisotropy a device is asked for.
    static constexpr int32_t MaximumAnisoLevel = 16;

    int32_t filterMode = FilterBilinear;
    // 0 disables anisotropy; other values are clamped to the global limits when applied.
    int32_t anisoLevel = 1;
    float mipMapBias = 0.0f;
    int32_t wrapMode = WrapRepeat;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("filterMode", filterMode);
        visitor.Int32("anisoLevel", anisoLevel);
        visitor.Float("mipMapBias", mipMapBias);
        visitor.Int32("wrapMode", wrapMode);
    }

    void Reset() { *this = TextureSettings{}; }
    // filterMode into 0..2 and wrapMode into 0..1; anisoLevel and mipMapBias stay.
    void CheckConsistency();

    // SetTextureParams on the device with the wrap forced to clamp for a 2D texture whose
    // size is not a power of two on a restricted device, and the anisotropy: 1 when anisoLevel
    // is 0 or the filter is point sampling, else anisoLevel clamped to the global limits.
    void Apply(GraphicsDevice& device, uint32_t textureId, TextureDimension dimension, bool hasMips, int32_t sRGB,
               int32_t samplerHint, bool npot) const;
    // Apply on the calling thread's device; nothing while no device exists.
    void ApplyCurrentDevice(uint32_t textureId, TextureDimension dimension, bool hasMips, int32_t sRGB,
                            int32_t samplerHint, bool npot) const;
    // filterMode 0 for a half format on a device that cannot filter halves, or a float format
    // on one that cannot filter floats.
    void ForceFilterForFloatFormat(int32_t format);

    // Reports a minimum below 1 and a maximum above 16, then stores the limits clamped so that
    // 1 <= min <= max <= 16 holds (when min exceeds max the maximum wins).
    static void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
    static void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);
};
