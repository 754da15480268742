/*
 * Bakes the gradients that a colour setting's mode uses and records which evaluation path fits, so
 * the choice is made once and not for each group of particles.
 */
#include "modules/particles/optimized_min_max_gradient.h"

// Keeps a reference to the source, which must outlive this object. Other modes stay General and
// leave both tables unbaked.
OptimizedMinMaxGradient::OptimizedMinMaxGradient(const MinMaxGradient& source) : setting(source)
{
    // A gradient's mode 0 blends, anything else steps from key to key.
    maxFixed = source.maxGradient.mode != 0;
    minFixed = source.minGradient.mode != 0;
    if (source.mode == MinMaxGradient::SingleGradient) {
        kind = Kind::OneTable;
        source.maxGradient.BakeTable(maxTable);
    } else if (source.mode == MinMaxGradient::TwoGradients) {
        kind = Kind::TwoTables;
        source.maxGradient.BakeTable(maxTable);
        source.minGradient.BakeTable(minTable);
    }
}
