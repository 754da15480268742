// Particles as a user sees them: a scene file with one entity holding a particle system is
// loaded through the scene loader while the world plays; ten particles written into its store
// move by their velocities through frames of the real frame loop on the real job queue, the
// expired ones go, and after a stop that only ends emission the system leaves the manager's
// list at the frame end after its last particle dies.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "core/threads/sleep.h"
#include "runtime/frame_loop.h"
#include "runtime/scene_load_operation.h"
#include "runtime/time_manager.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/runtime/time_test_support.h"
#include "tests/serialize/object_file_test_support.h"

namespace {

// Stream bytes in a file's form: references are (file index 0, local id) into the same file.
std::vector<uint8_t> RefBytes(int64_t localId)
{
    ByteImage image(false);
    image.U32(0).U64(uint64_t(localId));
    return image.bytes;
}

std::vector<uint8_t> EntityBytes(const std::vector<int64_t>& components, const char* name)
{
    ByteImage image(false);
    image.U32(uint32_t(components.size()));
    for (int64_t component : components)
        image.U32(0).U64(uint64_t(component));
    const std::string text(name);
    image.U32(0).U32(uint32_t(text.size())).Text(text.c_str());
    while (image.bytes.size() % 4 != 0)
        image.U8(0);
    image.U16(0).U8(1);
    while (image.bytes.size() % 4 != 0)
        image.U8(0);
    return image.bytes;
}

std::vector<uint8_t> TransformBytes(int64_t entity)
{
    ByteImage image(false);
    image.U32(0).U64(uint64_t(entity));
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        image.U32(std::bit_cast<uint32_t>(value));
    image.U32(0).U32(0).U64(0);
    return image.bytes;
}

class ParticleSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        FakeTimePlatform::Install();
        ParticleManager::SetClock(&FixedParticleClock);
        SceneTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        ownQueue = JobQueue::Get() == nullptr;
        if (ownQueue)
            JobQueue::CreateMain("particle scene test", 3);
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        SceneTest::TearDown();
        if (ownQueue)
            DestroyMainJobQueue();
        ParticleManager::SetClock(nullptr);
        ResetTimePlatformSlots();
    }
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = SceneTest::StartupOptions();
        options.libraries.push_back(RenderTestLibrary());
        options.libraries.push_back(ParticlesTestLibrary());
        return options;
    }

    // The stored component as its own write makes it, its owner reference pointed at the
    // entity of the file.
    static std::vector<uint8_t> SystemBytes(int64_t entity)
    {
        auto* system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        system->GetMain().duration = 10.0f;
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, *system, 0));
        NativeObject::Destroy(system);
        std::vector<uint8_t> bytes(buffer.begin(), buffer.end());
        const std::vector<uint8_t> owner = RefBytes(entity);
        std::copy(owner.begin(), owner.end(), bytes.begin());
        return bytes;
    }

    std::string WriteScene()
    {
        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        for (int32_t classId : {1, 4, ParticleSystem::PersistentId}) {
            TypeSpec type;
            type.classId = classId;
            image.types.push_back(type);
        }
        image.AddObject(1, 0, EntityBytes({2, 3}, "sparks"));
        image.AddObject(2, 1, TransformBytes(1));
        image.AddObject(3, 2, SystemBytes(1));
        return Write("sparks.bin", image.Build());
    }
    void RunUntilDone(AsyncOperation& operation)
    {
        BackgroundJobWorker& worker = GetBackgroundJobWorker();
        for (int frame = 0; frame < 2000 && !operation.IsDone(); ++frame) {
            worker.RunStep(0, AsyncOperation::UnboundedBudget);
            SleepSeconds(0.001);
        }
        ASSERT_TRUE(operation.IsDone());
    }
    void RunFrame()
    {
        FakeTimePlatform::now += 1.0 / 60.0;
        time->Update();
        FrameLoop::RunFrame();
    }

    TimeManager* time = nullptr;
    bool ownQueue = false;
};

TEST_F(ParticleSceneTest, LoadedParticlesMoveByTheirVelocitiesAndExpireOnTime)
{
    manager->CreateEmptySceneAndActivate();
    Scene* scene = nullptr;
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Sparks.scene", WriteScene(), "", Hash128{}, -1,
                                         static_cast<int32_t>(SceneLoadMode::Additive), false, &scene);
    ASSERT_NE(operation, nullptr);
    RunUntilDone(*operation);
    operation->Release();
    ASSERT_NE(scene, nullptr);
    ParticleManager& particles = *ParticleManager::Get();
    // Played on load, as playOnLoad asks while the world plays.
    ASSERT_EQ(particles.SystemCount(), 1u);
    ParticleSystem& system = *particles.SystemAt(0);
    EXPECT_TRUE(system.GetState().IsPlaying());
    EXPECT_EQ(system.GetMain().duration, 10.0f);

    // Ten particles, each told apart by its own x velocity, and no others.
    system.emission.enabled = 0;
    constexpr int Count = 10;
    std::vector<Vector3f> starts, velocities;
    std::vector<float> lifetimes;
    for (int i = 0; i < Count; ++i) {
        starts.push_back(Vector3f(float(i), 1.0f, -float(i)));
        velocities.push_back(Vector3f(0.25f * float(i + 1), -1.0f, 0.5f));
        lifetimes.push_back(i == 0 ? 0.5f : 0.5f * float(i) + 0.45f);
    }
    WriteParticles(system, starts, velocities, lifetimes);
    // The simulated time: the first frame after a load steps by the nominal delta.
    double elapsed = 0.0;

    for (int second = 1; second <= 6; ++second) {
        for (int frame = 0; frame < 60; ++frame) {
            RunFrame();
            elapsed += double(time->GetActiveDelta());
        }
        const float t = float(elapsed);
        ParticleData& data = system.GetData();
        std::vector<bool> seen(Count, false);
        for (uint32_t p = 0; p < data.ParticleCount(); ++p) {
            const int i = int(std::lround(data.velocity[0].Floats()[p] / 0.25f)) - 1;
            ASSERT_GE(i, 0);
            ASSERT_LT(i, Count);
            seen[size_t(i)] = true;
            EXPECT_NEAR(data.position[0].Floats()[p], starts[size_t(i)].x + velocities[size_t(i)].x * t, 1e-4f);
            EXPECT_NEAR(data.position[1].Floats()[p], starts[size_t(i)].y + velocities[size_t(i)].y * t, 1e-4f);
            EXPECT_NEAR(data.position[2].Floats()[p], starts[size_t(i)].z + velocities[size_t(i)].z * t, 1e-4f);
        }
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(seen[size_t(i)], lifetimes[size_t(i)] > t) << "particle " << i << " at " << second << " s";
        if (second == 2)
            system.Stop(true);
        // Stopped emitting, the system stays listed exactly while particles live.
        if (second >= 2) {
            EXPECT_EQ(system.IsRegistered(), data.ParticleCount() > 0) << second << " s";
        }
    }
    // The last particle (4.95 s) died in the fifth second: that frame's end unlisted it.
    EXPECT_EQ(system.ParticleCount(), 0u);
    EXPECT_FALSE(system.IsRegistered());
    EXPECT_EQ(system.GetState().playState, ParticleSystemState::Stopped);
}

}  // namespace
