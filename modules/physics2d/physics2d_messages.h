#pragma once
// The messages other modules send to the 2D components. Their senders (the sprite outline
// editing, the animation controller) live in modules this one never includes, so they send
// by name; the 2D module declares the descriptors and appends them to the program's message
// list from its static initialiser, once per process.
//
// OutlineChangedMessage ("OnOutlineChanged"): data points to an OutlinePaths2D; colliders fit
// their shape to the paths (Collider2D::FitToOutline).
// The animation controller's root motion reaches the 2D bodies as it reaches the 3D ones,
// through the catalogue's AnimatorBodyMoveMessage and its RootMotionMessageData.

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

extern MessageDescriptor OutlineChangedMessage;

namespace Physics2D {
// Appends the module's descriptors to the message list; later calls do nothing.
void RegisterMessages();
}  // namespace Physics2D
