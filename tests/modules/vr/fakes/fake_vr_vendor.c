/* A headset vendor's library for tests: the 58 required exports and the optional splash one,
 * and controls through which a test sets what the library reports and reads what the engine
 * called. Built three ways: whole, without the recenter export (a required one) and without the
 * splash export (the optional one). Single-threaded, like the tests that drive it. */

#include <stddef.h>
#include <string.h>

#include "tests/modules/vr/fakes/fake_vr_vendor_controls.h"

#define EXPORT __attribute__((visibility("default")))
#define HIDDEN __attribute__((visibility("hidden")))
#ifdef FAKE_VR_VENDOR_WITHOUT_RECENTER
#define RECENTER_EXPORT HIDDEN
#else
#define RECENTER_EXPORT EXPORT
#endif
#ifdef FAKE_VR_VENDOR_WITHOUT_SPLASH
#define SPLASH_EXPORT HIDDEN
#else
#define SPLASH_EXPORT EXPORT
#endif

#define LOG_CAPACITY 512
#define NODES 8
#define MESH_POINTS 64
#define MESH_INDICES 256

static struct FakeState {
    int32_t initialised;
    int32_t results[VR_VENDOR_ENTRY_COUNT];
    VRVendorPose poses[NODES];
    VRVendorControllerState controllers[2]; /* hands, remote */
    float fieldOfView[2];
    uint32_t eyeWidth, eyeHeight;
    VRVendorRenderedArea area;
    float meshPoints[MESH_POINTS * 2];
    int32_t meshIndices[MESH_INDICES];
    int32_t meshPointCount, meshIndexCount;
    uint8_t adapter[8];
    uint8_t audioOutput[16], audioInput[16];
    uint32_t splashLayer;
    void* splashHandle;
    int32_t splashCount;
    float splashValues[VR_VENDOR_SPLASH_SHOW_VALUES];
    FakeVRVendorCall calls[LOG_CAPACITY];
    int32_t callCount;
} fake;

static void Start(void)
{
    int32_t slot = 0;
    int32_t node = 0;
    if (fake.initialised)
        return;
    fake.initialised = 1;
    for (slot = 0; slot < VR_VENDOR_ENTRY_COUNT; ++slot)
        fake.results[slot] = 1;
    fake.results[VR_VENDOR_TEXTURE_SET_COUNT] = 2;
    fake.results[VR_VENDOR_RENDERED_AREA] = 0;
    fake.results[VR_VENDOR_USES_SECOND_AVAILABILITY] = 0;
    for (node = 0; node < NODES; ++node)
        fake.poses[node].rotation[3] = 1.0f;
    fake.fieldOfView[0] = 1.6f;
    fake.fieldOfView[1] = 1.5f;
    fake.eyeWidth = 1200;
    fake.eyeHeight = 1300;
    fake.adapter[0] = 0xAD;
    fake.audioOutput[0] = 0x0A;
    fake.audioInput[0] = 0x1A;
    fake.splashCount = -1;
}

static FakeVRVendorCall* Log(int32_t slot)
{
    static FakeVRVendorCall overflow;
    FakeVRVendorCall* call = fake.callCount < LOG_CAPACITY ? &fake.calls[fake.callCount++] : &overflow;
    memset(call, 0, sizeof(*call));
    call->slot = slot;
    return call;
}

static int32_t Answer(int32_t slot, int32_t argument)
{
    Start();
    Log(slot)->arguments[0] = argument;
    return fake.results[slot];
}

/* ---- Entries the engine calls ------------------------------------------------------------ */

