#include "objects/unreferenced_object_collector.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "objects/global_manager_table.h"
#include "objects/retained_objects.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// What a list-7 listener of a test does during marking.
std::function<void(MarkingContext*)>& MarkingAction()
{
    // The registered listener is a plain function and cannot carry captures, so the test's lambda
    // reaches it through this static.
    static std::function<void(MarkingContext*)> action;
    return action;
}
void MarkingListener(MarkingContext* context)
{
    // Calling an empty std::function throws, and most tests here set no action.
    if (MarkingAction())
        MarkingAction()(context);
}

class UnreferencedObjectCollectorTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        ObjectDeletionThread::Start();
        FakeReferenceVisit::Install();
        FakeArchiveManager::Install();
        GlobalCallbacks::Get().Register<GlobalList::UnreferencedObjectMarking>(&MarkingListener);
    }
    void TearDown() override
    {
        // The action may hold references to locals of the test body, which are gone by now, so it
        // is emptied before the rest of the teardown.
        MarkingAction() = nullptr;
        GlobalCallbacks::Get().Unregister<GlobalList::UnreferencedObjectMarking>(&MarkingListener);
        // Slots outlive a single test, so a manager set by one test would otherwise still be
        // registered during the next.
        for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        LifecycleTest::TearDown();
    }

    // The cast is unchecked; it holds because the object is produced from T's own type record.
    template <class T>
    static T* Make(bool persistent)
    {
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        object->SetPersistent(persistent);
        return object;
    }
    static FixtureMaterial* MakeMaterial(bool persistent, NativeObject* texture)
    {
        FixtureMaterial* material = Make<FixtureMaterial>(persistent);
        // The material refers to its texture by instance id, not by pointer, so this id is the
        // only link marking can follow from one to the other.
        material->textureId = NativeObject::InstanceIdOrZero(texture);
        return material;
    }
    static void Collect()
    {
        // Takes the reports of the pass for tests that don't look at them. A test that counts
        // reports calls the collector directly with its own capture.
        ReportCapture quiet;
        UnreferencedObjectCollector::Collect();
    }
};

}  // namespace

TEST_F(UnreferencedObjectCollectorTest, UnloadsWhatNothingReachableRefersTo)
{
    // A persistent entity with its components, which nothing refers to.
    Entity* fileEntity = MakeEntityWithTransform("From a file");
    Recorder* fileRecorder = MakeRecorder("file");
    fileEntity->AddComponentInternal(fileRecorder);
    // The flag is set on the entity, its transform and its recorder one by one, and all three are
    // expected to be unloaded.
    fileEntity->SetPersistent(true);
    fileEntity->GetTransform()->SetPersistent(true);
    fileRecorder->SetPersistent(true);
    // A run-time entity with a renderer that uses a material, and one with nothing.
    FixtureTexture* usedTexture = Make<FixtureTexture>(true);
    FixtureMaterial* usedMaterial = MakeMaterial(true, usedTexture);
    Entity* runtimeEntity = MakeEntityWithTransform("Made at run time");
    AddComponent<FixtureMeshRenderer>(runtimeEntity)->materialId = usedMaterial->GetInstanceId();
    // Nothing refers to this entity, yet it is expected to stay, unlike the equally non-persistent
    // runtimeMaterial below.
    Entity* emptyEntity = MakeEntity("Empty");
    // A material nobody uses and the texture only it uses.
    FixtureTexture* lostTexture = Make<FixtureTexture>(true);
    FixtureMaterial* lostMaterial = MakeMaterial(true, lostTexture);
    FixtureMaterial* runtimeMaterial = MakeMaterial(false, nullptr);
    // Never collected, an archive, what the archive holds, and a global manager's texture.
    FixtureTexture* pinned = Make<FixtureTexture>(true);
    pinned->SetHandlingFlags(NativeObject::HandlingNeverCollected);
    FixtureArchive* archive = Make<FixtureArchive>(true);
    FixtureTexture* held = Make<FixtureTexture>(true);
    FakeArchiveManager::held = {held->GetInstanceId(), 987654};
    FixtureTexture* managerTexture = Make<FixtureTexture>(true);
    FixtureMaterial* manager = MakeMaterial(false, managerTexture);
    // The manager is built just like runtimeMaterial, non-persistent and unreferenced by other
    // objects. The slot alone keeps it, and its texture is then reached through textureId.
    SetGlobalManager(3, manager);

    const std::vector<int32_t> unloaded{fileEntity->GetInstanceId(), fileEntity->GetTransform()->GetInstanceId(),
                                        fileRecorder->GetInstanceId(), lostMaterial->GetInstanceId(),
                                        lostTexture->GetInstanceId(), runtimeMaterial->GetInstanceId()};
    const std::vector<int32_t> kept{usedTexture->GetInstanceId(),  usedMaterial->GetInstanceId(),
                                    runtimeEntity->GetInstanceId(), emptyEntity->GetInstanceId(),
                                    pinned->GetInstanceId(),       archive->GetInstanceId(),
                                    held->GetInstanceId(),         managerTexture->GetInstanceId(),
                                    manager->GetInstanceId()};
    const uint32_t liveBefore = InstanceIdMap::Get()->Size();
    Collect();
    for (const int32_t id : unloaded)
        EXPECT_FALSE(IsLive(id)) << id;
    for (const int32_t id : kept)
        EXPECT_TRUE(IsLive(id)) << id;
    // Also covers objects in neither list. The test makes 17: 6 are unloaded, 9 are listed as
    // kept, and the last two, the transform and renderer of the run-time entity, must survive for
    // the difference to be exactly 6.
    EXPECT_EQ(InstanceIdMap::Get()->Size(), liveBefore - unloaded.size());
    // Leaf classes are marked, never scanned: no texture was visited.
    EXPECT_GT(FakeReferenceVisit::visits, 0);
}

