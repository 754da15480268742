// The mesh's shared blocks and lifecycle, its channel views and vertex utilities, the physics
// shape cache and every editing operation with its dirty bits and the messages its users get.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/log/report_once.h"
#include "core/services/module_interface_slots.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "math/half_float.h"
#include "tests/objects/entity_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// One bit per vertex channel, at the position of the channel's number, so an OR of these can be
// compared with a mesh's channel mask or with the mask of one stream.
constexpr uint32_t PositionBit = 1u << VertexChannel::Position;
constexpr uint32_t NormalBit = 1u << VertexChannel::Normal;
constexpr uint32_t ColorBit = 1u << VertexChannel::Color;
constexpr uint32_t TexCoord0Bit = 1u << VertexChannel::TexCoord0;
constexpr uint32_t TexCoord1Bit = 1u << VertexChannel::TexCoord1;
constexpr uint32_t TangentBit = 1u << VertexChannel::Tangent;

// Records what the mesh asks of the 3D physics module; handles count up from 100.
class RecordingPhysics : public Physics3DModuleInterface {
public:
    // The arguments of one cooking request. The matrix is reduced to whether it is the identity,
    // because the reference passed in need not outlive the call.
    struct Cook {
        Mesh* mesh;
        bool convex;
        int32_t convexOption;
        bool identity;
        uint32_t transformFlags;
        float parameter;
    };
    PhysicsShapeHandle CookAndCreateMesh(Mesh& mesh, bool convex, int32_t convexOption, const Matrix4x4f& transform,
                                         uint32_t transformFlags, float parameterValue) override
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        // The comparison is bytewise, so a matrix holding -0.0 where the identity has 0.0 would
        // count as different.
        cooks.push_back({&mesh, convex, convexOption, std::memcmp(&identity, &transform, sizeof(identity)) == 0,
                         transformFlags, parameterValue});
        // The increment comes first, so the first handle is 101. A handle from here is thus
        // distinct from 0, which the tests read as "no shape".
        return ++nextHandle;
    }
    // Both release calls append to the same list, with the first member telling convex from
    // triangle. Two separate lists would lose the order between the two kinds, which the tests
    // check.
    void ReleaseTriangleMesh(PhysicsShapeHandle shape) override { released.push_back({false, shape}); }
    void ReleaseConvexMesh(PhysicsShapeHandle shape) override { released.push_back({true, shape}); }
    PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }

    std::vector<Cook> cooks;
    std::vector<std::pair<bool, PhysicsShapeHandle>> released;
    PhysicsShapeHandle nextHandle = 100;
};

// Logs the direct callbacks in the order they arrive. They reach it through a listener node and
// not through the message table, so a test can check both ways of notification separately.
class RecordingListener : public MeshListener {
public:
    void MeshDestroyed() override { calls.push_back("destroyed"); }
    void BoundsChanged() override { calls.push_back("bounds"); }
    std::vector<std::string> calls;
};

// Gives each test a recording device, a saved copy of the device capabilities, and one user node
// and one listener node to hang on a mesh. Tests reach into mesh fields directly where they need a
// state that the setters would not produce.
class MeshFixture : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        BuildHalfFloatTables();
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        // Taken by value, since several tests change the global capabilities through the reference
        // that GetGraphicsCaps returns. TearDown writes this copy back so that no change leaks
        // into the next test.
        caps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // The nodes are members of the fixture, so they leave the mesh's lists before the meshes
        // go. Unlinking a node that is in no list must be harmless: many tests never link them,
        // and the Clear test has already unlinked them.
        ListNode::Unlink(user);
        ListNode::Unlink(listenerNode);
        // Comes before the physics interface and the device are taken away, because a mesh hands
        // back its shapes and its device buffers when it is destroyed.
        DestroyAllObjects();
        GetGraphicsCaps() = caps;
        SetPhysics3DInterface(nullptr);
        DestroyVertexFormatCache();
        // The thread's device pointer is cleared before the device is destroyed, so that it does
        // not point to a dead object in between.
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        EntityTest::TearDown();
    }
    void RegisterMoreClasses() override { Mesh::RegisterClass(); }
    // Lets a Probe component log the three mesh messages. A user node whose owner is a Probe then
    // shows, through the handler log, what the mesh sends.
    void RegisterHandlers() override
    {
        MessageTable& table = MessageTable::Get();
        for (MessageDescriptor* descriptor : {&MeshModifiedMessage, &MeshBoundsChangedMessage, &MeshDeletedMessage})
            table.RegisterHandler(Probe::typeRecord, *descriptor, &ProbeHandler, nullptr);
    }

    Mesh* MakeMesh()
    {
        // The test need not destroy the mesh: DestroyAllObjects in TearDown collects what is left.
        // A new mesh already has sub mesh 0, which SetIndices and several tests write without
        // adding it.
        return static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
    }
    // A mesh whose user is a probe component, with the handler log cleared.
    Mesh* MakeWatchedMesh()
    {
        // There is one user node and one listener node per fixture, so a test can watch one mesh
        // at a time. To watch another, both nodes must be unlinked first, as the Clear test does
        // at the end of each round.
        Mesh* mesh = MakeMesh();
        Entity* entity = MakeEntity("User");
        user.owner = AddComponent<Probe>(entity);
        mesh->AddUser(user);
        listenerNode.listener = &listener;
        mesh->AddListener(listenerNode);
        HandlerLog().clear();
        return mesh;
    }
    // How many of each mesh message the user received since the last call, in order.
    std::vector<int32_t> TakeMessages()
    {
        // Holds one id per logged call, so comparing with {Modified, BoundsChanged} checks the
        // number of messages and their order at once. Emptying the log makes the next call report
        // just what came after this one.
        std::vector<int32_t> ids;
        for (const HandlerCall& call : HandlerLog())
            ids.push_back(call.messageId);
        HandlerLog().clear();
        return ids;
    }
    // Vertex i is (i, i % 3, -i), so vertex 4 is (4, 1, -4). Three vertices span x 0 to 2, y 0 to
    // 2 and z -2 to 0; several expected boxes below are worked out from this.
    static std::vector<Vector3f> Positions(uint32_t count)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.emplace_back(float(i), float(i % 3), -float(i));
        return positions;
    }
    // Writes the indices straight into the current shared block, past the mesh's own editing
    // calls, so it sets no dirty bit and sends no message. Sub mesh 0 then covers the whole
    // buffer: {0, 1, 3} gives 6 bytes and an index count of 3. Its topology stays as it was.
    static void SetIndices(Mesh& mesh, std::vector<uint16_t> indices)
    {
        mesh.sharedData->indexBytes.Resize(uint32_t(indices.size() * 2));
        std::memcpy(mesh.sharedData->indexBytes.Data(), indices.data(), indices.size() * 2);
        SubMesh& subMesh = mesh.sharedData->subMeshes[0];
        subMesh.firstByte = 0;
        subMesh.indexCount = uint32_t(indices.size());
    }

    RecordingGraphicsDevice* device = nullptr;
    // Filled in SetUp and written back in TearDown.
    GraphicsCaps caps;
    // Outlives every mesh of the test (TearDown destroys them first).
    RecordingPhysics physics;
    MeshUserNode user;
    RecordingListener listener;
    MeshListenerNode listenerNode;
};

// References and not copies, so a test reads the id that the descriptor holds at that moment, not
// the one it held when these names were initialised.
const int32_t& Modified = MeshModifiedMessage.id;
const int32_t& BoundsChanged = MeshBoundsChangedMessage.id;

// ---- Shared blocks and the lifecycle ----------------------------------------------------------

