#pragma once
// The fixture of the particle system and manager tests: the engine started up to its message
// matrix with the serialize, runtime and render libraries and the particle module's classes,
// a time manager in its slot stepping by a capture rate, the run flag set, and helpers that
// build entities with a particle system and write particles into its store.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/startup/global_run_flag.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

inline EngineTestLibrary ParticlesTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &ParticlesModule::RegisterClasses;
    library.registerTransfers = &ParticlesModule::RegisterTransfers;
    return library;
}

// Particles at the positions with the velocities and lifetimes, age 0.
inline void WriteParticles(ParticleSystem& system, const std::vector<Vector3f>& positions,
                           const std::vector<Vector3f>& velocities, const std::vector<float>& lifetimes)
{
    ParticleData& data = system.GetData();
    const uint32_t count = uint32_t(positions.size());
    data.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float p[3] = {positions[i].x, positions[i].y, positions[i].z};
        const float v[3] = {velocities[i].x, velocities[i].y, velocities[i].z};
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = p[axis];
            data.velocity[axis].Floats()[i] = v[axis];
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
        }
        data.ageFraction.Floats()[i] = 0.0f;
        data.inverseStartLifetime.Floats()[i] = 1.0f / lifetimes[i];
    }
}

// Fixed seeds for the manager's generator.
inline uint32_t FixedParticleClock() { return 12345u; }

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ParticleManager::SetClock(&FixedParticleClock);
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), ParticlesTestLibrary()};
        ExtendStartup(options);
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        wasPlaying = GetGlobalFlag();
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        startup.Stop();
        SetGlobalFlag(wasPlaying);
        ParticleManager::SetClock(nullptr);
    }

    // Test classes of a derived fixture join the start-up here.
    virtual void ExtendStartup(EngineTestStartupOptions&) {}

    static ParticleManager& Manager() { return *ParticleManager::Get(); }

    // One frame of 1 / rate seconds on the time manager.
    void AdvanceFrame(int32_t rate)
    {
        time->SetCaptureFramerate(rate);
        time->Update();
    }

    // An active entity with a transform and a particle system (and the renderer it adds),
    // made while the engine does not play, so that the system does not start on its own.
    static ParticleSystem* MakeSystem(const char* name = "particles")
    {
        const bool playing = GetGlobalFlag();
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
        SetGlobalFlag(playing);
        return static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    }

    // The stream write of the object, and reads of those bytes back.
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    static bool ReadStream(NativeObject& object, const std::vector<uint8_t>& bytes, bool swapped)
    {
        DynamicArray<uint8_t> stored(LabelTempThread);
        EXPECT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
        std::copy(bytes.begin(), bytes.end(), stored.begin());
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(0, 0, object.GetMemoryLabel());
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        if (swapped)
            object.TransferReadSwapped(transfer);
        else
            object.TransferRead(transfer);
        const bool failed = transfer.reader.HasError();
        EXPECT_EQ(transfer.reader.End(), uint32_t(bytes.size()));
        return !failed;
    }

    EngineTestStartup startup;
    TimeManager* time = nullptr;
    bool wasPlaying = false;
};
