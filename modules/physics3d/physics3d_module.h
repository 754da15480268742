#pragma once
// Physics3D: the 3D physics module's handles to the SDK layer (platform/physics3d/) and its
// start, stop, scene and frame hooks.
//
// What it owns: one foundation, one physics object, one cooking object and one scene with its
// character-controller manager per process, from StartUp (the physics manager class's
// Initialise callback) to ShutDown (its Cleanup callback), and the SDK default material, which
// outlives scenes. The handles stay null when a creation
// failed, and every operation of the module that needs the SDK tests them first.
//
// Threads: main thread, except the step's one task, which runs on a worker of the main job
// queue (or on the main thread while it waits, or inline without a main queue).
//
// No visual debugger: the SDK's remote-debugger connection would reach an unauthenticated
// built-in endpoint, so the layer offers none and IsDebuggerConnected is always false.

#include <cstdint>

#include "platform/physics3d/physics_sdk.h"

namespace Physics3D {

PhysicsSdk::Foundation* GetFoundation();
PhysicsSdk::Physics* GetSdk();
PhysicsSdk::Scene* GetScene();
// The cooking object, for the mesh shapes; the scene's character-controller manager.
PhysicsSdk::Cooking* GetCooking();
PhysicsSdk::ControllerManager* GetControllerManager();
PhysicsSdk::TaskDispatcher* GetTaskDispatcher();
// The first material the SDK lists; null without the SDK.
PhysicsSdk::Material* GetDefaultSdkMaterial();
bool IsDebuggerConnected();

void StartUp();
void ShutDown();
void CreateScene(bool switchA, bool switchB);
void ReleaseScene();

void PreStepHook();
void StepHook();
void PostStepHook();
// GlobalCallbacks SceneObjectsDestroyed.
void OnSceneEvent();

// The module's classes and transfers, and its static initialiser (place Physics3D): the
// classes, then the transfers on the module initialise list.
void RegisterClasses();
void RegisterTransfers();
void RegisterStatics();

// The name under which the module fills its frame hooks.
constexpr const char* HookFiller = "Physics3D";

}  // namespace Physics3D
