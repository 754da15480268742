/*
 * Keeps the per-frame state of the process in one file-local struct, reached only through the
 * getter and setter pairs below. A setter just stores its argument and a getter returns the last
 * value stored, so nothing here locks, validates or notifies.
 */
#include "runtime/frame_flags.h"

namespace {

struct FrameFlags {
    bool frameActive = false;
    bool graphicsActive = false;
    bool frameEnded = false;
    bool presentPending = false;
    bool capturedInputReset = false;
    int32_t targetFrameRate = -1;
    ApplicationState applicationState = ApplicationState::Running;
    // Null until the setter installs a callback, so a caller of the getter must test the result
    // before calling it.
    PresentNotifyCallback presentNotify = nullptr;
};

FrameFlags flags;

}  // namespace

bool GetFrameActiveFlag() { return flags.frameActive; }
void SetFrameActiveFlag(bool active) { flags.frameActive = active; }

bool IsGraphicsActive() { return flags.graphicsActive; }
void SetGraphicsActive(bool active) { flags.graphicsActive = active; }

bool IsFrameEnded() { return flags.frameEnded; }
void SetFrameEnded(bool ended) { flags.frameEnded = ended; }

bool IsPresentPending() { return flags.presentPending; }
void SetPresentPending(bool pending) { flags.presentPending = pending; }

int32_t GetTargetFrameRate() { return flags.targetFrameRate; }
// Stored without clamping: 0 and negative rates come back from the getter unchanged.
void SetTargetFrameRate(int32_t rate) { flags.targetFrameRate = rate; }

ApplicationState GetApplicationState() { return flags.applicationState; }
void SetApplicationState(ApplicationState state) { flags.applicationState = state; }

bool GetCapturedInputResetFlag() { return flags.capturedInputReset; }
void SetCapturedInputResetFlag(bool flag) { flags.capturedInputReset = flag; }

PresentNotifyCallback GetPresentNotifyCallback() { return flags.presentNotify; }
void SetPresentNotifyCallback(PresentNotifyCallback callback) { flags.presentNotify = callback; }
