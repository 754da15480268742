// The camera's viewport in pixels of its target and the conversions between world, screen
// (pixel) and viewport points.

#include <algorithm>
#include <cmath>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_device_types.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "render/camera/camera.h"
#include "render/effects/viewport_operations.h"
#include "runtime/frame_service_slots.h"

namespace {

// |w| at or below this makes a point unprojectable.
constexpr float ProjectionEpsilon = 0.000001f;
// A point closer than this to the camera plane has no usable depth.
constexpr float MinimumDepth = 0.000001f;
// How far beyond the near plane the second point of a perspective screen ray lies.
constexpr float RayOffset = 1.0f;
// The clip depth of the unprojected point and of the frustum corners.
constexpr float UnprojectionDepth = 0.95f;
// For a perspective projection this only picks a point on the ray through a corner, since each
// corner is rescaled to the requested distance afterwards.
constexpr float CornerDepth = 1.0f;

// The camera looks down its own negative z axis, so forward is the negated third column of the
// column-major matrix.
Vector3f ForwardOf(const Matrix4x4f& cameraToWorld)
{
    return Vector3f(-cameraToWorld.data[8], -cameraToWorld.data[9], -cameraToWorld.data[10]);
}

Vector3f PositionOf(const Matrix4x4f& cameraToWorld)
{
    return Vector3f(cameraToWorld.data[12], cameraToWorld.data[13], cameraToWorld.data[14]);
}

// One row of the matrix times (p, 1); row 3 gives the w that the callers divide by.
float RowDot(const Matrix4x4f& m, int row, const Vector3f& p)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
}

// With a bottom row of 0, 0, 0, 1 every point gets w = 1, so there is no perspective divide.
bool IsOrthographicMatrix(const Matrix4x4f& m)
{
    return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
}

// x and y come from the clip matrix, but z is the distance along the camera's forward axis in
// world units, not a clip depth. With a rect at x = 100 and 800 wide, a normalised x of 0.5 lands
// at 1.5 * 800 * 0.5 + 100 = 700.
bool ProjectToScreen(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                     const RectInt& rect, Vector3f& out)
{
    const float w = RowDot(worldToClip, 3, p);
    // Written as a negated comparison so that a NaN w is rejected too. A negative w passes: a
    // point behind a perspective camera still projects, and its negative z tells it apart.
    if (!(std::fabs(w) > ProjectionEpsilon)) {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out.x = (RowDot(worldToClip, 0, p) / w + 1.0f) * static_cast<float>(rect.width) * 0.5f + static_cast<float>(rect.x);
    out.y =
        (RowDot(worldToClip, 1, p) / w + 1.0f) * static_cast<float>(rect.height) * 0.5f + static_cast<float>(rect.y);
    out.z = Dot(ForwardOf(cameraToWorld), p - PositionOf(cameraToWorld));
    return true;
}

// Inverts ProjectToScreen in two steps: it finds the world point under the pixel at a fixed clip
// depth, then moves that point until its distance along the forward axis equals s.z.
bool UnprojectFromScreen(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                         const RectInt& rect, Vector3f& out)
{
    // Undoes the pixel mapping: 700 in a rect at x = 100 and 800 wide gives 600 * 2 / 800 - 1 =
    // 0.5.
    const float nx = (s.x - static_cast<float>(rect.x)) * 2.0f / static_cast<float>(rect.width) - 1.0f;
    const float ny = (s.y - static_cast<float>(rect.y)) * 2.0f / static_cast<float>(rect.height) - 1.0f;
    const Vector3f n(nx, ny, UnprojectionDepth);
    const float w = RowDot(clipToWorld, 3, n);
    if (!(std::fabs(w) > ProjectionEpsilon)) {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f point(RowDot(clipToWorld, 0, n) / w, RowDot(clipToWorld, 1, n) / w, RowDot(clipToWorld, 2, n) / w);
    const Vector3f forward = ForwardOf(cameraToWorld);
    const Vector3f position = PositionOf(cameraToWorld);
    const float d = Dot(forward, point - position);
    // The perspective case divides by d, so a point lying in the camera plane cannot be rescaled.
    if (!(std::fabs(d) >= MinimumDepth)) {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // Perspective rays meet at the camera position, so the offset is scaled: for d = 50 and s.z =
    // 10 the result lies a fifth of the way to the point. Orthographic rays are parallel, so the
    // point slides along forward by the difference and keeps its sideways offset.
    if (!IsOrthographicMatrix(clipToWorld))
        out = position + (point - position) * (s.z / d);
    else
        out = point - forward * (d - s.z);
    return true;
}

}  // namespace

// The first source that applies wins: target texture, first colour surface, secondary display, eye
// texture, then the screen. The origin is 0, 0 in each case.
void Camera::GetTargetRect(Rectf& out, bool useEyeSize) const
{
    if (const RenderTexture* target = GetTargetTexture()) {
        out = Rectf(0.0f, 0.0f, static_cast<float>(target->width), static_cast<float>(target->height));
        return;
    }
    // A surface with texture id 0 does not decide the size; the search goes on to the display, eye
    // and screen sizes.
    if (const RenderSurface* color = colorSurfaces[0]; color != nullptr && color->textureId != 0) {
        out = Rectf(0.0f, 0.0f, static_cast<float>(uint32_t(color->width)), static_cast<float>(uint32_t(color->height)));
        return;
    }
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    const auto displaySize = GetFrameServiceSlots().GetDisplaySize;
    // A display whose size cannot be read falls through to the sources below instead of giving an
    // empty rect.
    if (targetDisplay != 0 && displaySize != nullptr && displaySize(targetDisplay, &displayWidth, &displayHeight)) {
        out = Rectf(0.0f, 0.0f, static_cast<float>(displayWidth), static_cast<float>(displayHeight));
        return;
    }
    if (const VrManager* vr = GetVrManager(); useEyeSize && vr != nullptr && vr->IsDeviceActive()) {
        out = Rectf(0.0f, 0.0f, static_cast<float>(vr->GetEyeTextureWidth()),
                    static_cast<float>(vr->GetEyeTextureHeight()));
        return;
    }
    const ScreenManager* screen = ScreenManager::Get();
    out = screen != nullptr
              ? Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()))
              : Rectf();
}

