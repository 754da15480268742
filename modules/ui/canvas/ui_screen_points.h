#pragma once
// UIScreenPoints: screen points against rect transforms (through a camera's ray, or flat in
// screen space) and the snapping of a point or a rectangle to the pixel grid of a
// pixel-perfect canvas. Every operation takes null objects and answers as if there were
// nothing to test or snap. Main thread.

#include <cstdint>

#include "math/rect.h"
#include "math/vector2.h"

class AnchoredTransform;
class Camera;
class Transform;
class UICanvas;

namespace UIScreenPoints {

// Below this magnitude of w a projected point maps to the origin.
constexpr float ProjectiveEpsilon = 1.0e-6f;
constexpr float HalfFactor = 0.5f;

uint8_t PointInRect(const Vector2f& screenPoint, AnchoredTransform* rectTransform, Camera* camera);
Vector2f SnapPointToPixels(const Vector2f& localPoint, Transform* transform, UICanvas* canvas);
// x, y, width, height.
Rectf SnapRectToPixels(Transform* transform, UICanvas* canvas);

}  // namespace UIScreenPoints
