#pragma once
// OffMeshLink (persistent id 191, base EnabledComponent): joins two places of the navigation
// mesh that the mesh does not join, between the world positions of two transforms. While it
// is registered it keeps one link in the mesh (linkRef) with its area, cost, direction and
// activation, and rebuilds it when marked dirty or, with autoUpdatePositions, when an end
// transform moved further than endpointTolerance.
//
// Areas are 0..31; area 1 makes no link. A value outside that range from a script is refused
// with an error; a stored one builds no link and is reported once.
//
// Stored form, class version 3, in every transfer context after the EnabledComponent fields:
// area (uint32), startTransform, endTransform, costOverride, alignment to 4, biDirectional,
// activated, autoUpdatePositions. Version 2 data stores the area under its former name.
//
// Threads: main thread only.

#include <cstdint>
#include <limits>

#include "math/vector3.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_types.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"

class OffMeshLink : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 191;
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t FormerAreaNameVersion = 2;
    static constexpr const char* AreaField = "area";
    static constexpr const char* FormerAreaField = "layer";
    static constexpr int32_t NotWalkableArea = 1;
    static constexpr int32_t AreaCount = 32;
    static constexpr float Unset = std::numeric_limits<float>::infinity();

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    OffMeshLink(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    // A link freed without being deactivated first still leaves the mesh and the registry.
    ~OffMeshLink() override;

    // ---- Object callbacks and manager ----
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetManagerIndex(int32_t index) { managerIndex = index; }
    int32_t GetManagerIndex() const { return managerIndex; }

    // ---- The link in the mesh ----
    void UpdatePositions();
    // The playing form of the per-frame update: a rebuild when dirty or when an end moved.
    void FrameUpdate();
    void RemoveNavMeshLink();
    void CreateNavMeshLink();
    bool HasEndpointMoved() const;
    NavPolyRef GetLinkRef() const { return linkRef; }
    bool IsOccupied() const;

    // ---- Settings ----
    bool GetActivated() const { return activated != 0; }
    bool GetBiDirectional() const { return biDirectional != 0; }
    bool GetAutoUpdatePositions() const { return autoUpdatePositions != 0; }
    bool IsDirty() const { return dirty != 0; }
    int32_t GetArea() const { return area; }
    float GetCostOverride() const { return costOverride; }
    float GetEndpointTolerance() const { return endpointTolerance; }
    const Vector3f& GetCachedStart() const { return cachedStart; }
    const Vector3f& GetCachedEnd() const { return cachedEnd; }
    Transform* GetStartTransform() const;
    Transform* GetEndTransform() const;

    void SetActivated(bool value);
    void SetBiDirectional(bool value);
    void SetAutoUpdatePositions(bool value) { autoUpdatePositions = value ? 1 : 0; }
    // Outside 0..31: one error and no change.
    void SetArea(int32_t value);
    void SetCostOverride(float value);
    void SetStartTransform(Transform* transform);
    void SetEndTransform(Transform* transform);

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        // The stored word is unsigned; the member keeps its bits.
        uint32_t& storedArea = reinterpret_cast<uint32_t&>(area);
        visitor.UInt32(visitor.StoredVersionEquals(FormerAreaNameVersion) ? FormerAreaField : AreaField, storedArea);
        visitor.Ref("startTransform", Transform::TransformReferenceType, startTransform);
        visitor.Ref("endTransform", Transform::TransformReferenceType, endTransform);
        visitor.Float("costOverride", costOverride);
        visitor.Align();
        visitor.Bool("biDirectional", biDirectional);
        visitor.Bool("activated", activated);
        visitor.Bool("autoUpdatePositions", autoUpdatePositions);
    }

private:
    static Transform* Resolve(const ObjectRef& ref);
    void ReportBadStoredArea();

    NavPolyRef linkRef = 0;
    ObjectRef startTransform;
    ObjectRef endTransform;
    Vector3f cachedEnd{Unset, Unset, Unset};
    Vector3f cachedStart{Unset, Unset, Unset};
    float endpointTolerance = NavAgent::DefaultAgentRadius;
    float costOverride = -1.0f;
    int32_t area = 0;
    int32_t managerIndex = -1;
    uint8_t autoUpdatePositions = 0;
    uint8_t dirty = 0;
    uint8_t biDirectional = 1;
    uint8_t activated = 1;
    // Set once a stored area outside 0..31 was reported, so it is reported once.
    uint8_t badAreaReported = 0;
};
