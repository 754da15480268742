// The renderer-side calls of Engine.Core.Graphics and Engine.Core.GeometryUtility on the fake
// runtime: an immediate mesh draw with nothing set up to draw on, a null mesh refused before the
// device's view is touched, a mesh draw queued for the frame with its record's settings, a texture
// draw whose texture does not resolve, the vertex-lit light setup, instance and plane counts
// checked against their arrays, and the bounds of empty and one-point arrays.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/aabb.h"
#include "math/plane.h"
#include "math/quaternion.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/lighting/light_shader_setup.h"
#include "render/renderers/mesh_draw_node.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "tests/render/bindings/camera_bindings_fixture.h"

namespace {

// Calls the draw and geometry entry points by their script names and judges them by what is left
// behind: a raised exception, an error report, a queued node, or the state and calls of the
// device. The fixture declares script classes and value types with the native sizes and rebuilds
// the class index, after which a test packs a native record, makes the call and reads the native
// side. Tests may clear the thread's graphics device, so teardown puts it back. Matrices are
// compared byte for byte, so a view that was rewritten with slightly different values counts as
// changed.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }

// The script's mesh draw record, as Engine.Core.Graphics.DrawMesh lays it out.
struct MeshDrawRecord {
    // The order and width of these fields are the contract with the script side: the record is
    // passed by address, so a field moved or resized here would make the call read other settings.
    int32_t layer = 0;
    int32_t submesh = 0;
    Matrix4x4f matrix;
    int32_t shadowCasting = 0;
    int32_t receiveShadows = 0;
    // An instance id, not a pointer; 0 stands for no anchor.
    int32_t probeAnchor = 0;
    uint8_t useLightProbes = 0;
};
// The fields take 4 + 4 + 64 + 4 + 4 + 4 + 1 = 85 bytes, and the alignment of the 4-byte fields
// pads that to 88.
static_assert(sizeof(MeshDrawRecord) == 88);

// A unit square of two submeshes (its two triangles), bounds centred at (0.5, 0.5, 0).
Mesh* TwoSubmeshSquare()
{
    // The caller owns the mesh and ends it with NativeObject::Destroy.
    Mesh* mesh = Mesh::CreateRuntime();
    // Four corners, counter-clockwise from the origin, three floats each.
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ChannelInfo layout[VertexChannel::Count] = {};
    // Position is the one channel described, as three 32-bit floats; the zeroed entries leave the
    // others out.
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    EXPECT_TRUE(mesh->SetVertexData(layout, positions, 4));
    // Both triangles start at corner 0 and share the diagonal from 0 to 2, so together they cover
    // the square without overlapping.
    const uint16_t first[] = {0, 1, 2};
    const uint16_t second[] = {0, 2, 3};
    EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, first, 3));
    EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, second, 3));
    // The queue test depends on these bounds: it expects the centre x of 0.5 moved by 10 to 10.5.
    mesh->RecalculateBounds();
    return mesh;
}

// Gives the node of the newest entry. The list must not be empty, since Count() - 1 would wrap
// around on an unsigned zero, and the entry must have come from a mesh draw, since the cast is not
// checked.
MeshDrawNode& LastNode(const OneFrameRendererList& list)
{
    return static_cast<MeshDrawNode&>(list.GetEntries()[list.Count() - 1].node->GetRenderer());
}

