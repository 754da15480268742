// The collector's own walks of box and mesh colliders: over one fixture scene a collection
// through them alone unloads exactly what the generic reference walk alone unloads.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "graphics/mesh/mesh.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/physics_material.h"
#include "objects/instance_id_map.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/unreferenced_object_collector.h"
#include "serialize/unreferenced_object_visit.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class ColliderReferenceVisitorsTest : public Physics3DRenderFixture {
protected:
    void SetUp() override
    {
        Physics3DRenderFixture::SetUp();
        ObjectDeletionThread::Start();
        InstallUnreferencedObjectVisit();
    }
    void TearDown() override
    {
        GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
        ObjectDeletionThread::Stop();
        Physics3DRenderFixture::TearDown();
    }

    template <class T>
    static T* Make(bool persistent)
    {
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        object->SetPersistent(persistent);
        return object;
    }

    // Roots (on inactive entities, so nothing reaches the physics scene): a persistent box
    // collider that is never collected, on a persistent entity, and a mesh collider on an entity
    // made at run time. They refer to materials and a mesh; other objects nothing refers to.
    static std::map<std::string, int32_t> MakeScene()
    {
        Entity* owner = Make<Entity>(true);
        BoxShapeCollider* box = Make<BoxShapeCollider>(true);
        owner->AddComponentInternal(box);
        box->SetHandlingFlags(NativeObject::HandlingNeverCollected);
        Entity* root = Make<Entity>(false);
        MeshShapeCollider* meshCollider = Make<MeshShapeCollider>(false);
        root->AddComponentInternal(meshCollider);
        PhysicsMaterial* boxMaterial = Make<PhysicsMaterial>(true);
        box->SetMaterial(ObjectRef{boxMaterial->GetInstanceId()});
        PhysicsMaterial* meshMaterial = Make<PhysicsMaterial>(true);
        meshCollider->SetMaterial(ObjectRef{meshMaterial->GetInstanceId()});
        Mesh* mesh = Make<Mesh>(true);
        meshCollider->SetMesh(ObjectRef{mesh->GetInstanceId()});
        return {
            {"box entity", owner->GetInstanceId()},
            {"box material", boxMaterial->GetInstanceId()},
            {"mesh material", meshMaterial->GetInstanceId()},
            {"collider mesh", mesh->GetInstanceId()},
            {"lost material", Make<PhysicsMaterial>(true)->GetInstanceId()},
            {"lost mesh", Make<Mesh>(true)->GetInstanceId()},
        };
    }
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

    static inline const std::map<std::string, bool> Expected{
        {"box entity", true},     {"box material", true}, {"mesh material", true}, {"collider mesh", true},
        {"lost material", false}, {"lost mesh", false},
    };
};

// Without the generic walk only the colliders' own walks can reach their references.
TEST_F(ColliderReferenceVisitorsTest, TheCollidersOwnWalksAloneKeepWhatTheyReferTo)
{
    GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
    EXPECT_EQ(Survivors(MakeScene()), Expected);
}

// The next start-up installs the classes' walks again.
TEST_F(ColliderReferenceVisitorsTest, TheGenericWalkKeepsAndUnloadsTheSame)
{
    UnreferencedObjectCollector::SetClassVisitor(BoxShapeCollider::PersistentId, nullptr);
    UnreferencedObjectCollector::SetClassVisitor(MeshShapeCollider::PersistentId, nullptr);
    EXPECT_EQ(Survivors(MakeScene()), Expected);
}

}  // namespace
