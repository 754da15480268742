#pragma once
// BoxShapeCollider (persistent id 65, base Collider): a box of full edge lengths `size` in
// local units about `center`. The SDK box gets half the size times the world scale, each
// half extent at least the box minimum. Negative or non-numeric scale or size uses absolute
// values and, with a shape, queues one warning for the next step.
//
// Stored form, version 2: the Collider fields, alignment, size, center (Vector3f each). Data
// read by name from an older version holds `extents`, the half size: the size is then twice
// each stored component; a component without a stored value keeps the size read.

#include <cmath>

#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/primitive_collider.h"

class BoxShapeCollider : public PrimitiveCollider {
public:
    static constexpr int32_t PersistentId = 65;
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* NegativeScaleMessage =
        "A box collider does not support negative scale or size; the absolute values are used";
    static constexpr const char* RendererBoundsMessage =
        "The box collider was fitted to the bounds of a renderer that draws in world space; it will "
        "not follow what the renderer draws";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    BoxShapeCollider(MemoryLabel label, CreateMode mode);

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override;
    void ReleaseShape() override;

    const Vector3f& GetSize() const { return size; }
    void SetSize(const Vector3f& value);
    Vector3f GetScaledHalfExtents(const Vector3f& multiplier);
    void FitToRendererBounds();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Align();
        if (visitor.StoredVersionAtMost(ClassVersion - 1))
            visitor.Floats("extents", FieldList::Vector3Type, {&storedExtents.x, &storedExtents.y, &storedExtents.z},
                           FieldList::Vector3Names, FieldList::MathsValueMetaFlag);
        else
            visitor.Floats("size", FieldList::Vector3Type, {&size.x, &size.y, &size.z}, FieldList::Vector3Names,
                           FieldList::MathsValueMetaFlag);
        visitor.Floats("center", FieldList::Vector3Type, {&center.x, &center.y, &center.z}, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
    }
    void BeforeRead()
    {
        storedExtents = Vector3f{NAN, NAN, NAN};
    }
    // Only the components that older data stored replace the size.
    void AfterFieldsRead()
    {
        if (!std::isnan(storedExtents.x))
            size.x = storedExtents.x * 2.0f;
        if (!std::isnan(storedExtents.y))
            size.y = storedExtents.y * 2.0f;
        if (!std::isnan(storedExtents.z))
            size.z = storedExtents.z * 2.0f;
        storedExtents = Vector3f{NAN, NAN, NAN};
    }

    int32_t QueuedReportCount() const
    {
        return (negativeScaleReport.link.IsLinked() ? 1 : 0) + (rendererBoundsReport.link.IsLinked() ? 1 : 0);
    }

private:
    void UnlinkReports();
    PhysicsSdk::Geometry MakeGeometry();

    Vector3f size{1.0f, 1.0f, 1.0f};
    Vector3f storedExtents{NAN, NAN, NAN};
    DeferredReport negativeScaleReport;
    DeferredReport rendererBoundsReport;
};
