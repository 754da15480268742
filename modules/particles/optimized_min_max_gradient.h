#pragma once
// A colour setting prepared once per pass for many particles: in the gradient modes its
// gradients are flattened into sample tables, so that four particles evaluate without walking
// the keys; every other mode evaluates the setting itself. Built on the pass's own stack and
// only read afterwards, so any job may hold one.

#include <cstdint>
#include <xmmintrin.h>

#include "math/curves/gradient.h"
#include "modules/particles/min_max_gradient.h"

class OptimizedMinMaxGradient {
public:
    explicit OptimizedMinMaxGradient(const MinMaxGradient& setting);

    // Packed colours of four particles at four times with four random values in [0, 1).
    void Evaluate4(uint32_t out[4], __m128 times, __m128 randoms) const
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, times);
        ColorRGBA32* colors = reinterpret_cast<ColorRGBA32*>(out);
        switch (kind) {
        case Kind::OneTable:
            if (maxFixed)
                maxTable.EvaluateFixed4(colors, lanes);
            else
                maxTable.EvaluateBlend4(colors, lanes);
            break;
        case Kind::TwoTables: {
            alignas(16) float weights[4];
            _mm_store_ps(weights, randoms);
            GradientTable::EvaluateTwoGradients4(colors, minTable, minFixed, maxTable, maxFixed, lanes, weights);
            break;
        }
        case Kind::General:
            setting.DispatchPacked4(out, times, randoms);
            break;
        }
    }

private:
    enum class Kind { OneTable, TwoTables, General };

    const MinMaxGradient& setting;
    Kind kind = Kind::General;
    bool maxFixed = false;
    bool minFixed = false;
    GradientTable maxTable;
    GradientTable minTable;
};
