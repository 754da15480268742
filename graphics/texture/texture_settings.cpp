/*
 * Keeps a texture's sampler values within range and hands them to a device. Apply works out wrap
 * mode and anisotropy in locals, so the record keeps what was asked for, whereas CheckConsistency
 * and ForceFilterForFloatFormat change the record itself. The anisotropy limits are process-wide
 * and read at the time of the call, so new limits reach a texture when its settings are next
 * applied.
 */
#include "graphics/texture/texture_settings.h"

#include <algorithm>
#include <atomic>

#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/texture_format.h"

namespace {

std::atomic<int32_t> globalAnisoMinimum{1};
std::atomic<int32_t> globalAnisoMaximum{TextureSettings::MaximumAnisoLevel};

// The device level at which 2D textures may keep sizes that are not powers of two.
constexpr int32_t RestrictedNpotLevel = 1;

}  // namespace

void TextureSettings::CheckConsistency()
{
    filterMode = std::clamp(filterMode, FilterPoint, FilterTrilinear);
    wrapMode = std::clamp(wrapMode, WrapRepeat, WrapClamp);
}

void TextureSettings::Apply(GraphicsDevice& device, uint32_t textureId, TextureDimension dimension, bool hasMips,
                            int32_t sRGB, int32_t samplerHint, bool npot) const
{
    int32_t wrap = wrapMode;
    // The stored wrapMode stays as it is, so the same record still repeats for a power-of-two
    // size.
    if (npot && GetGraphicsCaps().npotLevel <= RestrictedNpotLevel && dimension == TextureDimension::Tex2D)
        wrap = WrapClamp;
    int32_t aniso = 1;
    if (anisoLevel != 0 && filterMode != FilterPoint) {
        int32_t minimum = 1;
        int32_t maximum = MaximumAnisoLevel;
        GetGlobalAnisoLimits(minimum, maximum);
        // With limits 4 and 8, a level of 2 is raised to 4 and 16 is lowered to 8; a negative
        // level ends at the minimum.
        aniso = std::clamp(anisoLevel, minimum, maximum);
    }
    device.SetTextureParams(textureId, static_cast<int32_t>(dimension), filterMode, wrap, aniso, mipMapBias, hasMips,
                            sRGB, samplerHint);
}

void TextureSettings::ApplyCurrentDevice(uint32_t textureId, TextureDimension dimension, bool hasMips, int32_t sRGB,
                                         int32_t samplerHint, bool npot) const
{
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        Apply(*device, textureId, dimension, hasMips, sRGB, samplerHint, npot);
}

void TextureSettings::ForceFilterForFloatFormat(int32_t format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // This overwrites the record's filterMode, so callers that need the chosen filter later must
    // pass a copy.
    if ((TextureFormat::IsHalf(format) && caps.supportsHalfFiltering == 0) ||
        (TextureFormat::IsFloat(format) && caps.supportsFloatFiltering == 0))
        filterMode = FilterPoint;
}

void TextureSettings::SetGlobalAnisoLimits(int32_t minimum, int32_t maximum)
{
    if (minimum < 1)
        ReportAt("The global minimum anisotropy level is below 1", ReportMode::Error);
    if (maximum > MaximumAnisoLevel)
        ReportAt("The global maximum anisotropy level is above 16", ReportMode::Error);
    // Stored clamped, unlike the reported values, so that Apply's clamp is always defined.
    const int32_t storedMaximum = std::clamp(maximum, 1, MaximumAnisoLevel);
    // The maximum is clamped first and then bounds the minimum: 12 and 8 are stored as 8 and 8.
    const int32_t storedMinimum = std::clamp(minimum, 1, storedMaximum);
    globalAnisoMinimum.store(storedMinimum, std::memory_order_relaxed);
    globalAnisoMaximum.store(storedMaximum, std::memory_order_relaxed);
}

void TextureSettings::GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = globalAnisoMinimum.load(std::memory_order_relaxed);
    maximum = globalAnisoMaximum.load(std::memory_order_relaxed);
}
