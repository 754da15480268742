#ifndef ENGINE_VR_VENDOR_API_H
#define ENGINE_VR_VENDOR_API_H
/* What the engine calls in a headset vendor's library: 58 required exports and one optional
 * one, bound by name into a table of 59 entry points at fixed slot numbers. The engine calls
 * only some of them; the others must still be exported, so that a library built against this
 * header keeps every slot the engine may come to use. Records crossing to the library use
 * fixed-width fields only; native handles are pointer-sized. */

#include <stdint.h>

#include "modules/vr/abi/vr_abi_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VR_VENDOR_ENTRY_COUNT 59
#define VR_VENDOR_REQUIRED_COUNT 58

/* The slots of the entry table. Slots without a name of their own are bound but not called. */
enum VRVendorEntry {
    VR_VENDOR_IS_AVAILABLE = 0,
    VR_VENDOR_USES_SECOND_AVAILABILITY = 1,
    VR_VENDOR_INITIALISE = 2,
    VR_VENDOR_SHUTDOWN = 3,
    VR_VENDOR_NATIVE_POINTER = 6,
    VR_VENDOR_ADAPTER_IDENTIFIER = 7,
    VR_VENDOR_AUDIO_OUTPUT_ID = 8,
    VR_VENDOR_AUDIO_INPUT_ID = 9,
    VR_VENDOR_GRAPHICS_QUERY = 10,
    VR_VENDOR_GRAPHICS_QUERY_VALUE = 11,
    VR_VENDOR_EYE_TEXTURE_CREATED = 12,
    VR_VENDOR_EYE_TEXTURE_RELEASED = 13,
    VR_VENDOR_EYE_TEXTURE_SIZE = 14,
    VR_VENDOR_TEXTURE_SET_COUNT = 15,
    VR_VENDOR_INITIALISE_GRAPHICS = 17,
    VR_VENDOR_SET_EYE_TEXTURE_SCALE = 21,
    VR_VENDOR_SET_VIEWPORT_SCALE = 23,
    VR_VENDOR_OCCLUSION_MESH = 24,
    VR_VENDOR_RENDERED_AREA = 27,
    VR_VENDOR_FRAME_EVENT = 28,
    VR_VENDOR_FIRST_EYE_FRAME = 29,
    VR_VENDOR_END_EYE = 30,
    VR_VENDOR_PRE_RENDER = 31,
    VR_VENDOR_RECENTER = 41,
    VR_VENDOR_SECOND_AVAILABILITY = 42,
    VR_VENDOR_NODE_TRACKED = 43,
    VR_VENDOR_NODE_POSE_VALID = 44,
    VR_VENDOR_NODE_POSE = 45,
    VR_VENDOR_FIELD_OF_VIEW = 48,
    VR_VENDOR_MODEL_NAME = 49,
    VR_VENDOR_NOT_IDLE = 52,
    VR_VENDOR_KEEPS_FOCUS = 53,
    VR_VENDOR_WANTS_RESTART = 55,
    VR_VENDOR_CONTROLLER_STATE = 56,
    VR_VENDOR_SPLASH_LAYER = 58
};

/* The graphics API codes the initialise entry takes. */
#define VR_VENDOR_GRAPHICS_NONE 0
#define VR_VENDOR_GRAPHICS_OPENGL_CORE 1
#define VR_VENDOR_GRAPHICS_OPENGL 2
/* Argument of the second availability test. */
#define VR_VENDOR_SECOND_AVAILABILITY_ARGUMENT 9
/* Controller state kinds and the presence bits they set. */
#define VR_VENDOR_CONTROLLERS_HANDS 3
#define VR_VENDOR_CONTROLLERS_REMOTE 4
#define VR_VENDOR_PRESENT_FIRST_HAND 0x1u
#define VR_VENDOR_PRESENT_SECOND_HAND 0x2u
#define VR_VENDOR_PRESENT_REMOTE 0x4u
/* Splash layer ids: shown, removed. */
#define VR_VENDOR_SPLASH_LAYER_SHOWN 0x40000001u
#define VR_VENDOR_SPLASH_LAYER_REMOVED 0x40000000u
#define VR_VENDOR_SPLASH_SHOW_VALUES 23
#define VR_VENDOR_SPLASH_REMOVE_VALUES 13