void Camera::GetPixelRect(Rectf& out) const
{
    Rectf target;
    GetTargetRect(target, stereoRendering != 0);
    const Rectf& v = normalizedViewportRect;
    float x0 = target.x + v.x * target.width;
    float y0 = target.y + v.y * target.height;
    // The far edges are taken from the unclamped origin, so a viewport that sticks out is cut and
    // not shifted. On a target 1000 wide, x = -0.1 and width = 0.5 give -100 to 400, which is
    // clamped to 0 to 400.
    float x1 = x0 + v.width * target.width;
    float y1 = y0 + v.height * target.height;
    x0 = std::max(x0, target.x);
    y0 = std::max(y0, target.y);
    x1 = std::min(x1, target.x + target.width);
    y1 = std::min(y1, target.y + target.height);
    // A viewport wholly outside the target ends up with its edges crossed, and the maximum turns
    // that into a zero size.
    out = Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

RectInt Camera::GetRoundedPixelRect() const
{
    Rectf rect;
    GetPixelRect(rect);
    return RoundRectToPixels(rect);
}

// The rect is stored before the aspect is refreshed, because the refresh reads it back through
// GetPixelRect.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    normalizedViewportRect = rect;
    RefreshAspect();
}

void Camera::SetPixelRect(const Rectf& rect)
{
    Rectf target;
    GetTargetRect(target, stereoRendering != 0);
    // Stored relative to the target, so the viewport scales when the target's size changes: 200
    // pixels of 800 become 0.25. An empty target has nothing to divide by and gives an empty rect.
    if (target.width > 0.0f && target.height > 0.0f)
        normalizedViewportRect = Rectf((rect.x - target.x) / target.width, (rect.y - target.y) / target.height,
                                       rect.width / target.width, rect.height / target.height);
    else
        normalizedViewportRect = Rectf();
    RefreshAspect();
}

// Also drops a fixed aspect: from here on, viewport changes update it again through RefreshAspect.
// The projection depends on the aspect, hence the dirty mark.
void Camera::ResetAspect()
{
    Rectf rect;
    GetPixelRect(rect);
    aspect = rect.height != 0.0f ? rect.width / rect.height : CameraDefaults::Unit;
    aspectFollowsViewport = 1;
    MarkProjectionDirty();
}

void Camera::RefreshAspect()
{
    if (aspectFollowsViewport != 0)
        ResetAspect();
}

