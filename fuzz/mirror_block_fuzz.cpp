// Fuzz target of the screen and input mirror's frame step: the header a producer process writes
// into the shared block.
//
// Input: the header's first bytes (up to the full 304; the rest zero). A block is opened under a
// name of this process, the header written into it, and the step run on the recording device
// with a small screen. The frame area past the bytes the screen's frame covers is never
// written, and the key count always reads 0 afterwards.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/mirror/mirror_block.h"
#include "modules/vr/mirror/screen_input_mirror.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/input_manager.h"
#include "runtime/runtime_classes.h"

namespace {

constexpr int32_t ScreenWidth = 16;
constexpr int32_t ScreenHeight = 8;
constexpr uint8_t Untouched = 0xAB;

struct Process {
    Process()
    {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        ScreenInputMirror::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        input = static_cast<InputManager*>(ProduceObject(&InputManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(1, input);
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        name = std::string(ScreenInputMirror::NamePrefix) + "fuzz-" + std::to_string(getpid());
        block = new MirrorBlock(MirrorBlock::FrameBytes, false, name);
        if (!block->Open())
            __builtin_trap();
        // The producer's name: gone once the process ends.
        shm_unlink(("/" + name).c_str());
    }

    InputManager* input = nullptr;
    RecordingGraphicsDevice* device = nullptr;
    std::string name;
    MirrorBlock* block = nullptr;
};

Process& TheProcess()
{
    static Process process;
    return process;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Process& process = TheProcess();
    MirrorBlock& block = *process.block;
    ScreenManager::Destroy();
    ScreenManager::Create(ScreenWidth, ScreenHeight);
    std::memset(block.View(), 0, MirrorBlock::HeaderBytes);
    std::memcpy(block.View(), data, size < MirrorBlock::HeaderBytes ? size : MirrorBlock::HeaderBytes);
    const uint32_t guard = uint32_t(ScreenWidth * ScreenHeight * 4);
    std::memset(block.FrameArea() + guard, Untouched, 64);

    ScreenInputMirror::StepBlock(block);
    process.input->ResetAll();
    process.device->calls.clear();

    for (uint32_t index = 0; index < 64; ++index)
        if (block.FrameArea()[guard + index] != Untouched)
            __builtin_trap();
    if (block.Read(MirrorBlock::KeyCountOffset) != 0)
        __builtin_trap();
    return 0;
}
