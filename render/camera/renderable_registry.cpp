/*
 * Tracks the current camera by instance id, not pointer: an id that finds no object, or one that
 * is not a camera, reads as null.
 */
#include "render/camera/renderable_registry.h"

#include "objects/object_ref.h"
#include "render/camera/camera.h"

Camera* RenderableRegistry::GetCurrentCamera() const
{
    NativeObject* object = ObjectRef::Dereference(currentCameraId);
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

void RenderableRegistry::SetCurrentCamera(Camera* camera) { currentCameraId = NativeObject::InstanceIdOrZero(camera); }

RenderableRegistry& GetRenderableRegistry()
{
    static RenderableRegistry registry;
    return registry;
}