TEST_F(MeshFixture, UnsharingCopiesOnlyABlockAnotherHolderHas)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    // The address serves as the block's identity: the same address after an unshare means that
    // nothing was copied, a different one means the mesh moved to its own copy.
    const SharedMeshData* own = &mesh->GetSharedData();
    mesh->UnshareVertexData();
    EXPECT_EQ(&mesh->GetSharedData(), own);

    // Adds a second holder beside the mesh. From here on an edit must copy the block first.
    SharedMeshData* held = mesh->AcquireSharedData();
    EXPECT_EQ(held->RefCount(), 2);
    const std::vector<Vector3f> moved = Positions(4);
    // The setter unshares by itself. The mesh goes on with a new block of 4 vertices, while the
    // held one drops to a single reference and keeps its 3.
    ASSERT_TRUE(mesh->SetVertices(moved.data(), 4));
    EXPECT_NE(&mesh->GetSharedData(), held);
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(held->vertexData.vertexCount, 3u);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    // The holder lets go on another thread; the block is freed there (ASan sees a leak or a
    // double free otherwise).
    std::thread([held] { held->Release(); }).join();

    // The device block copies its slots and makes no device call.
    MeshGpuBuffers* buffers = mesh->AcquireGpuBuffers();
    buffers->indexBuffer = device->CreateIndexBuffer();
    buffers->streams[2] = {device->CreateVertexBuffer(), 28};
    // The call log is compared by length, so a device call of whatever kind during the unshare
    // would show up.
    const size_t callsBefore = device->calls.size();
    mesh->UnshareGpuBuffers();
    EXPECT_EQ(device->calls.size(), callsBefore);
    EXPECT_NE(&mesh->GetGpuBuffers(), buffers);
    EXPECT_EQ(mesh->GetGpuBuffers().indexBuffer, buffers->indexBuffer);
    EXPECT_EQ(mesh->GetGpuBuffers().streams[2].stride, 28u);
    EXPECT_EQ(mesh->GetGpuBuffers().streams[2].vertexBuffer, buffers->streams[2].vertexBuffer);
    // After the unshare both blocks name the same device buffers. The slots of the old block are
    // emptied before its release, which leaves the mesh's block as the one that gives the buffers
    // back.
    buffers->indexBuffer = nullptr;
    buffers->streams[2] = {};
    buffers->Release();
}

// Counts primitives for each topology, then checks that index data is refused when the sub mesh's
// byte range does not fit the index bytes.
TEST_F(MeshFixture, PrimitiveCountsAndIndexDataRanges)
{
    Mesh* mesh = MakeMesh();
    struct Count {
        int32_t topology;
        uint32_t indices;
        uint32_t primitives;
    };
    // Seven indices separate the rules and show the rounding: topology 0 gives 7 / 3 = 2, 1 gives
    // 7 - 2 = 5, 3 gives 7 / 2 = 3, 4 gives 7 - 1 = 6 and 5 gives one per index. The short cases
    // {1, 1} and {4, 0} must yield 0, where a bare unsigned subtraction would wrap round to a huge
    // number. The unknown topology 9 also yields 0.
    for (const Count& c : {Count{0, 7, 2}, Count{1, 7, 5}, Count{1, 1, 0}, Count{2, 7, 2}, Count{3, 7, 3},
                           Count{4, 7, 6}, Count{4, 0, 0}, Count{5, 7, 7}, Count{9, 7, 0}}) {
        mesh->sharedData->subMeshes[0].topology = c.topology;
        mesh->sharedData->subMeshes[0].indexCount = c.indices;
        EXPECT_EQ(mesh->CountPrimitives(), c.primitives) << c.topology << " " << c.indices;
    }
    // Resets the sub mesh, since the loop left topology 9 and 7 indices in it.
    mesh->sharedData->subMeshes[0] = SubMesh{};
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);  // no index data
    SetIndices(*mesh, {0, 1, 2});
    EXPECT_NE(mesh->GetSubMeshIndexData(0), nullptr);
    // Three 16-bit indices take 6 bytes, so an offset of 6 is already outside, even for an empty
    // range.
    mesh->sharedData->subMeshes[0].firstByte = 6;  // at the byte length
    mesh->sharedData->subMeshes[0].indexCount = 0;
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);
    // The range would end at 2 + 3 * 2 = 8, past the 6 bytes there are.
    mesh->sharedData->subMeshes[0].firstByte = 2;  // a range past the index bytes
    mesh->sharedData->subMeshes[0].indexCount = 3;
    EXPECT_EQ(mesh->GetSubMeshIndexData(0), nullptr);
}

// A plain mesh keeps the stream layout it has. One with a skin or with blend shapes has position,
// normal and tangent in stream 0 and the rest elsewhere.
TEST_F(MeshFixture, StreamAssignmentOfDeformableAndPlainMeshes)
{
    Mesh* mesh = MakeMesh();
    const uint32_t masks[VertexStreamCount] = {PositionBit, ColorBit, TexCoord0Bit, 0};
    mesh->sharedData->vertexData.Resize(2, PositionBit | ColorBit | TexCoord0Bit, 0, masks, DefaultChannelFormats);
    uint32_t out[VertexStreamCount];
    mesh->GetStreamAssignment(out);
    // Stream 0 takes every one of the eight channel bits that no other stream claims, including
    // channels that the mesh does not have yet. A channel added later therefore already has a
    // stream.
    EXPECT_EQ(out[0], 0xFFu & ~(ColorBit | TexCoord0Bit));
    EXPECT_EQ(out[1], ColorBit);
    EXPECT_EQ(out[2], TexCoord0Bit);
    const VertexDataView view = mesh->GetVertexDataView();
    EXPECT_TRUE(view.channels == mesh->GetVertexData().channels);
    EXPECT_EQ(view.streams[2].offset, mesh->GetVertexData().streams[2].offset);
    // Pointer equality: the view refers to the mesh's own vertex bytes and is no copy of them.
    EXPECT_EQ(view.data, mesh->GetVertexData().data);
    EXPECT_EQ(view.vertexCount, 2u);

    // The vertex data still has its old layout here. The presence of a skin alone changes the
    // answer, so the assignment says where the channels belong, not where they currently lie.
    mesh->sharedData->skin.Resize(2);
    mesh->GetStreamAssignment(out);
    EXPECT_EQ(out[0], PositionBit | NormalBit | TangentBit);
    // No channel of stream 0 may be claimed by another stream as well.
    for (int32_t stream = 1; stream < VertexStreamCount; ++stream)
        EXPECT_EQ(out[0] & out[stream], 0u);
    // With the skin gone again, a single blend shape channel is enough to make the mesh
    // deformable.
    mesh->sharedData->skin.Resize(0);
    mesh->blendShapes.channels.emplace_back();
    mesh->GetStreamAssignment(out);
    EXPECT_EQ(out[0], PositionBit | NormalBit | TangentBit);
}

// Walks the four combinations of dynamic or not and index or vertex buffer lost. A dynamic mesh
// gets the dirty bit of the lost kind alone, and a mesh without the Dynamic flag gets neither bit.
TEST_F(MeshFixture, OnlyDynamicMeshesMarkLostBuffersDirty)
{
    for (bool dynamic : {false, true}) {
        for (bool indexLost : {false, true}) {
            SCOPED_TRACE(std::to_string(dynamic) + " " + std::to_string(indexLost));
            Mesh* mesh = MakeMesh();
            mesh->flags = dynamic ? MeshFlag::Dynamic : 0;
            // The buffers are put directly into the mesh's device block, so no upload runs that
            // could touch the dirty bits.
            MeshGpuBuffers& buffers = *mesh->gpuBuffers;
            buffers.streams[0].vertexBuffer = device->CreateVertexBuffer();
            buffers.indexBuffer = device->CreateIndexBuffer();
            (indexLost ? buffers.indexBuffer : buffers.streams[0].vertexBuffer)->lost = 1;
            mesh->CheckGpuBuffersLost();
            const uint32_t expected = !dynamic ? 0 : indexLost ? MeshFlag::IndicesDirty : MeshFlag::VerticesDirty;
            EXPECT_EQ(mesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), expected);
            NativeObject::Destroy(mesh);
        }
    }
}

