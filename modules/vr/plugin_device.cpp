#include "modules/vr/plugin_device.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_device_types.h"
#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/plugin_device_controllers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "modules/vr/vr_tracking.h"

namespace {

struct PluginDeviceState {
    VRDeviceInterface* deviceInterface = nullptr;
    PluginDeviceEntries entries{};
    int32_t graphicsKind = 0;
    float eyeTextureScale = 1.0f;
    float viewportScale = 1.0f;
    uint8_t scalesDirty = 0;
    uint8_t graphicsCode2 = 0;
    uint8_t occlusionReported = 0;
};

PluginDeviceState* state = nullptr;

constexpr float Degrees = 180.0f / 3.14159265358979f;
// An occlusion mesh larger than this is not a lens outline but a broken library.
constexpr int32_t MaximumOcclusionIndices = 3 << 20;
// The node types the library answers: the eyes, the hands and one more tracked object.
constexpr int32_t NodeTypeCount = 5;
constexpr int32_t FirstHandNodeType = 2;
constexpr const char* NodeNames[NodeTypeCount] = {VRTracking::LeftEyeName, VRTracking::RightEyeName,
                                                  VRTracking::LeftHandName, VRTracking::RightHandName,
                                                  VRSettings::PluginTrackedObjectName};

void FreeState()
{
    if (state != nullptr)
        DeleteLabelled(state, Label87);
    state = nullptr;
}

template <class Entry>
Entry EntryAt(const PluginDeviceEntries& entries, int32_t slot)
{
    return reinterpret_cast<Entry>(entries.entry[slot]);
}

template <class Entry>
Entry EntryAt(int32_t slot)
{
    return EntryAt<Entry>(state->entries, slot);
}

void LogFromLibrary(int32_t level, const char* text)
{
    ReportAt(FormatString("VR vendor library (%d): %s", level, text != nullptr ? text : "").c_str(), ReportMode::Log);
}

// ---- Scales, field of view, device info ------------------------------------------------------

float EyeTextureScaleWithinLimits(float scale)
{
    return std::fmin(std::fmax(scale, VRSettings::PluginScaleLowerLimit), VRSettings::PluginEyeTextureScaleUpperLimit);
}

float ViewportScaleWithinLimits(float scale) { return std::fmin(std::fmax(scale, VRSettings::PluginScaleLowerLimit), 1.0f); }

bool SendEyeTextureScale()
{
    return EntryAt<VRVendorIntOfFloatEntry>(VR_VENDOR_SET_EYE_TEXTURE_SCALE)(state->eyeTextureScale) == 1;
}

bool SendViewportScale()
{
    return EntryAt<VRVendorIntOfFloatEntry>(VR_VENDOR_SET_VIEWPORT_SCALE)(state->viewportScale) == 1;
}

void RefreshFieldOfView(VRDeviceInterface& table)
{
    float angles[4] = {};
    EntryAt<VRVendorFieldOfViewEntry>(VR_VENDOR_FIELD_OF_VIEW)(angles, 0);
    const float horizontal = angles[2];
    const float vertical = angles[3];
    table.fieldOfView = vertical * Degrees;
    // A zero vertical angle leaves the aspect as it was rather than dividing by zero.
    const float verticalTangent = std::tan(vertical / 2.0f);
    if (verticalTangent > 0.0f)
        table.aspect = std::tan(horizontal / 2.0f) / verticalTangent;
}

void DeviceInfo(VRDeviceInterface* table)
{
    if (state == nullptr)
        return;
    std::memset(table->modelName, 0, sizeof(table->modelName));
    if (const char* model = EntryAt<VRVendorTextEntry>(VR_VENDOR_MODEL_NAME)())
        std::strncpy(table->modelName, model, sizeof(table->modelName) - 1);
    RefreshFieldOfView(*table);
    const uint64_t size = EntryAt<VRVendorEyeTextureSizeEntry>(VR_VENDOR_EYE_TEXTURE_SIZE)(0);
    table->eyeTextureWidth = int32_t(uint32_t(size));
    table->eyeTextureHeight = int32_t(uint32_t(size >> 32));
    table->textureLayouts = VR_LAYOUT_SEPARATE;
    table->textureSetCount = EntryAt<VRVendorIntEntry>(VR_VENDOR_TEXTURE_SET_COUNT)();
    VRVendorRenderedArea area{};
    const float textureHeight = float(table->eyeTextureHeight);
    // A zero texture size gives no crop: it would divide by zero.
    if (EntryAt<VRVendorRenderedAreaEntry>(VR_VENDOR_RENDERED_AREA)(0, &area) == 0 || area.textureWidth <= 0 ||
        textureHeight <= 0.0f)
        return;
    const float textureWidth = float(area.textureWidth);
    table->mirrorCrop[0] = float(area.x) / textureWidth;
    table->mirrorCrop[1] = (textureHeight - float(area.height) - float(area.y)) / textureHeight;
    table->mirrorCrop[2] = float(area.width) / textureWidth;
    table->mirrorCrop[3] = float(area.height) / textureHeight;
    table->useMirrorCrop = 1;
}

// ---- Events ----------------------------------------------------------------------------------

void Frame(uint32_t value) { EntryAt<VRVendorVoidOfIntEntry>(VR_VENDOR_FRAME_EVENT)(int32_t(value)); }

void OnEvent(int32_t type, uint32_t value)
{
    if (state == nullptr)
        return;
    switch (static_cast<VREvent>(type)) {
    case VREvent::BeginFrame:
        if (state->scalesDirty != 0) {
            SendEyeTextureScale();
            SendViewportScale();
            state->scalesDirty = 0;
        }
        Frame(value);
        if (state->graphicsCode2 != 0 && state->deviceInterface != nullptr)
            RefreshFieldOfView(*state->deviceInterface);
        break;
    case VREvent::EndFrame: Frame(value); break;
    case VREvent::FirstEyeViewportScale:
        state->viewportScale = ViewportScaleWithinLimits(std::bit_cast<float>(value));
        SendEyeTextureScale();
        SendViewportScale();
        break;
    case VREvent::EyeTextureScaleChanged:
        state->eyeTextureScale = EyeTextureScaleWithinLimits(std::bit_cast<float>(value));
        EntryAt<VRVendorIntOfFloatEntry>(VR_VENDOR_SET_VIEWPORT_SCALE)(1.0f);
        SendEyeTextureScale();
        state->scalesDirty = 1;
        break;
    case VREvent::Recenter: EntryAt<VRVendorVoidOfIntEntry>(VR_VENDOR_RECENTER)(0); break;
    case VREvent::Shutdown:
        EntryAt<VRVendorVoidEntry>(VR_VENDOR_SHUTDOWN)();
        FreeState();
        break;
    default: break;
    }
}

int32_t OnGraphicsEvent(int32_t code, uint32_t value)
{
    if (state == nullptr)
        return 0;
    const int32_t signedValue = int32_t(value);
    switch (static_cast<VRGraphicsEvent>(code)) {
    case VRGraphicsEvent::EndEye: return EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_END_EYE)(signedValue);
    case VRGraphicsEvent::PreRender: return EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_PRE_RENDER)(signedValue);
    case VRGraphicsEvent::StartRendering: return EntryAt<VRVendorIntEntry>(VR_VENDOR_GRAPHICS_QUERY)();
    case VRGraphicsEvent::StopRendering: return EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_GRAPHICS_QUERY_VALUE)(signedValue);
    case VRGraphicsEvent::PauseChange:
        return value != 0 ? EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_GRAPHICS_QUERY_VALUE)(signedValue)
                          : EntryAt<VRVendorIntEntry>(VR_VENDOR_GRAPHICS_QUERY)();
    case VRGraphicsEvent::FirstEyeFrame: return EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_FIRST_EYE_FRAME)(signedValue);
    default: return code - 1;
    }
}