/* A node's pose, right-handed. */
typedef struct VRVendorPose {
    float rotation[4]; /* x, y, z, w */
    float position[3];
} VRVendorPose;

/* A controller state (48 bytes). For the hands, word A holds touch bits; for the remote, its
 * buttons. */
typedef struct VRVendorControllerState {
    uint32_t presence;
    uint32_t wordA;
    uint32_t buttons;
    uint32_t triggers;
    float values[8]; /* the state's floats at byte offsets 16, 20, ... 44 */
} VRVendorControllerState;

/* The rendered part of the eye texture, in pixels, and the texture's width. */
typedef struct VRVendorRenderedArea {
    int32_t x, y, width, height, textureWidth;
} VRVendorRenderedArea;

typedef void (*VRVendorLogCallback)(int32_t level, const char* text);

typedef int32_t (*VRVendorIntEntry)(void);
typedef int32_t (*VRVendorIntOfIntEntry)(int32_t value);
typedef int32_t (*VRVendorIntOfFloatEntry)(float value);
typedef void (*VRVendorVoidEntry)(void);
typedef void (*VRVendorVoidOfIntEntry)(int32_t value);
typedef const void* (*VRVendorPointerEntry)(void);
typedef void* (*VRVendorPointerOfIntEntry)(int32_t flag);
typedef const char* (*VRVendorTextEntry)(void);
typedef int32_t (*VRVendorInitialiseEntry)(int32_t graphicsCode, VRVendorLogCallback log);
typedef int32_t (*VRVendorEyeTextureCreatedEntry)(int32_t eye, int32_t setIndex, void* nativeHandle, int32_t width,
                                                 int32_t height, int32_t format, int32_t arrayFlag,
                                                 int32_t extraValue);
typedef int32_t (*VRVendorEyeTextureReleasedEntry)(int32_t eye, int32_t setIndex);
/* Low 32 bits: width; high 32 bits: height. */
typedef uint64_t (*VRVendorEyeTextureSizeEntry)(int32_t zero);
/* Returns the number of 2D points (x, y pairs) behind *outVertices; *outCount indices. */
typedef int32_t (*VRVendorOcclusionMeshEntry)(int32_t eye, const float** outVertices, const int32_t** outIndices,
                                             int32_t* outCount);
typedef int32_t (*VRVendorRenderedAreaEntry)(int32_t zero, VRVendorRenderedArea* out);
typedef VRVendorPose* (*VRVendorNodePoseEntry)(VRVendorPose* out, int32_t node);
/* out[2] and out[3]: the horizontal and vertical field of view, radians. */
typedef float* (*VRVendorFieldOfViewEntry)(float* out, int32_t zero);
typedef VRVendorControllerState* (*VRVendorControllerStateEntry)(VRVendorControllerState* out, int32_t kind);
/* Shows (VR_VENDOR_SPLASH_SHOW_VALUES values) or removes (VR_VENDOR_SPLASH_REMOVE_VALUES) the
 * splash layer; the values follow the layer id and the texture's native handle. */
typedef int32_t (*VRVendorSplashLayerEntry)(uint32_t layerId, void* nativeHandle, int32_t valueCount,
                                           const float* values);

/* The bound entries: slot numbers index entry. loaded is set once every required name bound. */
typedef struct PluginDeviceEntries {
    void* entry[VR_VENDOR_ENTRY_COUNT];
    uint8_t loaded;
} PluginDeviceEntries;

/* The export names, in binding order, with the slot each binds to: the first 46 to slots 0 to
 * 45, then slot 56, slots 46 to 55 and slot 57. */
