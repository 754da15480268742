#pragma once
// Record views over plain members, so that arrays of scalars and the core's tree record travel
// through the field lists: each view is built over one element (View{element}).

#include <cstdint>

#include "core/services/terrain_tree_records.h"
#include "core/transfer/field_list.h"
#include "math/color.h"

// One int16 element of a sample vector.
struct Int16Element {
    int16_t& value;
    static constexpr const char* TypeName = "SInt16";
    static constexpr uint32_t MinimumStreamSize = 2;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int16("value", value);
    }
};

// One float element of a patch error or bound vector.
struct FloatElement {
    float& value;
    static constexpr const char* TypeName = "float";
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("value", value);
    }
};

// Four colour bytes stored as the engine's packed colour node (version 2, one 32-bit word).
struct PackedColourView {
    uint8_t (&channels)[4];
    static constexpr const char* TypeName = ColorRGBA32::TypeName;
    static constexpr int32_t Version = ColorRGBA32::Version;
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        uint8_t* const bytes[4] = {&channels[0], &channels[1], &channels[2], &channels[3]};
        visitor.PackedBytes(ColorRGBA32::WordFieldName, bytes, FieldList::ColourNames);
    }
};

// The stored 36 bytes of a tree instance; scratchDistance stays out.
struct TreePlacementRecord {
    TreePlacement& placement;
    static constexpr const char* TypeName = "TreePlacement";
    static constexpr uint32_t MinimumStreamSize = TreePlacementStoredBytes;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        float* const position[3] = {&placement.position[0], &placement.position[1], &placement.position[2]};
        visitor.Floats("position", FieldList::Vector3Type, position, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
        visitor.Float("widthScale", placement.widthScale);
        visitor.Float("heightScale", placement.heightScale);
        visitor.Float("rotation", placement.rotation);
        PackedColourView color{placement.color};
        visitor.Record("color", color);
        PackedColourView lightmapColor{placement.lightmapColor};
        visitor.Record("lightmapColor", lightmapColor);
        visitor.Int32("prototypeIndex", placement.prototypeIndex);
    }
};
