/*
 * Declares the box, circle, edge and capsule colliders, which share one life cycle around their
 * own few fields. Fields transfers them to and from stored data, AfterRead then repairs them
 * through CheckConsistency, and the private CreateShapes override turns them into an engine shape
 * when the base class builds. Setters that accept a new value store it before they request a
 * rebuild, whereas Reset and CheckConsistency change fields without requesting one themselves.
 */
#pragma once
// The four primitive 2D collider kinds, each one engine shape built from a few numbers:
// BoxCollider2D (class 61, a four-vertex polygon), CircleCollider2D (58), EdgeCollider2D
// (68, an open chain of segments) and CapsuleCollider2D (70). Points are offset by the
// collider's offset and mapped into the body's space; a shape that cannot be built sets
// shape status NoShape and makes no part. Main thread.

#include <cstdint>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_limits.h"

// Its size is the full width and height before scaling; the build halves it to place corners
// around the offset.
class BoxCollider2D final : public Collider2D {
public:
    static constexpr int32_t PersistentId = 61;
    static constexpr int32_t ClassVersion = 2;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    BoxCollider2D(MemoryLabel label, CreateMode mode) : Collider2D(label, mode) {}

    const Vector2f& GetSize() const { return size; }
    void SetSize(const Vector2f& value);
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void FitToOutline(const DynamicArray<Vector2f>* paths, uint32_t pathCount) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The version has to be handled first, because the name under which the offset is looked
        // up depends on the stored version.
        visitor.Version(ClassVersion);
        // Version-1 data kept the offset under its older name.
        ColliderFields(visitor, visitor.StoredVersionAtMost(1) ? FormerOffsetFieldName : OffsetFieldName);
        visitor.Record("size", size);
    }

private:
    void CreateShapes(const RigidBody2D* excluded) override;

    // SetSize and CheckConsistency keep both sides finite and no smaller than MinimumSize2D.
    Vector2f size{1.0f, 1.0f};
};

// Unlike the box and the edge, the circle and the capsule do not override FitToOutline and keep
// the base class's behaviour.
class CircleCollider2D final : public Collider2D {
public:
    static constexpr int32_t PersistentId = 58;
    static constexpr int32_t ClassVersion = 2;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    CircleCollider2D(MemoryLabel label, CreateMode mode) : Collider2D(label, mode) {}

    float GetRadius() const { return radius; }
    void SetRadius(float value);
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        // Version-1 data kept the offset under its older name.
        ColliderFields(visitor, visitor.StoredVersionAtMost(1) ? FormerOffsetFieldName : OffsetFieldName);
        visitor.Float("radius", radius);
    }

private:
    void CreateShapes(const RigidBody2D* excluded) override;

    // Unscaled, and kept between MinimumSize2D and MaximumValue2D by SetRadius and
    // CheckConsistency; the entity's world scale is applied at each build.
    float radius = DefaultCircleRadius2D;
};

class EdgeCollider2D final : public Collider2D {
public:
    static constexpr int32_t PersistentId = 68;
    static constexpr int32_t ClassVersion = 1;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    EdgeCollider2D(MemoryLabel label, CreateMode mode);

    const DynamicArray<Vector2f>& GetPoints() const { return points; }
    // False, with nothing changed, for fewer than two points.
    bool SetPoints(const Vector2f* values, uint32_t count);
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void FitToOutline(const DynamicArray<Vector2f>* paths, uint32_t pathCount) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        // The base fields are enough here: this class is still at version 1 and has no older
        // offset name to look for.
        Collider2D::Fields(visitor);
        visitor.PackedArray("points", points, "the points of an edge collider");
    }

private:
    void CreateShapes(const RigidBody2D* excluded) override;

    // Empty after construction; Reset supplies the default segment and reading supplies stored
    // points. A build with fewer than two ends in NoShape.
    DynamicArray<Vector2f> points;
};

class CapsuleCollider2D final : public Collider2D {
public:
    static constexpr int32_t PersistentId = 70;
    static constexpr int32_t ClassVersion = 1;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // These numbers are what the direction field stores, so renumbering them would turn capsules
    // in existing data.
    enum class Direction : int32_t { Vertical = 0, Horizontal = 1 };

    CapsuleCollider2D(MemoryLabel label, CreateMode mode) : Collider2D(label, mode) {}

    const Vector2f& GetSize() const { return size; }
    void SetSize(const Vector2f& value);
    Direction GetDirection() const { return static_cast<Direction>(direction); }
    void SetDirection(Direction value);
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Collider2D::Fields(visitor);
        visitor.Record("size", size);
        visitor.Int32("direction", direction);
    }

private:
    void CreateShapes(const RigidBody2D* excluded) override;

    // Full extents before scaling, caps included, as long as the side along the direction is the
    // longer one.
    Vector2f size{DefaultCircleRadius2D, 1.0f};
    // Kept as a plain integer so that Fields can pass it to Int32 directly; it holds 0 or 1 after
    // SetDirection or CheckConsistency.
    int32_t direction = 0;
};