// Follows a mesh from loading to destruction while someone else still holds its shared block: the
// registry id, the shapes, the device buffers and the list nodes are given back, and the held
// block survives.
TEST_F(MeshFixture, LoadingTakesOneRegistryIdAndReleaseGivesEverythingBack)
{
    Mesh* mesh = MakeWatchedMesh();
    mesh->OnLoaded(LoadMode{});
    const uint32_t id = mesh->GetRegistryId();
    EXPECT_NE(id, 0u);
    // Loading a second time must keep the id. Taking a new one would leave the first id occupied.
    mesh->OnLoaded(LoadMode{});
    EXPECT_EQ(mesh->GetRegistryId(), id);

    SetPhysics3DInterface(&physics);
    mesh->GetPhysicsTriangleShape();
    mesh->GetPhysicsConvexShape();
    // These two buffers go into the device block by hand and account for the difference of 2
    // checked after the destruction.
    mesh->gpuBuffers->indexBuffer = device->CreateIndexBuffer();
    mesh->gpuBuffers->streams[0] = {device->CreateVertexBuffer(), 12};
    device->FrameHook();  // the load's upload hands its block reference back
    SharedMeshData* held = mesh->AcquireSharedData();
    // Written through the held pointer, which is still the mesh's block as well. The 3 vertices
    // later prove that the block was not emptied together with the mesh.
    held->vertexData.Resize(3, PositionBit, 0, DefaultStreamMasks, DefaultChannelFormats);
    const size_t deletesBefore = device->CountOf(67);

    NativeObject::Destroy(mesh);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{MeshDeletedMessage.id});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"destroyed"});
    // The nodes belong to the user and the listener and outlive the mesh, so destruction has to
    // take them out of its lists.
    EXPECT_FALSE(user.IsInList());
    EXPECT_FALSE(listenerNode.IsInList());
    ASSERT_EQ(physics.released.size(), 2u);
    EXPECT_FALSE(physics.released[0].first);  // the triangle shape first
    EXPECT_TRUE(physics.released[1].first);
    EXPECT_EQ(device->CountOf(67) - deletesBefore, 2u);
    // The holder's block lives on; its release frees it.
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(held->vertexData.vertexCount, 3u);
    held->Release();
    // The id is free again: the next mesh loaded takes it.
    Mesh* next = MakeMesh();
    next->OnLoaded(LoadMode{});
    EXPECT_EQ(next->GetRegistryId(), id);
}

// ReleaseAll can be called on its own, ahead of the destruction. Afterwards both block pointers
// are null, so accessors that read a block must not be used on that mesh.
TEST_F(MeshFixture, ReleaseAllLeavesNoBlocksAndClearsEveryLink)
{
    Mesh* mesh = MakeWatchedMesh();
    // A second node with the same owner. Messages go out per node and not per owner, which is why
    // two deletion messages are expected below. The node is local to the test, so it must be out
    // of the mesh's list before the test returns.
    MeshUserNode second;
    second.owner = user.owner;
    mesh->AddUser(second);
    mesh->ReleaseAll();
    EXPECT_EQ(mesh->sharedData, nullptr);
    EXPECT_EQ(mesh->gpuBuffers, nullptr);
    EXPECT_TRUE(mesh->users.IsEmptyHead());
    EXPECT_TRUE(mesh->listeners.IsEmptyHead());
    for (const ListNode* node : {static_cast<const ListNode*>(&user), static_cast<const ListNode*>(&second),
                                 static_cast<const ListNode*>(&listenerNode)}) {
        // Both links must be null: a leftover pointer into the mesh's list would be followed when
        // the node is next unlinked.
        EXPECT_EQ(node->Previous(), nullptr);
        EXPECT_EQ(node->Next(), nullptr);
    }
    EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{MeshDeletedMessage.id, MeshDeletedMessage.id}));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"destroyed"});
    // Destruction has to cope with a mesh whose blocks are already gone.
    NativeObject::Destroy(mesh);
}

// Two meshes drawn together share four stream slots. Here the body uses 3 and the extra mesh 2,
// which makes 5, so the setup fails on each call but is reported once for each pair.
TEST_F(MeshFixture, StreamsPastFourSlotsAreReportedOncePerMeshPair)
{
    // count streams of one channel each.
    auto fill = [](Mesh& mesh, uint32_t streams) {
        ChannelInfo layout[VertexChannel::Count] = {};
        const int32_t channels[3] = {VertexChannel::Position, VertexChannel::Normal, VertexChannel::TexCoord0};
        // Each of the first `streams` channels gets a stream of its own, with three floats per
        // vertex at offset 0. Channels left at zero have dimension 0 and are absent.
        for (uint32_t stream = 0; stream < streams; ++stream)
            layout[channels[stream]] = {uint8_t(stream), 0, VertexChannelFormat::Float32, 3};
        const std::vector<float> data(3 * 9, 1.0f);
        // The assertion returns from the lambda, not from the test: on failure the upload is
        // skipped and the test body goes on.
        ASSERT_TRUE(mesh.SetVertexData(layout, data.data(), 3));
        mesh.UploadGpuBuffers();
    };
    Mesh* body = MakeMesh();
    Mesh* first = MakeMesh();
    Mesh* second = MakeMesh();
    fill(*body, 3);
    fill(*first, 2);
    fill(*second, 2);
    first->SetName("First");
    second->SetName("Second");
    // The memory of what was already reported is wider than one test, so it is cleared first;
    // otherwise an earlier report could swallow one that is counted here.
    ReportOnce::Clear();
    ReportCapture reports;
    StreamSetup setup;
    // Each extra mesh is tried twice in a row. The result is false four times, but the second try
    // adds no report, which gives two in total.
    for (Mesh* extra : {first, first, second, second})
        EXPECT_FALSE(body->SetupStreams(setup, PositionBit, extra, false));
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"'First'"}), 1u);
    EXPECT_EQ(reports.CountContaining({"'Second'"}), 1u);
}

// ---- Channel views and vertex utilities ---------------------------------------------------------

