// The eye textures' two draws after the eyes rendered: the copy of the extra set into the ring
// set the headset takes, and the mirror of the eyes in the window or in a render texture.

#include "graphics/graphics_caps.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture_copy.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_mirror_drawing.h"
#include "render/effects/blit.h"

namespace {

constexpr float Half = 0.5f;
constexpr int32_t Eyes = 2;
constexpr int32_t WholeMirrorBothEyes = 3;
const Rectf WholeRect{0.0f, 0.0f, 1.0f, 1.0f};

// Where one eye lies in a set: its texture, its slice and its pixel columns.
struct EyeRegion {
    RenderTexture* texture = nullptr;
    int32_t element = 0;
    int32_t x = 0;
    int32_t width = 0;
    int32_t height = 0;
};

EyeRegion RegionOf(const VRTextureSet& set, int32_t eye)
{
    EyeRegion region;
    region.texture = set.layout == VR_LAYOUT_SEPARATE && eye == 1 ? set.right : set.left;
    if (region.texture == nullptr)
        return region;
    region.width = region.texture->GetWidth();
    region.height = region.texture->GetHeight();
    if (set.layout == VR_LAYOUT_DOUBLE_WIDE) {
        region.width /= Eyes;
        region.x = eye * region.width;
    } else if (set.layout == VR_LAYOUT_ARRAY) {
        region.element = eye;
    }
    return region;
}

void CopyRegion(const EyeRegion& from, const EyeRegion& to)
{
    if (from.texture == nullptr || to.texture == nullptr)
        return;
    const int32_t width = from.width < to.width ? from.width : to.width;
    const int32_t height = from.height < to.height ? from.height : to.height;
    CopyTextureRegion(from.texture, from.element, 0, from.x, 0, width, height, to.texture, to.element, 0, to.x, 0);
}

// One half of a double-wide texture drawn into an eye's texture: the blit converts, resolves,
// flips and scales as the two textures need.
void BlitHalf(RenderTexture& wide, int32_t eye, RenderTexture& destination)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Material* material = Graphics::GetBlitMaterial();
    if (globals == nullptr || material == nullptr)
        return;
    // The right eye reads from the middle whatever the viewport scale: its half starts there.
    Graphics::BlitWithMaterial(*globals, &wide, &destination, material, BlitAllPasses,
                               BlitFlag::SetTarget | BlitFlag::MainTexture, BlitAllSlices, BlitScaleOffset{Half, 1.0f},
                               BlitScaleOffset{static_cast<float>(eye) * Half, 0.0f});
}

// Both eyes' textures side by side into one double-wide texture.
void DrawSideBySide(const VRTextureSet& from, RenderTexture* to)
{
    RenderTexture::SetActive(to, 0, -1, 0, 0);
    for (int32_t eye = 0; eye < Eyes; ++eye) {
        RenderTexture* texture = eye == 0 ? from.left : from.right;
        if (texture == nullptr)
            continue;
        VRMirrorDrawing::DrawTextureQuad(texture, Rectf(static_cast<float>(eye) * Half, 0.0f, Half, 1.0f), WholeRect,
                                         texture->GetTexelHeight() < 0.0f);
    }
}

}  // namespace

