/*
 * Runs RigBuilder::Build on small transform hierarchies and checks the definition it leaves in the
 * RigAsset. The humanoid solver is replaced for each test: SetUp saves the solver slots and
 * installs stubs that count their calls, and TearDown puts the saved slots back. An empty string
 * from Build means success; otherwise it is a message that names the entity passed in, and the rig
 * gets no definition. One test also stores built rigs, reads them back natively and by name, and
 * compares the definitions field by field.
 */
#include "modules/animation/rig/rig_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "serialize/blob/blob_allocation.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// How often each stub ran since SetUp, so that a test can tell a build that was refused early from
// one that reached the solver.
struct SolverCalls {
    int descriptions = 0;
    int bodyAxes = 0;
    int colliders = 0;
};
// Global because the stubs capture nothing and have no other way to report. The tests of this
// program share it, hence the reset in SetUp.
SolverCalls calls;

// A description as the solver makes it: its skeleton and pose, one default collider each.
HumanoidDescription* FakeDescription(const Skeleton& skeleton, const SkeletonPose& pose, uint32_t, uint32_t colliders,
                                     BlobAllocator& allocator)
{
    ++calls.descriptions;
    // Constructed in place in the allocator's memory. Its offset pointers count from their own
    // address, so a description built elsewhere and copied over byte by byte would point to the
    // wrong places.
    auto* description = new (allocator.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    description->skeleton.Set(&skeleton);
    description->skeletonPose.Set(&pose);
    // The array arrives as zeroed bytes, and the loop below then gives each collider its default
    // values by constructing it. If no array was made, or the count is 0, the loop does nothing.
    auto* records = static_cast<HumanCollider*>(
        OffsetPtrArray::AllocateZeroed(RefOf(description->colliders, &allocator), colliders, sizeof(HumanCollider), 16));
    for (uint32_t index = 0; records != nullptr && index < colliders; ++index)
        new (&records[index]) HumanCollider();
    return description;
}

// The unnamed namespace keeps this function apart from one of the same name in another test
// source.
EngineTestLibrary RigTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] { RigAsset::RegisterClass(); };
    library.registerTransfers = [] { RigAsset::RegisterTransfers(); };
    return library;
}

// Each test gets a running engine, stubbed solver slots, zeroed counters and an empty rig. The
// slots are shared by the whole program, so a class derived from this one has to keep the pairing
// of SetUp and TearDown.
class RigBuilderTest : public AssetTest {
protected:
    void SetUp() override
    {
        StartWith(RigTestLibrary());
        // Saved after StartWith, so the copy includes whatever the start-up has put into the
        // slots.
        saved = GetHumanoidSolverSlots();
        calls = SolverCalls{};
        HumanoidSolverSlots& slots = GetHumanoidSolverSlots();
        slots.createDescription = &FakeDescription;
        slots.setupBodyAxes = [](HumanoidDescription&, const SkeletonPose&) { ++calls.bodyAxes; };
        slots.setupColliders = [](HumanoidDescription&, const SkeletonPose&) { ++calls.colliders; };
        rig = Make<RigAsset>();
    }
    void TearDown() override
    {
        // Put back before the base class shuts the engine down, so the shutdown meets the slots as
        // the start-up left them and no stub stays behind for the next test.
        GetHumanoidSolverSlots() = saved;
        AssetTest::TearDown();
    }

    // Makes an entity with a Transform, puts it below the parent unless that is null, and files it
    // by name for later lookup. A repeated name replaces the earlier entry in the map, but both
    // transforms exist.
    Transform* MakeTransform(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        transforms[name] = entity->GetTransform();
        return entity->GetTransform();
    }

    // The six-node generic rig: root / body / hips / {legs, spine / head}.
    Transform* SixNodes()
    {
        Transform* root = MakeTransform("root", nullptr);
        Transform* body = MakeTransform("body", root);
        Transform* hips = MakeTransform("hips", body);
        // Attached before the spine, so the legs become node 3, after root 0, body 1 and hips 2,
        // and the tests use that index. The offset of -1 tells their pose from the default one.
        MakeTransform("legs", hips)->SetLocalPosition(Vector3f(0.0f, -1.0f, 0.0f));
        // The inner call runs first, so the spine exists before the head is hung below it.
        MakeTransform("head", MakeTransform("spine", hips));
        return root;
    }