TEST_F(MeshFixture, ViewsAndExtraction)
{
    Mesh* mesh = MakeMesh();
    VertexData& vertexData = mesh->sharedData->vertexData;
    ChannelFormatDim formats[VertexChannel::Count];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    // Colours as four floats cannot be viewed as 8-bit colours, so the Color32 view has null data
    // and stride 0, while the float view of the same channel is valid.
    formats[VertexChannel::Color] = {VertexChannelFormat::Float32, 4};
    vertexData.Resize(2, ColorBit, 0, DefaultStreamMasks, formats);
    EXPECT_EQ(mesh->GetColor32View().data, nullptr);
    EXPECT_EQ(mesh->GetColor32View().stride, 0u);
    EXPECT_TRUE(mesh->GetColorView().IsValid());

    // UNorm8 colours declared, but the CPU copy released.
    vertexData.Resize(2, ColorBit, 0, DefaultStreamMasks, DefaultChannelFormats);
    // Drops the vertex bytes but keeps the declared layout. The data pointer is null again, but
    // the stride is 1 and not 0, so a reader has to test the pointer and cannot rely on the
    // stride.
    vertexData.FreeData();
    EXPECT_EQ(mesh->GetColor32View().data, nullptr);
    EXPECT_EQ(mesh->GetColor32View().stride, 1u);

    // Texture set 1 of two components into three: the third component is 0.
    Mesh* uv = MakeMesh();
    const float coordinates[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    uv->SetVertices(Positions(2).data(), 2);
    ASSERT_TRUE(uv->SetUVs(1, coordinates, 2, 2));
    // Filled with 9 so that the expected zeros are known to be written and not left over. The same
    // is done for the positions below.
    float three[6] = {9, 9, 9, 9, 9, 9};
    uv->ExtractTexCoords(1, three, 3);
    EXPECT_EQ(std::vector<float>(three, three + 6), (std::vector<float>{0.25f, 0.5f, 0, 0.75f, 1, 0}));

    // Float16 positions convert; without a Position channel the positions are zeros.
    Mesh* halves = MakeMesh();
    formats[VertexChannel::Position] = {VertexChannelFormat::Float16, 3};
    halves->sharedData->vertexData.Resize(1, PositionBit, 0, DefaultStreamMasks, formats);
    // These three values have exact half float forms, so the result can be compared without a
    // tolerance.
    const uint16_t stored[3] = {FloatToHalf(1.5f), FloatToHalf(-2.0f), FloatToHalf(0.125f)};
    // Position is the only channel, so the first vertex starts with it at byte 0.
    std::memcpy(halves->sharedData->vertexData.data, stored, sizeof(stored));
    Vector3f position(9, 9, 9);
    halves->ExtractPositions(&position);
    EXPECT_EQ(position, Vector3f(1.5f, -2.0f, 0.125f));
    halves->sharedData->vertexData.Resize(1, TexCoord0Bit, PositionBit, DefaultStreamMasks, DefaultChannelFormats);
    position = Vector3f(9, 9, 9);
    halves->ExtractPositions(&position);
    EXPECT_EQ(position, Vector3f(0, 0, 0));
}

// The loops behind the mesh operations, called directly with small inputs whose results can be
// worked out by hand.
TEST_F(MeshFixture, VertexUtilityLoops)
{
    uint16_t smallest = 0, largest = 0;
    const uint16_t indices[3] = {7, 3, 9};
    ComputeIndexRange(indices, 3, smallest, largest);
    EXPECT_EQ(smallest, 3);
    EXPECT_EQ(largest, 9);
    // With no indices the smallest stays at 0xFFFF and the largest at 0. Smallest above largest is
    // therefore the sign of an empty range.
    ComputeIndexRange(indices, 0, smallest, largest);
    EXPECT_EQ(smallest, 0xFFFF);
    EXPECT_EQ(largest, 0);

    // A projection onto the x axis: (0, 1, 0) has no length left; tangents keep w.
    Matrix3x3 flatten;
    // A new Matrix3x3 is the identity; clearing elements 4 and 8 removes y and z from the
    // diagonal.
    flatten.data[4] = 0.0f;
    flatten.data[8] = 0.0f;
    const float normals[6] = {0, 1, 0, 3, 4, 0};
    float transformed[6] = {9, 9, 9, 9, 9, 9};
    // The results are normalised: (3, 4, 0) becomes (3, 0, 0) and then (1, 0, 0). For (0, 1, 0)
    // nothing is left, and it must stay zero, where a division by its length would give NaN.
    TransformNormals(flatten, StridedView{(uint8_t*)normals, 12}, 2, StridedView{(uint8_t*)transformed, 12});
    EXPECT_EQ(std::vector<float>(transformed, transformed + 6), (std::vector<float>{0, 0, 0, 1, 0, 0}));
    // The direction (0, 0, 2) is normalised to (0, 0, 1), while the fourth value, -1, passes
    // through untouched.
    const float tangents[4] = {0, 0, 2, -1};
    float tangentOut[4] = {};
    Matrix3x3 identity;
    TransformTangents(identity, StridedView{(uint8_t*)tangents, 16}, 1, StridedView{(uint8_t*)tangentOut, 16});
    EXPECT_EQ(std::vector<float>(tangentOut, tangentOut + 4), (std::vector<float>{0, 0, 1, -1}));

    // Bytes 0 and 2 change places, bytes 1 and 3 stay.
    EXPECT_EQ(SwapRedBlue(0x44332211u), 0x44112233u);
    uint8_t bytes[4];
    // Values are clamped to 0 to 1 and then rounded to the nearest byte: 1.5 gives 255, 0.5 gives
    // 127.5 and so 128, and -1 gives 0.
    ColorRGBAfToColor32(ColorRGBAf(1.5f, 0.5f, -1.0f, 0.0f), bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 128, 0, 0}));
}

// Each box collects, for one bone, the positions of the vertices it influences after that bone's
// matrix. The weight decides whether a vertex counts for a bone, not how far it moves.
TEST_F(MeshFixture, BoneBoxesTakeOnlyWeightedInfluencesAndBothShapeCorners)
{
    Matrix4x4f bones[2];
    bones[1].data[12] = 10.0f;  // bone 1 moves x by 10
    const Vector3f positions[2] = {{1, 0, 0}, {0, 2, 0}};
    BoneWeights4 skin[2] = {};
    skin[0].weight[0] = 1.0f;
    skin[0].boneIndex[0] = 0;
    // Were this slot counted, vertex 0 would enter box 1 at (11, 0, 0).
    skin[0].boneIndex[1] = 1;  // weight 0: no influence
    // Both bones take vertex 1 in full, despite the weight of a half: box 1 gets (10, 2, 0), not a
    // blend of the two bone positions.
    skin[1].weight[0] = 0.5f;
    skin[1].weight[1] = 0.5f;
    skin[1].boneIndex[0] = 0;
    skin[1].boneIndex[1] = 1;
    // Boxes must start empty, since the function grows what it is given. Starting from zero would
    // pull the origin into box 1.
    MinMaxAABB boxes[2] = {EmptyMinMaxAABB(), EmptyMinMaxAABB()};
    DynamicArray<BlendShapeVertex> noShapes(Label68);
    ComputeBoneBounds(bones, 2, StridedView{(uint8_t*)positions, 12}, skin, 2, noShapes, boxes);
    EXPECT_EQ(boxes[0].min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[0].max, Vector3f(1, 2, 0));
    EXPECT_EQ(boxes[1].min, Vector3f(10, 2, 0));  // only vertex 1
    EXPECT_EQ(boxes[1].max, Vector3f(10, 2, 0));

    DynamicArray<BlendShapeVertex> shapes(Label68);
    BlendShapeVertex shape;
    // Vertex 0 at (1, 0, 0) also enters as (1, 0, 4). Box 0 therefore reaches z = 4 while its
    // minimum stays at z = 0, as the vertex without the shape remains inside.
    shape.positionDelta = Vector3f(0, 0, 4);
    shape.vertexIndex = 0;
    shapes.PushBack(shape);
    shape.vertexIndex = 7;  // names no vertex: skipped
    shapes.PushBack(shape);
    MinMaxAABB shaped[2] = {EmptyMinMaxAABB(), EmptyMinMaxAABB()};
    ComputeBoneBounds(bones, 2, StridedView{(uint8_t*)positions, 12}, skin, 2, shapes, shaped);
    EXPECT_EQ(shaped[0].min, Vector3f(0, 0, 0));
    EXPECT_EQ(shaped[0].max, Vector3f(1, 2, 4));
}

// The check keeps what it found in the skin until ClearSkinningCaches, so code that edits the skin
// in place has to clear the caches before it asks again.
TEST_F(MeshFixture, SkinBoneIndexCheckRemembersANegativeIndex)
{
    Mesh* mesh = MakeMesh();
    mesh->sharedData->skin.ResizeZeroFilled(2, Label68);
    // The largest index is now 5. The limit is exclusive: 5 fails and 6 passes.
    mesh->sharedData->skin[1].boneIndex[2] = 5;
    EXPECT_FALSE(mesh->SkinBoneIndicesBelow(5));
    EXPECT_TRUE(mesh->SkinBoneIndicesBelow(6));
    mesh->ClearSkinningCaches();
    // A negative index names no bone, so the check fails whatever the limit is.
    mesh->sharedData->skin[0].boneIndex[3] = -1;
    EXPECT_FALSE(mesh->SkinBoneIndicesBelow(100));
    mesh->sharedData->skin[0].boneIndex[3] = 0;  // not a skin change the mesh saw
    // The stored result still stands although the index is valid again; after the clear below, the
    // skin is scanned afresh.
    EXPECT_FALSE(mesh->SkinBoneIndicesBelow(100));
    mesh->ClearSkinningCaches();
    EXPECT_TRUE(mesh->SkinBoneIndicesBelow(100));
}

// ---- Skin ---------------------------------------------------------------------------------------

