/*
 * These tests drive one renderer beneath a root canvas and read back what it recorded. A setter on
 * the renderer sets change bits and, as a rule, puts the renderer in the dirty set that the canvas
 * manager keeps for its canvas. SyncDirtyRenderers then writes the pending changes into the
 * canvas's instruction list and leaves the bits at zero. Refresh is used where renderers, canvases
 * or a pop instruction were added and the list itself must be laid out again. Tests that compare
 * bits exactly sync first, since leftover bits would mix with those of the call under test.
 */
#include "modules/ui/canvas/ui_canvas_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "objects/native_class_registration.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// A texture of the class that answers the canvas's kind query with 1.
class KindOneTexture : public Texture2D {
public:
    static constexpr int32_t PersistentId = 90222;
    // The class needs a record of its own, hiding the one in Texture2D: ProduceObject is given its
    // address to make this class rather than the base.
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<KindOneTexture, Texture2D>("KindOneTexture"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    KindOneTexture(MemoryLabel label, CreateMode mode) : Texture2D(label, mode) {}
    // The only answer that differs from a plain Texture2D, so a different flag in the renderer can
    // come only from here.
    int32_t GetCanvasTextureKind() const override { return 1; }
};

// Each test starts with a root canvas and one renderer directly beneath it, already refreshed, so
// the renderer has its instruction before the test body runs.
class UICanvasRendererTest : public CanvasTest {
protected:
    void RegisterMoreClasses() override { KindOneTexture::RegisterClass(); }
    void SetUp() override
    {
        // The base must be set up first: the canvas and renderer below are made with its helpers.
        CanvasTest::SetUp();
        canvas = MakeCanvas("canvas");
        renderer = MakeRenderer("renderer", TransformOf(canvas));
        Refresh(canvas);
    }
    UICanvas* canvas = nullptr;
    UICanvasRenderer* renderer = nullptr;
};

TEST_F(UICanvasRendererTest, OperationsSetTheirChangeBits)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        uint16_t bits;
        // Whether the call must leave the renderer in the canvas's dirty set.
        bool marked;
    };
    // The rows run in order on one renderer, so state carries from row to row. Each marked row
    // includes 0x800. An equal colour still counts as a change, while an equal texture sets
    // nothing. Clear gives 0xc6d: the mesh bits 0x825, the colour bit 0x040 and the material bit
    // 0x008 make 0x86d, and 0x400 comes on top.
    const std::vector<Case> cases = {
        {"same colour again", [this] { renderer->SetColor({1, 1, 1, 1}); }, 0x840, true},
        {"same texture again", [this] { renderer->SetTexture(nullptr); }, 0, false},
        {"mesh", [this] { renderer->SetMesh(MakeQuadMesh(1)); }, 0x825, true},
        {"attach", [this] { renderer->AttachToCanvas(canvas, false); }, 0xbff, true},
        {"clear", [this] { renderer->Clear(); }, 0xc6d, true},
        {"cull", [this] { renderer->SetCull(true); }, 0xa00, true},
        {"clip", [this] { renderer->EnableRectClipping({0, 0, 5, 5}); }, 0x810, true},
        {"material count", [this] { renderer->SetMaterialCount(2); }, 0x808, true},
    };
    for (const Case& c : cases) {
        // Syncing empties the bits left by the row before, so what is read after the call belongs
        // to that call alone.
        UICanvasManager::Get()->SyncDirtyRenderers(canvas);
        ASSERT_EQ(renderer->GetChangeBits(), 0) << c.name;
        c.call();
        EXPECT_EQ(renderer->GetChangeBits(), c.bits) << c.name;
        EXPECT_EQ(UICanvasManager::Get()->IsDirty(canvas, renderer), c.marked) << c.name;
    }
}

TEST_F(UICanvasRendererTest, TheTextureKindFlagFollowsTheTexturesKindQuery)
{
    auto* plain = static_cast<Texture*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
    auto* kindOne = static_cast<Texture*>(ProduceObject(&KindOneTexture::typeRecord, 0, Label50, CreateMode::Normal));
    assets.push_back(plain);
    assets.push_back(kindOne);
    struct Case {
        Texture* texture;
        uint8_t flag;
    };
    // Each texture differs from the one before it, so no step falls into the same-texture case
    // that sets no bits. The flag goes up, down, up and down again, the last time through a null
    // texture, which must give 0.
    for (const Case& test : {Case{kindOne, 1}, Case{plain, 0}, Case{kindOne, 1}, Case{nullptr, 0}}) {
        Refresh(canvas);
        renderer->SetTexture(test.texture);
        EXPECT_EQ(renderer->GetTextureKindFlag(), test.flag);
        // 0x808 is also what a new material count sets. The mask lets further bits be set without
        // failing the test.
        EXPECT_EQ(renderer->GetChangeBits() & 0x808, 0x808) << "a new texture or kind is a change";
    }
}

