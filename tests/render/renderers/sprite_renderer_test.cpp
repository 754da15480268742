// The sprite renderer: following its sprite, the texture it applies, its bounds and nodes,
// the colour it packs, the geometry it writes and how runs of sprites fall into batches.

#include "render/renderers/sprite_renderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/services/animation_binding_registry.h"
#include "core/services/module_interface_slots.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture2d.h"
#include "math/color_space.h"
#include "render/renderers/sprite_renderer_draw.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t Rgba32Format = 4;

// Each Make helper returns a freshly produced object, so a test sets up just the state it checks.
// A renderer starts without a sprite until the test calls SetSprite.
class SpriteRendererTest : public RenderTest {
protected:
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, Rgba32Format, 0, 1, 1));
        return texture;
    }
    // A 100 x 50 pixel quad at 100 pixels a unit around its centre: (-0.5, -0.25) to (0.5, 0.25).
    Sprite* MakeSprite(Texture2D* texture = nullptr)
    {
        // The texture may be null, because the tests of geometry, batching nodes and bindings need
        // only the quad. The pivot is a fraction of the rectangle: 100 pixels at 100 a unit make a
        // width of 1, and a pivot of 0.5 puts half of it on each side of the origin.
        Sprite* sprite = Produce<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad,
                           Vector4f(), 0.0f, false, nullptr);
        return sprite;
    }
    // The transform goes onto the entity and takes its position before the renderer is added, so
    // the renderer joins an entity that is already placed. The entity's name matters too: a later
    // test looks for it in a report.
    SpriteRenderer* MakeRenderer(const Vector3f& position = {})
    {
        Entity* entity = Produce<Entity>();
        entity->SetName("Sprite holder");
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        SpriteRenderer* renderer = Produce<SpriteRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        return renderer;
    }
};

// Walks each vector by index from the address of its x, which relies on x, y and z lying one after
// another as floats. The tolerance absorbs rounding in the pixel-to-unit and world-space
// arithmetic.
void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extents)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR((&box.center.x)[axis], (&center.x)[axis], 1e-5f) << "centre " << axis;
        EXPECT_NEAR((&box.extents.x)[axis], (&extents.x)[axis], 1e-5f) << "extents " << axis;
    }
}

// Neither Reset nor an entity is involved here, so the values checked are those the renderer has
// straight after it is produced.
TEST_F(SpriteRendererTest, ConstructionLeavesWhiteUnflippedAndWithoutShadowsOrProbes)
{
    SpriteRenderer* renderer = Produce<SpriteRenderer>();
    EXPECT_EQ(renderer->GetNode().GetKind(), SpriteRenderer::RendererKind);
    EXPECT_EQ(renderer->GetColor().r, 1.0f);
    EXPECT_EQ(renderer->GetColor().a, 1.0f);
    EXPECT_FALSE(renderer->GetFlipX());
    // The mask takes all the option bits at once, so a single one left set fails the test.
    EXPECT_EQ(renderer->GetNode().flags & SpriteRenderer::ClearedOptionBits, 0u);
    EXPECT_EQ(renderer->GetSprite().instanceId, 0);
}

TEST_F(SpriteRendererTest, SettingTheSpriteFollowsItAndTheSameIdChangesNothing)
{
    // Both sizes are powers of two, so 1/64 and 1/32 are exact floats and the texel vector below
    // can be compared without a tolerance.
    Texture2D* texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(texture);
    SpriteRenderer* renderer = MakeRenderer();
    renderer->SetSprite(sprite->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedSprite(), sprite);
    EXPECT_TRUE(sprite->HasUsers());
    ASSERT_NE(renderer->propertyBlock, nullptr);
    float texel[4] = {};
    const int32_t at = renderer->propertyBlock->Find(PropertyKind::Vector, ShaderPropertyNameToID("_MainTex_TexelSize"));
    // Find gives a negative index for a missing property, so the test must stop here before
    // GetVectorAt uses the index.
    ASSERT_GE(at, 0);
    renderer->propertyBlock->GetVectorAt(at, texel);
    EXPECT_EQ(std::vector<float>(texel, texel + 4), (std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}));

    RendererNode& node = renderer->GetNode();
    // The first SetSprite and the set-up may have left the node marked. Clearing the marks by hand
    // means that a non-zero boundsDirty after the second call can come only from that call.
    node.boundsDirty = 0;
    node.transformDirty = 0;
    // The hash stands for the block's contents, so an equal hash after the second call shows that
    // the texel size was not changed.
    const uint32_t hash = renderer->propertyBlock->GetFullHash();
    renderer->SetSprite(sprite->GetInstanceId());
    EXPECT_EQ(node.boundsDirty, 0) << "the current id marks nothing";
    EXPECT_EQ(renderer->propertyBlock->GetFullHash(), hash);

    // The sprite's end: the renderer forgets it and keeps the reference.
    DestroyObjectById(sprite->GetInstanceId());
    // The cached pointer must be cleared when the sprite dies, or it would dangle. The instance id
    // is kept apart from it and survives, yet the id alone is not enough for a render node, so the
    // append gives -1.
    EXPECT_EQ(renderer->GetCachedSprite(), nullptr);
    EXPECT_NE(renderer->GetSprite().instanceId, 0);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1);
}

