// Building a frame's node from a renderer: the block copy with the owner and the shared
// geometry, the light-probe fallback, the probe fields reset, and the material entries on the
// main thread and in a job, with every shared-data reference given back when the queue is
// cleared; a node raising its kind's callback list.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/block_bump_buffer.h"
#include "core/startup/global_callbacks.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "objects/native_class_registration.h"
#include "render/render_node.h"
#include "render/renderers/default_material_data.h"
#include "render/camera/renderable_registry.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_kind_callbacks.h"
#include "tests/render/render_test_support.h"

namespace {

// A renderer of a fixed kind with the base's node building.
template <uint32_t K, int32_t Id>
class KindRenderer final : public Renderer {
public:
    static constexpr int32_t PersistentId = Id;
    // Being static in a template, this record exists once per instantiation, so kind 3 and the
    // standalone kind register as two separate classes.
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const char* name) { RegisterNativeClass<KindRenderer, Renderer>(name); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    KindRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, K) {}
};

using MeshKindRenderer = KindRenderer<3, 9027>;
using StandaloneKindRenderer = KindRenderer<RendererFlags::FirstStandaloneKind, 9028>;

// Renderers of two kinds, and materials that share one shader. The tests check ownership by
// reference counts: a count is read before a node is built, while the queue holds it, and after
// the queue has let go.
class RenderNodeBuildingTest : public RenderTest {
protected:
    void RegisterTestClasses() override
    {
        Material::RegisterClass();
        MeshKindRenderer::RegisterClass("MeshKindRenderer");
        StandaloneKindRenderer::RegisterClass("StandaloneKindRenderer");
    }

    // A material whose block is prepared: its shader has a runtime (without properties).
    Material* MakeMaterial(int32_t customQueue = -1)
    {
        // Only the first material of a test gets here; later ones find the runtime already
        // attached and share it. The runtime is in place before the material is given the shader.
        if (shader.GetRuntime() != &runtime) {
            runtime.defaultProperties = BuildDefaultPropertySheet({});
            shader.SetRuntime(&runtime);
        }
        Material* material = Produce<Material>();
        material->SetShader(&shader);
        material->SetCustomRenderQueue(customQueue);
        return material;
    }

    // The shader lets go of the runtime only after the base tear-down, but before the members are
    // destroyed. Members go in reverse order, runtime first, so the shader would otherwise still
    // point at a destroyed runtime.
    void TearDown() override
    {
        RenderTest::TearDown();
        shader.SetRuntime(nullptr);
    }

    Shader shader;
    ShaderRuntime runtime;

    // The references held on the material's data, not counting the one taken here to look at it.
    // For a material that no node uses, acquiring raises the count to 2 and the result is 1.
    static int32_t CountOf(Material& material)
    {
        MaterialSharedData* data = material.AcquireSharedData();
        const int32_t count = data->GetRefCount() - 1;
        data->Release();
        return count;
    }

    // Counted as in CountOf, but on the default material's data. Other holders may exist, so the
    // tests compare it with a value taken beforehand and not with a fixed number.
    static int32_t DefaultCount()
    {
        MaterialSharedData* data = AcquireDefaultMaterialData();
        const int32_t count = data->GetRefCount() - 1;
        data->Release();
        return count;
    }

    // One node built by the renderer into a fresh slot of queue.
    static RenderNode& Build(Renderer& renderer, RenderNodeQueue& queue, BlockBumpBuffer& allocator, float value = 0)
    {
        const uint32_t index = queue.ReserveNodes(1);
        const RenderNodeBuildContext context{&renderer.GetNode(), value, index, &allocator};
        // The builder must fill the slot reserved for it and return that same index.
        EXPECT_EQ(renderer.BuildRenderNode(queue, context), index);
        return queue.Node(index);
    }
};

