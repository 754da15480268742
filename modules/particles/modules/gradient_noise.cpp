/*
 * Evaluates the analytic derivatives of lattice gradient noise with SSE2. A point is scaled by the
 * frequency and split by NoiseLatticeCell4 into a masked cell and a fraction; the cell's corners
 * are hashed through NoisePermutation to pick gradients, and their contributions are blended by a
 * quintic fade whose own slope enters through the product rule. Table lookups go lane by lane, the
 * arithmetic four lanes at once. FractalNoise passes SumOctaves a sampler that takes only a
 * frequency.
 */
#include "modules/particles/modules/gradient_noise.h"

#include <emmintrin.h>

namespace {

// Runs from 0 to 1 with zero first and second derivatives at both ends, so the noise's derivatives
// do not jump between neighbouring cells. For t = 0.5: 0.125 x (0.5 x (3 - 15) + 10) = 0.5.
__m128 Fade(__m128 t)
{
    // t^3 (t (6t - 15) + 10)
    const __m128 inner = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(6.0f), t), _mm_set1_ps(15.0f))),
                                    _mm_set1_ps(10.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), inner);
}

// The bracket is (t - 1)^2, so the slope is 0 at both ends and peaks at t = 0.5 with 30 x 0.25 x
// 0.25 = 1.875. It has to change together with Fade.
__m128 FadeDerivative(__m128 t)
{
    // 30 t^2 ((t - 2) t + 1)
    const __m128 inner = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(2.0f)), t), _mm_set1_ps(1.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(30.0f), _mm_mul_ps(t, t)), inner);
}

__m128 Lerp(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a))); }

// The trilinear blend of eight corner values (index di + 2 dj + 4 dk) by the fades a, b, c,
// and its derivatives along a and along b.
struct TrilinearBlend {
    __m128 value;
    // Both slopes are taken with respect to the fades, not the raw fractions, so the caller
    // multiplies them by FadeDerivative of the same axis.
    __m128 alongA;
    __m128 alongB;
};

// Inlined: a call per blend costs more than the blend in the octave loops.
[[gnu::always_inline]] inline TrilinearBlend Blend3(const __m128 (&x)[8], __m128 a, __m128 b, __m128 c)
{
    // Along a first: four edges, then their derivatives (the edge differences).
    const __m128 e00 = Lerp(x[0], x[1], a);
    const __m128 e10 = Lerp(x[2], x[3], a);
    const __m128 e01 = Lerp(x[4], x[5], a);
    const __m128 e11 = Lerp(x[6], x[7], a);
    const __m128 d00 = _mm_sub_ps(x[1], x[0]);
    const __m128 d10 = _mm_sub_ps(x[3], x[2]);
    const __m128 d01 = _mm_sub_ps(x[5], x[4]);
    const __m128 d11 = _mm_sub_ps(x[7], x[6]);
    const __m128 f0 = Lerp(e00, e10, b);
    const __m128 f1 = Lerp(e01, e11, b);
    TrilinearBlend out;
    out.value = Lerp(f0, f1, c);
    // The blend is linear in a, so its slope along a is the same blend over b and c, applied to
    // the edge differences.
    out.alongA = Lerp(Lerp(d00, d10, b), Lerp(d01, d11, b), c);
    out.alongB = Lerp(_mm_sub_ps(e10, e00), _mm_sub_ps(e11, e01), c);
    return out;
}

// The hashes are sums that still need one last permutation lookup, done here. Nothing masks them
// before it, so they have to be below NoisePermutationSize.
[[gnu::always_inline]] inline void Gradients3D(const uint32_t (&hashes)[4], __m128& x, __m128& y, __m128& z)
{
    alignas(16) float gx[4];
    alignas(16) float gy[4];
    alignas(16) float gz[4];
    for (int lane = 0; lane < 4; ++lane) {
        const float* g = NoiseGradients3D[NoisePermutation[hashes[lane]] & 15u];
        gx[lane] = g[0];
        gy[lane] = g[1];
        gz[lane] = g[2];
    }
    x = _mm_load_ps(gx);
    y = _mm_load_ps(gy);
    z = _mm_load_ps(gz);
}

}  // namespace