    // root / Hips and one transform per required body bone below its nearest required
    // ancestor, each named after its bone and mapped to it.
    std::pair<Transform*, RigSetup> SmallHumanoid()
    {
        Transform* root = MakeTransform("root", nullptr);
        RigSetup setup;
        std::map<int32_t, Transform*> boneTransforms;
        for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone) {
            if (!HumanIndex::IsRequired(bone))
                continue;
            int32_t parent = HumanIndex::Parent(bone);
            // Required bones can have ancestors that are not required and so get no transform. The
            // walk passes over them, and a bone with no required ancestor ends at -1 and hangs
            // below the root.
            while (parent != -1 && !HumanIndex::IsRequired(parent))
                parent = HumanIndex::Parent(parent);
            const CoreString name = HumanIndex::BoneName(bone);
            // This needs each parent to have a lower index than its child. Otherwise operator[]
            // would insert a null entry for the parent, and the bone would start a hierarchy of
            // its own.
            boneTransforms[bone] = MakeTransform(name.c_str(), parent == -1 ? root : boneTransforms[parent]);
            RigSetupBone entry;
            entry.humanName = name;
            entry.boneName = name;
            setup.bones.push_back(entry);
        }
        return {root, setup};
    }

    // The slots as SetUp found them, held for TearDown.
    HumanoidSolverSlots saved;
    RigAsset* rig = nullptr;
    std::map<std::string, Transform*> transforms;
};

TEST_F(RigBuilderTest, AGenericRigTakesEveryTransformAndItsRootMotionChain)
{
    Transform* root = SixNodes();
    RigSetup setup;
    // Names the transform that drives root motion, not the top of the hierarchy. The chain checked
    // below runs from the top down to this one.
    setup.rootName = "legs";
    setup.rootRotation = {0.0f, 0.6f, 0.0f, 0.8f};
    const CoreString error = RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Generic, 0);
    ASSERT_TRUE(error.empty()) << error;
    const RigDefinition& definition = *rig->GetDefinition();
    const Skeleton& skeleton = *definition.skeleton;
    ASSERT_EQ(skeleton.NodeCount(), 6u);
    // Node ids are the CRC of the path below the root, and the CRC-32 of an empty string is 0.
    EXPECT_EQ(skeleton.NodeId(0), 0u) << "the root's path is empty";
    EXPECT_EQ(definition.values[0], 0u);
    ASSERT_EQ(definition.values.Size(), 6u);
    for (uint32_t node = 1; node < 6; ++node) {
        const char* path = rig->GetNameTable().Find(skeleton.NodeId(node));
        ASSERT_NE(path, nullptr) << node;
        const char* slash = std::strrchr(path, '/');
        // The node id hashes the whole path, but values holds the hash of the last part alone: for
        // "body/hips/legs" that is the hash of "legs". A path without a slash, such as "body", is
        // hashed as it is.
        EXPECT_EQ(definition.values[node], Crc32OfCString(slash != nullptr ? slash + 1 : path)) << path;
        // Parents come before their children, so a single pass in index order meets a parent
        // before its children need it.
        EXPECT_LT(skeleton.nodes[node].parentIndex, int32_t(node));
    }
    EXPECT_EQ(skeleton.NodeId(3), Crc32OfCString("body/hips/legs"));

    EXPECT_EQ(definition.rootIndex, 3);
    EXPECT_EQ(definition.rigTransform.rotation.y, 0.6f);
    ASSERT_FALSE(definition.rootSkeleton.IsNull());
    const Skeleton& chain = *definition.rootSkeleton;
    ASSERT_EQ(chain.NodeCount(), 4u) << "root, body, hips, legs";
    // The chain has no branches: node 0 has parent -1, node 1 has parent 0, and so on. The spine
    // and head are left out because they do not lie on the way to the legs.
    for (uint32_t node = 0; node < 4; ++node)
        EXPECT_EQ(chain.nodes[node].parentIndex, int32_t(node) - 1);
    EXPECT_EQ(chain.NodeId(3), skeleton.NodeId(3));
    ASSERT_EQ(definition.rootToRig.Size(), 4u);
    // Maps chain nodes to rig nodes. The numbers agree here because the chain happens to be the
    // first four nodes of the rig.
    EXPECT_EQ(definition.rootToRig[3], 3);
    ASSERT_FALSE(definition.rootPose.IsNull());
    ASSERT_EQ(definition.rootPose->Count(), 4u) << "the chain's pose";
    EXPECT_EQ((*definition.rootPose)[3].position.y, -1.0f) << "the legs' reference pose";
    // A generic rig may have no human description or an unused one, and either will do. The null
    // test comes first.
    EXPECT_TRUE(definition.human.IsNull() || !definition.IsHumanoid());

    // Without a setup skeleton the reference pose is the current one.
    EXPECT_EQ((*definition.defaultPose)[3].position.y, -1.0f);
    EXPECT_EQ((*definition.alternatePose)[3].position.y, -1.0f);
}

