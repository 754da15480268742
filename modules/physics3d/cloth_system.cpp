/*
 * Drives cloth for one rendered frame: smooths the frame delta, has the renderers skin their
 * cloths, releases what was queued, steps the one cloth scene, copies particles back and uploads
 * vertices with their bounds. All of it shares one State object, whose lock covers making and
 * dropping the scene and the release queue; the smoothed delta and the skinned list are used
 * without it. GetClothScene makes the scene on demand, and RunFrame drops it once it holds no
 * cloth. RegisterStatics puts Initialise and Shutdown on the module lists, and InitSdk fills the
 * frame hook that leads to RunFrame.
 */
#include "modules/physics3d/cloth_system.h"

#include <utility>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/threads/thread_identity.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/entity.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_service_slots.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace ClothSystems {
namespace {

// The module object's memory label.
constexpr MemoryLabel ClothSystemLabel = Label35;

// A cloth and the fabric it was made from, waiting to be released together by ReleaseQueued.
struct QueuedRelease {
    PhysicsSdk::Cloth* cloth;
    PhysicsSdk::ClothFabric* fabric;
};

// The skinned list lives for one RunFrame call: SkinForCloth receives it, the upload loop reads it
// and the end of the frame frees it. A smoothed delta of 0 means that none is stored yet.
struct State {
    PhysicsSdk::ClothScene* scene = nullptr;
    float smoothedDelta = 0.0f;
    Mutex lock;
    DynamicArray<SkinnedClothRenderers::Renderer> skinned{ClothSystemLabel};
    DynamicArray<QueuedRelease> queued{ClothSystemLabel};
};

// Built on the first call, so the mutex and the lists exist before any caller can touch them,
// whatever the order of static initialisation.
State& GetState()
{
    static State state;
    return state;
}

// Under the cloth lock.
void ReleaseQueued(State& state)
{
    // Each cloth goes before its fabric, the same order ReleaseOrQueue keeps when it releases at
    // once.
    for (const QueuedRelease& entry : state.queued) {
        PhysicsSdk::ReleaseCloth(entry.cloth);
        PhysicsSdk::ReleaseClothFabric(entry.fabric);
    }
    state.queued.ClearAndFree();
}

// An empty service slot counts as ready, so cloth still runs where nothing has filled that slot.
bool DeviceReady()
{
    const FrameServiceSlots& services = GetFrameServiceSlots();
    return services.IsReadyToRender == nullptr || services.IsReadyToRender();
}

// Without a time manager the delta is 0, which makes Simulate skip the step but still write back.
float FrameDelta()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetActiveDelta() : 0.0f;
}

// Fetches the scene's cloths into a temporary array and has the component behind each one write
// its particles. The array sits on the stack up to 249 cloths (249 x 8 + 3 = 1995, below 2000);
// from 250 on it comes from the temporary allocator, and a failed allocation skips the write-back
// for this frame.
void WriteBackAll(PhysicsSdk::ClothScene* scene)
{
    const int32_t count = PhysicsSdk::GetClothCount(scene);
    if (count == 0)
        return;
    // The budget counts pointers at their own size (8 bytes here), not at four bytes each.
    const bool onStack = uint32_t(count) * sizeof(void*) + 3 < StackBudgetBytes;
    PhysicsSdk::Cloth* stackCloths[StackBudgetBytes / sizeof(void*)];
    PhysicsSdk::Cloth** cloths = onStack ? stackCloths
                                         : static_cast<PhysicsSdk::Cloth**>(
                                               MemAllocLabel(sizeof(void*) * uint32_t(count), LabelTempThread));
    if (cloths == nullptr)
        return;
    const int32_t fetched = PhysicsSdk::GetCloths(scene, cloths, count);
    // The loop runs to the fetched number, not to the count asked for. ReleaseOrQueue clears a
    // cloth's user data, so a cloth whose component has let go of it gives null here and is
    // skipped.
    for (int32_t i = 0; i < fetched; ++i)
        if (auto* cloth = static_cast<Cloth*>(PhysicsSdk::GetClothUserData(cloths[i])))
            cloth->WriteBack();
    if (!onStack)
        MemFree(cloths, LabelTempThread);
}

}  // namespace