// The conversion lands on one of the two integers around p under any rounding mode, so taking off
// one where it is too high gives the floor. For p = -0.3 the nearest is 0, which lies above p, so
// the cell is -1, the fraction 0.7 and the index 255. p has to fit a 32-bit integer, or the
// conversion gives no usable cell.
void NoiseLatticeCell4(__m128 p, __m128& fraction, uint32_t (&index)[4])
{
    const __m128i nearest = _mm_cvtps_epi32(p);
    const __m128 nearestFloat = _mm_cvtepi32_ps(nearest);
    // Where the nearest integer lies above p, the all-ones compare mask adds -1.
    const __m128 above = _mm_cmpgt_ps(nearestFloat, p);
    const __m128i cell = _mm_add_epi32(nearest, _mm_castps_si128(above));
    fraction = _mm_sub_ps(p, _mm_cvtepi32_ps(cell));
    // Masked only now, because the fraction needs the true cell. Negative cells wrap as well, and
    // the noise repeats every 256 cells.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index),
                     _mm_and_si128(cell, _mm_set1_epi32(int32_t(NoiseLatticeMask))));
}

// ---- 1D ------------------------------------------------------------------------------------

NoiseDerivatives4 GradientNoise1D::Derivative4(__m128 a, __m128 f)
{
    __m128 t;
    uint32_t cell[4];
    NoiseLatticeCell4(_mm_mul_ps(a, f), t, cell);
    alignas(16) float g0[4];
    alignas(16) float g1[4];
    for (int lane = 0; lane < 4; ++lane) {
        g0[lane] = NoiseGradients1D[NoisePermutation[cell[lane]] & 1u];
        // The right neighbour is not masked again: cell 255 reads entry 256, which the 512-entry
        // table still covers.
        g1[lane] = NoiseGradients1D[NoisePermutation[cell[lane] + 1] & 1u];
    }
    const __m128 gLeft = _mm_load_ps(g0);
    const __m128 gRight = _mm_load_ps(g1);
    // N = g0 t + s(t) (g1 (t - 1) - g0 t)
    const __m128 left = _mm_mul_ps(gLeft, t);
    const __m128 right = _mm_mul_ps(gRight, _mm_sub_ps(t, _mm_set1_ps(1.0f)));
    // Product rule on N: the faded mix of the gradients plus the fade's slope times the gap
    // between the two ramps. At t = 0 this is g0 and at t = 1 it is g1. With g0 = 1, g1 = -1 and t
    // = 0.5 it is 1 + 0.5 x (-2) + 1.875 x (0.5 - 0.5) = 0.
    const __m128 derivative = _mm_add_ps(_mm_add_ps(gLeft, _mm_mul_ps(Fade(t), _mm_sub_ps(gRight, gLeft))),
                                         _mm_mul_ps(FadeDerivative(t), _mm_sub_ps(right, left)));
    return {_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), f), derivative), _mm_setzero_ps()};
}

// ---- 2D ------------------------------------------------------------------------------------

void GradientNoise2D::LookupGradients4(const uint32_t (&hashes)[4], __m128& x, __m128& y)
{
    alignas(16) float gx[4];
    alignas(16) float gy[4];
    for (int lane = 0; lane < 4; ++lane) {
        const float* g = NoiseGradients2D[NoisePermutation[hashes[lane]] & 7u];
        gx[lane] = g[0];
        gy[lane] = g[1];
    }
    x = _mm_load_ps(gx);
    y = _mm_load_ps(gy);
}