TEST_F(RigBuilderTest, TheSetupSkeletonPlacesTheReferencePose)
{
    Transform* root = SixNodes();
    RigSetup setup;
    RigSetupSkeletonBone first;
    first.name = "anything";
    first.position = {5.0f, 0.0f, 0.0f, 0.0f};
    RigSetupSkeletonBone legs;
    legs.name = "legs";
    legs.scale = {2.0f, 2.0f, 2.0f, 0.0f};
    // The order matters: the entry that stands first goes to node 0, so "anything" takes the root
    // although no transform has that name.
    setup.skeleton = {first, legs};
    ASSERT_TRUE(RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Generic, 0).empty());
    const RigDefinition& definition = *rig->GetDefinition();
    EXPECT_EQ((*definition.defaultPose)[0].position.x, 5.0f) << "node 0 takes the first bone whatever its name";
    // The second entry is matched by its name and so lands on node 3.
    EXPECT_EQ((*definition.defaultPose)[3].scale.x, 2.0f);
    // The two poses have different sources: the default pose takes the scale of 2 from the setup,
    // the alternate pose the scale of 1 from the transform itself.
    EXPECT_EQ((*definition.alternatePose)[3].scale.x, 1.0f) << "the current pose is kept beside it";
    EXPECT_EQ(definition.rootIndex, -1) << "no root name, no root motion";
    EXPECT_TRUE(definition.rootSkeleton.IsNull() || definition.rootSkeleton->NodeCount() == 0);
}

TEST_F(RigBuilderTest, AHumanoidWithoutFingersHasNoHands)
{
    auto [root, setup] = SmallHumanoid();
    // Entry 6 of the tuning has to arrive as the description's sideOffset, checked below. A float
    // holds 0.25 exactly, so the values can be compared without a tolerance.
    setup.tuning[6] = 0.25f;
    const CoreString error = RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Humanoid,
                                               RigBuilder::FilterByNameOption);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_TRUE(rig->IsHuman());
    const RigDefinition& definition = *rig->GetDefinition();
    const HumanoidDescription& human = *definition.human;
    // One build must ask the solver once for each step: to make the description, then to set up
    // its axes and its colliders.
    EXPECT_EQ(calls.descriptions, 1);
    EXPECT_EQ(calls.bodyAxes, 1);
    EXPECT_EQ(calls.colliders, 1);
    // No finger is mapped, so neither flag may be set, and the first finger bone has no node.
    EXPECT_FALSE(human.flagA);
    EXPECT_FALSE(human.flagB);
    EXPECT_EQ(rig->BoneToNode(HumanIndex::FirstHandBone), -1);
    EXPECT_EQ(human.sideOffset, 0.25f);

    const Skeleton& humanSkeleton = *human.skeleton;
    int32_t required = 0;
    for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone)
        required += HumanIndex::IsRequired(bone) ? 1 : 0;
    EXPECT_EQ(humanSkeleton.NodeCount(), uint32_t(required + 1)) << "the mapped bones and the hips' parent";
    // One fewer than the nodes: the hips' parent is taken along to hold the hips but gets no axes.
    // With 15 required bones that makes 16 nodes and 15 axes records.
    EXPECT_EQ(humanSkeleton.axes.Size(), uint32_t(required));
    EXPECT_EQ(humanSkeleton.NodeId(0), 0u) << "the hips' parent is the root";
    EXPECT_EQ(definition.humanToRig[0], 0);
    const int32_t hips = human.boneIndex[HumanTables::Hips];
    // Stops the test at -1, which the cast below would turn into a huge index, and at 0, which is
    // the node of the hips' parent.
    ASSERT_GT(hips, 0);
    EXPECT_EQ(humanSkeleton.nodes[uint32_t(hips)].parentIndex, 0);
    EXPECT_EQ(definition.rootIndex, -1);
}

