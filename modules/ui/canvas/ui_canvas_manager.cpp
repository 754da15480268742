#include "modules/ui/canvas/ui_canvas_manager.h"

#include <algorithm>

#include "core/memory/labelled_new.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/entity.h"

namespace {

UICanvasManager* instance = nullptr;

void MarkSubtreeDirty(UICanvas* canvas)
{
    canvas->MarkDirty(UIInstructionDirty::List);
    for (UICanvas* child : canvas->NestedCanvases())
        MarkSubtreeDirty(child);
}

}  // namespace

UICanvasManager* UICanvasManager::Get() { return instance; }

void UICanvasManager::Create()
{
    if (instance == nullptr)
        instance = NewLabelled<UICanvasManager>(Label52);
}

void UICanvasManager::Destroy()
{
    DeleteLabelled(instance, Label52);
    instance = nullptr;
}

bool UICanvasManager::AddDirty(UICanvas* canvas, UICanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return false;
    Entity* entity = canvas->GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return false;
    dirtySets[canvas].insert(renderer);
    return true;
}

void UICanvasManager::RemoveDirty(UICanvas* canvas, UICanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    dirtySets[canvas].erase(renderer);
}

void UICanvasManager::DropCanvasSet(UICanvas* canvas) { dirtySets.erase(canvas); }

bool UICanvasManager::IsDirty(UICanvas* canvas, UICanvasRenderer* renderer) const
{
    auto found = dirtySets.find(canvas);
    return found != dirtySets.end() && found->second.count(renderer) != 0;
}

void UICanvasManager::SyncDirtyRenderers(UICanvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = dirtySets.find(canvas);
    if (found == dirtySets.end())
        return;
    // A sync never adds to the set it walks: renderers mark themselves only from operations.
    for (UICanvasRenderer* renderer : found->second)
        renderer->SyncInstructions();
    found->second.clear();
}

void UICanvasManager::InsertRoot(UICanvas* canvas)
{
    if (canvas == nullptr || IndexOfRoot(canvas) != int32_t(roots.Size()))
        return;
    if (canvas->RootRenderMode() != UICanvasRenderMode::ScreenSpaceOverlay) {
        roots.PushBack(canvas);
        return;
    }
    const int16_t order = canvas->SortingOrderRoot();
    uint32_t at = 0;
    while (at < roots.Size() && roots[at]->SortingOrderRoot() <= order)
        ++at;
    if (!roots.PushBack(canvas))
        return;
    for (uint32_t i = roots.Size() - 1; i > at; --i)
        roots[i] = roots[i - 1];
    roots[at] = canvas;
}

void UICanvasManager::RemoveRoot(UICanvas* canvas)
{
    const uint32_t at = uint32_t(IndexOfRoot(canvas));
    if (at == roots.Size())
        return;
    for (uint32_t i = at + 1; i < roots.Size(); ++i)
        roots[i - 1] = roots[i];
    roots.Resize(roots.Size() - 1);
    DropCanvasSet(canvas);
}

void UICanvasManager::SortRoots() { std::sort(roots.begin(), roots.end(), &UICanvas::CompareRoots); }

int32_t UICanvasManager::IndexOfRoot(const UICanvas* canvas) const
{
    for (uint32_t i = 0; i < roots.Size(); ++i)
        if (roots[i] == canvas)
            return int32_t(i);
    return int32_t(roots.Size());
}

void UICanvasManager::MarkAllDirty()
{
    for (UICanvas* root : roots)
        MarkSubtreeDirty(root);
}

void UICanvasManager::FitAllRoots()
{
    for (uint32_t i = 0; i < roots.Size(); ++i)
        roots[i]->FitRootToScreen(false);
}