// Treats the noise as c00 + su (c10 - c00) + sv (c01 - c00) + su sv k, each c being a corner's
// gradient dotted with the offset from that corner. A derivative is then the blend of the
// gradients' own component plus the fade's slope times the change of the corner values along that
// axis.
NoiseDerivatives4 GradientNoise2D::Derivatives4(__m128 a, __m128 b, __m128 f)
{
    __m128 u;
    __m128 v;
    uint32_t i[4];
    uint32_t j[4];
    NoiseLatticeCell4(_mm_mul_ps(a, f), u, i);
    NoiseLatticeCell4(_mm_mul_ps(b, f), v, j);
    // Corner c = di + 2 dj.
    __m128 gx[4];
    __m128 gy[4];
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const uint32_t di = corner & 1u;
        const uint32_t dj = corner >> 1;
        uint32_t hashes[4];
        for (int lane = 0; lane < 4; ++lane)
            hashes[lane] = NoisePermutation[i[lane] + di] + j[lane] + dj;
        LookupGradients4(hashes, gx[corner], gy[corner]);
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 u1 = _mm_sub_ps(u, one);
    const __m128 v1 = _mm_sub_ps(v, one);
    const __m128 c00 = _mm_add_ps(_mm_mul_ps(gx[0], u), _mm_mul_ps(gy[0], v));
    const __m128 c10 = _mm_add_ps(_mm_mul_ps(gx[1], u1), _mm_mul_ps(gy[1], v));
    const __m128 c01 = _mm_add_ps(_mm_mul_ps(gx[2], u), _mm_mul_ps(gy[2], v1));
    const __m128 c11 = _mm_add_ps(_mm_mul_ps(gx[3], u1), _mm_mul_ps(gy[3], v1));
    const __m128 k = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(c00, c10), c01), c11);
    const __m128 su = Fade(u);
    const __m128 sv = Fade(v);
    auto blend = [&](const __m128 (&g)[4]) {
        const __m128 cross = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(g[0], g[1]), g[2]), g[3]);
        return _mm_add_ps(_mm_add_ps(g[0], _mm_mul_ps(su, _mm_sub_ps(g[1], g[0]))),
                          _mm_mul_ps(sv, _mm_add_ps(_mm_sub_ps(g[2], g[0]), _mm_mul_ps(su, cross))));
    };
    const __m128 du = _mm_add_ps(blend(gx), _mm_mul_ps(FadeDerivative(u), _mm_add_ps(_mm_sub_ps(c10, c00), _mm_mul_ps(k, sv))));
    const __m128 dv = _mm_add_ps(blend(gy), _mm_mul_ps(FadeDerivative(v), _mm_add_ps(_mm_sub_ps(c01, c00), _mm_mul_ps(k, su))));
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(Noise2DScale), f);
    return {_mm_mul_ps(scale, du), _mm_mul_ps(scale, dv)};
}

// ---- 3D ------------------------------------------------------------------------------------

void GradientNoise3D::LookupGradients4(const uint32_t (&hashes)[4], __m128& x, __m128& y, __m128& z)
{
    Gradients3D(hashes, x, y, z);
}

