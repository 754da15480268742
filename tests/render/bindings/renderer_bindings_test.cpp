// The renderer's script calls on the fake runtime: a read material becomes the renderer's own
// copy once, material slots replaced and emptied, the two-bit modes and flags, probe and
// lightmap reads, the 16-bit sorting order and its sort key, unknown sorting layers reported
// and kept, the property block, and the static batch, matrices, bounds and probe references.

#include <gtest/gtest.h>

#include <string>

#include "core/startup/global_run_flag.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "graphics/shaders/property_sheet.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// A macro and not a constant, so that the compiler joins it with the member name into one literal:
// RENDERER "GetMaterial" needs no string built at run time.
#define RENDERER "Engine.Core.Renderer::"

// Gives the tests a mesh renderer with its script wrapper, a named material to share, and the
// script classes needed for arrays, destroyed receivers and property blocks.
class RendererScriptCallsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        // A fatal failure in the base SetUp ends that function but not this one, so it has to be
        // asked for before the base's members are used.
        if (HasFatalFailure())
            return;
        materialClass = EngineClass("Material", engineObject);
        rendererClass = EngineClass("MeshRenderer", component);
        blockClass = EngineClass("MaterialPropertyBlock", root);
        fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // Comes after the classes were added and before the first wrapper is asked for, so that
        // the index knows them.
        core->RebuildNativeClassIndex();
        // The flag is global to the process. Its value is kept here and put back in TearDown, so
        // that it does not leak into other tests.
        formerRunFlag = GetGlobalFlag();
        SetGlobalFlag(true);
        renderer = Produce<MeshRenderer>();
        renderer->Reset();
        self = WrapperOf(renderer);
        shared = Material::CreateWithShader(nullptr);
        // The name lets the test tell the original from the renderer's copy, whose name gets a
        // suffix.
        shared->SetName("Shared");
    }
    void TearDown() override
    {
        SetGlobalFlag(formerRunFlag);
        RenderBindingsTest::TearDown();
    }
    // Makes a block without running a script constructor: the sheet is built here and its pointer
    // written into the object's word. The sheet also comes back through the reference parameter,
    // and the caller has to release it.
    ScriptObjectPtr NewBlock(PropertySheet*& sheet)
    {
        ScriptObjectPtr block = fake.NewObject(blockClass);
        sheet = PropertySheet::Construct(Label20);
        // Without this word the block counts as null to the bindings, which the property block
        // test uses on purpose.
        HandleStyle::SetRecordWord(block, sheet);
        return block;
    }

    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr blockClass = nullptr;
    bool formerRunFlag = false;
    MeshRenderer* renderer = nullptr;
    ScriptObjectPtr self = nullptr;
    Material* shared = nullptr;
};

