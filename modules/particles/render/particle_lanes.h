#pragma once
// One formula, one particle or four: the lane types the billboard kernels are written over.
// `float` is one particle; `Lanes4` is four, each operator the same IEEE operation per lane
// as the scalar one (no fused or reordered arithmetic), so a formula written once gives the
// same bits in either. Comparisons give `bool` or a lane mask, and `Select` takes either.
// Internal to the particle renderer.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace ParticleLanes {

struct Lanes4 {
    __m128 v;
};
struct Mask4 {
    __m128 v;
};

inline Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes4 operator-(Lanes4 a, Lanes4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes4 operator*(Lanes4 a, Lanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes4 operator/(Lanes4 a, Lanes4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline Lanes4 operator-(Lanes4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline Mask4 operator>(Lanes4 a, Lanes4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator>=(Lanes4 a, Lanes4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator<(Lanes4 a, Lanes4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }

// The same value in every lane, or the value itself for one particle.
template <class L>
inline L Lift(float value)
{
    if constexpr (sizeof(L) == sizeof(float))
        return value;
    else
        return L{_mm_set1_ps(value)};
}

inline float Select(bool mask, float whenSet, float otherwise) { return mask ? whenSet : otherwise; }
inline Lanes4 Select(Mask4 mask, Lanes4 whenSet, Lanes4 otherwise)
{
    return {_mm_or_ps(_mm_and_ps(mask.v, whenSet.v), _mm_andnot_ps(mask.v, otherwise.v))};
}

inline float Sqrt(float value) { return std::sqrt(value); }
inline Lanes4 Sqrt(Lanes4 value) { return {_mm_sqrt_ps(value.v)}; }

// std::fmax and std::fmin: a value that is not a number yields to the other; equal values
// give the second, as maxss and minss do.
inline float FMax(float a, float b) { return std::fmax(a, b); }
inline float FMin(float a, float b) { return std::fmin(a, b); }
inline Lanes4 FMax(Lanes4 a, Lanes4 b)
{
    const __m128 bIsNaN = _mm_cmpunord_ps(b.v, b.v);
    return {_mm_or_ps(_mm_and_ps(bIsNaN, a.v), _mm_andnot_ps(bIsNaN, _mm_max_ps(a.v, b.v)))};
}
inline Lanes4 FMin(Lanes4 a, Lanes4 b)
{
    const __m128 bIsNaN = _mm_cmpunord_ps(b.v, b.v);
    return {_mm_or_ps(_mm_and_ps(bIsNaN, a.v), _mm_andnot_ps(bIsNaN, _mm_min_ps(a.v, b.v)))};
}

// The C library's sine and cosine, lane by lane, so four particles turn exactly as one does.
inline void SinCos(float angle, float& sine, float& cosine)
{
    sine = std::sin(angle);
    cosine = std::cos(angle);
}
inline void SinCos(Lanes4 angles, Lanes4& sine, Lanes4& cosine)
{
    alignas(16) float a[4], s[4], c[4];
    _mm_store_ps(a, angles.v);
    for (uint32_t lane = 0; lane < 4; ++lane)
        SinCos(a[lane], s[lane], c[lane]);
    sine = {_mm_load_ps(s)};
    cosine = {_mm_load_ps(c)};
}

}  // namespace ParticleLanes
