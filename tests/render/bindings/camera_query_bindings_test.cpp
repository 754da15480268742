// The camera's stereo, render and query calls on the fake runtime: the stereo eye without a stereo
// device, the depth texture mode's added bit, the camera array fills, ray queries with the
// physics slots empty and with fakes in them, cube-map renders without a target, copying from no
// camera and the command buffers of camera events.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "math/ray.h"
#include "render/command_buffer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "tests/render/bindings/camera_bindings_fixture.h"

namespace {

// Hits on every ray, remembering what it was asked.
class FakeQuery3D final : public Physics3DQueryInterface {
public:
    void CollideParticlesWithWorld(const ParticleQueryBlock*, uint32_t, uint32_t, DynamicArray<ParticleCollisionRecord>&,
                                   uint32_t, bool, int32_t, int32_t, bool) override
    {
    }
    void CollideParticlesWithColliders(TriggerQueryBlock*, uint32_t, Component* const*, int32_t) override {}
    bool RaycastClosest(const float (&)[3], const float (&direction)[3], float, uint32_t layerMask,
                        int32_t triggerMode, Physics3DRayHit& hit) override
    {
        // The direction is copied by value because the array belongs to the caller and is only
        // known to exist during the call.
        askedDirection = Vector3f(direction[0], direction[1], direction[2]);
        askedMask = layerMask;
        askedTriggerMode = triggerMode;
        // The collider can stay null because GetHitEntity ignores the hit record and answers from
        // hitEntity.
        hit.collider = nullptr;
        return true;
    }
    void RaycastEveryHit(const float (&)[3], const float (&)[3], float, uint32_t, int32_t,
                         DynamicArray<Physics3DRayHit>&) override
    {
    }
    Entity* GetHitEntity(const Physics3DRayHit&) override { return hitEntity; }

    Entity* hitEntity = nullptr;
    Vector3f askedDirection{0.0f, 0.0f, 0.0f};
    uint32_t askedMask = 0;
    // It starts at -1, so the mode of 1 that the ray test expects can only have come from a query.
    int32_t askedTriggerMode = -1;
};

// The flat counterpart of the fake above. Only RaycastEntity does anything; the other overrides
// exist to satisfy the interface and answer empty. Until a test sets hitEntity, its rays hit
// nothing.
class FakePhysics2D final : public Physics2DInterface {
public:
    void FixedStep() override {}
    void InterpolateBodies() override {}
    void* CollisionScriptObject(const void*) override { return nullptr; }
    bool IntersectRay3D(const Vector3f&, const Vector3f&, float, uint32_t, QueryHit2D&) override { return false; }
    Entity* GetHitEntity(const QueryHit2D&) override { return nullptr; }
    // One call both casts the ray and names the entity, where the 3D interface takes
    // RaycastClosest and then GetHitEntity. Only the layer mask is kept, as it is all the test
    // compares.
    Entity* RaycastEntity(const Vector3f&, const Vector3f&, float, uint32_t layerMask) override
    {
        askedMask = layerMask;
        return hitEntity;
    }
    void CollideParticles(const ParticleQueryBlock*, uint32_t, uint32_t, DynamicArray<ParticleCollisionRecord>&,
                          uint32_t) override
    {
    }
    int32_t ResolveTriggerColliders(const int32_t*, Component**, int32_t) override { return 0; }
    void ParticleTriggerTest(TriggerQueryBlock*, uint32_t, Component* const*, int32_t) override {}
    void GetRigidBodyVelocity(Vector2f&, Component&) override {}
    bool IsRigidBodyKinematic(Component&) override { return false; }

    Entity* hitEntity = nullptr;
    uint32_t askedMask = 0;
};

class CameraQueryBindingsTest : public CameraBindingsTest {
protected:
    void TearDown() override
    {
        // The ray test puts fakes from its own stack into these slots, and they are gone by the
        // time TearDown runs. Emptying both slots before the base teardown keeps anything there
        // from calling through a dangling pointer.
        Set3DPhysicsQueryInterface(nullptr);
        Set2DPhysicsInterface(nullptr);
        CameraBindingsTest::TearDown();
    }