BoneWeights4 Influences(std::initializer_list<float> weights, std::initializer_list<int32_t> bones)
{
    // The lists may be shorter than four, and the slots left out keep the values a new record has.
    // More than four in either list would run past the arrays.
    BoneWeights4 record;
    std::copy(weights.begin(), weights.end(), record.weight);
    std::copy(bones.begin(), bones.end(), record.boneIndex);
    return record;
}

// The four influence form is the skin itself. The forms with two and one are derived from it on
// request, kept, and follow the skin when the vertex count changes.
TEST_F(MeshFixture, TheSkinInFourTwoAndOneInfluences)
{
    Mesh* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetSkin(4), nullptr) << "no skin: no form";
    const std::vector<Vector3f> positions = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    const BoneWeights4 weights[3] = {
        Influences({0.5f, 0.3f, 0.2f, 0.0f}, {1, 2, 3, 0}),
        Influences({0.0f, 0.7f, 0.3f, 0.0f}, {4, 5, 6, 0}),
        // The first two weights sum to 0: the first bone takes the vertex instead of a division by 0.
        Influences({0.0f, 0.0f, 1.0f, 0.0f}, {7, 8, 9, 0}),
    };
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    const auto* four = static_cast<const BoneWeights4*>(mesh->GetSkin(4));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(std::memcmp(four, weights, sizeof(weights)), 0);

    const auto* two = static_cast<const BoneWeights2*>(mesh->GetSkin(2));
    ASSERT_NE(two, nullptr);
    // The first two weights are scaled to sum to 1: 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375 for
    // vertex 0. For vertex 1 it is 0 / 0.7 and 0.7 / 0.7. Vertex 2 has the sum 0 and gets 1 and 0.
    const float expected[3][2] = {{0.625f, 0.375f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
    const int32_t bones[3][2] = {{1, 2}, {4, 5}, {7, 8}};
    for (int32_t vertex = 0; vertex < 3; ++vertex) {
        SCOPED_TRACE(vertex);
        EXPECT_FLOAT_EQ(two[vertex].weight[0], expected[vertex][0]);
        EXPECT_FLOAT_EQ(two[vertex].weight[1], expected[vertex][1]);
        EXPECT_EQ(two[vertex].boneIndex[0], bones[vertex][0]);
        EXPECT_EQ(two[vertex].boneIndex[1], bones[vertex][1]);
    }
    EXPECT_EQ(mesh->GetSkin(2), two) << "built once";

    // This form has no weights, just one bone index per vertex. It takes the first slot and not
    // the heaviest: vertex 1 gives bone 4, although bone 5 has weight 0.7.
    const auto* one = static_cast<const int32_t*>(mesh->GetSkin(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::vector<int32_t>(one, one + 3), (std::vector<int32_t>{1, 4, 7})) << "the first bone at weight 0 too";
    for (uint32_t unsupported : {0u, 3u, 5u})
        EXPECT_EQ(mesh->GetSkin(unsupported), nullptr) << unsupported;

    // A vertex count change resizes the skin: the derived forms follow it, never read past it.
    mesh->ResizeVertices(4, mesh->GetChannelMask());
    // The form is fetched again, because pointers obtained before the resize may refer to storage
    // that has been replaced.
    const auto* grown = static_cast<const int32_t*>(mesh->GetSkin(1));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(mesh->GetSharedData().skin1.Size(), 4u);
    // The added vertex has a zeroed skin record and therefore bone 0.
    EXPECT_EQ(grown[3], 0);
}

// Several readers may ask the same shared block for a derived form at the same moment. They must
// end up with one array per form, and a pointer already handed out must stay valid.
TEST_F(MeshFixture, DerivedSkinFormsAreBuiltOnceWhenSeveralThreadsAskAtOnce)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(2000);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 2000));
    std::vector<BoneWeights4> weights(2000, Influences({0.25f, 0.75f, 0.0f, 0.0f}, {3, 4, 0, 0}));
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 2000));
    // A reference of the test's own, so the readers work on the block itself and do not touch the
    // mesh.
    SharedMeshData* block = mesh->AcquireSharedData();
    // Sized before the threads start, and each reader writes just its own element, so the vector
    // needs no lock.
    std::vector<const void*> seen(4, nullptr);
    std::vector<std::thread> readers;
    // Readers 0 and 2 ask for two influences, 1 and 3 for one. Each form thus has two readers
    // racing for it.
    for (size_t reader = 0; reader < seen.size(); ++reader)
        readers.emplace_back([&, reader] { seen[reader] = block->GetSkin(reader % 2 == 0 ? 2 : 1); });
    // All readers are joined before the results are read; the join makes their writes visible
    // here.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
    const auto* two = static_cast<const BoneWeights2*>(seen[0]);
    ASSERT_NE(two, nullptr);
    // The last record shows that the array was filled to its end. Its weights already sum to 1, so
    // 0.75 stays as it is.
    EXPECT_FLOAT_EQ(two[1999].weight[1], 0.75f);
    ReleaseRefCounted(block);
}

// Setting a skin also rearranges the vertex streams, a wrong count changes nothing, and null with
// count 0 removes the skin without a message.
TEST_F(MeshFixture, BoneWeightsOfAnotherCountAreRefusedAndRemovingThemSendsNoMessage)
{
    Mesh* mesh = MakeWatchedMesh();
    const std::vector<Vector3f> positions = Positions(4);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 4));
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    ASSERT_TRUE(mesh->SetUVs(0, uvs, 2, 4));
    // The starting point of the check below: without a skin the coordinates share stream 0 with
    // the positions.
    ASSERT_EQ(mesh->GetVertexData().channels[VertexChannel::TexCoord0].stream, 0);
    std::vector<BoneWeights4> weights(4, Influences({1.0f}, {2}));
    TakeMessages();
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
    EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{Modified}));
    // Skin weights move the channels into the deformable streams: positions stay, coordinates go.
    EXPECT_EQ(mesh->GetVertexData().channels[VertexChannel::Position].stream, 0);
    EXPECT_EQ(mesh->GetVertexData().channels[VertexChannel::TexCoord0].stream, 1);
    float read[8] = {};
    mesh->ExtractTexCoords(0, read, 2);
    EXPECT_EQ(std::memcmp(read, uvs, sizeof(uvs)), 0) << "the coordinates move with their values";

    // Bone 9 differs from the bone 2 that is already set, so a partial write by the refused call
    // would be seen.
    std::vector<BoneWeights4> shorter(3, Influences({1.0f}, {9}));
    {
        ReportCapture reports;
        EXPECT_FALSE(mesh->SetBoneWeights(shorter.data(), 3));
        EXPECT_EQ(reports.CountContaining({"number of bone weights must equal the number of vertices"}), 1u);
    }
    ASSERT_EQ(mesh->GetSharedData().skin.Size(), 4u);
    EXPECT_EQ(mesh->GetSharedData().skin[0].boneIndex[0], 2) << "the skin stays";
    EXPECT_TRUE(TakeMessages().empty());

    // Null with 0 is a request to remove and not a wrong count, so it succeeds although the mesh
    // has 4 vertices.
    EXPECT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_EQ(mesh->GetSharedData().skin.Size(), 0u);
    EXPECT_EQ(mesh->GetSkin(4), nullptr);
    EXPECT_TRUE(TakeMessages().empty()) << "removing sends no message";
}

