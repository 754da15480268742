#pragma once
// Internal to the screen capture (render/screen_capture.cpp); promises nothing to others.
//
// SuperSampleSession: what a capture at factor n (2 or more) changes for its n x n renders and
// puts back afterwards: every registered camera's projection (offset by a fraction of a pixel
// per tile) and normalized viewport, the global anisotropic limits (16 and 16 during the
// renders) and the mip-map bias of every mipmapped trilinear texture (made sharper by
// SuperSampleMipBiasOffset, as each tile stands for 1 / n of a pixel). Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "math/rect.h"

// The centring constant of the tile offsets: tile j of n is shifted by j / n - c pixels.
constexpr double SuperSampleCentring = 0.5;
// The anisotropic limits during the renders.
constexpr int32_t SuperSampleAnisoLimit = 16;

// The bias added to a texture's mip-map bias at factor n: -log2(n), one mip level per doubling.
float SuperSampleMipBiasOffset(int32_t factor);

// The projection of tile (row i, column j) of n: dx = (j / n - c) / (c W) and dy = (i / n - c) /
// (c H) added to elements 8 and 9, or, for an orthographic camera, subtracted from 12 and 13.
// False (out untouched) for a camera of no pixel width or height, whose projection stays as it is.
bool OffsetTileProjection(const Matrix4x4f& projection, bool orthographic, float pixelWidth, float pixelHeight,
                          int32_t row, int32_t column, int32_t factor, Matrix4x4f& out);

class NativeObject;

class SuperSampleSession {
public:
    // Records the cameras, limits and biases, and sets the limits and biases for the renders.
    explicit SuperSampleSession(int32_t factor);
    // Restore: the limits, every bias, every camera's viewport with its projection back to
    // automatic.
    ~SuperSampleSession();
    SuperSampleSession(const SuperSampleSession&) = delete;
    SuperSampleSession& operator=(const SuperSampleSession&) = delete;

    // Gives every recorded camera the offset projection of the tile.
    void ApplyTile(int32_t row, int32_t column);

private:
    struct RecordedCamera {
        int32_t instanceId;
        Rectf viewport;
        Matrix4x4f projection;  // as it was before the first tile
    };
    struct RecordedBias {
        int32_t instanceId;
        float bias;
    };

    int32_t factor;
    int32_t savedAnisoMinimum = 0;
    int32_t savedAnisoMaximum = 0;
    // The textures the limits were set on, and the object map's size and erasures then: while
    // both stand no object came or went, and the restore needs no second walk of the objects.
    DynamicArray<NativeObject*> textures{LabelTempThread};
    uint32_t objectCount = 0;
    uint64_t objectErasures = 0;
    std::vector<RecordedCamera> cameras;
    std::vector<RecordedBias> biases;
};
