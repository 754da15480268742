#pragma once
// Collider2D (class 53, abstract, base EnabledComponent): puts an entity's 2D shape into the
// engine as parts of one body: the body of the nearest active RigidBody2D on the entity or
// its ancestors, else the world's static ground body. The kinds (box, circle, capsule, edge)
// build engine shapes in that body's space through CreateShapes; the shared part creation,
// the rebuild on transform, parent, layer and field changes, the material lookup and the
// collider-level queries are here. Every part's owner is its collider.
//
// A collider is in the simulation exactly while it has parts. Setters that change the shape
// rebuild keeping the contact pairs, so pairs still touching afterwards continue as staying
// contacts. Deactivate runs on every destruction path (the destructor runs it for objects
// that never activated), so the contact tracker and the ignored pairs never keep a collider
// that is gone.
//
// Stored form, after the EnabledComponent part: density, material, isTrigger,
// usedByEffector, Align, offset. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "objects/enabled_component.h"
#include "objects/message_catalogue.h"
#include "objects/object_ref.h"

class Body2D;
class Effector2D;
class RigidBody2D;
class Shape2D;
struct BodyPart2D;
struct PartDefinition2D;
struct QueryHit2D;

enum class ShapeStatus2D : int32_t { Built = 0, NoShape = 1, PiecesDropped = 2 };

class Collider2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 53;

    // The message catalogue's payload record of the trigger messages.
    static inline TypeRecord& typeRecord = MessagePayloadClass::Collider2D;
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    static void InitialiseClass();

    ~Collider2D() override;

    // ---- Object life ---------------------------------------------------------------------
    void Reset() override;
    void CheckConsistency();
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The filter's active test: enabled and on an active entity.
    virtual bool IsEnabledAndActive();

    // ---- Shapes ----------------------------------------------------------------------------
    void RecreateShapes(bool keepContacts, const RigidBody2D* excluded);
    void DestroyShapes(bool keepContacts);
    // The body the parts belong on, and this collider's world matrix in that body's space.
    Body2D* FindBodyAndRelativeMatrix(const RigidBody2D* excluded, Matrix4x4f& relative);
    RigidBody2D* GetAttachedRigidbody(bool searchHierarchy);
    Body2D* GetAttachedBody() const;
    const DynamicArray<BodyPart2D*>& GetParts() const { return parts; }
    ShapeStatus2D GetShapeStatus() const { return shapeStatus; }
    void RefilterShapes();
    // What the queries' filter reads of each part's owner word: the entity's layer (low five
    // bits) and whether the part is the collider's only one with a single child.
    static constexpr uint32_t PartLayerBits = 31u;
    static constexpr uint32_t PartIsLoneChild = 1u << 8;
    void WakeTouchingBodies();

    // ---- Fields ----------------------------------------------------------------------------
    float GetDensity() const { return density; }
    void SetDensity(float value);
    bool GetIsTrigger() const { return isTrigger != 0; }
    void SetIsTrigger(bool on);
    bool GetUsedByEffector() const { return usedByEffector != 0; }
    void SetUsedByEffector(bool on) { usedByEffector = on ? 1 : 0; }
    const Vector2f& GetOffset() const { return offset; }
    void SetOffset(const Vector2f& value);
    ObjectRef GetSharedMaterial() const { return material; }
    void SetSharedMaterial(ObjectRef reference);
    void ApplyMaterial();
    void GetFrictionAndBounciness(float& friction, float& bounciness);
    float GetFriction();
    float GetBounciness();
    // The effector component on the same entity (not serialized; refreshed on load and when
    // the entity's components change).
    Effector2D* GetEffector() const { return effector; }
    void RefreshEffector();

    // ---- Queries ---------------------------------------------------------------------------
    AABB GetBounds();
    bool OverlapPoint(const Vector2f& point) const;
    // A ray from the collider's offset in world space that ignores this collider and reports
    // colliders holding its start; answers the hits copied.
    uint32_t Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth,
                     QueryHit2D* hits, uint32_t capacity);
    // This collider's shapes swept along the direction against the layers its own layer
    // collides with; answers the hits copied (0 without parts or capacity).
    uint32_t Cast(const Vector2f& direction, float distance, bool ignoreOwnBody, QueryHit2D* hits, uint32_t capacity);
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(uint32_t mask) const;

    // ---- Message handlers ------------------------------------------------------------------
    void OnTransformChanged(uint32_t bits);
    virtual void FitToOutline(const DynamicArray<Vector2f>* paths, uint32_t pathCount) { (void)paths, (void)pathCount; }

    // ---- Stored fields -------------------------------------------------------------------------
    static constexpr const char* OffsetFieldName = "offset";
    static constexpr const char* FormerOffsetFieldName = "center";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ColliderFields(visitor, OffsetFieldName);
    }

protected:
    template <class Visitor>
    void ColliderFields(Visitor& visitor, const char* offsetFieldName)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("density", density);
        visitor.Ref("material", "ObjectRef<PhysicsMaterial2D>", material);
        visitor.Bool("isTrigger", isTrigger);
        visitor.Bool("usedByEffector", usedByEffector);
        visitor.Align();
        visitor.Record(offsetFieldName, offset);
    }

    Collider2D(MemoryLabel label, CreateMode mode);

    // Builds the kind's shapes on the body FindBodyAndRelativeMatrix chooses.
    virtual void CreateShapes(const RigidBody2D* excluded) = 0;
    // The shared part creation: one part from the definition's shape, or one per entry of shapes.
    void AttachShapesToBody(const Matrix4x4f& relative, PartDefinition2D& definition, Body2D* body, const Shape2D* const* shapes,
                     uint32_t shapeCount);
    void SetShapeStatus(ShapeStatus2D status) { shapeStatus = status; }
    // Rewritten whenever the parts or the entity's layer change.
    void RefreshPartWords();
    // The relative matrix applied to a local point (z 0), in body space.
    static Vector2f ToBody(const Matrix4x4f& relative, const Vector2f& local);

    Vector2f offset;
    ObjectRef material;
    float density = 1.0f;
    uint8_t isTrigger = 0;
    uint8_t usedByEffector = 0;

private:
    void ApplyDensity();
    Vector3f CreationScaleFor(Body2D* body) const;

    ShapeStatus2D shapeStatus = ShapeStatus2D::Built;
    DynamicArray<BodyPart2D*> parts;
    Matrix4x4f relativeMatrix;
    Vector3f creationScale;
    Effector2D* effector = nullptr;
    bool deactivated = false;
};
