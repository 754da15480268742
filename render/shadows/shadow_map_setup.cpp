// Shadow map sizes, cascade splits and render job counts.

#include "render/shadows/shadow_map_setup.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

using namespace ShadowMapConstants;

// Turns a light's kind, the camera's pixel size, stored settings and device limits into the
// numbers a shadow map is built from. The side ComputeShadowMapSize answers is what
// ChooseShadowMapLayout takes as size, while cascade splits and job counts are worked out
// separately. Cascade counts pass through SanitizeCascadeCount for both the splits and the layout,
// so the two agree on how many tiles there are. The functions share no state and set no order
// among themselves.
constexpr int32_t SpotKind = 0;
constexpr int32_t DirectionalKind = 1;
constexpr int32_t PointKind = 2;

// The clamp comes before the cast because converting a negative or too large float to an unsigned
// integer is undefined. The cast drops the fraction before rounding up, so 512.7 gives 512, not
// 1024.
int32_t NextPowerOfTwoOf(float value)
{
    const float clamped = std::clamp(value, 0.0f, float(1u << 30));
    return int32_t(NextPowerOfTwo(uint32_t(clamped)));
}

// Shifting by a negative count or by the full width of the type is undefined, so the shift is held
// to 0..30. A size of 1024 with shift 2 gives 256.
int32_t ShiftedSize(int32_t size, int32_t shift) { return size >> std::clamp(shift, 0, 30); }

// A custom resolution is the light's own request: its next power of two, but never above what
// the device can hold, so that data or a script cannot ask for an unbounded map.
int32_t CustomSize(int32_t customResolution, int32_t lightKind, const ShadowMapLimits& limits, const char* lightName,
                   int32_t lightInstanceId)
{
    const int32_t requested = int32_t(NextPowerOfTwo(uint32_t(customResolution)));
    const int32_t maximum = lightKind == PointKind ? limits.maxCubeMapSize : limits.maxTextureSize;
    // A maximum of 0 or less means the device reported no limit, and the request then stands. A
    // resolution of 1000 becomes 1024 here.
    if (maximum <= 0 || requested <= maximum)
        return requested;
    ReportAt(FormatString("Light %s asks for a %d pixel shadow map; the device holds at most %d, which it gets",
                          lightName != nullptr ? lightName : "", customResolution, maximum)
                 .c_str(),
             ReportMode::Warning, lightInstanceId);
    // The limit is handed out as it is, without rounding it to a power of two.
    return maximum;
}

}  // namespace

uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value == 0)
        return 0;
    // This must return before the loop: for a value above 2^31 the doubling would wrap to 0 and
    // never reach it.
    if (value > (1u << 30))
        return 1u << 31;
    // Doubling stops at the first power that is not below the value: 600 gives 1024, and 512 stays
    // 512.
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

int32_t GetLightShadowResolution(int32_t lightResolution, int32_t qualityResolution)
{
    // Only exactly -1 defers to the quality level. Other negatives are clamped to 0, and a stored
    // 7 becomes 3.
    return std::clamp(lightResolution == -1 ? qualityResolution : lightResolution, 0, 3);
}

int32_t SanitizeCascadeCount(int32_t cascades) { return cascades == 2 || cascades == 4 ? cascades : 1; }

