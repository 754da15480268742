#pragma once
// FluidEffector2D (class 253, base Effector2D): the area of its colliders is a body of fluid
// below a horizontal surface. Each touching dynamic body is pushed up by the area of each of
// its parts under the surface, dragged towards the velocity of the effector's own body, slowed
// in its turning and carried by an optional flow, once per part and contact. Circles and
// convex polygons are measured exactly, capsules as their clipped rectangle while partly wet;
// sensors, edges and chains get nothing. Pushes within the sleep speeds are left out, so a
// floating body can come to rest.
//
// Stored form after the effector base: surfaceLevel, density, linearDrag, angularDrag,
// flowAngle, flowMagnitude, flowVariation.

#include "math/vector2.h"
#include "modules/physics2d/effector2d.h"

struct Transform2D;

constexpr float FluidDefaultDrag2D = 1.0f;

class FluidEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 253;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FluidEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    void ApplyStep(float dt) override;
    int32_t KindQuery() const override { return PersistentId; }

    float GetSurfaceLevel() const { return surfaceLevel; }
    float GetDensity() const { return density; }
    float GetLinearDrag() const { return linearDrag; }
    float GetAngularDrag() const { return angularDrag; }
    float GetFlowAngle() const { return flowAngle; }
    float GetFlowMagnitude() const { return flowMagnitude; }
    float GetFlowVariation() const { return flowVariation; }
    void SetSurfaceLevel(float value) { surfaceLevel = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    // Wakes the touching bodies, which float differently now.
    void SetDensity(float value);
    void SetLinearDrag(float value) { linearDrag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    void SetAngularDrag(float value) { angularDrag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    void SetFlowAngle(float degrees) { flowAngle = ClampEffector2D(degrees, -EffectorAngleLimit2D, EffectorAngleLimit2D); }
    void SetFlowMagnitude(float value) { flowMagnitude = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetFlowVariation(float value) { flowVariation = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    // The world height of the surface: the entity's y plus its y scale times the level.
    float SurfaceHeight() const;

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Effector2D::Fields(visitor);
        visitor.Float("surfaceLevel", surfaceLevel);
        visitor.Float("density", density);
        visitor.Float("linearDrag", linearDrag);
        visitor.Float("angularDrag", angularDrag);
        visitor.Float("flowAngle", flowAngle);
        visitor.Float("flowMagnitude", flowMagnitude);
        visitor.Float("flowVariation", flowVariation);
    }

private:
    XorShift128State random;
    float surfaceLevel = 0.0f;
    float density = 2.0f;
    float linearDrag = FluidDefaultDrag2D;
    float angularDrag = FluidDefaultDrag2D;
    float flowAngle = 0.0f;
    float flowMagnitude = 0.0f;
    float flowVariation = 0.0f;
};

// The area of a shape below the surface y = height and the world centroid of that part. The
// polygon's vertices are counter-clockwise; fullArea and fullCentroid (body-local) stand for the
// whole shape when it is entirely under.
float SubmergedAreaCircle(const Transform2D& xf, const Vector2f& centre, float radius, float height, Vector2f& centroid);
float SubmergedAreaPolygon(const Transform2D& xf, const Vector2f* vertices, int32_t count, float fullArea,
                           const Vector2f& fullCentroid, float height, Vector2f& centroid);
float SubmergedAreaCapsule(const Transform2D& xf, const Vector2f& p1, const Vector2f& p2, float radius, float fullArea,
                           const Vector2f& fullCentroid, float height, Vector2f& centroid);