PhysicsSdk::ClothScene* PeekClothScene() { return GetState().scene; }

// The existing scene is returned without taking the lock; the lock is held only to store a new
// one. While the SDK is missing nothing is stored, so a later call tries again.
PhysicsSdk::ClothScene* GetClothScene()
{
    State& state = GetState();
    if (state.scene != nullptr)
        return state.scene;
    PhysicsSdk::Physics* physics = Physics3D::GetSdk();
    if (physics == nullptr)
        return nullptr;
    const PhysicsManager* manager = PhysicsManager::Get();
    const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f{0.0f, -9.81f, 0.0f};
    // Releases on other threads read the scene under the lock.
    MutexLock hold(state.lock);
    state.scene = PhysicsSdk::CreateClothScene(physics, PhysicsSdk::Vec3{gravity.x, gravity.y, gravity.z});
    return state.scene;
}

float GetSmoothedDelta() { return GetState().smoothedDelta; }

// Clears the pointer without releasing the scene and leaves the queue as it is; ReleaseClothScene
// is the call that gives the scene back.
void ForgetClothScene()
{
    State& state = GetState();
    MutexLock hold(state.lock);
    state.scene = nullptr;
}

void ReleaseClothScene()
{
    State& state = GetState();
    MutexLock hold(state.lock);
    // The step runs to its end inside SimulateClothScene: its results are in.
    PhysicsSdk::ReleaseClothScene(state.scene);
    state.scene = nullptr;
    ReleaseQueued(state);
}

void ResetForTests()
{
    ReleaseClothScene();
    GetState().smoothedDelta = 0.0f;
}

// The user data is cleared first on both paths, because a queued cloth can still be in the scene
// at the next write-back and must not lead to its former component. The lock is held throughout,
// so the scene cannot be dropped between the stepping test and the release or the queueing.
void ReleaseOrQueue(PhysicsSdk::Cloth* cloth, PhysicsSdk::ClothFabric* fabric)
{
    State& state = GetState();
    MutexLock hold(state.lock);
    if (cloth != nullptr)
        PhysicsSdk::SetClothUserData(cloth, nullptr);
    const bool stepping = PhysicsSdk::IsClothSceneStepping(state.scene);
    if (CurrentThreadIsMainThread() && !stepping) {
        PhysicsSdk::ReleaseCloth(cloth);
        PhysicsSdk::ReleaseClothFabric(fabric);
        return;
    }
    state.queued.PushBack(QueuedRelease{cloth, fabric});
}

int32_t GetQueuedReleaseCount()
{
    State& state = GetState();
    MutexLock hold(state.lock);
    return int32_t(state.queued.Size());
}

void FrameHook() { RunFrame(FrameDelta()); }

void RunFrame(float delta)
{
    if (!IsGraphicsActive() || !DeviceReady())
        return;
    State& state = GetState();
    const float stored = state.smoothedDelta;
    // The first delta is taken whole, and later ones are blended in doubles: 0.02 stored and a
    // delta of 0.03 give 0.03 x 0.2 + 0.02 x 0.8 = 0.022.
    state.smoothedDelta = stored != 0.0f ? float(double(delta) * SmoothingNew + double(stored) * SmoothingOld) : delta;
    if (state.scene != nullptr) {
        SkinnedClothRenderers* renderers = GetSkinnedClothRenderers();
        if (renderers != nullptr)
            renderers->SkinForCloth(state.skinned);
        {
            // No step runs now: what other threads queued goes before the count.
            MutexLock hold(state.lock);
            ReleaseQueued(state);
        }
        // Counted after the queue is emptied, so a scene whose last cloths were only waiting for
        // release is dropped in this same frame.
        if (PhysicsSdk::GetClothCount(state.scene) > 0) {
            Simulate(state.scene, delta);
        } else {
            MutexLock hold(state.lock);
            PhysicsSdk::ReleaseClothScene(state.scene);
            state.scene = nullptr;
            ReleaseQueued(state);
        }
    }
    // Runs even if the scene was just dropped, since the renderers were skinned before that. A
    // renderer that no longer has a cloth is passed over.
    if (SkinnedClothRenderers* renderers = GetSkinnedClothRenderers()) {
        for (SkinnedClothRenderers::Renderer renderer : state.skinned) {
            const auto* cloth = static_cast<const Cloth*>(renderers->GetCloth(renderer));
            if (cloth == nullptr)
                continue;
            const AABB& bounds = cloth->GetBounds();
            const float centre[3] = {bounds.center.x, bounds.center.y, bounds.center.z};
            const float extents[3] = {bounds.extents.x, bounds.extents.y, bounds.extents.z};
            renderers->UploadClothVertices(renderer, centre, extents);
        }
    }
    // Emptied here so that a later frame without a scene, which skips the skinning, uploads
    // nothing left over from this one.
    state.skinned.ClearAndFree();
}

