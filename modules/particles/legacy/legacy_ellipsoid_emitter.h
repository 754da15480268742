#pragma once
// LegacyEllipsoidEmitter (persistent id 15, flags 0, empty namespace, base
// LegacyParticleEmitter): the older emitter whose particles appear at random points inside an
// ellipsoid, optionally kept off its centre by minEmitterRange.
//
// Every draw comes from LegacyEmitterRandom's shared state, which the class's Initialise
// callback makes list 0 of GlobalCallbacks (a scene activated) reseed; the Cleanup callback
// takes it off again.
//
// Stored form: the base's fields, alignment to 4, then ellipsoid (Vector3f) and
// minEmitterRange (f32); no version of its own. Stored as read, unchecked.
//
// Threads: main thread only (the shared random state has no lock).

#include <cstdint>

#include "modules/particles/legacy/legacy_particle_emitter.h"

class LegacyEllipsoidEmitter final : public LegacyParticleEmitter {
public:
    static constexpr int32_t PersistentId = 15;
    static constexpr uint32_t ClassFlags = 0;
    // The default half-axis on every axis.
    static constexpr float UnitValue = 1.0f;
    // A tangent at most this long has no direction and takes FallbackDirection.
    static constexpr double SmallEpsilon = 1e-5;
    static constexpr Vector3f FallbackDirection{1.0f, 0.0f, 0.0f};
    // Degrees to radians: a division by the degrees of a full turn, then times 2 and pi.
    static constexpr double FullTurnDegrees = 360.0;
    static constexpr double Pi = 3.14159265358979323846;
    // Every particle starts fully opaque white.
    static constexpr uint32_t StartColor = 0xFFFFFFFFu;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // Class Initialise and Cleanup: ReseedSharedRandom on list 0 of GlobalCallbacks, and off.
    static void InitializeClass();
    static void CleanupClass();
    // The shared state back to the seeding of 3: (3, 0x44169C30, 0x7BD14EF1, 0xB16A1E16).
    static void ReseedSharedRandom();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LegacyEllipsoidEmitter(MemoryLabel label, CreateMode mode);

    void Reset() override;

    // Places particles firstIndex onwards, over the time manager's active delta, and grows the
    // bounds by their positions.
    void EmitParticles(DynamicArray<LegacyParticle>& particles, const Vector3f& startVelocity,
                       const Matrix3x3& rotation, uint32_t firstIndex) override;
    // One particle's start values: the base's set-up, then position, velocity, rotation,
    // angular velocity, colour and size, in that order of draws.
    void EmitOne(LegacyParticle& particle, const Vector3f& startVelocity, const Matrix3x3& rotation,
                 float deltaTime) const;

    // ---- Stored fields ---------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        LegacyParticleEmitter::Fields(visitor);
        visitor.Align();
        visitor.Record("ellipsoid", ellipsoid);
        visitor.Float("minEmitterRange", minEmitterRange);
    }

    // Half-axes of the spawn ellipsoid.
    Vector3f ellipsoid{UnitValue, UnitValue, UnitValue};
    // The fraction of the ellipsoid's volume about its centre that stays empty: 0 the whole
    // ellipsoid, 1 its surface only.
    float minEmitterRange = 0.0f;
};
