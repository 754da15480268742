#pragma once
// TripleCurveModule: the stored layout several modules share, the module base, three curves
// (one per axis) and a per-axis switch, then alignment to 4. One field list serves every
// transfer pass of each module built on it, the swapped read and the write included.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

struct TripleCurveModule : ParticleModule {
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 3 * MinMaxCurve::MinimumStreamSize + 4;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // All three curves on their axes; without it only z, on the z axis.
    uint8_t perAxis = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("x", x);
        visitor.Record("y", y);
        visitor.Record("z", z);
        visitor.Bool("perAxis", perAxis);
        visitor.Align();
    }
};