    // The layer mask is not chosen here: the fake is asked with a mask made from the camera's own
    // masks. The last argument, 1, reaches the fake as its trigger mode.
    ScriptObjectPtr Raycast3D(ScriptObjectPtr camera, const Ray& ray, float distance)
    {
        return CameraCall<ScriptObjectPtr>("RaycastTry", camera, &ray, distance, int32_t(0), int32_t(1));
    }
    ScriptObjectPtr Raycast2D(ScriptObjectPtr camera, const Ray& ray, float distance)
    {
        return CameraCall<ScriptObjectPtr>("RaycastTry2D", camera, &ray, distance);
    }
};

TEST_F(CameraQueryBindingsTest, StereoEyeIsBothWithoutAStereoDeviceAndMotionVectorsAddTheDepthBit)
{
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    EXPECT_FALSE(CameraCall<bool>("IsStereoActive", wrapper));
    EXPECT_EQ(CameraCall<int32_t>("GetStereoActiveEye", wrapper), 2);

    // Setting 4 reads back as 5, because bit 1 is added (4 | 1 = 5), and the caller is told of the
    // addition by one warning.
    CameraCall<void>("SetTextureModeFlags", wrapper, int32_t(4));
    EXPECT_EQ(CameraCall<int32_t>("GetTextureModeFlags", wrapper), 5);
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 1u);
    // The reports are cleared so that the next count covers only the second call. The value 2
    // lacks the bit that brings in depth, so it reads back unchanged and warns of nothing.
    reports.Clear();
    CameraCall<void>("SetTextureModeFlags", wrapper, int32_t(2));
    EXPECT_EQ(CameraCall<int32_t>("GetTextureModeFlags", wrapper), 2);
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 0u);
}

TEST_F(CameraQueryBindingsTest, CameraArrayFillLeavesNullTailsAndAShortArrayRaises)
{
    Camera* first = MakeCamera(0.0f);
    Camera* second = MakeCamera(1.0f);
    ScriptArrayPtr longer = ScriptArray::New(cameraClass, sizeof(void*), 4);
    // The last slot is filled beforehand, so the null read from it below shows that the fill
    // clears the tail and does not just leave it alone.
    ScriptArray::SetRef(longer, 3, WrapperOf(first));
    // The answer is the number of cameras written, 2, and not the array's length of 4. The cameras
    // come in depth order, 0 before 1.
    EXPECT_EQ(CameraCall<int32_t>("GetAllCamerasInto", longer), 2);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ScriptArray::GetRef(longer, 0), WrapperOf(first));
    EXPECT_EQ(ScriptArray::GetRef(longer, 1), WrapperOf(second));
    EXPECT_EQ(ScriptArray::GetRef(longer, 2), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(longer, 3), nullptr);

    // One slot cannot hold two cameras. The slot must still be null after the exception, so the
    // length is tested before anything is stored, and no partial fill is left behind.
    ScriptArrayPtr shorter = ScriptArray::New(cameraClass, sizeof(void*), 1);
    CameraCall<int32_t>("GetAllCamerasInto", shorter);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(ScriptArray::GetRef(shorter, 0), nullptr);
    CameraCall<int32_t>("GetAllCamerasInto", ScriptArrayPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");

    // This form makes its own array, with exactly one element per camera, so it has no tail to
    // clear.
    ScriptArrayPtr all = CameraCall<ScriptArrayPtr>("GetAllCameras");
    ASSERT_EQ(ScriptArray::Length(all), 2u);
    EXPECT_EQ(ScriptArray::GetRef(all, 1), WrapperOf(second));
}