TEST_F(SpriteRendererTest, BoundsFollowTheFlipsAndAnUnresolvedSpriteHasTheZeroBox)
{
    SpriteRenderer* renderer = MakeRenderer({10, 0, 0});
    // The renderer stands at x = 10, but this box is local and so stays at the origin.
    ExpectBox(renderer->ComputeLocalBounds(), {0, 0, 0}, {0, 0, 0});
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1) << "no sprite, no node";

    // An offset pivot makes the box one-sided, so the flips show.
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(nullptr, Rectf(0, 0, 100, 50), Vector2f(0.0f, 0.0f), 100.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(), 0.0f, false, nullptr);
    renderer->SetSprite(sprite->GetInstanceId());
    // With the pivot in the corner the quad runs from (0, 0) to (1, 0.5), which gives centre (0.5,
    // 0.25) and equal half sizes. The flat quad still gets a half depth of 0.1.
    ExpectBox(renderer->ComputeLocalBounds(), {0.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});
    renderer->SetFlipX(true);
    // A flip mirrors about the pivot, not about the quad's middle: the centre's x changes sign and
    // the extents stay positive.
    ExpectBox(renderer->ComputeLocalBounds(), {-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});
    // The world box is read from the node, so it has to be refreshed after the flip. Its centre is
    // then 10 - 0.5 = 9.5.
    renderer->UpdateBounds();
    ExpectBox(renderer->GetNode().worldAABB, {9.5f, 0.25f, 0}, {0.5f, 0.25f, 0.1f});
    renderer->SetFlipY(true);
    ExpectBox(renderer->ComputeLocalBounds(), {-0.5f, -0.25f, 0}, {0.5f, 0.25f, 0.1f});
}

TEST_F(SpriteRendererTest, ANodeCarriesTheGeometryUntilItsCleanUpAndTwoMaterialsGiveNone)
{
    Sprite* sprite = MakeSprite();
    SpriteRenderer* renderer = MakeRenderer();
    renderer->SetSprite(sprite->GetInstanceId());
    renderer->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    const SpriteGeometry* geometry = sprite->RenderDataRef().PeekGeometry();
    ASSERT_NE(geometry, nullptr);
    // Counted after SetSprite, so references already held by the sprite or the renderer cancel out
    // and only the node's own reference shows as the difference.
    const int32_t before = geometry->RefCount();
    {
        // The inner scope ends the queue's life before the count is read again. The payload
        // belongs to the queue's node and must not be used after that.
        RenderNodeQueue queue;
        const int32_t index = renderer->AppendRenderNode(queue);
        ASSERT_EQ(index, 0);
        const auto* payload = static_cast<const SpriteNodePayload*>(queue.Node(0).customData);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->geometry, geometry);
        EXPECT_EQ(payload->color.g, 0.25f);
        EXPECT_EQ(geometry->RefCount(), before + 1);
    }
    EXPECT_EQ(geometry->RefCount(), before) << "the queue's clean-up dropped the node's reference";

    renderer->SetMaterialCount(2);
    // The capture has to exist before the append, since the refusal is reported during that call.
    ReportCapture reports;
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AppendRenderNode(queue), -1);
    EXPECT_EQ(reports.CountContaining({"Sprite holder", "more than one material"}), 1u);
}

TEST_F(SpriteRendererTest, TheTintIsConvertedToLinearSpaceBeforeItIsPacked)
{
    // The active colour space is global state, so it is saved here and put back before the checks
    // run, for the sake of later tests.
    const int32_t space = ColorSpace::GetActive();
    // Equal red and blue make the low byte the same whether or not the device wants those two
    // channels swapped.
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 0.5f);
    ColorSpace::SetActive(ColorSpace::Gamma);
    const uint32_t gamma = PackSpriteColor(grey);
    ColorSpace::SetActive(ColorSpace::Linear);
    const uint32_t linear = PackSpriteColor(grey);
    ColorSpace::SetActive(space);
    // 0.5 x 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(gamma & 0xFFu, 128u);
    EXPECT_EQ(linear & 0xFFu, uint32_t(FloatToIntRounded(GammaToLinear(0.5f)))) << "red converted (55)";
    EXPECT_EQ(linear >> 24, 128u) << "alpha stays";
}

