#pragma once
// Collider (persistent id 56, abstract, base Component): the base of every 3D collider. It
// owns at most one SDK shape and decides where it lives: on the actor of the nearest active
// RigidBody3D on its entity or up its transform parents, or else on a static actor of its own
// (which it then owns). The concrete class builds the geometry from its settings and the
// transform's scale; the base applies material, trigger, enabled state, contact offset, the
// filter words and the ignore list, and places the shape relative to the body.
//
// Stored form: the Component fields, the material reference and the trigger byte (when the
// class supports them), the enabled byte (meta flags 257), alignment.
//
// Filter words of every shape: word 0 the entity's layer in bits 0-7 and the contact-report
// flags from bit 8; word 1 the collider; word 2 (simulation only) the actor kind and
// continuous-collision bits and bit 4 when collisions are disabled; word 3 zero.
//
// Main thread, between steps.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "platform/physics3d/physics_sdk.h"

class RigidBody3D;
class Transform;
struct Ray;
struct RayHitRecord;

// Transform-changed bits the colliders read.
namespace TransformBits {
constexpr uint32_t Position = 1;
constexpr uint32_t Rotation = 2;
constexpr uint32_t Scale = 8;
constexpr uint32_t ParentChanged = 128;
constexpr uint32_t Forced = 0x80000000u;
}  // namespace TransformBits

class Collider : public Component {
public:
    static constexpr int32_t PersistentId = 56;
    static constexpr uint32_t EnabledMetaFlags = 257;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterMessageHandlers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Collider(MemoryLabel label, CreateMode mode);
    ~Collider() override;

    // ---- Virtual operations, in their order ---------------------------------------------------
    virtual bool GetEnabled() const { return enabled != 0; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetTrigger(bool value);
    virtual void Create(const RigidBody3D* excludedBody) = 0;
    virtual void OnScaleChanged() = 0;
    virtual void ReleaseShape();
    virtual void RecreateShape();
    virtual void CreateShapeIfMissing();
    // The shape's world pose without scale (the shape matrix, as position and rotation).
    virtual void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) const;
    virtual void OnTransformChanged(uint32_t bits);
    virtual void UpdateStaticPose();
    virtual bool GetTrigger() const { return isTrigger != 0; }
    virtual RigidBody3D* GetAttachedRigidBody() const;
    virtual void SetEnabled(bool value);
    // The texture coordinate a surface with a mapping gives at a hit; false for shapes
    // without one (the primitives), which get the default.
    virtual bool MapHitToTextureCoord(const Vector2f& /*barycentric*/, const Vector3f& /*point*/, int32_t /*triangle*/,
                                      int32_t /*channel*/, Vector2f& /*out*/) const
    {
        return false;
    }

    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void Deactivate(DeactivateMode mode) override;
    void OnEntityFlagsChanged(uint32_t flags) override;
    void OnMessageInterestChanged(uint32_t flags);

    // ---- Further operations -------------------------------------------------------------------
    RigidBody3D* FindAttachedRigidBody(const RigidBody3D* excludedBody) const;
    void CheckBodyChanged(uint32_t bits);
    void SetMaterial(ObjectRef reference);
    ObjectRef GetMaterialRef() const { return material; }
    PhysicsSdk::Material* GetSdkMaterial() const;
    float GetContactOffset() const { return contactOffset; }
    void SetContactOffset(float value);
    void IgnoreCollision(Collider* other, bool ignore);
    bool IsIgnoring(const Collider* other) const;
    // Whether any collider has an ignore list: the filter asks for every pair Bullet makes, and
    // reading a collider there is a cache miss.
    static bool AnyIgnoreLists() { return collidersIgnoring != 0; }
    const Collider* const* IgnoreListData() const { return ignoreList.data(); }
    size_t IgnoreListSize() const { return ignoreList.size(); }
    void ClearIgnoreList();
    void OnLayerChanged();
    void SetCollisionsDisabledBit(bool disabled);
    void UpdateBodyMass();
    PhysicsSdk::Shape* GetShape() const { return shape; }
    // The shape's pose relative to the body's transform (scale ignored); false, with an error
    // naming the collider, when it is not finite. Also places a prefab's colliders relative to
    // the prefab's root (the terrain's tree colliders).
    bool ComputeLocalPose(Transform& bodyTransform, Vector3f& position, Quaternionf& rotation) const;
    // World bounds: centre and half extents.
    virtual void GetBounds(Vector3f& center, Vector3f& extents) const;
    // The closest point of the bounds to p and its squared distance; without a shape, the
    // transform's world position.
    void NearestPointOnBounds(const Vector3f& p, Vector3f& closest, float& squaredDistance) const;
    // The ray (unit direction) against this collider's shape alone, within maxDistance (an
    // infinite one follows the longest ray the SDK takes); false without a shape, on a miss
    // and when the ray starts inside the shape.
    bool Raycast(const Ray& ray, RayHitRecord& hit, float maxDistance) const;
    // The texture coordinate at a query hit on the collider (null allowed): what the
    // collider's surface maps there, else DefaultHitTextureCoord.
    static Vector2f ComputeHitTextureCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                           int32_t triangle, int32_t channel);

    // ---- Stored fields ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        if (SupportsMaterial())
            visitor.Ref("m_Material", "ObjectRef<PhysicMaterial>", material);
        if (SupportsTrigger())
            visitor.Bool("m_IsTrigger", isTrigger);
        visitor.Bool("m_Enabled", enabled, EnabledMetaFlags);
        visitor.Align();
    }

protected:
    // The base of every Create: finds the actor, makes the shape, places it.
    void AttachShape(const PhysicsSdk::Geometry& geometry, const RigidBody3D* excludedBody);
    // The base part of OnTransformChanged that concrete colliders call in their own order.
    void PlaceOnBody(uint32_t bits);
    void SetShapeLocalPose(const Vector3f& position, const Quaternionf& rotation);
    void SetStaticPoseAtCenter(const Vector3f& worldCenter, const Quaternionf& rotation);
    Transform* GetOwnTransform() const;
    Vector3f GetLossyScale() const;
    // The shape's pose in the world: its actor's pose times its local pose.
    PhysicsSdk::Pose GetShapeWorldPose() const;

    PhysicsSdk::Shape* shape = nullptr;

private:
    void CreateShapeOnActor(const PhysicsSdk::Geometry& geometry, PhysicsSdk::Actor* actor, int32_t mode,
                            bool collisionsDisabled);
    uint32_t ComputeShapeFlags(PhysicsSdk::GeometryKind kind, const PhysicsSdk::Actor* actor) const;
    void RewriteFilterData();

    ObjectRef material;
    uint8_t isTrigger = 0;
    uint8_t enabled = 1;
    std::vector<const Collider*, StlAllocator<const Collider*, LabelNewDelete>> ignoreList;
    // Colliders whose ignore list is not empty; changed on the main thread between steps only.
    static inline int32_t collidersIgnoring = 0;
    static void CountIgnoreList(size_t before, size_t after);
    float contactOffset = 0.0f;
};

// The contact-report flags of a set of message-interest bits.
uint32_t ContactReportFlags(uint32_t interestBits);