TEST_F(RigBuilderTest, AHumanoidWithoutTheSolverIsRefusedAndGenericRigsStillBuild)
{
    // Empty slots stand for a program without the humanoid solver. TearDown still restores the
    // saved ones, not the stubs.
    GetHumanoidSolverSlots() = HumanoidSolverSlots{};
    auto [root, setup] = SmallHumanoid();
    ReportCapture capture;
    const CoreString error = RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Humanoid, 0);
    EXPECT_NE(error.find("root"), CoreString::npos) << "the message names the root entity";
    // Read before the generic build below, so the one report belongs to the refused humanoid.
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_FALSE(rig->HasDefinition() && rig->IsHuman());
    EXPECT_EQ(rig->GetDefinitionSize(), 0u) << "the rig is left as it was";
    // The setup still carries its human mapping. A generic build must accept it and needs no
    // solver.
    EXPECT_TRUE(RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Generic, 0).empty());
    EXPECT_TRUE(rig->HasDefinition());
}

TEST_F(RigBuilderTest, ValidationFailuresNameTheRootEntity)
{
    RigSetup setup;
    Transform* root = SixNodes();
    // The setup maps no bones at all, so the check of the required ones fails. The count of 0
    // below shows that this happens before the solver is asked for anything.
    const CoreString missing = RigBuilder::Build(*rig, *root->GetEntity(), setup, RigKind::Humanoid, 0);
    EXPECT_NE(missing.find("root"), CoreString::npos);
    EXPECT_FALSE(missing.empty()) << "a required bone is not mapped";
    EXPECT_EQ(calls.descriptions, 0);
    const CoreString notRoot =
        RigBuilder::Build(*rig, *transforms["hips"]->GetEntity(), RigSetup{}, RigKind::Generic, 0);
    // The hips have a parent, so they cannot be the top of a rig. The message names the entity
    // that was passed in, not the real root above it.
    EXPECT_NE(notRoot.find("hips"), CoreString::npos);
    EXPECT_FALSE(rig->HasDefinition());
}

// The stored lanes of a transform (a float3's fourth lane is not stored).
std::vector<float> Lanes(const TrsTransform& transform)
{
    // Position, rotation and scale follow each other in one vector, so a single EXPECT_EQ compares
    // ten floats exactly. No tolerance is needed, as storing a float must not change it.
    return {transform.position.x, transform.position.y, transform.position.z, transform.rotation.x,
            transform.rotation.y, transform.rotation.z, transform.rotation.w, transform.scale.x,
            transform.scale.y, transform.scale.z};
}

