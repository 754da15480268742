#pragma once
// GlyphRecord: one glyph of a font, where it lies in the font's texture (uv) and where its quad
// goes relative to the pen (vert, y up, a negative height), its advance, and the key it is
// found under: the character's index (code minus the font's first character), the pixel size,
// the style bits (bit 0 bold, bit 1 italic) and the scale. Only the placement and the flipped
// flag are stored; the key's other fields live in memory (dynamic glyphs are never stored).
//
// Stored form (record version 2): index, uv, vert, advance, flipped, alignment to 4. Version 1
// had no advance: its quad's width served.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "math/rect.h"

struct GlyphRecord {
    static constexpr const char* TypeName = "GlyphRecord";
    static constexpr int32_t Version = 2;
    static constexpr int32_t LastVersionWithoutAdvance = 1;
    // index, two rectangles and the flag padded to 4 (version 1 had no advance).
    static constexpr uint32_t MinimumStreamSize = 40;
    static constexpr const char* AdvanceFieldName = "advance";
    static constexpr const char* FormerAdvanceFieldName = "width";

    uint32_t index = 0xFFFFFFFFu;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    uint8_t flipped = 0;  // stored transposed in the texture

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("index", index);
        visitor.Record("uv", uv);
        visitor.Record("vert", vert);
        visitor.Float(AdvanceFieldName, advance);
        visitor.Bool("flipped", flipped);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastVersionWithoutAdvance))
            advance = vert.width;
    }
};

// The order of glyph lookups: index (unsigned), size (signed), style (unsigned), scale.
struct GlyphKey {
    uint32_t index = 0;
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;

    static GlyphKey Of(const GlyphRecord& record) { return {record.index, record.size, record.style, record.scale}; }
    bool operator<(const GlyphKey& other) const
    {
        if (index != other.index)
            return index < other.index;
        if (size != other.size)
            return size < other.size;
        if (style != other.style)
            return style < other.style;
        return scale < other.scale;
    }
    bool operator==(const GlyphKey& other) const = default;
};

// A kerning pair: the amount applied between a first and a second character. Stored as a map
// entry, a pair of the two 16-bit codes followed by the amount.
struct KerningPair {
    uint16_t first = 0;
    uint16_t second = 0;
    float amount = 0.0f;
};

// The stored entry of a kerning pair: {first: {first, second}, second: amount}.
struct KerningCodes {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 4;
    uint16_t& first;
    uint16_t& second;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt16("first", first);
        visitor.UInt16("second", second);
    }
};

struct StoredKerningPair {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;
    KerningPair& pair;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        KerningCodes codes{pair.first, pair.second};
        visitor.Record("first", codes);
        visitor.Float("second", pair.amount);
    }
};