// Slot 1 is never set. Each of the three entries takes a reference of its own, the default
// material's included, and all are given back when the queue goes.
TEST_F(RenderNodeBuildingTest, ThreeSlotsWithOneMissingGiveThreeEntriesAndEveryReferenceComesBack)
{
    Material* first = MakeMaterial();
    Material* third = MakeMaterial(3000);
    MeshKindRenderer* renderer = Produce<MeshKindRenderer>();
    renderer->SetMaterialCount(3);
    renderer->SetMaterialRefAt(first->GetInstanceId(), 0);
    renderer->SetMaterialRefAt(third->GetInstanceId(), 2);
    const int32_t defaultBefore = DefaultCount();
    {
        // The inner scope ends the queue's life before the last counts are read; node refers into
        // the queue and must not be used after it.
        RenderNodeQueue queue;
        BlockBumpBuffer allocator(queue.GetBlockAllocator());
        const RenderNode& node = Build(*renderer, queue, allocator);
        ASSERT_EQ(node.materialCount, 3u);
        ASSERT_NE(node.materialEntries, nullptr);
        EXPECT_EQ(node.materialEntries[0].customRenderQueue, -1);
        EXPECT_EQ(node.materialEntries[1].customRenderQueue, -1);
        EXPECT_EQ(node.materialEntries[2].customRenderQueue, 3000);
        MaterialSharedData* fallback = AcquireDefaultMaterialData();
        EXPECT_EQ(node.materialEntries[1].sharedData, fallback) << "the missing slot draws the default material";
        // Given back before DefaultCount runs below, or the default data would count one reference
        // more than the node's.
        fallback->Release();
        // One reference is the material's own, the other the node's entry.
        EXPECT_EQ(CountOf(*first), 2);
        EXPECT_EQ(CountOf(*third), 2);
        EXPECT_EQ(DefaultCount(), defaultBefore + 1);
    }
    EXPECT_EQ(CountOf(*first), 1);
    EXPECT_EQ(CountOf(*third), 1);
    EXPECT_EQ(DefaultCount(), defaultBefore);
}

// Calls the job's preparation step directly, on the test's own thread. One unusable slot fails the
// whole node: it then has no entries and keeps no reference, even for slots 0 and 2, whose
// material is usable.
TEST_F(RenderNodeBuildingTest, AJobYieldsNoNodeForAMaterialItCannotUseAndHoldsNothing)
{
    Material* loaded = MakeMaterial();
    Material* unready = Produce<Material>();  // no shared data yet
    struct Case {
        const char* what;
        int32_t secondId;
        bool built;
        int32_t heldOfLoaded;  // the references the node holds on the loaded material's data
    };
    // References are taken per slot and not per distinct material: with the loaded material in all
    // three slots the node holds 3, and with slot 1 empty it holds 2 and the default data fills
    // the gap.
    const Case cases[] = {
        {"every material in memory", loaded->GetInstanceId(), true, 3},
        {"an empty slot", 0, true, 2},
        {"a material not in memory", 0x7FFF0000, false, 0},
        {"a material without shared data", unready->GetInstanceId(), false, 0},
    };
    MeshKindRenderer* renderer = Produce<MeshKindRenderer>();
    renderer->SetMaterialCount(3);
    renderer->SetMaterialRefAt(loaded->GetInstanceId(), 0);
    renderer->SetMaterialRefAt(loaded->GetInstanceId(), 2);
    const int32_t defaultBefore = DefaultCount();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        renderer->SetMaterialRefAt(test.secondId, 1);
        RenderNodeQueue queue;
        BlockBumpBuffer allocator(queue.GetBlockAllocator());
        const uint32_t index = queue.ReserveNodes(1);
        RenderNode& node = queue.Node(index);
        EXPECT_EQ(renderer->GetNode().PrepareMaterialsFromJob(allocator, node), test.built);
        EXPECT_EQ(node.materialCount, test.built ? 3u : 0u);
        // The 1 is the material's own reference, so the four cases expect 4, 3, 1 and 1.
        EXPECT_EQ(CountOf(*loaded), 1 + test.heldOfLoaded);
        // Cleared by hand so that the counts can be checked while the queue still exists. Its
        // destructor then runs on an empty queue; a second release there would upset the counts of
        // the next case.
        queue.Clear();
        EXPECT_EQ(CountOf(*loaded), 1);
        EXPECT_EQ(DefaultCount(), defaultBefore);
    }
}

