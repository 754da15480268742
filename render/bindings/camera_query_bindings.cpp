// The camera's command buffers by camera event, its ray queries against the 3D and 2D physics
// modules, and the list of every camera, for scripts.

#include <cmath>
#include <cstdint>

#include "core/services/module_interface_slots.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "math/ray.h"
#include "objects/entity.h"
#include "render/bindings/command_buffer_wrappers.h"
#include "render/bindings/render_bindings.h"
#include "render/bindings/render_script_classes.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

using Binding::ThisOrThrow;

// Connects script calls on a camera to three native services: the camera's own command buffer
// events, the 3D and 2D physics query modules, and the camera registry. Calls made on a camera
// turn the script wrapper into a native Camera here, which throws when there is none. Both ray
// queries take the same path: the ray is tested and normalised, a layer mask is built from the
// camera, the physics module is asked, and the entity hit goes back as its wrapper. The list of
// every camera comes from the registry's two id lists. The table at the end ties each function to
// its script name, and CameraQueryEntries hands it out.
Camera& CameraOf(ScriptObjectPtr self) { return ThisOrThrow<Camera>(self); }

constexpr int32_t EventCount = CameraDefaults::CommandBufferEventCount;
// Rays shorter than this reach nothing, and directions shorter than this point nowhere.
constexpr float MinimumRayDistance = 1e-6f;
constexpr float MinimumDirectionLength = 1e-6f;
// The layer that camera rays never hit (the ignore-raycast layer).
constexpr uint32_t IgnoreRaycastLayer = 2;

// Callers pass the event straight on after this returns, so an event outside 0 to EventCount - 1
// has to leave by the throw.
void CheckEvent(int32_t event)
{
    if (event < 0 || event >= EventCount)
        ScriptException::ThrowA("The camera event %d is out of range (0 to %d)", event, EventCount - 1);
}

// ---- Command buffers --------------------------------------------------------------------------

void AddCommandBuffer(ScriptObjectPtr self, int32_t event, ScriptObjectPtr buffer)
{
    // The buffer is resolved first, then the event, then the camera. A call with several bad
    // arguments therefore reports the buffer, and nothing is added unless all three hold.
    CommandBuffer& commands = RenderScript::CommandBufferOrThrow(buffer);
    CheckEvent(event);
    CameraOf(self).GetCommandBufferEvents().Add(event, &commands);
}
void RemoveCommandBuffer(ScriptObjectPtr self, int32_t event, ScriptObjectPtr buffer)
{
    CommandBuffer& commands = RenderScript::CommandBufferOrThrow(buffer);
    CheckEvent(event);
    CameraOf(self).GetCommandBufferEvents().Remove(event, &commands);
}
void RemoveCommandBuffers(ScriptObjectPtr self, int32_t event)
{
    // The check comes before the camera is resolved, so a bad event is what a script hears about
    // even when the camera is gone too.
    CheckEvent(event);
    CameraOf(self).GetCommandBufferEvents().RemoveEvent(event);
}
void RemoveAllCommandBuffers(ScriptObjectPtr self) { CameraOf(self).GetCommandBufferEvents().ClearAll(); }
ScriptArrayPtr GetCommandBuffers(ScriptObjectPtr self, int32_t event)
{
    CheckEvent(event);
    return RenderScript::WrapCommandBuffers(CameraOf(self).GetCommandBufferEvents().GetList(event));
}
int32_t GetCommandBufferCount(ScriptObjectPtr self)
{
    return int32_t(CameraOf(self).GetCommandBufferEvents().TotalCount());
}

// ---- Ray queries ------------------------------------------------------------------------------

// The normalised direction of a ray worth casting; false for a distance or direction too short.
// The camera is not looked at: a ray that reaches nothing answers null even for a destroyed one.
bool CastableDirection(const Ray& ray, float distance, Vector3f& direction)
{
    // The test is negated so that a NaN distance, which fails every comparison, is refused along
    // with zero and negative ones. A distance of exactly the minimum passes.
    if (!(distance >= MinimumRayDistance))
        return false;
    const float length = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                   ray.direction.z * ray.direction.z);
    // Negated for NaN as above, but a length of exactly the minimum is refused here. On either
    // refusal the output direction is left unwritten.
    if (!(length > MinimumDirectionLength))
        return false;
    // A direction of (0, 3, 4) has length 5 and comes out as (0, 0.6, 0.8).
    direction = Vector3f(ray.direction.x / length, ray.direction.y / length, ray.direction.z / length);
    return true;
}

uint32_t RayLayerMask(const Camera& camera)
{
    // A layer must be in both of the camera's masks to be hit, and bit 2 is then cleared. A
    // culling mask of 0xFF with an event mask of 0x0F gives 0x0F, and without the bit worth 4 that
    // is 0x0B.
    return camera.GetCullingMask() & camera.GetEventMask() & ~(1u << IgnoreRaycastLayer);
}

