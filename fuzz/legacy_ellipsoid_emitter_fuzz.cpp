// Fuzz target of the legacy ellipsoid emitter's readers: the native and the byte-swapped
// stream reads and the read by name against the class's own field tree, then 64 emissions of
// one particle each from a static emitter at the origin with the shared random state freshly
// reseeded. Every particle must be white and inside the emitter's bounds; with finite
// settings and a minimum range within [0, 1] it must lie inside the ellipsoid's box and its
// size within the size range.
//
// Input: one byte of options, then the emitter's data. Options & 0x7F, modulo 3: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name; with bit 0x80 the read by name
// takes the data as stored in the other byte order.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/particle_classes_startup.h"
#include "modules/particles/legacy/legacy_ellipsoid_emitter.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 12;
constexpr uint32_t EmissionCount = 64;
// Single-precision rounding of the spawn point's products.
constexpr float SpawnTolerance = 1e-5f;

FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        ParticleClassesStartup::StartOnce();
        static FieldTree built{LabelTempThread};
        NativeObject* emitter = ProduceResetObject(LegacyEllipsoidEmitter::typeRecord);
        FieldTree::BuildForObject(*emitter, built, 0);
        NativeObject::Destroy(emitter);
        return &built;
    }();
    return *tree;
}

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckParticles(const LegacyEllipsoidEmitter& emitter)
{
    const DynamicArray<LegacyParticle>& particles = emitter.GetParticles();
    if (particles.Size() != EmissionCount)
        __builtin_trap();
    const bool bounded = Finite(emitter.ellipsoid) && emitter.minEmitterRange >= 0.0f &&
                         emitter.minEmitterRange <= 1.0f && std::isfinite(emitter.minSize) &&
                         std::isfinite(emitter.maxSize);
    const Vector3f& s = emitter.ellipsoid;
    for (const LegacyParticle& particle : particles) {
        if (particle.color != LegacyEllipsoidEmitter::StartColor)
            __builtin_trap();
        const Vector3f& p = particle.position;
        // A NaN position grows no bounds; every other one lies inside them.
        if (Finite(p) && (p.x < emitter.boundsMin.x || p.y < emitter.boundsMin.y || p.z < emitter.boundsMin.z ||
                          p.x > emitter.boundsMax.x || p.y > emitter.boundsMax.y || p.z > emitter.boundsMax.z))
            __builtin_trap();
        if (!bounded)
            continue;
        if (std::fabs(p.x) > std::fabs(s.x) * (1.0f + SpawnTolerance) ||
            std::fabs(p.y) > std::fabs(s.y) * (1.0f + SpawnTolerance) ||
            std::fabs(p.z) > std::fabs(s.z) * (1.0f + SpawnTolerance))
            __builtin_trap();
        const float low = std::min(emitter.minSize, emitter.maxSize);
        const float high = std::max(emitter.minSize, emitter.maxSize);
        const float slack = (std::fabs(low) + std::fabs(high)) * SpawnTolerance;
        if (particle.size < low - slack || particle.size > high + slack)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StartOnce();
    const uint8_t options = data[0];
    auto* emitter = static_cast<LegacyEllipsoidEmitter*>(ProduceResetObject(LegacyEllipsoidEmitter::typeRecord));
    ReadObjectFromFuzzInput(*emitter, FuzzReadContextOf(options), &tree, FuzzByNameDataSwapped(options), data + 1,
                            size - 1);
    LegacyEllipsoidEmitter::ReseedSharedRandom();
    for (uint32_t emission = 0; emission < EmissionCount; ++emission)
        if (!emitter->Emit(1, Vector3f(), Matrix3x3()))
            __builtin_trap();
    CheckParticles(*emitter);
    NativeObject::Destroy(emitter);
    return 0;
}
