// The mesh holder's and the skinned mesh renderer's script calls on the fake runtime: a shared
// mesh read through one holder becomes that holder's copy (the same copy twice, the other
// holder keeping the shared mesh), bones by reference with a null element, and blend-shape
// weights past the mesh's shapes.

#include <gtest/gtest.h>

#include "core/startup/global_run_flag.h"
#include "graphics/mesh/mesh.h"
#include "objects/transform/transform.h"
#include "objects/entity.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Each test starts with three script classes registered and the global run flag on. The class
// handles are kept because a test needs the class itself to make a dead wrapper.
class MeshHolderBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        meshClass = EngineClass("Mesh", engineObject);
        holderClass = EngineClass("MeshHolder", component);
        skinnedClass = EngineClass("SkinnedMeshRenderer", component);
        // Comes after the last EngineClass call, so that the index takes in all three classes. A
        // class added later would need another rebuild.
        core->RebuildNativeClassIndex();
        // The flag is global to the process, so its value is saved before it is changed and
        // TearDown writes it back. Without that, tests that run later would see content as
        // playing.
        formerRunFlag = GetGlobalFlag();
        // Holders make their own meshes only while content plays.
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(formerRunFlag);
        RenderBindingsTest::TearDown();
    }
    Mesh* MakeMesh()
    {
        // The mesh has three vertices and no blend shapes.
        Mesh* mesh = Mesh::CreateRuntime();
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // only compile in functions that return void.
        EXPECT_TRUE(mesh->SetVertices(positions, 3));
        return mesh;
    }

    ScriptClassPtr meshClass = nullptr;
    ScriptClassPtr holderClass = nullptr;
    ScriptClassPtr skinnedClass = nullptr;
    bool formerRunFlag = false;
};