TEST_F(SpriteRendererTest, ABlocksTintsPackAsEachOneAloneWouldInEitherColourOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Clamped, NaN and negative zero, rounding either side of a half step, and a repeated tint
    // followed by one that differs only in alpha.
    const float tints[][4] = {
        {0.0f, 0.5f, 1.0f, 0.25f},       {-1.0f, 1.5f, nan, -0.0f},        {infinity, -infinity, 0.998f, 0.002f},
        {127.5f / 255, 126.49f / 255, 1.0f / 255, 254.51f / 255}, {0.2f, 0.4f, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.8f},
        {0.2f, 0.4f, 0.6f, 0.7f},
    };
    constexpr uint32_t Count = sizeof(tints) / sizeof(tints[0]);
    // The swap flag lives in the global capability record and the colour space is global as well.
    // Both are saved and restored around the loop.
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint8_t kept = caps.needsSwappedVertexColors;
    const int32_t space = ColorSpace::GetActive();
    // Gamma space keeps the tints unconverted, so PackColor, applied to the raw tint, can serve as
    // the reference.
    ColorSpace::SetActive(ColorSpace::Gamma);
    for (const uint8_t swapped : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(swapped != 0 ? "swapped" : "in order");
        caps.needsSwappedVertexColors = swapped;
        uint32_t words[Count] = {};
        PackSpriteColors(tints, Count, words);
        for (uint32_t i = 0; i < Count; ++i) {
            // The reference is packed one tint at a time, in unswapped order. No fixed result is
            // demanded for NaN or the infinities, only that the block, the single call and this
            // reference agree.
            const uint32_t alone =
                PackColor(ColorRGBAf(tints[i][0], tints[i][1], tints[i][2], tints[i][3])).Word();
            EXPECT_EQ(words[i], swapped != 0 ? SwapRedBlue(alone) : alone) << "tint " << i;
            EXPECT_EQ(PackSpriteColor(ColorRGBAf(tints[i][0], tints[i][1], tints[i][2], tints[i][3])), words[i]);
        }
    }
    caps.needsSwappedVertexColors = kept;
    ColorSpace::SetActive(space);
}

TEST_F(SpriteRendererTest, WrittenGeometryMirrorsUnderAFlipAndRaisesTheIndices)
{
    Sprite* sprite = MakeSprite();
    const SpriteGeometry& geometry = *sprite->RenderDataRef().PeekGeometry();
    Matrix4x4f flip;
    // Negating this one element of the default matrix mirrors x and leaves y as it was.
    flip.Get(0, 0) = -1.0f;
    struct Case {
        SpriteVertexLayout layout;
        uint32_t stride;
    };
    // The second layout adds 28 bytes a vertex, 12 of them ahead of the colour, which therefore
    // moves from byte 12 to byte 24.
    for (const Case& c : {Case{{false, false}, 24u}, Case{{true, true}, 52u}}) {
        SCOPED_TRACE(c.stride);
        ASSERT_EQ(SpriteVertexStride(c.layout), c.stride);
        // Eight extra bytes of 0xCD follow the four vertices. With a stride of 24 the vertices end
        // at byte 96, and that byte must still hold the fill.
        std::vector<uint8_t> vertices(size_t(c.stride) * 4 + 8, 0xCD);
        std::vector<uint16_t> indices(6);
        // The last argument is the first vertex's place in a shared buffer and is added to each
        // index, so the quad's vertex 3 is written as 103.
        WriteSpriteGeometry(geometry, flip, 0x11223344u, c.layout, vertices.data(), indices.data(), 100);
        float first[3];
        std::memcpy(first, vertices.data(), sizeof(first));
        EXPECT_EQ(first[0], 0.5f) << "(-0.5, 0.25) mirrored along x";
        EXPECT_EQ(first[1], 0.25f);
        uint32_t color = 0;
        std::memcpy(&color, vertices.data() + (c.layout.normals ? 24 : 12), 4);
        EXPECT_EQ(color, 0x11223344u);
        EXPECT_EQ(indices, (std::vector<uint16_t>{100, 101, 102, 102, 101, 103}));
        EXPECT_EQ(vertices[size_t(c.stride) * 4], 0xCD) << "nothing past the last vertex";
    }
}