void VREyeTextures::CopyForSubmit()
{
    if (useExtraSet == 0 || submit == nullptr || submit->layout == 0 || extra.layout == 0)
        return;
    const bool renderWide = extra.layout == VR_LAYOUT_DOUBLE_WIDE;
    const bool submitWide = submit->layout == VR_LAYOUT_DOUBLE_WIDE;
    // The blits leave their destination active; the cameras of the frame expect their own.
    RenderTexture* previous = RenderTexture::GetActive(0);
    // Slices and halves of one size copy as they are; only a double-wide picture into two
    // textures, or two textures into one, needs a draw.
    if (renderWide == submitWide || extra.layout == VR_LAYOUT_ARRAY || submit->layout == VR_LAYOUT_ARRAY) {
        for (int32_t eye = 0; eye < Eyes; ++eye)
            CopyRegion(RegionOf(extra, eye), RegionOf(*submit, eye));
    } else if (renderWide) {
        if (extra.left != nullptr)
            CopyHalves(*extra.left, submit->left, submit->right);
    } else {
        DrawSideBySide(extra, submit->left);
    }
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

bool VREyeTextures::CopiesHalfRaw(const RenderTexture& wide, const RenderTexture& eye)
{
    const bool sameTexels = RenderTexture::ResolveRenderTextureFormat(wide.colorFormat) ==
                                RenderTexture::ResolveRenderTextureFormat(eye.colorFormat) &&
                            wide.sRGBWanted == eye.sRGBWanted;
    const bool singleSampled = wide.antiAliasing == 1 && eye.antiAliasing == 1;
    const bool upright = wide.GetTexelHeight() >= 0.0f && eye.GetTexelHeight() >= 0.0f;
    const bool halfSized = wide.GetWidth() == eye.GetWidth() * Eyes && wide.GetHeight() == eye.GetHeight();
    return GetGraphicsCaps().copiesTextureRegions != 0 && sameTexels && singleSampled && upright && halfSized;
}

void VREyeTextures::CopyHalves(RenderTexture& wide, RenderTexture* left, RenderTexture* right)
{
    RenderTexture* const eyes[Eyes] = {left, right};
    for (int32_t eye = 0; eye < Eyes; ++eye) {
        RenderTexture* destination = eyes[eye];
        if (destination == nullptr)
            continue;
        if (CopiesHalfRaw(wide, *destination))
            CopyTextureRegion(&wide, 0, 0, eye * destination->GetWidth(), 0, destination->GetWidth(),
                              destination->GetHeight(), destination, 0, 0, 0, 0);
        else
            BlitHalf(wide, eye, *destination);
    }
}

void VREyeTextures::DrawMirror(int32_t mode, const Rectf& rect, float viewportScale, RenderTexture* target)
{
    if (current == nullptr || current->left == nullptr || mode < 1 || mode > WholeMirrorBothEyes)
        return;
    const bool wide = current->layout == VR_LAYOUT_DOUBLE_WIDE;
    const float eyeWidth = static_cast<float>(current->left->GetWidth()) * (wide ? Half : 1.0f);
    const float eyeHeight = static_cast<float>(current->left->GetHeight());
    float destinationWidth = 0.0f;
    float destinationHeight = 0.0f;
    if (target != nullptr) {
        destinationWidth = static_cast<float>(target->GetWidth());
        destinationHeight = static_cast<float>(target->GetHeight());
    } else if (const ScreenManager* screen = ScreenManager::Get()) {
        destinationWidth = static_cast<float>(screen->GetWidth());
        destinationHeight = static_cast<float>(screen->GetHeight());
    }
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    const auto drawEye = [&](int32_t eye, const Rectf& destination) {
        Rectf source =
            VRMirrorDrawing::FitSource(eyeWidth, eyeHeight, rect, destinationWidth, destinationHeight, destination);
        // Only the viewport scale's part of each eye was rendered.
        source = Rectf(source.x * viewportScale, source.y * viewportScale, source.width * viewportScale,
                       source.height * viewportScale);
        if (wide)
            source = Rectf(source.x * Half + static_cast<float>(eye) * Half, source.y, source.width * Half,
                           source.height);
        RenderTexture* texture = current->layout == VR_LAYOUT_SEPARATE && eye == 1 ? current->right : current->left;
        VRMirrorDrawing::DrawTextureQuad(texture, destination, source, flipped != 0);
    };
    if (mode == WholeMirrorBothEyes) {
        drawEye(0, Rectf(0.0f, 0.0f, Half, 1.0f));
        drawEye(1, Rectf(Half, 0.0f, Half, 1.0f));
    } else {
        drawEye(mode - 1, WholeRect);
    }
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}
