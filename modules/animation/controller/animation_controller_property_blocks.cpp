// The renderers whose property blocks the controller's bindings animate: listed at each bind,
// and their blocks let go when the controller is deactivated, so that no animated value stays
// on a renderer the controller no longer drives.

#include "modules/animation/controller/animation_controller.h"

#include <algorithm>

#include "modules/animation/binding/clip_set_bindings.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_animation_bindings.h"

void AnimationController::CollectPropertyRenderers()
{
    const ClipSetBindings* bindings = mainSet.bindings;
    if (bindings == nullptr)
        return;
    for (int32_t index = 0; index < bindings->floatCount; ++index) {
        const BoundProperty& property = bindings->floats[index];
        if (property.kind != RendererBindingKind::PropertyBlock || property.target == nullptr)
            continue;
        // Every bind appends: a renderer already listed by an earlier bind is not listed again.
        const int32_t id = property.target->GetInstanceId();
        if (std::find(propertyRendererIds.begin(), propertyRendererIds.end(), id) == propertyRendererIds.end())
            propertyRendererIds.PushBack(id);
    }
}

void AnimationController::ReleasePropertyBlocks()
{
    for (const int32_t id : propertyRendererIds) {
        NativeObject* object = ObjectRef::Dereference(id);
        if (object != nullptr && Renderer::typeRecord.HasClassIndex() && object->IsDerivedFrom(Renderer::typeRecord))
            static_cast<Renderer*>(object)->ReleasePropertyBlock();
    }
    propertyRendererIds.ClearAndFree();
}