// Adds to the camera fixture the script classes that the drawing calls take as arguments, and
// restores the thread's device after a test that removed it.
class GraphicsDrawBindingsTest : public CameraBindingsTest {
protected:
    void SetUp() override
    {
        CameraBindingsTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so without this
        // test the lines below would go on with a half-built runtime.
        if (HasFatalFailure())
            return;
        meshClass = EngineClass("Mesh", engineObject);
        materialClass = EngineClass("Material", engineObject);
        // Value types are declared with their native size because the tests make script arrays
        // whose elements are these structs stored in place.
        matrixClass = EngineClass("Matrix4x4f", nullptr, {.isValueType = true, .valueSize = sizeof(Matrix4x4f)});
        planeClass = EngineClass("Plane", nullptr, {.isValueType = true, .valueSize = sizeof(Plane)});
        blockClass = EngineClass("MaterialPropertyBlock", root);
        // The block's native word: the queue test stores a PropertySheet in the block and the draw
        // call reads it from there.
        fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Runs before the index is rebuilt so that the record's class is in it. The call is
        // virtual and made from SetUp, not from a constructor, so a derived fixture's declaration
        // is the one used.
        DeclareTextureDrawRecord();
        core->RebuildNativeClassIndex();
    }
    // The texture draw record's struct in the engine's layout (64 bytes, each field where the
    // sequential layout puts it); a fixture that shows a refused struct declares another.
    virtual void DeclareTextureDrawRecord()
    {
        // The two rectangles take 16 bytes and the other fields 4, so texture sits at 16,
        // sourceRect at 20, the borders from 36 to 52, and pass at 60 ends the struct at 64.
        const struct {
            const char* name;
            uint32_t offset;
        } fields[] = {{"screenRect", 0},  {"texture", 16},     {"sourceRect", 20}, {"leftBorder", 36},
                      {"rightBorder", 40}, {"topBorder", 44},  {"bottomBorder", 48}, {"color", 52},
                      {"material", 56},   {"pass", 60}};
        ScriptClassPtr record = EngineClass("TextureDrawRecord", nullptr, {.isValueType = true, .valueSize = 64});
        // One 4-byte type serves for every field, the rectangles included, because the offsets are
        // given outright and do not follow from the types.
        const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        for (const auto& field : fields)
            fake.AddFieldAt(record, field.name, intType, field.offset);
    }
    void TearDown() override
    {
        // Comes before the base teardown, which would otherwise run with no device on the thread
        // after a test that cleared it.
        SetThreadGraphicsDevice(device);
        CameraBindingsTest::TearDown();
    }

    ScriptClassPtr meshClass = nullptr;
    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr matrixClass = nullptr;
    ScriptClassPtr planeClass = nullptr;
    ScriptClassPtr blockClass = nullptr;
};