// ---- Nodes, controllers ----------------------------------------------------------------------

// The library is right-handed: z and the rotation's x and y change sign.
int32_t NodePose(int32_t type, VRNodeRecord* out)
{
    if (state == nullptr || type < 0 || type >= NodeTypeCount)
        return 0;
    std::memset(out, 0, sizeof(*out));
    std::strncpy(out->name, NodeNames[type], sizeof(out->name) - 1);
    const int32_t node = type < FirstHandNodeType ? type : type + 1;
    bool valid = true;
    bool tracked = true;
    if (type >= FirstHandNodeType) {
        valid = EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_NODE_POSE_VALID)(node) != 0;
        tracked = EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_NODE_TRACKED)(node) != 0;
    }
    VRVendorPose pose{};
    EntryAt<VRVendorNodePoseEntry>(VR_VENDOR_NODE_POSE)(&pose, node);
    out->rotation[3] = 1.0f;
    if (!tracked)
        return 1;
    out->rotation[0] = -pose.rotation[0];
    out->rotation[1] = -pose.rotation[1];
    out->rotation[2] = pose.rotation[2];
    out->rotation[3] = pose.rotation[3];
    if (valid) {
        out->position[0] = pose.position[0];
        out->position[1] = pose.position[1];
        out->position[2] = -pose.position[2];
    }
    return 1;
}

