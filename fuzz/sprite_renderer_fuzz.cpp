// Fuzz target of the stored sprite renderer (class 212). Input: one byte of options, then the
// object's data. Options & 0x7F modulo 3 picks the read (0 native stream, 1 byte-swapped
// stream, 2 by name against the class's own field tree); bit 0x80 takes by-name data as stored
// in the other byte order.
//
// After the read, what the engine does with the renderer: it follows its sprite reference
// (which names nothing here), applies the sprite texture, computes its bounds, refreshes its
// node and asks for its frame node, and packs its colour, whatever the stored flips, colour and
// material count were.

#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "render/render_node.h"
#include "render/renderers/sprite_renderer.h"
#include "render/renderers/sprite_renderer_draw.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        RenderClassesStartup::StartOnce();
        auto* made = new FieldTree(LabelTempThread);
        NativeObject* object = ProduceObject(&SpriteRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*object, *made, 0);
        NativeObject::Destroy(object);
        return made;
    }();
    return *tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StartOnce();
    const uint8_t options = data[0];
    auto* renderer = static_cast<SpriteRenderer*>(
        ProduceObject(&SpriteRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (renderer == nullptr)
        __builtin_trap();
    ReadObjectFromFuzzInput(*renderer, FuzzReadContextOf(options), &tree, FuzzByNameDataSwapped(options), data + 1,
                            size - 1);
    renderer->FollowSprite();
    renderer->ApplySpriteTexture();
    renderer->UpdateBounds();
    volatile uint32_t sink = PackSpriteColor(renderer->GetColor());
    (void)sink;
    {
        RenderNodeQueue queue;
        renderer->AppendRenderNode(queue);
    }
    NativeObject::Destroy(renderer);
    return 0;
}