TEST_F(RenderNodeBuildingTest, TheNodeCopiesTheBlockAndNamesItsOwnerBelowTheStandaloneKinds)
{
    MeshKindRenderer* renderer = Produce<MeshKindRenderer>();
    renderer->SetSortingOrder(4);
    renderer->SetLightmapIndex(9, 0);
    renderer->SetStaticBatchRange(1, 0);
    // Created with one reference, which stands for the renderer's node. Building adds the queue's,
    // making 2, and the end of the queue brings it back to 1.
    renderer->GetNode().sharedGeometry = SharedNodeGeometry::Create(LabelCoreRecords, 11, 22);
    StandaloneKindRenderer* standalone = Produce<StandaloneKindRenderer>();
    {
        RenderNodeQueue queue;
        BlockBumpBuffer allocator(queue.GetBlockAllocator());
        const RenderNode& node = Build(*renderer, queue, allocator, 2.5f);
        EXPECT_EQ(node.ownerId, renderer->GetInstanceId());
        EXPECT_EQ(node.rendererKind, 3);
        EXPECT_EQ(node.rendererNode, &renderer->GetNode());
        EXPECT_EQ(node.builderValue, 2.5f);
        EXPECT_EQ(node.sortKey, renderer->GetSortKey());
        EXPECT_EQ(node.lightmapIndices[0], 9);
        EXPECT_EQ(node.flags, renderer->GetNode().flags);
        EXPECT_EQ(node.staticBatch.firstSubmesh, 1);
        EXPECT_EQ(node.probeVolumeIndex, -1);
        EXPECT_EQ(node.forcedReflectionProbeSlot, -1);
        EXPECT_EQ(node.sharedGeometryWords[0], 11u);
        EXPECT_EQ(node.sharedGeometryWords[1], 22u);
        EXPECT_EQ(renderer->GetNode().sharedGeometry->referenceCount.load(), 2);
        // No material slots were set on this renderer, so the node has neither a count nor an
        // array.
        EXPECT_EQ(node.materialCount, 0u);
        EXPECT_EQ(node.materialEntries, nullptr);
        EXPECT_EQ(node.draw, nullptr);

        // The checks on the first node are finished before a second slot is reserved, so none of
        // them depends on where that node lies afterwards.
        const RenderNode& other = Build(*standalone, queue, allocator);
        EXPECT_EQ(other.ownerId, 0) << "kind 9 and above have no owning renderer component";
        EXPECT_EQ(other.sharedGeometryWords[0], 0u);
    }
    SharedNodeGeometry* geometry = renderer->GetNode().sharedGeometry;
    EXPECT_EQ(geometry->referenceCount.load(), 1) << "the queue gave its reference back";
    // The field is cleared before the last reference is released, so the renderer is not left
    // pointing at freed geometry.
    renderer->GetNode().sharedGeometry = nullptr;
    geometry->Release();
}

// No probe volume is set up, so mode 2 becomes 1 in the node's flags, while 0, 1 and 3 pass
// through unchanged. The change is made to the node's copy only.
TEST_F(RenderNodeBuildingTest, AProbeVolumeThatIsNotThereFallsBackToInterpolatedProbes)
{
    MeshKindRenderer* renderer = Produce<MeshKindRenderer>();
    for (const uint32_t mode : {0u, 1u, 2u, 3u}) {
        renderer->SetLightProbeMode(mode);
        RenderNodeQueue queue;
        BlockBumpBuffer allocator(queue.GetBlockAllocator());
        const RenderNode& node = Build(*renderer, queue, allocator);
        EXPECT_EQ(RendererFlags::Field(node.flags, RendererFlags::LightProbeShift), mode == 2 ? 1u : mode) << mode;
        EXPECT_EQ(renderer->GetLightProbeMode(), mode) << "the renderer keeps its own mode";
    }
}

