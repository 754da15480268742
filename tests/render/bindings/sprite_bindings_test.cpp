// The sprite and sprite renderer calls on the fake runtime: construction refused for a missing
// texture, a zero pixels-per-unit and a rectangle past the texture (but not one ending at its
// edge), the pivot in pixels and the border sizes, geometry overrides refused for a full-rectangle
// sprite and for indices that make no whole triangles, and the renderer's sprite, colour and
// flips.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/texture/texture2d.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Calls the sprite and sprite renderer entries by their script names and compares what they
// return, raise and report. SetUp registers the script classes and builds one white 64 x 32
// texture, and the tests cut their sprites from it through CreateSprite. Structs such as
// rectangles, pivots and bounds go in and come out by address, while numbers, flags and wrappers
// go by value. The fixture also swaps one class word in the core's shared class table, so TearDown
// has to put the former word back.
#define SPRITE "Engine.Core.Sprite::"
// Both prefixes rely on the compiler joining adjacent string literals: SPRITE_RENDERER "GetSprite"
// becomes "Engine.Core.SpriteRenderer::GetSprite". A const char* constant could not be joined this
// way.
#define SPRITE_RENDERER "Engine.Core.SpriteRenderer::"

constexpr int32_t RGBA32 = 4;
// The mesh type argument of Create. Sprites made with 0 refuse OverrideGeometry, and those made
// with 1 accept it.
constexpr int32_t QuadMesh = 0;
constexpr int32_t TightMesh = 1;

class SpriteBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        spriteClass = EngineClass("Sprite", engineObject);
        texture2DClass = EngineClass("Texture2D", textureClass);
        rendererClass = EngineClass("SpriteRenderer", component);
        // The script value has the size of the native Vector2f, so the tests can read and fill
        // script arrays of it as plain Vector2f elements.
        vector2Class = EngineClass(GraphicsScriptClassCache::Vector2ClassName, nullptr,
                                   {.isValueType = true, .valueSize = sizeof(Vector2f)});
        // Triangles come as arrays of the runtime's unsigned 16-bit class.
        formerUInt16Class = core->CommonClasses().ClassWordRef(UInt16ClassWord);
        core->CommonClasses().ClassWordRef(UInt16ClassWord) = fake.CoreClass("UInt16");
        // Comes after the class registrations above, so that the rebuilt index can take them in.
        core->RebuildNativeClassIndex();
        GraphicsScriptClassCache::Free();
        texture = Produce<Texture2D>();
        texture->Reset();
        // An assertion rather than an expectation, because the pixel upload below needs the
        // storage.
        ASSERT_TRUE(texture->InitTexture(64, 32, RGBA32, 0, 1, 1));
        std::vector<ColorRGBA32> pixels(64 * 32, ColorRGBA32(255, 255, 255, 255));
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        // Drops whatever the setup itself reported, so that a test counts only its own reports.
        reports.Clear();
    }
    // Runs even when SetUp stopped early, which is why core is tested for null. The class word
    // goes back before the base TearDown, while the core is still there to take it.
    void TearDown() override
    {
        GraphicsScriptClassCache::Free();
        if (core != nullptr)
            core->CommonClasses().ClassWordRef(UInt16ClassWord) = formerUInt16Class;
        RenderBindingsTest::TearDown();
    }

    // Fixes the pivot at a quarter of the width and half of the height, so the expected pixels
    // follow from the rectangle: 40 x 20 gives (10, 10). The defaults make a full-rectangle sprite
    // without a border at 100 pixels per unit.
    ScriptObjectPtr CreateSprite(ScriptObjectPtr textureWrapper, Rectf rect, float pixelsPerUnit = 100.0f,
                                 int32_t meshType = QuadMesh, Vector4f border = Vector4f(0, 0, 0, 0))
    {
        Vector2f pivot(0.25f, 0.5f);
        return Call<ScriptObjectPtr>(SPRITE "Create", textureWrapper, &rect, &pivot, pixelsPerUnit, uint32_t(0),
                                     meshType, &border);
    }
    // The transform is attached before the renderer and the entity is activated last, so the
    // renderer finds its transform in place when it becomes active.
    SpriteRenderer* MakeRenderer()
    {
        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        SpriteRenderer* renderer = Produce<SpriteRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        entity->SetActive(true);
        return renderer;
    }

    // Index of the class word that SetUp replaces, TearDown restores and the geometry test reads
    // for its index arrays.
    static constexpr int32_t UInt16ClassWord = 8;
    ScriptClassPtr formerUInt16Class = nullptr;
    Texture2D* texture = nullptr;
    ScriptClassPtr spriteClass = nullptr;
    ScriptClassPtr texture2DClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr vector2Class = nullptr;
};