// Uses the unrounded pixel rect, while the world conversions use the rounded one. The depth in z
// passes through unchanged.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    Rectf r;
    GetPixelRect(r);
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    Rectf r;
    GetPixelRect(r);
    return Vector3f(p.x * r.width + r.x, p.y * r.height + r.y, p.z);
}

// A point that cannot be projected returns zero, which is also a possible real result; pass ok to
// tell the two apart.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok)
{
    const RectInt rect = GetRoundedPixelRect();
    const Matrix4x4f& clip = GetWorldToClipMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f out;
    const bool projected = ProjectToScreen(p, cameraToWorld, clip, rect, out);
    if (ok != nullptr)
        *ok = projected;
    return out;
}

// p.z is the distance from the camera along its forward axis. A pixel that cannot be unprojected
// gives the world origin.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& p)
{
    const RectInt rect = GetRoundedPixelRect();
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f out;
    UnprojectFromScreen(p, cameraToWorld, clipToWorld, rect, out);
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) { return ScreenToViewportPoint(WorldToScreenPoint(p)); }

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p) { return ScreenToWorldPoint(ViewportToScreenPoint(p)); }

// The ray starts on the near plane under the pixel, not at the camera; p.z is ignored.
Ray Camera::ScreenPointToRay(const Vector3f& p)
{
    const RectInt rect = GetRoundedPixelRect();
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The fallback when unprojection fails: a ray from the camera's position along world z.
    const Ray failed(GetPosition(), Vector3f(0.0f, 0.0f, CameraDefaults::Unit));
    Vector3f origin;
    if (!UnprojectFromScreen(Vector3f(p.x, p.y, nearClip), cameraToWorld, clipToWorld, rect, origin))
        return failed;
    // Orthographic rays all share the camera's direction, so no second point is needed.
    if (orthographic != 0)
        return Ray(origin, Normalize(ForwardOf(cameraToWorld)));
    Vector3f further;
    if (!UnprojectFromScreen(Vector3f(p.x, p.y, nearClip + RayOffset), cameraToWorld, clipToWorld, rect, further))
        return failed;
    return Ray(origin, Normalize(further - origin));
}

Ray Camera::ViewportPointToRay(const Vector3f& p)
{
    return ScreenPointToRay(ViewportToScreenPoint(Vector3f(p.x, p.y, 0.0f)));
}

Vector3f Camera::ViewportToViewSpace(const Vector3f& p)
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(GetProjectionMatrix(), inverse);
    const Vector3f n(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, 2.0f * ((p.z - nearClip) / farClip) - 1.0f);
    const float w = RowDot(inverse, 3, n);
    Vector3f out(0.0f, 0.0f, 0.0f);
    if (std::fabs(w) > ProjectionEpsilon)
        out = Vector3f(RowDot(inverse, 0, n) / w, RowDot(inverse, 1, n) / w, 0.0f);
    out.z = p.z;
    return out;
}

// The corners are in view space with z positive ahead of the camera, in the order bottom left, top
// left, top right, bottom right. Eyes 0 and 1 use their own projection; other values use the
// camera's.
void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4])
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(eye == 0 || eye == 1 ? GetEyeProjectionMatrix(eye) : GetProjectionMatrix(), inverse);
    const float corners[4][2] = {{viewport.x, viewport.y},
                                 {viewport.x, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y}};
    for (int i = 0; i < 4; ++i) {
        const Vector3f n(2.0f * corners[i][0] - 1.0f, 2.0f * corners[i][1] - 1.0f, CornerDepth);
        const float w = RowDot(inverse, 3, n);
        Vector3f corner(0.0f, 0.0f, 0.0f);
        if (std::fabs(w) > ProjectionEpsilon)
            corner = Vector3f(RowDot(inverse, 0, n) / w, RowDot(inverse, 1, n) / w, RowDot(inverse, 2, n) / w);
        corner.z = -corner.z;
        // Scales the corner along its ray until its depth is distance: (30, 20, 100) with distance
        // 10 becomes (3, 2, 10). A zero depth cannot be scaled and is left alone.
        if (corner.z != 0.0f)
            corner = corner * (distance / corner.z);
        out[i] = corner;
    }
}

// Measures the world distance between the viewport's two bottom corners, both unprojected at the
// far clip distance.
float Camera::GetFarPlaneWidth()
{
    Rectf r;
    GetPixelRect(r);
    const Vector3f left = ScreenToWorldPoint(Vector3f(r.x, r.y, farClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, farClip));
    return Magnitude(right - left);
}
