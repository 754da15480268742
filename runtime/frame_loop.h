#pragma once
// FrameLoop::RunFrame: one frame of the engine, called by the application shell once per
// pass of its message loop, after start-up phase 2 and never after quitting was accepted.
//
// The frame is a fixed order of calls through the FrameHookTable, skipping empty slots:
// 1, 2, 4, 3, 5 to 32; then slots 33 to 43 once per fixed step that the time manager in
// global manager slot 7 says is due (none without a time manager); then 44 to 64, 68, 69,
// 65, 66, 67, 70 to 87, 99, 89 to 98. Slot 99 stands where 88 would; 88 and 100 to 108 are
// called only by the default hooks. The frame-active flag is taken from GetGlobalFlag once
// at the start and holds for the whole frame. FrameHookSlot names the slots, and the order
// is a table of those names in frame_loop.cpp.
//
// Main thread only. A hook that calls RunFrame again gets one error report and an immediate
// return; the running frame goes on undisturbed. RunFrame allocates nothing.

#include <cstdint>

namespace FrameLoop {

void RunFrame();

}  // namespace FrameLoop

// ---- Default hooks, frame start and presentation ----------------------------------------------
// InstallDefaultHooks stores the core's 47 default hooks in their slots (overwriting what is
// there) and touches no other slot; the core start-up calls it last. The device, screen and
// render steps they take go through FrameServiceSlots.
//
// Present protocol: a frame rendered at slot 82 is presented at slot 86 of the same frame when
// the device's present state is 1; deferred by the screen at slot 89, at slot 86 of the next
// frame; otherwise it stays ended and slot 16 of the next frame presents it.
namespace FrameLoop {

// The frame-rate limits of FrameStart, in frames per second.
inline constexpr float UnlimitedFrameRate = 0.0f;  // LimitFrameRate never waits on it
inline constexpr float MaximumFrameRate = 1000.0f;
inline constexpr float CappedFrameRate = 1000.0f;
// The refresh rate assumed when the display mode gives none, in hertz.
inline constexpr int32_t FallbackRefreshRate = 60;
// The render-texture pool's age limit of slot 21, in pool frames.
inline constexpr int32_t PooledTextureMaximumAge = 15;

void InstallDefaultHooks();
void FrameStart();
// The rate FrameStart passes to TimeManager::LimitFrameRate, or a negative value when it sets
// no limit (the device paces the frames).
float ChooseFrameRateLimit();
void RenderFrame(bool present);
bool BeginRendering();
void EndRendering(bool present);
void Present();
void PresentIfWindowVisible();
void PresentPendingFrame();
void FinishPresent(int32_t presentState);
int32_t GetVSyncCount();

}  // namespace FrameLoop
