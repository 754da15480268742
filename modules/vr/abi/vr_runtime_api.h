#ifndef ENGINE_VR_RUNTIME_API_H
#define ENGINE_VR_RUNTIME_API_H
/* What the engine calls in a VR runtime library: six plain exports and, through them, the
 * system and compositor tables of function pointers. Each table is an array of entry points at
 * fixed slot numbers; a slot the engine does not call is still present, so a runtime built
 * against these headers keeps every used slot in its place. Records crossing to the runtime use
 * fixed-width fields only. */

#include <stdint.h>

#include "modules/vr/abi/vr_abi_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VR_RUNTIME_INIT_EXPORT "VRRuntimeInit"
#define VR_RUNTIME_SHUTDOWN_EXPORT "VRRuntimeShutdown"
#define VR_RUNTIME_IS_HEADSET_PRESENT_EXPORT "VRRuntimeIsHeadsetPresent"
#define VR_RUNTIME_GET_INTERFACE_EXPORT "VRRuntimeGetInterface"
#define VR_RUNTIME_ERROR_DESCRIPTION_EXPORT "VRRuntimeErrorDescription"
#define VR_RUNTIME_ERROR_SYMBOL_EXPORT "VRRuntimeErrorSymbol"

#define VR_RUNTIME_SYSTEM_VERSION "VRRuntimeSystem_001"
#define VR_RUNTIME_OPTIONAL_VERSION "VRRuntimeChaperone_001"
#define VR_RUNTIME_COMPOSITOR_VERSION "VRRuntimeCompositor_001"

#define VR_RUNTIME_APPLICATION_SCENE 1
#define VR_RUNTIME_POSE_COUNT 16
#define VR_RUNTIME_HEADSET 0
#define VR_RUNTIME_RESULT_RUNNING 200
#define VR_RUNTIME_RESULT_OUT_OF_RANGE 201
#define VR_RUNTIME_CLASS_CONTROLLER 2
#define VR_RUNTIME_ROLE_LEFT 1
#define VR_RUNTIME_ROLE_RIGHT 2
#define VR_RUNTIME_CONTROLLER_AXES 5
#define VR_RUNTIME_SYSTEM_SLOTS 33
#define VR_RUNTIME_COMPOSITOR_SLOTS 27

typedef struct VRRuntimeMatrix34 {
    float m[3][4]; /* row-major, right-handed */
} VRRuntimeMatrix34;

typedef struct VRRuntimePose {
    VRRuntimeMatrix34 deviceToAbsolute;
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    uint8_t poseValid;
    uint8_t deviceConnected;
    uint8_t spare[2];
} VRRuntimePose;

typedef struct VRRuntimeHiddenAreaMesh {
    const float* vertices; /* 2D points, three per triangle */
    int32_t triangleCount;
    uint32_t reserved;
} VRRuntimeHiddenAreaMesh;

typedef struct VRRuntimeControllerState {
    uint32_t packetNumber;
    uint32_t reserved;
    uint64_t buttonPressed;
    uint64_t buttonTouched;
    float axes[VR_RUNTIME_CONTROLLER_AXES][2];
} VRRuntimeControllerState;

typedef struct VRRuntimeTexture {
    uint64_t handle; /* a GL texture name, or 0 */
    int32_t type;    /* 1 OpenGL */
    int32_t colourSpace;
} VRRuntimeTexture;

typedef struct VRRuntimeBounds {
    float uMin, vMin, uMax, vMax;
} VRRuntimeBounds;

typedef struct VRRuntimeFrameTiming {
    uint32_t size; /* 176 */
    uint32_t framesSinceSubmit;
    uint64_t frameIndex;
    uint64_t presentCount;
    float compositorMilliseconds;
    float values[37];
} VRRuntimeFrameTiming;

typedef void (*VRRuntimeSlot)(void);

typedef struct VRRuntimeSystem {
    void (*recommendedRenderTargetSize)(uint32_t* width, uint32_t* height);      /* 0 */
    VRRuntimeSlot slot1;
    void (*projectionRaw)(int32_t eye, float* left, float* right, float* top, float* bottom); /* 2 */
    VRRuntimeSlot slot3;
    void (*eyeToHeadTransform)(int32_t eye, VRRuntimeMatrix34* out);             /* 4 */
    VRRuntimeSlot slot5, slot6;
    void (*outputAdapterIndex)(int32_t* index);                                   /* 7 */
    VRRuntimeSlot slot8, slot9, slot10;
    void (*resetSeatedZeroPose)(void);                                            /* 11 */
    VRRuntimeSlot slot12, slot13, slot14, slot15, slot16, slot17;
    int32_t (*controllerRole)(uint32_t device);                                   /* 18 */
    int32_t (*deviceClass)(uint32_t device);                                      /* 19 */
    int32_t (*isDeviceConnected)(uint32_t device);                                /* 20 */
    VRRuntimeSlot slot21;
    float (*floatProperty)(uint32_t device, int32_t property, int32_t* error);    /* 22 */
    int32_t (*int32Property)(uint32_t device, int32_t property, int32_t* error);  /* 23 */
    VRRuntimeSlot slot24, slot25;
    uint32_t (*stringProperty)(uint32_t device, int32_t property, char* buffer, uint32_t bufferSize,
                               int32_t* error);                                   /* 26 */
    VRRuntimeSlot slot27, slot28, slot29, slot30;
    void (*hiddenAreaMesh)(int32_t eye, VRRuntimeHiddenAreaMesh* out);           /* 31 */
    int32_t (*controllerState)(uint32_t device, VRRuntimeControllerState* out);  /* 32 */
} VRRuntimeSystem;

