// The canvas's instruction list: gathering the renderers of its subtree in draw order, the
// markers of its nested canvases, and the draw numbers through nested canvases.

#include <algorithm>

#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_geometry_jobs.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/entity.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"

namespace {

// The search starts at the transform itself, so a canvas on the same entity is the owner.
UICanvas* FindCanvasInParents(Transform* transform)
{
    for (Transform* at = transform; at != nullptr; at = at->GetParent())
        if (Entity* entity = at->GetEntity())
            if (Component* canvas = entity->QueryComponentByTypeRange(UICanvas::typeRecord))
                return static_cast<UICanvas*>(canvas);
    return nullptr;
}

UICanvasRenderer* ActiveRendererOn(Transform* node)
{
    Entity* entity = node->GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return nullptr;
    return static_cast<UICanvasRenderer*>(entity->QueryComponentByTypeRange(UICanvasRenderer::typeRecord));
}

}  // namespace

// Each canvas covers only the stretch from its own transform up to, but not including, its parent
// canvas's, and the parent's own call covers the rest, so no group counts twice. With 0.5 on this
// stretch and 0.8 for the parent the result is 0.4. A root canvas climbs to the top of the
// hierarchy.
float UICanvas::GroupAlpha()
{
    Entity* entity = GetEntity();
    Transform* own = entity != nullptr ? entity->GetTransform() : nullptr;
    Entity* parentEntity = parent != nullptr ? parent->GetEntity() : nullptr;
    Transform* until = parentEntity != nullptr ? parentEntity->GetTransform() : nullptr;
    return UICanvasGroup::AlphaBetween(own, until, parent != nullptr ? parent->GroupAlpha() : 1.0f);
}

void UICanvas::AddNestedMarker(UICanvas* child)
{
    const int32_t index = instructions.AddMarker();
    if (index < 0)
        return;
    UIRenderInstruction& marker = instructions.instructions[uint32_t(index)];
    Entity* childEntity = child->GetEntity();
    Transform* childTransform = childEntity != nullptr ? childEntity->GetTransform() : nullptr;
    marker.matrix = RootTransform();
    if (childTransform != nullptr)
        marker.matrix.MultiplyAssign(childTransform->GetLocalToWorldMatrix());
    AnchoredRect rect;
    if (AnchoredTransform::IsAnchored(childTransform))
        rect = static_cast<AnchoredTransform*>(childTransform)->GetRect();
    marker.localBounds = MinMaxAABB(Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
    MinMaxAABB bounds = EmptyCanvasBounds();
    const float xs[2] = {rect.x, rect.x + rect.width};
    const float ys[2] = {rect.y, rect.y + rect.height};
    // All four corners are transformed, because under rotation any of them can be the outermost: a
    // 100 by 50 rect turned by 90 degrees has bounds 50 wide and 100 high.
    for (float x : xs)
        for (float y : ys)
            bounds.Encapsulate(TransformCanvasPoint(marker.matrix, Vector3f(x, y, 0.0f)));
    marker.canvasBounds = bounds;
    marker.rect = RectFormsOfBounds(bounds);
}

// Walks depth first, a node before its children and the children by index, which gives the draw
// order. The counter numbers the nested canvases in the order in which they are first met.
void UICanvas::GatherInstructions(Transform* node, int32_t& counter)
{
    UICanvasRenderer* renderer = ActiveRendererOn(node);
    bool ownRenderer = false;
    if (renderer != nullptr) {
        UICanvas* owner = FindCanvasInParents(node);
        if (owner == this) {
            renderer->AttachToCanvas(this, false);
            ownRenderer = true;
        } else {
            // The renderer belongs to a canvas nested below this one: that canvas gathers it, and
            // this list gets one marker for the nested canvas on the path, where it first shows.
            UICanvas* child = owner;
            // Climbs to the canvas directly below this one. If this canvas holds A, A holds B and
            // the renderer belongs to B, the marker is for A. It ends at null if the chain never
            // reaches this canvas.
            while (child != nullptr && child->parent != this)
                child = child->parent;
            // A negative index means not yet met in this rebuild, so further renderers of the same
            // nested canvas add no second marker. A canvas that overrides sorting gets none.
            if (child != nullptr && child->overrideSorting == 0 && child->siblingIndex < 0.0f) {
                AddNestedMarker(child);
                child->siblingIndex = float(counter++);
            }
            return;
        }
    }
    for (uint32_t i = 0; i < node->GetChildCount(); ++i)
        GatherInstructions(node->GetChild(i), counter);
    // Done after the children, so that the pop instruction lands behind everything gathered below
    // this node. The renderer is looked up again and must still be the same one.
    if (ownRenderer && renderer->HasPopInstruction() && ActiveRendererOn(node) == renderer)
        renderer->AttachToCanvas(this, true);
}

void UICanvas::RebuildInstructions()
{
    if (!instructions.IsDirty(UIInstructionDirty::List))
        return;
    // A scheduled batch was given a pointer to the instruction data, so it must end before the
    // list is cleared.
    batchData.fence.Sync();
    instructions.Clear();
    for (UICanvas* child : nested)
        child->siblingIndex = UnsetSiblingIndex;
    int32_t counter = 0;
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->GetTransform() != nullptr)
        GatherInstructions(entity->GetTransform(), counter);
    // Has to follow the gathering, which sets the sibling indexes. Drawing and numbering both
    // match markers to nested canvases by position in this order.
    std::stable_sort(nested.begin(), nested.end(), &UICanvas::CompareNested);
    int32_t drawNumber = 0;
    // Numbers run on through nested canvases, so a change here can shift those of others;
    // numbering therefore restarts from the nearest sorting canvas.
    NearestSortingCanvas()->NumberInstructions(drawNumber);
    // The new list still has to be batched, so the rebuild hands over to the DrawData step in
    // UpdateBatches.
    instructions.ClearDirty(UIInstructionDirty::List);
    instructions.MarkDirty(UIInstructionDirty::DrawData);
}

