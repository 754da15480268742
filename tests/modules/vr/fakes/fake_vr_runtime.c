/* A VR runtime for tests: the six exports, a system table of 33 and a compositor table of 27
 * slots, and controls through which a test sets what the runtime reports and reads what the
 * engine called. Single-threaded, like the tests that drive it. */

#include <stddef.h>
#include <string.h>

#include "tests/modules/vr/fakes/fake_vr_runtime_controls.h"

#define EXPORT __attribute__((visibility("default")))
#define DEVICES VR_RUNTIME_POSE_COUNT
#define MAX_TRIANGLES 64
#define LOG_CAPACITY 512

typedef struct SubmitRecord {
    int32_t eye;
    VRRuntimeTexture texture;
    VRRuntimeBounds bounds;
} SubmitRecord;

typedef struct DeviceState {
    VRRuntimePose pose;
    int32_t deviceClass;
    int32_t role;
    int32_t axisTypes[VR_RUNTIME_CONTROLLER_AXES];
    VRRuntimeControllerState controller;
} DeviceState;

static struct FakeState {
    DeviceState devices[DEVICES];
    int32_t headsetPresent;
    int32_t initError;
    int32_t lowResources;
    float refreshRate;
    uint32_t width, height;
    float tangents[2][4];
    VRRuntimeMatrix34 eyeToHead[2];
    int32_t triangleCounts[2];
    float hiddenVertices[2][MAX_TRIANGLES * 6];
    SubmitRecord submits[LOG_CAPACITY];
    int32_t submitCount;
    const char* events[LOG_CAPACITY];
    int32_t eventCount;
} fake;

static void LogEvent(const char* name)
{
    if (fake.eventCount < LOG_CAPACITY)
        fake.events[fake.eventCount++] = name;
}

static VRRuntimeMatrix34 Identity(void)
{
    VRRuntimeMatrix34 matrix;
    memset(&matrix, 0, sizeof(matrix));
    matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 1.0f;
    return matrix;
}

static int ValidDevice(uint32_t device) { return device < DEVICES; }

/* The system table's entries. */
static void RecommendedSize(uint32_t* width, uint32_t* height)
{
    *width = fake.width;
    *height = fake.height;
}
static void ProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom)
{
    const float* tangents = fake.tangents[eye == 1 ? 1 : 0];
    *left = tangents[0];
    *right = tangents[1];
    *top = tangents[2];
    *bottom = tangents[3];
}
static void EyeToHead(int32_t eye, VRRuntimeMatrix34* out) { *out = fake.eyeToHead[eye == 1 ? 1 : 0]; }
static void OutputAdapterIndex(int32_t* index) { *index = 0; }
static void ResetSeatedZeroPose(void) { LogEvent("reset-seated"); }
static int32_t ControllerRole(uint32_t device) { return ValidDevice(device) ? fake.devices[device].role : 0; }
static int32_t DeviceClass(uint32_t device) { return ValidDevice(device) ? fake.devices[device].deviceClass : 0; }
static int32_t IsDeviceConnected(uint32_t device)
{
    return ValidDevice(device) ? fake.devices[device].pose.deviceConnected : 0;
}
static float FloatProperty(uint32_t device, int32_t property, int32_t* error)
{
    *error = (device == VR_RUNTIME_HEADSET && property == 2002) ? 0 : 1;
    return *error == 0 ? fake.refreshRate : 0.0f;
}
static int32_t Int32Property(uint32_t device, int32_t property, int32_t* error)
{
    const int32_t axis = property - 3002;
    *error = (ValidDevice(device) && axis >= 0 && axis < VR_RUNTIME_CONTROLLER_AXES) ? 0 : 1;
    return *error == 0 ? fake.devices[device].axisTypes[axis] : 0;
}
static uint32_t StringProperty(uint32_t device, int32_t property, char* buffer, uint32_t bufferSize, int32_t* error)
{
    static const char* const texts[] = {"fake tracking", "Fake Headset 1", "FAKE-0001", "fake_model"};
    const int32_t index = property - 1000;
    *error = (device == VR_RUNTIME_HEADSET && index >= 0 && index < 4) ? 0 : 1;
    if (*error != 0 || bufferSize == 0)
        return 0;
    strncpy(buffer, texts[index], bufferSize - 1);
    buffer[bufferSize - 1] = '\0';
    return (uint32_t)strlen(buffer) + 1;
}
static void HiddenAreaMesh(int32_t eye, VRRuntimeHiddenAreaMesh* out)
{
    const int32_t side = eye == 1 ? 1 : 0;
    out->vertices = fake.hiddenVertices[side];
    out->triangleCount = fake.triangleCounts[side];
    out->reserved = 0;
}
static int32_t ControllerState(uint32_t device, VRRuntimeControllerState* out)
{
    if (!ValidDevice(device))
        return 0;
    *out = fake.devices[device].controller;
    return 1;
}

