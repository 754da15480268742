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

namespace FrameLoop {

void RunFrame();

}  // namespace FrameLoop
