#pragma once
// FlareAsset (persistent id 121, base NamedObject): the look of one lens flare, an atlas texture
// of several images in a fixed layout and the elements that place those images along the line
// from the flare's screen position through the view centre. Sources refer to an asset; the
// drawing reads it every frame. No run-time state.
//
// Stored form, class version 1: the NamedObject fields, then `texture`, `layout`, `elements`
// (each: imageIndex, position, size, color, useLightColor, rotate, zoom, fade), `useFog`.
// Main thread.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "math/color.h"
#include "math/vector2.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

struct FlareElement {
    uint32_t imageIndex = 0;
    float position = 0.0f;
    float size = 0.0f;
    ColorRGBAf color{1, 1, 1, 0};
    uint8_t useFlareColor = 1;
    uint8_t rotate = 0;
    uint8_t zoom = 1;
    uint8_t fade = 1;

    static constexpr const char* TypeName = "FlareElement";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 32;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("imageIndex", imageIndex);
        visitor.Float("position", position);
        visitor.Float("size", size);
        visitor.Record("color", color);
        visitor.Bool("useLightColor", useFlareColor);
        visitor.Bool("rotate", rotate);
        visitor.Bool("zoom", zoom);
        visitor.Bool("fade", fade);
    }
};

// An atlas image's corners in texture coordinates (before the draw flips v).
struct FlareAtlasCorners {
    Vector2f first;   // left, bottom
    Vector2f second;  // right, top
};

namespace FlareLayout {
// The inset of layout 0's large image, and the end point of the flare line.
inline constexpr float LargeImageOffset = 0.0f;
// Layout 1: the heights of its two medium images and its small cells' width.
inline constexpr float MediumFirstBottom = 0.5f;
inline constexpr float MediumFirstTop = 0.75f;
inline constexpr float MediumSecondBottom = 0.75f;
inline constexpr float SmallCellWidth = 0.25f;
}  // namespace FlareLayout

// The cell of image in the layout, inset by half a texel; indices outside the layout's cells
// give corners outside the unit square (the texture's wrap mode decides what is sampled).
FlareAtlasCorners FlareAtlasRect(uint32_t image, const Vector2f& halfTexel, int32_t layout);

class FlareAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 121;
    static constexpr int32_t ClassVersion = 1;
    static constexpr float DefaultElementSize = 0.5f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FlareAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // One default element, fog on, layout 0; the texture stays.
    void Reset() override;

    using Elements = std::vector<FlareElement, StlAllocator<FlareElement, LabelNewDelete>>;
    Elements elements;
    ObjectRef texture;
    int32_t layout = 0;
    uint8_t useFog = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Ref("texture", "PPtr<Texture>", texture);
        visitor.Int32("layout", layout, 4);
        visitor.Sequence("elements", elements, 0, "the elements of a flare");
        visitor.Bool("useFog", useFog, 1);
        visitor.Align();
    }
};