EXPORT int32_t VendorVRIsAvailable(void) { return Answer(VR_VENDOR_IS_AVAILABLE, 0); }
EXPORT int32_t VendorVRUsesSecondAvailability(void) { return Answer(VR_VENDOR_USES_SECOND_AVAILABILITY, 0); }
EXPORT int32_t VendorVRInitialise(int32_t graphicsCode, VRVendorLogCallback log)
{
    if (log != NULL)
        log(0, "fake vendor library starting");
    return Answer(VR_VENDOR_INITIALISE, graphicsCode);
}
EXPORT void VendorVRShutdown(void) { Answer(VR_VENDOR_SHUTDOWN, 0); }
EXPORT void* VendorVRNativePointer(int32_t flag)
{
    Answer(VR_VENDOR_NATIVE_POINTER, flag);
    return &fake;
}
EXPORT const void* VendorVRAdapterIdentifier(void)
{
    Answer(VR_VENDOR_ADAPTER_IDENTIFIER, 0);
    return fake.adapter;
}
EXPORT const void* VendorVRAudioOutputId(void)
{
    Answer(VR_VENDOR_AUDIO_OUTPUT_ID, 0);
    return fake.audioOutput;
}
EXPORT const void* VendorVRAudioInputId(void)
{
    Answer(VR_VENDOR_AUDIO_INPUT_ID, 0);
    return fake.audioInput;
}
EXPORT int32_t VendorVRGraphicsQuery(void) { return Answer(VR_VENDOR_GRAPHICS_QUERY, 0); }
EXPORT int32_t VendorVRGraphicsQueryValue(int32_t value) { return Answer(VR_VENDOR_GRAPHICS_QUERY_VALUE, value); }
EXPORT int32_t VendorVREyeTextureCreated(int32_t eye, int32_t setIndex, void* nativeHandle, int32_t width,
                                         int32_t height, int32_t format, int32_t arrayFlag, int32_t extraValue)
{
    FakeVRVendorCall* call = NULL;
    Start();
    call = Log(VR_VENDOR_EYE_TEXTURE_CREATED);
    call->arguments[0] = eye;
    call->arguments[1] = setIndex;
    call->arguments[2] = width;
    call->arguments[3] = height;
    call->handle = nativeHandle;
    (void)format;
    (void)arrayFlag;
    (void)extraValue;
    return 1;
}
EXPORT int32_t VendorVREyeTextureReleased(int32_t eye, int32_t setIndex)
{
    FakeVRVendorCall* call = NULL;
    Start();
    call = Log(VR_VENDOR_EYE_TEXTURE_RELEASED);
    call->arguments[0] = eye;
    call->arguments[1] = setIndex;
    return 0;
}
EXPORT uint64_t VendorVREyeTextureSize(int32_t zero)
{
    Answer(VR_VENDOR_EYE_TEXTURE_SIZE, zero);
    return (uint64_t)fake.eyeWidth | ((uint64_t)fake.eyeHeight << 32);
}
EXPORT int32_t VendorVRTextureSetCount(void) { return Answer(VR_VENDOR_TEXTURE_SET_COUNT, 0); }
EXPORT int32_t VendorVRInitialiseGraphics(int32_t flag) { return Answer(VR_VENDOR_INITIALISE_GRAPHICS, flag); }
static int32_t AnswerFloat(int32_t slot, float value)
{
    Start();
    Log(slot)->value = value;
    return fake.results[slot];
}
EXPORT int32_t VendorVRSetEyeTextureScale(float scale) { return AnswerFloat(VR_VENDOR_SET_EYE_TEXTURE_SCALE, scale); }
EXPORT int32_t VendorVRSetViewportScale(float scale) { return AnswerFloat(VR_VENDOR_SET_VIEWPORT_SCALE, scale); }
EXPORT int32_t VendorVROcclusionMesh(int32_t eye, const float** outVertices, const int32_t** outIndices,
                                     int32_t* outCount)
{
    Answer(VR_VENDOR_OCCLUSION_MESH, eye);
    *outVertices = fake.meshPoints;
    *outIndices = fake.meshIndices;
    *outCount = fake.meshIndexCount;
    return fake.meshPointCount;
}
EXPORT int32_t VendorVRRenderedArea(int32_t zero, VRVendorRenderedArea* out)
{
    *out = fake.area;
    return Answer(VR_VENDOR_RENDERED_AREA, zero);
}
EXPORT void VendorVRFrameEvent(int32_t value) { Answer(VR_VENDOR_FRAME_EVENT, value); }
EXPORT int32_t VendorVRFirstEyeFrame(int32_t value) { return Answer(VR_VENDOR_FIRST_EYE_FRAME, value); }
EXPORT int32_t VendorVREndEye(int32_t value) { return Answer(VR_VENDOR_END_EYE, value); }
EXPORT int32_t VendorVRPreRender(int32_t value) { return Answer(VR_VENDOR_PRE_RENDER, value); }
RECENTER_EXPORT void VendorVRRecenter(int32_t zero) { Answer(VR_VENDOR_RECENTER, zero); }
EXPORT int32_t VendorVRSecondAvailability(int32_t value) { return Answer(VR_VENDOR_SECOND_AVAILABILITY, value); }
EXPORT int32_t VendorVRNodeTracked(int32_t node) { return Answer(VR_VENDOR_NODE_TRACKED, node); }
EXPORT int32_t VendorVRNodePoseValid(int32_t node) { return Answer(VR_VENDOR_NODE_POSE_VALID, node); }
EXPORT VRVendorPose* VendorVRNodePose(VRVendorPose* out, int32_t node)
{
    Answer(VR_VENDOR_NODE_POSE, node);
    if (node >= 0 && node < NODES)
        *out = fake.poses[node];
    return out;
}
EXPORT float* VendorVRFieldOfView(float* out, int32_t zero)
{
    Answer(VR_VENDOR_FIELD_OF_VIEW, zero);
    out[0] = out[1] = 0.0f;
    out[2] = fake.fieldOfView[0];
    out[3] = fake.fieldOfView[1];
    return out;
}
EXPORT const char* VendorVRModelName(void)
{
    Answer(VR_VENDOR_MODEL_NAME, 0);
    return "Fake Vendor Headset";
}
EXPORT int32_t VendorVRNotIdle(void) { return Answer(VR_VENDOR_NOT_IDLE, 0); }
EXPORT int32_t VendorVRKeepsFocus(void) { return Answer(VR_VENDOR_KEEPS_FOCUS, 0); }
EXPORT int32_t VendorVRWantsRestart(void) { return Answer(VR_VENDOR_WANTS_RESTART, 0); }
EXPORT VRVendorControllerState* VendorVRControllerState(VRVendorControllerState* out, int32_t kind)
{
    Answer(VR_VENDOR_CONTROLLER_STATE, kind);
    memset(out, 0, sizeof(*out));
    if (kind == VR_VENDOR_CONTROLLERS_HANDS)
        *out = fake.controllers[0];
    else if (kind == VR_VENDOR_CONTROLLERS_REMOTE)
        *out = fake.controllers[1];
    return out;
}
SPLASH_EXPORT int32_t VendorVRSplashLayers(uint32_t layerId, void* nativeHandle, int32_t valueCount,
                                           const float* values)
{
    int32_t index = 0;
    Answer(VR_VENDOR_SPLASH_LAYER, (int32_t)layerId);
    fake.splashLayer = layerId;
    fake.splashHandle = nativeHandle;
    fake.splashCount = valueCount;
    for (index = 0; index < valueCount && index < VR_VENDOR_SPLASH_SHOW_VALUES; ++index)
        fake.splashValues[index] = values[index];
    return 1;
}

