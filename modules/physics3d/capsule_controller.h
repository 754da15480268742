#pragma once
// CapsuleController (persistent id 143, base Collider): an upright capsule moved by explicit
// displacements through one SDK character controller, which owns its own kinematic actor and
// capsule shape. It slides along obstacles, climbs steps up to the step offset and refuses
// slopes steeper than the slope limit. After each move it sends the move's hits to its
// entity (CharacterContactMessage), keeps the collision flags and velocity and puts the
// transform where the capsule's centre went. Rotation never turns the capsule.
//
// Stored form (version 2): the Collider fields (no material, no trigger), height, radius,
// slopeLimit, stepOffset, skinWidth, minMoveDistance (f32), center (Vector3f). Data of
// version 1 with a slope limit above the default loads with the default.
//
// Main thread, between steps.

#include <cstdint>

#include "modules/physics3d/collider.h"

struct RootMotionMessageData;

namespace CapsuleControllerDefaults {
constexpr float MinMoveDistance = 0.001f;  // m0
constexpr float SkinWidth = 0.08f;         // w0
constexpr float SlopeLimit = 45.0f;        // a0, degrees
constexpr float StepOffset = 0.3f;         // k0, also the default radius
constexpr float Height = 2.0f;             // h0
constexpr float MaxSlopeLimit = 180.0f;    // a_max, degrees
}  // namespace CapsuleControllerDefaults

class CapsuleController : public Collider {
public:
    static constexpr int32_t PersistentId = 143;
    static constexpr int32_t ClassVersion = 2;

    // Collision flags of a move.
    static constexpr int32_t FlagSides = 1;
    static constexpr int32_t FlagAbove = 2;
    static constexpr int32_t FlagBelow = 4;

    struct Dimensions {
        float radius;
        float cylinderLength;
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    CapsuleController(MemoryLabel label, CreateMode mode);
    ~CapsuleController() override;

    bool SupportsMaterial() const override { return false; }
    bool SupportsTrigger() const override { return false; }
    void Reset() override;
    void Create(const RigidBody3D* excludedBody) override;
    void ReleaseShape() override;
    void OnLoaded(LoadMode mode) override;
    void OnTransformChanged(uint32_t bits) override;
    void OnScaleChanged() override;
    void SetTrigger(bool value) override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;

    int32_t Move(const Vector3f& displacement);
    bool MoveWithGravity(const Vector3f& speed);
    void ApplyRootMotion(RootMotionMessageData& data);
    bool Validate();
    Dimensions GetScaledDimensions() const;

    float GetRadius() const { return radius; }
    void SetRadius(float value);
    float GetHeight() const { return height; }
    void SetHeight(float value);
    const Vector3f& GetCenter() const { return center; }
    void SetCenter(const Vector3f& value);
    float GetSlopeLimit() const { return slopeLimit; }
    void SetSlopeLimit(float value);
    float GetStepOffset() const { return stepOffset; }
    void SetStepOffset(float value);
    float GetSkinWidth() const { return skinWidth; }
    void SetSkinWidth(float value);
    float GetMinMoveDistance() const { return minMoveDistance; }
    void SetMinMoveDistance(float value) { minMoveDistance = value; }
    bool GetDetectCollisions() const { return detectCollisions != 0; }
    void SetDetectCollisions(bool value);
    bool GetManagerSwitch() const { return managerSwitch != 0; }
    void SetManagerSwitch(bool value);
    bool IsGrounded() const { return (collisionFlags & FlagBelow) != 0; }
    int32_t GetCollisionFlags() const { return collisionFlags; }
    const Vector3f& GetVelocity() const { return velocity; }
    float GetFallSpeed() const { return fallSpeed; }
    void FitToRendererBounds();
    PhysicsSdk::Controller* GetController() const { return controller; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Float("height", height);
        visitor.Float("radius", radius);
        visitor.Float("slopeLimit", slopeLimit);
        visitor.Float("stepOffset", stepOffset);
        visitor.Float("skinWidth", skinWidth);
        visitor.Float("minMoveDistance", minMoveDistance);
        visitor.Floats("center", FieldList::Vector3Type, {&center.x, &center.y, &center.z}, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
    }
    // Older data allowed steeper walkable slopes than the default.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1) && slopeLimit > CapsuleControllerDefaults::SlopeLimit)
            slopeLimit = CapsuleControllerDefaults::SlopeLimit;
    }

private:
    void PushDimensions();
    Vector3f WorldCenter() const;
    void ReportAboutSelf(const char* text, uint32_t mode) const;

    PhysicsSdk::Controller* controller = nullptr;
    float minMoveDistance = CapsuleControllerDefaults::MinMoveDistance;
    float skinWidth = CapsuleControllerDefaults::SkinWidth;
    float slopeLimit = CapsuleControllerDefaults::SlopeLimit;
    float stepOffset = CapsuleControllerDefaults::StepOffset;
    float height = CapsuleControllerDefaults::Height;
    float radius = CapsuleControllerDefaults::StepOffset;
    Vector3f center{0.0f, 0.0f, 0.0f};
    uint8_t detectCollisions = 1;
    float fallSpeed = 0.0f;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f simpleMoveSpeed{0.0f, 0.0f, 0.0f};
    int32_t collisionFlags = 0;
    double lastMoveTime = 0.0;
    uint8_t managerSwitch = 1;
};
