/*
 * Draws one frame of the splash: the background over the whole screen, then the current logo and,
 * when asked for, a strip with the engine logo. DrawFrame advances SplashScreen first and then
 * draws from its state, so phases and timing live there and nothing is remembered here between
 * frames. Fades and zooms are worked out afresh from SplashScreen's clock and durations. Sprites
 * are looked up by instance id each time, and a logo that cannot be drawn leaves its place blank
 * without changing the timing.
 */
#include "render/splash/splash_frame.h"

#include <algorithm>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "render/effects/viewport_operations.h"
#include "render/renderers/sprite.h"
#include "render/splash/splash_quad.h"
#include "runtime/builtin_resources.h"
#include "runtime/input_axis.h"
#include "runtime/project_settings.h"
#include "runtime/splash_screen.h"

namespace {

using namespace SplashLook;

constexpr uint32_t ClearAllFlags = 7;
constexpr float Half = float(SplashScreen::SplashHalf);

Sprite* SpriteOfId(int32_t instanceId)
{
    NativeObject* object = instanceId != 0 ? ObjectRef::Dereference(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Sprite::typeRecord) ? static_cast<Sprite*>(object) : nullptr;
}

const SplashSettings* Settings()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? &settings->GetSplashSettings() : nullptr;
}

ColorRGBAf StyleTint(const SplashSettings& settings)
{
    return settings.logoStyle == 1 ? LightTint : DarkTint;
}

// The rectangle shrunk around its centre to factor of its size.
Rectf Shrink(const Rectf& rect, float factor)
{
    // A 100 x 50 rectangle at the origin with factor 0.8 becomes 80 x 40 at (10, 5). A factor
    // above 1 enlarges it the same way.
    const float width = rect.width * factor;
    const float height = rect.height * factor;
    return Rectf(rect.x + (rect.width - width) * Half, rect.y + (rect.height - height) * Half, width, height);
}

// The rectangle shrunk on one axis to the aspect (width / height), centred.
Rectf FitToAspect(const Rectf& rect, float aspect)
{
    // An aspect or height of 0 gives an empty rectangle and keeps the divisions below from
    // dividing by 0. Otherwise 100 x 100 with aspect 2 becomes 100 x 50, moved by 25 on y.
    if (aspect <= 0.0f || rect.height <= 0.0f)
        return Rectf(rect.x, rect.y, 0.0f, 0.0f);
    Rectf fitted = rect;
    if (rect.width / rect.height > aspect)
        fitted.width = rect.height * aspect;
    else
        fitted.height = rect.width / aspect;
    fitted.x = rect.x + (rect.width - fitted.width) * Half;
    fitted.y = rect.y + (rect.height - fitted.height) * Half;
    return fitted;
}

// A drawable sprite: its texture, the part of the texture it covers and its aspect; false for
// a missing sprite, or one without a texture or a rectangle of no size (its slot stays blank).
struct SpriteLook {
    Texture* texture = nullptr;
    Rectf uv;
    float aspect = 0.0f;
};
bool LookOf(const Sprite* sprite, SpriteLook& look)
{
    if (sprite == nullptr || !SplashDrawing::SpriteUvRect(*sprite, look.uv))
        return false;
    look.texture = sprite->RenderDataRef().GetTexture();
    look.aspect = sprite->GetRect().width / sprite->GetRect().height;
    return true;
}

// The setting's part of the sprite, cropped on one axis to the screen's aspect after the zoom,
// then shrunk by the background zoom over the splash; in the sprite's own 0..1 space.
Rectf BackgroundPart(const float (&uvSetting)[4], float zoom, float spriteAspect, float screenAspect)
{
    Rectf part(uvSetting[0], uvSetting[1], uvSetting[2], uvSetting[3]);
    if (part.width > 0.0f && part.height > 0.0f) {
        // The part's aspect on the sprite is compared with the screen's. For the whole of a 2:1
        // sprite on a square screen the width is cropped to 0.5 from x = 0.25; for a square sprite
        // on a 2:1 screen the height is cropped instead.
        const float partAspect = spriteAspect * part.width / part.height;
        if (partAspect > screenAspect)
            part = Rectf(part.x + (part.width - part.width * screenAspect / partAspect) * Half, part.y,
                         part.width * screenAspect / partAspect, part.height);
        else
            part = Rectf(part.x, part.y + (part.height - part.height * partAspect / screenAspect) * Half, part.width,
                         part.height * partAspect / screenAspect);
    }
    if (zoom > 0.0f)
        part = Shrink(part, 1.0f / zoom);
    const float total = SplashScreen::GetTotalDuration();
    const float speed = SplashScreen::GetBackgroundZoom() * ZoomScale;
    const float remaining = total - float(SplashScreen::Now() - SplashScreen::GetSplashStart());
    // At the splash start remaining equals total and the factor is 1. With a positive zoom speed
    // it falls to ZoomBase / (total x speed + ZoomBase) at the end, so an ever smaller part fills
    // the screen and the picture seems to come closer.
    return Shrink(part, (remaining * speed + ZoomBase) / (total * speed + ZoomBase));
}

}  // namespace

