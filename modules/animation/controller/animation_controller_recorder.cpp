// The animation controller's recorder modes: recording its frames, replaying them by time, and
// walking back through them while recording with a negative speed.

#include "modules/animation/controller/animation_controller.h"

#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/controller_run_state.h"

namespace {

// Switches the controller between off, playback and record, and lets the mode decide which speeds
// are allowed and whether the run state is held. Playback and recording exclude each other:
// neither mode starts while the other is on, so a stop must come between them. RecordFrame stores
// frames while recording forwards, and SeekPlayback moves through them by speed. SeekPlayback and
// SetPlaybackTimeScript both end in SetPlaybackTime, which restores a recorded frame's output and
// state.
constexpr int32_t ModeOff = 0;
constexpr int32_t ModePlayback = 1;
constexpr int32_t ModeRecord = 2;

}  // namespace

void AnimationController::SetRunStateHeld(bool held)
{
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return;
    if (ControllerRunState* memory = graphNode->GetMemory())
        memory->flag = held ? 1 : 0;
}

void AnimationController::StartRecording(int32_t frameCount)
{
    if (mainSet.IsInitialised())
        MakeOutputStandalone();
    if (recorderMode == ModePlayback)
        return;
    recorder.Start(frameCount);
    recorderMode = ModeRecord;
}

void AnimationController::StopRecording() { recorderMode = ModeOff; }

void AnimationController::StartPlayback()
{
    if (recorderMode == ModeRecord)
        return;
    recorderMode = ModePlayback;
    SetRunStateHeld(true);
}

void AnimationController::StopPlayback()
{
    recorderMode = ModeOff;
    // A speed at or below the threshold that was set during playback becomes 0 here, just as
    // SetSpeed would make it once the mode is off.
    if (double(speed) <= SpeedThreshold)
        speed = 0.0f;
    SetRunStateHeld(false);
}

void AnimationController::SetSpeed(float value)
{
    if (recorderMode == ModeOff && double(value) <= SpeedThreshold)
        value = 0.0f;
    speed = value;
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return;
    // Playback keeps the run state held as StartPlayback left it.
    SetRunStateHeld(recorderMode == ModePlayback || (recorderMode == ModeRecord && value < 0.0f));
    PushSpeed();
}

float AnimationController::GetPlaybackTime() const
{
    return recorderMode == ModePlayback ? playbackTime : AnimationConstants::InvalidTime;
}

void AnimationController::SetPlaybackTimeScript(float time)
{
    if (recorderMode != ModePlayback)
        return;
    EnsureBound();
    SetPlaybackTime(time);
}

void AnimationController::MakeOutputStandalone()
{
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return;
    mainSet.MakeOutputStandalone();
    // Once there is packed memory the save is skipped, so the repeated calls from SetPlaybackTime
    // do not save the state at every seek.
    if (graphNode->GetPackedMemorySize() == 0)
        graphNode->SaveState();
}

void AnimationController::SetPlaybackTime(float time)
{
    const RecordedFrame* frame = recorder.Seek(time);
    // Both are cleared before anything can fail, so a seek without a frame or a refused restore
    // leaves 0 and not the values of an earlier seek.
    playbackTime = 0.0f;
    pendingDelta = 0.0f;
    if (frame == nullptr)
        return;
    MakeOutputStandalone();
    if (!mainSet.RestoreOutput(frame->output.data, frame->output.size, mainSet.outputBlocks))
        return;
    playbackTime = time;
    // What lies between the frame and the requested time is left pending: time 1.25 on a frame
    // recorded at 1.20 leaves 0.05.
    pendingDelta = time - frame->time;
    if (graphNode != nullptr && frame->state.data != nullptr)
        graphNode->RestoreState(frame->state.data, frame->state.size);
}

// Recording backwards: each frame goes back by the speed's share of the frame's delta.
void AnimationController::SeekPlayback(float delta)
{
    // At recorder time 2.0, speed -0.5 and delta 0.1, the seek goes to 1.95.
    SetPlaybackTime(float(double(recorder.GetCurrentTime()) + double(speed) * double(delta)));
}

void AnimationController::RecordFrame(float delta)
{
    if (GetControllerAsset() == nullptr || graphNode == nullptr || recorderMode != ModeRecord ||
        speed < AnimationConstants::kZeroThreshold || mainSet.rigInput == nullptr)
        return;
    recorder.RecordFrame(delta, *mainSet.rigInput, graphNode->GetMemory());
}
