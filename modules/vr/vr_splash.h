#pragma once
// VRSplash: what the headset shows while the first scene loads. A camera object of its own
// and, under it, a textured quad that floats in front of the viewer and lazily follows the
// head. The device makes it (its start-splash operation) when the engine is about to load its
// first scene; the VR manager steps it once per frame until it reports that it has finished,
// and the device then destroys it.
//
// Life: not started -> showing (quad visible, following) -> hidden (waiting for the scene
// load) -> finished (objects forgotten, device told, first scene loaded or activated). The
// splash never restarts. Clock: TimeManager::GetRealTime. Main thread only.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"

class AsyncOperation;
class Camera;
class Entity;
class Texture;
class Transform;
class VRDevice;

// The construction block, in this order (44 bytes).
struct VRSplashParameters {
    uint8_t loadAsynchronously;
    float minimumSeconds;
    float background[4];
    int32_t followMode;  // VRSplash::FollowHead follows the head
    float distance;
    float cameraPosition[3];
};
static_assert(sizeof(VRSplashParameters) == 44, "the splash's construction block is 44 bytes");

// Called after each follow step with the quad's offset from the head, the head's rotation, the
// offset again and the offset's velocity (per second; zero on the first step).
using VRSplashFollowCallback = void (*)(const Vector3f& offset, const Quaternionf& headRotation,
                                        const Vector3f& sameOffset, const Vector3f& velocity);

// How the splash loads the first scene; the runtime's own loads unless a test replaces them.
struct VRSplashSceneLoading {
    // An asynchronous load of the first scene, or null; the caller owns its reference.
    AsyncOperation* (*StartAsync)();
    // The first scene loaded at once, in place of the current scene's non-persistent objects.
    void (*LoadNow)();
};
VRSplashSceneLoading& GetVRSplashSceneLoading();
void ResetVRSplashSceneLoading();

class VRSplash {
public:
    static constexpr int32_t FollowHead = 1;

    VRSplash(VRDevice& device, const VRSplashParameters& parameters);
    // Objects a finished splash forgot stay with the scene; those of a splash destroyed early
    // (the device went away) go with it.
    virtual ~VRSplash();
    VRSplash(const VRSplash&) = delete;
    VRSplash& operator=(const VRSplash&) = delete;

    // The built-in splash's block: asynchronous, the module's minimum time and grey.
    static VRSplashParameters BuiltInParameters();
    // Whether the project shows a splash at all: the engine's own or a VR splash image.
    static bool IsWanted();

    // False once finished: the caller destroys the splash.
    bool Step(VRSplashFollowCallback follow);
    // Builds the quad of the image (null: the project's VR splash image, else the built-in
    // default); nothing without a texture.
    void Show(Texture* image, float scale);
    void Follow(VRSplashFollowCallback follow);

    // The quad's width and height for a texture of that aspect (width / height), times scale.
    static void QuadSize(float aspect, float scale, float& width, float& height);
    // The rotation without its roll (the rotation about its own forward axis).
    static Quaternionf WithoutRoll(const Quaternionf& rotation);
    // The velocity of an offset over dt seconds; zero for dt <= 0.
    static Vector3f OffsetVelocity(const Vector3f& offset, const Vector3f& previous, double dt);

    Entity* GetCameraObject() const;
    Entity* GetQuadObject() const;
    bool IsShowing() const { return showing != 0; }
    bool HasStarted() const { return started != 0; }

private:
    Camera* SplashCamera() const;
    Transform* QuadTransform() const;
    void BuildQuad(Texture& texture, float width, float height);
    void LoadSceneWithoutSplash();
    // Both objects forgotten and the device told that the splash ended.
    void Finish();
    static double Now();

    VRDevice& device;
    // By instance id: a scene change may destroy either object before the splash looks again.
    int32_t cameraObjectId = 0;
    int32_t quadObjectId = 0;
    AsyncOperation* loadOperation = nullptr;
    uint8_t started = 0;
    uint8_t showing = 1;
    uint8_t loadAsynchronously = 0;
    double startTime = 0.0;
    double minimumTime = 0.0;
    float distance = 0.0f;
    uint8_t followHead = 0;
    uint8_t hasPrevious = 0;
    float followParameter = 0.0f;
    float followSpeed = 0.0f;
    double lastTime = 0.0;
};