/* ---- Entries the engine binds but does not call ------------------------------------------- */

/* number is written with two digits ("04"); 1##number - 100 is its slot, read as decimal. */
#define UNCALLED_ENTRY(number) \
    EXPORT void VendorVREntry##number(void) { Answer(1##number - 100, 0); }
UNCALLED_ENTRY(04)
UNCALLED_ENTRY(05)
UNCALLED_ENTRY(16)
UNCALLED_ENTRY(18)
UNCALLED_ENTRY(19)
UNCALLED_ENTRY(20)
UNCALLED_ENTRY(22)
UNCALLED_ENTRY(25)
UNCALLED_ENTRY(26)
UNCALLED_ENTRY(32)
UNCALLED_ENTRY(33)
UNCALLED_ENTRY(34)
UNCALLED_ENTRY(35)
UNCALLED_ENTRY(36)
UNCALLED_ENTRY(37)
UNCALLED_ENTRY(38)
UNCALLED_ENTRY(39)
UNCALLED_ENTRY(40)
UNCALLED_ENTRY(46)
UNCALLED_ENTRY(47)
UNCALLED_ENTRY(50)
UNCALLED_ENTRY(51)
UNCALLED_ENTRY(54)
UNCALLED_ENTRY(57)

/* ---- Controls ------------------------------------------------------------------------------ */

EXPORT void FakeVRVendorSetResult(int32_t slot, int32_t result)
{
    Start();
    if (slot >= 0 && slot < VR_VENDOR_ENTRY_COUNT)
        fake.results[slot] = result;
}
EXPORT void FakeVRVendorSetPose(int32_t node, const VRVendorPose* pose)
{
    Start();
    if (node >= 0 && node < NODES)
        fake.poses[node] = *pose;
}
EXPORT void FakeVRVendorSetControllers(int32_t kind, const VRVendorControllerState* state)
{
    Start();
    fake.controllers[kind == VR_VENDOR_CONTROLLERS_HANDS ? 0 : 1] = *state;
}
EXPORT void FakeVRVendorSetFieldOfView(float horizontal, float vertical)
{
    Start();
    fake.fieldOfView[0] = horizontal;
    fake.fieldOfView[1] = vertical;
}
EXPORT void FakeVRVendorSetEyeTextureSize(uint32_t width, uint32_t height)
{
    Start();
    fake.eyeWidth = width;
    fake.eyeHeight = height;
}
EXPORT void FakeVRVendorSetRenderedArea(const VRVendorRenderedArea* area)
{
    Start();
    fake.area = *area;
    fake.results[VR_VENDOR_RENDERED_AREA] = 1;
}
EXPORT void FakeVRVendorSetOcclusionMesh(int32_t points, int32_t count)
{
    int32_t index = 0;
    Start();
    fake.meshPointCount = points;
    fake.meshIndexCount = count;
    for (index = 0; index < MESH_POINTS * 2; ++index)
        fake.meshPoints[index] = (float)index / (MESH_POINTS * 2);
    for (index = 0; index < MESH_INDICES; ++index)
        fake.meshIndices[index] = index;
}
EXPORT int32_t FakeVRVendorCallCount(void) { return fake.callCount; }
EXPORT int32_t FakeVRVendorCallAt(int32_t index, FakeVRVendorCall* out)
{
    if (index < 0 || index >= fake.callCount)
        return 0;
    *out = fake.calls[index];
    return 1;
}
EXPORT int32_t FakeVRVendorLastSplash(uint32_t* layer, void** handle, float* values)
{
    int32_t index = 0;
    *layer = fake.splashLayer;
    *handle = fake.splashHandle;
    for (index = 0; index < fake.splashCount && index < VR_VENDOR_SPLASH_SHOW_VALUES; ++index)
        values[index] = fake.splashValues[index];
    return fake.initialised ? fake.splashCount : -1;
}