TEST_F(GraphicsDrawBindingsTest, DrawMeshNowWithoutADeviceReportsAndLeavesTheViewAlone)
{
    Mesh* mesh = Mesh::CreateRuntime();
    Matrix4x4f view;
    // A translation that is easily told from the view of a newly made camera, so an overwritten
    // view shows up in the comparison.
    view.SetTranslate(Vector3f(4.0f, 5.0f, 6.0f));
    device->SetViewMatrix(view);
    Camera* camera = MakeCamera();
    // With a current camera there is a view that the call could write to the device; without one,
    // an unchanged view would prove nothing.
    GetCameraRegistry()->SetCurrentCamera(camera);
    // Clears only the thread's device. The fixture's own pointer still reaches the object, which
    // is how the view is read back below.
    SetThreadGraphicsDevice(nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    Call<void>("Engine.Core.Graphics::DrawMeshNowMatrix", WrapperOf(mesh), &identity, int32_t(-1));
    // A missing device is reported as an error and is not raised to the script.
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
    // Gives the call a camera view to apply, so the unchanged view at the end shows that the mesh
    // was tested first.
    GetCameraRegistry()->SetCurrentCamera(camera);
    const Vector3f position(0.0f, 0.0f, 0.0f);
    // The identity rotation, with w last.
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    Call<void>("Engine.Core.Graphics::DrawMeshNow", ScriptObjectPtr(nullptr), &position, &rotation, int32_t(0));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
}

// One node for this frame on the camera's own list, with the record's layer (held to 0 to 31),
// placement, shadow settings and probe settings, the material and a copy of the block's values.
TEST_F(GraphicsDrawBindingsTest, DrawMeshQueuesOneFrameNodeWithTheRecordsSettings)
{
    Mesh* mesh = TwoSubmeshSquare();
    Material* material = Produce<Material>();
    Camera* camera = MakeCamera();
    MeshDrawRecord record;
    // Outside 0 to 31, and expected to become 0: the layer is neither held to the nearest end, 31,
    // nor wrapped to 40 - 32 = 8.
    record.layer = 40;
    // The last valid index of the two-submesh square, so it must come through unchanged.
    record.submesh = 1;
    record.matrix.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    record.shadowCasting = 2;
    record.receiveShadows = 1;
    // The anchor is named by the id of the entity's transform, not by that of the entity or the
    // camera.
    record.probeAnchor = camera->GetEntity()->GetTransform()->GetInstanceId();
    record.useLightProbes = 1;
    ScriptObjectPtr block = fake.NewObject(blockClass);
    // The test holds this reference until the Release near its end, so the sheet is still alive
    // when the node's copy is compared with it.
    PropertySheet* sheet = PropertySheet::Construct(Label20);
    const ShaderPropertyId tint = ShaderPropertyNameToID("_Tint");
    sheet->SetFloat(tint, 2.5f);
    // Puts the sheet where the call looks for the block's native side. No reference is handed over
    // with it.
    HandleStyle::SetRecordWord(block, sheet);
    // The arguments after the record run block, material, mesh, camera, so the mesh comes after
    // the material.
    Call<void>("Engine.Core.Graphics::DrawMesh", &record, block, WrapperOf(material), WrapperOf(mesh), WrapperOf(camera));
    EXPECT_EQ(Raised(), "");
    // Takes the pointer out of the script object before the sheet is released, so the object is
    // not left with a dangling one.
    HandleStyle::SetRecordWord(block, nullptr);

    const OneFrameRendererList& list = camera->GetOneFrameRenderers();
    // Fatal on failure, because LastNode and the index 0 reads below need an entry.
    ASSERT_EQ(list.Count(), 1u);
    MeshDrawNode& node = LastNode(list);
    EXPECT_EQ(node.GetMesh(), mesh);
    EXPECT_EQ(node.GetSubmesh(), 1);
    EXPECT_EQ(node.GetNodeLayer(), 0);
    // The list keeps its own copy of the layer beside the node, and both must hold the corrected
    // value.
    EXPECT_EQ(list.GetEntries()[0].layer, 0);
    // The mesh centre (0.5, 0.5, 0) moved by the record's translation of 10 along x.
    EXPECT_EQ(list.GetBounds()[0].center, Vector3f(10.5f, 0.5f, 0.0f));
    EXPECT_EQ(node.GetMaterialRefAt(0).instanceId, material->GetInstanceId());
    EXPECT_EQ(node.GetShadowCastingMode(), 2u);
    EXPECT_TRUE(node.GetReceiveShadows());
    // The mode that goes with an anchor; the next test checks that a draw without one gets another
    // mode.
    EXPECT_EQ(node.GetReflectionProbeMode(), 3u);
    EXPECT_EQ(node.GetLightProbeMode(), 1u);
    EXPECT_EQ(node.GetNode().probeAnchor.instanceId, record.probeAnchor);
    ASSERT_NE(node.propertyBlock, nullptr);
    EXPECT_NE(node.propertyBlock, sheet) << "the node keeps a copy, not the script's sheet";
    const int32_t position = node.propertyBlock->Find(PropertyKind::Float, tint);
    // Find answers a negative position for a property that is absent, which must not reach
    // GetFloatAt.
    ASSERT_GE(position, 0);
    EXPECT_EQ(node.propertyBlock->GetFloatAt(position), 2.5f);
    {
        // The frame's node draws the mesh as a mesh renderer's does.
        RenderNodeQueue queue;
        // A negative index means that nothing was appended, so it is tested before it is used to
        // look up the queue's node.
        const int32_t index = node.AppendRenderNode(queue);
        ASSERT_GE(index, 0);
        EXPECT_NE(queue.Node(uint32_t(index)).meshDrawRecord, nullptr);
        EXPECT_EQ(queue.Node(uint32_t(index)).meshKey, mesh->GetRegistryId());
    }
    // Gives back the test's own reference, now that the sheet's address is no longer needed for
    // the comparison.
    sheet->Release();
    NativeObject::Destroy(material);
    NativeObject::Destroy(mesh);
    // The node is still on the camera's list after the mesh is gone, so its reference has to read
    // as null and not as a stale pointer.
    EXPECT_EQ(node.GetMesh(), nullptr) << "a destroyed mesh leaves the node nothing to draw";
}

// A submesh outside the mesh's draws the first; without a camera the node goes to the list every
// camera draws; without a mesh it is a zero box at the matrix origin that draws nothing.
TEST_F(GraphicsDrawBindingsTest, DrawMeshClampsTheSubmeshAndQueuesWithoutACameraOrAMesh)
{
    Mesh* mesh = TwoSubmeshSquare();
    Camera* camera = MakeCamera();
    // One below the range, the last valid index, one past it, and far past it. An index that is
    // too large falls back to 0, not to the nearest valid submesh: 2 gives 0, not 1.
    for (const auto& [asked, drawn] : {std::pair{-1, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{7, 0}}) {
        MeshDrawRecord record;
        record.submesh = asked;
        // The null arguments are the block and the material, neither of which is needed to queue
        // the node.
        Call<void>("Engine.Core.Graphics::DrawMesh", &record, ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr),
                   WrapperOf(mesh), WrapperOf(camera));
        // Each pass adds another entry to the same camera list, so the newest one belongs to this
        // case.
        EXPECT_EQ(LastNode(camera->GetOneFrameRenderers()).GetSubmesh(), drawn) << asked;
        EXPECT_NE(LastNode(camera->GetOneFrameRenderers()).GetReflectionProbeMode(), 3u) << "no anchor";
    }

    const OneFrameRendererList& shared = RendererScene::Get()->GetOneFrameRenderers();
    // The shared list belongs to the scene and may already have entries, so the new one is found
    // by position: it lands at index before.
    const uint32_t before = shared.Count();
    MeshDrawRecord record;
    record.matrix.SetTranslate(Vector3f(0.0f, 3.0f, 0.0f));
    // Block, material, mesh and camera are all null; the missing camera is what sends the node to
    // the shared list.
    Call<void>("Engine.Core.Graphics::DrawMesh", &record, ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr),
               ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(shared.Count(), before + 1);
    EXPECT_EQ(LastNode(shared).GetMesh(), nullptr);
    // With no mesh bounds to move, the centre is the matrix translation itself.
    EXPECT_EQ(shared.GetBounds()[before].center, Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(shared.GetBounds()[before].extents, Vector3f(0.0f, 0.0f, 0.0f));
    RenderNodeQueue queue;
    // The node is queued and counted, yet adds nothing to the render queue: -1 is the answer for
    // no node.
    EXPECT_EQ(LastNode(shared).AppendRenderNode(queue), -1);
    NativeObject::Destroy(mesh);
}

TEST_F(GraphicsDrawBindingsTest, ATextureDrawWhoseTextureDoesNotResolveReportsAndDrawsNothing)
{
    // A native mirror of the record declared in the fixture: 16 + 4 + 16 + 16 + 4 + 4 + 4 = 64
    // bytes without padding.
    struct {
        float screen[4] = {0, 0, 8, 8};
        int32_t texture = 0;
        float source[4] = {0, 0, 1, 1};
        int32_t borders[4] = {};
        uint32_t color = 0xFFFFFFFFu;
        int32_t material = 0;
        int32_t pass = -1;
    } record;
    static_assert(sizeof(record) == 64);
    // Two ways not to resolve: id 0, which names nothing, and the id of a live object that is a
    // material and not a texture.
    for (const int32_t texture : {0, Produce<Material>()->GetInstanceId()}) {
        record.texture = texture;
        auto* recording = static_cast<RecordingGraphicsDevice*>(device);
        const size_t draws = recording->draws.size();
        // Reports and draws add up over the loop, so each pass is measured against its own
        // starting counts.
        const size_t errors = ReportsOfMode(ReportMode::Error);
        Call<void>("Engine.Core.Graphics::DrawTexture", &record);
        // The script sees no exception; the failure shows in the error report alone.
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), errors + 1) << "id " << texture;
        EXPECT_EQ(recording->draws.size(), draws);
    }
}

