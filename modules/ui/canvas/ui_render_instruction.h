#pragma once
// UIRenderInstruction: what one canvas renderer (or one nested canvas) contributes to the
// instruction list of its canvas. Renderers write their state into it as it changes; the
// batching jobs read it without touching the renderer. The mesh data is a counted reference
// held for as long as the instruction exists.
//
// Plain in-memory record sized by sizeof; never stored.

#include <cstdint>

#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"

// The most submeshes a canvas renderer draws.
constexpr int32_t MaxCanvasSubmeshes = 8;

// A rectangle in the two forms the depth grid compares with four-lane less-than tests.
struct UIRectForms {
    float low[4] = {};   // (min x, min y, -max x, -max y)
    float high[4] = {};  // (max x, max y, -min x, -min y)
};

// The empty box: min at +infinity, max at -infinity, so that the first merge takes the other box.
MinMaxAABB EmptyCanvasBounds();
bool IsEmptyCanvasBounds(const MinMaxAABB& bounds);
void MergeCanvasBounds(MinMaxAABB& into, const MinMaxAABB& other);
// m x (p, 1), without the projective divide.
Vector3f TransformCanvasPoint(const Matrix4x4f& m, const Vector3f& p);
// Both rectangle forms of the x-y extent of a box.
UIRectForms RectFormsOfBounds(const MinMaxAABB& bounds);

struct UIRenderInstruction {
    int32_t materials[MaxCanvasSubmeshes] = {};
    SubMesh submeshes[MaxCanvasSubmeshes] = {};
    int32_t activeCount = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    float textureParameters[4] = {};  // texel width, texel height, width, height
    SharedMeshData* meshData = nullptr;  // counted reference, or null
    int32_t instructionIndex = 0;
    Matrix4x4f matrix;  // renderer-to-canvas; identity when new
    MinMaxAABB localBounds = EmptyCanvasBounds();
    MinMaxAABB canvasBounds = EmptyCanvasBounds();
    UIRectForms rect;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {};  // x, y, width, height
    uint8_t textureKindFlag = 0;
    uint8_t clipEnabled = 0;
    uint8_t nested = 0;
    uint8_t flat = 1;
    uint8_t cull = 0;
    // The renderer the instruction belongs to, named by reports about its geometry (0 for a
    // nested-canvas marker).
    int32_t ownerInstanceId = 0;
};
