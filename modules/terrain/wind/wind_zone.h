#pragma once
// WindZone (persistent id 182, base EnabledComponent): makes wind in the scene. A directional
// zone (mode 0) blows everywhere along its entity's forward axis; a spherical zone (any other
// mode) blows outward from its entity's position within a radius. The zone owns the
// WindZoneRecord that the particle modules read; while the zone is active the record is linked
// at the front of the global WindZoneList.
//
// Stored form, one list for every context: the EnabledComponent fields, then mode (int32),
// radius, windMain, windTurbulence, windPulseMagnitude and windPulseFrequency (floats), each
// with meta flag 4.
//
// The zone computations take a receiver's bounds and sample the point P raised above the box
// centre by SamplePointHeight of the box height. A radius that is not above 0 (or NaN) reaches
// nothing. Main thread only.

#include <cstdint>

#include "core/services/wind_zones.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "objects/enabled_component.h"

class Transform;

class WindZone : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 182;
    static constexpr uint32_t FieldMetaFlags = 4;

    // K: the sample point's height above the box centre, as a fraction of the box height.
    static constexpr float SamplePointHeight = 0.25f;
    // G, U, K1 and K2 of the pulse: h = pi f t + G (P.x + P.z), pulse = 1 + m U (cos h +
    // cos(K1 h) + cos(K2 h)).
    static constexpr float PulseSpatialFactor = 0.1f;
    static constexpr float PulseScale = 1.0f / 3.0f;
    static constexpr float PulseHarmonic1 = 0.375f;
    static constexpr float PulseHarmonic2 = 0.05f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    WindZone(MemoryLabel label, CreateMode mode);
    ~WindZone() override;

    void Reset() override;
    // Links the record at the front of the list (a linked record moves there).
    void AddToManager() override;
    void RemoveFromManager() override;

    // The direction and main strength the zone gives a receiver at box, false when a spherical
    // zone does not reach it. No falloff and no pulse.
    static bool ComputeDirectionAndMain(const WindZoneRecord& zone, const AABB& box, Vector3f& direction,
                                        float& strength);
    // (force x, y, z, turbulence) at box and time t, with the pulse and the spherical falloff.
    static Vector4f ComputeForce(const WindZoneRecord& zone, const AABB& box, float t);
    bool ComputeDirectionAndMain(const AABB& box, Vector3f& direction, float& strength) const
    {
        return ComputeDirectionAndMain(record, box, direction, strength);
    }
    Vector4f ComputeForce(const AABB& box, float t) const { return ComputeForce(record, box, t); }
    // P for a box.
    static Vector3f SamplePoint(const AABB& box);
    // The current transform of the entity that places the zone, null when there is none.
    static Transform* TransformOf(const WindZoneRecord& zone);

    const WindZoneRecord& GetRecord() const { return record; }
    int32_t GetMode() const { return record.mode; }
    void SetMode(int32_t value) { record.mode = value; }
    float GetRadius() const { return record.radius; }
    void SetRadius(float value) { record.radius = value; }
    float GetWindMain() const { return record.mainStrength; }
    void SetWindMain(float value) { record.mainStrength = value; }
    float GetWindTurbulence() const { return record.turbulence; }
    void SetWindTurbulence(float value) { record.turbulence = value; }
    float GetWindPulseMagnitude() const { return record.pulseMagnitude; }
    void SetWindPulseMagnitude(float value) { record.pulseMagnitude = value; }
    float GetWindPulseFrequency() const { return record.pulseFrequency; }
    void SetWindPulseFrequency(float value) { record.pulseFrequency = value; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Int32("mode", record.mode, FieldMetaFlags);
        visitor.Float("radius", record.radius, FieldMetaFlags);
        visitor.Float("windMain", record.mainStrength, FieldMetaFlags);
        visitor.Float("windTurbulence", record.turbulence, FieldMetaFlags);
        visitor.Float("windPulseMagnitude", record.pulseMagnitude, FieldMetaFlags);
        visitor.Float("windPulseFrequency", record.pulseFrequency, FieldMetaFlags);
    }

private:
    WindZoneRecord record;
};

namespace WindZoneList {
// The sum of WindZone::ComputeForce over every zone in the list at the time manager's time
// since the scene loaded (0 without one).
Vector4f SumForces(const AABB& box);
}  // namespace WindZoneList