// The slot references hold no entries for markers, so a slot whose instructionIndex lies beyond
// the current position reveals one. With slots at 0 and 2 and a nested canvas of three
// instructions, the first slot gets 0, the nested canvas 1 to 3 and the second slot 4.
void UICanvas::NumberInstructions(int32_t& counter)
{
    uint32_t nextNested = 0;
    int32_t position = 0;
    uint32_t reference = 0;
    while (reference < instructions.slotReferences.Size()) {
        UIInstructionSlot* slot = instructions.slotReferences[reference];
        // An empty slot still takes up a list position, but uses no draw number.
        if (slot == nullptr) {
            ++reference;
            ++position;
            continue;
        }
        if (slot->instructionIndex > position && nextNested < nested.Size()) {
            nested[nextNested++]->NumberInstructions(counter);
            ++position;
            continue;
        }
        slot->drawNumber = counter++;
        ++reference;
        ++position;
    }
    // Covers markers behind the last slot and nested canvases without a marker.
    while (nextNested < nested.Size())
        nested[nextNested++]->NumberInstructions(counter);
}

// The longer side of the canvas times the root's grid size: 0.25 on an 800 by 600 canvas gives
// 200.
int32_t UICanvas::MinimumGridCellSize()
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (!AnchoredTransform::IsAnchored(transform))
        return 120;
    const AnchoredRect rect = static_cast<AnchoredTransform*>(transform)->GetRect();
    const float side = rect.width > rect.height ? rect.width : rect.height;
    const double cell = double(SortingGridSizeRoot()) * double(side);
    // The negated test also turns NaN into 1; the upper limit below keeps the conversion to
    // int32_t in range.
    if (!(cell >= 1.0))
        return 1;
    return cell >= 2147483647.0 ? 2147483647 : int32_t(cell);
}

void UICanvas::MarkBoundsDirty()
{
    for (UICanvas* canvas = this; canvas != nullptr; canvas = canvas->parent)
        canvas->boundsDirty = 1;
}

// The order matters: the list is rebuilt, then dirty renderers are synced, and only then is
// DrawData tested, so that changes flagged by either step are batched in the same call.
void UICanvas::UpdateBatches(bool fit)
{
    batchData.fence.Sync();
    if (fit)
        FitRootToScreen(false);
    const float alpha = GroupAlpha();
    RebuildInstructions();
    if (UICanvasManager* manager = UICanvasManager::Get())
        manager->SyncDirtyRenderers(this);
    if (instructions.IsDirty(UIInstructionDirty::DrawData)) {
        UIBatching::CanvasBatchSettings settings;
        settings.requireArea = RootRenderMode() != UICanvasRenderMode::WorldSpace ? 1 : 0;
        settings.sortingGridSize = SortingGridSizeRoot();
        settings.minimumCellSize = MinimumGridCellSize();
        // At alpha 0 the batch is scheduled with no instructions. Nested canvases are still
        // updated, since a group that ignores parent groups can keep them visible.
        UIBatching::ScheduleCanvasBatch(batchData, alpha > 0.0f ? int32_t(instructions.Size()) : 0,
                                        instructions.instructions.Data(), alpha, instructions.vertexTotal,
                                        instructions.indexTotal, settings);
        instructions.ClearDirty(UIInstructionDirty::DrawData);
        MarkBoundsDirty();
    }
    for (UICanvas* child : nested)
        child->UpdateBatches(false);
}
