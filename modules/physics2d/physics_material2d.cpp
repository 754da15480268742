/*
 * Registers the material type, restores its default values and passes both coefficients through
 * the setters' own Clamp, which turns a NaN into 0.
 */
#include "modules/physics2d/physics_material2d.h"

#include "objects/native_class_registration.h"

void PhysicsMaterial2D::RegisterClass() { RegisterNativeClass<PhysicsMaterial2D, NamedObject>("PhysicsMaterial2D"); }

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    friction = DefaultFriction2D;
    bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    friction = Clamp(friction);
    bounciness = Clamp(bounciness);
}
