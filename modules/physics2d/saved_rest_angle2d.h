#pragma once
// The rest angle that the hinge, slider and fixed kinds carry across a re-creation of their
// engine joint: a joint re-made for a changed setting keeps the angle it measured at first,
// while a changed connected body (or a deactivation that removes the component or its entity)
// measures it afresh. Never stored.

#include "modules/physics2d/engine/body2d.h"

struct SavedRestAngle2D {
    bool saved = false;
    float angle = 0.0f;  // radians

    // Before the engine joint goes: forget, or keep the live joint's rest angle.
    void BeforeDestroy(bool forget, bool hasJoint, float liveRestAngle)
    {
        if (forget)
            saved = false;
        else if (hasJoint) {
            angle = liveRestAngle;
            saved = true;
        }
    }
    // The rest angle of a new joint between own and other: the saved one, else measured now.
    float For(const Body2D& own, const Body2D& other) const { return saved ? angle : other.sweep.a - own.sweep.a; }
};
