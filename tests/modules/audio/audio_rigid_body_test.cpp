// Sources and listeners on entities that carry a 3D rigid body (persistent class 54, here a
// stand-in component with the 3D physics interface's velocity) or sit under one: the source on
// the body takes the body's velocity, and both update only in the fixed step.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "objects/native_class_registration.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// The rigid body's class number with no physics behind it.
class StandInRigidBody final : public Component {
public:
    static constexpr int32_t PersistentId = 54;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    StandInRigidBody(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// Answers every body's velocity as (3, 0, 0).
class StandInPhysics final : public Physics3DModuleInterface {
public:
    // These tests cook no meshes, so the mesh calls return a zero handle or do nothing; the
    // velocity is the one answer that matters here.
    PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override { return 0; }
    void ReleaseTriangleMesh(PhysicsShapeHandle) override {}
    void ReleaseConvexMesh(PhysicsShapeHandle) override {}
    PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }
    // The answer ignores the component and its transform, so a test can tell a velocity taken from
    // the body apart from one worked out from a change of position.
    void GetBodyVelocity(float (&out)[3], Component&) override
    {
        out[0] = 3.0f;
        out[1] = out[2] = 0.0f;
    }
};

class AudioRigidBodyTest : public SoundFixture {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = [] { RegisterNativeClass<StandInRigidBody, Component>("StandInRigidBody"); };
    }
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The physics slot is shared beyond this fixture, so its previous value is kept for
        // TearDown to put back.
        former = GetPhysics3DInterface();
        SetPhysics3DInterface(&physics);
        clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clip->Reset();
        clip->resource.path = Wav("body").c_str();
        clip->loadType = 0;
        clip->channels = 1;
        clip->frequency = 44100;
        clip->length = 0.1f;
    }
    void TearDown() override
    {
        // The slot points at a member of this fixture and must not outlive it. The clip goes
        // before the base teardown, while the engine is still up.
        SetPhysics3DInterface(former);
        NativeObject::Destroy(clip);
        SoundFixture::TearDown();
    }
    // Reads the velocity back from the playing channel, so the test sees what reached the sound
    // layer. The source must already have a main channel.
    Vector3f HeardVelocity(AudioSource& source)
    {
        float position[3] = {}, velocity[3] = {};
        EXPECT_NE(source.GetMainChannel(), nullptr);
        EXPECT_EQ(source.GetMainChannel()->channel->Get3DAttributes(position, velocity), Result::Ok);
        return Vector3f{velocity[0], velocity[1], velocity[2]};
    }

    StandInPhysics physics;
    Physics3DModuleInterface* former = nullptr;
    AudioClip* clip = nullptr;
};

TEST_F(AudioRigidBodyTest, ASourceOnABodyTakesItsVelocityAndOneUnderABodyUpdatesOnlyInTheFixedStep)
{
    Entity* body = MakeEntity("body", {0.0f, 0.0f, 0.0f}, {"StandInRigidBody", "AudioSource"});
    AudioSource& onBody = *Get<AudioSource>(body);
    onBody.SetClip(clip);
    onBody.Play();
    // The source gets its channel started here, so the move below happens with a sound already
    // playing.
    manager->Update();
    body->GetTransform()->SetPosition({1.0f, 0.0f, 0.0f});
    manager->FixedUpdate();
    EXPECT_EQ(onBody.GetUpdateMode(), 1);
    EXPECT_EQ(HeardVelocity(onBody).x, 3.0f) << "the body's, not the move's";

    Entity* child = MakeEntity("child", {0.0f, 0.0f, 0.0f}, {"AudioSource"});
    // The body stands at x = 1 and the child at 0. Keeping the world pose leaves the child at 0,
    // one unit behind the body, so moving the body to 2 later carries the child to 1.
    Transform::SetParent(child->GetTransform(), body->GetTransform(), Transform::KeepWorldPose);
    AudioSource& underBody = *Get<AudioSource>(child);
    underBody.SetClip(clip);
    underBody.Play();
    manager->Update();
    EXPECT_EQ(underBody.GetUpdateMode(), 1);
    const Vector3f before = underBody.GetLastPosition();
    body->GetTransform()->SetPosition({2.0f, 0.0f, 0.0f});
    // A frame update after the move must leave the last position alone; the fixed update that
    // follows then picks up the whole step of 1.
    manager->Update();
    EXPECT_EQ(underBody.GetLastPosition().x, before.x) << "no update in the frame";
    manager->FixedUpdate();
    EXPECT_EQ(underBody.GetLastPosition().x, before.x + 1.0f);
}

TEST_F(AudioRigidBodyTest, AListenerUnderABodyUpdatesOnlyInTheFixedStep)
{
    Entity* body = MakeEntity("body", {0.0f, 0.0f, 0.0f}, {"StandInRigidBody", "AudioListener"});
    AudioListener& listener = *Get<AudioListener>(body);
    // The move comes before both updates, so the frame update has a change to ignore and the fixed
    // update has one to report.
    body->GetTransform()->SetPosition({0.5f, 0.0f, 0.0f});
    manager->Update();
    EXPECT_EQ(listener.GetUpdateMode(), 1);
    EXPECT_EQ(listener.GetVelocity().x, 0.0f);
    manager->FixedUpdate();
    // Only the sign is checked, since the size depends on the step length.
    EXPECT_GT(listener.GetVelocity().x, 0.0f);
}

}  // namespace