typedef struct VRRuntimeCompositor {
    VRRuntimeSlot slot0;
    int32_t (*trackingSpace)(void);                                               /* 1: 0 seated */
    int32_t (*waitGetPoses)(VRRuntimePose* renderPoses, uint32_t renderCount, VRRuntimePose* gamePoses,
                            uint32_t gameCount);                                  /* 2 */
    VRRuntimeSlot slot3, slot4;
    int32_t (*submit)(int32_t eye, const VRRuntimeTexture* texture, const VRRuntimeBounds* bounds,
                      int32_t flags);                                             /* 5 */
    VRRuntimeSlot slot6, slot7;
    int32_t (*frameTiming)(VRRuntimeFrameTiming* out, uint32_t framesAgo);       /* 8 */
    VRRuntimeSlot slot9, slot10, slot11, slot12, slot13, slot14, slot15, slot16, slot17, slot18, slot19,
        slot20, slot21, slot22, slot23, slot24, slot25;
    int32_t (*lowResourcesHint)(void);                                            /* 26 */
} VRRuntimeCompositor;

/* The six exports. Init answers the system table, or null with *error set. */
typedef VRRuntimeSystem* (*VRRuntimeInitEntry)(int32_t* error, int32_t applicationType);
typedef void (*VRRuntimeShutdownEntry)(void);
typedef int32_t (*VRRuntimeIsHeadsetPresentEntry)(void);
typedef void* (*VRRuntimeGetInterfaceEntry)(const char* version, int32_t* error);
typedef const char* (*VRRuntimeErrorTextEntry)(int32_t error);

VR_ABI_OFFSET(VRRuntimePose, velocity, 48);
VR_ABI_OFFSET(VRRuntimePose, trackingResult, 72);
VR_ABI_OFFSET(VRRuntimePose, poseValid, 76);
VR_ABI_OFFSET(VRRuntimePose, deviceConnected, 77);
VR_ABI_ASSERT(sizeof(VRRuntimePose) == 80, "VRRuntimePose is 80 bytes");
VR_ABI_OFFSET(VRRuntimeHiddenAreaMesh, triangleCount, 8);
VR_ABI_OFFSET(VRRuntimeControllerState, buttonPressed, 8);
VR_ABI_OFFSET(VRRuntimeControllerState, buttonTouched, 16);
VR_ABI_OFFSET(VRRuntimeControllerState, axes, 24);
VR_ABI_ASSERT(sizeof(VRRuntimeControllerState) == 64, "VRRuntimeControllerState is 64 bytes");
VR_ABI_OFFSET(VRRuntimeTexture, type, 8);
VR_ABI_ASSERT(sizeof(VRRuntimeTexture) == 16, "VRRuntimeTexture is 16 bytes");
VR_ABI_ASSERT(sizeof(VRRuntimeFrameTiming) == 176, "VRRuntimeFrameTiming is 176 bytes");
VR_ABI_OFFSET(VRRuntimeSystem, projectionRaw, 2 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, eyeToHeadTransform, 4 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, outputAdapterIndex, 7 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, resetSeatedZeroPose, 11 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, controllerRole, 18 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, deviceClass, 19 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, isDeviceConnected, 20 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, floatProperty, 22 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, int32Property, 23 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, stringProperty, 26 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, hiddenAreaMesh, 31 * 8);
VR_ABI_OFFSET(VRRuntimeSystem, controllerState, 32 * 8);
VR_ABI_ASSERT(sizeof(VRRuntimeSystem) == VR_RUNTIME_SYSTEM_SLOTS * 8, "the system table has 33 slots");
VR_ABI_OFFSET(VRRuntimeCompositor, trackingSpace, 1 * 8);
VR_ABI_OFFSET(VRRuntimeCompositor, waitGetPoses, 2 * 8);
VR_ABI_OFFSET(VRRuntimeCompositor, submit, 5 * 8);
VR_ABI_OFFSET(VRRuntimeCompositor, frameTiming, 8 * 8);
VR_ABI_OFFSET(VRRuntimeCompositor, lowResourcesHint, 26 * 8);
VR_ABI_ASSERT(sizeof(VRRuntimeCompositor) == VR_RUNTIME_COMPOSITOR_SLOTS * 8, "the compositor table has 27 slots");

#ifdef __cplusplus
}
#endif

#endif