#define VR_VENDOR_REQUIRED_EXPORTS(X)                  \
    X(0, "VendorVRIsAvailable")                        \
    X(1, "VendorVRUsesSecondAvailability")             \
    X(2, "VendorVRInitialise")                         \
    X(3, "VendorVRShutdown")                           \
    X(4, "VendorVREntry04")                            \
    X(5, "VendorVREntry05")                            \
    X(6, "VendorVRNativePointer")                      \
    X(7, "VendorVRAdapterIdentifier")                  \
    X(8, "VendorVRAudioOutputId")                      \
    X(9, "VendorVRAudioInputId")                       \
    X(10, "VendorVRGraphicsQuery")                     \
    X(11, "VendorVRGraphicsQueryValue")                \
    X(12, "VendorVREyeTextureCreated")                 \
    X(13, "VendorVREyeTextureReleased")                \
    X(14, "VendorVREyeTextureSize")                    \
    X(15, "VendorVRTextureSetCount")                   \
    X(16, "VendorVREntry16")                           \
    X(17, "VendorVRInitialiseGraphics")                \
    X(18, "VendorVREntry18")                           \
    X(19, "VendorVREntry19")                           \
    X(20, "VendorVREntry20")                           \
    X(21, "VendorVRSetEyeTextureScale")                \
    X(22, "VendorVREntry22")                           \
    X(23, "VendorVRSetViewportScale")                  \
    X(24, "VendorVROcclusionMesh")                     \
    X(25, "VendorVREntry25")                           \
    X(26, "VendorVREntry26")                           \
    X(27, "VendorVRRenderedArea")                      \
    X(28, "VendorVRFrameEvent")                        \
    X(29, "VendorVRFirstEyeFrame")                     \
    X(30, "VendorVREndEye")                            \
    X(31, "VendorVRPreRender")                         \
    X(32, "VendorVREntry32")                           \
    X(33, "VendorVREntry33")                           \
    X(34, "VendorVREntry34")                           \
    X(35, "VendorVREntry35")                           \
    X(36, "VendorVREntry36")                           \
    X(37, "VendorVREntry37")                           \
    X(38, "VendorVREntry38")                           \
    X(39, "VendorVREntry39")                           \
    X(40, "VendorVREntry40")                           \
    X(41, "VendorVRRecenter")                          \
    X(42, "VendorVRSecondAvailability")                \
    X(43, "VendorVRNodeTracked")                       \
    X(44, "VendorVRNodePoseValid")                     \
    X(45, "VendorVRNodePose")                          \
    X(56, "VendorVRControllerState")                   \
    X(46, "VendorVREntry46")                           \
    X(47, "VendorVREntry47")                           \
    X(48, "VendorVRFieldOfView")                       \
    X(49, "VendorVRModelName")                         \
    X(50, "VendorVREntry50")                           \
    X(51, "VendorVREntry51")                           \
    X(52, "VendorVRNotIdle")                           \
    X(53, "VendorVRKeepsFocus")                        \
    X(54, "VendorVREntry54")                           \
    X(55, "VendorVRWantsRestart")                      \
    X(57, "VendorVREntry57")
/* Twenty characters; its absence is not an error. */
#define VR_VENDOR_OPTIONAL_EXPORT "VendorVRSplashLayers"

VR_ABI_ASSERT(sizeof(VRVendorPose) == 28, "VRVendorPose is 28 bytes");
VR_ABI_OFFSET(VRVendorControllerState, wordA, 4);
VR_ABI_OFFSET(VRVendorControllerState, buttons, 8);
VR_ABI_OFFSET(VRVendorControllerState, triggers, 12);
VR_ABI_OFFSET(VRVendorControllerState, values, 16);
VR_ABI_ASSERT(sizeof(VRVendorControllerState) == 48, "VRVendorControllerState is 48 bytes");
VR_ABI_ASSERT(sizeof(VRVendorRenderedArea) == 20, "VRVendorRenderedArea is 20 bytes");
VR_ABI_OFFSET(PluginDeviceEntries, loaded, 472);
VR_ABI_ASSERT(sizeof(PluginDeviceEntries) == 480, "PluginDeviceEntries is 59 pointers and the loaded byte");

#ifdef __cplusplus
}
#endif

#endif