TEST_F(RenderNodeBuildingTest, ResettingTheProbeFieldsClearsOnlyTheProbeModes)
{
    RenderNode node;
    // All bits start set, so any bit the reset clears shows up. The expected 0xFFFC3FFF differs in
    // bits 14 to 17 only.
    node.flags = 0xFFFFFFFFu;
    node.probeVolumeIndex = 4;
    node.forcedReflectionProbeSlot = 2;
    node.forcedProbeImportance = 7;
    node.ResetProbeFields();
    EXPECT_EQ(node.flags, 0xFFFC3FFFu);
    EXPECT_EQ(node.probeVolumeIndex, -1);
    EXPECT_EQ(node.forcedReflectionProbeSlot, -1);
    // The importance is not among the fields the reset touches, so it keeps its 7.
    EXPECT_EQ(node.forcedProbeImportance, 7);
}

// What one callback received. The matrix is copied, since the pointer passed in need not outlive
// the call.
struct KindCall {
    RendererNode* node;
    int32_t count;
    Camera* camera;
    Matrix4x4f worldToCamera;
};
// At namespace scope because the listener is a plain function and can carry no state of its own.
std::vector<KindCall> kindCalls;
// Relies on at least one node and on a matrix being passed even when there is no camera.
void RecordKindCall(RendererNode* const* nodes, int32_t count, Camera* camera, const Matrix4x4f* worldToCamera)
{
    kindCalls.push_back({nodes[0], count, camera, *worldToCamera});
}

TEST_F(RenderNodeBuildingTest, ANodeRaisesItsKindsListWithTheCurrentCamera)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    kindCalls.clear();
    MeshKindRenderer* mesh = Produce<MeshKindRenderer>();
    StandaloneKindRenderer* standalone = Produce<StandaloneKindRenderer>();
    // No listener: nothing is called, and the kind says so.
    EXPECT_FALSE(RendererKindHasListeners(3));
    // Should this call reach a listener after all, the total of two calls checked at the end would
    // be wrong.
    mesh->GetNode().InvokeKindCallbacks();

    callbacks.Register<GlobalList::RendererKind3Event>(&RecordKindCall);
    callbacks.Register<GlobalList::RendererKind9Event>(&RecordKindCall);
    EXPECT_TRUE(RendererKindHasListeners(3));
    EXPECT_FALSE(RendererKindHasListeners(10)) << "kinds from 10 on have no list";
    Matrix4x4f view;
    // Marks the camera's matrix: the identity has 0 at this place, so the two recorded calls can
    // be told apart.
    view.Get(0, 3) = 5.0f;
    Camera* camera = MakeCamera(view);
    GetRenderableRegistry().SetCurrentCamera(camera);
    mesh->GetNode().InvokeKindCallbacks();
    // The camera is looked up when the callbacks are raised, so clearing it here makes the next
    // call run without one.
    GetRenderableRegistry().SetCurrentCamera(nullptr);
    standalone->GetNode().InvokeKindCallbacks();
    // Unregistered before the first ASSERT below, which returns from the test on failure and would
    // leave the listeners in the global lists.
    callbacks.Unregister<GlobalList::RendererKind3Event>(&RecordKindCall);
    callbacks.Unregister<GlobalList::RendererKind9Event>(&RecordKindCall);

    ASSERT_EQ(kindCalls.size(), 2u);
    EXPECT_EQ(kindCalls[0].node, &mesh->GetNode());
    EXPECT_EQ(kindCalls[0].count, 1);
    EXPECT_EQ(kindCalls[0].camera, camera);
    EXPECT_EQ(kindCalls[0].worldToCamera.Get(0, 3), 5.0f);
    // Without a current camera the matrix is the identity.
    EXPECT_EQ(kindCalls[1].node, &standalone->GetNode());
    EXPECT_EQ(kindCalls[1].camera, nullptr);
    EXPECT_EQ(kindCalls[1].worldToCamera.Get(0, 3), 0.0f);
    // A matrix of zeros would also pass the check before this one; the 1 on the diagonal rules it
    // out.
    EXPECT_EQ(kindCalls[1].worldToCamera.Get(2, 2), 1.0f);
}

}  // namespace