ScriptObjectPtr RaycastTry(ScriptObjectPtr self, const Ray* ray, float distance, int32_t /*unused*/,
                           int32_t triggerMode)
{
    Physics3DQueryInterface* physics = Get3DPhysicsQueryInterface();
    Vector3f direction;
    // Without a physics module the answer is null, and the test order means the ray is not read in
    // that case.
    if (physics == nullptr || !CastableDirection(*ray, distance, direction))
        return nullptr;
    const uint32_t mask = RayLayerMask(CameraOf(self));
    const float origin[3] = {ray->origin.x, ray->origin.y, ray->origin.z};
    const float unit[3] = {direction.x, direction.y, direction.z};
    Physics3DRayHit hit{};
    // The direction has unit length by now, so the length of the script's own direction has no
    // bearing on how far the ray reaches.
    if (!physics->RaycastClosest(origin, unit, distance, mask, triggerMode, hit))
        return nullptr;
    return Binding::WrapperOf(physics->GetHitEntity(hit));
}

// The 2D query takes no trigger mode, and its module answers with the entity itself, so there is
// no hit record to translate.
ScriptObjectPtr RaycastTry2D(ScriptObjectPtr self, const Ray* ray, float distance)
{
    Physics2DInterface* physics = Get2DPhysicsInterface();
    Vector3f direction;
    if (physics == nullptr || !CastableDirection(*ray, distance, direction))
        return nullptr;
    const uint32_t mask = RayLayerMask(CameraOf(self));
    return Binding::WrapperOf(physics->RaycastEntity(ray->origin, direction, distance, mask));
}

// ---- Every camera -----------------------------------------------------------------------------

ScriptClassPtr CameraClassOrRaise()
{
    // A missing core is passed on as a null class, so ClassOrRaise deals with both a missing core
    // and an unknown class.
    ScriptCore* core = ScriptCore::Get();
    return RenderScript::ClassOrRaise(core != nullptr ? core->ScriptClassOfNative(Camera::typeRecord) : nullptr,
                                      "Camera");
}

// The on-screen cameras, then the off-screen ones, from the array's start; null behind them.
int32_t FillCameraArray(ScriptArrayPtr array, const CameraRegistry& registry)
{
    const std::vector<int32_t>& onscreen = registry.GetOnscreenCameras();
    const std::vector<int32_t>& offscreen = registry.GetOffscreenCameras();
    // The second list starts at the count this call returns, not at the size of the on-screen
    // list, so it follows directly on what was written. With 3 on-screen and 2 off-screen cameras
    // all filled in, they take elements 0 to 2 and 3 to 4, and the result is 5.
    const uint32_t first = ScriptArray::FromInstanceIds(array, onscreen.data(), uint32_t(onscreen.size()), 0);
    return int32_t(first + ScriptArray::FromInstanceIds(array, offscreen.data(), uint32_t(offscreen.size()), first));
}

uint32_t CameraCount(const CameraRegistry* registry)
{
    return registry != nullptr ? uint32_t(registry->GetOnscreenCameras().size() + registry->GetOffscreenCameras().size())
                               : 0;
}

ScriptArrayPtr GetAllCameras()
{
    const CameraRegistry* registry = GetCameraRegistry();
    // Without a registry the count is 0, so a script gets an array of length 0 and can loop over
    // it without a special case.
    ScriptArrayPtr array = ScriptArray::New(CameraClassOrRaise(), sizeof(void*), CameraCount(registry));
    if (array != nullptr && registry != nullptr)
        FillCameraArray(array, *registry);
    return array;
}

int32_t GetAllCamerasInto(ScriptArrayPtr array)
{
    ScriptException::ThrowIfNullArgument(array);
    const CameraRegistry* registry = GetCameraRegistry();
    const uint32_t count = CameraCount(registry);
    // The length is tested before anything is written, so a short array keeps its contents. For 5
    // cameras a length of 4 throws, while 8 is accepted.
    if (ScriptArray::Length(array) < count)
        ScriptException::ThrowC("The array of %u elements cannot hold all %u cameras", ScriptArray::Length(array),
                                count);
    // The result tells the script how many elements from the start hold cameras, since its array
    // may be longer.
    return registry != nullptr ? FillCameraArray(array, *registry) : 0;
}

// The prefix and the name are joined as adjacent string literals, so the name has to be a literal.
// The function is a template argument, so it must be known at compile time.
#define CAMERA_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Camera::" name)

const NativeCallBinding Entries[] = {
    CAMERA_ENTRY("AddCommandBuffer", AddCommandBuffer),
    CAMERA_ENTRY("RemoveCommandBuffer", RemoveCommandBuffer),
    CAMERA_ENTRY("RemoveCommandBuffers", RemoveCommandBuffers),
    CAMERA_ENTRY("RemoveAllCommandBuffers", RemoveAllCommandBuffers),
    CAMERA_ENTRY("GetCommandBuffers", GetCommandBuffers),
    CAMERA_ENTRY("GetCommandBufferCount", GetCommandBufferCount),
    CAMERA_ENTRY("RaycastTry", RaycastTry),
    CAMERA_ENTRY("RaycastTry2D", RaycastTry2D),
    CAMERA_ENTRY("GetAllCameras", GetAllCameras),
    CAMERA_ENTRY("GetAllCamerasInto", GetAllCamerasInto),
    NativeCallBinding::EndMark(),
};

#undef CAMERA_ENTRY

}  // namespace

// The span covers the whole array, the end mark included, so its size is one more than the number
// of bound calls.
std::span<const NativeCallBinding> RenderBindings::CameraQueryEntries() { return Entries; }
