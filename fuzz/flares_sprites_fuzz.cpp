// Fuzz target of the stored flare, halo, sprite and screen element classes. Input: one byte of
// options, then the object's data. Options & 0x7F modulo 3 picks the read (0 native stream, 1
// byte-swapped stream, 2 by name against the class's own field tree); bit 0x80 takes by-name
// data as stored in the other byte order; (options & 0x7F) / 3 modulo the class count picks the
// class: 0 the flare asset, 1 the halo component, 2 the flare source, 3 the flare layer, 4 the
// halo layer, 5 the textured screen element, 6 the sprite, 7 the sprite again, whose read by name
// takes the tree of vertices stored at version 1 (with their texture coordinates).
//
// After the read, what the engine does with the object: a flare asset's atlas rectangle of every
// element; a sprite's texture-coordinate refresh and a walk of its geometry index by index (every
// index must name a read vertex), its margins, bounds and outline from its mesh; a screen
// element's rectangle for a camera. None of it may read or write outside the arrays.

#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "render/effects/flare_asset.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_component.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_outline_mesh.h"
#include "render/screen/textured_screen_element.h"
#include "fuzz/sprite_version1_tree.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 17;
constexpr int32_t ClassCount = 8;
constexpr int32_t SpriteClass = 6;
constexpr int32_t Version1SpriteClass = 7;

const TypeRecord* const Classes[ClassCount] = {&FlareAsset::typeRecord, &HaloComponent::typeRecord,
                                               &FlareSource::typeRecord, &FlareLayer::typeRecord,
                                               &HaloLayer::typeRecord, &TexturedScreenElement::typeRecord,
                                               &Sprite::typeRecord,    &Sprite::typeRecord};

struct Started {
    FieldTree* trees[ClassCount] = {};
};

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartOnce();
        static Started made;
        for (int32_t i = 0; i < Version1SpriteClass; ++i) {
            made.trees[i] = new FieldTree(LabelTempThread);
            NativeObject* object = ProduceObject(Classes[i], 0, LabelCoreRecords, CreateMode::Normal);
            FieldTree::BuildForObject(*object, *made.trees[i], 0);
            NativeObject::Destroy(object);
        }
        made.trees[Version1SpriteClass] = new FieldTree(LabelTempThread);
        SpriteVersion1Tree::Build(*made.trees[SpriteClass], *made.trees[Version1SpriteClass]);
        return &made;
    }();
    return *started;
}

void UseFlareAsset(FlareAsset& asset)
{
    volatile float sink = 0.0f;
    for (const FlareElement& element : asset.elements) {
        const FlareAtlasCorners corners = FlareAtlasRect(element.imageIndex, Vector2f(0.01f, 0.01f), asset.layout);
        sink = sink + corners.first.x + corners.second.y;
    }
}

void UseSprite(Sprite& sprite)
{
    sprite.RefreshUVsIfDirty();
    const SpriteGeometry* geometry = sprite.RenderDataRef().PeekGeometry();
    if (geometry == nullptr)
        return;
    volatile float sink = 0.0f;
    for (const uint16_t index : geometry->indices) {
        if (index >= geometry->vertices.Size())
            __builtin_trap();
        sink = sink + geometry->vertices[index].position.x;
    }
    const Vector4f margins = sprite.GetMargins();
    sink = sink + margins.x + sprite.ComputeBounds(0, 0, true, false).extents.x;
    DynamicArray<Vector2f> outline(Label68);
    OutlineFromMesh(geometry->indices.Data(), geometry->indices.Size(), geometry->vertices.Data(),
                    geometry->vertices.Size(), outline);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t options = data[0];
    const FuzzReadContext context = FuzzReadContextOf(options);
    const int32_t chosen = ((options & 0x7F) / 3) % ClassCount;
    NativeObject* object = ProduceObject(Classes[chosen], 0, LabelCoreRecords, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    ReadObjectFromFuzzInput(*object, context, started.trees[chosen], FuzzByNameDataSwapped(options), data + 1,
                            size - 1);
    if (object->IsDerivedFrom(FlareAsset::typeRecord))
        UseFlareAsset(*static_cast<FlareAsset*>(object));
    else if (object->IsDerivedFrom(Sprite::typeRecord))
        UseSprite(*static_cast<Sprite*>(object));
    else if (object->IsDerivedFrom(TexturedScreenElement::typeRecord))
        static_cast<TexturedScreenElement*>(object)->GetScreenRectForCamera(Rectf(0, 0, 640, 480));
    NativeObject::Destroy(object);
    return 0;
}