TEST_F(SpriteRendererTest, RunsOfSpritesFallIntoBlocksOfSixtyFourAndSplitBeforeTheIndexLimit)
{
    // All sprites of a case share the same vertex and index counts. Only one placement is checked,
    // at the boundary that the case is about.
    struct Case {
        const char* what;
        uint32_t sprites;
        uint32_t vertices;
        uint32_t indices;
        uint32_t batches;
        uint32_t checkedSprite;
        SpritePlacement expected;
    };
    // The expected values read batch, block, the block's first vertex, skipped. In the first case
    // 64 quads of 4 vertices come before the new block, hence 256. In the last case 8130 sprites
    // of 3 indices make only 24390, well below the index limit, so it is the block count that
    // splits the batch. A sprite too large for the limit is still placed, in a batch of its own.
    const Case cases[] = {
        {"65 quads: the 65th opens block 1 at 256 vertices", 65, 4, 6, 1, 64, {0, 1, 256, false}},
        {"64 quads fill one block", 64, 4, 6, 1, 63, {0, 0, 0, false}},
        // 5333 x 6 = 31998 indices fit; the next sprite would reach 32004.
        {"index limit", 5334, 4, 6, 2, 5333, {1, 0, 0, false}},
        {"one sprite of 40000 indices stands alone", 2, 40000, 40000, 2, 1, {1, 0, 0, false}},
        // 127 full blocks, then the 128th holds one sprite and ends the batch.
        {"the 128th block ends the batch", 127 * 64 + 2, 1, 3, 2, 127 * 64 + 1, {1, 0, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> vertices(c.sprites, c.vertices), indices(c.sprites, c.indices);
        std::vector<SpritePlacement> placements(c.sprites);
        EXPECT_EQ(PlanSpriteBatches(vertices.data(), indices.data(), c.sprites, placements.data()), c.batches);
        const SpritePlacement& at = placements[c.checkedSprite];
        EXPECT_EQ(at.batch, c.expected.batch);
        EXPECT_EQ(at.block, c.expected.block);
        EXPECT_EQ(at.blockFirstVertex, c.expected.blockFirstVertex);
    }
    // Sprites without geometry are skipped and take no place.
    const uint32_t vertices[] = {4, 0, 4};
    const uint32_t indices[] = {6, 0, 6};
    SpritePlacement placements[3];
    EXPECT_EQ(PlanSpriteBatches(vertices, indices, 3, placements), 1u);
    EXPECT_TRUE(placements[1].skipped);
    EXPECT_EQ(placements[2].block, 0u);
}

}  // namespace

namespace {

// Keeps the binding registered for the sprite renderer's class and ignores those of other classes.
// A kind of -1 and a null pointer mean that none has arrived. The binding is only pointed to, not
// owned.
struct RecordingBindingRegistry : AnimationBindingRegistry {
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        if (classId == SpriteRenderer::PersistentId) {
            kind = bindingKind;
            spriteBinding = binding;
        }
    }
    int32_t kind = -1;
    PropertyBinding* spriteBinding = nullptr;
};

class SpriteBindingTest : public SpriteRendererTest {
protected:
    // The registry must be in its slot before the classes initialise, because that is when the
    // sprite binding gets registered.
    void BeforeClassInitialise() override { SetAnimationInterface(&registry); }
    void TearDown() override
    {
        // The base tear-down runs first, so the slot still points to a live registry while the
        // classes go away.
        SpriteRendererTest::TearDown();
        SetAnimationInterface(nullptr);
    }
    RecordingBindingRegistry registry;
};

TEST_F(SpriteBindingTest, ClipsSwapTheSpriteThroughObjectReferenceCurvesOnly)
{
    ASSERT_NE(registry.spriteBinding, nullptr);
    EXPECT_EQ(registry.kind, 23);
    PropertyBinding& binding = *registry.spriteBinding;
    AnimationBindingRecord record;
    // The second argument tells the kind of curve: 0 is refused and 1 accepted for the same name.
    // The accepted call comes last, so the record used below is the one it filled.
    EXPECT_FALSE(binding.BindByName(CoreString("m_Sprite"), 0, record)) << "a value curve is refused";
    EXPECT_FALSE(binding.BindByName(CoreString("m_Color"), 1, record));
    EXPECT_TRUE(binding.BindByName(CoreString("m_Sprite"), 1, record));
    SpriteRenderer* renderer = MakeRenderer();
    int32_t index = -1;
    // The value type is the class id of the referenced object. The index starts at -1 so that the
    // 0 checked next must have been written by the call.
    EXPECT_EQ(binding.GetValueType(renderer, record, index), Sprite::PersistentId);
    EXPECT_EQ(index, 0);
    Sprite* sprite = MakeSprite();
    BoundProperty property;
    property.target = renderer;
    // Setting through the binding has the same effect as SetSprite: the renderer resolves the id
    // at once, and the binding reads the same id back.
    binding.SetObjectRef(property, sprite->GetInstanceId());
    EXPECT_EQ(renderer->GetCachedSprite(), sprite);
    EXPECT_EQ(binding.GetObjectRef(property), sprite->GetInstanceId());
}

}  // namespace
