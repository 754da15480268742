#pragma once
// PhysicsMaterial2D (class 62, base NamedObject): the friction and bounciness that colliders
// give their engine parts. Changing a material does not reach parts that exist already: they
// keep their values until their collider rebuilds or a material is assigned again.
// Stored form: the name, then friction and bounciness (floats), both kept in
// [0, MaterialMaximum2D]. Main thread.

#include "modules/physics2d/physics2d_limits.h"
#include "objects/named_object.h"

class PhysicsMaterial2D : public NamedObject {
public:
    static constexpr int32_t PersistentId = 62;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PhysicsMaterial2D(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    float GetFriction() const { return friction; }
    float GetBounciness() const { return bounciness; }
    void SetFriction(float value) { friction = Clamp(value); }
    void SetBounciness(float value) { bounciness = Clamp(value); }

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Float("friction", friction);
        visitor.Float("bounciness", bounciness);
    }

private:
    static float Clamp(float value) { return !(value >= 0.0f) ? 0.0f : (value > MaterialMaximum2D ? MaterialMaximum2D : value); }

    float friction = DefaultFriction2D;
    float bounciness = 0.0f;
};
