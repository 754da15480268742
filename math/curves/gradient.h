#pragma once
// Gradient: a map from a time in [0, 1] to a colour, through up to eight colour keys and up
// to eight alpha keys, each kind with its own times. Key colours are packed: the r, g, b
// bytes of entry i are colour key i and its a byte is alpha key i, so setting or sorting one
// kind never moves the other kind's bytes. Key times are 16-bit fractions (k stands for
// k / 65535). Evaluation works on four times at once in the packed 8-bit domain (SSE2),
// either blending between neighbouring keys or stepping from key to key.
//
// Invariants: after construction, setting keys and every stored read, each kind has two to
// eight keys; the setters sort by time, stored data keeps its order.
//
// Stored form (the list below), 72 bytes in the stream: key0 to key7 (packed colours, the
// same bytes in both byte orders), colorTime0 to 7, alphaTime0 to 7 (u16), mode (i32),
// colorKeyCount and alphaKeyCount (bytes), alignment to 4. Every read (stream, by name,
// JSON) ends with RepairAfterRead.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "math/color.h"

struct GradientColorKey {
    ColorRGBAf color;  // alpha ignored
    float time = 0.0f;
};

struct GradientAlphaKey {
    float alpha = 0.0f;
    float time = 0.0f;
};

// A gradient flattened into at most sixteen sample points. Slots of times beyond the count
// hold 1.0; inverseSpans[k] is GradientTable::InverseSpanScale / (times[k + 1] - times[k])
// for the segments of the count.
struct GradientTable {
    static constexpr float InverseSpanScale = 1.0f;

    ColorRGBA32 colors[16];
    float times[16] = {};
    float timeAfterLast = 0.0f;  // not written by the bake
    float inverseSpans[15] = {};
    int32_t count = 0;
    uint32_t unused[3] = {};  // not written by the bake

    // Four times at once into four packed colours, from the samples alone (the gradient's
    // own evaluation walks its keys). Blend: each lane blends the sample before it toward the
    // sample at or after it by an 8-bit weight, and takes a sample's colour once it reaches
    // it; times before the first sample take its colour. Fixed: each lane takes the colour of
    // the first sample whose time lies above it, or the last. A table of fewer than two
    // samples gives its first colour.
    void EvaluateBlend4(ColorRGBA32 out[4], const float times[4]) const;
    void EvaluateFixed4(ColorRGBA32 out[4], const float times[4]) const;
    // The min table's colour blended toward the max table's by each lane's random value in
    // [0, 1) (weight trunc(256 r), at most 255), each table by its own mode (fixed or blend).
    static void EvaluateTwoGradients4(ColorRGBA32 out[4], const GradientTable& minTable, bool minFixed,
                                      const GradientTable& maxTable, bool maxFixed, const float times[4],
                                      const float randoms[4]);
};

// A normalised time as a key time: truncate(clamp(t, 0, 1) * 65535 + 0.5); NaN gives 0.
uint16_t NormalizedToKeyTime(float time);

class Gradient {
public:
    static constexpr int32_t MaximumKeyCount = 8;
    static constexpr uint16_t KeyTimeScale = 65535;

    // Two colour and two alpha keys, entries 0 and 1 opaque white at times 0 and 65535;
    // blend mode.
    Gradient();

    // count clamped to [0, 8]; key i's colour (without alpha) into entry i and its time into
    // colour time i; sorted by time (equal times keep their order); then FixColorKeys.
    void SetColorKeys(const GradientColorKey* keys, int32_t count);
    // The same for the alpha bytes and times; then FixAlphaKeys.
    void SetAlphaKeys(const GradientAlphaKey* keys, int32_t count);
    void SetKeys(const GradientColorKey* colorKeys, int32_t colorCount, const GradientAlphaKey* alphaKeys,
                 int32_t alphaCount);

    // A kind with fewer than two keys gets two: entry 1 takes entry 0's bytes of that kind,
    // the times become 0 and 65535.
    void FixColorKeys();
    void FixAlphaKeys();
    // The repair after key data came from outside (every stored read, the JSON read): both
    // counts clamped to 8, then FixColorKeys and FixAlphaKeys, so evaluation never walks past
    // the eight entries.
    void RepairAfterRead();

    // Four times at once into four packed colours. A time is clamped into each kind's key
    // range. Blend mode blends each lane from the key before the first key at or after it;
    // fixed mode takes that key's colour (a time at a key's time is half a unit past it, so
    // it already takes the next key). Callers choose by mode: 0 blend, anything else fixed.
    void EvaluateBlend4(ColorRGBA32 out[4], const float times[4]) const;
    void EvaluateFixed4(ColorRGBA32 out[4], const float times[4]) const;

    void BakeTable(GradientTable& table) const;

    static constexpr const char* TypeName = "Gradient";
    static constexpr uint32_t MinimumStreamSize = 72;
    static constexpr const char* KeyFieldNames[MaximumKeyCount] = {"key0", "key1", "key2", "key3",
                                                                   "key4", "key5", "key6", "key7"};
    static constexpr const char* ColorTimeFieldNames[MaximumKeyCount] = {
        "colorTime0", "colorTime1", "colorTime2", "colorTime3", "colorTime4", "colorTime5", "colorTime6", "colorTime7"};
    static constexpr const char* AlphaTimeFieldNames[MaximumKeyCount] = {
        "alphaTime0", "alphaTime1", "alphaTime2", "alphaTime3", "alphaTime4", "alphaTime5", "alphaTime6", "alphaTime7"};
    static constexpr const char* ModeFieldName = "mode";
    static constexpr const char* ColorKeyCountFieldName = "colorKeyCount";
    static constexpr const char* AlphaKeyCountFieldName = "alphaKeyCount";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (int32_t index = 0; index < MaximumKeyCount; ++index)
            visitor.Record(KeyFieldNames[index], key[index]);
        for (int32_t index = 0; index < MaximumKeyCount; ++index)
            visitor.UInt16(ColorTimeFieldNames[index], colorTime[index]);
        for (int32_t index = 0; index < MaximumKeyCount; ++index)
            visitor.UInt16(AlphaTimeFieldNames[index], alphaTime[index]);
        visitor.Int32(ModeFieldName, mode);
        visitor.UInt8(ColorKeyCountFieldName, colorKeyCount);
        visitor.UInt8(AlphaKeyCountFieldName, alphaKeyCount);
        visitor.Align();
    }
    void AfterRead() { RepairAfterRead(); }

    ColorRGBA32 key[MaximumKeyCount];
    uint16_t colorTime[MaximumKeyCount] = {};
    uint16_t alphaTime[MaximumKeyCount] = {};
    uint8_t colorKeyCount = 2;
    uint8_t alphaKeyCount = 2;
    int32_t mode = 0;

private:
    void Evaluate4(ColorRGBA32 out[4], const float times[4], bool blend) const;
};
