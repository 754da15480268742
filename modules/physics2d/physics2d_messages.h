#pragma once
// The messages other modules send to the 2D components. Their senders (the sprite outline
// editing, the animation controller) live in modules this one never includes, so they send
// by name; the 2D module declares the descriptors and appends them to the program's message
// list from its static initialiser, once per process.
//
// OutlineChangedMessage ("OnOutlineChanged"): data points to an OutlinePaths2D; colliders fit
// their shape to the paths (Collider2D::FitToOutline).
// RootMotionMessage ("OnRootMotion"): data points to a RootMotion2D; a rigid body takes the
// animation's motion and marks it consumed (RigidBody2D::OnRootMotion).

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "objects/message_descriptor.h"

struct OutlinePaths2D {
    const DynamicArray<Vector2f>* paths = nullptr;
    uint32_t count = 0;
};

struct RootMotion2D {
    Vector3f positionDelta;
    Quaternionf rotation;
    float weight = 1.0f;
    uint8_t consumed = 0;
};

extern MessageDescriptor OutlineChangedMessage;
extern MessageDescriptor RootMotionMessage;

namespace Physics2D {
// Appends the two descriptors to the message list; later calls do nothing.
void RegisterMessages();
}  // namespace Physics2D
