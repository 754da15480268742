// The off-mesh link component: when it builds its mesh link, what rebuilds it, what reaches
// the mesh at once, its stored form, and the frame's hand-over of rebuilt links to the agents
// crossing them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/navigation/off_mesh_link.h"
#include "tests/modules/navigation/nav_manager_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Link data of version 2, whose area had its former name.
struct StoredFormerAreaLink {
    uint32_t area = 0;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The version goes with the field name: a reader that sees this version has to look for
        // the area under its former name.
        visitor.Version(OffMeshLink::FormerAreaNameVersion);
        visitor.UInt32(OffMeshLink::FormerAreaField, area);
    }
};

// Link data of the current version with the area given.
struct StoredCurrentLink {
    uint32_t area = 0;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // Writing the record directly gets an area into the component that SetArea would refuse,
        // such as 40.
        visitor.Version(OffMeshLink::ClassVersion);
        visitor.UInt32(OffMeshLink::AreaField, area);
    }
};

class OffMeshLinkTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        NavManagerTest::SetUp();
        // With the flag off every link rebuilds each frame, which would hide whether a move or a
        // setter caused a rebuild.
        SetGlobalFlag(true);
        // The expected result 1 is the instance id that a later test passes to RemoveInstance.
        ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Floor(1, 0)})), 1);
    }

    static Transform* MakePoint(const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents("end", {"Transform"});
        entity->GetTransform()->SetPosition(position);
        return entity->GetTransform();
    }
    // A registered link component between two new transforms, built.
    OffMeshLink* MakeLink(bool autoUpdate = false, Transform* end = MakePoint(Vector3f(15, 0, 5)))
    {
        Entity* entity = Entity::CreateWithComponents("link", {"Transform"});
        Entity::AddComponentsByName(entity, {"OffMeshLink"});
        auto* link = static_cast<OffMeshLink*>(entity->QueryComponentByTypeRange(OffMeshLink::typeRecord));
        link->SetAutoUpdatePositions(autoUpdate);
        link->SetStartTransform(MakePoint(Vector3f(2, 0, 5)));
        link->SetEndTransform(end);
        // The explicit update is what builds the link when autoUpdate is off, as setting an end
        // then does not even mark it dirty. It comes after both ends are set, since a link with
        // one end is not built.
        link->UpdatePositions();
        return link;
    }
    // Looks the link up afresh on each use, because a rebuild gives the component a new reference
    // and the old one no longer finds anything.
    const NavOffMeshLink* InMesh(const OffMeshLink& link) const
    {
        return manager->GetMesh()->GetOffMeshLinkByRef(link.GetLinkRef());
    }
};

TEST_F(OffMeshLinkTest, ALinkIsBuiltBetweenBothEndsOrNotAtAll)
{
    OffMeshLink* link = MakeLink();
    ASSERT_NE(link->GetLinkRef(), 0u);
    const NavOffMeshLink* built = InMesh(*link);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->ends[0].pos, Vector3f(2, 0, 5));
    EXPECT_EQ(built->ends[1].pos, Vector3f(15, 0, 5));
    EXPECT_EQ(built->owner, link->GetInstanceId());
    EXPECT_EQ(built->direction, 1);
    // The flags are 1 << area, and a new component has area 0, hence 1.
    EXPECT_EQ(built->flags, 1u);
    EXPECT_EQ(link->GetCachedEnd(), Vector3f(15, 0, 5));
    EXPECT_EQ(link->GetEndpointTolerance(), manager->GetParams().agentRadius);
    EXPECT_FALSE(link->IsOccupied());

    OffMeshLink* open = MakeLink(false, nullptr);
    EXPECT_EQ(open->GetLinkRef(), 0u);
    EXPECT_FALSE(open->IsOccupied());

    // Removing the last instance drops every link; the components stay registered.
    manager->RemoveInstance(1);
    EXPECT_EQ(link->GetLinkRef(), 0u);
    EXPECT_NE(link->GetManagerIndex(), -1);
}