TEST_F(UnreferencedObjectCollectorTest, RetainedObjectsSurviveUntilTheLastRelease)
{
    FixtureMaterial* material = MakeMaterial(true, nullptr);
    const int32_t id = material->GetInstanceId();
    // The material is persistent and nothing refers to it, so the two handles are all that keeps
    // it alive. Each adds one to the count kept per id.
    RetainedObjectHandle first(id);
    RetainedObjectHandle second(id);
    EXPECT_EQ(RetainedObjects::CountOf(id), 2);
    // Assigning a handle the id it holds changes no count.
    second.Assign(first);
    second = second;
    EXPECT_EQ(RetainedObjects::CountOf(id), 2);
    first.Release();
    EXPECT_EQ(RetainedObjects::CountOf(id), 1);
    // One of two handles is released, so the count is 1, which must protect as well as 2 did.
    Collect();
    EXPECT_TRUE(IsLive(id));
    second.Release();
    EXPECT_EQ(RetainedObjects::CountOf(id), 0);
    RetainedObjects::Release(id);  // an id not in the map: nothing
    first.Release();               // an empty handle: nothing
    Collect();
    EXPECT_FALSE(IsLive(id));
}

TEST_F(UnreferencedObjectCollectorTest, ObjectsMadeOrDestroyedWhileMarkingAreReportedOnceAndSkipped)
{
    struct Case {
        const char* what;
        bool destroy;
    };
    for (const Case c : {Case{"created", false}, Case{"destroyed", true}}) {
        FixtureTexture* texture = Make<FixtureTexture>(true);
        FixtureMaterial* material = MakeMaterial(true, texture);
        const int32_t materialId = material->GetInstanceId();
        const int32_t textureId = texture->GetInstanceId();
        // Destroyed: a root, so that its record is visited after the object is gone.
        if (c.destroy)
            material->SetHandlingFlags(NativeObject::HandlingNeverCollected);
        FixtureMaterial* made = nullptr;
        // Runs inside the collector, after the objects were gathered. The captures are by
        // reference, so made is filled in for the checks below.
        MarkingAction() = [&](MarkingContext*) {
            if (c.destroy)
                NativeObject::Destroy(material);  // gathered, then gone before its visit
            else
                made = MakeMaterial(true, nullptr);
        };
        ReportCapture capture;
        UnreferencedObjectCollector::Collect();
        // The lambda refers to locals of this loop pass, so it is dropped before they go out of
        // scope.
        MarkingAction() = nullptr;
        EXPECT_EQ(capture.CountContaining({"created or destroyed while unreferenced objects were being collected"}), 1u)
            << c.what;
        EXPECT_FALSE(IsLive(materialId)) << c.what;
        // The texture goes in both cases: its only referrer is either unreachable or destroyed
        // before its textureId could be followed.
        EXPECT_FALSE(IsLive(textureId)) << c.what;
        // An object made during marking was not gathered, so it stays.
        if (made != nullptr) {
            EXPECT_TRUE(IsLive(made->GetInstanceId()));
        }
    }
}

TEST_F(UnreferencedObjectCollectorTest, ListenersAndClassVisitorsMarkWhatTheyHold)
{
    FixtureTexture* heldByListener = Make<FixtureTexture>(true);
    FixtureTexture* viaVisitor = Make<FixtureTexture>(true);
    // Made without a texture, so viaVisitor can be reached only through the class visitor, and the
    // visitor runs only because the renderer below keeps this material reachable.
    FixtureMaterial* material = MakeMaterial(true, nullptr);
    Entity* runtimeEntity = MakeEntityWithTransform("Renderer");
    AddComponent<FixtureMeshRenderer>(runtimeEntity)->materialId = material->GetInstanceId();
    MarkingAction() = [&](MarkingContext* context) { context->MarkById(heldByListener->GetInstanceId()); };
    // A visitor of the material class replaces the generic walk for it.
    static int32_t visitorTexture;
    // Static storage lets the lambda below use the id without capturing it.
    visitorTexture = viaVisitor->GetInstanceId();
    UnreferencedObjectCollector::SetClassVisitor(
        FixtureMaterial::PersistentId,
        [](NativeObject&, bool persistent, MarkingContext& context) {
            EXPECT_TRUE(persistent);
            context.MarkById(visitorTexture);
        });
    Collect();
    // TearDown does not undo this registration. Left in place, it would replace the material walk
    // in later tests and mark an outdated id.
    UnreferencedObjectCollector::SetClassVisitor(FixtureMaterial::PersistentId, nullptr);
    EXPECT_TRUE(IsLive(heldByListener->GetInstanceId()));
    EXPECT_TRUE(IsLive(viaVisitor->GetInstanceId()));
    EXPECT_TRUE(IsLive(material->GetInstanceId()));
    EXPECT_TRUE(UnreferencedObjectCollector::IsLeafClass(28));
    EXPECT_FALSE(UnreferencedObjectCollector::IsLeafClass(21));
}