TEST_F(RendererScriptCallsTest, AReadMaterialIsTheRenderersOwnCopyAndSlotsAreReplacedOrEmptied)
{
    Call<void>(RENDERER "SetMaterial", self, WrapperOf(shared));
    // The first read replaces the shared material with a copy made for this renderer.
    ScriptObjectPtr copy = Call<ScriptObjectPtr>(RENDERER "GetMaterial", self);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, WrapperOf(shared));
    // The second read returns the same wrapper, so reading again does not pile up copies.
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetMaterial", self), copy);
    EXPECT_EQ(std::string(Binding::ObjectOrNull<Material>(copy)->GetName()), "Shared (Instance)");
    // The suffix went to the copy; the shared material keeps its name.
    EXPECT_STREQ(shared->GetName(), "Shared");

    // The elements are references, so the element size is that of one pointer.
    ScriptArrayPtr three = ScriptArray::New(materialClass, int32_t(sizeof(ScriptObjectPtr)), 3);
    for (uint32_t i = 0; i < 3; ++i)
        ScriptArray::SetRef(three, i, WrapperOf(shared));
    Call<void>(RENDERER "SetMaterials", self, three);
    Material* other = Material::CreateWithShader(nullptr);
    // Setting a single material on a renderer with three slots replaces slot 0 and leaves the
    // count and the other slots alone.
    Call<void>(RENDERER "SetMaterial", self, WrapperOf(other));
    ASSERT_EQ(renderer->GetMaterialCount(), 3u);
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, other->GetInstanceId());
    EXPECT_EQ(renderer->GetMaterialRefAt(2).instanceId, shared->GetInstanceId());
    ScriptArrayPtr read = Call<ScriptArrayPtr>(RENDERER "GetSharedMaterials", self);
    ASSERT_EQ(ScriptArray::Length(read), 3u);
    // The shared read returns the stored material itself: slot 1 is still the original, with no
    // copy made.
    EXPECT_EQ(ScriptArray::GetRef(read, 1), WrapperOf(shared));

    // An empty array is valid input and leaves the renderer with no slots. It raises nothing.
    Call<void>(RENDERER "SetMaterials", self, ScriptArray::New(materialClass, int32_t(sizeof(ScriptObjectPtr)), 0));
    EXPECT_EQ(renderer->GetMaterialCount(), 0u);
    EXPECT_EQ(Raised(), "");
    // The receiver is destroyed and the array is null. The check looks at the kind of exception
    // alone, so it does not settle which of the two is found first.
    Call<void>(RENDERER "SetMaterials", DeadWrapper(rendererClass), ScriptArrayPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(RendererScriptCallsTest, ProbesLightmapsAndSortingReadBackAsStored)
{
    Call<void>(RENDERER "SetLightProbeMode", self, int32_t(2));
    // The flag overwrites the mode and is not combined with it: after mode 2, setting true reads
    // back 1, where or-ing the bits would give 3.
    Call<void>(RENDERER "SetUsesLightProbes", self, true);
    EXPECT_EQ(Call<int32_t>(RENDERER "GetLightProbeMode", self), 1);
    EXPECT_EQ(Call<int32_t>(RENDERER "GetLightmapIndex", self), -1);

    Call<void>(RENDERER "SetSortingOrder", self, int32_t(70000));
    // The order is kept in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(Call<int32_t>(RENDERER "GetSortingOrder", self), 4464);
    const uint32_t layerValue = 0;
    // The layer value fills the upper 16 bits and the order the lower 16. Adding 32768 to each
    // makes signed values compare correctly as unsigned ones: -32768 becomes 0, 0 becomes 32768
    // and 32767 becomes 65535. Here the lower half is 4464 + 32768 = 37232.
    EXPECT_EQ(renderer->GetSortKey(), ((layerValue + 32768u) << 16) | (4464u + 32768u));

    // Taken before the two bad calls, so the checks below compare with the state just before them.
    const int32_t layer = renderer->GetSortingLayerId();
    const uint32_t key = renderer->GetSortKey();
    Call<void>(RENDERER "SetSortingLayerId", self, int32_t(123456));
    Call<void>(RENDERER "SetSortingLayerName", self, Text("No Such Layer"));
    // One report for the unknown id and one for the unknown name. The count also shows that the
    // shortened order above was not reported.
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(renderer->GetSortingLayerId(), layer);
    EXPECT_EQ(renderer->GetSortKey(), key);
    EXPECT_EQ(Raised(), "");
}

TEST_F(RendererScriptCallsTest, ARendererWithoutABlockEmptiesTheGivenOneAndANullBlockRaises)
{
    PropertySheet* sheet = nullptr;
    ScriptObjectPtr block = NewBlock(sheet);
    // Puts an entry in the block first, so that an empty sheet afterwards is the work of the
    // getter.
    sheet->SetFloat(7, 2.0f);
    Call<void>(RENDERER "GetPropertyBlock", self, block);
    EXPECT_EQ(sheet->EntryCount(), 0u);

    // The getter emptied the sheet, so it is filled again before the renderer is given the block.
    sheet->SetFloat(7, 3.0f);
    Call<void>(RENDERER "SetPropertyBlock", self, block);
    PropertySheet* other = nullptr;
    ScriptObjectPtr read = NewBlock(other);
    Call<void>(RENDERER "GetPropertyBlock", self, read);
    // The entry arrives in a second block with a sheet of its own, so it went through the
    // renderer.
    EXPECT_EQ(other->EntryCount(), 1u);
    EXPECT_EQ(Raised(), "");

    // This block never had a sheet stored in it, and the receiver is destroyed too. The message
    // names the block, so the block is checked before the receiver.
    Call<void>(RENDERER "GetPropertyBlock", DeadWrapper(rendererClass), fake.NewObject(blockClass));
    EXPECT_EQ(Raised(), "NullReferenceException: The property block is null");
    // Ends the references that NewBlock obtained from Construct.
    sheet->Release();
    other->Release();
}

// Each setter with a value and what its getter reads back: the two-bit modes keep the low two
// bits, the flags store 1 or 0, and the shadow flag stands for mode 1.
TEST_F(RendererScriptCallsTest, ModesKeepTheirLowTwoBitsAndFlagsReadAsStored)
{
    struct Case {
        const char* setter;
        int32_t value;
        const char* getter;
        int32_t expected;
    };
    // In binary, 6 is 110 and keeps 10, which is 2; -1 has every bit set and keeps 3; 7 keeps 3; 4
    // is 100 and keeps 0; 5 is 101 and keeps 1. The rows run in order on one renderer, so the cast
    // flag set to 0 also has to clear both bits of the 3 stored before it.
    const Case cases[] = {
        {"SetShadowCastingMode", 6, "GetShadowCastingMode", 2},
        {"SetShadowCastingMode", -1, "GetShadowCastingMode", 3},
        {"SetCastShadows", 0, "GetShadowCastingMode", 0},
        {"SetCastShadows", 1, "GetShadowCastingMode", 1},
        {"SetMotionVectorMode", 7, "GetMotionVectorMode", 3},
        {"SetMotionVectorMode", 4, "GetMotionVectorMode", 0},
        {"SetReflectionProbeMode", 5, "GetReflectionProbeMode", 1},
    };
    for (const Case& c : cases) {
        const std::string setter = std::string(RENDERER) + c.setter;
        const std::string getter = std::string(RENDERER) + c.getter;
        // This setter takes a bool, so the table's integer is converted first; the other setters
        // get the int32_t as it stands.
        if (std::string(c.setter) == "SetCastShadows")
            Call<void>(setter.c_str(), self, c.value != 0);
        else
            Call<void>(setter.c_str(), self, c.value);
        EXPECT_EQ(Call<int32_t>(getter.c_str(), self), c.expected) << c.setter << " " << c.value;
    }
    Call<void>(RENDERER "SetShadowCastingMode", self, int32_t(2));
    // Mode 2 reads as casting too, so the getter does not simply compare with mode 1, although the
    // setter stores 1 for true.
    EXPECT_TRUE(Call<bool>(RENDERER "GetCastShadows", self));
    Call<void>(RENDERER "SetReceiveShadows", self, false);
    EXPECT_FALSE(Call<bool>(RENDERER "GetReceiveShadows", self));
    EXPECT_FALSE(renderer->GetReceiveShadows());
    Call<void>(RENDERER "SetReceiveShadows", self, true);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    // The other bits of the flags word stay as they were.
    EXPECT_EQ(renderer->GetLightProbeMode(), 1u);
    // Visibility has no setter among these calls. It follows a bit in the renderer's node, which
    // the test sets directly.
    EXPECT_FALSE(Call<bool>(RENDERER "GetIsVisible", self));
    renderer->GetNode().SetVisibleBit();
    EXPECT_TRUE(Call<bool>(RENDERER "GetIsVisible", self));

    Call<void>(RENDERER "SetEnabled", self, false);
    EXPECT_FALSE(renderer->GetEnabled());
    Call<void>(RENDERER "SetEnabled", self, true);
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_EQ(Raised(), "");
    Call<void>(RENDERER "SetShadowCastingMode", DeadWrapper(rendererClass), int32_t(1));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// A renderer on an entity at (3, 0, 0) drawing a triangle: outside a static batch it is placed
// by its entity's transform; in one by the batch's root, or by the default render transform
// (the identity) while the root does not resolve.
TEST_F(RendererScriptCallsTest, TheStaticBatchRootPlacesABatchedRendererAndBoundsAreTheEntitys)
{
    Entity* entity = Produce<Entity>();
    auto* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(3, 0, 0));
    Mesh* mesh = Mesh::CreateRuntime();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(mesh->SetVertices(positions, 3));
    // The positions span 0 to 1 in x and y, so the mesh bounds get the centre (0.5, 0.5, 0) and
    // the extents (0.5, 0.5, 0) that the box check below builds on.
    mesh->RecalculateBounds();
    auto* holder = Produce<MeshHolder>();
    holder->Reset();
    entity->AddComponentInternal(holder);
    entity->AddComponentInternal(renderer);
    holder->SetMeshObject(mesh);
    entity->SetActive(true);

    Matrix4x4f matrix;
    Call<void>(RENDERER "GetLocalToWorldMatrix", self, &matrix);
    // Row 0, column 3 holds the x translation; the inverse matrix has it negated.
    EXPECT_FLOAT_EQ(matrix.Get(0, 3), 3.0f);
    Call<void>(RENDERER "GetWorldToLocalMatrix", self, &matrix);
    EXPECT_FLOAT_EQ(matrix.Get(0, 3), -3.0f);
    AABB box;
    Call<void>(RENDERER "GetBounds", self, &box);
    // The mesh centre 0.5 moved by the entity's 3 gives 3.5. Extents are half sizes, so a height
    // of 1 gives 0.5.
    EXPECT_FLOAT_EQ(box.center.x, 3.5f);
    EXPECT_FLOAT_EQ(box.extents.y, 0.5f);

    // Batched, with a root that does not resolve, then with one at (0, 0, 5).
    Call<void>(RENDERER "SetStaticBatchInfo", self, int32_t(1), int32_t(0x10002));
    EXPECT_EQ(renderer->GetStaticBatchFirstSubmesh(), 1u);
    // The submesh count is kept in 16 bits: 0x10002 is 65538, and 65538 - 65536 = 2.
    EXPECT_EQ(renderer->GetStaticBatchSubmeshCount(), 2u);
    EXPECT_TRUE(Call<bool>(RENDERER "IsPartOfStaticBatch", self));
    Call<void>(RENDERER "GetLocalToWorldMatrix", self, &matrix);
    // The entity's offset of 3 is gone as soon as the renderer is batched, even though no root
    // resolves yet.
    EXPECT_TRUE(matrix.IsIdentity(1e-6f));
    Entity* rootEntity = Produce<Entity>();
    auto* root = Produce<Transform>();
    root->Reset();
    rootEntity->AddComponentInternal(root);
    root->SetLocalPosition(Vector3f(0, 0, 5));
    Call<void>(RENDERER "SetStaticBatchRoot", self, WrapperOf(root));
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetStaticBatchRoot", self), WrapperOf(root));
    Call<void>(RENDERER "GetLocalToWorldMatrix", self, &matrix);
    EXPECT_FLOAT_EQ(matrix.Get(2, 3), 5.0f);
    // An x of 0 beside a z of 5 shows that the root takes the place of the entity's transform and
    // is not combined with it.
    EXPECT_FLOAT_EQ(matrix.Get(0, 3), 0.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(RendererScriptCallsTest, ProbeReferencesStoreTheirObjectsAndNullClears)
{
    auto* anchor = Produce<Transform>();
    anchor->Reset();
    Entity* volume = Produce<Entity>();
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetProbeAnchor", self), nullptr);
    Call<void>(RENDERER "SetProbeAnchor", self, WrapperOf(anchor));
    Call<void>(RENDERER "SetProbeVolumeOverride", self, WrapperOf(volume));
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetProbeAnchor", self), WrapperOf(anchor));
    // The node keeps the anchor's instance id, not a pointer; the destroyed anchor below depends
    // on this.
    EXPECT_EQ(renderer->GetNode().probeAnchor.instanceId, anchor->GetInstanceId());
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetProbeVolumeOverride", self), WrapperOf(volume));
    Call<void>(RENDERER "SetProbeAnchor", self, ScriptObjectPtr{});
    // Null is stored as id 0, so clearing leaves nothing of the earlier anchor behind.
    EXPECT_EQ(renderer->GetNode().probeAnchor.instanceId, 0);
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetProbeAnchor", self), nullptr);
    // A destroyed anchor reads null.
    Call<void>(RENDERER "SetProbeAnchor", self, WrapperOf(anchor));
    // Destroyed while the renderer still refers to it. This differs from clearing: the getter has
    // to look the object up and find that it no longer exists.
    NativeObject::Destroy(anchor);
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetProbeAnchor", self), nullptr);
    EXPECT_EQ(Raised(), "");
    Call<ScriptObjectPtr>(RENDERER "GetProbeAnchor", DeadWrapper(rendererClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