// One device buffer per form, made on the first request and reused until the caches are cleared.
TEST_F(MeshFixture, SkinBuffersAreMadeOnceAtTheirFormsSizeUntilTheCachesGo)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(5);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 5));
    SetIndices(*mesh, {0, 1, 2, 2, 3, 4});
    EXPECT_EQ(mesh->GetSkinBuffer(2), nullptr) << "no skin";
    std::vector<BoneWeights4> weights(5, Influences({0.5f, 0.5f}, {0, 1}));
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 5));
    struct Case {
        uint32_t bonesPerVertex;
        uint32_t bytes;
    };
    // A record with four influences is four floats and four 32-bit indices, 32 bytes; with two it
    // is 16, and with one a single index of 4. Times 5 vertices that makes 160, 80 and 20 bytes.
    for (const Case& c : {Case{4, 32 * 5}, Case{2, 16 * 5}, Case{1, 4 * 5}}) {
        SCOPED_TRACE(c.bonesPerVertex);
        GraphicsBuffer* buffer = mesh->GetSkinBuffer(c.bonesPerVertex);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->byteSize, c.bytes);
        EXPECT_EQ(mesh->GetSkinBuffer(c.bonesPerVertex), buffer) << "the same buffer again";
    }
    EXPECT_EQ(mesh->GetSkinBuffer(3), nullptr);
    // Taken after the three forms have been requested, so the clear must lower the number by
    // exactly 3.
    const uint32_t live = device->LiveBufferCount();
    mesh->ClearSkinningCaches();
    EXPECT_EQ(device->LiveBufferCount(), live - 3) << "the three skin buffers are released";
    EXPECT_NE(mesh->GetSkinBuffer(2), nullptr) << "and made again on request";
}

// The number of boxes follows the number of bind poses. A skin that names a bone without a pose
// yields no boxes and a report.
TEST_F(MeshFixture, BoneBoundsNeedEveryBoneBelowTheBindPosesAndAreKnownByTheirCount)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    std::vector<BoneWeights4> weights(3, Influences({1.0f}, {0}));
    // Vertex 2 uses bone 5, which needs at least 6 bind poses. The 5 set first cover bones 0 to 4,
    // hence the refusal.
    weights[2] = Influences({1.0f}, {5});
    ASSERT_TRUE(mesh->SetBoneWeights(weights.data(), 3));
    std::vector<Matrix4x4f> poses(5);
    mesh->SetBindPoses(poses.data(), 5);
    {
        ReportCapture reports;
        EXPECT_EQ(mesh->GetBoneBounds().Size(), 0u);
        EXPECT_EQ(reports.CountContaining({"bind poses"}), 1u);
    }
    poses.resize(6);
    poses[5].data[12] = 100.0f;  // bone 5 moves x by 100
    mesh->SetBindPoses(poses.data(), 6);
    const DynamicArray<MinMaxAABB>& boxes = mesh->GetBoneBounds();
    ASSERT_EQ(boxes.Size(), 6u);
    // Bone 0 holds vertices 0 and 1, at (0, 0, 0) and (1, 1, -1).
    EXPECT_EQ(boxes[0].min, Vector3f(0, 0, -1));
    EXPECT_EQ(boxes[0].max, Vector3f(1, 1, 0));
    // Bones without a vertex keep the empty box, so code that uses the boxes has to recognise it.
    for (uint32_t unused = 1; unused < 5; ++unused) {
        EXPECT_EQ(boxes[unused].min, EmptyMinMaxAABB().min) << unused;
        EXPECT_EQ(boxes[unused].max, EmptyMinMaxAABB().max) << unused;
    }
    // Vertex 2 at (2, 2, -2), moved by 100 along x.
    EXPECT_EQ(boxes[5].min, Vector3f(102, 2, -2));
    // Other bind poses of the same count keep the boxes: the cache is known by its size.
    poses[5].data[12] = 0.0f;
    mesh->SetBindPoses(poses.data(), 6);
    // The new pose would put the vertex at x = 2; the old 102 shows that the boxes were not
    // computed again.
    EXPECT_EQ(mesh->GetBoneBounds()[5].min, Vector3f(102, 2, -2));
}

// Shapes are cooked on first request and kept. Without a physics module the same calls have to
// return quietly.
TEST_F(MeshFixture, PhysicsShapesAreMadeOnceAndReleasedInOrder)
{
    Mesh* mesh = MakeMesh();
    // No interface: no shape, no crash.
    EXPECT_EQ(mesh->GetPhysicsTriangleShape(), 0u);
    mesh->physicsShapes.MarkOutdated();
    // With no shape made there is nothing to be outdated, so the mark stays 0. Further down, with
    // both shapes present, the same call sets it to 1.
    EXPECT_EQ(mesh->physicsShapes.outdated, 0);
    mesh->physicsShapes.Release();

    SetPhysics3DInterface(&physics);
    const PhysicsShapeHandle triangles = mesh->GetPhysicsTriangleShape();
    EXPECT_NE(triangles, 0u);
    EXPECT_EQ(mesh->GetPhysicsTriangleShape(), triangles);
    // Two requests, one cook: the second was answered from the stored handle.
    ASSERT_EQ(physics.cooks.size(), 1u);
    const RecordingPhysics::Cook& cook = physics.cooks[0];
    EXPECT_EQ(cook.mesh, mesh);
    EXPECT_FALSE(cook.convex);
    EXPECT_EQ(cook.convexOption, 0);
    EXPECT_TRUE(cook.identity);
    EXPECT_EQ(cook.transformFlags, 0u);
    EXPECT_EQ(cook.parameter, 0.0f);
    const PhysicsShapeHandle convex = mesh->GetPhysicsConvexShape();
    EXPECT_TRUE(physics.cooks[1].convex);
    mesh->physicsShapes.MarkOutdated();
    EXPECT_EQ(mesh->physicsShapes.outdated, 1);
    mesh->physicsShapes.Release();
    // The triangle shape goes before the convex one, and the handles return to 0, which is the
    // state in which a request cooks again.
    ASSERT_EQ(physics.released.size(), 2u);
    EXPECT_EQ(physics.released[0], std::make_pair(false, triangles));
    EXPECT_EQ(physics.released[1], std::make_pair(true, convex));
    EXPECT_EQ(mesh->physicsShapes.triangleShape, 0u);

    // The flag chooses which shapes are made ahead of a request. With the convex flag alone, no
    // triangle shape appears.
    mesh->collisionPrecookFlags = MeshPhysicsShapes::CreateConvexFlag;
    mesh->CreatePhysicsShapes();
    EXPECT_NE(mesh->physicsShapes.convexShape, 0u);
    EXPECT_EQ(mesh->physicsShapes.triangleShape, 0u);
}

// ---- Editing ------------------------------------------------------------------------------------

TEST_F(MeshFixture, VertexCountLimitAndShrinkingBelowIndices)
{
    Mesh* mesh = MakeWatchedMesh();
    std::vector<Vector3f> many = Positions(65536);
    ReportCapture reports;
    // 65535 vertices is the largest count accepted. One more is refused with a report, and count
    // and messages stay untouched.
    EXPECT_TRUE(mesh->SetVertices(many.data(), 65535));
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    TakeMessages();
    EXPECT_FALSE(mesh->SetVertices(many.data(), 65536));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    EXPECT_TRUE(TakeMessages().empty());

    Mesh* quad = MakeMesh();
    const std::vector<Vector3f> four = Positions(4);
    ASSERT_TRUE(quad->SetVertices(four.data(), 4));
    // Index 3 names the fourth vertex. Shrinking to 3 vertices would leave it pointing past the
    // end, so the call is refused until the indices stay within 0 to 2.
    SetIndices(*quad, {0, 1, 3});
    EXPECT_FALSE(quad->SetVertices(four.data(), 3));
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    SetIndices(*quad, {0, 1, 2});
    // The count changes from 4 to 3, so the bounds are computed anew: the corners (5, 5, 5) and
    // (7, 7, 7) give centre 6 and half size 1.
    const std::vector<Vector3f> moved = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    EXPECT_TRUE(quad->SetVertices(moved.data(), 3));
    EXPECT_EQ(quad->GetBounds().center, Vector3f(6, 6, 6));
    EXPECT_EQ(quad->GetBounds().extents, Vector3f(1, 1, 1));
}