// Both holders get the same wrapper, and only the first is read through GetMesh. Comparing
// wrappers by pointer is then enough to tell the shared mesh from a copy.
TEST_F(MeshHolderBindingsTest, ReadingTheMeshMakesOneCopyForThatHolderOnly)
{
    Mesh* shared = MakeMesh();
    shared->SetName("Shared");
    auto* first = Produce<MeshHolder>();
    auto* second = Produce<MeshHolder>();
    ScriptObjectPtr sharedWrapper = WrapperOf(shared);
    Call<void>("Engine.Core.MeshHolder::SetSharedMesh", WrapperOf(first), sharedWrapper);
    Call<void>("Engine.Core.MeshHolder::SetSharedMesh", WrapperOf(second), sharedWrapper);

    ScriptObjectPtr copy = Call<ScriptObjectPtr>("Engine.Core.MeshHolder::GetMesh", WrapperOf(first));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sharedWrapper);
    // A second read must hand back the first copy. A fresh copy on each read would add a mesh
    // every time a script touches the property.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.MeshHolder::GetMesh", WrapperOf(first)), copy);
    // The copy has also replaced the first holder's shared mesh, so both getters now agree on it,
    // while the second holder still answers with the original.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.MeshHolder::GetSharedMesh", WrapperOf(first)), copy);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.MeshHolder::GetSharedMesh", WrapperOf(second)), sharedWrapper);
    EXPECT_EQ(second->GetMesh().instanceId, shared->GetInstanceId());
    EXPECT_EQ(Raised(), "");

    // Clearing through a null mesh, and a dead holder.
    Call<void>("Engine.Core.MeshHolder::SetSharedMesh", WrapperOf(second), ScriptObjectPtr{});
    // No mesh is stored as instance id 0.
    EXPECT_EQ(second->GetMesh().instanceId, 0);
    Call<ScriptObjectPtr>("Engine.Core.MeshHolder::GetMesh", DeadWrapper(holderClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

// Covers the native bone list after SetBones, the script array built from it by GetBones, and
// blend-shape weights on a renderer that was given no mesh.
TEST_F(MeshHolderBindingsTest, BonesGoByReferenceAndAWeightPastTheShapesIsZeroAndIgnored)
{
    auto* renderer = Produce<SkinnedMeshRenderer>();
    renderer->Reset();
    auto* bone = Produce<Transform>();
    bone->Reset();
    ScriptObjectPtr self = WrapperOf(renderer);
    // The array has two elements and only element 0 is filled. Element 1 stays null and must
    // survive the round trip as an empty slot, since dropping it would shift the bones after it.
    ScriptArrayPtr bones = ScriptArray::New(transformClass, int32_t(sizeof(ScriptObjectPtr)), 2);
    ScriptArray::SetRef(bones, 0, WrapperOf(bone));
    Call<void>("Engine.Core.SkinnedMeshRenderer::SetBones", self, bones);
    ASSERT_EQ(renderer->GetBones().Size(), 2u);
    EXPECT_EQ(renderer->GetBones()[0].instanceId, bone->GetInstanceId());
    // The null element becomes id 0 in the native list, and GetBones turns it back into null
    // below.
    EXPECT_EQ(renderer->GetBones()[1].instanceId, 0);
    ScriptArrayPtr read = Call<ScriptArrayPtr>("Engine.Core.SkinnedMeshRenderer::GetBones", self);
    ASSERT_EQ(ScriptArray::Length(read), 2u);
    EXPECT_EQ(ScriptArray::GetRef(read, 0), WrapperOf(bone));
    EXPECT_EQ(ScriptArray::GetRef(read, 1), nullptr);
    EXPECT_EQ(Raised(), "");

    // There are no shapes here, so index 3 is out of range. The read gives 0, the write of 0.5 is
    // dropped, and the second read gives 0 again without an exception.
    EXPECT_EQ(Call<float>("Engine.Core.SkinnedMeshRenderer::GetBlendShapeWeight", self, int32_t(3)), 0.0f);
    Call<void>("Engine.Core.SkinnedMeshRenderer::SetBlendShapeWeight", self, int32_t(3), 0.5f);
    EXPECT_EQ(Call<float>("Engine.Core.SkinnedMeshRenderer::GetBlendShapeWeight", self, int32_t(3)), 0.0f);
    // The size is checked as well, because a write that grew the list to four weights would be a
    // different result from one that is ignored.
    EXPECT_EQ(renderer->GetBlendShapeWeights().Size(), 0u);
    EXPECT_EQ(Raised(), "");

    // Baking tests the mesh before the renderer.
    Call<void>("Engine.Core.SkinnedMeshRenderer::BakeMesh", DeadWrapper(skinnedClass), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace

namespace {

TEST_F(MeshHolderBindingsTest, PrimitivesAreMadeByKindWithAHolderARendererAndNoColliderClass)
{
    // The two kinds lie on either side of the accepted values. Both give null instead of an
    // entity, while 0 and 3 below each make one.
    for (int32_t kind : {6, -1})
        EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EntityLookup::CreatePrimitive", kind), nullptr) << kind;
    // The native function is called directly here because it returns the Entity, whose components
    // can then be looked up. The script call further down only gives a wrapper.
    Entity* sphere = RenderBindings::CreatePrimitive(0);
    ASSERT_NE(sphere, nullptr);
    EXPECT_STREQ(sphere->GetName(), "Sphere");
    EXPECT_NE(sphere->QueryComponentByTypeRange(MeshHolder::typeRecord), nullptr);
    // The query gives a base pointer and static_cast does no check of its own, so the type record
    // passed in has to match the type cast to.
    auto* renderer = static_cast<MeshRenderer*>(sphere->QueryComponentByTypeRange(MeshRenderer::typeRecord));
    ASSERT_NE(renderer, nullptr);
    EXPECT_GE(renderer->GetMaterialCount(), 1u);
    // The 3D physics classes are not registered here: no collider, and nothing reported.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_NE(Call<ScriptObjectPtr>("Engine.Core.EntityLookup::CreatePrimitive", int32_t(3)), nullptr);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
