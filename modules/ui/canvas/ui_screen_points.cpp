/*
 * Tests a screen point against a rect transform's quad, and rounds local points and rectangles to
 * whole pixels of a canvas. The hit test carries the four corners through the transform, then
 * either casts the camera's ray at two triangles or drops z and measures the distance in the
 * plane. Snapping goes through PixelGrid, which builds the matrix into the canvas and its inverse
 * once and rounds between the two. SnapApplies must pass before a grid is built, since the grid
 * uses both pointers and divides by the scale.
 */
#include "modules/ui/canvas/ui_screen_points.h"

#include <cmath>

#include "math/matrix4x4.h"
#include "math/ray_intersection.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_point_distances.h"
#include "objects/entity.h"
#include "objects/transform/anchored_transform.h"
#include "render/camera/camera.h"

namespace UIScreenPoints {

namespace {

AnchoredRect RectOf(Transform* transform)
{
    if (!AnchoredTransform::IsAnchored(transform))
        return AnchoredRect{};
    return static_cast<AnchoredTransform*>(transform)->GetRect();
}

Transform* TransformOf(UICanvas* canvas)
{
    Entity* entity = canvas->GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

bool SnapApplies(Transform* transform, UICanvas* canvas)
{
    // The null tests come first because the later terms call the canvas. A scale of zero is
    // refused because Snap divides by it.
    return canvas != nullptr && transform != nullptr &&
           canvas->RootRenderMode() != UICanvasRenderMode::WorldSpace && canvas->ScaleFactorRoot() != 0.0f &&
           canvas->PixelPerfectRoot();
}

Vector2f Project(const Matrix4x4f& m, const Vector2f& p)
{
    // The point lies in the plane z = 0, so the matrix's third column plays no part.
    const float* d = m.data;
    const float x = d[0] * p.x + d[4] * p.y + d[12];
    const float y = d[1] * p.x + d[5] * p.y + d[13];
    const float w = d[3] * p.x + d[7] * p.y + d[15];
    if (std::fabs(w) <= ProjectiveEpsilon)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

// Maps points of the transform into the topmost pixel-perfect canvas's space, snaps them there
// and maps them back.
struct PixelGrid {
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f origin;
    float scale = 1.0f;

    PixelGrid(Transform* transform, UICanvas* canvas)
    {
        UICanvas* top = canvas;
        // The climb stops at the first parent that is not pixel-perfect, so a pixel-perfect canvas
        // above such a parent is not reached.
        while (top->GetParentCanvas() != nullptr && top->GetParentCanvas()->PixelPerfectRoot())
            top = top->GetParentCanvas();
        Transform* topTransform = TransformOf(top);
        if (topTransform != nullptr)
            toCanvas = topTransform->GetWorldToLocalMatrix();
        // A point goes to world space first and into the canvas second. Without a canvas transform
        // the first factor stays the identity, and the snapping happens in world space.
        toCanvas.MultiplyAssign(transform->GetLocalToWorldMatrix());
        Matrix4x4f::InvertFull(toCanvas, fromCanvas);
        const AnchoredRect rect = RectOf(topTransform);
        origin = Vector2f(rect.x, rect.y);
        scale = canvas->ScaleFactorRoot();
    }

    Vector2f Snap(const Vector2f& point) const
    {
        const Vector2f v = Project(toCanvas, point);
        // Rounds to the nearest pixel counted from the canvas rect's corner, halves upwards. With
        // scale 2 and origin 0, 3.3 becomes 6.6 pixels, floor(7.1) = 7, and so 3.5.
        const Vector2f snapped(std::floor((v.x - origin.x) * scale + 0.5f) / scale + origin.x,
                               std::floor((v.y - origin.y) * scale + 0.5f) / scale + origin.y);
        return Project(fromCanvas, snapped);
    }
};

}  // namespace

uint8_t PointInRect(const Vector2f& screenPoint, AnchoredTransform* rectTransform, Camera* camera)
{
    if (rectTransform == nullptr)
        return 0;
    const AnchoredRect r = rectTransform->GetRect();
    // The corners run round the rectangle, so that 0-2 is a diagonal and the triangles 0-1-2 and
    // 0-2-3 cover the quad. Another order would leave part of it untested.
    const Vector3f local[4] = {Vector3f(r.x, r.y, 0.0f), Vector3f(r.x, r.y + r.height, 0.0f),
                               Vector3f(r.x + r.width, r.y + r.height, 0.0f), Vector3f(r.x + r.width, r.y, 0.0f)};
    Vector3f corners[4];
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = rectTransform->TransformPoint(local[i]);
    if (camera != nullptr) {
        const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
        float t = 0.0f;
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2], t) ||
                       IntersectRayTriangle(ray, corners[0], corners[2], corners[3], t)
                   ? 1
                   : 0;
    }
    // Without a camera the transformed x and y are taken as screen coordinates as they are.
    const Vector2f flat[4] = {Vector2f(corners[0].x, corners[0].y), Vector2f(corners[1].x, corners[1].y),
                              Vector2f(corners[2].x, corners[2].y), Vector2f(corners[3].x, corners[3].y)};
    return PointQuadDistance2D(flat, screenPoint) == 0.0f ? 1 : 0;
}

Vector2f SnapPointToPixels(const Vector2f& localPoint, Transform* transform, UICanvas* canvas)
{
    if (!SnapApplies(transform, canvas))
        return localPoint;
    return PixelGrid(transform, canvas).Snap(localPoint);
}

Rectf SnapRectToPixels(Transform* transform, UICanvas* canvas)
{
    if (transform == nullptr)
        return Rectf();
    const AnchoredRect r = RectOf(transform);
    if (!SnapApplies(transform, canvas))
        return Rectf(r.x, r.y, r.width, r.height);
    const PixelGrid grid(transform, canvas);
    const float c = HalfFactor;
    // Each edge is snapped at its midpoint and gives only the coordinate it fixes: left and right
    // give x, bottom and top give y. The size is the difference of the snapped edges rather than a
    // rounded size, so both opposite edges keep their snapped places.
    const Vector2f left = grid.Snap(Vector2f(r.x, r.y + r.height * c));
    const Vector2f bottom = grid.Snap(Vector2f(r.x + r.width * c, r.y));
    const Vector2f right = grid.Snap(Vector2f(r.x + r.width, r.y + r.height * c));
    const Vector2f top = grid.Snap(Vector2f(r.x + r.width * c, r.y + r.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

}  // namespace UIScreenPoints
