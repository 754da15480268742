#pragma once
// Effector2D (class 248, abstract, base EnabledComponent): the base of the components that act
// on the bodies touching their entity's colliders marked as used by an effector. It keeps one
// record per touching contact of those colliders (made at the contact's begin whether or not
// the effector is enabled, dropped at its end), gives its kind a call when such a contact
// begins and before it is solved (while enabled), can replace the layer matrix for its
// colliders by its own collider mask, and sits in the world's effector list exactly while it
// is active, so that the fixed step calls its kind once per step while it has records.
//
// Stored form: the EnabledComponent fields, useColliderMask (byte, Align), colliderMask (a
// layer mask). The kinds go on after it.
//
// Main thread, like the world; the contact calls come from inside the engine step.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/layer_mask.h"
#include "math/vector2.h"
#include "modules/physics2d/effector_contact2d.h"
#include "modules/physics2d/owned_link2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "objects/enabled_component.h"

class Collider2D;
class Contact2D;
struct AABB2D;

class Effector2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 248;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~Effector2D() override;

    // ---- The kinds' operations -----------------------------------------------------------------
    virtual void OnContactBegin(EffectorContact2D& record) { (void)record; }
    virtual void OnContactPreSolve(EffectorContact2D& record) { (void)record; }
    // The kind's work for one fixed step of fixedStep seconds.
    virtual void ApplyStep(float fixedStep) { (void)fixedStep; }
    // Whether the kind keeps contact records and so joins the world's effector list.
    virtual bool UsesContactRecords() const { return true; }
    // With the collider mask in use, whether the effector's colliders accept no contact.
    virtual bool RejectsAllContacts() const { return false; }
    // A fixed answer per kind that scripts may ask for.
    virtual int32_t KindQuery() const { return 0; }
    // Re-filters the effector's colliders (while enabled) and wakes the bodies it touches.
    virtual void Refresh();
    // The contact records the kind holds now; the world steps only effectors that have some.
    virtual uint32_t ContactRecordCount() const { return contactRecords.Size(); }
    const DynamicArray<EffectorContact2D>& GetContactRecords() const { return contactRecords; }

    bool GetUseColliderMask() const { return useColliderMask != 0; }
    uint32_t GetColliderMask() const { return colliderMask.bits; }
    // Each stores and refreshes.
    void SetUseColliderMask(bool on);
    void SetColliderMask(uint32_t mask);

    void AddToManager() override;
    void RemoveFromManager() override;
    void OnLoaded(LoadMode mode) override;
    void Reset() override;

    // ---- The contact tracker's calls, inside the engine step --------------------------------------
    static void DispatchBeginContact(Contact2D& contact);
    static void DispatchEndContact(Contact2D& contact);
    static void DispatchPreSolve(Contact2D& contact);

    // The collider-mask test the filter runs in place of the layer matrix: both colliders
    // enabled, and each accepts the other (a collider not used by an effector accepts all; one
    // used by an effector but without one accepts none; else its effector's mask decides).
    static bool CollidersAccept(const Collider2D& a, const Collider2D& b);

    // Wakes the other body of every record; a static one is put to rest.
    void WakeContactBodies();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Bool("useColliderMask", useColliderMask);
        visitor.Align();
        visitor.Record("colliderMask", colliderMask);
    }

    OwnedLink2D<Effector2D> worldLink;

protected:
    Effector2D(MemoryLabel label, CreateMode mode);

    // The records sorted by (other body, other part), so that each run of one body is next to
    // each other; answers the end of the run that starts at first.
    void SortRecordsByBody();
    uint32_t FindLastRecordOfBody(uint32_t first) const;
    // The world box of a record's other (or own) part child at its body's current pose.
    static void OtherBounds(const EffectorContact2D& record, AABB2D& box);
    static void OwnBounds(const EffectorContact2D& record, AABB2D& box);
    // Linear then angular drag on a dynamic body over dt.
    static void ApplyDrag(Body2D& body, float drag, float angularDrag, float dt);
    // Wakes a dynamic body and, when it is then awake, adds force at the point.
    static void PushAt(Body2D& body, const Vector2f& force, const Vector2f& point);

    DynamicArray<EffectorContact2D> contactRecords;
    uint8_t useColliderMask = 1;
    LayerMask colliderMask{0xFFFFFFFFu};

private:
    static bool MakeRecord(Contact2D& contact, bool sideA, EffectorContact2D& record, Effector2D*& effector);
};

// The clamps of the effector fields: NaN becomes low.
inline float ClampEffector2D(float value, float low, float high) { return !(value >= low) ? low : (value > high ? high : value); }
// The angle range of the effector directions (degrees).
constexpr float EffectorAngleLimit2D = 359.9999f;
// Distances below this count as zero, and normals within this of an arc's edge count as on it.
constexpr float EffectorEpsilon2D = 0.00001f;
constexpr float EffectorTolerance2D = 0.00001f;
