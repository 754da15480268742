#ifndef ENGINE_VR_DEVICE_INTERFACE_H
#define ENGINE_VR_DEVICE_INTERFACE_H
/* VRDeviceInterface: the table a provider's initialise entry fills and through which the engine
 * talks to the headset. Fields 0 to 183 keep their 32-bit offsets; the native pointer and the
 * entry points are 8-byte fields from 184 on, so the table is 344 bytes on x86-64. The engine
 * zeroes it before the provider fills it. Entry points use the platform's C convention and take
 * no object pointer; null means absent. Booleans cross as int32_t, non-zero for true. */

#include <stdint.h>

#include "modules/vr/abi/vr_abi_assert.h"
#include "modules/vr/abi/vr_tracking_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Texture layout bits of textureLayouts. */
#define VR_LAYOUT_SEPARATE 1
#define VR_LAYOUT_DOUBLE_WIDE 2
#define VR_LAYOUT_ARRAY 4

typedef struct VRDeviceInterface VRDeviceInterface;

struct VRDeviceInterface {
    char modelName[64];
    float fieldOfView;          /* vertical, degrees */
    float aspect;               /* width / height of an eye */
    float fixedViewport[4];     /* x, y, width, height; used when useFixedViewport is set */
    float mirrorCrop[4];        /* the eye image the mirror shows when useMirrorCrop is set */
    float refreshRate;          /* frames per second */
    int32_t textureLayouts;     /* VR_LAYOUT_ bits the headset accepts */
    int32_t eyeTextureWidth;    /* 0: half the screen width */
    int32_t eyeTextureHeight;   /* 0: the screen height */
    int32_t colourFormat;       /* render-texture colour format */
    int32_t textureSetCount;    /* 0: the device uses no eye textures */
    uint8_t singleTexture;      /* set by the engine */
    uint8_t flipped;            /* eye images stored upside down */
    uint8_t depthFlag;
    uint8_t keepExactWidth;     /* without it double-wide textures widen to a multiple of 128 */
    int32_t mirrorMode;         /* 0 none, 1 left eye, 2 right eye, 3 both side by side */
    uint8_t suppliesFieldOfView;
    uint8_t reserved137[3];
    int32_t stereoMode;         /* 1 or 2: how render targets are handed over around the frame */
    int32_t graphicsFlushMode;  /* 1 or 2 */
    uint8_t enginePacesFrames;  /* clear: the device paces frames */
    uint8_t swapEyeOffsets;
    uint8_t tracking;           /* create the tracking object */
    uint8_t flag151;
    uint8_t useAspect;
    uint8_t flag153;
    uint8_t useFixedViewport;
    uint8_t useMirrorCrop;
    uint8_t pauseWhenIdle;
    uint8_t reserved157[3];
    float frameTimingValue;
    uint32_t reserved164;
    uint64_t frameTimingCounters[2];
    void* nativePointer;

    void (*event)(int32_t type, uint32_t value);
    int32_t (*graphicsEvent)(int32_t code, uint32_t data);
    int32_t (*nodePose)(int32_t index, VRNodeRecord* out);
    void (*deviceInfo)(VRDeviceInterface* deviceInterface);
    void (*eyeTextureCreated)(int32_t eye, int32_t setIndex, int32_t firstSetLayout, int32_t backEndValue,
                              int32_t width, int32_t height, int32_t format, int32_t arrayFlag, int32_t zero,
                              void* nativeHandle);
    /* Non-zero: the provider keeps the native resource. */
    int32_t (*eyeTextureReleased)(int32_t eye, int32_t sameEye, int32_t setIndex);
    /* Writes a column-major 4x4 matrix; zero: the engine computes the projection. */
    int32_t (*projection)(float* outMatrix, int32_t eye, float nearPlane, float farPlane);
    int32_t (*idleQuery)(void);
    int32_t (*keepFocusQuery)(void);
    void (*idleWait)(void);
    /* 2D points in 0..1 (x, y pairs) and triangle-list indices, valid until the next call. */
    void (*occlusionMesh)(int32_t eye, const float** outVertices, const int32_t** outIndices, int32_t* outCount);
    void (*occlusionDraw)(int32_t eye);
    void (*transformTracked)(int32_t instanceId, int32_t sameInstanceId, const float* position, const float* rotation);
    void (*nodesReset)(void);
    int32_t (*placeSplash)(void* texture, const float* position, const float* size);
    void (*removeSplash)(void);
    void (*controllerPoll)(VRControllerSlot* slots, int32_t slotCount);
    int32_t (*restartQuery)(void);
    void* reserved336;
};