TEST_F(UICanvasRendererTest, MaterialIndexAtTheSizeIsOneErrorAndNoChange)
{
    // One slot makes index 1 the first index past the end.
    renderer->SetMaterialCount(1);
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    ReportCapture reports;
    renderer->SetMaterial(MakeMaterial(), 1);
    // Read before GetMaterial gets the same bad index below, so the count belongs to the failed
    // set.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(renderer->GetChangeBits(), 0);
    // Slot 0 exists but was given no material, and the failed call must not have written to it
    // instead.
    EXPECT_EQ(renderer->GetMaterial(0), nullptr);
    EXPECT_EQ(renderer->GetMaterial(1), nullptr);
}

TEST_F(UICanvasRendererTest, ContributionsFollowCullAndPop)
{
    renderer->SetMesh(MakeQuadMesh(2));
    renderer->SetMaterialCount(3);
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    // Two submeshes of one quad each: 2 x 4 vertices and 2 x 6 indices.
    EXPECT_EQ(renderer->GetVertexContribution(), 8);
    EXPECT_EQ(renderer->GetIndexContribution(), 12);
    EXPECT_EQ(canvas->Instructions().vertexTotal, 8);
    EXPECT_EQ(renderer->InstructionOf(renderer->MainSlot())->activeCount, 2) << "3 materials, 2 submeshes";

    renderer->SetCull(true);
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    // A culled renderer keeps its instruction, with the cull flag set, but adds no vertices, so
    // the canvas total falls from 8 to 0.
    EXPECT_EQ(renderer->GetVertexContribution(), 0);
    EXPECT_EQ(canvas->Instructions().vertexTotal, 0);
    EXPECT_EQ(renderer->InstructionOf(renderer->MainSlot())->cull, 1);

    renderer->SetCull(false);
    renderer->SetHasPopInstruction(true);
    UICanvasRenderer* below = MakeRenderer("below", TransformOf(renderer));
    // The pop instruction and the new child change the layout of the list, so a sync alone is not
    // relied on here.
    Refresh(canvas);
    EXPECT_EQ(renderer->GetVertexContribution(), 16) << "doubled by the pop instruction";
    // Main instruction, the one below, then the pop instruction after all of them.
    EXPECT_EQ(renderer->MainSlot().instructionIndex, 0);
    EXPECT_EQ(below->MainSlot().instructionIndex, 1);
    EXPECT_EQ(renderer->PopSlot().instructionIndex, 2);
    // With no nested canvas in the list, draw numbers equal instruction indices.
    EXPECT_EQ(renderer->PopSlot().drawNumber, 2);
}

TEST_F(UICanvasRendererTest, MeshWithTooManySubmeshesWarnsOnceNamingIt)
{
    Mesh* mesh = MakeQuadMesh(9);
    mesh->SetName("ninefold");
    ReportCapture reports;
    renderer->SetMesh(mesh);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"ninefold", "8"}), 1u);
    // The report points at the mesh, not at the renderer that was given it.
    EXPECT_EQ(reports.Reports()[0].context, mesh->GetInstanceId());
    // Nine materials for nine submeshes: neither count explains the 8 below, only the submesh
    // limit does.
    renderer->SetMaterialCount(9);
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    EXPECT_EQ(renderer->InstructionOf(renderer->MainSlot())->activeCount, 8);
}

TEST_F(UICanvasRendererTest, GroupAlphaMultipliesDownAndAShieldingGroupStopsIt)
{
    Entity* groupEntity = Track(Entity::CreateWithComponents("group", {"AnchoredTransform", "UICanvasGroup"}));
    Transform::SetParent(groupEntity->GetTransform(), TransformOf(canvas), 0);
    auto* group = static_cast<UICanvasGroup*>(groupEntity->QueryComponentByTypeRange(UICanvasGroup::typeRecord));
    Entity* innerEntity = Track(Entity::CreateWithComponents("inner", {"AnchoredTransform", "UICanvasGroup"}));
    Transform::SetParent(innerEntity->GetTransform(), groupEntity->GetTransform(), 0);
    auto* inner = static_cast<UICanvasGroup*>(innerEntity->QueryComponentByTypeRange(UICanvasGroup::typeRecord));
    UICanvasRenderer* hidden = MakeRenderer("hidden", groupEntity->GetTransform());
    UICanvasRenderer* shielded = MakeRenderer("shielded", innerEntity->GetTransform());
    inner->SetAlpha(0.5f);
    // Without this the shielded renderer would get 0.5 x 0 = 0. Ignoring the parents ends the
    // product at the inner group and leaves 0.5.
    inner->SetIgnoreParentGroups(true);
    group->SetAlpha(0.0f);
    Refresh(canvas);
    EXPECT_EQ(hidden->InstructionOf(hidden->MainSlot())->groupAlpha, 0.0f);
    EXPECT_EQ(shielded->InstructionOf(shielded->MainSlot())->groupAlpha, 0.5f);
    group->SetAlpha(7.0f);
    EXPECT_EQ(group->GetAlpha(), 1.0f) << "clamped";
    // A sync without a refresh: the new alpha can arrive only if the group's change marked the
    // renderer beneath it dirty.
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    EXPECT_EQ(hidden->InstructionOf(hidden->MainSlot())->groupAlpha, 1.0f) << "the group change reached the renderer";
}

