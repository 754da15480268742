/*
 * Runs a headset through the runtime library and offers it to the engine as a table of callbacks.
 * Initialise creates the single state object, loads the library and fills the table last. In each
 * frame the graphics event PostUpdate reads new poses, OnEvent chooses which set NodePose serves,
 * and the graphics event PreRender submits the eye textures. The callbacks test state first,
 * because the table still points at them after FreeState has set it to null.
 */
#include "modules/vr/runtime_device_provider.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "math/matrix4x4.h"
#include "modules/vr/runtime_device_poses.h"
#include "modules/vr/runtime_device_state.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_provider_registry.h"
#include "modules/vr/vr_settings.h"
#include "modules/vr/vr_tracking.h"

namespace {

RuntimeDeviceState* state = nullptr;
// Set in Initialise and read by SubmitEyes to tell the runtime which kind of texture it is given.
GraphicsDeviceType graphicsKind = GraphicsDeviceType::Null;

constexpr float Degrees = 180.0f / 3.14159265358979f;
constexpr uint32_t DefaultRenderWidth = 1512;
constexpr uint32_t DefaultRenderHeight = 1680;
constexpr int32_t RefreshRateProperty = 2002;
constexpr int32_t ModelNumberProperty = 1001;
// A hidden-area mesh larger than this is not a lens outline but a broken runtime.
constexpr int32_t MaximumHiddenAreaTriangles = 1 << 20;

// Shutdown works on the state, so it runs before the delete. It may already have run from the
// graphics Shutdown event and is then called a second time on the same state, which it must
// tolerate. Clearing the pointer makes a repeated FreeState do nothing.
void FreeState()
{
    if (state == nullptr)
        return;
    RuntimeLibrary::Shutdown(*state);
    DeleteLabelled(state, Label87);
    state = nullptr;
}

// ---- Render size, field of view, device info ----------------------------------------------------

void RefreshRenderSize(VRDeviceInterface& table)
{
    uint32_t width = 0;
    uint32_t height = 0;
    state->system->recommendedRenderTargetSize(&width, &height);
    // One zero side replaces both, so a default is never paired with a reported size.
    if (width == 0 || height == 0) {
        width = DefaultRenderWidth;
        height = DefaultRenderHeight;
    }
    // The halving also applies to the defaults: 1512 x 1680 becomes 756 x 840.
    if (state->compositor->lowResourcesHint() != 0) {
        width /= 2;
        height /= 2;
    }
    // This has to be worked out before the table is written, since the old size is lost
    // afterwards.
    const bool changed = table.textureLayouts != 7 || table.eyeTextureWidth != int32_t(width) ||
                         table.eyeTextureHeight != int32_t(height) || table.textureSetCount != 1;
    table.textureLayouts = VR_LAYOUT_SEPARATE | VR_LAYOUT_DOUBLE_WIDE | VR_LAYOUT_ARRAY;
    table.eyeTextureWidth = int32_t(width);
    table.eyeTextureHeight = int32_t(height);
    table.textureSetCount = 1;
    // OnEvent refreshes the size at each PreRender, so without this test a rebuild of the eye
    // textures would be requested every time.
    if (!changed)
        return;
    if (const VRProviderInterface* providers = VRProviderRegistry::LookUpInterface())
        if (providers->requestEyeTextureRebuild != nullptr)
            providers->requestEyeTextureRebuild();
}

struct Tangents {
    float left, right, top, bottom;
};

// The edges start at zero, so if the runtime writes nothing the result is all zeros, which
// Projection refuses.
Tangents RawProjection(int32_t eye)
{
    Tangents tangents{};
    state->system->projectionRaw(eye, &tangents.left, &tangents.right, &tangents.top, &tangents.bottom);
    return tangents;
}

// The vertical half angle is the largest of the four upper and lower ones, so neither eye is cut
// off. The horizontal one is the mean of the two outer edges, left of eye 0 and right of eye 1.
// With all these tangents at 1 or -1, both half angles are 45 degrees, which gives a field of view
// of 90 and an aspect of 1.
void ComputeFieldOfView(VRDeviceInterface& table)
{
    const Tangents left = RawProjection(0);
    const Tangents right = RawProjection(1);
    auto halfAngle = [](float tangent) { return std::atan(std::fabs(tangent)) * Degrees; };
    const float vertical = std::fmax(std::fmax(halfAngle(left.top), halfAngle(left.bottom)),
                                     std::fmax(halfAngle(right.top), halfAngle(right.bottom)));
    table.fieldOfView = 2.0f * vertical;
    const float horizontal = 0.5f * (halfAngle(left.left) + halfAngle(right.right));
    table.aspect = std::tan(horizontal / Degrees) / std::tan(vertical / Degrees);
}

// Of the headset's texts only its model number has a place in the table.
void ReadModelNumber(VRDeviceInterface& table)
{
    char buffer[256] = {};
    int32_t error = 0;
    state->system->stringProperty(VR_RUNTIME_HEADSET, ModelNumberProperty, buffer, sizeof(buffer), &error);
    // The forced terminator bounds the text whatever the runtime wrote.
    buffer[sizeof(buffer) - 1] = '\0';
    std::memset(table.modelName, 0, sizeof(table.modelName));
    // At most one byte less than the field is copied, so the cleared last byte ends the name. On
    // an error the name stays empty.
    if (error == 0)
        std::memcpy(table.modelName, buffer, strnlen(buffer, sizeof(table.modelName) - 1));
}

void DeviceInfo(VRDeviceInterface* table)
{
    if (state == nullptr || state->system == nullptr)
        return;
    // With the headset disconnected, the earlier model name is kept while the rest of the table is
    // still refreshed.
    if (state->system->isDeviceConnected(VR_RUNTIME_HEADSET) != 0)
        ReadModelNumber(*table);
    RefreshRenderSize(*table);
    ComputeFieldOfView(*table);
    table->mirrorCrop[0] = table->mirrorCrop[1] = VRSettings::RuntimeMirrorCropOrigin;
    table->mirrorCrop[2] = table->mirrorCrop[3] = VRSettings::RuntimeMirrorCropSize;
    int32_t error = 0;
    const float rate = state->system->floatProperty(VR_RUNTIME_HEADSET, RefreshRateProperty, &error);
    // A failed query and a rate at or below the minimum both fall back to the default.
    table->refreshRate = (error == 0 && rate > VRSettings::RuntimeMinimumRefreshRate) ? rate
                                                                                      : VRSettings::RuntimeDefaultRefreshRate;
}

// ---- Submit, events --------------------------------------------------------------------------------

bool IsOpenGLKind(GraphicsDeviceType kind)
{
    return kind == GraphicsDeviceType::OpenGLFamilyLevel1 || kind == GraphicsDeviceType::OpenGLFamilyLevel2 ||
           kind == GraphicsDeviceType::OpenGLCore;
}

void SubmitEyes()
{
    // A layout with neither flag submits nothing; EyeTextureReleased brings this about by storing
    // 0.
    if ((state->textureLayout & (VR_LAYOUT_SEPARATE | VR_LAYOUT_DOUBLE_WIDE)) == 0)
        return;
    const float s = state->viewportScale;
    const bool doubleWide = state->textureLayout == VR_LAYOUT_DOUBLE_WIDE;
    const int32_t textureType = IsOpenGLKind(graphicsKind) ? 1 : 0;
    for (int32_t eye = 0; eye < 2; ++eye) {
        // The scale shrinks the part of the texture that is shown. At s = 0.8 in a double-wide
        // texture, eye 0 spans 0 to 0.4 and eye 1 spans 0.4 to 0.8 across, both 0 to 0.8 in
        // height; with separate textures each eye spans 0 to 0.8 both ways.
        const VRRuntimeBounds bounds = doubleWide ? VRRuntimeBounds{eye * s / 2, 0.0f, eye * s / 2 + s / 2, s}
                                                  : VRRuntimeBounds{0.0f, 0.0f, s, s};
        const VRRuntimeTexture texture{state->textureLayout == VR_LAYOUT_SEPARATE ? state->eyeTextureHandles[eye] : 0,
                                       textureType, 0};
        state->compositor->submit(eye, &texture, &bounds, 0);
    }
}

void OnEvent(int32_t type, uint32_t value)
{
    (void)value;
    if (state == nullptr)
        return;
    switch (static_cast<VREvent>(type)) {
    // From here until the next PreRender, NodePose answers with the render-time poses.
    case VREvent::EndFrame: std::memcpy(state->nodes, state->renderNodes, sizeof(state->nodes)); break;
    case VREvent::PreRender: {
        {
            // Read fills updateNodes under this lock. It is held for the copy only, not for the
            // size refresh that follows.
            MutexLock hold(state->lock);
            std::memcpy(state->nodes, state->updateNodes, sizeof(state->nodes));
        }
        if (state->deviceInterface != nullptr && state->system != nullptr)
            RefreshRenderSize(*state->deviceInterface);
        break;
    }
    case VREvent::Recenter:
        // Only tracking space 0 is recentred; in another space the event has no effect.
        if (state->compositor != nullptr && state->compositor->trackingSpace() == 0)
            state->system->resetSeatedZeroPose();
        break;
    case VREvent::Shutdown: FreeState(); break;
    default: break;
    }
}

// Returns 0 only when there is no state or compositor; a code it does not handle still gives 1.
int32_t OnGraphicsEvent(int32_t code, uint32_t data)
{
    if (state == nullptr || state->compositor == nullptr)
        return 0;
    switch (static_cast<VRGraphicsEvent>(code)) {
    case VRGraphicsEvent::PreRender: SubmitEyes(); break;
    case VRGraphicsEvent::PostUpdate: RuntimeDevicePoses::Read(*state); break;
    // The value carries the bits of a float, not a whole number: 0x3F800000 means 1.0, where a
    // plain conversion would give 1065353216.
    case VRGraphicsEvent::FirstEyeViewportScale: std::memcpy(&state->viewportScale, &data, sizeof(float)); break;
    case VRGraphicsEvent::Shutdown:
        // nativePointer holds the runtime's system interface, so it is cleared before the runtime
        // is shut down. The state object itself stays allocated until FreeState runs.
        if (state->deviceInterface != nullptr)
            state->deviceInterface->nativePointer = nullptr;
        RuntimeLibrary::Shutdown(*state);
        break;
    default: break;
    }
    return 1;
}

// ---- Nodes, controllers --------------------------------------------------------------------------

// The named records in index order: eyes, then hands (records 2 and 3 stay empty).
int32_t NodePose(int32_t index, VRNodeRecord* out)
{
    if (state == nullptr || index < 0)
        return 0;
    for (const VRNodeRecord& record : state->nodes) {
        if (record.name[0] == '\0')
            continue;
        // Only named records use up the index. For index 1 the first named record lowers it to 0
        // and the second one matches. The caller gets 0 once the index passes the last named
        // record.
        if (index-- == 0) {
            *out = record;
            return 1;
        }
    }
    return 0;
}

float AxisX(const VRRuntimeControllerState& controller, int32_t axis)
{
    // A negative axis means the controller has none of that kind, which reads as 0.
    return axis >= 0 ? controller.axes[axis][0] : 0.0f;
}

// Slot indices of one hand: stick x, stick y, trigger, grip; buttons trigger, menu, stick touch,
// trigger touch.
struct HandLayout {
    int32_t stickX, stickY, trigger, grip;
    int32_t triggerButton, menuButton, stickTouch, triggerTouch;
    const char* name;
};
// The axis numbers agree with the FirstHand and SecondHand tables of the other device: 0, 1, 8 and
// 10 for the left hand, 3, 4, 9 and 11 for the right. A change here would make the two devices
// report differently.
constexpr HandLayout LeftLayout{0, 1, 8, 10, 8, 2, 16, 14, VRTracking::LeftHandName};
constexpr HandLayout RightLayout{3, 4, 9, 11, 9, 0, 17, 15, VRTracking::RightHandName};

// The one is 64 bits wide because bits 32 and 33 are tested; shifting a 32-bit one that far would
// be undefined.
constexpr uint64_t Bit(int32_t index) { return uint64_t{1} << index; }

void FillSlot(VRControllerSlot& slot, const HandLayout& layout, const RuntimeDeviceState::Role& role,
              const VRRuntimeControllerState& controller)
{
    std::memset(slot.name, 0, sizeof(slot.name));
    std::strncpy(slot.name, layout.name, sizeof(slot.name) - 1);
    // Without a stick, both axes keep what the caller had put in the slot.
    if (role.stickAxis >= 0) {
        slot.axes[layout.stickX] = controller.axes[role.stickAxis][0];
        // The y axis changes sign on the way: 0.5 from the runtime is stored as -0.5.
        slot.axes[layout.stickY] = -controller.axes[role.stickAxis][1];
    }
    slot.axes[layout.trigger] = AxisX(controller, role.firstTriggerAxis);
    // A controller without a second trigger axis gets its grip from a button, where mask 4 is bit
    // 2, so the axis is then either 0 or 1.
    slot.axes[layout.grip] = role.secondTriggerAxis >= 0 ? AxisX(controller, role.secondTriggerAxis)
                                                         : ((controller.buttonPressed & 4) != 0 ? 1.0f : 0.0f);
    slot.buttons[layout.triggerButton] = (controller.buttonPressed & Bit(32)) != 0 ? 1 : 0;
    slot.buttons[layout.menuButton] = (controller.buttonPressed & Bit(1)) != 0 ? 1 : 0;
    slot.buttons[layout.stickTouch] = (controller.buttonTouched & Bit(32)) != 0 ? 1 : 0;
    slot.buttons[layout.triggerTouch] = (controller.buttonTouched & Bit(33)) != 0 ? 1 : 0;
}

void ControllerPoll(VRControllerSlot* slots, int32_t slotCount)
{
    if (state == nullptr || state->system == nullptr)
        return;
    const RuntimeDeviceState::Role* roles[2] = {&state->left, &state->right};
    const HandLayout* layouts[2] = {&LeftLayout, &RightLayout};
    float triggerSum = 0.0f;
    int32_t filled = 0;
    for (int32_t hand = 0; hand < 2 && filled < slotCount; ++hand) {
        const RuntimeDeviceState::Role& role = *roles[hand];
        // An absent hand uses no slot, so a right hand on its own lands in slot 0.
        if (role.device < 0)
            continue;
        // Cleared beforehand, so a call that writes nothing gives a hand with no buttons pressed
        // and its axes at 0.
        VRRuntimeControllerState controller{};
        state->system->controllerState(uint32_t(role.device), &controller);
        FillSlot(slots[filled++], *layouts[hand], role, controller);
        triggerSum += (hand == 0 ? -1.0f : 1.0f) * AxisX(controller, role.firstTriggerAxis);
    }
    // The sum is complete only after both hands were read, hence the second loop. Left 0.25 and
    // right 1.0 store 0.75 in both slots; a left hand alone at 0.25 stores -0.25.
    for (int32_t index = 0; index < filled; ++index)
        slots[index].axes[2] = triggerSum;
}

// ---- Eye textures, projection, occlusion ----------------------------------------------------------

void EyeTextureCreated(int32_t eye, int32_t, int32_t layout, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       void* nativeHandle)
{
    if (state == nullptr || eye < 0 || eye > 1)
        return;
    state->eyeTextureHandles[eye] = uint64_t(reinterpret_cast<uintptr_t>(nativeHandle));
    // Both eyes share this one layout, and the latest call sets it.
    state->textureLayout = layout;
}

int32_t EyeTextureReleased(int32_t eye, int32_t, int32_t)
{
    if (state != nullptr && eye >= 0 && eye <= 1) {
        state->eyeTextureHandles[eye] = 0;
        // Releasing either eye clears the shared layout, so SubmitEyes stops for both until a
        // texture is created again.
        state->textureLayout = 0;
    }
    return 0;
}

int32_t Projection(float* outMatrix, int32_t eye, float nearPlane, float farPlane)
{
    if (state == nullptr || state->system == nullptr || eye < 0 || eye > 2)
        return 0;
    Tangents tangents = RawProjection(eye == 1 ? 1 : 0);
    // Eye 2 covers both eyes: left, top and bottom come from eye 0 and the right edge from eye 1.
    if (eye == 2)
        tangents.right = RawProjection(1).right;
    auto zero = [](float value) { return std::fabs(value) <= VRSettings::Epsilon; };
    // Four zero edges enclose no volume; outMatrix is left untouched and the caller is told by the
    // 0.
    if (zero(tangents.left) && zero(tangents.right) && zero(tangents.top) && zero(tangents.bottom))
        return 0;
    Matrix4x4f projection;
    // The edges are tangents, and the near distance turns them into positions on the near plane:
    // -1.0 at a near plane of 0.3 becomes -0.3.
    projection.SetFrustum(tangents.left * nearPlane, tangents.right * nearPlane, tangents.bottom * nearPlane,
                          tangents.top * nearPlane, nearPlane, farPlane);
    std::memcpy(outMatrix, projection.data, sizeof(projection.data));
    return 1;
}

void OcclusionMesh(int32_t eye, const float** outVertices, const int32_t** outIndices, int32_t* outCount)
{
    *outVertices = nullptr;
    *outIndices = nullptr;
    *outCount = 0;
    if (state == nullptr || eye < 0 || eye > 1)
        return;
    // The pointers lead into the state's own arrays and end with FreeState. The count is of
    // indices, three per triangle.
    const RuntimeDeviceState::Mesh& mesh = state->meshes[eye];
    *outVertices = mesh.vertices.Data();
    *outIndices = mesh.indices.Data();
    *outCount = int32_t(mesh.indices.Size());
}

// The runtime's count is not trusted: a negative or absurd one (or one without vertices) gives
// no mask, reported once for the device.
void StoreHiddenAreaMeshes()
{
    bool reported = false;
    for (int32_t eye = 0; eye < 2; ++eye) {
        VRRuntimeHiddenAreaMesh source{};
        state->system->hiddenAreaMesh(eye, &source);
        // No triangles is a normal answer meaning no mask, so nothing is reported.
        if (source.triangleCount == 0)
            continue;
        if (source.triangleCount < 0 || source.triangleCount > MaximumHiddenAreaTriangles || source.vertices == nullptr) {
            if (!reported)
                ReportAt(FormatString("The VR runtime gave a hidden-area mesh of %d triangles; the eyes are not masked",
                                      source.triangleCount)
                             .c_str(),
                         ReportMode::Warning);
            reported = true;
            continue;
        }
        RuntimeDeviceState::Mesh& mesh = state->meshes[eye];
        // The limit checked above keeps this from overflowing: 1048576 triangles give 3145728
        // indices and 6291456 floats. A mesh of 100 triangles needs 300 indices and 600 floats,
        // two per vertex.
        const uint32_t indexCount = uint32_t(source.triangleCount) * 3;
        if (!mesh.vertices.Resize(indexCount * 2) || !mesh.indices.Resize(indexCount)) {
            // If either array cannot grow, both are emptied, so OcclusionMesh never hands out one
            // without the other.
            mesh.vertices.Resize(0);
            mesh.indices.Resize(0);
            continue;
        }
        std::memcpy(mesh.vertices.Data(), source.vertices, sizeof(float) * indexCount * 2);
        // The vertices come as three per triangle with none shared, so each index is its own
        // position.
        for (uint32_t index = 0; index < indexCount; ++index)
            mesh.indices[index] = int32_t(index);
    }
}

void FillTable(VRDeviceInterface& table)
{
    table.event = &OnEvent;
    table.graphicsEvent = &OnGraphicsEvent;
    table.nodePose = &NodePose;
    table.controllerPoll = &ControllerPoll;
    table.deviceInfo = &DeviceInfo;
    table.eyeTextureCreated = &EyeTextureCreated;
    table.eyeTextureReleased = &EyeTextureReleased;
    table.projection = &Projection;
    table.occlusionMesh = &OcclusionMesh;
    table.mirrorMode = 1;
    table.suppliesFieldOfView = 1;
    table.stereoMode = 2;
    table.graphicsFlushMode = 2;
    table.tracking = 1;
    table.flag151 = 1;
    table.useAspect = 1;
    table.flag153 = 1;
    table.useMirrorCrop = 1;
    table.frameTimingValue = 0.0f;
    table.nativePointer = state->system;
}

}  // namespace