ColorRGBAf SplashDrawing::BackgroundColour(bool overSprite)
{
    const SplashSettings* settings = Settings();
    if (settings == nullptr)
        return PlainTint;
    ColorRGBAf colour = overSprite ? PlainTint : settings->backgroundColour;
    const float opacity = settings->overlayOpacity;
    // The overlay moves the colour away from the logo's tint: for style 1, which gets the light
    // tint, a bright background is darkened; otherwise a dark one is lightened. The tint of a
    // background sprite is left alone.
    if (!overSprite && opacity > 0.0f) {
        if (settings->logoStyle == 1) {
            const float largest = std::max({colour.r, colour.g, colour.b});
            if (largest > HalfLevel) {
                // With Half at 0.5, opacity 1 and a largest channel of 0.8, g is 1 - 0.5 / 0.8 =
                // 0.375, and the channel's own share becomes 0.8 x 0.625 = 0.5. The brighter the
                // channel, the stronger the blend.
                const float g = (1.0f - Half / largest) * opacity;
                colour = ColorRGBAf(colour.r * (1.0f - g) + g * DarkLevel, colour.g * (1.0f - g) + g * DarkLevel,
                                    colour.b * (1.0f - g) + g * DarkLevel, colour.a * (1.0f - g) + g);
            }
        } else {
            const float smallest = std::min({colour.r, colour.g, colour.b});
            if (smallest < HalfLevel) {
                // The mirror case, towards white: a smallest channel of 0.2 gives g = 1 - 0.5 /
                // 0.8 = 0.375 and ends at 0.2 x 0.625 + 0.375 = 0.5.
                const float g = (1.0f - Half / (1.0f - smallest)) * opacity;
                colour = ColorRGBAf(colour.r * (1.0f - g) + g, colour.g * (1.0f - g) + g, colour.b * (1.0f - g) + g,
                                    colour.a * (1.0f - g) + g);
            }
        }
    }
    if (SplashScreen::GetState() == SplashScreen::State::FadingOut && !SplashScreen::IsSkipping()) {
        double t = SplashScreen::Now() - SplashScreen::GetPhaseStart();
        if (t > SplashScreen::SplashHalf)
            t = HalfLevel;
        // Replaces the alpha from above rather than scaling it. t is capped first, so a late frame
        // does not run on past the capped time.
        colour.a = SmoothStepBlend(InputAxis::AxisValueMax, 0.0f, float(t) * FadeOutRate);
    }
    return colour;
}

void SplashDrawing::DrawBackground(float screenWidth, float screenHeight)
{
    const SplashSettings* settings = Settings();
    if (settings == nullptr || SplashScreen::GetState() == SplashScreen::State::Finished || screenHeight <= 0.0f)
        return;
    const Rectf screen(0.0f, 0.0f, screenWidth, screenHeight);
    Sprite* portraitSprite = SpriteOfId(settings->portraitBackground.instanceId);
    // The portrait settings apply only to a screen taller than wide that has a portrait sprite. If
    // that sprite exists but cannot be drawn, the plain colour below is used, not the landscape
    // sprite.
    const bool portrait = screenHeight > screenWidth && portraitSprite != nullptr;
    SpriteLook look;
    if (LookOf(portrait ? portraitSprite : SpriteOfId(settings->landscapeBackground.instanceId), look)) {
        const Rectf part = BackgroundPart(portrait ? settings->portraitUvRect : settings->landscapeUvRect,
                                          portrait ? settings->portraitZoom : settings->landscapeZoom, look.aspect,
                                          screenWidth / screenHeight);
        // Maps the part from the sprite's 0..1 space into the texture's: for a sprite covering x
        // 0.5 to 1, a part at 0.25 of width 0.5 starts at 0.5 + 0.25 x 0.5 = 0.625 and is 0.25
        // wide.
        const Rectf uv(look.uv.x + part.x * look.uv.width, look.uv.y + part.y * look.uv.height,
                       part.width * look.uv.width, part.height * look.uv.height);
        DrawTexturedQuad(screen, uv, 0.0f, look.texture, BackgroundColour(true));
        return;
    }
    DrawTexturedQuad(screen, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0.0f, BuiltinTextures::GetDefault2D(),
                     BackgroundColour(false));
}

void SplashDrawing::DrawLogo(const Rectf& area, Texture* texture, const Rectf& uvRect, float aspect,
                             const ColorRGBAf& tint, bool animate, double phaseStart, double phaseEnd)
{
    const double now = SplashScreen::Now();
    // The time since phaseStart or until phaseEnd, whichever is shorter, in units of LogoFadeTime.
    // In a phase shorter than twice that time f never gets to 1.
    const double f = std::min(now - phaseStart, phaseEnd - now) / LogoFadeTime;
    if (!(f > 0.0))
        return;
    const float logoZoom = SplashScreen::GetLogoZoom();
    // With a positive logo zoom the logo starts small and grows as the remaining time runs out,
    // the fraction reaching 1 at phaseEnd.
    const float scale = animate && logoZoom != 0.0f
                            ? ZoomBase / (float(phaseEnd - now) * logoZoom * ZoomScale + ZoomBase)
                            : ZoomBase;
    ColorRGBAf colour = tint;
    colour.a = std::min(float(f), InputAxis::AxisValueMax);
    DrawTexturedQuad(FitToAspect(Shrink(area, scale * LogoHeightFraction), aspect), uvRect, 0.0f, texture, colour);
}

