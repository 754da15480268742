#pragma once
// PolygonCollider2D (class 60): a collider whose shape is any number of closed point paths,
// outlines and holes of possibly concave or self-crossing polygons, in the collider's local
// space before its offset. Every build decomposes the paths afresh into convex engine
// polygons (ConvexPieces2D) and makes one part per piece: shape status NoShape when nothing
// survives, PiecesDropped when some pieces failed validation. Edits of the paths are
// followed by OnPathsChanged, which sanitises and rebuilds keeping contacts.
//
// Stored form, class version 1: the collider fields, then `points`, a Polygon2D. Main thread.

#include <cstdint>

#include "math/polygons/polygon2d.h"
#include "modules/physics2d/collider2d.h"

class PolygonCollider2D final : public Collider2D {
public:
    static constexpr int32_t PersistentId = 60;
    static constexpr int32_t ClassVersion = 1;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    static constexpr const char* PointsFieldName = "points";
    // The name data of older tools stored the paths under.
    static constexpr const char* FormerPointsFieldName = "polygon";
    // The sprite outline's detail and alpha tolerance when fitting to a sprite.
    static constexpr float OutlineDetail = 0.25f;
    static constexpr uint8_t OutlineAlphaTolerance = 200;

    PolygonCollider2D(MemoryLabel label, CreateMode mode) : Collider2D(label, mode) {}

    const Polygon2D& GetPaths() const { return paths; }
    // The paths for editing; OnPathsChanged makes an edit take effect.
    Polygon2D& EditPaths() { return paths; }
    void OnPathsChanged();
    // One path of sides points around offset, scaled; rebuilt when rebuild is set.
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool rebuild);
    // Path 0 becomes the first outline path; the other paths stay. Nothing for no paths.
    void FitToOutline(const DynamicArray<Vector2f>* outline, uint32_t pathCount) override;
    // The paths from the entity's sprite outline, else a pentagon the size of its sprite's
    // bounds (a unit pentagon at the origin without a sprite). No rebuild follows.
    void FitToRenderer();

    // The collider fields are reset and every path removed.
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Collider2D::Fields(visitor);
        visitor.Record(PointsFieldName, paths);
    }

private:
    void CreateShapes(const RigidBody2D* excluded) override;

    Polygon2D paths;
};
