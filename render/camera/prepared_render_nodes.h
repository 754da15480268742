#pragma once
// PreparedRenderNodes: the render nodes of one camera render, built once when the first pass
// asks its culling results for them (CameraCullingResults::GetPreparedRenderNodes): one node
// per visible renderer in the main queue, the nodes the passes add in the extra queue, and a
// copy of the visible lights whose records hold references of their own.
//
// A counted block (LabelTempShared): the culling results hold the first reference, each pass
// that keeps the nodes past the results takes one more, and the last release (on any thread)
// destroys it. Destruction waits for the per-object light lists first.

#include "core/memory/ref_counted_object.h"
#include "core/threads/job_fence.h"
#include "render/lighting/active_light.h"
#include "render/render_node.h"
#include "render/shadows/object_light_lists.h"

class PreparedRenderNodes : public RefCountedObject {
public:
    explicit PreparedRenderNodes(MemoryLabel label) : RefCountedObject(label) {}

    RenderNodeQueue mainQueue{LabelTempShared};
    RenderNodeQueue extraQueue{LabelTempShared};
    ActiveLightList visibleLights;
    // Each main-queue node's lights, built by jobs from the nodes and the lights above; readers
    // wait on its fence.
    ObjectLightLists objectLights;

protected:
    // The members go in reverse order: the lists, the lights, then the extra queue, then the
    // main one.
    ~PreparedRenderNodes() override { objectLights.fence.Sync(); }
};

// The records of source appended to destination, each with a reference of its own, and the
// source's main-light byte, counts and directional-shadows byte. False when memory ran out
// (the records copied so far stay, with their references).
bool CopyVisibleLights(const ActiveLightList& source, ActiveLightList& destination);