void SplashDrawing::DrawLogos(float screenWidth, float screenHeight)
{
    const SplashSettings* settings = Settings();
    if (settings == nullptr || SplashScreen::GetState() != SplashScreen::State::ShowingLogos)
        return;
    // Measured on the shorter screen side, so the square takes the same share of it in portrait
    // and landscape.
    const float side = std::min(screenWidth, screenHeight) * LogoAreaFraction;
    const Rectf area((screenWidth - side) * Half, (screenHeight - side) * Half, side, side);

    EngineLogoInfo engine;
    SpriteLook engineLook;
    const bool hasEngineLogo =
        SplashScreen::GetEngineLogo(engine) && LookOf(SpriteOfId(engine.spriteInstanceId), engineLook);
    SpriteLook current;
    ColorRGBAf tint = PlainTint;
    switch (SplashScreen::GetCurrentLogoKind()) {
    case SplashScreen::LogoKind::Configured:
        if (!LookOf(SpriteOfId(SplashScreen::GetCurrentLogoInstanceId()), current))
            current.texture = nullptr;
        break;
    case SplashScreen::LogoKind::Engine:
        if (hasEngineLogo) {
            current = engineLook;
            current.aspect = engine.aspect;
            tint = StyleTint(*settings);
        }
        break;
    case SplashScreen::LogoKind::None:
        break;
    }

    const double phaseStart = SplashScreen::GetPhaseStart();
    const double phaseEnd = phaseStart + SplashScreen::GetPhaseDuration();
    const bool line = SplashScreen::DrawsEngineLogoLine() && hasEngineLogo;
    // When the line is drawn, the logo gives up the low-y end of the area and keeps
    // UpperLogoFraction of its height.
    const Rectf logoArea =
        line ? Rectf(area.x, area.y + area.height * (1.0f - UpperLogoFraction), area.width,
                     area.height * UpperLogoFraction)
             : area;
    if (current.texture != nullptr)
        DrawLogo(logoArea, current.texture, current.uv, current.aspect, tint, true, phaseStart, phaseEnd);
    if (line) {
        const Rectf strip(area.x, area.y + area.height * EngineLineBottomFraction, area.width,
                          area.height * EngineLineHeightFraction);
        // The strip is timed over the whole splash, not the phase, and does not zoom, so it stays
        // steady while the logos change.
        const double splashStart = SplashScreen::GetSplashStart();
        DrawLogo(strip, engineLook.texture, engineLook.uv, engine.aspect, StyleTint(*settings), false, splashStart,
                 splashStart + SplashScreen::GetTotalDuration());
    }
}

void SplashDrawing::DrawFrame(bool clear)
{
    if (const VrManager* vr = GetVrManager(); vr != nullptr && vr->ShouldSkipSplashScreen()) {
        SplashScreen::Finish();
        return;
    }
    SplashScreen::Update();
    // Without the engine logo or the splash material the splash runs on undrawn.
    EngineLogoInfo engineLogo;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || !SplashScreen::GetEngineLogo(engineLogo) || GetSplashMaterial() == nullptr)
        return;
    // A frame already begun by the caller is used as it is and left for the caller to present.
    const bool opened = !device->IsInsideFrame();
    if (opened)
        device->BeginFrameRendering();
    if (!device->IsDeviceReady())
        return;
    if (clear) {
        const SplashSettings* settings = Settings();
        Graphics::ClearTarget(ClearAllFlags, settings != nullptr ? settings->backgroundColour : PlainTint,
                              InputAxis::AxisValueMax, 0, nullptr);
    }
    const ScreenManager* screen = ScreenManager::Get();
    if (screen != nullptr) {
        DeviceMatrixScope matrices(*device);
        SetupScreenPixelProjection();
        const float width = float(screen->GetWidth());
        const float height = float(screen->GetHeight());
        DrawBackground(width, height);
        DrawLogos(width, height);
    }
    if (opened)
        device->PresentFrame();
}

bool SplashDrawing::FindBuiltinEngineLogo(EngineLogoInfo& out)
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    NativeObject* object = builtins != nullptr ? builtins->GetByName(&Sprite::typeRecord, EngineLogoSpriteName) : nullptr;
    if (object == nullptr)
        return false;
    const Rectf& rect = static_cast<Sprite*>(object)->GetRect();
    out.spriteInstanceId = object->GetInstanceId();
    out.aspect = rect.height > 0.0f ? rect.width / rect.height : 0.0f;
    return true;
}

void SplashDrawing::DrawRunningSplash()
{
    // In FadingOut DrawLogos returns at once, so only the fading background is drawn, over what
    // the target already holds, since clear is false.
    const SplashScreen::State state = SplashScreen::GetState();
    if (state == SplashScreen::State::ShowingLogos || state == SplashScreen::State::FadingOut)
        DrawFrame(false);
}