/* The compositor table's entries. */
static int32_t TrackingSpace(void) { return 0; }
static int32_t WaitGetPoses(VRRuntimePose* renderPoses, uint32_t renderCount, VRRuntimePose* gamePoses,
                            uint32_t gameCount)
{
    LogEvent("wait-poses");
    for (uint32_t index = 0; index < DEVICES; ++index) {
        if (index < renderCount)
            renderPoses[index] = fake.devices[index].pose;
        if (index < gameCount)
            gamePoses[index] = fake.devices[index].pose;
    }
    return 0;
}
static int32_t Submit(int32_t eye, const VRRuntimeTexture* texture, const VRRuntimeBounds* bounds, int32_t flags)
{
    (void)flags;
    LogEvent("submit");
    if (fake.submitCount < LOG_CAPACITY) {
        SubmitRecord* record = &fake.submits[fake.submitCount++];
        record->eye = eye;
        record->texture = *texture;
        record->bounds = *bounds;
    }
    return 0;
}
static int32_t FrameTiming(VRRuntimeFrameTiming* out, uint32_t framesAgo)
{
    (void)framesAgo;
    memset(out, 0, sizeof(*out));
    out->size = sizeof(*out);
    out->frameIndex = (uint64_t)fake.submitCount;
    out->presentCount = (uint64_t)fake.submitCount / 2;
    out->compositorMilliseconds = 1.5f;
    return 1;
}
static int32_t LowResourcesHint(void) { return fake.lowResources; }

static VRRuntimeSystem systemTable = {
    .recommendedRenderTargetSize = RecommendedSize,
    .projectionRaw = ProjectionRaw,
    .eyeToHeadTransform = EyeToHead,
    .outputAdapterIndex = OutputAdapterIndex,
    .resetSeatedZeroPose = ResetSeatedZeroPose,
    .controllerRole = ControllerRole,
    .deviceClass = DeviceClass,
    .isDeviceConnected = IsDeviceConnected,
    .floatProperty = FloatProperty,
    .int32Property = Int32Property,
    .stringProperty = StringProperty,
    .hiddenAreaMesh = HiddenAreaMesh,
    .controllerState = ControllerState,
};
static VRRuntimeCompositor compositorTable = {
    .trackingSpace = TrackingSpace,
    .waitGetPoses = WaitGetPoses,
    .submit = Submit,
    .frameTiming = FrameTiming,
    .lowResourcesHint = LowResourcesHint,
};
/* The optional interface: the engine only asks for it. */
static uint64_t optionalTable[4];

/* The six exports. */
EXPORT VRRuntimeSystem* VRRuntimeInit(int32_t* error, int32_t applicationType)
{
    LogEvent("init");
    *error = applicationType == VR_RUNTIME_APPLICATION_SCENE ? fake.initError : 108;
    return *error == 0 ? &systemTable : NULL;
}
EXPORT void VRRuntimeShutdown(void) { LogEvent("shutdown"); }
EXPORT int32_t VRRuntimeIsHeadsetPresent(void) { return fake.headsetPresent; }
EXPORT void* VRRuntimeGetInterface(const char* version, int32_t* error)
{
    LogEvent("get-interface");
    *error = 0;
    if (strcmp(version, VR_RUNTIME_SYSTEM_VERSION) == 0 && fake.initError == 0)
        return &systemTable;
    if (strcmp(version, VR_RUNTIME_OPTIONAL_VERSION) == 0)
        return optionalTable;
    if (strcmp(version, VR_RUNTIME_COMPOSITOR_VERSION) == 0)
        return &compositorTable;
    *error = 105;
    return NULL;
}
EXPORT const char* VRRuntimeErrorDescription(int32_t error)
{
    return error == 0 ? "no error" : "the fake runtime refused";
}
EXPORT const char* VRRuntimeErrorSymbol(int32_t error) { return error == 0 ? "FakeNone" : "FakeRefused"; }

