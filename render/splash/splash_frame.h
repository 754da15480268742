#pragma once
// The splash frame: the background (plain colour with its contrast overlay, or a background
// sprite cropped to the screen and slowly zoomed), the current logo fading in and out in the
// middle of the screen, and the engine logo as a second line below it, each one splash quad
// (render/splash/splash_quad.h). The timing and the choice of logo come from SplashScreen; the
// render library draws the frame from RenderFrameSlots::DrawSplashScreen while the splash runs,
// and fills SplashScreen's engine-logo lookup from the built-in resources. Main thread.

#include <cstdint>

#include "math/color.h"
#include "math/rect.h"

class Texture;
struct EngineLogoInfo;

// The values the splash leaves to its drawing.
namespace SplashLook {
inline constexpr float HalfLevel = 0.5f;
inline constexpr double LogoFadeTime = 0.5;
inline constexpr float ZoomScale = 0.5f;
inline constexpr float ZoomBase = 1.0f;
inline constexpr float DarkLevel = 0.1f;
inline constexpr float FadeOutRate = 2.0f;
// The tint of the engine logo for logo style 1 (light on dark), for any other style, and the
// plain tint of configured logos and background sprites.
inline constexpr ColorRGBAf LightTint{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr ColorRGBAf DarkTint{0.13f, 0.12f, 0.13f, 1.0f};
inline constexpr ColorRGBAf PlainTint{1.0f, 1.0f, 1.0f, 1.0f};
// The logo area's side as a fraction of the smaller screen side; the part of it a logo fills.
inline constexpr float LogoAreaFraction = 0.6f;
inline constexpr float LogoHeightFraction = 1.0f;
// With the engine-logo line: the current logo keeps this upper part of the area, and the
// engine logo sits in a strip this far up from the area's bottom and this high.
inline constexpr float UpperLogoFraction = 0.7f;
inline constexpr float EngineLineBottomFraction = 0.05f;
inline constexpr float EngineLineHeightFraction = 0.2f;
// The built-in sprite of the engine logo.
inline constexpr const char* EngineLogoSpriteName = "SplashLogo";
}  // namespace SplashLook

namespace SplashDrawing {

// One splash frame on the calling thread's device: the VR layer's skip ends the splash and
// draws nothing; otherwise the state machine advances, and when the device can draw, the
// target is cleared (with clear: flags 7, the background colour, depth 1, stencil 0) and the
// background and logos drawn under the screen-space projection, the device matrices kept. A
// frame the device had not begun is begun here and presented at the end.
void DrawFrame(bool clear);
// The parts of the frame, on a screen of that size (pixels).
void DrawBackground(float screenWidth, float screenHeight);
void DrawLogos(float screenWidth, float screenHeight);
// One logo in area over the phase [phaseStart, phaseEnd]: faded in and out over LogoFadeTime,
// zoomed while animate is set and the logo zoom is on, fitted to aspect and centred.
void DrawLogo(const Rectf& area, Texture* texture, const Rectf& uvRect, float aspect, const ColorRGBAf& tint,
              bool animate, double phaseStart, double phaseEnd);

// The background colour with the contrast overlay and, in the fade-out, its alpha.
ColorRGBAf BackgroundColour(bool overSprite);

// The engine logo from the built-in resources (the lookup SplashScreen calls).
bool FindBuiltinEngineLogo(EngineLogoInfo& out);
// RenderFrameSlots::DrawSplashScreen: a frame without clearing while the splash runs.
void DrawRunningSplash();

}  // namespace SplashDrawing
