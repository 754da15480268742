#pragma once
// The cloth system: one cloth scene for every cloth, separate from the physics scene, stepped
// once per rendered frame from frame hook 71 with a smoothed frame delta. The skinning pass
// hands each cloth its skinned vertices, and after the step every cloth of the scene writes its
// particles back into its renderer's vertex buffer. The module object lives in the cloth slot
// from the module's initialise callback to its shut-down callback.
//
// Releases: an SDK cloth is released at once on the main thread while no step runs; a cloth
// destroyed on another thread or during the step queues its SDK cloth and fabric, which the
// system releases after the step's results are fetched (or with the scene). The cloth lock
// guards the queue and the scene's release.
//
// Main thread, except ReleaseOrQueue.

#include <cstdint>

#include "core/services/cloth_interface.h"
#include "platform/physics3d/physics_cloth.h"

class Cloth;

class ClothSystem final : public ClothInterface {
public:
    void* GetScene() override;
    void SetGravity(const float gravity[3]) override;
    void OnSkinned(void* cloth, uint8_t* positions, uint8_t* normals, uint8_t* tangents, uint32_t stride,
                   bool writeBackNow) override;
    void InitSdk() override;
    void ForgetScene() override;
    void ReleaseScene() override;
};

namespace ClothSystems {

// Smoothed delta = dt x SmoothingNew + stored x SmoothingOld once a delta is stored.
constexpr double SmoothingNew = 0.2;
constexpr double SmoothingOld = 0.8;
// Fewest bytes of cloth pointers kept on the stack while writing back.
constexpr uint32_t StackBudgetBytes = 2000;
constexpr const char* HookFiller = "Cloth";

// The cloth scene, made on first use with the physics manager's gravity; null without the SDK.
PhysicsSdk::ClothScene* GetClothScene();
// The scene as it stands, without making one.
PhysicsSdk::ClothScene* PeekClothScene();
float GetSmoothedDelta();
void ForgetClothScene();
// Under the cloth lock: releases the scene and whatever release was queued.
void ReleaseClothScene();
// Releases the scene and forgets the smoothed delta (the module's shut-down, and tests).
void ResetForTests();
// Any thread: releases the SDK cloth and its fabric now when on the main thread with no step
// running, else queues them for the main thread.
void ReleaseOrQueue(PhysicsSdk::Cloth* cloth, PhysicsSdk::ClothFabric* fabric);
int32_t GetQueuedReleaseCount();

// Frame hook 71, and its body for a given frame delta (graphics active and the device ready
// gate both).
void FrameHook();
void RunFrame(float delta);
// Steps the scene (unless the delta is 0 or the frame is inactive), fetches, releases what was
// queued, and writes back every cloth of the scene.
void Simulate(PhysicsSdk::ClothScene* scene, float frameDelta);

// The module's static initialiser (place Cloth): the class, its transfer on the module
// initialise list, and the module object in the slot from initialise to shut-down.
void RegisterClasses();
void RegisterTransfers();
void Initialise();
void Shutdown();
void RegisterStatics();

}  // namespace ClothSystems
