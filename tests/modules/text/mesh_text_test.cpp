/*
 * Exercises the text mesh component through its setters and reads the results from the generated
 * mesh, the renderer's first material slot and the generator cache. A setter that changes a value
 * lays the text out again at once, which leaves a generator in the cache, so the count after a
 * Clear tells whether work was done. MeshTextTest supplies the time manager, font and material and
 * keeps the entities for TearDown. Some tests replace or destroy the fixture's font, so font must
 * name a live object or be null when a test ends.
 */
#include "modules/text/mesh_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "modules/text/text_generator.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "render/renderers/renderer.h"
#include "runtime/time_manager.h"
#include "tests/modules/text/font_test_support.h"

namespace {

class MeshTextTest : public FontTest {
protected:
    bool UsesRenderClasses() const override { return true; }

    void SetUp() override
    {
        FontTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        // The slot's occupant is read before it is replaced, so that TearDown can put it back.
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        font = MakeDynamicFont({"DejaVu Sans"}, 16);
        material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
        font->SetMaterialReference(material->GetInstanceId());
    }
    void TearDown() override
    {
        // Users go before what they use: the entities' text meshes refer to the font. The old
        // manager returns to its slot before time is destroyed, so the slot does not point at a
        // dead object.
        for (Entity* entity : entities)
            DestroyEntityHierarchy(entity);
        TextGeneratorCache::Clear();
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        NativeObject::Destroy(time);
        NativeObject::Destroy(material);
        if (font != nullptr)
            NativeObject::Destroy(font);
        FontTest::TearDown();
    }

    // An active entity with a transform and a text mesh of the font showing text (the mesh
    // renderer it requires added before it).
    MeshText* MakeText(const std::string& text)
    {
        Entity* entity = Entity::CreateWithComponents("text", {"Transform", "MeshText"});
        entities.push_back(entity);
        MeshText* mesh = static_cast<MeshText*>(entity->QueryComponentByTypeRange(MeshText::typeRecord));
        mesh->SetFont(font->GetInstanceId());
        mesh->SetText(text);
        return mesh;
    }
    static std::vector<Vector3f> Positions(Mesh& mesh)
    {
        // The buffer is sized first because ExtractPositions writes the vertices' positions into
        // it. The result is a copy, so it survives later regenerations of the mesh.
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.ExtractPositions(positions.data());
        return positions;
    }

    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    Font* font = nullptr;
    Material* material = nullptr;
    std::vector<Entity*> entities;
};

TEST_F(MeshTextTest, ASetterRegeneratesOnlyWhenItsValueChanges)
{
    MeshText* text = MakeText("Hello");
    ASSERT_NE(text->GetMesh(), nullptr);
    // Four vertices for each of the five characters and four more: 5 x 4 + 4 = 24.
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), 24u);

    // The cache is emptied before each call: a regeneration makes a generator again.
    const std::vector<std::pair<const char*, std::function<void()>>> unchanged = {
        {"text", [&] { text->SetText("Hello"); }},
        {"font", [&] { text->SetFont(font->GetInstanceId()); }},
        {"font size", [&] { text->SetFontSize(0); }},
        {"font style", [&] { text->SetFontStyle(0); }},
        {"alignment", [&] { text->SetAlignment(0); }},
        {"anchor", [&] { text->SetAnchor(0); }},
        {"offset z", [&] { text->SetOffsetZ(0.0f); }},
        {"character size", [&] { text->SetCharacterSize(1.0f); }},
        {"line spacing", [&] { text->SetLineSpacing(1.0f); }},
        {"tab size", [&] { text->SetTabSize(DefaultTextTabSize); }},
        {"rich text", [&] { text->SetRichText(true); }},
        {"colour", [&] { text->SetColor(ColorRGBA32{255, 255, 255, 255}); }},
    };
    for (const auto& [name, set] : unchanged) {
        // Emptied per entry, so that a count above 0 points to the setter just called. Apart from
        // text and font, the table holds the values a new text mesh starts with, so changing a
        // default means changing its entry.
        TextGeneratorCache::Clear();
        set();
        EXPECT_EQ(TextGeneratorCache::Count(), 0u) << name << " set to its current value regenerated";
    }
    TextGeneratorCache::Clear();
    text->SetText("Jello");
    EXPECT_EQ(TextGeneratorCache::Count(), 1u) << "a text of the same length with other bytes regenerates";
    TextGeneratorCache::Clear();
    text->SetColor(ColorRGBA32{255, 255, 254, 255});
    EXPECT_EQ(TextGeneratorCache::Count(), 1u) << "one colour byte differing regenerates";
}

