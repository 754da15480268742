#pragma once
// ReferencePoint: a process-wide default point that the platform layer may set once at
// start-up. Its value is a point off every screen, so a position equal to it means "no
// position yet". The touch table compares a touch's previous position with it before it
// updates the touch's delta. Set before the first frame, read on the main thread afterwards;
// not locked.

#include "math/vector2.h"

namespace ReferencePoint {

inline constexpr Vector2f Default{-10000.0f, -10000.0f};

Vector2f Get();
void Set(const Vector2f& value);

}  // namespace ReferencePoint