TEST_F(OffMeshLinkTest, AreasOutsideTheTableAreRefusedAndAreaOneMakesNoLink)
{
    OffMeshLink* link = MakeLink();
    ASSERT_NE(link->GetLinkRef(), 0u);
    // Changing the area takes effect without UpdatePositions, even with autoUpdate off. Area 1
    // removes the existing link from the mesh, and the change to 3 below builds it again.
    link->SetArea(1);
    EXPECT_EQ(link->GetLinkRef(), 0u);
    EXPECT_EQ(manager->GetMesh()->GetPoolState().liveOffMeshLinks, 0);
    link->SetArea(3);
    ASSERT_NE(link->GetLinkRef(), 0u);
    EXPECT_EQ(InMesh(*link)->flags, 1u << 3);
    EXPECT_EQ(InMesh(*link)->area, 3);

    ReportCapture reports;
    // A refused value leaves both the area and the built link as they were. The capture is cleared
    // for each value so that the count of one belongs to that value alone.
    for (int32_t area : {32, -1, 255}) {
        reports.Clear();
        link->SetArea(area);
        ASSERT_EQ(reports.Count(), 1u) << area;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_EQ(link->GetArea(), 3);
        EXPECT_NE(link->GetLinkRef(), 0u);
    }

    // A stored area beyond the table builds nothing and says so once.
    StoredCurrentLink stored{40};
    StoredForm form;
    StoreListedRecord(form, stored, "OffMeshLink");
    {
        BoundByName reader(form);
        link->TransferByName(reader.transfer);
    }
    EXPECT_EQ(link->GetArea(), 40);
    // Cleared after the load so that just the two updates are counted: the first reports the area,
    // the second stays silent.
    reports.Clear();
    link->UpdatePositions();
    link->UpdatePositions();
    EXPECT_EQ(link->GetLinkRef(), 0u);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(OffMeshLinkTest, MovedEndsRebuildOnlyWhenAskedTo)
{
    OffMeshLink* follows = MakeLink(true);
    const NavPolyRef first = follows->GetLinkRef();
    ASSERT_NE(first, 0u);
    follows->GetStartTransform()->SetPosition(Vector3f(2.3f, 0, 5));
    manager->UpdateOffMeshLinks();
    EXPECT_EQ(follows->GetLinkRef(), first) << "0.3 is within the tolerance of the agent radius";
    // The start is now 1.5 from where the link was built, beyond the tolerance, but moving a
    // transform does not touch the link by itself; UpdateOffMeshLinks finds the change.
    follows->GetStartTransform()->SetPosition(Vector3f(3.5f, 0, 5));
    EXPECT_EQ(follows->GetLinkRef(), first) << "nothing before the frame";
    manager->UpdateOffMeshLinks();
    EXPECT_NE(follows->GetLinkRef(), first);
    EXPECT_EQ(InMesh(*follows)->ends[0].pos, Vector3f(3.5f, 0, 5));

    OffMeshLink* fixed = MakeLink(false);
    const NavPolyRef built = fixed->GetLinkRef();
    // With autoUpdate off a new end neither marks the component dirty nor rebuilds it in the
    // frame. The mesh keeps the end at 15 until UpdatePositions is called.
    fixed->SetEndTransform(MakePoint(Vector3f(18, 0, 5)));
    EXPECT_FALSE(fixed->IsDirty());
    manager->UpdateOffMeshLinks();
    EXPECT_EQ(fixed->GetLinkRef(), built);
    fixed->UpdatePositions();
    EXPECT_EQ(InMesh(*fixed)->ends[1].pos, Vector3f(18, 0, 5));

    // Setting the end that is already the end changes nothing, not even the dirty flag.
    follows->UpdatePositions();
    follows->SetEndTransform(follows->GetEndTransform());
    EXPECT_FALSE(follows->IsDirty());

    // While the world does not play, every link rebuilds each frame.
    SetGlobalFlag(false);
    // This link is clean, has not moved and does not follow its ends, so only the cleared flag can
    // explain a new reference.
    const NavPolyRef before = fixed->GetLinkRef();
    manager->UpdateOffMeshLinks();
    EXPECT_NE(fixed->GetLinkRef(), before);
}

TEST_F(OffMeshLinkTest, ActivationAndCostReachTheMeshAtOnce)
{
    OffMeshLink* link = MakeLink();
    // Deactivating keeps the link in the mesh under the same reference and clears its flags, so
    // the filter finds no bit to accept. Activating restores 1 << area.
    link->SetActivated(false);
    EXPECT_EQ(InMesh(*link)->flags, 0u);
    EXPECT_FALSE(manager->GetMesh()->PassesFilter(link->GetLinkRef(), filter));
    link->SetActivated(true);
    EXPECT_EQ(InMesh(*link)->flags, 1u);

    filter.areaCost[0] = 3.0f;
    // A cost of 7 replaces the area's 3 for this link, while a negative one means no override.
    // Both are read back without a rebuild in between.
    link->SetCostOverride(7.0f);
    EXPECT_EQ(manager->GetMesh()->GetAreaCost(link->GetLinkRef(), filter), 7.0f);
    link->SetCostOverride(-1.0f);
    EXPECT_EQ(manager->GetMesh()->GetAreaCost(link->GetLinkRef(), filter), 3.0f) << "the area cost applies";

    // The component keeps its switch for the next rebuild.
    link->SetActivated(false);
    link->UpdatePositions();
    EXPECT_EQ(InMesh(*link)->flags, 0u);
}

TEST_F(OffMeshLinkTest, TheStoredFormKeepsTheAreaUnderItsFormerNameInVersionTwo)
{
    OffMeshLink* link = MakeLink();
    StoredFormerAreaLink stored{5};
    StoredForm form;
    StoreListedRecord(form, stored, "OffMeshLink");
    BoundByName reader(form);
    link->TransferByName(reader.transfer);
    EXPECT_EQ(link->GetArea(), 5);

    // Values that differ from those a fresh link has, and from the 5 just loaded, so that the copy
    // can have them only from the written bytes.
    link->SetArea(6);
    link->SetCostOverride(2.5f);
    link->SetBiDirectional(false);
    BoundWriter writer(FieldList::CopyingBetweenObjects);
    link->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    OffMeshLink* copy = MakeLink();
    {
        BoundReader copyReader(bytes, FieldList::CopyingBetweenObjects);
        copy->TransferRead(copyReader.transfer);
        // The reader must end exactly where the writer did, which catches a field that one side
        // handles and the other does not.
        EXPECT_EQ(copyReader.End(), bytes.size());
    }
    EXPECT_EQ(copy->GetArea(), 6);
    EXPECT_EQ(copy->GetCostOverride(), 2.5f);
    EXPECT_FALSE(copy->GetBiDirectional());
    // The copy was made with a start transform of its own, so equality shows that the reference
    // was replaced and points to the same object, not to a duplicate.
    EXPECT_EQ(copy->GetStartTransform(), link->GetStartTransform());
}

TEST_F(OffMeshLinkTest, AnAgentCrossingARebuiltLinkGetsTheNewReference)
{
    OffMeshLink* link = MakeLink(true);
    NavAgent* agent = MakeAgent(Vector3f(2, 0, 5));
    ASSERT_TRUE(agent->IsOnNavMesh());
    // The reference is set by hand, which puts the agent on the link without a path or any
    // movement.
    agent->SetCurrentOffMeshLinkRef(link->GetLinkRef());
    const NavPolyRef old = link->GetLinkRef();
    link->GetEndTransform()->SetPosition(Vector3f(17, 0, 5));

    DynamicArray<NavAgentOnLink> onLinks(LabelTempThread);
    manager->CollectAgentsOnLinks(onLinks);
    ASSERT_EQ(onLinks.Size(), 1u);
    // The owner's instance id is what ties the agent to the component: it stays the same through a
    // rebuild, whereas the link reference changes.
    EXPECT_EQ(onLinks[0].ownerInstanceId, link->GetInstanceId());
    // One Update both rebuilds the link, whose end moved by 2, and passes the new reference to the
    // agent. Without that the agent would hold a reference that no longer resolves.
    manager->Update();
    EXPECT_NE(link->GetLinkRef(), old);
    EXPECT_EQ(agent->GetCurrentOffMeshLinkRef(), link->GetLinkRef());
}

TEST_F(OffMeshLinkTest, RemovingALinkComponentRemovesItsLinkAndMovesTheLastIntoItsPlace)
{
    OffMeshLink* first = MakeLink();
    OffMeshLink* second = MakeLink();
    OffMeshLink* third = MakeLink();
    // Kept before disabling, because the component's own reference is 0 afterwards and the mesh
    // could not be asked about the old one.
    const NavPolyRef ref = first->GetLinkRef();
    first->SetEnabled(false);
    EXPECT_EQ(first->GetLinkRef(), 0u);
    EXPECT_EQ(manager->GetMesh()->GetOffMeshLinkByRef(ref), nullptr);
    EXPECT_EQ(first->GetManagerIndex(), -1);
    EXPECT_EQ(manager->GetOffMeshLinkCount(), 2);
    // The last component moves from index 2 into the freed index 0, and the one at 1 stays. An
    // index is therefore valid only until the next removal, and the order of registration is not
    // kept.
    EXPECT_EQ(third->GetManagerIndex(), 0);
    EXPECT_EQ(manager->GetOffMeshLink(0), third);
    EXPECT_EQ(second->GetManagerIndex(), 1);
}

}  // namespace
