// One frame of the VR device's hooks on the null graphics device, over a counting provider that
// reports four tracked nodes and polls twelve controllers, with two stereo cameras the headset
// drives: the manager's update, begin frame (tracked cameras, controllers), one fixed step,
// late update, pre-render, both cameras' eyes and the end of frame (tracked cameras again). The
// baseline makes the same provider calls directly, in the same numbers, in a loop.
// Target: at most 2x the baseline, and no allocation the memory manager still holds after a
// frame once the first frame has run (live_allocations_per_frame 0).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/render/render_bench_startup.h"
#include "core/memory/allocator_base.h"
#include "core/memory/memory_manager.h"
#include "core/memory/size_class_allocator.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_manager.h"
#include "modules/vr/vr_provider_registry.h"
#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/input_manager.h"
#include "runtime/runtime_classes.h"

namespace {

constexpr int32_t ReportedNodes = 4;
constexpr int32_t CameraCount = 2;
const char* const NodeNames[ReportedNodes] = {"LeftEye", "RightEye", "LeftHand", "RightHand"};

uint64_t providerCalls = 0;

void CountEvent(int32_t, uint32_t) { ++providerCalls; }
int32_t CountGraphicsEvent(int32_t, uint32_t)
{
    ++providerCalls;
    return 0;
}

int32_t NodePose(int32_t index, VRNodeRecord* out)
{
    ++providerCalls;
    if (index >= ReportedNodes)
        return 0;
    std::strncpy(out->name, NodeNames[index], sizeof(out->name) - 1);
    out->position[0] = index % 2 == 0 ? -0.03f : 0.03f;
    out->position[1] = 1.6f;
    out->rotation[3] = 1.0f;
    return 1;
}

void PollControllers(VRControllerSlot* slots, int32_t count)
{
    ++providerCalls;
    for (int32_t index = 0; index < count; ++index) {
        std::snprintf(slots[index].name, sizeof(slots[index].name), "Bench controller %d", index);
        slots[index].buttons[0] = uint8_t(index % 2);
        slots[index].axes[0] = 0.25f;
        slots[index].axes[1] = -0.5f;
    }
}

int32_t IsPresent()
{
    ++providerCalls;
    return 1;
}

int32_t Initialise(VRDeviceInterface* table)
{
    table->tracking = 1;
    table->stereoMode = VRDevice::StereoModeSaveTarget;
    table->enginePacesFrames = 1;
    table->event = &CountEvent;
    table->graphicsEvent = &CountGraphicsEvent;
    table->nodePose = &NodePose;
    table->controllerPoll = &PollControllers;
    return 1;
}

// The device, the input manager and the two cameras, once per process.
struct Frame {
    VRDevice* device = nullptr;
    Camera* cameras[CameraCount] = {};
};

void RegisterBenchClasses() { RegisterRuntimeClasses(); }

Frame& FrameOnce()
{
    static Frame frame = [] {
        Frame made;
        StartRenderBenchEngineOnce(&RegisterBenchClasses);
        GraphicsDevice* graphics = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(graphics);
        SetThreadGraphicsDevice(graphics);
        ScreenManager::Create(1280, 720);
        SetGlobalManager(InputManager::Slot, ProduceBenchObject<InputManager>());
        // Only providers the project names are registered.
        auto* configuration = ProduceBenchObject<BuildConfiguration>();
        configuration->vrDeviceNames.push_back(CoreString("Bench"));
        SetGlobalManager(BuildConfiguration::Slot, configuration);
        VRManager::Create();
        VRProviderRecord record;
        std::memset(&record, 0, sizeof(record));
        record.abiVersion = VR_ABI_VERSION;
        std::strncpy(record.name, "Bench", sizeof(record.name) - 1);
        record.initialise = &Initialise;
        record.isPresent = &IsPresent;
        VRProviderRegistry::Interface().addProvider(record);
        VRManager::EnsureDeviceLoaded();
        made.device = VRManager::GetCurrentDevice();
        if (made.device == nullptr)
            return made;
        for (Camera*& camera : made.cameras) {
            Entity* entity = ProduceBenchObject<Entity>();
            entity->SetActive(true);
            Transform* transform = ProduceBenchObject<Transform>();
            transform->Reset();
            entity->AddComponentInternal(transform);
            camera = ProduceBenchObject<Camera>();
            entity->AddComponentInternal(camera);
            GetCameraRegistry()->AddCamera(*camera);
        }
        GetCameraRegistry()->ApplyPendingChanges();
        SetFrameActiveFlag(true);
        return made;
    }();
    return frame;
}

void RunFrame(const Frame& frame)
{
    const FrameHookTable& hooks = FrameHookTable::Get();
    hooks.Call(FrameHookSlot::VRManager);
    hooks.Call(FrameHookSlot::VRDevice);
    hooks.Call(FrameHookSlot::VRDeviceFixedStep);
    hooks.Call(FrameHookSlot::VRAfterLateUpdate);
    hooks.Call(FrameHookSlot::VRAfterDelayedCalls);
    VrManager& vr = *VRManager::Instance();
    for (Camera* camera : frame.cameras) {
        vr.BeginCamera(*camera, false);
        for (int32_t eye = 0; eye < 2; ++eye) {
            vr.BeginEye(*camera, eye, 0);
            vr.EndEye(*camera, eye);
        }
        vr.EndCamera(*camera);
    }
    hooks.Call(FrameHookSlot::VREndOfFrame);
}

// What the memory manager still holds: its listed allocators' and its bucket allocator's.
uint64_t LiveAllocations()
{
    const MemoryManager& memory = MemoryManager::Get();
    uint64_t live = 0;
    for (int32_t index = 0; index < memory.ListedAllocatorCount(); ++index)
        live += memory.ListedAllocator(index)->GetAllocationCount();
    if (const SizeClassAllocator* bucket = memory.BucketAllocator())
        live += bucket->GetAllocationCount();
    return live;
}

void BM_VRDeviceFrame(benchmark::State& state)
{
    const Frame& frame = FrameOnce();
    if (frame.device == nullptr || !frame.device->IsActive()) {
        state.SkipWithError("the VR device did not start on the null device");
        return;
    }
    RunFrame(frame);
    const uint64_t callsBefore = providerCalls;
    const uint64_t liveBefore = LiveAllocations();
    for (auto _ : state)
        RunFrame(frame);
    const double frames = static_cast<double>(state.iterations());
    state.counters["provider_calls_per_frame"] = static_cast<double>(providerCalls - callsBefore) / frames;
    state.counters["live_allocations_per_frame"] =
        (static_cast<double>(LiveAllocations()) - static_cast<double>(liveBefore)) / frames;
}
BENCHMARK(BM_VRDeviceFrame);

// The provider calls of one frame, made directly (32, as provider_calls_per_frame counts them
// for the device): 11 engine events (one fixed step, one begin-camera event per camera), 9
// graphics events (one end-eye event per eye), the presence poll, two node reads of five
// answers each and one controller poll.
void BM_VRProviderCallsBaseline(benchmark::State& state)
{
    constexpr int32_t EngineEvents = 9 + CameraCount;
    constexpr int32_t GraphicsEvents = 5 + CameraCount * 2;
    VRControllerSlot slots[VR_MAX_CONTROLLERS];
    VRNodeRecord record;
    for (auto _ : state) {
        IsPresent();
        for (int32_t event = 0; event < EngineEvents; ++event)
            CountEvent(event, 0);
        for (int32_t event = 0; event < GraphicsEvents; ++event)
            CountGraphicsEvent(event, 0);
        for (int32_t read = 0; read < 2; ++read)
            for (int32_t index = 0; index <= ReportedNodes; ++index)
                NodePose(index, &record);
        std::memset(slots, 0, sizeof(slots));
        PollControllers(slots, VR_MAX_CONTROLLERS);
        benchmark::DoNotOptimize(slots);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_VRProviderCallsBaseline);

}  // namespace