void ControllerPoll(VRControllerSlot* slots, int32_t slotCount)
{
    if (state == nullptr)
        return;
    VRVendorControllerState remote{};
    VRVendorControllerState hands{};
    EntryAt<VRVendorControllerStateEntry>(VR_VENDOR_CONTROLLER_STATE)(&remote, VR_VENDOR_CONTROLLERS_REMOTE);
    EntryAt<VRVendorControllerStateEntry>(VR_VENDOR_CONTROLLER_STATE)(&hands, VR_VENDOR_CONTROLLERS_HANDS);
    PluginDeviceControllers::Fill(remote, hands, slots, slotCount);
}

// ---- Eye textures, occlusion, queries, splash ------------------------------------------------

void EyeTextureCreated(int32_t eye, int32_t setIndex, int32_t, int32_t backEndValue, int32_t width, int32_t height,
                       int32_t format, int32_t arrayFlag, int32_t, void* nativeHandle)
{
    if (state != nullptr)
        EntryAt<VRVendorEyeTextureCreatedEntry>(VR_VENDOR_EYE_TEXTURE_CREATED)(eye, setIndex, nativeHandle, width,
                                                                                height, format, arrayFlag,
                                                                                backEndValue);
}

int32_t EyeTextureReleased(int32_t eye, int32_t, int32_t setIndex)
{
    return state != nullptr ? EntryAt<VRVendorEyeTextureReleasedEntry>(VR_VENDOR_EYE_TEXTURE_RELEASED)(eye, setIndex)
                            : 0;
}

// The library's counts are not trusted: a mesh with a negative or absurd count, missing arrays
// or an index past its points draws nothing, reported once for the device.
void OcclusionMesh(int32_t eye, const float** outVertices, const int32_t** outIndices, int32_t* outCount)
{
    *outVertices = nullptr;
    *outIndices = nullptr;
    *outCount = 0;
    if (state == nullptr)
        return;
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t count = 0;
    const int32_t points =
        EntryAt<VRVendorOcclusionMeshEntry>(VR_VENDOR_OCCLUSION_MESH)(eye, &vertices, &indices, &count);
    if (count == 0)
        return;
    bool sound = count > 0 && count <= MaximumOcclusionIndices && vertices != nullptr && indices != nullptr;
    for (int32_t index = 0; sound && index < count; ++index)
        sound = indices[index] >= 0 && indices[index] < points;
    if (!sound) {
        if (state->occlusionReported == 0)
            ReportAt(FormatString("The VR vendor library gave an occlusion mesh of %d indices over %d points; the "
                                  "eyes are not masked",
                                  count, points)
                         .c_str(),
                     ReportMode::Warning);
        state->occlusionReported = 1;
        return;
    }
    *outVertices = vertices;
    *outIndices = indices;
    *outCount = count;
}

