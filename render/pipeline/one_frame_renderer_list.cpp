/*
 * Keeps two parallel arrays in step, so that one index finds a renderer's entry and its box. Add
 * grows both or neither, and Truncate deletes renderers before it shortens both.
 */
#include "render/pipeline/one_frame_renderer_list.h"

#include "render/camera/culling_parameters.h"
#include "render/renderers/renderer.h"

OneFrameRendererList::OneFrameRendererList() : entries(Label68), bounds(Label68) {}

bool OneFrameRendererList::Add(Renderer& renderer, int32_t layer)
{
    RendererSceneEntry entry;
    entry.node = &renderer.GetNode();
    entry.layer = layer;
    AABB box;
    entry.node->GetWorldAABB(box);
    if (!entries.PushBack(entry)) {
        delete &renderer;
        return false;
    }
    if (!bounds.PushBack(box)) {
        // Takes back the entry just added; otherwise the arrays would differ in length and the
        // entry would point into a deleted renderer.
        entries.Resize(entries.Size() - 1);
        delete &renderer;
        return false;
    }
    return true;
}

void OneFrameRendererList::Truncate(uint32_t start)
{
    // With five entries, a start of 5 does nothing and a start of 2 deletes 4, 3 and 2.
    if (start >= entries.Size())
        return;
    // From the end down, so that a renderer whose destructor looks at the list finds it whole
    // below itself.
    for (uint32_t index = entries.Size(); index-- > start;)
        delete &entries[index].node->GetRenderer();
    entries.Resize(start);
    bounds.Resize(start);
}

RenderableList OneFrameRendererList::AsRenderableList() const
{
    return {bounds.Data(), entries.Data(), int32_t(entries.Size())};
}
