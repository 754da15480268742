/*
 * Finds the main camera by walking the active entities that carry MainCameraTag.
 */
#include "render/camera/tagged_camera.h"

#include "core/containers/dynamic_array.h"
#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "render/camera/camera.h"

Camera* FindTaggedCamera()
{
    DynamicArray<Entity*> tagged(LabelTempThread);
    FindActiveEntitiesWithTag(MainCameraTag, tagged);
    for (uint32_t index = 0; index < tagged.Size(); ++index) {
        Camera* camera = static_cast<Camera*>(tagged[index]->QueryComponentByTypeRange(Camera::typeRecord));
        // An entity without a camera, or with a disabled one, does not end the search.
        if (camera != nullptr && camera->IsEnabled())
            return camera;
    }
    return nullptr;
}