int32_t IdleQuery() { return state != nullptr && EntryAt<VRVendorIntEntry>(VR_VENDOR_NOT_IDLE)() != 1 ? 1 : 0; }

int32_t KeepFocusQuery() { return state != nullptr ? EntryAt<VRVendorIntEntry>(VR_VENDOR_KEEPS_FOCUS)() : 0; }

int32_t RestartQuery() { return state != nullptr ? EntryAt<VRVendorIntEntry>(VR_VENDOR_WANTS_RESTART)() : 0; }

// texture: the splash texture's native handle. position: x, y, z; size: width, height (the layer
// is flat, so its third extent is 1).
int32_t PlaceSplash(void* texture, const float* position, const float* size)
{
    if (state == nullptr || state->entries.entry[VR_VENDOR_SPLASH_LAYER] == nullptr)
        return 0;
    const float eye[6] = {position[0], position[1], -position[2], size[0], size[1], 1.0f};
    float values[VR_VENDOR_SPLASH_SHOW_VALUES] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(values + 6, eye, sizeof(eye));
    values[16] = 1.0f;
    std::memcpy(values + 17, eye, sizeof(eye));
    EntryAt<VRVendorSplashLayerEntry>(VR_VENDOR_SPLASH_LAYER)(VR_VENDOR_SPLASH_LAYER_SHOWN, texture,
                                                             VR_VENDOR_SPLASH_SHOW_VALUES, values);
    return 1;
}

void RemoveSplash()
{
    if (state == nullptr || state->entries.entry[VR_VENDOR_SPLASH_LAYER] == nullptr)
        return;
    const float values[VR_VENDOR_SPLASH_REMOVE_VALUES] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                          0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EntryAt<VRVendorSplashLayerEntry>(VR_VENDOR_SPLASH_LAYER)(VR_VENDOR_SPLASH_LAYER_REMOVED, nullptr,
                                                             VR_VENDOR_SPLASH_REMOVE_VALUES, values);
}

void FillTable(VRDeviceInterface& table)
{
    table.suppliesFieldOfView = 1;
    table.stereoMode = 2;
    table.graphicsFlushMode = 1;
    table.tracking = 1;
    table.flag151 = 1;
    table.useAspect = 1;
    table.flag153 = 1;
    table.mirrorMode = state->graphicsCode2 != 0 ? 0 : 1;
    table.nativePointer = EntryAt<VRVendorPointerOfIntEntry>(VR_VENDOR_NATIVE_POINTER)(1);
    table.event = &OnEvent;
    table.graphicsEvent = &OnGraphicsEvent;
    table.nodePose = &NodePose;
    table.deviceInfo = &DeviceInfo;
    table.eyeTextureCreated = &EyeTextureCreated;
    table.eyeTextureReleased = &EyeTextureReleased;
    table.occlusionMesh = &OcclusionMesh;
    table.idleQuery = &IdleQuery;
    table.keepFocusQuery = &KeepFocusQuery;
    table.placeSplash = &PlaceSplash;
    table.removeSplash = &RemoveSplash;
    table.controllerPoll = &ControllerPoll;
    table.restartQuery = &RestartQuery;
}

// The library's start after it loaded: initialise, both scales, the graphics step. A refusal
// after initialise succeeded shuts the library down again before the device goes.
bool StartLibrary(int32_t code)
{
    const char* refused = nullptr;
    if (EntryAt<VRVendorInitialiseEntry>(VR_VENDOR_INITIALISE)(code, &LogFromLibrary) != 1) {
        refused = "initialise";
    } else {
        state->eyeTextureScale = EyeTextureScaleWithinLimits(state->eyeTextureScale);
        state->viewportScale = ViewportScaleWithinLimits(state->viewportScale);
        if (!SendEyeTextureScale())
            refused = "take the eye texture scale";
        else if (!SendViewportScale())
            refused = "take the viewport scale";
        else if (EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_INITIALISE_GRAPHICS)(code != 1 ? 1 : 0) != 1)
            refused = "start its graphics";
        if (refused != nullptr)
            EntryAt<VRVendorVoidEntry>(VR_VENDOR_SHUTDOWN)();
    }
    if (refused == nullptr)
        return true;
    ReportAt(FormatString("The VR vendor library failed to %s", refused).c_str(), ReportMode::Warning);
    return false;
}

}  // namespace