int32_t ComputeShadowMapSize(const ShadowCullingContext& context, int32_t lightKind, const Vector2f& screenFraction,
                             int32_t resolutionShift, int32_t customResolution, const ShadowMapLimits& limits,
                             const char* lightName, int32_t lightInstanceId)
{
    // A custom resolution bypasses the resolution shift and the minimum sizes below.
    if (customResolution > 0)
        return CustomSize(customResolution, lightKind, limits, lightName, lightInstanceId);
    const bool larger = limits.largerMapsValue >= LargerMapsThreshold;
    switch (lightKind) {
    case PointKind: {
        // The larger projected side decides. On a 1920 by 1080 camera with fractions 0.25 and 0.5
        // the sides are 480 and 540, so 540 rounds up to 1024, and a shift of 1 leaves 512.
        const float pixels = std::max(context.pixelWidth * screenFraction.x, context.pixelHeight * screenFraction.y);
        const int32_t size = ShiftedSize(NextPowerOfTwoOf(float(int32_t(pixels))), resolutionShift);
        const int32_t limit = std::min(larger ? 1024 : 512, limits.maxCubeMapSize);
        return size < LocalLightMinimumSize ? LocalLightMinimumSize : std::min(size, limit);
    }
    case DirectionalKind: {
        // A directional light ignores the screen fraction and sizes its map from the whole view:
        // 1920 pixels give 2048 before the shift.
        const int32_t pixels = int32_t(std::max(context.pixelWidth, context.pixelHeight));
        const int32_t size =
            ShiftedSize(NextPowerOfTwoOf(float(int32_t(float(pixels) * DirectionalSizeFactor))), resolutionShift);
        // Without larger maps, only an unshifted size may reach 4096. A 5000 pixel view rounds to
        // 8192, a shift of 1 makes it 4096, and the limit then brings it to 2048.
        const int32_t limit = larger ? std::min(4096, limits.maxTextureSize)
                                     : std::min(resolutionShift != 0 ? 2048 : 4096, limits.maxTextureSize);
        return size < DirectionalMinimumSize ? DirectionalMinimumSize : std::min(size, limit);
    }
    case SpotKind: {
        // Spot lights count double the covered pixels: a larger side of 480 gives 960, hence 1024.
        const float pixels =
            2.0f * std::max(context.pixelWidth * screenFraction.x, context.pixelHeight * screenFraction.y);
        const int32_t size = ShiftedSize(NextPowerOfTwoOf(pixels), resolutionShift);
        const int32_t limit = std::min(larger ? 2048 : 1024, limits.maxTextureSize);
        return size < LocalLightMinimumSize ? LocalLightMinimumSize : std::min(size, limit);
    }
    default:
        return OtherKindSize;
    }
}

void ComputeCascadeSplits(float fractions[5], int32_t count, float nearDistance, float farDistance,
                          float distances[5], float split2, const Vector3f& split4)
{
    // Sanitising first keeps count a valid index into the five-element arrays. Slots past count
    // are left as the caller had them.
    count = SanitizeCascadeCount(count);
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2) {
        fractions[1] = split2;
    } else if (count == 4) {
        fractions[1] = split4.x;
        fractions[2] = split4.y;
        fractions[3] = split4.z;
    }
    // Stored splits are not checked for order: keep every slice non-negative.
    for (int32_t i = 1; i < count; ++i)
        fractions[i] = std::clamp(fractions[i], fractions[i - 1], 1.0f);
    distances[0] = nearDistance;
    distances[count] = farDistance;
    // With near 1, far 101 and a fraction of 0.25 the split lies at 26. Since the fractions no
    // longer decrease, a stored 0.2, 0.1 becomes 0.2, 0.2 and the second slice is empty.
    for (int32_t i = 1; i < count; ++i)
        distances[i] = nearDistance + fractions[i] * (farDistance - nearDistance);
}

bool ChooseShadowMapLayout(int32_t lightKind, int32_t size, int32_t cascadeCount, const ShadowFormatCaps& caps,
                           ShadowMapLayout& out)
{
    // The size is written before the format checks, so after a false answer width and height are
    // set but format and cube keep their earlier values.
    out.width = out.height = size;
    if (lightKind == PointKind) {
        if (caps.supportsShadows == 0)
            return false;
        if (caps.cubeDepthFormat != 0 && caps.supportsEntry62 != 0) {
            out.format = 0;
        } else if (caps.supportsEntry76 != 0) {
            out.format = 14;
        } else if (caps.supportsEntry74 != 0) {
            out.format = 12;
        } else if (caps.supportsEntry77 != 0) {
            out.format = 15;
        } else {
            return false;
        }
        out.cube = 1;
        return true;
    }
    // Two cascades of a 2048 map get 2048 by 1024; one or four cascades keep the square.
    if (SanitizeCascadeCount(cascadeCount) == 2)
        out.height = size / 2;
    out.format = caps.nativeDepthComparison != 0 ? 3 : 1;
    out.cube = 0;
    return true;
}

int32_t GetShadowRenderJobCount(bool pointLight, int32_t casterCount, int32_t workers)
{
    const int32_t w = std::max(workers, 1);
    if (pointLight) {
        // Each step needs enough casters and enough workers, otherwise the next smaller one is
        // tried: 1000 casters get 6 jobs on 6 workers, 3 on 4 and 2 on 2. The answers 1, 2, 3 and
        // 6 all divide the six cube faces evenly.
        if (casterCount > PointSixJobCasters && w > 5)
            return 6;
        if (casterCount > PointThreeJobCasters && w > 2)
            return 3;
        if (casterCount <= PointOneJobCasters || w < 2)
            return 1;
        return 2;
    }
    // 300 casters ask for 300 / 128 + 1 = 3 jobs, fewer if there are fewer workers. An empty map
    // still gets one job.
    return std::max(1, std::min(w, casterCount / CastersPerJob + 1));
}