// The record's struct four bytes short, as a build that dropped the pass would make it.
class TextureDrawRecordLayoutTest : public GraphicsDrawBindingsTest {
protected:
    // Replaces the 64-byte declaration while the rest of the base set-up stays as it is.
    void DeclareTextureDrawRecord() override
    {
        ScriptClassPtr record = EngineClass("TextureDrawRecord", nullptr, {.isValueType = true, .valueSize = 60});
        // One field is enough, since the test is about the size of the struct.
        fake.AddFieldAt(record, "screenRect", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")), 0);
    }
};

TEST_F(TextureDrawRecordLayoutTest, AStructOfAnotherSizeIsRefusedBeforeTheDrawReadsIt)
{
    // The data passed is the full 64 bytes; it is the declared script struct that is 4 bytes
    // short.
    struct {
        float screen[4] = {0, 0, 8, 8};
        int32_t texture = 0;
        float source[4] = {0, 0, 1, 1};
        int32_t borders[4] = {};
        uint32_t color = 0xFFFFFFFFu;
        int32_t material = 0;
        int32_t pass = -1;
    } record;
    auto* recording = static_cast<RecordingGraphicsDevice*>(device);
    // Counts all recorded device calls, not just draws, so a state change made before the refusal
    // would show too.
    const size_t calls = recording->calls.size();
    // The second attempt shows that the refusal lasts: both calls raise, while the mismatch is
    // reported once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Call<void>("Engine.Core.Graphics::DrawTexture", &record);
        const std::string raised = Raised();
        // rfind with position 0 matches at the start of the text alone, so this checks the prefix
        // and leaves the rest of the message free.
        EXPECT_EQ(raised.rfind("EngineException: The script record Engine.Core.TextureDrawRecord", 0), 0u) << raised;
    }
    EXPECT_EQ(recording->calls.size(), calls) << "nothing drawn";
    EXPECT_EQ(reports.CountContaining({"Engine.Core.TextureDrawRecord", "it is 60 bytes, the engine's 64"}), 1u)
        << "compared once, on the first call, since no load came before it";
    // The total is 1, and that one is the size report, so the missing texture 0 added none of its
    // own.
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << "the draw never ran to report its missing texture";
}