// Every field of two definitions, the arrays element by element; what is null on one side
// must be null or empty on the other.
void ExpectSameSkeleton(const OffsetPtr<Skeleton>& read, const OffsetPtr<Skeleton>& built, const char* what)
{
    SCOPED_TRACE(what);
    // A null skeleton counts as one without nodes, so null on one side matches empty on the other.
    const uint32_t count = built.IsNull() ? 0 : built->NodeCount();
    // Keeps the loop from reading past a shorter skeleton. ASSERT leaves this helper alone, so the
    // caller goes on to compare the other fields.
    ASSERT_EQ(read.IsNull() ? 0 : read->NodeCount(), count);
    for (uint32_t node = 0; node < count; ++node) {
        EXPECT_EQ(read->nodes[node].parentIndex, built->nodes[node].parentIndex) << node;
        EXPECT_EQ(read->nodes[node].axesIndex, built->nodes[node].axesIndex) << node;
        EXPECT_EQ(read->NodeId(node), built->NodeId(node)) << node;
    }
    // Compares just the number of axes records, with null counted as 0.
    EXPECT_EQ(read.IsNull() ? 0 : read->axes.Size(), built.IsNull() ? 0 : built->axes.Size());
}
void ExpectSamePose(const OffsetPtr<SkeletonPose>& read, const OffsetPtr<SkeletonPose>& built, const char* what)
{
    SCOPED_TRACE(what);
    // Null and empty poses count as equal here too, and the loop relies on both sides having this
    // many transforms.
    const uint32_t count = built.IsNull() ? 0 : built->Count();
    ASSERT_EQ(read.IsNull() ? 0 : read->Count(), count);
    for (uint32_t node = 0; node < count; ++node)
        EXPECT_EQ(Lanes((*read)[node]), Lanes((*built)[node])) << node;
}
template <class E>
std::vector<E> Elements(const BlobArray<E>& array)
{
    // Copied into a vector so that one EXPECT_EQ checks both length and elements, and a failure
    // prints them. An empty array gives an empty vector.
    return std::vector<E>(array.begin(), array.end());
}
// Takes in whether the rigs are humanoid but not the human description itself, so it suits generic
// rigs.
void ExpectSameDefinition(const RigDefinition& read, const RigDefinition& built)
{
    ExpectSameSkeleton(read.skeleton, built.skeleton, "skeleton");
    ExpectSamePose(read.defaultPose, built.defaultPose, "defaultPose");
    ExpectSamePose(read.alternatePose, built.alternatePose, "alternatePose");
    EXPECT_EQ(Elements(read.values), Elements(built.values));
    EXPECT_EQ(read.IsHumanoid(), built.IsHumanoid());
    EXPECT_EQ(Elements(read.humanToRig), Elements(built.humanToRig));
    EXPECT_EQ(Elements(read.rigToHuman), Elements(built.rigToHuman));
    EXPECT_EQ(read.rootIndex, built.rootIndex);
    EXPECT_EQ(Lanes(read.rigTransform), Lanes(built.rigTransform));
    ExpectSameSkeleton(read.rootSkeleton, built.rootSkeleton, "rootSkeleton");
    ExpectSamePose(read.rootPose, built.rootPose, "rootPose");
    EXPECT_EQ(Elements(read.rootToRig), Elements(built.rootToRig));
}

// A generic rig as the sample writer stores it, with and without a root-motion chain: written,
// read back natively and by name, it keeps every field of its definition and its name table.
TEST_F(RigBuilderTest, AGenericRigReadsBackWithEveryFieldOfItsDefinition)
{
    Transform* root = SixNodes();
    // An empty name means no root motion, which leaves rootIndex at -1 and the root skeleton null
    // or empty. Both states have to survive storing.
    for (const char* rootName : {"legs", ""}) {
        SCOPED_TRACE(*rootName != 0 ? "with a root-motion chain" : "without one");
        RigSetup setup;
        setup.rootName = rootName;
        setup.rootRotation = {0.0f, 0.6f, 0.0f, 0.8f};
        RigAsset* built = Make<RigAsset>();
        ASSERT_TRUE(RigBuilder::Build(*built, *root->GetEntity(), setup, RigKind::Generic, 0).empty());
        // The rig is stored twice: here with its type tree for the read by name, and below as
        // plain bytes for the native read.
        StoredForm stored;
        StoreObject(stored, *built);
        BoundWriter writer;
        built->TransferWrite(writer.transfer);
        const std::vector<uint8_t> bytes = writer.Complete();

        RigAsset* native = Make<RigAsset>();
        RigAsset* byName = Make<RigAsset>();
        {
            // Covers both reads, so a definition dropped with a report fails here, even before the
            // fields are compared.
            ReportCapture reports;
            BoundReader reader(bytes);
            native->TransferRead(reader.transfer);
            EXPECT_FALSE(reader.transfer.Failed());
            // A native read has no field names to go by, so stopping short of the end, or past it,
            // would mean that reader and writer disagree about the layout.
            EXPECT_EQ(reader.End(), bytes.size());
            BoundByName named(stored);
            byName->TransferByName(named.transfer);
            EXPECT_EQ(reports.Count(), 0u) << "neither read is refused";
        }
        for (RigAsset* read : {native, byName}) {
            SCOPED_TRACE(read == native ? "native" : "by name");
            ASSERT_TRUE(read->HasDefinition());
            ExpectSameDefinition(*read->GetDefinition(), *built->GetDefinition());
            // The root-motion node must be there exactly when the setup named one: true for
            // "legs", false for the empty name.
            EXPECT_EQ(read->HasRootMotionNode(), *rootName != 0);
            EXPECT_EQ(read->GetNameTable().Size(), built->GetNameTable().Size());
            EXPECT_STREQ(read->GetNameTable().Find(Crc32OfCString("body/hips/legs")), "body/hips/legs");
        }
    }
}

}  // namespace