// A change of the vertex count fills the other channels for the new vertices and updates the
// bounds. New positions for the same count leave the bounds alone.
TEST_F(MeshFixture, GrowingTheVerticesFillsTheOtherChannelsAndKeepsTheBoundsForTheSameCount)
{
    Mesh* mesh = MakeWatchedMesh();
    const std::vector<Vector3f> three = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(three.data(), 3));
    const ColorRGBA32 colors[3] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    ASSERT_TRUE(mesh->SetColors32(colors, 3));
    const Vector3f normals[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetNormals(normals, 3));
    // Flags, messages and listener calls are emptied here, so that what follows stems from the
    // growth alone.
    mesh->flags = 0;
    TakeMessages();
    listener.calls.clear();

    const std::vector<Vector3f> five = Positions(5);
    ASSERT_TRUE(mesh->SetVertices(five.data(), 5));
    EXPECT_EQ(mesh->GetFlags() & MeshFlag::VerticesDirty, MeshFlag::VerticesDirty);
    EXPECT_EQ(TakeMessages(), (std::vector<int32_t>{Modified, BoundsChanged}));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"bounds"});
    ColorRGBA32 readColors[5];
    mesh->ExtractColors32(readColors);
    // New vertices get opaque white as their colour, while their normals are zero. The values of
    // the first three vertices are kept.
    for (uint32_t vertex : {3u, 4u})
        EXPECT_EQ(readColors[vertex].Word(), 0xFFFFFFFFu) << vertex;
    EXPECT_EQ(readColors[2].Word(), colors[2].Word());
    const StridedView normalView = mesh->GetNormalView();
    EXPECT_EQ(*normalView.At<Vector3f>(4), Vector3f(0, 0, 0));
    EXPECT_EQ(*normalView.At<Vector3f>(2), Vector3f(0, 1, 0));

    const AABB bounds = mesh->GetBounds();
    std::vector<Vector3f> moved = five;
    // This point lies far outside the old box, so a recalculation would be noticed. After such an
    // edit a caller who needs fitting bounds has to call RecalculateBounds.
    moved[0] = Vector3f(-100, 0, 0);
    ASSERT_TRUE(mesh->SetVertices(moved.data(), 5));
    EXPECT_EQ(mesh->GetBounds().center, bounds.center);
    EXPECT_EQ(mesh->GetBounds().extents, bounds.extents);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{Modified});
}

// A wrong count is refused with a report, null with 0 removes the channel, and a set or dimension
// out of range is refused silently. A refused call leaves flags, mask and messages as they were.
TEST_F(MeshFixture, ChannelSettersCheckCountsAndRemoveOnNull)
{
    Mesh* mesh = MakeWatchedMesh();
    const std::vector<Vector3f> three = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(three.data(), 3));
    const Vector3f normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_TRUE(mesh->SetNormals(normals, 3));
    TakeMessages();
    mesh->flags = 0;

    ReportCapture reports;
    EXPECT_FALSE(mesh->SetNormals(normals, 2));
    EXPECT_EQ(reports.CountContaining({"normals"}), 1u);
    EXPECT_EQ(*mesh->GetNormalView().At<Vector3f>(1), Vector3f(0, 1, 0));
    EXPECT_EQ(mesh->GetFlags(), 0u);
    EXPECT_TRUE(TakeMessages().empty());

    // Removal is an edit like any other: it marks the vertices dirty and sends one message.
    EXPECT_TRUE(mesh->SetNormals(nullptr, 0));
    EXPECT_EQ(mesh->GetChannelMask() & NormalBit, 0u);
    EXPECT_EQ(mesh->GetFlags() & MeshFlag::VerticesDirty, MeshFlag::VerticesDirty);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{Modified});

    // Out-of-range sets and dimensions change and send nothing.
    mesh->flags = 0;
    const float values[12] = {};
    const uint32_t maskBefore = mesh->GetChannelMask();
    // Set 4 is past the last texture set, and dimensions 0 and 5 lie on either side of 1 to 4. The
    // report count stays at 1, from the normals above.
    for (auto [set, dimension] : {std::pair{4u, 2u}, std::pair{0u, 0u}, std::pair{0u, 5u}})
        EXPECT_FALSE(mesh->SetUVs(set, values, dimension, 3));
    EXPECT_EQ(mesh->GetChannelMask(), maskBefore);
    EXPECT_EQ(mesh->GetFlags(), 0u);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(reports.Count(), 1u);
}

// With the capability set, 8-bit colours are stored with red and blue exchanged and the mesh
// carries a flag for it. Reading them back has to undo the exchange according to that flag.
TEST_F(MeshFixture, ColoursOnADeviceThatWantsBgra)
{
    GetGraphicsCaps().needsSwappedVertexColors = 1;
    Mesh* mesh = MakeMesh();
    ASSERT_TRUE(mesh->SetVertices(Positions(1).data(), 1));
    const ColorRGBA32 color(10, 20, 30, 40);
    ASSERT_TRUE(mesh->SetColors32(&color, 1));
    EXPECT_NE(mesh->GetFlags() & MeshFlag::ColorsSwizzled, 0u);
    // The view shows the stored bytes as they are, in swapped order. Code that wants RGBA must use
    // the extraction calls or look at the flag.
    const uint8_t* stored = mesh->GetColor32View().data;
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    ColorRGBA32 back;
    mesh->ExtractColors32(&back);
    EXPECT_EQ(back.Word(), color.Word());
    ColorRGBAf floats;
    mesh->ExtractColors(&floats);
    EXPECT_EQ(floats, ColorRGBAf(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f));

    // Float colours are stored unswapped and unclamped, so the flag has to be cleared; otherwise
    // the extraction would exchange red and blue wrongly. Clamping happens on conversion to bytes:
    // 2.0 and 1.25 give 255, 0.5 gives 128.
    const ColorRGBAf bright(2.0f, 0.5f, 1.25f, 1.0f);
    ASSERT_TRUE(mesh->SetColors(&bright, 1));
    EXPECT_EQ(mesh->GetFlags() & MeshFlag::ColorsSwizzled, 0u);
    EXPECT_EQ(*mesh->GetColorView().At<ColorRGBAf>(0), bright);
    mesh->ExtractColors32(&back);
    EXPECT_EQ(back.Word(), ColorRGBA32(255, 128, 255, 255).Word());
}

TEST_F(MeshFixture, EditsLeaveAHeldSnapshotAlone)
{
    Mesh* mesh = MakeMesh();
    ASSERT_TRUE(mesh->SetVertices(Positions(2).data(), 2));
    SharedMeshData* held = mesh->AcquireSharedData();
    // Copied by value before the edits. The block holds positions alone, 12 bytes each, so byte 12
    // is where vertex 1 begins.
    const Vector3f before = *reinterpret_cast<const Vector3f*>(held->vertexData.GetChannelData(0) + 12);
    const Vector3f normals[2] = {{1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetNormals(normals, 2));
    // Two different edits follow the acquisition, one adding a channel and one emptying the mesh.
    // The held block must show neither.
    mesh->Clear(false);
    EXPECT_EQ(held->vertexData.channelMask, PositionBit);
    EXPECT_EQ(*reinterpret_cast<const Vector3f*>(held->vertexData.GetChannelData(0) + 12), before);
    held->Release();
}

// Clear removes vertices and indices and leaves one empty sub mesh. The argument decides whether
// the channel mask survives; the bind poses stay in both cases.
TEST_F(MeshFixture, ClearKeepsOrDropsTheLayout)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        Mesh* mesh = MakeWatchedMesh();
        ASSERT_TRUE(mesh->SetVertices(Positions(3).data(), 3));
        const Vector3f normals[3] = {};
        ASSERT_TRUE(mesh->SetNormals(normals, 3));
        SetIndices(*mesh, {0, 1, 2});
        // A second sub mesh, so that the count of 1 afterwards proves that the list was reduced.
        mesh->sharedData->subMeshes.PushBack(SubMesh{});
        mesh->sharedData->bindPoses.Resize(2);
        mesh->flags = 0;
        TakeMessages();
        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetChannelMask(), keep ? (PositionBit | NormalBit) : 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(mesh->sharedData->indexBytes.Size(), 0u);
        EXPECT_EQ(mesh->sharedData->bindPoses.Size(), 2u);
        EXPECT_EQ(mesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty),
                  MeshFlag::VerticesDirty | MeshFlag::IndicesDirty);
        EXPECT_EQ(TakeMessages(), std::vector<int32_t>{Modified});
        user.owner = nullptr;
        // The next round links the same two nodes to a new mesh, so they must leave this one
        // first.
        ListNode::Unlink(user);
        ListNode::Unlink(listenerNode);
    }
}

