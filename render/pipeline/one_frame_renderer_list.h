#pragma once
// OneFrameRendererList: renderers made for the current frame only (immediate draws), beside
// the renderer scene's entries: one scene entry per renderer (its node and layer) and its world
// box, in two arrays under Label68, so that a camera culls the list as it culls the scene's
// dynamic entries. The scene holds one list drawn by every camera; every camera holds one of
// its own.
//
// The list owns its renderers: they are transient renderers whose class gives its storage back
// on delete (a pooled class defines its own operator delete), never objects of the object
// system. Truncate deletes them. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "render/pipeline/renderer_scene.h"

class Renderer;
struct RenderableList;

class OneFrameRendererList {
public:
    OneFrameRendererList();
    ~OneFrameRendererList() { Truncate(0); }
    OneFrameRendererList(const OneFrameRendererList&) = delete;
    OneFrameRendererList& operator=(const OneFrameRendererList&) = delete;

    // Takes the renderer over with its layer and its node's world box. False when memory runs
    // out; the renderer is then deleted, so the caller never keeps one half added.
    bool Add(Renderer& renderer, int32_t layer);
    // Deletes the renderers from index start on and shortens both arrays to start.
    void Truncate(uint32_t start);

    uint32_t Count() const { return entries.Size(); }
    const RendererSceneEntry* GetEntries() const { return entries.Data(); }
    const AABB* GetBounds() const { return bounds.Data(); }
    // The list as a camera culls it; valid until the list changes.
    RenderableList AsRenderableList() const;

private:
    DynamicArray<RendererSceneEntry> entries;
    DynamicArray<AABB> bounds;
};
