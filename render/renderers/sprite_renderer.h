#pragma once
// SpriteRenderer (persistent id 212, base Renderer, renderer kind 3): draws one sprite, tinted
// by its colour and optionally mirrored along local x or y. It has no mesh of its own: the
// sprite's shared geometry (20-byte vertices, 16-bit indices) is transformed on the CPU into
// the device's dynamic geometry buffer each frame, one sprite at a time or in batches of
// renderers that share a material.
//
// It follows its sprite through the sprite's user list (a link of its own): the sprite tells
// it when it goes (ForgetSprite), and the reference stays to be resolved again.
//
// Frame nodes: node preparation hands runs of kind-3 renderers to the two builders registered
// for the kind (sprite_renderer_nodes.cpp): the job builder defers to the main thread what
// needs a node refresh, main-thread material work or sprite texture coordinates. Every node
// carries a payload from the frame's allocator holding a counted reference to the sprite's
// geometry, the flips and the colour; its clean-up drops the reference.
//
// Threads: everything but the job builder and the batch's block fillers runs on the main
// thread; those only read the renderer and take or drop geometry references (atomic).
//
// Stored form after the Renderer fields (SpriteRenderer::Fields): `sprite` (an object
// reference), `color` (four floats), alignment, `flipX` and `flipY` (boolean bytes),
// alignment.

#include <cstdint>

#include "math/aabb.h"
#include "math/color.h"
#include "objects/object_ref.h"
#include "render/renderers/renderer.h"
#include "render/renderers/sprite.h"

struct NodePreparationChunk;
class SpriteGeometry;

class SpriteRenderer : public Renderer {
public:
    static constexpr int32_t PersistentId = 212;
    static constexpr uint32_t RendererKind = 3;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* SpriteFieldName = "sprite";
    static constexpr const char* ColorFieldName = "color";
    static constexpr const char* FlipXFieldName = "flipX";
    static constexpr const char* FlipYFieldName = "flipY";
    // The renderer options a new sprite renderer starts without: shadow casting and receiving
    // (bits 6 to 8) and both probe modes (bits 14 to 17).
    static constexpr uint32_t ClearedOptionBits = (0x7u << RendererFlags::ShadowCastingShift) |
                                                  RendererFlags::ProbeModeMask;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Kind 3, no sprite, white, no flips, the cleared options.
    SpriteRenderer(MemoryLabel label, CreateMode mode);
    // Out of the sprite's user list, then the base.
    ~SpriteRenderer() override;

    // ---- Sprite --------------------------------------------------------------------------------
    // Nothing for the current id; otherwise stores it, marks the bounds dirty, applies the
    // sprite's texture and follows the reference.
    void SetSprite(int32_t instanceId);
    ObjectRef GetSprite() const { return sprite; }
    Sprite* GetCachedSprite() const { return cachedSprite; }
    // Resolves the reference; a change caches the new sprite, marks the transform and bounds
    // dirty and moves the user link to the head of the new sprite's list.
    void FollowSprite();
    // In the property block (made when absent): the main texture to the sprite's texture (id 0
    // without one) and the texel size to (1 / width, 1 / height, width, height) of it (zeros
    // without one), then the block's hash. Nothing when the sprite does not resolve.
    void ApplySpriteTexture();
    // The sprite is going: it is no longer cached (the sprite unlinks the node itself).
    void ForgetSprite() { cachedSprite = nullptr; }
    // The geometry of the cached sprite with one more reference, when it has a vertex and an
    // index; null otherwise. The caller releases it.
    SpriteGeometry* AcquireRenderData() const;

    void SetColor(const ColorRGBAf& value) { color = value; }
    const ColorRGBAf& GetColor() const { return color; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return flipX != 0; }
    bool GetFlipY() const { return flipY != 0; }

    // ---- Component behaviour ---------------------------------------------------------------
    // One material: the default sprite material of the built-in shader settings.
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Render-node interface -------------------------------------------------------------
    // The sprite's box with the flips, or the zero box when it does not resolve.
    AABB ComputeLocalBounds() const;
    // The node refresh: the world matrix and flags of the render transform when it moved, the
    // local box when the bounds are dirty, then the world box by its corners.
    void UpdateBounds() override;
    // The node of a single renderer: -1, with a warning naming the entity, for more than one
    // material; -1 without a sprite or geometry, or when the frame's memory is gone.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    // ---- Node builders of kind 3 (sprite_renderer_nodes.cpp) ----------------------------------
    static void CollectRenderNodes(NodePreparationChunk& chunk);
    static void CollectRenderNodesOffThread(NodePreparationChunk& chunk);
    // Fills node's payload and callbacks after its block and materials; false when there is no
    // geometry to draw or the allocator is full (nothing is then held).
    bool FillSpriteNode(RenderNode& node, BlockBumpBuffer& allocator) const;

    // ---- Stored form -------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
        visitor.Ref(SpriteFieldName, "PPtr<Sprite>", sprite);
        visitor.Record(ColorFieldName, color);
        visitor.Align();
        visitor.Bool(FlipXFieldName, flipX);
        visitor.Bool(FlipYFieldName, flipY);
        visitor.Align();
    }

private:
    static void InitializeClass();
    static void CleanupClass();

    ObjectRef sprite;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    Sprite* cachedSprite = nullptr;
    SpriteUserNode userNode;
};