TEST_F(UICanvasRendererTest, RendererOfAnInactiveCanvasJoinsNoSetAndKeepsItsBits)
{
    canvas->GetEntity()->SetActive(false);
    renderer->SetColor({0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_FALSE(UICanvasManager::Get()->IsDirty(canvas, renderer));
    EXPECT_EQ(renderer->GetChangeBits() & 0x840, 0x840);
    // Called directly, past the dirty set, to show that the sync itself leaves an inactive
    // renderer's changes pending.
    renderer->SyncInstructions();
    EXPECT_EQ(renderer->GetChangeBits() & 0x840, 0x840) << "an inactive renderer keeps its bits";
}

TEST_F(UICanvasRendererTest, RendererBesideANestedCanvasBelongsToIt)
{
    UICanvas* nested = MakeCanvas("nested", canvas);
    // Canvas and renderer share one entity, and the renderer must go to this canvas, not to the
    // root above it.
    Entity* shared = Track(Entity::CreateWithComponents("shared", {"AnchoredTransform", "UICanvas", "UICanvasRenderer"}));
    Transform::SetParent(shared->GetTransform(), TransformOf(canvas), 0);
    auto* sharedCanvas = static_cast<UICanvas*>(shared->QueryComponentByTypeRange(UICanvas::typeRecord));
    auto* sharedRenderer = static_cast<UICanvasRenderer*>(shared->QueryComponentByTypeRange(UICanvasRenderer::typeRecord));
    UICanvasRenderer* inNested = MakeRenderer("in nested", TransformOf(nested));
    Refresh(canvas);
    Refresh(sharedCanvas);
    Refresh(nested);
    EXPECT_EQ(sharedRenderer->MainSlot().list, &sharedCanvas->Instructions());
    EXPECT_EQ(inNested->MainSlot().list, &nested->Instructions());
    // The root's list: its own renderer, then one marker per nested canvas.
    ASSERT_EQ(canvas->Instructions().Size(), 3u);
    // Index 0 is the root's own renderer; 1 and 2 stand for the nested and the shared canvas.
    EXPECT_EQ(canvas->Instructions().instructions[1].nested, 1);
    EXPECT_EQ(canvas->Instructions().instructions[2].nested, 1);
    // Counted among the nested canvases only: the first gets 0 although the root's renderer stands
    // before it in the list.
    EXPECT_EQ(nested->GetSiblingIndex(), 0.0f);
    EXPECT_EQ(sharedCanvas->GetSiblingIndex(), 1.0f);
    // Draw numbers run through the nested canvases at their places.
    EXPECT_EQ(renderer->MainSlot().drawNumber, 0);
    // The markers take no number of their own, so the three renderers get 0, 1 and 2 without a
    // gap.
    EXPECT_EQ(inNested->MainSlot().drawNumber, 1);
    EXPECT_EQ(sharedRenderer->MainSlot().drawNumber, 2);
}

}  // namespace

namespace {

TEST_F(UICanvasRendererTest, MovingTheCanvasTellsEachRendererThroughItsOwnCanvas)
{
    UICanvas* nested = MakeCanvas("nested", canvas);
    UICanvasRenderer* inNested = MakeRenderer("in nested", TransformOf(nested));
    Refresh(canvas);
    Refresh(nested);
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    UICanvasManager::Get()->SyncDirtyRenderers(nested);
    ASSERT_EQ(renderer->GetChangeBits(), 0);
    canvas->SetRenderMode(UICanvasRenderMode::WorldSpace);
    TransformOf(canvas)->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // The renderer's matrix and canvas bounds are written again at the next sync.
    // Told by its canvas first, the renderer rewrites its matrix, bounds and clip, and the move
    // alone does not mark the draw data relative to the canvas.
    EXPECT_EQ(renderer->GetChangeBits(), 0x013);
    EXPECT_EQ(inNested->GetChangeBits(), 0x013) << "told by its own canvas";
    // The renderer is dirty although 0x800, present in each marked row of the first test, is not
    // among its bits.
    EXPECT_TRUE(UICanvasManager::Get()->IsDirty(canvas, renderer));
    UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    EXPECT_FLOAT_EQ(renderer->InstructionOf(renderer->MainSlot())->matrix.data[12], 0.0f)
        << "the renderer did not move relative to its canvas";
}

}  // namespace
