/*
 * Builds one table of shuffle masks for a repeating run of vertices, then applies it in place to
 * each whole run and leaves the tail to the caller.
 */
#include "graphics/mesh/vertex_byte_swap.h"

#include <tmmintrin.h>

#include <cstddef>
#include <numeric>

namespace {

// The pattern repeats every lcm(stride, 16) bytes; a stride below 256 keeps it within this.
constexpr uint32_t MaximumPeriod = 16 * 255;

// The attribute allows SSSE3 instructions in this function alone, so it may run only after the CPU
// check in ReverseStreamWithShuffle.
__attribute__((target("ssse3"))) void ShufflePeriods(uint8_t* start, size_t periods, uint32_t period,
                                                     const uint8_t* masks)
{
    const uint32_t chunks = period / 16;
    for (size_t index = 0; index < periods; ++index, start += period) {
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
            __m128i* at = reinterpret_cast<__m128i*>(start + size_t(chunk) * 16);
            const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + size_t(chunk) * 16));
            _mm_storeu_si128(at, _mm_shuffle_epi8(_mm_loadu_si128(at), mask));
        }
    }
}

}  // namespace

uint32_t ReverseStreamWithShuffle(uint8_t* start, uint32_t stride, uint32_t vertexCount, const uint8_t* sourceOf)
{
    if (stride == 0 || stride > 255 || !__builtin_cpu_supports("ssse3"))
        return 0;
    const uint32_t period = std::lcm(stride, 16u);
    if (period > MaximumPeriod)
        return 0;
    // With stride 20 the period is 80 bytes, or 4 vertices: of 10 vertices 8 are reversed here and
    // 2 are left.
    const uint32_t verticesPerPeriod = period / stride;
    const size_t periods = vertexCount / verticesPerPeriod;
    if (periods == 0)
        return 0;
    uint8_t masks[MaximumPeriod];
    for (uint32_t byte = 0; byte < period; ++byte) {
        const uint32_t vertex = byte / stride;
        const uint32_t source = vertex * stride + sourceOf[byte % stride];
        // A shuffle picks bytes only from its own 16. At stride 7 a float at the start of vertex 2
        // spans bytes 14 to 17, so byte 14 would need byte 17. No vertex has been changed yet.
        if (source / 16 != byte / 16)
            return 0;
        masks[byte] = uint8_t(source % 16);
    }
    ShufflePeriods(start, periods, period, masks);
    return uint32_t(periods * verticesPerPeriod);
}
