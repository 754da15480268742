#include "render/pipeline/renderer_scene.h"

#include "core/memory/labelled_new.h"
#include "render/renderers/renderer.h"

namespace {
RendererScene* scene = nullptr;
}

RendererScene::RendererScene() : entries(LabelCoreRecords), boundsUpdates(LabelCoreRecords) {}

void RendererScene::Create()
{
    if (scene == nullptr)
        scene = new (MemAlloc(sizeof(RendererScene), alignof(RendererScene), LabelCoreRecords, 0)) RendererScene();
}

void RendererScene::Destroy()
{
    DeleteLabelled(scene, LabelCoreRecords);
    scene = nullptr;
}

RendererScene* RendererScene::Get() { return scene; }

int32_t RendererScene::Add(Renderer* renderer)
{
    entries.PushBack(Entry{renderer, 1});
    return static_cast<int32_t>(entries.Size() - 1);
}

void RendererScene::Remove(int32_t index)
{
    const uint32_t last = entries.Size() - 1;
    if (static_cast<uint32_t>(index) != last) {
        entries[static_cast<uint32_t>(index)] = entries[last];
        entries[static_cast<uint32_t>(index)].renderer->sceneIndex = index;
    }
    entries.Resize(last);
}

void RendererScene::Clear()
{
    for (uint32_t index = 0; index < entries.Size(); ++index)
        entries[index].renderer->sceneIndex = -1;
    entries.Resize(0);
}

void RendererScene::AddToBoundsUpdates(Renderer* renderer)
{
    if (!InBoundsUpdates(renderer))
        boundsUpdates.PushBack(renderer);
}

void RendererScene::RemoveFromBoundsUpdates(Renderer* renderer)
{
    for (uint32_t index = 0; index < boundsUpdates.Size(); ++index) {
        if (boundsUpdates[index] == renderer) {
            boundsUpdates[index] = boundsUpdates[boundsUpdates.Size() - 1];
            boundsUpdates.Resize(boundsUpdates.Size() - 1);
            return;
        }
    }
}

bool RendererScene::InBoundsUpdates(const Renderer* renderer) const
{
    for (const Renderer* entry : boundsUpdates)
        if (entry == renderer)
            return true;
    return false;
}
