#include "modules/vr/mirror/screen_input_mirror.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/mirror/mirror_block.h"
#include "objects/native_class_registration.h"
#include "runtime/frame_hook_table.h"
#include "runtime/input_manager.h"

namespace {

// The block record's label.
constexpr MemoryLabel BlockLabel = LabelCoreRecords;
// What the object's flags become after its creation.
constexpr uint32_t CreatedObjectFlags = 61;

ScreenInputMirror* instance = nullptr;

struct StepState {
    int32_t previousX = 0;
    int32_t previousY = 0;
    // The last header size refused, so that a size is reported once while it stands.
    bool refusedSeen = false;
    int32_t refusedWidth = 0;
    int32_t refusedHeight = 0;
};
StepState stepState;

void RequestFromScreenManager(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate)
{
    if (ScreenManager* manager = ScreenManager::Get())
        manager->RequestResolution(width, height, fullScreen, refreshRate);
}

ScreenInputMirror::ResolutionRequest resolutionRequest = &RequestFromScreenManager;

}  // namespace

void ScreenInputMirror::RegisterClass() { RegisterNativeClass<ScreenInputMirror, NativeObject>("ScreenInputMirror"); }

ScreenInputMirror::ScreenInputMirror(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}

ScreenInputMirror::~ScreenInputMirror()
{
    // Engine shut-down destroys every object before the module shut-down list runs.
    if (instance == this)
        instance = nullptr;
    CloseOwnBlock();
}

void ScreenInputMirror::StaticInit()
{
    RegisterClass();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&ModuleInitialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&ModuleShutdown);
}

ScreenInputMirror* ScreenInputMirror::Instance() { return instance; }

void ScreenInputMirror::ModuleInitialise()
{
    if (instance != nullptr || !CommandLine::HasOption(Option))
        return;
    const CoreString value = CommandLine::GetOptionValue(Option);
    NativeObject* made = ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal);
    if (made == nullptr)
        return;
    NativeObject::ResetAndAwake(made);
    made->SetHideFlags(CreatedObjectFlags);
    instance = static_cast<ScreenInputMirror*>(made);
    // A text that is not a number opens block 0, as a decimal conversion reads it.
    instance->OpenBlock(std::atoi(value.c_str()));
    FrameHookTable::Get().FillHook(FrameHookSlot::ScreenInputMirror, &FrameStep, HookFiller);
    GlobalCallbacks::Get().Register<GlobalList::QuitAccepted>(&CloseBlock);
}

void ScreenInputMirror::ModuleShutdown()
{
    GlobalCallbacks::Get().Unregister<GlobalList::QuitAccepted>(&CloseBlock);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    ResetStepState();
    if (instance == nullptr)
        return;
    ScreenInputMirror* closing = instance;
    instance = nullptr;
    closing->CloseOwnBlock();
    NativeObject::Destroy(closing);
}

void ScreenInputMirror::OpenBlock(int32_t number)
{
    CloseOwnBlock();
    blockNumber = number;
    block = NewLabelled<MirrorBlock>(BlockLabel, MirrorBlock::FrameBytes, false,
                                     std::string(NamePrefix) + std::to_string(number));
    block->Open();
}

void ScreenInputMirror::CloseOwnBlock()
{
    blockNumber = -1;
    DeleteLabelled(block, BlockLabel);
    block = nullptr;
}

void ScreenInputMirror::CloseBlock()
{
    if (instance != nullptr)
        instance->CloseOwnBlock();
}

void ScreenInputMirror::ResetStepState() { stepState = StepState{}; }

void ScreenInputMirror::SetResolutionRequest(ResolutionRequest request)
{
    resolutionRequest = request != nullptr ? request : &RequestFromScreenManager;
}

void ScreenInputMirror::FrameStep()
{
    if (instance != nullptr)
        instance->Step();
}

bool ScreenInputMirror::HeaderSizeFits(int32_t width, int32_t height)
{
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= MirrorBlock::FrameBytes / 4) {
        stepState.refusedSeen = false;
        return true;
    }
    if (!stepState.refusedSeen || stepState.refusedWidth != width || stepState.refusedHeight != height) {
        ReportAt(FormatString("The mirror's frame size %d x %d does not fit its block of %u bytes: nothing is copied",
                              width, height, MirrorBlock::FrameBytes)
                     .c_str(),
                 ReportMode::Warning);
        stepState.refusedSeen = true;
        stepState.refusedWidth = width;
        stepState.refusedHeight = height;
    }
    return false;
}