TEST_F(GraphicsDrawBindingsTest, VertexLightsSkipNullElementsAndANullArrayRaises)
{
    // Made before the shader globals are set up: the null array is refused without any need of
    // them.
    Call<void>("Engine.Core.Graphics::SetupVertexLights", ScriptArrayPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "ArgumentNullException");
    // Makes the shader globals for this test if there are none. The flag is set before the
    // constructor body runs, so it records the state beforehand, and the destructor removes only
    // what this scope made.
    struct GlobalsScope {
        bool created = GlobalShaderProperties::Get() == nullptr;
        GlobalsScope()
        {
            if (created)
                GlobalShaderProperties::Create();
        }
        ~GlobalsScope()
        {
            if (created)
                GlobalShaderProperties::Destroy();
        }
    } globals;
    // Three places with the middle one left null, so the loop has to step over a gap and not stop
    // at it.
    ScriptArrayPtr lights = ScriptArray::New(lightClass, sizeof(ScriptObjectPtr), 3);
    ScriptArray::SetRef(lights, 0, WrapperOf(MakeLight(LightType::Point)));
    ScriptArray::SetRef(lights, 2, WrapperOf(MakeLight(LightType::Directional)));
    // Reset first, so that the 2 read below must come from this call and not from earlier light
    // set-up.
    GetLightPassValues().lightCount = 0.0f;
    Call<void>("Engine.Core.Graphics::SetupVertexLights", lights);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(GetLightPassValues().lightCount, 2.0f) << "the null element is skipped";
}

TEST_F(GraphicsDrawBindingsTest, InstanceCountsAboveTheArrayRaiseNamingBothSizes)
{
    Mesh* mesh = Mesh::CreateRuntime();
    Material* material = Produce<Material>();
    // Room for three matrices against the count of 4 asked for below. Without the check the draw
    // would read one matrix past the end.
    ScriptArrayPtr three = ScriptArray::New(matrixClass, sizeof(Matrix4x4f), 3);
    Call<void>("Engine.Core.Graphics::DrawMeshInstanced", WrapperOf(mesh), int32_t(0), WrapperOf(material), three,
               int32_t(4), ScriptObjectPtr(nullptr), int32_t(1), int32_t(1), int32_t(0), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "ArgumentException: The instance count 4 does not fit the 3 matrices given");
    // The count of 1 fits the array this time, so the null material is the one argument changed
    // for the worse.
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
    // One short of the six planes of a frustum, which would put the last plane outside the array.
    ScriptArrayPtr five = ScriptArray::New(planeClass, sizeof(Plane), 5);
    Call<void>("Engine.Core.GeometryUtility::CalculateFrustumPlanes", five, &identity);
    EXPECT_EQ(Raised(), "ArgumentException: The frustum planes need an array of 6 planes, not 5");
    ScriptArrayPtr six = ScriptArray::New(planeClass, sizeof(Plane), 6);
    // The identity matrix makes the frustum the cube from -1 to 1 in x and y. These planes are
    // used by the two box tests that follow, so this call has to come first.
    Call<void>("Engine.Core.GeometryUtility::CalculateFrustumPlanes", six, &identity);
    EXPECT_EQ(Raised(), "");
    const AABB inside(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f));
    // Spans x from 4.9 to 5.1, wholly beyond the plane at x = 1, while the box above lies around
    // the origin.
    const AABB outside(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(Call<bool>("Engine.Core.GeometryUtility::TestPlanesAabb", six, &inside));
    EXPECT_FALSE(Call<bool>("Engine.Core.GeometryUtility::TestPlanesAabb", six, &outside));

    AABB bounds;
    // An empty array and a null one are told apart by the kind of exception: there are no bounds
    // of zero points, and null is a missing argument.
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
    // The point is transformed before it is bounded: 1 + 10 = 11 in x, with y and z unchanged. One
    // point gives a box of no size, not an error.
    EXPECT_EQ(bounds.center, Vector3f(11.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.extents, Vector3f(0.0f, 0.0f, 0.0f));
}

}  // namespace
