#pragma once
// ScreenInputMirror (class 280): lets a producer process on the same machine see each rendered
// frame and drive the engine's mouse and keyboard through a shared block (mirror_block.h). It
// exists only when the command line carries the mirror option, whose value is the block's
// number; its frame step runs in frame hook 10. Quitting (the quit-accepted list) or module
// shut-down closes the block; the hook then returns at once.
//
// The header drives the copy, so it is checked: a width or height that is not positive, or a
// frame larger than the block's frame area, makes no resolution request and no copy (one
// report per new header size); the events are still applied.
//
// Main thread.

#include <cstdint>

#include "objects/native_object.h"

class MirrorBlock;

class ScreenInputMirror : public NativeObject {
public:
    static constexpr int32_t PersistentId = 280;
    static constexpr const char* Option = "mirrorbuf";
    static constexpr const char* NamePrefix = "engine-mirror-";
    // Key codes of the mouse buttons start here.
    static constexpr int32_t MouseButtonKeyBase = 323;
    static constexpr int32_t ActionPress = 0;
    static constexpr int32_t ActionRelease = 1;
    static constexpr int32_t ActionNone = 2;
    static constexpr int32_t KeyDown = 4;
    static constexpr int32_t KeyUp = 5;
    static constexpr uint8_t OpaqueAlpha = 255;
    static constexpr const char* HookFiller = "ScreenInputMirror";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ScreenInputMirror(MemoryLabel label, CreateMode mode);
    ~ScreenInputMirror() override;

    // The module's static initialiser: the class and the module callbacks.
    static void StaticInit();
    static void ModuleInitialise();
    static void ModuleShutdown();
    static ScreenInputMirror* Instance();

    void OpenBlock(int32_t number);
    // The quit-accepted listener: closes the instance's block.
    static void CloseBlock();
    // Frame hook 10.
    static void FrameStep();

    int32_t BlockNumber() const { return blockNumber; }
    MirrorBlock* Block() const { return block; }

    // The step on a mapped block: the lock, the size request or the copy, then the events.
    // Public for the fuzz target.
    static void StepBlock(MirrorBlock& block);
    // Sets the alpha byte of each R, G, B, A pixel to OpaqueAlpha.
    static void MakeOpaque(uint8_t* pixels, uint64_t pixelCount);
    // The part of the step after the copy: mouse, keys and reset from the header.
    static void ApplyEvents(MirrorBlock& block);
    // Whether the header's size may be copied; reports once per new refused size.
    static bool HeaderSizeFits(int32_t width, int32_t height);
    // Back to a fresh process's state: no previous mouse position, no refused size.
    static void ResetStepState();
    // Where a resolution request goes: the screen manager's RequestResolution unless a test
    // puts its own here (null restores it).
    using ResolutionRequest = void (*)(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
    static void SetResolutionRequest(ResolutionRequest request);

private:
    void CloseOwnBlock();
    void Step();

    int32_t blockNumber = -1;
    MirrorBlock* block = nullptr;
};
