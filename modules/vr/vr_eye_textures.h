#pragma once
// VREyeTextures: the render textures each eye renders into. A ring of texture sets, one per
// frame in flight, goes to the headset; when the camera path needs a layout the headset does not
// take (or one texture for both eyes), cameras render into one extra set instead, and the ring
// set of the frame is the one handed over. Layouts are the interface's bits: 1 a texture per
// eye, 2 one double-wide texture, 4 one two-slice array.
//
// The textures are render textures (Label87) that the owner releases before it goes; the set
// pointers are valid only between two rebuilds. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/rect.h"
#include "modules/vr/abi/vr_device_interface.h"

class RenderTexture;

struct VRTextureSet {
    RenderTexture* left = nullptr;   // or the only texture
    RenderTexture* right = nullptr;
    int32_t layout = 0;              // 0: not created
};

class VREyeTextures {
public:
    // The range of eye texture scales the sizes are made at.
    static constexpr float MinimumScale = 0.1f;
    static constexpr float MaximumScale = 2.0f;
    // Double-wide textures widen each eye to a multiple of this unless the headset keeps the width.
    static constexpr int32_t WidthGranule = 128;

    VREyeTextures() = default;
    ~VREyeTextures();
    VREyeTextures(const VREyeTextures&) = delete;
    VREyeTextures& operator=(const VREyeTextures&) = delete;

    void Configure(int32_t requestedLayout, bool linear, int32_t antiAliasing);
    // The headset's sizes, layouts and flags; a zero width or height is taken from the screen
    // (half its width, its height).
    void SetSizes(const VRDeviceInterface& table);
    bool Create(float scale);
    // True when anything was destroyed.
    bool Release();
    void SelectSet(uint32_t frameCounter);
    // The texture an eye renders into this frame (one texture holds both eyes in layouts 2, 4).
    RenderTexture* EyeTexture(int32_t eye) const;
    // The ring set and eye of a texture the headset takes (the one texture of a double-wide or
    // array set is eye 0); false for any other texture, the extra set's included.
    bool FindRingTexture(const RenderTexture* texture, int32_t& setIndex, int32_t& eye) const;
    // With the extra set: its eyes into the ring set of the frame (copies of equal halves and
    // slices; a double-wide picture half by half into two textures, by CopyHalves; two textures
    // drawn side by side into a double-wide one). Nothing without it.
    void CopyForSubmit();
    // Each half of a double-wide texture into its eye's texture (a null eye is skipped): copied
    // texel for texel on the device where CopiesHalfRaw allows it, blitted otherwise.
    static void CopyHalves(RenderTexture& wide, RenderTexture* left, RenderTexture* right);
    // True when the device copies texture regions itself and a half of wide needs no
    // conversion, resolve, flip or scale to become eye: the same colour format and colour space,
    // one sample each, neither flipped, and the half as large as eye.
    static bool CopiesHalfRaw(const RenderTexture& wide, const RenderTexture& eye);
    // The current set's eyes into target (the window for null): mode 1 the left eye, 2 the
    // right, 3 both side by side, each showing rect of its eye at the viewport scale, fitted to
    // its part of the target without stretching.
    void DrawMirror(int32_t mode, const Rectf& rect, float viewportScale, RenderTexture* target);

    const VRTextureSet* CurrentSet() const { return current; }
    const VRTextureSet* SubmitSet() const { return submit; }
    bool UsesExtraSet() const { return useExtraSet != 0; }
    uint32_t RingSize() const { return ring.Size(); }
    const VRTextureSet& RingSet(uint32_t index) const { return ring[index]; }
    const VRTextureSet& ExtraSet() const { return extra; }

    // The pixel width of one eye at the scale, halves up, widened to the granule for a
    // double-wide texture unless keepExactWidth is set.
    static int32_t EyeWidth(int32_t width, float scale, bool doubleWide, bool keepExactWidth);

private:
    bool CreateSet(int32_t layouts, int32_t antiAliasing, bool withDepth, int32_t index, VRTextureSet& out);
    RenderTexture* CreateTexture(int32_t width, int32_t height, int32_t slices, int32_t antiAliasing, bool withDepth,
                                 const char* eyeName, int32_t index);
    static bool ReleaseSet(VRTextureSet& set);

    DynamicArray<VRTextureSet> ring{Label87};
    VRTextureSet extra;
    VRTextureSet* current = nullptr;
    VRTextureSet* submit = nullptr;
    int32_t requestedLayout = VR_LAYOUT_SEPARATE;
    int32_t deviceLayouts = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourFormat = 0;
    int32_t setCount = 0;
    uint8_t singleTexture = 0;
    uint8_t flipped = 0;
    uint8_t depth = 0;
    uint8_t keepExactWidth = 0;
    float scale = 1.0f;
    int32_t antiAliasing = 1;
    uint8_t useExtraSet = 0;
    uint8_t linear = 0;
};