TEST_F(MeshTextTest, TheAnchorPutsItsCornerOfTheTextBoxAtTheOrigin)
{
    MeshText* text = MakeText("Two lines\nof text");
    struct Case {
        int16_t anchor;
        int16_t alignment;
        float x;  // where the box's left edge is, in widths
        float y;  // where its top edge is, in heights
    };
    // Upper left: left edge at 0, top at 0 (y up: the box lies below). Lower right: right and
    // bottom at 0. Middle centre with left alignment: the box centred, its lines still at its left.
    const Case cases[] = {{0, 0, 0.0f, 0.0f}, {8, 2, -1.0f, 1.0f}, {4, 0, -0.5f, 0.5f}, {4, 1, -0.5f, 0.5f}};
    for (const Case& c : cases) {
        text->SetAnchor(c.anchor);
        text->SetAlignment(c.alignment);
        const AABB bounds = text->GetMesh()->GetBounds();
        const float width = 2.0f * bounds.extents.x;
        const float height = 2.0f * bounds.extents.y;
        // With a width of zero the x checks below would expect 0 for every anchor and prove
        // nothing.
        ASSERT_GT(width, 0.5f);
        // Lower right has x = -1, so the left edge lies one width left of the origin and the right
        // edge on it; y = 1 puts the top one height above and the bottom at 0.
        EXPECT_NEAR(bounds.center.x - bounds.extents.x, c.x * width, 1e-3f) << "anchor " << c.anchor;
        EXPECT_NEAR(bounds.center.y + bounds.extents.y, c.y * height, 1e-3f) << "anchor " << c.anchor;
        // The leftmost glyph of a left-aligned text starts near the box's left edge.
        const std::vector<Vector3f> positions = Positions(*text->GetMesh());
        float left = 1e9f;
        for (const Vector3f& p : positions)
            left = std::min(left, p.x);
        if (c.alignment == 0) {
            // The tolerance is wide because a glyph need not begin exactly at the edge of the box.
            EXPECT_NEAR(left, c.x * width, 0.5f) << "anchor " << c.anchor;
        }
    }
}

TEST_F(MeshTextTest, CharacterSizeScalesEveryCoordinateAndOffsetZMovesOnlyZ)
{
    MeshText* text = MakeText("Scaled");
    const std::vector<Vector3f> unit = Positions(*text->GetMesh());
    const AABB unitBounds = text->GetMesh()->GetBounds();
    text->SetCharacterSize(2.0f);
    const std::vector<Vector3f> doubled = Positions(*text->GetMesh());
    ASSERT_EQ(doubled.size(), unit.size());
    for (size_t i = 0; i < unit.size(); ++i) {
        EXPECT_FLOAT_EQ(doubled[i].x, 2.0f * unit[i].x);
        EXPECT_FLOAT_EQ(doubled[i].y, 2.0f * unit[i].y);
        EXPECT_FLOAT_EQ(doubled[i].z, 0.0f);
    }
    EXPECT_FLOAT_EQ(text->GetMesh()->GetBounds().extents.x, 2.0f * unitBounds.extents.x);
    EXPECT_FLOAT_EQ(text->GetMesh()->GetBounds().center.y, 2.0f * unitBounds.center.y);

    // Back to size 1, so that x and y can be compared with the unscaled positions and only z
    // differs.
    text->SetCharacterSize(1.0f);
    text->SetOffsetZ(3.0f);
    const std::vector<Vector3f> moved = Positions(*text->GetMesh());
    for (size_t i = 0; i < unit.size(); ++i) {
        EXPECT_FLOAT_EQ(moved[i].x, unit[i].x);
        EXPECT_FLOAT_EQ(moved[i].y, unit[i].y);
        EXPECT_FLOAT_EQ(moved[i].z, 3.0f);
    }
    EXPECT_FLOAT_EQ(text->GetMesh()->GetBounds().center.z, 3.0f);
}

