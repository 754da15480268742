/*
 * Makes, picks and destroys the render textures the eyes are drawn into. Configure and SetSizes
 * only store the wishes and the headset's values, so both have to run before Create, which turns
 * them into a ring of sets and, where needed, the extra set. SelectSet then points current and
 * submit at the sets of a frame; EyeTexture reads current, and the copy after rendering reads
 * submit. Release clears both pointers, so after each Create a new SelectSet is needed before
 * EyeTexture returns a texture.
 */
#include "modules/vr/vr_eye_textures.h"

#include <cmath>

#include "core/text/format_string.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture_settings.h"

namespace {

// The object flags of textures the engine makes for itself: not saved, not shown.
constexpr uint32_t EyeTextureHideFlags = 61;
constexpr int32_t NoDepth = 0;
constexpr int32_t ShallowDepth = 1;
constexpr int32_t FullDepth = 2;
constexpr int32_t ArraySlices = 2;
constexpr const char* EyeNames[2] = {"Left", "Right"};

// Rounds to the nearest pixel with halves going up: 1001 at a scale of 0.5 is 500.5 and becomes
// 501.
int32_t Scaled(int32_t size, float scale)
{
    return static_cast<int32_t>(std::floor(static_cast<double>(size) * static_cast<double>(scale) + 0.5));
}

// The first layout of the mask, in the order 1, 2, 4; 0 for none.
int32_t FirstLayout(int32_t layouts)
{
    for (int32_t layout : {VR_LAYOUT_SEPARATE, VR_LAYOUT_DOUBLE_WIDE, VR_LAYOUT_ARRAY})
        if ((layouts & layout) != 0)
            return layout;
    return 0;
}

}  // namespace

VREyeTextures::~VREyeTextures()
{
    // The sets hold plain pointers, so the textures have to be destroyed before the ring's memory
    // goes.
    Release();
    ring.ClearAndFree();
}

void VREyeTextures::Configure(int32_t requested, bool linearColour, int32_t samples)
{
    requestedLayout = requested;
    linear = linearColour ? 1 : 0;
    antiAliasing = samples < 1 ? 1 : samples;
}

void VREyeTextures::SetSizes(const VRDeviceInterface& table)
{
    deviceLayouts = table.textureLayouts;
    width = table.eyeTextureWidth;
    height = table.eyeTextureHeight;
    colourFormat = table.colourFormat;
    setCount = table.textureSetCount;
    singleTexture = table.singleTexture;
    flipped = table.flipped;
    depth = table.depthFlag;
    keepExactWidth = table.keepExactWidth;
    // One missing size replaces both: a 1920 by 1080 screen gives 960 by 1080 for each eye.
    // Without a screen both become 0 and CreateTexture refuses them.
    if (width == 0 || height == 0) {
        const ScreenManager* screen = ScreenManager::Get();
        width = screen != nullptr ? screen->GetWidth() / 2 : 0;
        height = screen != nullptr ? screen->GetHeight() : 0;
    }
}

int32_t VREyeTextures::EyeWidth(int32_t eyeWidth, float eyeScale, bool doubleWide, bool keepWidth)
{
    const int32_t scaled = Scaled(eyeWidth, eyeScale);
    if (!doubleWide || keepWidth)
        return scaled;
    // Rounds up to the next multiple: for 1000, 1127 / 128 is 8 granules, so 1024, while 1024
    // itself stays 1024.
    return (scaled + WidthGranule - 1) / WidthGranule * WidthGranule;
}

bool VREyeTextures::Create(float eyeScale)
{
    // Has to come before the ring is resized and its entries are overwritten, or the old texture
    // pointers would be lost.
    Release();
    scale = eyeScale < MinimumScale ? MinimumScale : eyeScale > MaximumScale ? MaximumScale : eyeScale;
    // Requested 2 against a device mask of 1 shares no bit, so the extra set is used; requested 1
    // against 5 shares bit 1, and the cameras render straight into the ring.
    useExtraSet = (requestedLayout & deviceLayouts) == 0 || singleTexture != 0 ? 1 : 0;
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool created = setCount > 0 && ring.Resize(static_cast<uint32_t>(setCount));
    for (uint32_t index = 0; created && index < ring.Size(); ++index) {
        ring[index] = VRTextureSet{};
        // With an extra set the ring only receives finished pictures, so its textures get one
        // sample and no depth; the configured sample count and the depth go to the extra set
        // below.
        created = useExtraSet != 0 ? CreateSet(deviceLayouts, 1, false, static_cast<int32_t>(index), ring[index])
                                   : CreateSet(deviceLayouts & requestedLayout, antiAliasing, true,
                                               static_cast<int32_t>(index), ring[index]);
    }
    if (created && useExtraSet != 0)
        created = CreateSet(requestedLayout, antiAliasing, true, -1, extra);
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
    return created;
}