// A ray that reaches nothing answers null before the camera is looked at; an empty slot answers
// null too; a fake module's hit comes back as its entity, asked with the camera's masks.
TEST_F(CameraQueryBindingsTest, RayQueriesThroughEmptyAndFakePhysicsSlots)
{
    Camera* camera = MakeCamera();
    // The two masks are chosen to overlap only in part: 0xFF AND 0x0F is 0x0F, and taking out the
    // ignore-raycast layer's bit, 0x04, leaves the 0x0B that both fakes must be asked with.
    camera->SetCullingMask(0xFFu);
    camera->SetEventMask(0x0Fu);
    ScriptObjectPtr wrapper = WrapperOf(camera);
    ScriptObjectPtr dead = DeadWrapper(cameraClass);
    // The direction has length 2 on purpose. The fake must be asked with z equal to 1, which shows
    // that the direction is a unit vector by the time it reaches the physics module.
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f));
    // A direction of length zero cannot be normalized, so the query has to turn it away before it
    // gets that far.
    const Ray flat(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

    EXPECT_EQ(Raycast3D(wrapper, ray, 100.0f), nullptr);
    EXPECT_EQ(Raycast2D(wrapper, ray, 100.0f), nullptr);
    EXPECT_EQ(Raised(), "");

    FakeQuery3D query;
    FakePhysics2D physics2D;
    Entity* target = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    query.hitEntity = target;
    physics2D.hitEntity = target;
    // From here on a null answer can no longer come from an empty slot, so the nulls expected
    // below must come from the tests made on the ray.
    Set3DPhysicsQueryInterface(&query);
    Set2DPhysicsInterface(&physics2D);

    EXPECT_EQ(Raycast3D(dead, flat, 100.0f), nullptr);
    EXPECT_EQ(Raycast2D(dead, flat, 100.0f), nullptr);
    EXPECT_EQ(Raised(), "") << "a zero-length direction answers null even on a destroyed camera";
    // A distance of zero reaches nothing either: the answer is null although the camera is alive
    // and the fake hits on every ray.
    EXPECT_EQ(Raycast3D(wrapper, ray, 0.0f), nullptr);

    EXPECT_EQ(Raycast3D(wrapper, ray, 100.0f), WrapperOf(target));
    EXPECT_EQ(query.askedDirection.z, 1.0f);
    EXPECT_EQ(query.askedMask, 0x0Bu) << "culling AND event mask, without the ignore-raycast layer";
    EXPECT_EQ(query.askedTriggerMode, 1);
    EXPECT_EQ(Raycast2D(wrapper, ray, 100.0f), WrapperOf(target));
    EXPECT_EQ(physics2D.askedMask, 0x0Bu);

    // The same destroyed camera raises once the ray is usable. This shows that the silent nulls
    // above came from the ray being tested first, and not from destroyed cameras being accepted.
    Raycast3D(dead, ray, 100.0f);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(CameraQueryBindingsTest, CubemapRenderWithoutTargetAndCopyFromNoCameraReport)
{
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    for (const char* entry : {"RenderToCubemapTexture", "RenderToCubemapRenderTexture"}) {
        // The reports are cleared for each entry so that the second is held to exactly one error
        // of its own. A missing target is reported and answered with false; it does not raise.
        reports.Clear();
        EXPECT_FALSE(CameraCall<bool>(entry, wrapper, ScriptObjectPtr(nullptr), int32_t(63))) << entry;
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << entry;
        EXPECT_EQ(Raised(), "") << entry;
    }
    reports.Clear();
    // The angle is set so that a copy from a camera that is gone can be seen to change nothing: it
    // must still read 30 afterwards.
    camera->SetFieldOfView(30.0f);
    CameraCall<void>("CopyFrom", wrapper, DeadWrapper(cameraClass));
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    EXPECT_EQ(camera->GetFieldOfView(), 30.0f);
}

TEST_F(CameraQueryBindingsTest, CommandBuffersOfCameraEventsTakeAndDropReferences)
{
    Camera* camera = MakeCamera();
    ScriptObjectPtr wrapper = WrapperOf(camera);
    CommandBuffer* buffer = CommandBuffer::Create(Label52);
    ScriptObjectPtr bufferWrapper = fake.NewObject(commandBufferClass);
    // The wrapper takes over the reference that Create gave; storing the word adds none. The
    // counts below all start from this 1.
    HandleStyle::SetRecordWord(bufferWrapper, buffer);

    CameraCall<void>("AddCommandBuffer", wrapper, int32_t(3), bufferWrapper);
    // The same buffer added again to the same event is kept as a second entry with a reference of
    // its own, so the count goes from 1 to 3.
    CameraCall<void>("AddCommandBuffer", wrapper, int32_t(3), bufferWrapper);
    EXPECT_EQ(CameraCall<int32_t>("GetCommandBufferCount", wrapper), 2);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    // Each wrapper in the returned array holds its own reference, which takes the count from 3 to
    // 5. The loop below gives both back, or the buffer would outlive the test.
    ScriptArrayPtr listed = CameraCall<ScriptArrayPtr>("GetCommandBuffers", wrapper, int32_t(3));
    ASSERT_EQ(ScriptArray::Length(listed), 2u);
    EXPECT_EQ(buffer->GetRefCount(), 5);
    for (uint32_t index = 0; index < 2; ++index)
        Call<void>("Engine.Core.CommandBuffer::ReleaseNative", ScriptArray::GetRef(listed, index));
    EXPECT_EQ(buffer->GetRefCount(), 3);

    // Event 23 lies outside the range of events. Neither this call nor the one with a null buffer
    // may leave a reference behind, or the count at the end would not come down to 1.
    CameraCall<void>("AddCommandBuffer", wrapper, int32_t(23), bufferWrapper);
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    CameraCall<void>("AddCommandBuffer", wrapper, int32_t(3), ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");

    // One removal drops every entry of this buffer under the event: both go at once, and the
    // references fall from 3 to 1.
    CameraCall<void>("RemoveCommandBuffer", wrapper, int32_t(3), bufferWrapper);
    EXPECT_EQ(CameraCall<int32_t>("GetCommandBufferCount", wrapper), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // The last reference is the one the wrapper took over from Create, so the test gives it back
    // through that wrapper.
    Call<void>("Engine.Core.CommandBuffer::ReleaseNative", bufferWrapper);
}

}  // namespace