void ScreenInputMirror::Step()
{
    if (blockNumber < 0 || block == nullptr || !block->IsMapped())
        return;
    StepBlock(*block);
}

void ScreenInputMirror::MakeOpaque(uint8_t* pixels, uint64_t pixelCount)
{
    // A pixel at a time as one little-endian word, so that the loop runs over whole vectors.
    constexpr uint32_t AlphaBits = uint32_t(OpaqueAlpha) << 24;
    for (uint64_t pixel = 0; pixel < pixelCount; ++pixel) {
        uint32_t word;
        std::memcpy(&word, pixels + pixel * 4, sizeof(word));
        word |= AlphaBits;
        std::memcpy(pixels + pixel * 4, &word, sizeof(word));
    }
}

void ScreenInputMirror::StepBlock(MirrorBlock& block)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const ScreenManager* screen = ScreenManager::Get();
    const int32_t width = screen != nullptr ? screen->GetWidth() : 0;
    const int32_t height = screen != nullptr ? screen->GetHeight() : 0;
    const bool locked = block.Lock();
    const int32_t wantedWidth = block.Read(MirrorBlock::WidthOffset);
    const int32_t wantedHeight = block.Read(MirrorBlock::HeightOffset);
    if (HeaderSizeFits(wantedWidth, wantedHeight)) {
        if (wantedWidth != width || wantedHeight != height)
            resolutionRequest(wantedWidth, wantedHeight, false, 0);
        else if (device != nullptr && device->ReadPixels(0, 0, width, height, block.FrameArea()))
            MakeOpaque(block.FrameArea(), uint64_t(width) * uint64_t(height));
    }
    ApplyEvents(block);
    if (locked)
        block.Unlock();
}

void ScreenInputMirror::ApplyEvents(MirrorBlock& block)
{
    InputManager* input = InputManager::Get();
    if (input == nullptr)
        return;
    const int32_t action = block.Read(MirrorBlock::MouseActionOffset);
    const int64_t buttonCode = int64_t(MouseButtonKeyBase) + block.Read(MirrorBlock::MouseButtonOffset);
    // The key code's range is checked by SetKeyState; only the sum's width is checked here.
    if ((action == ActionPress || action == ActionRelease) && buttonCode >= 0 && buttonCode <= INT32_MAX)
        input->SetKeyState(KeyCode(buttonCode), action == ActionPress);
    int32_t count = block.Read(MirrorBlock::KeyCountOffset);
    count = count < 0 ? 0 : (count > int32_t(MirrorBlock::MaxKeyEvents) ? int32_t(MirrorBlock::MaxKeyEvents) : count);
    for (int32_t index = 0; index < count; ++index) {
        const int32_t code = block.Read(MirrorBlock::KeyCodesOffset + uint32_t(index) * 4);
        const int32_t keyAction = block.Read(MirrorBlock::KeyActionsOffset + uint32_t(index) * 4);
        if (keyAction == KeyDown || keyAction == KeyUp)
            input->SetKeyState(code, keyAction == KeyDown);
    }
    block.Write(MirrorBlock::KeyCountOffset, 0);
    const int32_t x = block.Read(MirrorBlock::MouseXOffset);
    const int32_t y = block.Read(MirrorBlock::MouseYOffset);
    input->mousePosition = Vector2f(float(x), float(y));
    input->mouseDelta = Vector2f(float(int64_t(x) - stepState.previousX), float(int64_t(y) - stepState.previousY));
    stepState.previousX = x;
    stepState.previousY = y;
    if (block.Read(MirrorBlock::ResetOffset) != 0) {
        input->ResetAll();
        input->Reset();
        block.Write(MirrorBlock::MouseActionOffset, ActionNone);
        block.Write(MirrorBlock::KeyCountOffset, 0);
        block.Write(MirrorBlock::ResetOffset, 0);
    }
}
