/*
 * Checks the visitor that InstallUnreferencedObjectVisit places in the global slots, first by
 * calling the slots directly and then through a whole collection. Both routes end in Referrer's
 * TransferRemap, which hands its two ids to the context it is given. The fixture starts the engine
 * up to the finalised type registry, then installs the slots, and undoes both after each test.
 */
#include "serialize/unreferenced_object_visit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/unreferenced_object_collector.h"
#include "serialize/remap_transfer.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// An object whose remap transfer lists two references, and records the options it ran with.
class Referrer : public NativeObject {
public:
    static inline TypeRecord typeRecord{};
    // Static, so it holds the flags of the latest transfer by any Referrer and is not reset
    // between tests; compare it only after a visit in the same test.
    static inline uint32_t flagsSeen = 0;
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Referrer(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
    void TransferRemap(RemapTransfer& context) override
    {
        flagsSeen = context.Flags();
        context.TransferObjectRef(references[0]);
        context.TransferObjectRef(references[1]);
    }
    int32_t references[2] = {0, 0};
};

class UnreferencedObjectVisitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.coreClasses = false;
        options.registerClasses = [] {
            RegisterRecord(Referrer::typeRecord, &NativeObject::typeRecord, "Referrer", 340, &ConstructObject<Referrer>,
                           0, 0, sizeof(Referrer));
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        InstallUnreferencedObjectVisit();
    }
    void TearDown() override
    {
        // The slots are global and outlive the fixture, so they are emptied here to keep this
        // visitor from leaking into later tests.
        GetObjectReferenceVisitSlots() = ObjectReferenceVisitSlots{};
        startup.Stop();
    }
    static Referrer* Make(bool persistent)
    {
        Referrer* object =
            static_cast<Referrer*>(ProduceObject(&Referrer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        object->SetPersistent(persistent);
        return object;
    }
    // Looks up by id rather than pointer, so it can be asked about an object that is already
    // destroyed.
    static bool IsLive(int32_t id) { return InstanceIdMap::Get()->Find(id) != nullptr; }

    EngineTestStartup startup;
};

}  // namespace

TEST_F(UnreferencedObjectVisitTest, TheVisitorHandsOnEveryReferenceOfTheRemapTransfer)
{
    Referrer* object = Make(false);
    object->references[0] = 42;
    object->references[1] = -8;
    std::vector<int32_t> seen;
    const ObjectReferenceVisitSlots& slots = GetObjectReferenceVisitSlots();
    // The lambda captures nothing; the vector reaches it through the data pointer, so it must
    // outlive the visit.
    void* visitor = slots.Begin([](int32_t id, void* data) { static_cast<std::vector<int32_t>*>(data)->push_back(id); },
                                &seen);
    slots.Visit(visitor, *object);
    slots.End(visitor);
    EXPECT_EQ(seen, (std::vector<int32_t>{42, -8}));
    EXPECT_EQ(Referrer::flagsSeen, UnreferencedVisitTransferOptions);
    // Only observed: the references keep their ids.
    EXPECT_EQ(object->references[0], 42);
}

TEST_F(UnreferencedObjectVisitTest, TheCollectionFollowsReferencesThroughTheRemapTransfer)
{
    // A root (never collected) refers to a persistent object, which refers to another; a
    // third persistent object is referred to by nothing.
    Referrer* root = Make(false);
    root->SetHandlingFlags(NativeObject::HandlingNeverCollected);
    Referrer* middle = Make(true);
    Referrer* end = Make(true);
    Referrer* lost = Make(true);
    root->references[0] = middle->GetInstanceId();
    // The root uses slot 0 and this link slot 1, so the end survives only if both slots are
    // followed.
    middle->references[1] = end->GetInstanceId();
    // A reference keeps its target, not its holder: this one does not save the lost object.
    lost->references[0] = end->GetInstanceId();
    // Copied before the collection, as the pointer must not be read once the object is gone.
    const int32_t lostId = lost->GetInstanceId();
    {
        ReportCapture quiet;
        UnreferencedObjectCollector::Collect();
    }
    EXPECT_TRUE(IsLive(root->GetInstanceId()));
    EXPECT_TRUE(IsLive(middle->GetInstanceId()));
    EXPECT_TRUE(IsLive(end->GetInstanceId()));
    EXPECT_FALSE(IsLive(lostId));
}
