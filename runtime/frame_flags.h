#pragma once
// The process-wide frame flags that the frame hooks test. Plain values written and read on
// the main thread; the platform layer calls SetGraphicsActive on the main thread between
// frames. Frame active, the application state and the captured input-reset flag start at 0;
// graphics active, frame ended and present pending start false, the target frame rate at
// -1 (0 or below selects the unlimited rate).

#include <cstdint>

enum class ApplicationState : uint32_t {
    Running = 0,
    Interrupted = 1,  // inactive without pause notifications (entered and left by the VR layer)
    Paused = 2,       // also while a quit request is decided
};

// Captured from GetGlobalFlag by FrameLoop::RunFrame at the start of every frame; fixed for
// the whole frame, fixed-step passes included.
bool GetFrameActiveFlag();
void SetFrameActiveFlag(bool active);  // FrameLoop::RunFrame only

bool IsGraphicsActive();
void SetGraphicsActive(bool active);

bool IsFrameEnded();
void SetFrameEnded(bool ended);

bool IsPresentPending();
void SetPresentPending(bool pending);

int32_t GetTargetFrameRate();  // frames per second
void SetTargetFrameRate(int32_t rate);

ApplicationState GetApplicationState();
void SetApplicationState(ApplicationState state);

// The input-reset flag as the frame hooks capture it mid-frame and test it at its end.
bool GetCapturedInputResetFlag();
void SetCapturedInputResetFlag(bool flag);

// Set by the platform layer; called with 1 just before and 0 just after every present.
using PresentNotifyCallback = void (*)(int32_t presenting);
PresentNotifyCallback GetPresentNotifyCallback();
void SetPresentNotifyCallback(PresentNotifyCallback callback);
