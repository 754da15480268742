// The particle renderer's calls and the reference-valued calls of the component, on the fake
// runtime: meshes stored, cleared, resolved again and read back, the vertex stream switch, the
// second material, the collision plane's clamped index, what a destroyed component gives, the
// sub-emitter index refusal and the lookups by instance id.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/native_class_registration.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

namespace {

// Stand-ins of the physics modules' collider bases, known to the particle calls by name only.
class TestCollider : public Component {
public:
    static constexpr int32_t PersistentId = 56;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestCollider(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};
// Derived from the collider base so that the lookup has to accept a subclass and not just an exact
// class match.
class TestBoxCollider final : public TestCollider {
public:
    static constexpr int32_t PersistentId = 65;
    // Hides the record inherited from the base. Without its own record and the override below,
    // this class would report itself as its base.
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestBoxCollider(MemoryLabel label, CreateMode mode) : TestCollider(label, mode) {}
};
// Derives from Component directly, so it lies outside the collider base's range of types and
// stands for the object that the collider lookup must turn down.
class TestCollider2D final : public Component {
public:
    static constexpr int32_t PersistentId = 53;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestCollider2D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

constexpr const char* WithoutMessage = "NullReferenceException: ";

class ParticleRendererReferenceBindingsTest : public ParticleBindingTest {
protected:
    void RegisterMoreClasses() override
    {
        // The base fixture's classes come first, and below them each parent is registered before
        // the class that names it as its base.
        ParticleBindingTest::RegisterMoreClasses();
        RegisterNativeClass<TestCollider, Component>("Collider");
        RegisterNativeClass<TestBoxCollider, TestCollider>("BoxCollider");
        RegisterNativeClass<TestCollider2D, Component>("Collider2D");
    }
    void SetUp() override
    {
        ParticleBindingTest::SetUp();
        // Stops when the base SetUp has failed fatally, since the lines below need the runtime it
        // prepares.
        if (HasFatalFailure())
            return;
        system = MakeSystem();
        self = WrapperOf(system);
        renderer = RendererOf(*system);
        ASSERT_NE(renderer, nullptr);
        rendererWrapper = WrapperOf(renderer);
    }
    // Four corners and two triangles that share the diagonal from corner 0 to corner 2. The checks
    // are non-fatal because a fatal one can't be used in a function that returns a value. The
    // caller has to destroy the mesh.
    static Mesh* Quad()
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        const Vector3f corners[] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetVertices(corners, 4));
        EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices, 6));
        return mesh;
    }
    ScriptArrayPtr MeshArray(const std::vector<Mesh*>& meshes)
    {
        // The elements are references, so each takes the size of a pointer, and they are stored
        // through SetRef rather than copied as raw bytes.
        ScriptArrayPtr array = ScriptArray::New(meshClass, sizeof(void*), meshes.size());
        for (size_t index = 0; index < meshes.size(); ++index)
            ScriptArray::SetRef(array, index, WrapperOf(meshes[index]));
        return array;
    }
    // The argument types are deduced and make up the signature of the call, so literals must be
    // given the registered type, as in int32_t(-1) or 1u.
    template <class Result, class... Arguments>
    Result CallRenderer(const char* call, Arguments... arguments)
    {
        return Call<Result>(RendererName(call).c_str(), arguments...);
    }
    // Lists every slot, the empty ones as 0, so the tests can tell a cleared slot from one that
    // kept its old mesh.
    std::vector<int32_t> MeshIds() const
    {
        std::vector<int32_t> ids;
        for (const ObjectRef& reference : renderer->meshRefs)
            ids.push_back(reference.instanceId);
        return ids;
    }

    ParticleSystem* system = nullptr;
    ScriptObjectPtr self = nullptr;
    ParticleRenderer* renderer = nullptr;
    ScriptObjectPtr rendererWrapper = nullptr;
};