TEST_F(SpriteBindingsTest, CreationChecksTheTextureTheRectangleAndThePixelsPerUnit)
{
    EXPECT_EQ(CreateSprite(nullptr, Rectf(0, 0, 8, 8)), nullptr);
    EXPECT_EQ(Raised(), "") << "a null texture gives null without raising";

    CreateSprite(WrapperOf(texture), Rectf(0, 0, 8, 8), 0.0f);
    // Reading the exception also has to take it away, since the first fitting rectangle below
    // expects nothing to be raised.
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // A rectangle fits while x + width is at most 64 and y + height at most 32. 16 + 48 = 64 still
    // fits, 16 + 48.5 = 64.5 does not, and the last two rows go one pixel past in y (33) and in x
    // (65).
    const struct {
        Rectf rect;
        bool fits;
    } cases[] = {{Rectf(0, 0, 64, 32), true},     {Rectf(16, 8, 48, 24), true}, {Rectf(16, 8, 48.5f, 24), false},
                 {Rectf(0, 1, 64, 32), false},    {Rectf(1, 0, 64, 32), false}};
    for (const auto& entry : cases) {
        ScriptObjectPtr made = CreateSprite(WrapperOf(texture), entry.rect);
        // Read once and kept, because the checks below need the same text several times.
        const std::string raised = Raised();
        EXPECT_EQ(made != nullptr, entry.fits) << entry.rect.x << " " << entry.rect.width << " " << raised;
        EXPECT_EQ(raised.empty(), entry.fits) << raised;
        if (!entry.fits) {
            // The message has to name the texture's size, so a script author can see which limit
            // was passed.
            EXPECT_NE(raised.find("64 x 32"), std::string::npos) << raised;
        }
    }
}

TEST_F(SpriteBindingsTest, PivotBorderAndGeometryReadAsTheSpriteHoldsThem)
{
    // At 10 pixels per unit the 40 x 20 rectangle is 4 x 2 units, which the vertex and bounds
    // checks below build on.
    ScriptObjectPtr sprite = CreateSprite(WrapperOf(texture), Rectf(0, 0, 40, 20), 10.0f, QuadMesh, Vector4f(1, 2, 3, 4));
    ASSERT_NE(sprite, nullptr);
    Vector2f pivot;
    Call<void>(SPRITE "GetPivot", sprite, &pivot);
    EXPECT_EQ(pivot, Vector2f(10.0f, 10.0f)) << "the normalised pivot times the rectangle's size";
    Vector2f borderSize;
    Call<void>(SPRITE "GetBorderSize", sprite, &borderSize);
    // Opposite borders are added up: 1 + 3 = 4 across and 2 + 4 = 6 down.
    EXPECT_EQ(borderSize, Vector2f(4.0f, 6.0f));
    EXPECT_EQ(Call<float>(SPRITE "GetPixelsPerUnit", sprite), 10.0f);
    EXPECT_FALSE(Call<bool>(SPRITE "IsPacked", sprite));
    ScriptArrayPtr vertices = Call<ScriptArrayPtr>(SPRITE "GetVertices", sprite);
    ScriptArrayPtr triangles = Call<ScriptArrayPtr>(SPRITE "GetTriangles", sprite);
    ScriptArrayPtr uv = Call<ScriptArrayPtr>(SPRITE "GetUV", sprite);
    // The lengths are asserted because the elements are read through raw pointers afterwards. Four
    // corners and two triangles of three indices make up the full rectangle.
    ASSERT_EQ(ScriptArray::Length(vertices), 4u);
    ASSERT_EQ(ScriptArray::Length(uv), 4u);
    ASSERT_EQ(ScriptArray::Length(triangles), 6u);
    const auto* corner = reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(vertices, 0, sizeof(Vector2f)));
    // With the pivot at pixel (10, 10), the left edge is (0 - 10) / 10 = -1 and the far edge in y
    // is (20 - 10) / 10 = 1.
    EXPECT_EQ(corner[0], Vector2f(-1.0f, 1.0f)) << "(near x, far y) around the pivot in units";
    const auto* texel = reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(uv, 0, sizeof(Vector2f)));
    // Corner 3 lies diagonally opposite corner 0, at far x and near y. Texture coordinates are
    // fractions of the whole texture, so 40 of 64 pixels give 0.625.
    EXPECT_EQ(texel[3], Vector2f(40.0f / 64.0f, 0.0f));
    EXPECT_EQ(Call<ScriptObjectPtr>(SPRITE "GetTexture", sprite), WrapperOf(texture));
    EXPECT_EQ(Call<ScriptObjectPtr>(SPRITE "GetSecondTexture", sprite), nullptr);
    AABB bounds;
    Call<void>(SPRITE "GetBounds", sprite, &bounds);
    // Extents are half sizes: 40 pixels are 4 units, and half of that is 2.
    EXPECT_EQ(bounds.extents.x, 2.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(SpriteBindingsTest, GeometryOverridesNeedATightSpriteAndWholeTriangles)
{
    ScriptObjectPtr quad = CreateSprite(WrapperOf(texture), Rectf(0, 0, 64, 32));
    ScriptObjectPtr tight = CreateSprite(WrapperOf(texture), Rectf(0, 0, 64, 32), 100.0f, TightMesh);
    // Checked first, since a sprite that was not tight would refuse the override for another
    // reason than the one tested below.
    ASSERT_TRUE(Binding::ObjectOrNull<Sprite>(tight)->IsTightMesh());
    ScriptClassPtr uint16Class = core->CommonClasses().ClassWord(UInt16ClassWord);
    // Copies native values into a new script array whose element size matches, as the entry takes
    // script arrays only.
    auto vectors = [&](const std::vector<Vector2f>& values) {
        ScriptArrayPtr array = ScriptArray::New(vector2Class, sizeof(Vector2f), values.size());
        ScriptArray::CopyValues(array, 0, values.data(), uint32_t(values.size()));
        return array;
    };
    auto indices = [&](const std::vector<uint16_t>& values) {
        ScriptArrayPtr array = ScriptArray::New(uint16Class, sizeof(uint16_t), values.size());
        ScriptArray::CopyValues(array, 0, values.data(), uint32_t(values.size()));
        return array;
    };
    const std::vector<Vector2f> square = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

    reports.Clear();
    // The vertices and indices are good here, so the refusal can only come from the sprite's mesh
    // type.
    EXPECT_FALSE(Call<bool>(SPRITE "OverrideGeometry", quad, vectors(square), indices({0, 1, 2})));
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << "a full-rectangle sprite";
    // Seven indices leave one over after two triangles. The next call drops that one and is
    // accepted.
    EXPECT_FALSE(Call<bool>(SPRITE "OverrideGeometry", tight, vectors(square), indices({0, 1, 2, 2, 1, 3, 0})));
    EXPECT_TRUE(Call<bool>(SPRITE "OverrideGeometry", tight, vectors(square), indices({0, 1, 2, 2, 1, 3})));
    EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>(SPRITE "GetVertices", tight)), 4u);
    EXPECT_EQ(Raised(), "");
}

