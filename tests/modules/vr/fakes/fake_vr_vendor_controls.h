#ifndef ENGINE_FAKE_VR_VENDOR_CONTROLS_H
#define ENGINE_FAKE_VR_VENDOR_CONTROLS_H
/* The test controls the fake VR vendor library exports beside the vendor entries. Tests look
 * them up by name in the library the engine loaded, so that they steer the very copy the engine
 * talks to. Every test loads a fresh copy, so each starts from the defaults: every int result 1,
 * a 1200 x 1300 eye texture, two texture sets, a field of view of 1.6 x 1.5 radians, nothing
 * tracked at the origin, no controllers, no rendered area (entry 27 answers 0). */

#include <stdint.h>

#include "modules/vr/abi/vr_vendor_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One call the engine made: the entry's slot and its arguments (the first four integers in
 * order, the float argument, the native handle). */
typedef struct FakeVRVendorCall {
    int32_t slot;
    int32_t arguments[4];
    float value;
    void* handle;
} FakeVRVendorCall;

/* What an int-returning entry of that slot answers. */
typedef void (*FakeVRVendorSetResultControl)(int32_t slot, int32_t result);
typedef void (*FakeVRVendorSetPoseControl)(int32_t node, const VRVendorPose* pose);
typedef void (*FakeVRVendorSetControllersControl)(int32_t kind, const VRVendorControllerState* state);
typedef void (*FakeVRVendorSetFieldOfViewControl)(float horizontal, float vertical);
typedef void (*FakeVRVendorSetEyeTextureSizeControl)(uint32_t width, uint32_t height);
typedef void (*FakeVRVendorSetRenderedAreaControl)(const VRVendorRenderedArea* area);
/* The occlusion mesh: that many points, count indices 0, 1, 2 ... (past the points when count
 * is larger). */
typedef void (*FakeVRVendorSetOcclusionMeshControl)(int32_t points, int32_t count);
typedef int32_t (*FakeVRVendorCallCountControl)(void);
/* Zero past the end. */
typedef int32_t (*FakeVRVendorCallAtControl)(int32_t index, FakeVRVendorCall* out);
/* The last splash-layer call's values (up to 23); its value count, or -1 before any call. */
typedef int32_t (*FakeVRVendorLastSplashControl)(uint32_t* layer, void** handle, float* values);

#define FAKE_VR_VENDOR_SET_RESULT "FakeVRVendorSetResult"
#define FAKE_VR_VENDOR_SET_POSE "FakeVRVendorSetPose"
#define FAKE_VR_VENDOR_SET_CONTROLLERS "FakeVRVendorSetControllers"
#define FAKE_VR_VENDOR_SET_FIELD_OF_VIEW "FakeVRVendorSetFieldOfView"
#define FAKE_VR_VENDOR_SET_EYE_TEXTURE_SIZE "FakeVRVendorSetEyeTextureSize"
#define FAKE_VR_VENDOR_SET_RENDERED_AREA "FakeVRVendorSetRenderedArea"
#define FAKE_VR_VENDOR_SET_OCCLUSION_MESH "FakeVRVendorSetOcclusionMesh"
#define FAKE_VR_VENDOR_CALL_COUNT "FakeVRVendorCallCount"
#define FAKE_VR_VENDOR_CALL_AT "FakeVRVendorCallAt"
#define FAKE_VR_VENDOR_LAST_SPLASH "FakeVRVendorLastSplash"

#ifdef __cplusplus
}
#endif

#endif
