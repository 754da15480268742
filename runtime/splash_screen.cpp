/*
 * Advances the start-up splash by polling and keeps what the drawing asks about it in one
 * process-wide record. Update starts the sequence through Begin if nothing has, then compares the
 * clock with the current phase's start and length and moves on by at most one phase per call.
 * Begin runs Initialise, which reads the settings, looks up the engine logo and selects entry 0;
 * when SelectLogo later refuses an index, the list is over and the fade starts. IsFinished calls
 * Update too once the splash has begun, so polling it also drives the sequence.
 */
#include "runtime/splash_screen.h"

#include <algorithm>

#include "runtime/input_axis.h"
#include "runtime/project_settings.h"
#include "runtime/real_time_clock.h"

namespace {

struct SplashState {
    SplashScreen::State state = SplashScreen::State::NotStarted;
    double splashStart = 0.0;
    double phaseStart = 0.0;
    double phaseDuration = 0.0;
    bool skip = false;
    int32_t logoIndex = 0;
    float totalDuration = 0.0f;
    bool engineLogoFound = false;
    EngineLogoInfo engineLogo;
    bool drawEngineLogoLine = false;
    SplashScreen::LogoKind currentKind = SplashScreen::LogoKind::None;
    int32_t currentInstanceId = 0;
    float logoZoom = 0.0f;
    float backgroundZoom = 0.0f;
};

SplashState splash;
SplashScreen::EngineLogoLookup engineLogoLookup = nullptr;
SplashScreen::Clock splashClock = &RealTimeSeconds;

// Points into the live project settings, null when there are none. It is asked again at every
// selection, so nothing here keeps the pointer between calls.
const SplashSettings* Settings()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? &settings->GetSplashSettings() : nullptr;
}

double Now()
{
    return splashClock();
}

bool IsEngineLogo(const ObjectRef& sprite)
{
    // The test for id 0 keeps an empty sprite reference from matching an engine logo record whose
    // id is still the default 0.
    return splash.engineLogoFound && sprite.instanceId != 0 && sprite.instanceId == splash.engineLogo.spriteInstanceId;
}

// Without the engine logo the phase keeps its duration and shows nothing.
void SelectEngineLogo(const SplashSettings::Logo* entry)
{
    splash.phaseDuration = entry != nullptr ? std::max(double(entry->duration), SplashScreen::MinLogoDuration)
                                            : SplashScreen::MinLogoDuration;
    splash.currentKind = splash.engineLogoFound ? SplashScreen::LogoKind::Engine : SplashScreen::LogoKind::None;
    splash.currentInstanceId = splash.engineLogoFound ? splash.engineLogo.spriteInstanceId : 0;
}

// Returns false only when there is no entry at the index, which tells Update that the list has
// ended. In that case phaseDuration keeps its old value and the caller must set it.
bool SelectLogo(int32_t index)
{
    const SplashSettings* settings = Settings();
    if (settings == nullptr || index < 0 || size_t(index) >= settings->logos.size()) {
        splash.currentKind = SplashScreen::LogoKind::None;
        splash.currentInstanceId = 0;
        return false;
    }
    const SplashSettings::Logo& entry = settings->logos[size_t(index)];
    if (IsEngineLogo(entry.sprite)) {
        SelectEngineLogo(&entry);
        return true;
    }
    // An entry whose sprite cannot be resolved still counts as a phase: it takes its full time
    // with nothing shown, and the result is true.
    const bool exists = entry.sprite.Dereference() != nullptr;
    splash.currentKind = exists ? SplashScreen::LogoKind::Configured : SplashScreen::LogoKind::None;
    splash.currentInstanceId = exists ? entry.sprite.instanceId : 0;
    splash.phaseDuration = std::max(double(entry.duration), SplashScreen::MinLogoDuration);
    return true;
}

void Initialise()
{
    const SplashSettings* settings = Settings();
    // Without settings the mode is 0, so the branch for mode 2 can read settings without a null
    // test.
    const int32_t mode = settings != nullptr ? settings->animationMode : 0;
    if (mode == 1) {
        splash.logoZoom = SplashScreen::BuiltinLogoZoom;
        splash.backgroundZoom = SplashScreen::BuiltinBackgroundZoom;
    } else if (mode == 2) {
        splash.logoZoom = settings->logoZoomSpeed;
        splash.backgroundZoom = settings->backgroundZoomSpeed;
    } else {
        splash.logoZoom = 0.0f;
        splash.backgroundZoom = 0.0f;
    }
    // This must come before the loop below, because IsEngineLogo compares against the result of
    // the lookup.
    splash.engineLogoFound = engineLogoLookup != nullptr && engineLogoLookup(splash.engineLogo);

    double total = 0.0;
    bool listHoldsEngineLogo = false;
    if (settings != nullptr) {
        for (const SplashSettings::Logo& entry : settings->logos) {
            total += std::max(double(entry.duration), SplashScreen::MinLogoDuration);
            listHoldsEngineLogo = listHoldsEngineLogo || IsEngineLogo(entry.sprite);
        }
    }
    // Durations of 1 and 3 seconds give 2 + 3 = 5. Each entry counts for at least 2, so the
    // minimum total applies to an empty list. The fade is not included.
    splash.totalDuration = float(total < SplashScreen::MinLogoDuration ? SplashScreen::MinTotalDuration : total);
    const bool showEngineLogo = settings != nullptr && settings->showEngineLogo != 0;
    // The extra line is wanted only while the engine logo has no phase of its own in the list.
    splash.drawEngineLogoLine = showEngineLogo && splash.engineLogoFound && !listHoldsEngineLogo;

    splash.logoIndex = 0;
    SelectLogo(0);
    // With an empty list the engine logo gets the single phase itself, so the line is switched off
    // again.
    if (settings != nullptr && settings->logos.empty() && showEngineLogo) {
        SelectEngineLogo(nullptr);
        splash.drawEngineLogoLine = false;
    }
}

}  // namespace

