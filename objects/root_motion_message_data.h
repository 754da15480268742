#pragma once
// The argument of the animation controller's root-motion message (AnimatorBodyMoveMessage),
// sent to the components of its entity. A handler that applies the motion sets `handled`;
// the controller then leaves the transform alone.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"

struct RootMotionMessageData {
    Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf rotation = Quaternionf::Identity();  // the new world rotation
    float gravityWeight = 0.0f;
    uint8_t handled = 0;
};
