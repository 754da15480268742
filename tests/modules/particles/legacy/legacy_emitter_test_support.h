#pragma once
// The fixture of the legacy emitter tests: the particle system fixture (engine, particle
// classes, a time manager stepping 1/50 s), the two shared random states put back after each
// test, and detached ellipsoid emitters.

#include <gtest/gtest.h>

#include "modules/particles/legacy/legacy_ellipsoid_emitter.h"
#include "modules/particles/legacy/legacy_emitter_random.h"
#include "tests/modules/particles/particle_system_test_support.h"

class LegacyEmitterTest : public ParticleSystemTest {
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        savedEllipsoidState = LegacyEmitterRandom::Shared();
        savedMeshState = LegacyEmitterRandom::SharedMesh();
        AdvanceFrame(50);
    }
    void TearDown() override
    {
        LegacyEmitterRandom::Shared() = savedEllipsoidState;
        LegacyEmitterRandom::SharedMesh() = savedMeshState;
        ParticleSystemTest::TearDown();
    }

    static LegacyEllipsoidEmitter* MakeEmitter()
    {
        auto* emitter = static_cast<LegacyEllipsoidEmitter*>(
            ProduceObject(&LegacyEllipsoidEmitter::typeRecord, 0, Label18, CreateMode::Normal));
        EXPECT_NE(emitter, nullptr);
        return emitter;
    }

    static bool SameState(const RandomState& a, const RandomState& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }

    RandomState savedEllipsoidState{};
    RandomState savedMeshState{};
};