void SplashScreen::SetEngineLogoLookup(EngineLogoLookup lookup)
{
    engineLogoLookup = lookup;
}

void SplashScreen::SetClock(Clock newClock)
{
    // Null restores the real-time clock, so Now has a function to call. Start times already stored
    // stay readings of the previous clock.
    splashClock = newClock != nullptr ? newClock : &RealTimeSeconds;
}

void SplashScreen::Reset()
{
    // Clears the skip flag as well. The engine logo lookup and the clock are separate variables
    // and stay set.
    splash = SplashState{};
}

bool SplashScreen::IsEnabled()
{
    const SplashSettings* settings = Settings();
    return settings != nullptr && settings->splashEnabled != 0;
}

void SplashScreen::Begin()
{
    splash.state = State::ShowingLogos;
    splash.splashStart = splash.phaseStart = Now();
    Initialise();
}

void SplashScreen::Update()
{
    // While skip is set the sequence stands still: it neither begins nor moves on, and the state
    // keeps its value.
    if (splash.skip)
        return;
    if (splash.state == State::NotStarted)
        Begin();
    if (splash.state == State::Finished)
        return;
    const double now = Now();
    // The elapsed time is rounded to float before the comparison, so 1.99999999 seconds already
    // counts as 2.
    if (double(float(now - splash.phaseStart)) < splash.phaseDuration)
        return;
    if (splash.state == State::ShowingLogos) {
        ++splash.logoIndex;
        if (SelectLogo(splash.logoIndex)) {
            // The next phase starts at the present reading, not at the planned end, so a late call
            // does not shorten the next logo.
            splash.phaseStart = now;
        } else {
            splash.state = State::FadingOut;
            splash.phaseDuration = SplashHalf;
            splash.phaseStart = now;
        }
    } else {
        splash.state = State::Finished;
        splash.phaseStart = now;
    }
}

bool SplashScreen::IsFinished()
{
    // Before the start this only answers whether there is a splash to wait for; it does not begin
    // one.
    if (splash.state == State::NotStarted)
        return !IsEnabled();
    Update();
    return splash.state == State::Finished;
}

bool SplashScreen::HasLogosEnded()
{
    // Relies on the numeric order of the states: fading out and finished lie above showing logos.
    return int32_t(splash.state) > int32_t(State::ShowingLogos);
}

void SplashScreen::SetSkip(bool skip)
{
    splash.skip = skip;
}

bool SplashScreen::IsSkipping()
{
    return splash.skip;
}

void SplashScreen::Finish()
{
    splash.state = State::Finished;
    splash.phaseStart = ::Now();
}

double SplashScreen::Now()
{
    return ::Now();
}

double SplashScreen::GetSplashStart() { return splash.splashStart; }
double SplashScreen::GetPhaseStart() { return splash.phaseStart; }

bool SplashScreen::GetEngineLogo(EngineLogoInfo& out)
{
    if (!splash.engineLogoFound)
        return false;
    out = splash.engineLogo;
    return true;
}

SplashScreen::State SplashScreen::GetState() { return splash.state; }
double SplashScreen::GetPhaseDuration() { return splash.phaseDuration; }
int32_t SplashScreen::GetLogoIndex() { return splash.logoIndex; }
float SplashScreen::GetTotalDuration() { return splash.totalDuration; }
bool SplashScreen::DrawsEngineLogoLine() { return splash.drawEngineLogoLine; }
SplashScreen::LogoKind SplashScreen::GetCurrentLogoKind() { return splash.currentKind; }
int32_t SplashScreen::GetCurrentLogoInstanceId() { return splash.currentInstanceId; }
float SplashScreen::GetLogoZoom() { return splash.logoZoom; }
float SplashScreen::GetBackgroundZoom() { return splash.backgroundZoom; }

float SmoothStepBlend(float a, float b, float t)
{
    const long double clamped = std::clamp(t, 0.0f, InputAxis::AxisValueMax);
    // The weight is 3t² - 2t³. For t = 0.25, when the clamp leaves it alone, that is 0.1875 -
    // 0.03125 = 0.15625, so a blend from 10 to 20 gives 11.5625.
    const long double s = SplashScreen::SmoothStepFactor * clamped * clamped - 2.0L * clamped * clamped * clamped;
    return float((1.0L - s) * a + s * b);
}
