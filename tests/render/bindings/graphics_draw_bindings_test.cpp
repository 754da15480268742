// The renderer-side calls of Engine.Core.Graphics and Engine.Core.GeometryUtility on the fake
// runtime: an immediate mesh draw with nothing set up to draw on, a null mesh refused before the
// device's view is touched, instance and plane counts checked against their arrays, and the bounds
// of empty and one-point arrays.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "math/plane.h"
#include "math/quaternion.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "scripting/script_api.h"
#include "tests/render/bindings/camera_bindings_fixture.h"

namespace {

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }

class GraphicsDrawBindingsTest : public CameraBindingsTest {
protected:
    void SetUp() override
    {
        CameraBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        meshClass = EngineClass("Mesh", engineObject);
        materialClass = EngineClass("Material", engineObject);
        matrixClass = EngineClass("Matrix4x4f", nullptr, {.isValueType = true, .valueSize = sizeof(Matrix4x4f)});
        planeClass = EngineClass("Plane", nullptr, {.isValueType = true, .valueSize = sizeof(Plane)});
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        SetThreadGraphicsDevice(device);
        CameraBindingsTest::TearDown();
    }

    ScriptClassPtr meshClass = nullptr;
    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr matrixClass = nullptr;
    ScriptClassPtr planeClass = nullptr;
};

TEST_F(GraphicsDrawBindingsTest, DrawMeshNowWithoutADeviceReportsAndLeavesTheViewAlone)
{
    Mesh* mesh = Mesh::CreateRuntime();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(4.0f, 5.0f, 6.0f));
    device->SetViewMatrix(view);
    Camera* camera = MakeCamera();
    GetCameraRegistry()->SetCurrentCamera(camera);
    SetThreadGraphicsDevice(nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    Call<void>("Engine.Core.Graphics::DrawMeshNowMatrix", WrapperOf(mesh), &identity, int32_t(-1));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
    NativeObject::Destroy(mesh);
}

// A null mesh raises before the current camera's view reaches the device.
TEST_F(GraphicsDrawBindingsTest, NullMeshRaisesWithTheDeviceViewUnchanged)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device->SetViewMatrix(view);
    Camera* camera = MakeCamera();
    GetCameraRegistry()->SetCurrentCamera(camera);
    const Vector3f position(0.0f, 0.0f, 0.0f);
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    Call<void>("Engine.Core.Graphics::DrawMeshNow", ScriptObjectPtr(nullptr), &position, &rotation, int32_t(0));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
}

TEST_F(GraphicsDrawBindingsTest, InstanceCountsAboveTheArrayRaiseNamingBothSizes)
{
    Mesh* mesh = Mesh::CreateRuntime();
    Material* material = Produce<Material>();
    ScriptArrayPtr three = ScriptArray::New(matrixClass, sizeof(Matrix4x4f), 3);
    Call<void>("Engine.Core.Graphics::DrawMeshInstanced", WrapperOf(mesh), int32_t(0), WrapperOf(material), three,
               int32_t(4), ScriptObjectPtr(nullptr), int32_t(1), int32_t(1), int32_t(0), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "ArgumentException: The instance count 4 does not fit the 3 matrices given");
    Call<void>("Engine.Core.Graphics::DrawMeshInstanced", WrapperOf(mesh), int32_t(0), ScriptObjectPtr(nullptr), three,
               int32_t(1), ScriptObjectPtr(nullptr), int32_t(1), int32_t(1), int32_t(0), ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException") << "the material is tested first";
    NativeObject::Destroy(material);
    NativeObject::Destroy(mesh);
}

TEST_F(GraphicsDrawBindingsTest, GeometryArraysAreCheckedBeforeUse)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    ScriptArrayPtr five = ScriptArray::New(planeClass, sizeof(Plane), 5);
    Call<void>("Engine.Core.GeometryUtility::CalculateFrustumPlanes", five, &identity);
    EXPECT_EQ(Raised(), "ArgumentException: The frustum planes need an array of 6 planes, not 5");
    ScriptArrayPtr six = ScriptArray::New(planeClass, sizeof(Plane), 6);
    Call<void>("Engine.Core.GeometryUtility::CalculateFrustumPlanes", six, &identity);
    EXPECT_EQ(Raised(), "");
    const AABB inside(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f));
    const AABB outside(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(Call<bool>("Engine.Core.GeometryUtility::TestPlanesAabb", six, &inside));
    EXPECT_FALSE(Call<bool>("Engine.Core.GeometryUtility::TestPlanesAabb", six, &outside));

    AABB bounds;
    Call<void>("Engine.Core.GeometryUtility::CalculateBounds", ScriptArray::New(vectorClass, sizeof(Vector3f), 0),
               &identity, &bounds);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    Call<void>("Engine.Core.GeometryUtility::CalculateBounds", ScriptArrayPtr(nullptr), &identity, &bounds);
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");

    ScriptArrayPtr one = ScriptArray::New(vectorClass, sizeof(Vector3f), 1);
    const Vector3f point(1.0f, 2.0f, 3.0f);
    ScriptArray::CopyValues(one, 0, &point, 1);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    Call<void>("Engine.Core.GeometryUtility::CalculateBounds", one, &moved, &bounds);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(bounds.center, Vector3f(11.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.extents, Vector3f(0.0f, 0.0f, 0.0f));
}

}  // namespace