bool VREyeTextures::CreateSet(int32_t layouts, int32_t samples, bool withDepth, int32_t index, VRTextureSet& out)
{
    const int32_t layout = FirstLayout(layouts);
    out.layout = layout;
    // An empty mask counts as success and leaves the set without textures; CopyForSubmit skips a
    // set whose layout is 0.
    if (layout == 0)
        return true;
    const int32_t eyeWidth = EyeWidth(width, scale, layout == VR_LAYOUT_DOUBLE_WIDE, keepExactWidth != 0);
    const int32_t eyeHeight = Scaled(height, scale);
    if (layout == VR_LAYOUT_SEPARATE) {
        out.left = CreateTexture(eyeWidth, eyeHeight, 1, samples, withDepth, EyeNames[0], index);
        out.right = CreateTexture(eyeWidth, eyeHeight, 1, samples, withDepth, EyeNames[1], index);
        // When just one eye fails, the other texture stays in the set, where the next Release
        // finds it.
        return out.left != nullptr && out.right != nullptr;
    }
    if (layout == VR_LAYOUT_DOUBLE_WIDE)
        out.left = CreateTexture(eyeWidth * 2, eyeHeight, 1, samples, withDepth, "Both", index);
    else
        out.left = CreateTexture(eyeWidth, eyeHeight, ArraySlices, samples, withDepth, "Array", index);
    return out.left != nullptr;
}

RenderTexture* VREyeTextures::CreateTexture(int32_t textureWidth, int32_t textureHeight, int32_t slices,
                                            int32_t samples, bool withDepth, const char* eyeName, int32_t index)
{
    const int32_t dimension =
        static_cast<int32_t>(slices > 1 ? TextureDimension::Tex2DArray : TextureDimension::Tex2D);
    const int32_t depthFormat = !withDepth ? NoDepth : depth != 0 ? FullDepth : ShallowDepth;
    // The size is tested first, so a width or height of 0 never reaches the memory estimate and no
    // object is made for it.
    if (textureWidth < 1 || textureHeight < 1 ||
        RenderTexture::EstimateMemory(textureWidth, textureHeight, slices, colourFormat, depthFormat, dimension, false) < 1)
        return nullptr;
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(&RenderTexture::typeRecord, 0, Label87, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(EyeTextureHideFlags);
    // The extra set passes -1 and gets a name without a number. The formatted string is a
    // temporary that lives to the end of this statement, long enough for the call.
    texture->SetName(index < 0 ? FormatString("VR %s eye texture", eyeName).c_str()
                               : FormatString("VR %s eye texture %d", eyeName, index).c_str());
    texture->SetWidth(textureWidth);
    texture->SetHeight(textureHeight);
    texture->SetColorFormat(colourFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetSRGB(linear != 0);
    texture->SetAntiAliasing(samples);
    texture->SetVolumeDepth(slices);
    texture->SetDimension(dimension);
    if (!texture->Create()) {
        // The object exists although its creation failed, so it is destroyed here; the caller only
        // sees null.
        NativeObject::Destroy(texture);
        return nullptr;
    }
    return texture;
}

bool VREyeTextures::ReleaseSet(VRTextureSet& set)
{
    bool released = false;
    for (RenderTexture** texture : {&set.left, &set.right}) {
        if (*texture == nullptr)
            continue;
        NativeObject::Destroy(*texture);
        *texture = nullptr;
        released = true;
    }
    set.layout = 0;
    return released;
}

bool VREyeTextures::Release()
{
    bool released = ReleaseSet(extra);
    // The call stands left of the ||, so a set is released even when an earlier one already made
    // the result true.
    for (VRTextureSet& set : ring)
        released = ReleaseSet(set) || released;
    current = nullptr;
    submit = nullptr;
    return released;
}

void VREyeTextures::SelectSet(uint32_t frameCounter)
{
    if (setCount <= 0 || ring.Size() == 0)
        return;
    // The frame counter walks round the ring: with 3 sets, frame 7 takes set 1.
    VRTextureSet& set = ring[frameCounter % ring.Size()];
    current = useExtraSet != 0 ? &extra : &set;
    submit = useExtraSet != 0 ? &set : nullptr;
}

bool VREyeTextures::FindRingTexture(const RenderTexture* texture, int32_t& setIndex, int32_t& eye) const
{
    // Double-wide and array sets have a null right texture, which a null argument would otherwise
    // match.
    if (texture == nullptr)
        return false;
    for (uint32_t index = 0; index < ring.Size(); ++index) {
        if (ring[index].left != texture && ring[index].right != texture)
            continue;
        setIndex = int32_t(index);
        eye = ring[index].left == texture ? 0 : 1;
        return true;
    }
    return false;
}

RenderTexture* VREyeTextures::EyeTexture(int32_t eye) const
{
    if (current == nullptr)
        return nullptr;
    if (current->layout == VR_LAYOUT_DOUBLE_WIDE || current->layout == VR_LAYOUT_ARRAY)
        return current->left;
    return eye == 0 ? current->left : current->right;
}
