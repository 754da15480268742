#ifndef ENGINE_FAKE_VR_RUNTIME_CONTROLS_H
#define ENGINE_FAKE_VR_RUNTIME_CONTROLS_H
/* The test controls the fake VR runtime exports beside the runtime's six entries. Tests look
 * them up by name in the library the engine loaded, so that they steer the very copy the engine
 * talks to. */

#include <stdint.h>

#include "modules/vr/abi/vr_runtime_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Everything back to a present, tracked headset at the origin with no controllers. */
typedef void (*FakeVRRuntimeResetControl)(void);
/* Both the render and the game pose of a device. */
typedef void (*FakeVRRuntimeSetPoseControl)(uint32_t device, const VRRuntimePose* pose);
typedef void (*FakeVRRuntimeSetDeviceControl)(uint32_t device, int32_t deviceClass, int32_t role);
typedef void (*FakeVRRuntimeSetAxisControl)(uint32_t device, int32_t axis, int32_t type, float x, float y);
typedef void (*FakeVRRuntimeSetButtonsControl)(uint32_t device, uint64_t pressed, uint64_t touched);
typedef void (*FakeVRRuntimeSetIntControl)(int32_t value);
typedef void (*FakeVRRuntimeSetFloatControl)(float value);
/* 0 × 0: the runtime has no recommended size. */
typedef void (*FakeVRRuntimeSetSizeControl)(uint32_t width, uint32_t height);
typedef void (*FakeVRRuntimeSetProjectionControl)(int32_t eye, float left, float right, float top, float bottom);
typedef void (*FakeVRRuntimeSetEyeToHeadControl)(int32_t eye, const VRRuntimeMatrix34* transform);
/* The count is reported as given; the vertices hold min(count, 64) triangles. */
typedef void (*FakeVRRuntimeSetHiddenAreaControl)(int32_t eye, int32_t triangleCount);
typedef int32_t (*FakeVRRuntimeCountControl)(void);
typedef int32_t (*FakeVRRuntimeSubmitAtControl)(int32_t index, int32_t* eye, VRRuntimeTexture* texture,
                                                VRRuntimeBounds* bounds);
/* The name of the index-th runtime call ("init", "shutdown", "get-interface", "reset-seated",
 * "wait-poses", "submit"), or null past the end. */
typedef const char* (*FakeVRRuntimeEventAtControl)(int32_t index);

#define FAKE_VR_RUNTIME_RESET "FakeVRRuntimeReset"
#define FAKE_VR_RUNTIME_SET_POSE "FakeVRRuntimeSetPose"
#define FAKE_VR_RUNTIME_SET_DEVICE "FakeVRRuntimeSetDevice"
#define FAKE_VR_RUNTIME_SET_AXIS "FakeVRRuntimeSetAxis"
#define FAKE_VR_RUNTIME_SET_BUTTONS "FakeVRRuntimeSetButtons"
#define FAKE_VR_RUNTIME_SET_LOW_RESOURCES "FakeVRRuntimeSetLowResources"
#define FAKE_VR_RUNTIME_SET_HEADSET_PRESENT "FakeVRRuntimeSetHeadsetPresent"
#define FAKE_VR_RUNTIME_SET_INIT_ERROR "FakeVRRuntimeSetInitError"
#define FAKE_VR_RUNTIME_SET_REFRESH_RATE "FakeVRRuntimeSetRefreshRate"
#define FAKE_VR_RUNTIME_SET_RECOMMENDED_SIZE "FakeVRRuntimeSetRecommendedSize"
#define FAKE_VR_RUNTIME_SET_PROJECTION "FakeVRRuntimeSetProjection"
#define FAKE_VR_RUNTIME_SET_EYE_TO_HEAD "FakeVRRuntimeSetEyeToHead"
#define FAKE_VR_RUNTIME_SET_HIDDEN_AREA "FakeVRRuntimeSetHiddenArea"
#define FAKE_VR_RUNTIME_SUBMIT_COUNT "FakeVRRuntimeSubmitCount"
#define FAKE_VR_RUNTIME_SUBMIT_AT "FakeVRRuntimeSubmitAt"
#define FAKE_VR_RUNTIME_EVENT_COUNT "FakeVRRuntimeEventCount"
#define FAKE_VR_RUNTIME_EVENT_AT "FakeVRRuntimeEventAt"

#ifdef __cplusplus
}
#endif

#endif