/* The test controls. */
EXPORT void FakeVRRuntimeReset(void);
/* A library just loaded starts as a reset one. */
__attribute__((constructor)) static void StartReset(void) { FakeVRRuntimeReset(); }
EXPORT void FakeVRRuntimeReset(void)
{
    memset(&fake, 0, sizeof(fake));
    fake.headsetPresent = 1;
    fake.refreshRate = 90.0f;
    for (int32_t index = 0; index < DEVICES; ++index)
        fake.devices[index].pose.deviceToAbsolute = Identity();
    fake.devices[VR_RUNTIME_HEADSET].pose.deviceConnected = 1;
    fake.devices[VR_RUNTIME_HEADSET].pose.poseValid = 1;
    fake.devices[VR_RUNTIME_HEADSET].pose.trackingResult = VR_RUNTIME_RESULT_RUNNING;
    fake.eyeToHead[0] = fake.eyeToHead[1] = Identity();
    for (int32_t eye = 0; eye < 2; ++eye) {
        fake.tangents[eye][0] = -1.0f;
        fake.tangents[eye][1] = 1.0f;
        fake.tangents[eye][2] = -1.0f;
        fake.tangents[eye][3] = 1.0f;
    }
}
EXPORT void FakeVRRuntimeSetPose(uint32_t device, const VRRuntimePose* pose)
{
    if (ValidDevice(device))
        fake.devices[device].pose = *pose;
}
EXPORT void FakeVRRuntimeSetDevice(uint32_t device, int32_t deviceClass, int32_t role)
{
    if (!ValidDevice(device))
        return;
    fake.devices[device].deviceClass = deviceClass;
    fake.devices[device].role = role;
}
EXPORT void FakeVRRuntimeSetAxis(uint32_t device, int32_t axis, int32_t type, float x, float y)
{
    if (!ValidDevice(device) || axis < 0 || axis >= VR_RUNTIME_CONTROLLER_AXES)
        return;
    fake.devices[device].axisTypes[axis] = type;
    fake.devices[device].controller.axes[axis][0] = x;
    fake.devices[device].controller.axes[axis][1] = y;
}
EXPORT void FakeVRRuntimeSetButtons(uint32_t device, uint64_t pressed, uint64_t touched)
{
    if (!ValidDevice(device))
        return;
    fake.devices[device].controller.buttonPressed = pressed;
    fake.devices[device].controller.buttonTouched = touched;
}
EXPORT void FakeVRRuntimeSetLowResources(int32_t value) { fake.lowResources = value; }
EXPORT void FakeVRRuntimeSetHeadsetPresent(int32_t value) { fake.headsetPresent = value; }
EXPORT void FakeVRRuntimeSetInitError(int32_t value) { fake.initError = value; }
EXPORT void FakeVRRuntimeSetRefreshRate(float value) { fake.refreshRate = value; }
EXPORT void FakeVRRuntimeSetRecommendedSize(uint32_t width, uint32_t height)
{
    fake.width = width;
    fake.height = height;
}
EXPORT void FakeVRRuntimeSetProjection(int32_t eye, float left, float right, float top, float bottom)
{
    float* tangents = fake.tangents[eye == 1 ? 1 : 0];
    tangents[0] = left;
    tangents[1] = right;
    tangents[2] = top;
    tangents[3] = bottom;
}
EXPORT void FakeVRRuntimeSetEyeToHead(int32_t eye, const VRRuntimeMatrix34* transform)
{
    fake.eyeToHead[eye == 1 ? 1 : 0] = *transform;
}
EXPORT void FakeVRRuntimeSetHiddenArea(int32_t eye, int32_t triangleCount)
{
    const int32_t side = eye == 1 ? 1 : 0;
    fake.triangleCounts[side] = triangleCount;
    for (int32_t index = 0; index < MAX_TRIANGLES * 6; ++index)
        fake.hiddenVertices[side][index] = (float)(index % 6) * 0.125f + (float)side;
}
EXPORT int32_t FakeVRRuntimeSubmitCount(void) { return fake.submitCount; }
EXPORT int32_t FakeVRRuntimeSubmitAt(int32_t index, int32_t* eye, VRRuntimeTexture* texture, VRRuntimeBounds* bounds)
{
    if (index < 0 || index >= fake.submitCount)
        return 0;
    *eye = fake.submits[index].eye;
    *texture = fake.submits[index].texture;
    *bounds = fake.submits[index].bounds;
    return 1;
}
EXPORT int32_t FakeVRRuntimeEventCount(void) { return fake.eventCount; }
EXPORT const char* FakeVRRuntimeEventAt(int32_t index)
{
    return index >= 0 && index < fake.eventCount ? fake.events[index] : NULL;
}
