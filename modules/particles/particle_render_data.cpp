// The render data a geometry job fills: copies of the store's colours (tinted over lifetime,
// then by speed), sizes and sheet positions, written past the cache where the job only reads them back later.

#include <emmintrin.h>

#include "graphics/graphics_caps.h"
#include "modules/particles/particle_system.h"

void ParticleSystem::PrepareRenderData(const ParticleRenderShare& share, ParticleRenderData& out)
{
    const ParticleData& data = *share.data;
    const uint32_t end = (data.ParticleCount() + 3) & ~3u;
    const bool swap = GetGraphicsCaps().needsSwappedVertexColors != 0;
    const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
    const uint32_t* colors = data.color.Words();
    // A tint reads the copy back at once: it is copied through the cache, tinted, and swapped
    // in place.
    const bool byAge = share.colorOverLifetime != nullptr && share.colorOverLifetime->IsEnabled();
    const bool bySpeed = share.colorBySpeed != nullptr && share.colorBySpeed->IsEnabled();
    const bool tinted = byAge || bySpeed;
    if (tinted) {
        for (uint32_t at = 0; at < end; at += 4)
            _mm_store_si128(reinterpret_cast<__m128i*>(out.colors + at),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(colors + at)));
        if (byAge)
            share.colorOverLifetime->Apply(data, out.colors);
        if (bySpeed)
            share.colorBySpeed->ApplyToColors(data, out.colors);
        colors = out.colors;
    }
    for (uint32_t at = 0; at < end && (!tinted || swap); at += 4) {
        __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(colors + at));
        if (swap) {
            // Bytes 0 and 2 change places: the two are rotated within their 32-bit lane.
            const __m128i rb = _mm_and_si128(c, redBlue);
            const __m128i swapped = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
            c = _mm_or_si128(_mm_andnot_si128(redBlue, c), _mm_and_si128(swapped, redBlue));
        }
        _mm_stream_si128(reinterpret_cast<__m128i*>(out.colors + at), c);
    }
    float* const sizes[3] = {out.sizeX, out.sizeY, out.sizeZ};
    for (int axis = 0; axis < (data.hasSize3D ? 3 : 1); ++axis) {
        const float* source = data.size[axis].Floats();
        for (uint32_t at = 0; at < end; at += 4)
            _mm_stream_ps(sizes[axis] + at, _mm_load_ps(source + at));
    }
    _mm_sfence();
    if (share.sizeByAge != nullptr && share.sizeByAge->IsEnabled())
        share.sizeByAge->ScaleSizes(data, sizes);
    if (share.sizeBySpeed != nullptr && share.sizeBySpeed->IsEnabled())
        share.sizeBySpeed->ScaleSizes(data, sizes);
    if (out.sheetFrames != nullptr && share.spriteFrame != nullptr && share.spriteFrame->IsEnabled())
        share.spriteFrame->ComputeFrames(data, out.sheetFrames);
}