void Simulate(PhysicsSdk::ClothScene* scene, float frameDelta)
{
    State& state = GetState();
    // The frame's own delta only decides whether to step; the length of the step is the smoothed
    // delta. A skipped step still goes through the release and the write-back below.
    if (GetGlobalFlag() && frameDelta > 0.0f)
        PhysicsSdk::SimulateClothScene(scene, state.smoothedDelta);
    {
        MutexLock hold(state.lock);
        ReleaseQueued(state);
    }
    WriteBackAll(scene);
}

// ---- Registration ----------------------------------------------------------------------------

void RegisterClasses() { Cloth::RegisterClass(); }

void RegisterTransfers() { ClassTransferTable::Register(Cloth::typeRecord, ClassTransferRoutines<Cloth>::routines); }

// A filled slot ends the call at once, so a second call neither replaces the module object nor
// leaks it.
void Initialise()
{
    if (GetClothInterface() != nullptr)
        return;
    SetClothInterface(NewLabelled<ClothSystem>(ClothSystemLabel));
    // Physics may have started before this module: its start-up found the slot empty.
    if (Physics3D::GetSdk() != nullptr)
        GetClothInterface()->InitSdk();
}

// The frame hook goes first, so no frame can enter RunFrame during the teardown, and the slot is
// emptied before the object is deleted, so nobody can fetch a dangling pointer from it.
void Shutdown()
{
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    ResetForTests();
    ClothInterface* system = GetClothInterface();
    SetClothInterface(nullptr);
    if (system != nullptr)
        DeleteLabelled(static_cast<ClothSystem*>(system), ClothSystemLabel);
}

void RegisterStatics()
{
    RegisterClasses();
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
        callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterCloth);
        callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
        callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
        callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
    }
}

}  // namespace ClothSystems

// ---- The module object ---------------------------------------------------------------------------

void* ClothSystem::GetScene() { return ClothSystems::GetClothScene(); }

// Peeks so that a change of gravity does not make a scene; one made later reads the physics
// manager's gravity itself.
void ClothSystem::SetGravity(const float gravity[3])
{
    if (PhysicsSdk::ClothScene* scene = ClothSystems::PeekClothScene())
        PhysicsSdk::SetClothSceneGravity(scene, PhysicsSdk::Vec3{gravity[0], gravity[1], gravity[2]});
}

void ClothSystem::OnSkinned(void* cloth, uint8_t* positions, uint8_t* normals, uint8_t* tangents, uint32_t stride,
                            bool writeBackNow)
{
    (void)tangents;
    auto* component = static_cast<Cloth*>(cloth);
    component->OnSkinned(positions, normals, stride);
    if (writeBackNow)
        component->WriteBack();
}

// May be reached both from Initialise and through the interface, so a hook that already has a
// filler is left alone.
void ClothSystem::InitSdk()
{
    FrameHookTable& hooks = FrameHookTable::Get();
    if (hooks.GetFiller(FrameHookSlot::Cloth) != nullptr)
        return;
    hooks.FillHook(FrameHookSlot::Cloth, &ClothSystems::FrameHook, ClothSystems::HookFiller);
}

void ClothSystem::ForgetScene() { ClothSystems::ForgetClothScene(); }

void ClothSystem::ReleaseScene() { ClothSystems::ReleaseClothScene(); }
