#pragma once
// ParticleTextureSheet: particles step through the tiles of a texture laid out as tilesX
// columns by tilesY rows (frames counted row by row from the top). Nothing runs during the
// simulation: when a renderer prepares a frame it asks for one sheet position per particle, a
// value in [0, 1) over the whole sheet (animationMode 0) or over one row (1), which the kernels
// turn into a tile. The renderer also reads the tile counts, the low 4 bits of uvChannelMask
// (the texture-coordinate sets the sheet applies to) and the two flip shares.
//
// Stored form after the module base: frameOverTime, startFrame (curves), tilesX, tilesY,
// animationMode, rowIndex (i32), cycleCount (f32), uvChannelMask (i32), flipU, flipV (f32),
// then randomRow (one byte, alignment), stored last although declared before the mask.
// Invariant after every transfer (Validate): mode 0..1, tiles at least 1, cycleCount a whole
// number of at least 1, rowIndex a row, curve scalars in [0, ScalarLimit], flips in [0, 1].
// Script writes are stored unchecked until the next read.
//
// Threads: ComputeFrames runs in geometry jobs, several cameras' at once: it reads the module
// and the store and writes only the caller's stream (keyed curves through its own caches).

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;

struct ParticleTextureSheet : ParticleModule {
    static constexpr const char* TypeName = "ParticleTextureSheet";
    static constexpr uint32_t MinimumStreamSize =
        ParticleModule::MinimumStreamSize + 2 * MinMaxCurve::MinimumStreamSize + 8 * 4 + 4;
    enum AnimationMode : int32_t { WholeSheet = 0, SingleRow = 1 };
    // The kernels of the whole-sheet mode, by the frame-over-time curve's shape.
    enum class FramesKernel { ConstantRate, TwoCurvesFast, CurveFast, Keys };

    static constexpr float DefaultFrameScalar = 1.0f;
    static constexpr float Unit = 1.0f;
    static constexpr float ScalarLimit = 100000.0f;
    static constexpr float ScalarMaximum = 100000.0f;
    static constexpr float AgeFactor = 1.0f;
    static constexpr float StartTime = 0.0f;
    static constexpr uint32_t StartFrameSeedOffset = 0x2B9C41F7u;
    static constexpr uint32_t FrameOverTimeSeedOffset = 0x7D13A865u;
    static constexpr uint32_t RandomRowSeedOffset = 0x51E0C3B9u;

    ParticleTextureSheet() { Reset(); }

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationMode = WholeSheet;
    int32_t rowIndex = 0;
    float cycleCount = Unit;
    uint8_t randomRow = 1;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("frameOverTime", frameOverTime);
        visitor.Record("startFrame", startFrame);
        visitor.Int32("tilesX", tilesX);
        visitor.Int32("tilesY", tilesY);
        visitor.Int32("animationMode", animationMode);
        visitor.Int32("rowIndex", rowIndex);
        visitor.Float("cycleCount", cycleCount);
        visitor.Int32("uvChannelMask", uvChannelMask);
        visitor.Float("flipU", flipU);
        visitor.Float("flipV", flipV);
        visitor.Bool("randomRow", randomRow);
        visitor.Align();
    }
    void AfterRead() { Validate(); }

    // Defaults: frame over time a rising curve (0 to 1 over the lifetime) times the default
    // scalar, start frame 0, one tile, whole-sheet mode, one cycle, random rows, every channel.
    void Reset();
    void Validate();

    FramesKernel SelectFramesKernel() const;
    // One sheet position per particle into out (16-byte aligned, the count padded to 4).
    void ComputeFrames(const ParticleData& data, float* out) const;
};
