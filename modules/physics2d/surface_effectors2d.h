#pragma once
// The effectors that work on the contacts of solid colliders rather than on an area.
//
// OneWayEffector2D (class 251): its colliders are one-way platforms. A contact whose normal
// (from the platform to the other body) lies outside an arc around the platform's surface
// direction is disabled until it ends, so bodies pass through from below and from the sides;
// side contacts may lose their friction and bounce. Changing a setting ends the recorded
// contacts, so the engine makes them anew under the new settings.
//
// ConveyorEffector2D (class 252): each step gives every touching body, per contact, an impulse
// along the contact's tangent towards a set speed; it may take friction and bounce away from its
// contacts.
//
// Stored forms after the effector base: one-way rotationalOffset, useOneWay, useOneWayGrouping
// (byte, byte, Align), surfaceArc, useSideFriction, useSideBounce (byte, byte, Align),
// sideArc; conveyor speed, speedVariation, forceScale, useContactForce, useFriction, useBounce
// (bytes, Align).

#include "modules/physics2d/effector2d.h"

constexpr float ConveyorDefaultForceScale2D = 0.1f;

class OneWayEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 251;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    OneWayEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    void OnContactBegin(EffectorContact2D& record) override { FilterContact(record); }
    void OnContactPreSolve(EffectorContact2D& record) override { FilterContact(record); }
    void Refresh() override;
    int32_t KindQuery() const override { return PersistentId; }

    bool GetUseOneWay() const { return useOneWay != 0; }
    bool GetUseOneWayGrouping() const { return useOneWayGrouping != 0; }
    bool GetUseSideFriction() const { return useSideFriction != 0; }
    bool GetUseSideBounce() const { return useSideBounce != 0; }
    float GetSurfaceArc() const { return surfaceArc; }
    float GetSideArc() const { return sideArc; }
    float GetRotationalOffset() const { return rotationalOffset; }
    // Each clamps, stores and refreshes.
    void SetUseOneWay(bool on);
    void SetUseOneWayGrouping(bool on);
    void SetUseSideFriction(bool on);
    void SetUseSideBounce(bool on);
    void SetSurfaceArc(float degrees);
    void SetSideArc(float degrees);
    void SetRotationalOffset(float degrees);

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Effector2D::Fields(visitor);
        visitor.Float("rotationalOffset", rotationalOffset);
        visitor.Bool("useOneWay", useOneWay);
        visitor.Bool("useOneWayGrouping", useOneWayGrouping);
        visitor.Align();
        visitor.Float("surfaceArc", surfaceArc);
        visitor.Bool("useSideFriction", useSideFriction);
        visitor.Bool("useSideBounce", useSideBounce);
        visitor.Align();
        visitor.Float("sideArc", sideArc);
    }

private:
    void FilterContact(EffectorContact2D& record);
    void ApplyGrouping(EffectorContact2D& record);

    uint8_t useOneWay = 1;
    uint8_t useOneWayGrouping = 0;
    uint8_t useSideFriction = 0;
    uint8_t useSideBounce = 0;
    float surfaceArc = 180.0f;
    float sideArc = 1.0f;
    float rotationalOffset = 0.0f;
};

class ConveyorEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 252;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ConveyorEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    void ApplyStep(float dt) override;
    void OnContactBegin(EffectorContact2D& record) override;
    int32_t KindQuery() const override { return PersistentId; }

    float GetSpeed() const { return speed; }
    float GetSpeedVariation() const { return speedVariation; }
    float GetForceScale() const { return forceScale; }
    bool GetUseContactForce() const { return useContactForce != 0; }
    bool GetUseFriction() const { return useFriction != 0; }
    bool GetUseBounce() const { return useBounce != 0; }
    void SetSpeed(float value) { speed = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetSpeedVariation(float value) { speedVariation = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetForceScale(float value) { forceScale = ClampEffector2D(value, 0.0f, 1.0f); }
    void SetUseContactForce(bool on) { useContactForce = on ? 1 : 0; }
    // Each stores, then mixes the friction and bounce of the current contacts anew.
    void SetUseFriction(bool on);
    void SetUseBounce(bool on);
    void RemixContacts();

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Effector2D::Fields(visitor);
        visitor.Float("speed", speed);
        visitor.Float("speedVariation", speedVariation);
        visitor.Float("forceScale", forceScale);
        visitor.Bool("useContactForce", useContactForce);
        visitor.Bool("useFriction", useFriction);
        visitor.Bool("useBounce", useBounce);
        visitor.Align();
    }

private:
    XorShift128State random;
    float speed = 1.0f;
    float speedVariation = 0.0f;
    float forceScale = ConveyorDefaultForceScale2D;
    uint8_t useContactForce = 0;
    uint8_t useFriction = 1;
    uint8_t useBounce = 1;
};
