// Fuzz target of the camera's and the renderers' readers: the native and the byte-swapped
// stream reads and the read by name against the class's own field tree, of a camera, of a
// polyline renderer (the renderer base's fields first) and of a sky component, followed by
// what the engine asks of a loaded camera (its matrices, pixel rect and a screen ray), of a
// loaded renderer (its bounds) and of a loaded sky component (its material, through a camera
// on the same entity).
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options bit 0: 0 camera, 1 polyline renderer; bit 3 (0x08) a sky
// component instead of either; bits 1-2, modulo 3: 0 native stream read, 1 byte-swapped stream
// read, 2 read by name; with bit 0x80 the read by name takes the data as stored in the other
// byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/camera/camera.h"
#include "render/polyline_renderer.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "render/sky/sky_component.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

struct Started {
    FieldTree camera{LabelTempThread};
    FieldTree polyline{LabelTempThread};
    FieldTree sky{LabelTempThread};
};

// Once per process: quiet logs, the object system with the core and render classes and their
// transfers, a null device, the headless screen, and both stored trees.
Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartRendering(nullptr, nullptr);
        static Started trees;
        for (auto [record, tree] : {std::pair{&Camera::typeRecord, &trees.camera},
                                    std::pair{&PolylineRenderer::typeRecord, &trees.polyline},
                                    std::pair{&SkyComponent::typeRecord, &trees.sky}}) {
            NativeObject* object = ProduceResetObject(*record);
            FieldTree::BuildForObject(*object, *tree, 0);
            NativeObject::Destroy(object);
        }
        return &trees;
    }();
    return *started;
}

void UseCamera(Camera& camera)
{
    camera.CheckConsistency();
    camera.GetWorldToClipMatrix();
    Rectf pixels;
    camera.GetPixelRect(pixels);
    camera.ScreenPointToRay(Vector3f(pixels.x, pixels.y, 0.0f));
    camera.GetEffectiveFarClip();
}

// The sky component on an entity of its own with a camera, as the camera's sky step finds it.
void UseSky(SkyComponent& sky)
{
    Entity* entity = static_cast<Entity*>(ProduceResetObject(Entity::typeRecord));
    entity->SetActive(true);
    Camera* camera = static_cast<Camera*>(ProduceResetObject(Camera::typeRecord));
    entity->AddComponentInternal(camera);
    entity->AddComponentInternal(&sky);
    camera->GetSkyMaterial();
    sky.SetMaterial(sky.GetMaterial());
    DestroyEntityHierarchy(entity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& trees = StartOnce();
    const uint8_t options = data[0];
    const bool sky = (options & 0x08) != 0;
    const bool polyline = !sky && (options & 1) != 0;
    const uint8_t context = uint8_t(((options >> 1) & 3) % 3);
    const FuzzReadContext kind = context == 2   ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    const TypeRecord& record = sky ? SkyComponent::typeRecord
                               : polyline ? PolylineRenderer::typeRecord
                                          : Camera::typeRecord;
    FieldTree* tree = sky ? &trees.sky : polyline ? &trees.polyline : &trees.camera;
    NativeObject* object = ProduceResetObject(record);
    ReadObjectFromFuzzInput(*object, kind, tree, (options & 0x80) != 0, data + 1, size - 1);
    if (sky) {
        // The entity takes the component with it.
        UseSky(*static_cast<SkyComponent*>(object));
        return 0;
    }
    if (polyline) {
        PolylineRenderer& renderer = *static_cast<PolylineRenderer*>(object);
        renderer.CheckConsistency();
        AABB bounds;
        renderer.GetNode().GetWorldAABB(bounds);
        for (uint32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            renderer.GetNode().GetSubmeshIndex(slot);
    } else {
        UseCamera(*static_cast<Camera*>(object));
    }
    NativeObject::Destroy(object);
    return 0;
}