namespace RuntimeDeviceProvider {

int32_t Initialise(VRDeviceInterface* deviceInterface)
{
    GraphicsDevice* device = GetRealGraphicsDevice();
    // Tested before FreeState, so a refusal here leaves a device that is already running
    // untouched.
    if (device == nullptr || device->GetNativeDevice() == nullptr) {
        ReportAt(FormatString("The VR device '%s' needs a native graphics device, which this one has not",
                              VRSettings::RuntimeName)
                     .c_str(),
                 ReportMode::Warning);
        return 0;
    }
    FreeState();
    graphicsKind = device->GetDeviceType();
    state = NewLabelled<RuntimeDeviceState>(Label87);
    state->deviceInterface = deviceInterface;
    if (!RuntimeLibrary::Load(VRSettings::RuntimeLibrary, *state)) {
        // Load may have stopped partway, so the state is taken down again and the engine's table
        // gets no callbacks.
        FreeState();
        return 0;
    }
    ReportAt("The VR runtime started", ReportMode::Log);
    // Needs the compositor and system that Load has set up. Together with the copy below it gives
    // NodePose something to return before the first event arrives.
    RuntimeDevicePoses::Read(*state);
    std::memcpy(state->nodes, state->renderNodes, sizeof(state->nodes));
    StoreHiddenAreaMeshes();
    FillTable(*deviceInterface);
    return 1;
}

// The entry is called only once the library is loaded, so before a successful Initialise the
// answer is 0 even with a headset attached.
int32_t IsPresent() { return state != nullptr && state->loaded != 0 ? state->entries.isHeadsetPresent() : 0; }

const void* AdapterQuery() { return nullptr; }

}  // namespace RuntimeDeviceProvider
