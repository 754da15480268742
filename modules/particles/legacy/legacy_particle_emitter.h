#pragma once
// LegacyParticleEmitter (abstract, persistent id 12, base Component): the emitter component of
// the older, non-modular particle system. It owns its particles (one array under label 18), the
// emitter's positions at the start and the end of a step, the box of the positions it emitted
// and the emission settings below; a subclass supplies the shape new particles appear in
// (EmitParticles).
//
// Only what the ellipsoid emitter reads is built here. The older system's emission driver
// (how many particles a step makes, its start velocity and rotation), its animator and its
// renderer are not: Emit takes the count, the velocity and the rotation from its caller.
//
// Stored form, after the Component fields: minSize, maxSize (f32), tangentVelocity,
// randomVelocity (Vector3f), randomRotation (one byte, alignment), randomAngularVelocity,
// angularVelocity (f32) and emitterFlag (one byte, alignment). Stored as read, unchecked.
//
// Threads: main thread only; the subclasses draw from a shared random state without a lock.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "math/matrix3x3.h"
#include "math/random.h"
#include "math/vector3.h"
#include "modules/particles/legacy/legacy_particle.h"
#include "objects/component.h"

class LegacyParticleEmitter : public Component {
public:
    static constexpr int32_t PersistentId = 12;
    static constexpr float DefaultSize = 0.1f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LegacyParticleEmitter(MemoryLabel label, CreateMode mode);

    void Reset() override;
    // The settings' defaults: sizes DefaultSize, every speed and flag 0.
    void ResetSettings();

    // Appends count particles and hands them to the subclass's EmitParticles. False, with
    // nothing appended, when the array cannot hold them.
    bool Emit(uint32_t count, const Vector3f& startVelocity, const Matrix3x3& rotation);
    // The emission step of a subclass, after count particles were appended from firstIndex.
    virtual void EmitParticles(DynamicArray<LegacyParticle>& particles, const Vector3f& startVelocity,
                               const Matrix3x3& rotation, uint32_t firstIndex) = 0;

    virtual uint8_t GetEmitterFlag() const { return emitterFlag; }
    const DynamicArray<LegacyParticle>& GetParticles() const { return particles; }

    // ---- Stored fields ---------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Float("minSize", minSize);
        visitor.Float("maxSize", maxSize);
        visitor.Record("tangentVelocity", tangentVelocity);
        visitor.Record("randomVelocity", randomVelocity);
        visitor.Bool("randomRotation", randomRotation);
        visitor.Align();
        visitor.Float("randomAngularVelocity", randomAngularVelocity);
        visitor.Float("angularVelocity", angularVelocity);
        visitor.Bool("emitterFlag", emitterFlag);
        visitor.Align();
    }

    // Where the emitter is at the end of the step, and where it was at its start.
    Vector3f emitterPosition;
    Vector3f previousEmitterPosition;
    // The box of the emitted particles' positions; empty (minimum above maximum) at first.
    Vector3f boundsMin;
    Vector3f boundsMax;

    // Range of the start size.
    float minSize = DefaultSize;
    float maxSize = DefaultSize;
    // Speeds along the spawn point's two tangents and its radial direction.
    Vector3f tangentVelocity;
    // Per-axis extent of the random start velocity.
    Vector3f randomVelocity;
    uint8_t randomRotation = 0;
    // Degrees per second: the random half-range and the base value.
    float randomAngularVelocity = 0.0f;
    float angularVelocity = 0.0f;
    // Answered by GetEmitterFlag; emission does not read it.
    uint8_t emitterFlag = 0;

protected:
    // The set-up every new particle gets before its shape places it: its energies, which the
    // older emission driver sets, are 0 until that driver exists. Draws nothing from random.
    void SetupParticle(RandomState& random, LegacyParticle& particle, float deltaTime) const;

private:
    DynamicArray<LegacyParticle> particles{Label18};
};