namespace PluginDevice {

int32_t GraphicsCode(int32_t deviceKind)
{
    // The library's codes of the other kinds have no names in its header.
    switch (deviceKind) {
    case 1: return 3;
    case 2: return 5;
    case int32_t(GraphicsDeviceType::OpenGLFamilyLevel1):
    case int32_t(GraphicsDeviceType::OpenGLFamilyLevel2): return VR_VENDOR_GRAPHICS_OPENGL;
    case int32_t(GraphicsDeviceType::OpenGLCore): return VR_VENDOR_GRAPHICS_OPENGL_CORE;
    case 18: return 6;
    default: return VR_VENDOR_GRAPHICS_NONE;
    }
}

int32_t Initialise(VRDeviceInterface* deviceInterface)
{
    const GraphicsDevice* device = GetRealGraphicsDevice();
    if (state == nullptr)
        state = NewLabelled<PluginDeviceState>(Label87);
    state->deviceInterface = deviceInterface;
    state->graphicsKind = device != nullptr ? int32_t(device->GetDeviceType()) : 0;
    const int32_t code = GraphicsCode(state->graphicsKind);
    state->graphicsCode2 = code == VR_VENDOR_GRAPHICS_OPENGL ? 1 : 0;
    if (!LoadLibrary(state->entries, VRSettings::PluginLibraryLibrary)) {
        FreeState();
        return 0;
    }
    if (code == VR_VENDOR_GRAPHICS_OPENGL)
        EntryAt<VRVendorIntEntry>(VR_VENDOR_IS_AVAILABLE)();
    if (code == VR_VENDOR_GRAPHICS_NONE) {
        ReportAt(FormatString("The VR device '%s' does not run on graphics device kind %d",
                              VRSettings::PluginLibraryName, state->graphicsKind)
                     .c_str(),
                 ReportMode::Warning);
        FreeState();
        return 0;
    }
    if (!StartLibrary(code)) {
        FreeState();
        return 0;
    }
    FillTable(*deviceInterface);
    Frame(0);
    RefreshFieldOfView(*deviceInterface);
    return 1;
}

int32_t IsPresent()
{
    if (state == nullptr || state->entries.loaded == 0)
        return 0;
    if (state->graphicsCode2 != 0)
        return 1;
    if (EntryAt<VRVendorIntEntry>(VR_VENDOR_USES_SECOND_AVAILABILITY)() == 1)
        return EntryAt<VRVendorIntOfIntEntry>(VR_VENDOR_SECOND_AVAILABILITY)(VR_VENDOR_SECOND_AVAILABILITY_ARGUMENT) ==
                       1
                   ? 1
                   : 0;
    return EntryAt<VRVendorIntEntry>(VR_VENDOR_IS_AVAILABLE)() == 1 ? 1 : 0;
}

// A running device answers with the entries it bound; before one runs, the library is checked
// and bound for this answer alone.
const void* AdapterQuery()
{
    PluginDeviceEntries own{};
    PluginDeviceEntries& entries = state != nullptr && state->entries.loaded != 0 ? state->entries : own;
    if (!LoadLibrary(entries, VRSettings::PluginLibraryLibrary) ||
        EntryAt<VRVendorIntEntry>(entries, VR_VENDOR_IS_AVAILABLE)() == 0)
        return nullptr;
    return EntryAt<VRVendorPointerEntry>(entries, VR_VENDOR_ADAPTER_IDENTIFIER)();
}

const void* AudioOutputId()
{
    return state != nullptr ? EntryAt<VRVendorPointerEntry>(VR_VENDOR_AUDIO_OUTPUT_ID)() : nullptr;
}

const void* AudioInputId()
{
    return state != nullptr ? EntryAt<VRVendorPointerEntry>(VR_VENDOR_AUDIO_INPUT_ID)() : nullptr;
}

}  // namespace PluginDevice