TEST_F(MeshFixture, BoundsFromPositionsAndBlendShapes)
{
    Mesh* mesh = MakeWatchedMesh();
    // Bounds that are clearly not zero, so the result shows that a mesh without vertices gets a
    // zero box and does not keep its old one.
    mesh->meshBounds = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().extents, Vector3f(0, 0, 0));

    const Vector3f positions[2] = {{0, 0, 0}, {2, 2, 2}};
    ASSERT_TRUE(mesh->SetVertices(positions, 2));
    BlendShapeVertex shape;
    // Vertex 1 at (2, 2, 2) reaches z = 10 with the shape. The box from (0, 0, 0) to (2, 2, 10)
    // has centre (1, 1, 5) and half size (1, 1, 5).
    shape.positionDelta = Vector3f(0, 0, 8);
    shape.vertexIndex = 1;
    mesh->blendShapes.deltaVertices.PushBack(shape);
    shape.vertexIndex = 2;  // names no vertex: skipped
    shape.positionDelta = Vector3f(100, 100, 100);
    mesh->blendShapes.deltaVertices.PushBack(shape);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().center, Vector3f(1, 1, 5));
    EXPECT_EQ(mesh->GetBounds().extents, Vector3f(1, 1, 5));

    mesh->flags = 0;
    TakeMessages();
    listener.calls.clear();
    // Setting bounds by hand touches no vertex data, so no dirty bit is set and the users get the
    // bounds message without the modified one.
    mesh->SetBounds(AABB(Vector3f(3, 3, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(mesh->GetFlags(), 0u);
    EXPECT_EQ(TakeMessages(), std::vector<int32_t>{BoundsChanged});
    EXPECT_EQ(listener.calls, std::vector<std::string>{"bounds"});
    EXPECT_EQ(mesh->GetBounds().center, Vector3f(3, 3, 3));
}

// Positions take the full matrix, normals its inverse transpose and tangents the matrix without
// the translation; texture coordinates are copied as they are.
TEST_F(MeshFixture, CopyTransformedFromTakesTheMatrixPerChannelKind)
{
    Mesh* source = MakeMesh();
    const Vector3f positions[1] = {{1, 2, 3}};
    ASSERT_TRUE(source->SetVertices(positions, 1));
    const Vector3f normal(1, 1, 0);
    ASSERT_TRUE(source->SetNormals(&normal, 1));
    const float tangent[4] = {1, 1, 0, -1};
    ASSERT_TRUE(source->SetTangents(tangent, 1));
    const float uv[2] = {0.5f, 0.25f};
    ASSERT_TRUE(source->SetUVs(0, uv, 2, 1));
    source->meshBounds = AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0));

    // Scale x by 2, then move by (10, 0, 0).
    Matrix4x4f matrix;
    matrix.data[0] = 2.0f;
    matrix.data[12] = 10.0f;
    Mesh* copy = MakeMesh();
    copy->CopyTransformedFrom(*source, matrix);
    EXPECT_EQ(copy->GetChannelMask(), source->GetChannelMask());
    // x is 2 * 1 + 10 = 12.
    EXPECT_EQ(*copy->GetPositionView().At<Vector3f>(0), Vector3f(12, 2, 3));
    // The inverse transpose halves x; normalised.
    const Vector3f n = *copy->GetNormalView().At<Vector3f>(0);
    // The normal (1, 1, 0) becomes (0.5, 1, 0), with length sqrt(1.25).
    const float nl = std::sqrt(0.25f + 1.0f);
    EXPECT_FLOAT_EQ(n.x, 0.5f / nl);
    EXPECT_FLOAT_EQ(n.y, 1.0f / nl);
    const float* t = copy->GetTangentView().At<float>(0);
    // The tangent direction (1, 1, 0) becomes (2, 1, 0), with length sqrt(5). Its fourth value,
    // -1, is kept.
    const float tl = std::sqrt(4.0f + 1.0f);
    EXPECT_FLOAT_EQ(t[0], 2.0f / tl);
    EXPECT_FLOAT_EQ(t[1], 1.0f / tl);
    EXPECT_EQ(t[3], -1.0f);
    EXPECT_EQ(copy->GetTexCoordView(0).At<float>(0)[1], 0.25f);
    // The bounds are taken over untransformed, although the vertex now lies at (12, 2, 3).
    EXPECT_EQ(copy->GetBounds().center, Vector3f(1, 2, 3));
}

// Where the device lacks Float16 channels, stored normals are rewritten as floats. The four halves
// become three floats, so the fourth value is dropped.
TEST_F(MeshFixture, UnsupportedFloat16NormalsBecomeFloats)
{
    GetGraphicsCaps().hasFloat16VertexChannels = 0;
    Mesh* mesh = MakeMesh();
    ChannelFormatDim formats[VertexChannel::Count];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    formats[VertexChannel::Normal] = {VertexChannelFormat::Float16, 4};
    mesh->sharedData->vertexData.Resize(1, PositionBit | NormalBit, 0, DefaultStreamMasks, formats);
    // Four values with exact half float forms, so the converted normal can be compared without a
    // tolerance.
    const uint16_t half[4] = {FloatToHalf(0.5f), FloatToHalf(-1.0f), FloatToHalf(0.25f), FloatToHalf(1.0f)};
    std::memcpy(mesh->sharedData->vertexData.GetChannelData(VertexChannel::Normal), half, sizeof(half));
    mesh->ConvertUnsupportedChannelFormats();
    const ChannelInfo& normal = mesh->GetVertexData().channels[VertexChannel::Normal];
    EXPECT_EQ(normal.format, VertexChannelFormat::Float32);
    EXPECT_EQ(normal.dimension, 3);
    EXPECT_EQ(*mesh->GetNormalView().At<Vector3f>(0), Vector3f(0.5f, -1.0f, 0.25f));
}

}  // namespace

namespace {

// A mesh with vertices keeps them and zeroes the new ones, as ResizeVertices does; an emptied
// mesh gets the whole layout for the caller to write, vertices counted and channels declared.
TEST_F(MeshFixture, AnUnwrittenResizeKeepsVerticesAndOnlyAnEmptiedMeshSkipsTheZeroing)
{
    Mesh* mesh = MakeMesh();
    const std::vector<Vector3f> positions = Positions(3);
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    // Despite the name, a mesh that has vertices goes through the keeping path: the first three
    // positions remain and vertices 3 and 4 read as zero.
    mesh->ResizeVerticesUnwritten(5, mesh->GetChannelMask());
    ASSERT_EQ(mesh->GetVertexCount(), 5u);
    const StridedView kept = mesh->GetPositionView();
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(*kept.At<Vector3f>(v), positions[v]) << v;
    for (uint32_t v = 3; v < 5; ++v)
        EXPECT_EQ(*kept.At<Vector3f>(v), Vector3f(0.0f, 0.0f, 0.0f)) << v;

    // The mesh must be emptied first to reach the other path. There the contents are left to the
    // caller, so just the count, the mask, the size and the views are checked and no vertex value.
    mesh->Clear(true);
    mesh->ResizeVerticesUnwritten(7, 0x1Fu);
    EXPECT_EQ(mesh->GetVertexCount(), 7u);
    EXPECT_EQ(mesh->GetChannelMask(), 0x1Fu);
    EXPECT_EQ(mesh->GetVertexData().dataSize, 7u * mesh->GetVertexData().bytesPerVertex);
    EXPECT_TRUE(mesh->GetNormalView().IsValid());
}

}  // namespace