TEST_F(MeshTextTest, OnlyAnEmptyFirstMaterialSlotReceivesTheFontsMaterial)
{
    Material* held = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
    struct Case {
        const char* name;
        uint32_t slots;
        int32_t first;     // what slot 0 holds before
        int32_t expected;  // and after
    };
    const Case cases[] = {
        {"a held material stays", 1, held->GetInstanceId(), held->GetInstanceId()},
        {"an empty first slot gets the font's", 2, 0, material->GetInstanceId()},
        {"a reference to nothing counts as empty", 1, 987654, material->GetInstanceId()},
    };
    // A fresh text per case, so no slot carries over. The id 987654 is meant to name no object:
    // the slot is not 0, yet the font's material replaces it.
    for (const Case& c : cases) {
        MeshText* text = MakeText("Slots");
        Renderer* renderer = text->FindMeshRenderer();
        ASSERT_NE(renderer, nullptr);
        renderer->SetMaterialCount(c.slots);
        renderer->SetMaterialRefAt(c.first, 0);
        text->SetupRenderer();
        EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, c.expected) << c.name;
    }

    MeshText* bare = MakeText("No slots");
    Renderer* renderer = bare->FindMeshRenderer();
    renderer->SetMaterialCount(0);
    bare->SetupRenderer();
    EXPECT_EQ(renderer->GetMaterialCount(), 0u) << "a renderer without slots is left alone";
    // TearDown knows nothing of this material, so the test destroys it.
    NativeObject::Destroy(held);
}

TEST_F(MeshTextTest, EveryComponentAddedToTheEntitySetsTheRendererUpAgain)
{
    MeshText* text = MakeText("Later");
    Renderer* renderer = text->FindMeshRenderer();
    ASSERT_NE(renderer, nullptr) << "the mesh renderer comes with the text mesh";
    renderer->SetMaterialCount(1);
    // The new slot is empty and stays so until something sets the renderer up; without this check
    // the last one could pass before the light is added.
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, 0);
    Entity::AddComponentsByName(text->GetEntity(), {"Light"});
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, material->GetInstanceId());
}

TEST_F(MeshTextTest, WithoutAnyFontNothingIsGeneratedAndNothingFails)
{
    MeshText* text = MakeText("Fontless");
    const uint32_t before = text->GetMesh()->GetVertexCount();
    NativeObject::Destroy(font);
    // Nulled so that TearDown does not destroy it a second time; the text mesh was given only the
    // font's id, not this pointer.
    font = nullptr;
    TextGeneratorCache::Clear();
    // Laid out, Other would have 5 x 4 + 4 = 24 vertices against the 36 of Fontless, so an
    // unchanged count shows that the mesh was not rebuilt.
    text->SetText("Other");
    EXPECT_EQ(text->GetFont(), nullptr) << "no built-in default font in this fixture";
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), before) << "the mesh keeps what it showed";
    EXPECT_EQ(TextGeneratorCache::Count(), 0u);
}

}  // namespace

// The font's atlas is too small for the second text, so laying it out rebuilds the atlas in the
// middle of the generation: the generator being built stays valid to the end of the copy, the
// cache is cleared only then, and every text mesh is laid out again on the new atlas.
TEST_F(MeshTextTest, AnAtlasRebuildInsideTheLayoutWaitsUntilTheMeshIsCopied)
{
    NativeObject::Destroy(font);
    font = MakeDynamicFont({"DejaVu Sans"}, 16, 64, 64);
    // SetUp gave its material to the font just destroyed, so the replacement needs it again.
    font->SetMaterialReference(material->GetInstanceId());
    MeshText* first = MakeText("ab");
    MeshText* second = MakeText("ab");
    const uint32_t sizeBefore = font->Data().Packer().TextureWidth() * font->Data().Packer().TextureHeight();

    const std::string longer = "The quick brown fox jumps over the lazy dog 0123456789";
    // The size change alone already lays out ab again at 40; the long text then needs many more
    // large glyphs.
    second->SetFontSize(40);
    second->SetText(longer);
    EXPECT_GT(font->Data().Packer().TextureWidth() * font->Data().Packer().TextureHeight(), sizeBefore) << "the atlas was rebuilt larger";
    // The 54 characters give 4 x 54 + 4 = 220.
    EXPECT_EQ(second->GetMesh()->GetVertexCount(), 4u * longer.size() + 4u);
    // The first text, untouched by the setters above, still has its 2 x 4 + 4 = 12 vertices after
    // being laid out on the new atlas.
    EXPECT_EQ(first->GetMesh()->GetVertexCount(), 12u);
    // After the refresh only the two texts' own generators are cached again.
    EXPECT_EQ(TextGeneratorCache::Count(), 2u);
    EXPECT_GT(second->GetMesh()->GetBounds().extents.x, first->GetMesh()->GetBounds().extents.x);
}
