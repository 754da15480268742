#pragma once
// NavObstacle (persistent id 208, base EnabledComponent): a box or a capsule around an entity
// that navigation keeps agents out of. While it moves, or while carving is off, the crowd
// steers its agents around it; once it rests with carving on, the carving cuts it out of the
// mesh instead. The manager decides which, every frame, from `moving` and `carve`.
//
// Shapes: 0 capsule, 1 box. A box's extents are its half sizes along the transform's local
// axes; a capsule's are (radius, half height, radius). Extents are given before the
// transform's scale.
//
// Movement: Update compares the transform with a cache of its last position, rotation and
// scale, and counts a move when the shape's furthest point could have travelled further than
// the threshold. carveVersion grows whenever the carved shape must be cut again.
//
// Stored form, class version 3, in every transfer context after the EnabledComponent fields:
// shape (int32), extents, carvingMoveThreshold, carve, carveOnlyStationary, alignment to 4,
// center, carvingTimeToStationary. The by-name read converts version 1 (a radius and a height,
// always a capsule) and version 2 (full sizes) to extents.
//
// Threads: main thread only.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/obstacle_shapes.h"
#include "objects/enabled_component.h"

class Transform;

class NavObstacle : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 208;
    static constexpr int32_t ClassVersion = 3;
    // Before version 3 nothing carved only while at rest.
    static constexpr int32_t LastVersionWithSizes = 2;
    static constexpr int32_t LastVersionWithRadius = 1;

    enum Shape : int32_t { Capsule = 0, Box = 1 };

    // Constants the behaviour leaves open.
    static constexpr float DefaultCarvingMoveThreshold = 0.1f;
    static constexpr float DefaultCarvingTimeToStationary = 0.5f;
    static constexpr float MinCarvingMoveThreshold = 0.01f;
    static constexpr float CarvingStillFactor = 0.5f;
    static constexpr float ObstacleFitQuantum = 0.001f;
    static constexpr float ObstacleCapsuleFitQuantum = 0.01f;
    static constexpr Vector3f DefaultCapsuleObstacleExtents{0.5f, 1.0f, 0.5f};
    static constexpr Vector3f DefaultBoxObstacleExtents{0.5f, 0.5f, 0.5f};

    // The bits of dirtyFlags.
    static constexpr int32_t PositionDirty = 1;
    static constexpr int32_t RotationDirty = 2;
    static constexpr int32_t ScaleDirty = 4;
    static constexpr int32_t SettingsDirty = 8;
    // The entity interest bit that asks a rigid body for its velocity after each step.
    static constexpr uint32_t VelocityInterest = 0x20;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // The class Initialise callback: the transform-changed and body-velocity handlers.
    static void InitializeClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    NavObstacle(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    // An obstacle freed without being deactivated first still leaves the registry, which
    // would otherwise point at it.
    ~NavObstacle() override;

    uint32_t GetEntityFlags() const override { return VelocityInterest; }

    // ---- Object callbacks ----
    void OnLoaded(LoadMode mode) override;
    void Reset() override;
    void AfterReset() override { FitToRendererBounds(); }
    void CheckConsistency();
    void FitToRendererBounds();

    // ---- Manager ----
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetManagerIndex(int32_t index) { managerIndex = index; }
    int32_t GetManagerIndex() const { return managerIndex; }

    // ---- Messages ----
    void OnTransformChanged(uint32_t changeMask);
    void SetVelocity(const Vector3f& value) { velocity = value; }

    // ---- Frame ----
    // The movement tracking with the time manager's delta, or with the one given.
    void Update() override;
    void Update(float deltaTime);
    bool HasMoved(float threshold);
    void UpdateCache();

    // ---- Shape in the world ----
    Vector3f GetScaledExtents();
    void GetWorldCenterAndAxes(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ);
    // False, with one warning naming the obstacle, when the world shape is not finite: such a
    // shape would give footprints that no ordering can sort.
    bool GetCarveShape(CarveShape& out);

    // ---- Settings ----
    int32_t GetShape() const { return shape; }
    const Vector3f& GetCenter() const { return center; }
    const Vector3f& GetExtents() const { return extents; }
    bool GetCarving() const { return carve != 0; }
    bool GetCarveOnlyStationary() const { return carveOnlyStationary != 0; }
    float GetCarvingMoveThreshold() const { return carvingMoveThreshold; }
    float GetCarvingTimeToStationary() const { return carvingTimeToStationary; }
    const Vector3f& GetVelocity() const { return velocity; }
    int32_t GetDirtyFlags() const { return dirtyFlags; }
    bool IsMoving() const { return moving != 0; }
    int32_t GetCarveVersion() const { return carveVersion; }
    float GetStationaryTime() const { return stationaryTime; }

    void SetShape(int32_t value);
    void SetRadius(float value);
    void SetHeight(float value);
    void SetCenter(const Vector3f& value);
    // Unchecked, as scripts give it.
    void SetExtents(const Vector3f& value);
    void SetCarving(bool value);
    void SetCarveOnlyStationary(bool value);
    void SetCarvingMoveThreshold(float value);
    void SetCarvingTimeToStationary(float value);

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        visitor.Int32("shape", shape);
        visitor.Record("extents", extents);
        visitor.Float("carvingMoveThreshold", carvingMoveThreshold);
        visitor.Bool("carve", carve);
        visitor.Bool("carveOnlyStationary", carveOnlyStationary);
        visitor.Align();
        visitor.Record("center", center);
        visitor.Float("carvingTimeToStationary", carvingTimeToStationary);
    }
    // Older data held the size in other fields; the fields above kept their defaults.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastVersionWithRadius)) {
            float radius = extents.x;
            float height = extents.y * 2.0f;
            visitor.Float("radius", radius);
            visitor.Float("height", height);
            ConvertSizes(Capsule, Vector3f(radius, height, radius));
        } else if (visitor.StoredVersionAtMost(LastVersionWithSizes)) {
            Vector3f size = extents * 2.0f;
            visitor.Record("size", size);
            ConvertSizes(shape, size);
        }
    }

private:
    Transform* GetTransform() const;
    // The full sizes of version 1 and 2 data as extents; nothing carved only at rest then.
    void ConvertSizes(int32_t storedShape, const Vector3f& size);

    int32_t managerIndex = -1;
    int32_t shape = Box;
    Vector3f center;
    Vector3f extents{NavAgent::DefaultAgentRadius, 1.0f, NavAgent::DefaultAgentRadius};
    uint8_t carve = 0;
    uint8_t carveOnlyStationary = 1;
    float carvingMoveThreshold = DefaultCarvingMoveThreshold;
    float carvingTimeToStationary = DefaultCarvingTimeToStationary;
    Vector3f velocity;
    Vector3f cachedPosition;
    Quaternionf cachedRotation;
    Vector3f cachedScale{1.0f, 1.0f, 1.0f};
    float cachedSizeSquared = 0.0f;
    int32_t dirtyFlags = SettingsDirty;
    int32_t moving = 0;
    float stationaryTime = 0.0f;
    int32_t carveVersion = 0;
};
