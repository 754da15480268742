// Engine.Core.SplashScreen (static): the start-up splash driven by a script. The frame itself is
// the render library's (through the render frame slots); without it the splash state still
// advances as the frame would advance it.
#include <cstdint>

#include "runtime/frame_service_slots.h"
#include "runtime/splash_screen.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

bool IsFinished() { return SplashScreen::IsFinished(); }

void Begin() { SplashScreen::Begin(); }

// The background is cleared only while the logos have not started fading; the answer is the
// state the frame leaves (0 not started to 3 finished).
int32_t Draw()
{
    const SplashScreen::State state = SplashScreen::GetState();
    const bool clear = state == SplashScreen::State::NotStarted || state == SplashScreen::State::ShowingLogos;
    if (void (*drawFrame)(bool) = GetRenderFrameSlots().DrawSplashFrame)
        drawFrame(clear);
    else
        SplashScreen::Update();
    return static_cast<int32_t>(SplashScreen::GetState());
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&IsFinished>("Engine.Core.SplashScreen::IsFinished"),
    BindNativeCall<&Begin>("Engine.Core.SplashScreen::Begin"),
    BindNativeCall<&Draw>("Engine.Core.SplashScreen::DrawFrame"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void SplashScreenBindings::Register() { RegisterNativeCallTable(Calls); }
