#pragma once
// TreeBillboardAtlas: the picture of every mesh-tree prototype from the current viewing angle,
// each in its own strip of one render texture (StripHeight pixels high, at most MaxAtlasWidth
// wide), which the far trees' billboards sample. It owns a hidden orthographic camera (through
// its entity) that renders only what the atlas draws into it, and the texture. The strips are
// laid out once, at construction, from the prototypes' aspects.
//
// Update re-renders every strip at the first call, when the texture was lost on the device and
// when the viewing camera turned by ThresholdDegrees or more in pitch or yaw; otherwise the
// pictures stay. A re-render makes the atlas camera the render pipeline's current camera and
// puts the viewing camera's state back afterwards.
//
// Main thread, inside the viewing camera's render.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "modules/terrain/trees/tree_billboards.h"
#include "modules/terrain/trees/tree_draw_prototype.h"

class Camera;
class RenderTexture;

class TreeBillboardAtlas {
public:
    static constexpr int32_t StripHeight = 256;
    static constexpr int32_t MaxAtlasWidth = 2048;
    // The angles of an atlas that was never rendered.
    static constexpr float UnrenderedAngle = -1000.0f;
    static constexpr float ThresholdDegrees = 5.0f;
    // The camera's distance back from a prototype, times its width plus its height.
    static constexpr float PullBackFactor = 2.0f;
    // The background the strips are cleared to: (g, g, g, 0).
    static constexpr float BackgroundGrey = 0.5f;
    static constexpr float MipBias = -0.5f;
    static constexpr const char* CameraEntityName = "TreeBillboardAtlasCamera";
    static constexpr const char* TextureName = "TreeBillboardAtlas";

    // The strips of the prototypes with these aspects (a prototype with no height or an aspect
    // that is not a finite positive number counts as 1): cell = StripHeight * min(aspect, 1) + 1
    // pixels each; width = the power of two nearest the cells' total (the upper one on a tie),
    // at most MaxAtlasWidth; one strip per prototype, inset by a texel on both sides.
    static int32_t LayOut(const TreeDrawPrototype* prototypes, uint32_t count,
                          DynamicArray<TreeBillboards::AtlasRect>& rects);

    explicit TreeBillboardAtlas(const TreeDrawPrototype* prototypes, uint32_t count);
    ~TreeBillboardAtlas();
    TreeBillboardAtlas(const TreeBillboardAtlas&) = delete;
    TreeBillboardAtlas& operator=(const TreeBillboardAtlas&) = delete;

    // True when the strips were rendered again (the texture's contents changed).
    bool Update(Camera& viewingCamera, const TreeDrawPrototype* prototypes, uint32_t count);

    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    int32_t GetWidth() const { return width; }
    const DynamicArray<TreeBillboards::AtlasRect>& GetRects() const { return rects; }
    // Camera-to-world of the last re-render: its first three columns are the atlas camera's axes.
    const Matrix4x4f& GetViewMatrix() const { return viewMatrix; }
    // The billboard shader's two pitch terms from the last re-render's pitch: 1 - cos(pitch),
    // and a smoothstep of |pitch| between PitchFadeStart and PitchFadeEnd degrees (or
    // PitchDefault below PitchFloor).
    void GetPitchTerms(float& first, float& second) const;
    int32_t GetRenderCount() const { return renderCount; }

    static constexpr float PitchLowerLimit = 1.0f;
    static constexpr float PitchFadeStart = 10.0f;
    static constexpr float PitchFadeEnd = 60.0f;
    static constexpr float PitchFloor = 0.001f;
    static constexpr float PitchDefault = 0.0f;

private:
    // A prototype with no materials or whose mesh is gone is skipped: its strip keeps the
    // background.
    void RenderPrototype(const TreeBillboards::AtlasRect& rect, const TreeDrawPrototype& prototype);
    static RenderTexture* CreateRenderTexture(int32_t width, int32_t height, bool mipMaps);

    DynamicArray<TreeBillboards::AtlasRect> rects{Label62};
    int32_t cameraId = 0;
    int32_t textureId = 0;
    float lastPitch = UnrenderedAngle;
    float lastYaw = UnrenderedAngle;
    int32_t width = 0;
    Matrix4x4f viewMatrix;
    int32_t renderCount = 0;
};