TEST_F(ParticleRendererReferenceBindingsTest, SetMeshesStoresAtMostFourClearsTheRestAndResolvesAgain)
{
    std::vector<Mesh*> meshes;
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) {
        meshes.push_back(Quad());
        ids.push_back(meshes.back()->GetInstanceId());
    }
    // A count of -1 takes the whole array. Of its six meshes only the first four find a slot.
    CallRenderer<void>("SetMeshes", rendererWrapper, MeshArray(meshes), int32_t(-1));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(MeshIds(), std::vector<int32_t>(ids.begin(), ids.begin() + 4));
    EXPECT_EQ(renderer->GetCachedMesh(3), meshes[3]);

    // Slots 2 and 3 held meshes from the call before. They must be emptied, and their cached
    // pointers dropped with them, or the renderer would go on drawing meshes that it no longer
    // refers to.
    CallRenderer<void>("SetMeshes", rendererWrapper, MeshArray({meshes[4], meshes[5]}), int32_t(-1));
    EXPECT_EQ(MeshIds(), (std::vector<int32_t>{ids[4], ids[5], 0, 0}));
    EXPECT_EQ(renderer->GetCachedMesh(2), nullptr) << "no cached mesh outlives its reference";
    EXPECT_EQ(renderer->GetCachedMesh(0), meshes[4]);

    // The count cuts the array short: three meshes with a count of 1 store just the first.
    CallRenderer<void>("SetMeshes", rendererWrapper, MeshArray({meshes[0], meshes[1], meshes[2]}), int32_t(1));
    EXPECT_EQ(MeshIds(), (std::vector<int32_t>{ids[0], 0, 0, 0}));
    // A null array counts as empty whatever the count says, so the 3 is not used to read from it
    // and all four slots are cleared.
    CallRenderer<void>("SetMeshes", rendererWrapper, ScriptArrayPtr(nullptr), int32_t(3));
    EXPECT_EQ(MeshIds(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    // The slots hold instance ids and do not own the meshes, so the test destroys all six itself,
    // after the last check that compares a cached pointer.
    for (Mesh* mesh : meshes)
        NativeObject::Destroy(mesh);
}

TEST_F(ParticleRendererReferenceBindingsTest, GetMeshesSkipsAnEmptyFirstReferenceAndSetMeshTakesOnlyMeshes)
{
    Mesh* mesh = Quad();
    // Only slot 1 is filled, so the slot index and the position in the output differ.
    renderer->meshRefs[1] = ObjectRef{mesh->GetInstanceId()};
    const ScriptArrayPtr out = ScriptArray::New(meshClass, sizeof(void*), 3);
    // The found mesh goes to element 0 and not to element 1: empty slots are skipped without
    // leaving a gap, and the answer counts the meshes written.
    EXPECT_EQ(CallRenderer<int32_t>("GetMeshes", rendererWrapper, out), 1);
    EXPECT_EQ(ScriptArray::GetRef(out, 0), WrapperOf(mesh));
    EXPECT_EQ(ScriptArray::GetRef(out, 1), nullptr);
    EXPECT_EQ(CallRenderer<int32_t>("GetMeshes", rendererWrapper, ScriptArrayPtr(nullptr)), 0);

    CallRenderer<void>("SetMesh", rendererWrapper, WrapperOf(mesh));
    EXPECT_EQ(renderer->meshRefs[0].instanceId, mesh->GetInstanceId());
    EXPECT_EQ(CallRenderer<ScriptObjectPtr>("GetMesh", rendererWrapper), WrapperOf(mesh));
    // The slot holds a mesh at this point, so reading 0 afterwards shows that an object of the
    // wrong class clears it and is not merely ignored.
    CallRenderer<void>("SetMesh", rendererWrapper, WrapperOf(system->GetEntity()->GetTransform()));
    EXPECT_EQ(renderer->meshRefs[0].instanceId, 0) << "an object of another class stores 0";
    EXPECT_EQ(Raised(), "");
    NativeObject::Destroy(mesh);
}

TEST_F(ParticleRendererReferenceBindingsTest, VertexStreamsTheSecondMaterialAndAMissingRenderer)
{
    const uint32_t mask = renderer->settings.vertexStreamMask;
    renderer->settings.useCustomVertexStreams = 0;
    // Turning stream bit 0 off leaves the mask as it was, but the call still switches the renderer
    // to custom streams, which were set to 0 just before.
    CallRenderer<void>("EnableVertexStreams", rendererWrapper, 1u, int32_t(0));
    EXPECT_EQ(renderer->settings.vertexStreamMask, mask);
    EXPECT_EQ(renderer->settings.useCustomVertexStreams, 1);
    CallRenderer<void>("EnableVertexStreams", rendererWrapper, 0x2001u, int32_t(1));
    // The answer holds only the bits asked for: 0x2000 was added by the call above, while 0x1000
    // and 0x0001 must be as they were in the mask at the start.
    EXPECT_EQ(CallRenderer<uint32_t>("TestVertexStreams", rendererWrapper, 0x3001u), (mask | 0x2000u) & 0x3001u);

    // Starting from one material shows that setting the second one makes the slot for it, taking
    // the count from 1 to 2.
    renderer->SetMaterialCount(1);
    auto* material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label68, CreateMode::Normal));
    CallRenderer<void>("SetSecondMaterial", rendererWrapper, WrapperOf(material));
    EXPECT_EQ(renderer->GetMaterialCount(), 2u);
    EXPECT_EQ(renderer->GetMaterialRefAt(1).instanceId, material->GetInstanceId());
    EXPECT_EQ(CallRenderer<ScriptObjectPtr>("GetSecondMaterial", rendererWrapper), WrapperOf(material));
    EXPECT_EQ(Raised(), "");

    for (const char* call : {"GetSecondMaterial", "GetMeshCount", "GetMesh", "GetRenderAlignment"}) {
        // The result type does not fit every call in the list, but the value is dropped and only
        // the raise is checked.
        CallRenderer<int32_t>(call, DeadWrapper(rendererClass));
        EXPECT_EQ(Raised(), WithoutMessage) << call;
    }
    NativeObject::Destroy(material);
}

