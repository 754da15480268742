#pragma once
// SplashScreen: the state machine of the start-up splash. It shows the configured logos of the
// project's splash settings one phase each (every phase at least MinLogoDuration long), then
// fades out for SplashHalf seconds: state 0 not started, 1 showing logos, 2 fading out, 3
// finished. This is the timing and the choice of what each phase shows; the render library
// draws it (render/splash/).
//
// The engine logo is found through the EngineLogoLookup slot (the built-in resources fill it;
// tests fill it with a fake). Without an engine logo the machine still runs on the configured
// durations and selects logo 0; the engine-logo parts select nothing and nothing is drawn.
// The clock is the platform's real-time clock in seconds unless a test sets another. Main
// thread; process-wide state.

#include <cstdint>

// The engine logo as the built-in resources know it.
struct EngineLogoInfo {
    int32_t spriteInstanceId = 0;
    float aspect = 1.0f;  // width / height of the sprite rectangle
};

class SplashScreen {
public:
    enum class State : int32_t {
        NotStarted = 0,
        ShowingLogos = 1,
        FadingOut = 2,
        Finished = 3,
    };
    // The current phase's logo, as the drawing takes it.
    enum class LogoKind : int32_t {
        None = 0,        // nothing shown in this phase
        Configured = 1,  // a logo of the list
        Engine = 2,      // the engine logo in the list's place
    };

    static constexpr double MinLogoDuration = 2.0;
    static constexpr double MinTotalDuration = 2.0;
    static constexpr double SplashHalf = 0.5;
    static constexpr float SmoothStepFactor = 3.0f;
    // The zoom speeds of animation mode 1 (logo, background).
    static constexpr float BuiltinLogoZoom = 0.2f;
    static constexpr float BuiltinBackgroundZoom = 0.05f;

    using EngineLogoLookup = bool (*)(EngineLogoInfo& out);
    using Clock = double (*)();
    static void SetEngineLogoLookup(EngineLogoLookup lookup);
    static void SetClock(Clock clock);
    // The state a fresh process has.
    static void Reset();

    static bool IsEnabled();
    static void Begin();
    static void Update();
    static bool IsFinished();
    static bool HasLogosEnded();
    static void SetSkip(bool skip);
    static bool IsSkipping();
    // Ends the splash at once (state 3), as when the VR layer skips it.
    static void Finish();

    // What the drawing reads: the clock, the start of the splash and of the current phase, and
    // the engine logo the last Initialise found (false, out untouched, when it found none).
    static double Now();
    static double GetSplashStart();
    static double GetPhaseStart();
    static bool GetEngineLogo(EngineLogoInfo& out);

    static State GetState();
    static double GetPhaseDuration();
    static int32_t GetLogoIndex();
    static float GetTotalDuration();
    static bool DrawsEngineLogoLine();
    static LogoKind GetCurrentLogoKind();
    static int32_t GetCurrentLogoInstanceId();
    static float GetLogoZoom();
    static float GetBackgroundZoom();
};

// Smooth step from a to b over t clamped to 0..InputAxis::AxisValueMax.
float SmoothStepBlend(float a, float b, float t);