TEST_F(SpriteBindingsTest, TheRendererKeepsItsSpriteColourAndFlips)
{
    SpriteRenderer* renderer = MakeRenderer();
    ScriptObjectPtr self = WrapperOf(renderer);
    ScriptObjectPtr sprite = CreateSprite(WrapperOf(texture), Rectf(0, 0, 64, 32));
    const int32_t id = Binding::ObjectOrNull<Sprite>(sprite)->GetInstanceId();
    // SetSprite returns the instance id of the sprite it now holds, and 0 for null, as checked
    // further down.
    EXPECT_EQ(Call<int32_t>(SPRITE_RENDERER "SetSprite", self, sprite), id);
    EXPECT_EQ(Call<ScriptObjectPtr>(SPRITE_RENDERER "GetSprite", self), sprite);
    AABB bounds;
    Call<void>(SPRITE_RENDERER "GetBounds", self, &bounds);
    // 64 pixels at 100 per unit are 0.64 units wide, and the extent is half of that.
    EXPECT_EQ(bounds.extents.x, 0.32f);
    // The same sprite again changes nothing, not even the renderer's dirty mark.
    renderer->GetNode().boundsDirty = 0;
    EXPECT_EQ(Call<int32_t>(SPRITE_RENDERER "SetSprite", self, sprite), id);
    EXPECT_EQ(renderer->GetNode().boundsDirty, 0);

    const ColorRGBAf red(1, 0, 0, 0.5f);
    Call<void>(SPRITE_RENDERER "SetColor", self, &red);
    ColorRGBAf read;
    Call<void>(SPRITE_RENDERER "GetColor", self, &read);
    EXPECT_EQ(read, red);
    // 0x100 is not zero as a whole word, but its low byte is, so a test of the full word would
    // wrongly turn the flip on.
    Call<void>(SPRITE_RENDERER "SetFlipX", self, int32_t(0x100));
    EXPECT_FALSE(Call<bool>(SPRITE_RENDERER "GetFlipX", self)) << "only the low byte counts";
    Call<void>(SPRITE_RENDERER "SetFlipY", self, int32_t(1));
    EXPECT_TRUE(Call<bool>(SPRITE_RENDERER "GetFlipY", self));

    // The null is spelled as a ScriptObjectPtr so that Call passes an object argument and not a
    // bare nullptr_t.
    EXPECT_EQ(Call<int32_t>(SPRITE_RENDERER "SetSprite", self, ScriptObjectPtr{nullptr}), 0);
    EXPECT_EQ(Call<ScriptObjectPtr>(SPRITE_RENDERER "GetSprite", self), nullptr);
    // The wrapper has the right class but no native renderer behind it, so the call must raise
    // instead of touching the sprite. Its return value means nothing here.
    Call<int32_t>(SPRITE_RENDERER "SetSprite", DeadWrapper(rendererClass), sprite);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