VR_ABI_OFFSET(VRDeviceInterface, fieldOfView, 64);
VR_ABI_OFFSET(VRDeviceInterface, aspect, 68);
VR_ABI_OFFSET(VRDeviceInterface, fixedViewport, 72);
VR_ABI_OFFSET(VRDeviceInterface, mirrorCrop, 88);
VR_ABI_OFFSET(VRDeviceInterface, refreshRate, 104);
VR_ABI_OFFSET(VRDeviceInterface, textureLayouts, 108);
VR_ABI_OFFSET(VRDeviceInterface, eyeTextureWidth, 112);
VR_ABI_OFFSET(VRDeviceInterface, eyeTextureHeight, 116);
VR_ABI_OFFSET(VRDeviceInterface, colourFormat, 120);
VR_ABI_OFFSET(VRDeviceInterface, textureSetCount, 124);
VR_ABI_OFFSET(VRDeviceInterface, singleTexture, 128);
VR_ABI_OFFSET(VRDeviceInterface, flipped, 129);
VR_ABI_OFFSET(VRDeviceInterface, depthFlag, 130);
VR_ABI_OFFSET(VRDeviceInterface, keepExactWidth, 131);
VR_ABI_OFFSET(VRDeviceInterface, mirrorMode, 132);
VR_ABI_OFFSET(VRDeviceInterface, suppliesFieldOfView, 136);
VR_ABI_OFFSET(VRDeviceInterface, stereoMode, 140);
VR_ABI_OFFSET(VRDeviceInterface, graphicsFlushMode, 144);
VR_ABI_OFFSET(VRDeviceInterface, enginePacesFrames, 148);
VR_ABI_OFFSET(VRDeviceInterface, swapEyeOffsets, 149);
VR_ABI_OFFSET(VRDeviceInterface, tracking, 150);
VR_ABI_OFFSET(VRDeviceInterface, flag151, 151);
VR_ABI_OFFSET(VRDeviceInterface, useAspect, 152);
VR_ABI_OFFSET(VRDeviceInterface, flag153, 153);
VR_ABI_OFFSET(VRDeviceInterface, useFixedViewport, 154);
VR_ABI_OFFSET(VRDeviceInterface, useMirrorCrop, 155);
VR_ABI_OFFSET(VRDeviceInterface, pauseWhenIdle, 156);
VR_ABI_OFFSET(VRDeviceInterface, frameTimingValue, 160);
VR_ABI_OFFSET(VRDeviceInterface, frameTimingCounters, 168);
VR_ABI_OFFSET(VRDeviceInterface, nativePointer, 184);
VR_ABI_OFFSET(VRDeviceInterface, event, 192);
VR_ABI_OFFSET(VRDeviceInterface, graphicsEvent, 200);
VR_ABI_OFFSET(VRDeviceInterface, nodePose, 208);
VR_ABI_OFFSET(VRDeviceInterface, deviceInfo, 216);
VR_ABI_OFFSET(VRDeviceInterface, eyeTextureCreated, 224);
VR_ABI_OFFSET(VRDeviceInterface, eyeTextureReleased, 232);
VR_ABI_OFFSET(VRDeviceInterface, projection, 240);
VR_ABI_OFFSET(VRDeviceInterface, idleQuery, 248);
VR_ABI_OFFSET(VRDeviceInterface, keepFocusQuery, 256);
VR_ABI_OFFSET(VRDeviceInterface, idleWait, 264);
VR_ABI_OFFSET(VRDeviceInterface, occlusionMesh, 272);
VR_ABI_OFFSET(VRDeviceInterface, occlusionDraw, 280);
VR_ABI_OFFSET(VRDeviceInterface, transformTracked, 288);
VR_ABI_OFFSET(VRDeviceInterface, nodesReset, 296);
VR_ABI_OFFSET(VRDeviceInterface, placeSplash, 304);
VR_ABI_OFFSET(VRDeviceInterface, removeSplash, 312);
VR_ABI_OFFSET(VRDeviceInterface, controllerPoll, 320);
VR_ABI_OFFSET(VRDeviceInterface, restartQuery, 328);
VR_ABI_OFFSET(VRDeviceInterface, reserved336, 336);
VR_ABI_ASSERT(sizeof(VRDeviceInterface) == 344, "VRDeviceInterface is 344 bytes");

#ifdef __cplusplus
}
#endif

#endif