NoiseDerivatives4 GradientNoise3D::Derivatives4(__m128 a, __m128 b, __m128 c, __m128 f)
{
    __m128 u;
    __m128 v;
    __m128 w;
    uint32_t i[4];
    uint32_t j[4];
    uint32_t k[4];
    NoiseLatticeCell4(_mm_mul_ps(a, f), u, i);
    NoiseLatticeCell4(_mm_mul_ps(b, f), v, j);
    NoiseLatticeCell4(_mm_mul_ps(c, f), w, k);
    // Second-level hashes of (di, dj): AA, BA, AB, BB, indexed di + 2 dj.
    uint32_t second[4][4];
    // The four hashes over i and j are the same for both layers along k, so they are formed once
    // per lane and the corner loop only adds k and dk.
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t hashA = NoisePermutation[i[lane]];
        const uint32_t hashB = NoisePermutation[i[lane] + 1];
        second[0][lane] = NoisePermutation[hashA + j[lane]];
        second[1][lane] = NoisePermutation[hashB + j[lane]];
        second[2][lane] = NoisePermutation[hashA + j[lane] + 1];
        second[3][lane] = NoisePermutation[hashB + j[lane] + 1];
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 offsetU[2] = {u, _mm_sub_ps(u, one)};
    const __m128 offsetV[2] = {v, _mm_sub_ps(v, one)};
    const __m128 offsetW[2] = {w, _mm_sub_ps(w, one)};
    __m128 gx[8];
    __m128 gy[8];
    __m128 dots[8];
    // The bits of corner are the steps along u, v and w, in the order Blend3 expects: corner 5 has
    // di = 1, dj = 0, dk = 1 and uses the offsets u - 1, v and w - 1.
    for (uint32_t corner = 0; corner < 8; ++corner) {
        const uint32_t di = corner & 1u;
        const uint32_t dj = (corner >> 1) & 1u;
        const uint32_t dk = corner >> 2;
        uint32_t hashes[4];
        for (int lane = 0; lane < 4; ++lane)
            hashes[lane] = second[di + 2 * dj][lane] + k[lane] + dk;
        __m128 gz;
        Gradients3D(hashes, gx[corner], gy[corner], gz);
        dots[corner] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx[corner], offsetU[di]), _mm_mul_ps(gy[corner], offsetV[dj])),
                                  _mm_mul_ps(gz, offsetW[dk]));
    }
    const __m128 fadeU = Fade(u);
    const __m128 fadeV = Fade(v);
    const __m128 fadeW = Fade(w);
    const TrilinearBlend blended = Blend3(dots, fadeU, fadeV, fadeW);
    const __m128 du = _mm_add_ps(Blend3(gx, fadeU, fadeV, fadeW).value, _mm_mul_ps(FadeDerivative(u), blended.alongA));
    const __m128 dv = _mm_add_ps(Blend3(gy, fadeU, fadeV, fadeW).value, _mm_mul_ps(FadeDerivative(v), blended.alongB));
    return {_mm_mul_ps(f, du), _mm_mul_ps(f, dv)};
}

// ---- Octave sums ---------------------------------------------------------------------------

namespace {

// Each sample already carries its octave's frequency as a factor, so octave k counts with (gain x
// lacunarity)^k: gain 0.5 with lacunarity 2 gives all octaves the same influence. Three octaves at
// gain 0.5 weigh 1, 0.5 and 0.25 and are divided by 1.75. A gain of 0 or more keeps the total at 1
// or above, so the division stays defined.
template <class Noise>
NoiseDerivatives4 SumOctaves(__m128 f, int32_t octaves, __m128 lacunarity, __m128 gain, const Noise& noise)
{
    NoiseDerivatives4 sum = noise(f);
    __m128 weight = _mm_set1_ps(1.0f);
    __m128 total = weight;
    __m128 frequency = f;
    for (int32_t octave = 1; octave < octaves; ++octave) {
        frequency = _mm_mul_ps(frequency, lacunarity);
        weight = _mm_mul_ps(weight, gain);
        total = _mm_add_ps(total, weight);
        const NoiseDerivatives4 next = noise(frequency);
        sum.d1 = _mm_add_ps(sum.d1, _mm_mul_ps(weight, next.d1));
        sum.d2 = _mm_add_ps(sum.d2, _mm_mul_ps(weight, next.d2));
    }
    if (octaves > 1) {
        sum.d1 = _mm_div_ps(sum.d1, total);
        sum.d2 = _mm_div_ps(sum.d2, total);
    }
    return sum;
}

}  // namespace

NoiseDerivatives4 FractalNoise::Sample1D4(__m128 f, int32_t octaves, __m128 a, __m128 lacunarity, __m128 gain)
{
    return SumOctaves(f, octaves, lacunarity, gain, [&](__m128 frequency) { return GradientNoise1D::Derivative4(a, frequency); });
}

NoiseDerivatives4 FractalNoise::Sample2D4(__m128 f, int32_t octaves, __m128 a, __m128 b, __m128 lacunarity, __m128 gain)
{
    return SumOctaves(f, octaves, lacunarity, gain,
                      [&](__m128 frequency) { return GradientNoise2D::Derivatives4(a, b, frequency); });
}

NoiseDerivatives4 FractalNoise::Sample3D4(__m128 f, int32_t octaves, __m128 a, __m128 b, __m128 c, __m128 lacunarity,
                                          __m128 gain)
{
    return SumOctaves(f, octaves, lacunarity, gain,
                      [&](__m128 frequency) { return GradientNoise3D::Derivatives4(a, b, c, frequency); });
}