TEST_F(ParticleRendererReferenceBindingsTest, TheCollisionPlaneIndexIsClampedAndAnEmptySlotReadsNull)
{
    Entity* low = Entity::CreateWithComponents("low", {"Transform"});
    Entity* high = Entity::CreateWithComponents("high", {"Transform"});
    // The first and last slots are filled with different transforms, so the clamped index shows in
    // the answer: 9 becomes 5 and -3 becomes 0. Index 2 is in range but empty and gives null
    // without a raise.
    system->collision->planes[0] = ObjectRef{low->GetTransform()->GetInstanceId()};
    system->collision->planes[5] = ObjectRef{high->GetTransform()->GetInstanceId()};
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetCollisionPlane", self, int32_t(9)), WrapperOf(high->GetTransform()));
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetCollisionPlane", self, int32_t(-3)), WrapperOf(low->GetTransform()));
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetCollisionPlane", self, int32_t(2)), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ParticleRendererReferenceBindingsTest, ADestroyedComponentReadsNullReferencesButRaisesFromTheIndexedOnes)
{
    // A wrapper whose native object is gone, which is not the same as a null reference: the script
    // still holds an object to call on.
    const ScriptObjectPtr dead = DeadWrapper(systemClass);
    for (const char* call : {"GetShapeMesh", "GetShapeMeshRenderer", "GetShapeSkinnedMeshRenderer", "GetLightsTemplate",
                             "GetCustomSimulationSpace"}) {
        EXPECT_EQ(CallParticle<ScriptObjectPtr>(call, dead), nullptr) << call;
        EXPECT_EQ(Raised(), "") << call;
    }
    // These calls take an index and raise for a missing system, unlike the plain reference reads
    // above, which answer null.
    for (const char* call : {"GetBirthSubEmitter", "GetCollisionSubEmitter", "GetDeathSubEmitter", "GetSubEmitterAt",
                             "GetCollisionPlane", "GetTriggerCollider"}) {
        CallParticle<ScriptObjectPtr>(call, dead, int32_t(0));
        EXPECT_EQ(Raised(), WithoutMessage) << call;
    }
}

TEST_F(ParticleRendererReferenceBindingsTest, ASubEmitterListWhoseOnlyEntryIsGoneRefusesIndexZeroWithMinusOne)
{
    ParticleSystem* child = MakeSystem("child");
    // Clears whatever entries a new system starts with, so the child is the only one and the
    // highest index depends on it alone.
    system->subEmitters->entries.Resize(0);
    system->subEmitters->entries.PushBack(SubEmitterEntry{ObjectRef{child->GetInstanceId()}, 0, 0});
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetSubEmitterAt", self, int32_t(0)), WrapperOf(child));
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetBirthSubEmitter", self, int32_t(0)), WrapperOf(child));
    // The entry is of the birth kind, so index 0 exists for births and in the whole list, but the
    // death lookup finds nothing and answers null without refusing.
    EXPECT_EQ(CallParticle<ScriptObjectPtr>("GetDeathSubEmitter", self, int32_t(0)), nullptr);
    // Only the child is destroyed, and the test leaves the entry in the list. Its id no longer
    // leads to a system, so the entry stops counting and the highest index becomes 0 - 1 = -1.
    DestroyEntityHierarchy(child->GetEntity());
    CallParticle<ScriptObjectPtr>("GetSubEmitterAt", self, int32_t(0));
    EXPECT_EQ(Raised(), "IndexOutOfRangeException: Index 0 is out of range: the highest allowed index is -1");
}

TEST_F(ParticleRendererReferenceBindingsTest, TheLookupsByInstanceIdGiveTheObjectButNoColliderOfAnotherClass)
{
    Transform* transform = system->GetEntity()->GetTransform();
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetObjectOfInstanceId").c_str(), transform->GetInstanceId()), WrapperOf(transform));
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetColliderOfInstanceId").c_str(), transform->GetInstanceId()), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetObjectOfInstanceId").c_str(), int32_t(0)), nullptr);

    EngineClass("Collider", component);
    // The parent is looked up by name, so the script class for the base collider must already have
    // been declared by the line above.
    EngineClass("BoxCollider", ScriptCore::FindClass(ScriptCore::CoreAssemblyName, "Engine.Core", "Collider"));
    EngineClass("Collider2D", component);
    // The three script classes were added after the fixture built its index. It is rebuilt before
    // any wrapper of the new components is asked for, so that each finds its own class.
    core->RebuildNativeClassIndex();
    Entity* wall = Entity::CreateWithComponents("wall", {"Transform", "BoxCollider"});
    Entity* floor = Entity::CreateWithComponents("floor", {"Transform", "Collider2D"});
    NativeObject* box = wall->QueryComponentByTypeRange(TestBoxCollider::typeRecord);
    NativeObject* flat = floor->QueryComponentByTypeRange(TestCollider2D::typeRecord);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetColliderOfInstanceId").c_str(), box->GetInstanceId()), WrapperOf(box));
    // The object exists and has a wrapper, as the next check shows with the same id. The null
    // comes from its class alone, not from a failed lookup.
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetColliderOfInstanceId").c_str(), flat->GetInstanceId()), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(Name("GetObjectOfInstanceId").c_str(), flat->GetInstanceId()), WrapperOf(flat));
}

}  // namespace
