// Camera and world-space canvases handed to the cameras as canvas draw nodes, one per draw
// group, which the cameras cull, sort and draw with their scene.

#include "modules/ui/canvas/ui_canvas.h"
#include "objects/entity.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/lighting/canvas_draw_node.h"
#include "render/renderers/renderer.h"

// The union of this canvas's batch bounds and those of its whole nested subtree, worked out only
// while boundsDirty is set and cached until it is set again. Child bounds are merged as they are,
// with no change of space.
MinMaxAABB UICanvas::ContentBounds()
{
    if (boundsDirty != 0) {
        contentBounds = batchData.bounds;
        for (UICanvas* child : nested)
            MergeCanvasBounds(contentBounds, child->ContentBounds());
        boundsDirty = 0;
    }
    return contentBounds;
}

// A nested canvas without its own sorting answers with the whole box of the canvas it sorts under,
// so its draw nodes carry the same bounds as that canvas's.
MinMaxAABB UICanvas::SortingCanvasBounds()
{
    if (parent == nullptr || overrideSorting != 0)
        return ContentBounds();
    return parent->NearestSortingCanvas()->ContentBounds();
}

uint32_t UICanvas::NodeSortKey()
{
    UICanvas* sorting = NearestSortingCanvas();
    TagLayerManager* layers = TagLayerManager::Get();
    const int32_t value = layers != nullptr ? layers->SortingLayerValueFromId(sorting->sortingLayerId) : 0;
    return Renderer::PackSortKey(int16_t(value), sorting->sortingOrder);
}

// The wait comes first because everything below reads batchData. The counter is shared by
// reference through the recursion, so draw order runs on across nested canvases: from 0, with
// groups own, nested, own and a child of two groups, the first gets 1, the child's 2 and 3, the
// last 4.
void UICanvas::SubmitForCamera(Camera* camera, uint16_t& counter, bool force)
{
    WaitForBatches();
    if (camera == nullptr || (!force && !(camera->IsEnabled() && camera->IsOwnerActive())))
        return;
    Entity* entity = GetEntity();
    const int32_t layer = entity != nullptr ? entity->GetLayer() : 0;
    Entity* rootEntity = RootCanvas()->GetEntity();
    Transform* rootTransform = rootEntity != nullptr ? rootEntity->GetTransform() : nullptr;
    const Matrix4x4f matrix = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f();
    uint32_t nextNested = 0;
    for (const UIDrawGroup& group : batchData.drawGroups) {
        // The nth nested marker stands for the nth entry of nested, so both must keep the same
        // order; a marker beyond the list is skipped.
        if (group.nested != 0) {
            if (nextNested < nested.Size())
                nested[nextNested++]->SubmitForCamera(camera, counter, force);
            continue;
        }
        // Advances even if SubmitGroup then makes no node: a gap in the numbers leaves the order
        // intact.
        ++counter;
        SubmitGroup(group, matrix, layer, camera, counter);
    }
    // Without groups there are no markers to place the children, so they go in list order.
    if (batchData.drawGroups.Size() == 0)
        for (UICanvas* child : nested)
            child->SubmitForCamera(camera, counter, force);
}

void UICanvas::SubmitGroup(const UIDrawGroup& group, const Matrix4x4f& matrix, int32_t layer, Camera* camera,
                           uint16_t counter)
{
    const MinMaxAABB bounds = SortingCanvasBounds();
    if (IsEmptyCanvasBounds(bounds) || batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
        return;
    CanvasDrawNodeSetup setup;
    setup.vertexBuffer = CanvasDrawBuffer{batchData.vertexBuffer, batchData.vertexBuffer->buffer};
    setup.indexBuffer = CanvasDrawBuffer{batchData.indexBuffer, batchData.indexBuffer->buffer};
    setup.vertexLayout = batchData.vertexFormat;
    setup.vertexStride = uint32_t(batchData.vertexStride);
    setup.localToWorld = matrix;
    setup.drawOrder = counter;
    setup.localBounds = bounds.ToAABB();
    setup.material = group.material;
    setup.layer = layer;
    setup.camera = camera;
    CanvasDrawNode* node = CreateCanvasDrawNode(setup);
    if (node == nullptr)
        return;
    node->SetSortKey(NodeSortKey());
    // A batch without a sheet adds no entry.
    for (int32_t b = 0; b < group.batchCount; ++b) {
        const UIDrawBatch& batch = batchData.drawBatches[uint32_t(group.firstBatch + b)];
        if (batch.sheet != nullptr)
            node->AppendDrawEntry(batch.range, batch.sheet);
    }
}
