#pragma once
// BodyOwner2D: what the 2D engine reads of the component that owns a dynamic body, and the
// callback it makes after every mass reset. The rigid-body component implements it; the
// engine holds a pointer it does not own and reads it only in Body2D::ResetMassData.

#include "math/vector2.h"

class BodyOwner2D {
public:
    virtual ~BodyOwner2D() = default;

    // After every mass reset of the owner's dynamic body. It may change the body's fixed
    // rotation (which resets the mass again) and re-create the owner's axis-lock joints.
    virtual void OnMassChanged(bool keepAxisLocks) = 0;

    float mass = 1.0f;             // imposed; written back under automaticMass
    bool automaticMass = false;    // the mass comes from the parts' densities
    bool centerOverride = false;
    bool inertiaOverride = false;
    Vector2f centerOfMass;         // body-local
    float inertia = 1.0f;
};
