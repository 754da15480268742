// The collector's own walks of mesh renderers and mesh holders: over one fixture scene a
// collection through them alone unloads exactly what the generic reference walk alone unloads.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/transform/transform.h"
#include "objects/unreferenced_object_collector.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "serialize/unreferenced_object_visit.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class MeshReferenceVisitorsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ObjectDeletionThread::Start();
        InstallUnreferencedObjectVisit();
    }
    void TearDown() override
    {
        GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
        ObjectDeletionThread::Stop();
        RenderTest::TearDown();
    }

    template <class T>
    static T* Make(bool persistent)
    {
        T* object = Produce<T>();
        object->SetPersistent(persistent);
        return object;
    }
    static Entity* MakeEntity(bool persistent)
    {
        Entity* entity = Make<Entity>(persistent);
        Transform* transform = Make<Transform>(persistent);
        transform->Reset();
        entity->AddComponentInternal(transform);
        entity->SetActive(true);
        return entity;
    }

    // Roots: a persistent renderer that is never collected, on a persistent entity, and a
    // holder on an entity made at run time. They refer to materials, meshes and a persistent
    // entity's transform; other objects nothing refers to. Answers each role's id.
    static std::map<std::string, int32_t> MakeScene()
    {
        std::map<std::string, int32_t> ids;
        Entity* owner = MakeEntity(true);
        MeshRenderer* renderer = Make<MeshRenderer>(true);
        owner->AddComponentInternal(renderer);
        renderer->SetHandlingFlags(NativeObject::HandlingNeverCollected);
        Entity* root = MakeEntity(false);
        MeshHolder* holder = Make<MeshHolder>(false);
        root->AddComponentInternal(holder);
        Mesh* held = Make<Mesh>(true);
        holder->mesh = ObjectRef{held->GetInstanceId()};
        Material* first = Make<Material>(true);
        Material* second = Make<Material>(true);
        renderer->SetMaterialCount(2);
        renderer->materials[0] = ObjectRef{first->GetInstanceId()};
        renderer->materials[1] = ObjectRef{second->GetInstanceId()};
        Mesh* extra = Make<Mesh>(true);
        renderer->extraStreamsMesh = ObjectRef{extra->GetInstanceId()};
        Entity* anchor = MakeEntity(true);
        renderer->GetNode().probeAnchor = ObjectRef{anchor->GetTransform()->GetInstanceId()};
        ids["renderer entity"] = owner->GetInstanceId();
        ids["held mesh"] = held->GetInstanceId();
        ids["first material"] = first->GetInstanceId();
        ids["second material"] = second->GetInstanceId();
        ids["extra mesh"] = extra->GetInstanceId();
        ids["anchor transform"] = anchor->GetTransform()->GetInstanceId();
        ids["anchor entity"] = anchor->GetInstanceId();
        ids["lost mesh"] = Make<Mesh>(true)->GetInstanceId();
        ids["lost material"] = Make<Material>(true)->GetInstanceId();
        ids["lost entity"] = MakeEntity(true)->GetInstanceId();
        return ids;
    }
    // Which roles live after one collection.
    static std::map<std::string, bool> Survivors(const std::map<std::string, int32_t>& ids)
    {
        {
            ReportCapture quiet;
            UnreferencedObjectCollector::Collect();
        }
        std::map<std::string, bool> live;
        for (const auto& [role, id] : ids)
            live[role] = InstanceIdMap::Get()->Find(id) != nullptr;
        return live;
    }
    // What both walks keep and unload.
    static inline const std::map<std::string, bool> Expected{
        {"renderer entity", true}, {"held mesh", true},  {"first material", true}, {"second material", true},
        {"extra mesh", true}, {"anchor transform", true}, {"anchor entity", true},
        {"lost mesh", false}, {"lost material", false},  {"lost entity", false},
    };
};

// Without the generic walk only the classes' own walks can reach the renderer's references.
TEST_F(MeshReferenceVisitorsTest, TheClassesOwnWalksAloneKeepWhatTheSceneRefersTo)
{
    GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
    EXPECT_EQ(Survivors(MakeScene()), Expected);
}

// The same scene through the generic walk; the next start-up installs the classes' walks again.
TEST_F(MeshReferenceVisitorsTest, TheGenericWalkKeepsAndUnloadsTheSame)
{
    UnreferencedObjectCollector::SetClassVisitor(MeshRenderer::PersistentId, nullptr);
    UnreferencedObjectCollector::SetClassVisitor(MeshHolder::PersistentId, nullptr);
    EXPECT_EQ(Survivors(MakeScene()), Expected);
}

}  // namespace
