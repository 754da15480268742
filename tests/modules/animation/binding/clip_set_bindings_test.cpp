/*
 * Builds small clip sets by hand, binds them to a hierarchy of four transforms and checks which
 * targets are found, which defaults are stored and what a write changes. Values travel by index:
 * bindings of one value type count up among themselves, and the tests put numbers at those indices
 * before asking for a write. The sets live in a bump allocator, the bindings in a recording
 * allocator that shows what is still held. The fixture's bindings member holds one result at a
 * time, so a test that binds again must first destroy the previous one. The later tests add a rig,
 * whose nodes decide which transforms are bound.
 */
#include "modules/animation/binding/clip_set_bindings.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "graphics/mesh/mesh.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"

namespace {

using namespace TransformAttribute;
using BlobTest::BumpAllocator;

// root / a / b and root / c; a at (1, 2, 3), b scaled 1, c at the origin.
class ClipSetBindingsTest : public ::testing::Test {
protected:
    // Only a is moved. The others keep their creation values of position 0, identity rotation and
    // scale 1, which the tests count on as the current pose.
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        root = Make("root", nullptr);
        a = Make("a", root);
        b = Make("b", a);
        c = Make("c", root);
        a->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    }
    void TearDown() override
    {
        // The bindings go first, while the engine and the bound transforms still exist. The member
        // is null here when a test made no bindings or cleared it itself.
        ClipSetBindings::Destroy(bindings, allocator);
        startup.Stop();
    }

    // A null parent leaves the new transform as the root of its own hierarchy.
    static Transform* Make(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return entity->GetTransform();
    }

    // A set of the given transform bindings (the first varying ones) with their constants,
    // and one float binding; its layout lists the float, then the transforms.
    ClipSet* MakeSet(std::vector<ClipSetTransformBinding> transforms, uint32_t varying, std::vector<float> constants)
    {
        // The set and its arrays are placed in the fixture's bump allocator, so no test frees them
        // and they stay valid as long as the bindings made from them.
        auto* set = new (parts.Allocate(sizeof(ClipSet), 16)) ClipSet{};
        set->transformCount = uint32_t(transforms.size());
        set->varyingTransformCount = varying;
        // The spare element keeps the request above zero bytes for an empty list; the counts, not
        // the allocation, say how many entries are valid.
        set->transformBindings = static_cast<ClipSetTransformBinding*>(
            parts.Allocate(sizeof(ClipSetTransformBinding) * (transforms.size() + 1), 4));
        std::copy(transforms.begin(), transforms.end(), set->transformBindings);
        set->constantValueCount = uint32_t(constants.size());
        set->constantValues = static_cast<float*>(parts.Allocate(sizeof(float) * (constants.size() + 1), 4));
        std::copy(constants.begin(), constants.end(), set->constantValues);
        set->floatCount = 1;
        set->floatBindings = new (parts.Allocate(sizeof(CurveBindingRecord), 4)) CurveBindingRecord();
        // No transform of the fixture has this path, so the float can never find a target and must
        // come out as Unbound.
        set->floatBindings[0].pathHash = Crc32OfCString("missing");
        set->floatBindings[0].classId = 23;
        set->runtime = ClipSetRuntime::Create(0, 0, 0, parts);
        // All descriptors start as floats. Number 0 stays one, and number 1 + index is retyped
        // below for the transform binding at index.
        ValueSetLayout* layout = ValueSetLayouts::CreateSequential(parts, ValueType::Float, 1 + set->transformCount);
        uint32_t positions = 0, rotations = 0, scales = 0;
        // Each value type counts from 0 on its own, in binding order: a position, a rotation, a
        // scale and another position get the indices 0, 0, 0 and 1.
        for (uint32_t index = 0; index < set->transformCount; ++index) {
            ValueDescriptor& descriptor = layout->descriptors[1 + index];
            const uint32_t attribute = transforms[index].attribute;
            // EulerRotation falls into the last case and so shares the rotation type and its
            // counter with Rotation.
            descriptor.valueType = attribute == Position ? ValueType::Position
                                   : attribute == Scale  ? ValueType::Scale
                                                         : ValueType::Rotation;
            descriptor.index = attribute == Position ? positions++ : attribute == Scale ? scales++ : rotations++;
        }
        set->runtime->layout = layout;
        return set;
    }

    // The path is relative to the bound root, and the empty path means the root itself.
    static ClipSetTransformBinding At(const char* path, uint32_t attribute)
    {
        return ClipSetTransformBinding{Crc32OfCString(path), attribute};
    }

    EngineTestStartup startup;
    BumpAllocator parts{1 << 16};
    RecordingAllocator allocator;
    ClipSetBindings* bindings = nullptr;
    Transform* root = nullptr;
    Transform* a = nullptr;
    Transform* b = nullptr;
    Transform* c = nullptr;
};

// The walk goes depth first, so a/b comes before c. The root's own name is no part of a path: the
// root hashes as the empty string and a as "a", not "root/a".
TEST_F(ClipSetBindingsTest, PathsHashTheSlashJoinedNamesBelowTheRoot)
{
    DynamicArray<TransformPathRecord> paths(LabelTempThread);
    ClipSetBinding::CollectTransformPaths(*root, Crc32::Start, paths, nullptr, PathLookup::SkeletonNodeIds);
    ASSERT_EQ(paths.Size(), 4u);
    const std::pair<const char*, Transform*> expected[] = {{"", root}, {"a", a}, {"a/b", b}, {"c", c}};
    for (uint32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(expected[index].first);
        EXPECT_EQ(paths[index].pathHash, Crc32OfCString(expected[index].first));
        EXPECT_EQ(paths[index].transform, expected[index].second);
        EXPECT_EQ(paths[index].nodeIndex, -1) << "no rig, no node";
    }
}

TEST_F(ClipSetBindingsTest, TrimmingKeepsTheConstantsUpToTheLastThatDiffers)
{
    // Varying a position; then constant: a's rotation (identity, as now), b's scale (2, not
    // the current 1) and c's position (0, as now).
    ClipSet* set = MakeSet({At("a", Position), At("a", Rotation), At("a/b", Scale), At("c", Position)}, 1,
                           {0, 0, 0, 1, 2, 2, 2, 0, 0, 0});
    // Trimming cuts from the end only. The last constant, c's position, equals the current one and
    // goes; b's scale is 2 against 1 and stops the cut. The rotation before it stays although it
    // equals the current one, which leaves 1 + 2 = 3 bindings.
    bindings = ClipSetBinding::BindClipSetToHierarchy(*set, *root, nullptr, nullptr, true, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->transformCount, 3) << "the varying binding and two constants";
    EXPECT_FALSE(bindings->onlyVaryingTransforms);
    EXPECT_EQ(bindings->transforms[2].target, b);
    EXPECT_EQ(bindings->transforms[2].kind, int32_t(Scale));
    // The mask joins what the kept bindings can change: a's position and rotation give the first
    // part, b's scale the second.
    EXPECT_EQ(bindings->transformChangeMask, ClipSetBinding::ChangeMaskPositionRotation | ClipSetBinding::ChangeMaskScale);
    const SetValueBinding& value = *bindings->valueBinding;
    // The full layout has five descriptors, one float and four transforms, and loses one with c's
    // position.
    EXPECT_EQ(value.valueLayout->descriptors.Size(), 4u) << "the trimmed binding's record goes";
    // The defaults are the hierarchy's values at binding time, not the constants of the set: b's
    // scale reads 1 although its constant is 2.
    const ValueSet& defaults = *value.defaultValues;
    EXPECT_EQ(defaults.positions[0].y, 2.0f) << "a's current position";
    EXPECT_EQ(defaults.scales[0].x, 1.0f);
    EXPECT_EQ(defaults.rotations[0].w, 1.0f);
    // A float whose path is not under the root stays unbound with its default 0.
    EXPECT_EQ(bindings->floats[0].kind, BoundPropertyKind::Unbound);
    EXPECT_EQ(defaults.floats[0], 0.0f);
    // No binding of this set has the empty path, so there is no root value to point at.
    EXPECT_EQ(bindings->rootPositionIndex, -1);
    ClipSetBindings::Destroy(bindings, allocator);

    bindings = ClipSetBinding::BindClipSetToHierarchy(*set, *root, nullptr, nullptr, false, allocator);
    EXPECT_EQ(bindings->transformCount, 4) << "no trimming asked";
    ClipSetBindings::Destroy(bindings, allocator);
    // Cleared so that TearDown does not destroy the same bindings again. The empty list then shows
    // that both results gave back all their memory.
    bindings = nullptr;
    EXPECT_TRUE(allocator.live.empty());
}

TEST_F(ClipSetBindingsTest, RootBindingsSetTheRootIndices)
{
    ClipSet* full = MakeSet({At("a", Position), At("", Position), At("", Rotation), At("", Scale)}, 4, {});
    bindings = ClipSetBinding::BindClipSetToHierarchy(*full, *root, nullptr, nullptr, false, allocator);
    // The root indices point into the arrays of each value type, not into the binding list. The
    // position of a takes place 0 and the root's takes 1, while the root's rotation and scale are
    // the first of their types.
    EXPECT_EQ(bindings->rootPositionIndex, 1) << "the second position binding";
    EXPECT_EQ(bindings->rootRotationIndex, 0);
    EXPECT_EQ(bindings->rootScaleIndex, 0);
    // With true, position and rotation are left out, as in WriteRootTransformValues below, so only
    // a root scale counts. This set has one; the set with just a position and a rotation answers
    // false.
    EXPECT_TRUE(ClipSetBinding::HasRootTransformBinding(*bindings, true));

    // The defaults serve as the value buffer, because they already have the layout the indices
    // refer to.
    ValueSet& values = *bindings->valueBinding->defaultValues;
    values.positions[1] = {5.0f, 0.0f, 0.0f, 0.0f};
    values.scales[0] = {3.0f, 3.0f, 3.0f, 0.0f};
    // The scale-only write must come first: once the full write has moved the root to 5, a skipped
    // position could no longer be told from a written one.
    ClipSetBinding::WriteRootTransformValues(*bindings, values, *root, true);
    EXPECT_EQ(root->GetLocalScale().x, 3.0f);
    EXPECT_EQ(root->GetLocalPosition().x, 0.0f) << "position and rotation skipped";
    ClipSetBinding::WriteRootTransformValues(*bindings, values, *root, false);
    EXPECT_EQ(root->GetLocalPosition().x, 5.0f);
    ClipSetBindings::Destroy(bindings, allocator);

    ClipSet* placed = MakeSet({At("", Position), At("", EulerRotation)}, 2, {});
    bindings = ClipSetBinding::BindClipSetToHierarchy(*placed, *root, nullptr, nullptr, false, allocator);
    EXPECT_EQ(bindings->rootRotationIndex, 0) << "Euler rotations count among the rotations";
    EXPECT_FALSE(ClipSetBinding::HasRootTransformBinding(*bindings, true));
    EXPECT_TRUE(ClipSetBinding::HasRootTransformBinding(*bindings, false));
}

TEST_F(ClipSetBindingsTest, ADestroyedTargetIsUnboundAndLaterWritesSkipIt)
{
    // The binding to be unbound stands first on purpose of the index check: c owns scale 0 and b
    // scale 1, so a write that skipped c without counting it would give b the value 4.
    ClipSet* set = MakeSet({At("c", Scale), At("a/b", Scale)}, 2, {});
    bindings = ClipSetBinding::BindClipSetToHierarchy(*set, *root, nullptr, nullptr, false, allocator);
    ASSERT_EQ(bindings->transforms[0].target, c);
    ValueSet& values = *bindings->valueBinding->defaultValues;
    values.scales[0] = {4.0f, 4.0f, 4.0f, 0.0f};
    values.scales[1] = {2.0f, 2.0f, 2.0f, 0.0f};

    // The pointer in the bindings becomes null as part of the destruction, before any further
    // write runs.
    DestroyEntityHierarchy(c->GetEntity());
    EXPECT_EQ(bindings->transforms[0].target, nullptr);
    ClipSetBinding::WriteTransformValues(*bindings, values, nullptr);
    ClipSetBinding::FlushTransformChanges(*root);
    EXPECT_EQ(b->GetLocalScale().x, 2.0f) << "the unbound entry still holds its place among the scales";

    values.scales[1] = {6.0f, 6.0f, 6.0f, 0.0f};
    // The third argument names a transform to leave alone. The value 6 is waiting at b's index,
    // yet b keeps the 2 from the earlier write, where null excluded nothing.
    ClipSetBinding::WriteTransformValues(*bindings, values, b);
    EXPECT_EQ(b->GetLocalScale().x, 2.0f) << "the excluded transform is not written";
}

TEST_F(ClipSetBindingsTest, HumanoidBonesAreLeftToTheSolverAndSkeletonsBindTheirNodes)
{
    // Rig nodes root, a, a/b; the humanoid holds root and a.
    const int32_t parents[3] = {-1, 0, 1};
    // Node ids are hashes of whole paths, and a place in this array is the node index used in the
    // checks below.
    const uint32_t ids[3] = {Crc32OfCString(""), Crc32OfCString("a"), Crc32OfCString("a/b")};
    auto* rig = new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    Skeleton* skeleton = RigFixture::MakeSkeleton(parts, parents, ids, 3, 0);
    rig->skeleton.Set(skeleton);
    rig->defaultPose.Set(SkeletonPose::Create(*skeleton, parts));
    auto* human = new (parts.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    // The same arrays with a count of 2 give the humanoid just the first two nodes, root and a.
    human->skeleton.Set(RigFixture::MakeSkeleton(parts, parents, ids, 2, 0));
    rig->human.Set(human);
    RigFixture::Words(rig->humanToRig, parts, {0, 1});
    // The reverse map has one entry for each rig node, and -1 marks a/b, which has no humanoid
    // node.
    RigFixture::Words(rig->rigToHuman, parts, {0, 1, -1});

    ClipSet* set = MakeSet({At("a", Position), At("a/b", Position)}, 2, {});
    bindings = ClipSetBinding::BindClipSetToHierarchy(*set, *root, rig, nullptr, false, allocator);
    EXPECT_EQ(bindings->transforms[0].target, nullptr) << "a has a humanoid node";
    EXPECT_EQ(bindings->transforms[1].target, b);
    const NodeValueBinding* nodes = bindings->valueBinding->nodeBindings;
    // The value index is the binding's place among the set's positions. It stays 1 for a/b
    // although a, before it, was left out, and a's own node gets -1.
    EXPECT_EQ(nodes[2].positionIndex, 1);
    EXPECT_EQ(nodes[1].positionIndex, -1);

    // This binding covers the other half: the humanoid nodes get their transforms here, while a/b,
    // which the clip set writes directly, gets none.
    SkeletonTransformBinding* binding = ClipSetBinding::BindSkeletonTransforms(*root, *rig, allocator);
    ASSERT_NE(binding, nullptr);
    ASSERT_EQ(binding->nodeCount, 3u);
    EXPECT_EQ(binding->nodeTransforms[0], root) << "the humanoid root's ancestor";
    EXPECT_EQ(binding->nodeTransforms[1], a);
    EXPECT_EQ(binding->nodeTransforms[2], nullptr) << "not a humanoid node";
    EXPECT_EQ(binding->changeMask, ClipSetBinding::ChangeMaskPositionRotation);
    EXPECT_EQ((*binding->pose)[1].position.z, 3.0f) << "the pose reads the bound transforms";

    SkeletonPose& pose = *binding->pose;
    // The 9 is there to be ignored: node 0 is the root, and the last argument of the write leaves
    // it out.
    pose[0].position = {9.0f, 0.0f, 0.0f, 0.0f};
    pose[1].position = {7.0f, 0.0f, 0.0f, 0.0f};
    ClipSetBinding::WritePoseToTransforms(*binding, pose, true);
    Transform::SendDeferredChanges(root);
    EXPECT_EQ(a->GetLocalPosition().x, 7.0f);
    EXPECT_EQ(root->GetLocalPosition().x, 0.0f) << "the root is skipped";
    DestroyEntityHierarchy(a->GetEntity());
    EXPECT_EQ(binding->nodeTransforms[1], nullptr);
    // Node 1 now has no transform, and the read has to pass over it. Getting through the call is
    // the whole check.
    ClipSetBinding::ReadTransformsIntoPose(*binding, pose);
    // This binding is not held by the fixture, so TearDown would not destroy it.
    SkeletonTransformBinding::Destroy(binding, allocator);
}

TEST_F(ClipSetBindingsTest, SkeletonBindingsReachTheHierarchyThroughTheRigNodes)
{
    // Rig nodes root, a, a/b and c; their name hashes are the last names of their paths.
    const int32_t parents[4] = {-1, 0, 1, 0};
    const uint32_t ids[4] = {Crc32OfCString(""), Crc32OfCString("a"), Crc32OfCString("a/b"), Crc32OfCString("c")};
    auto* rig = new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    Skeleton* skeleton = RigFixture::MakeSkeleton(parts, parents, ids, 4, 0);
    rig->skeleton.Set(skeleton);
    SkeletonPose* defaults = SkeletonPose::Create(*skeleton, parts);
    (*defaults)[1].scale = {3.0f, 3.0f, 3.0f, 0.0f};
    // Node 1 gets a default scale of 3 while the live transform has 1, so the default read below
    // shows which of the two was the source.
    rig->defaultPose.Set(defaults);
    // Unlike the ids, these words hash only the last name of each path: node 2 is "a/b" there and
    // "b" here. The hierarchy is matched one name at a time.
    RigFixture::Words(rig->values, parts, {0u, Crc32OfCString("a"), Crc32OfCString("b"), Crc32OfCString("c")});

    // The scale of a reaches b through its parent; c keeps no flag.
    RigRendererRecord renderers[2] = {{c, 3, 3}, {b, 2, 2}};
    // Only the renderer list is filled, from an array on the stack, so this record is never passed
    // to Destroy.
    SkeletonTransformBinding rendererBinding{};
    rendererBinding.rendererCount = 2;
    rendererBinding.renderers = renderers;
    ClipSet* set = MakeSet({At("a", Scale), At("c", Position)}, 2, {});
    bindings = ClipSetBinding::BindClipSetToSkeleton(*set, *root, *rig, nullptr, &rendererBinding, false, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->transformCount, 0) << "transform values go through the skeleton pose";
    ASSERT_EQ(bindings->rendererCount, 2u);
    // The animated scale sits at node 1. The first renderer plays node 3, whose parent is the
    // root, and only its position is animated, so its flag is 0. The second plays node 2, a child
    // of node 1, so its flag is 1.
    EXPECT_EQ(bindings->rendererScaleFlags[0], 0);
    EXPECT_EQ(bindings->rendererScaleFlags[1], 1);
    const NodeValueBinding* nodes = bindings->valueBinding->nodeBindings;
    EXPECT_EQ(nodes[1].scaleIndex, 0);
    EXPECT_EQ(nodes[3].positionIndex, 0);
    // The scale reaches this node only through its parent; no curve of its own is bound.
    EXPECT_EQ(nodes[2].scaleIndex, -1);
    EXPECT_EQ(bindings->valueBinding->defaultValues->scales[0].x, 3.0f) << "defaults from the rig's pose";
    EXPECT_EQ(bindings->floats[0].kind, BoundPropertyKind::Unbound) << "a path outside the skeleton";
}

TEST_F(ClipSetBindingsTest, RigRenderersAreTheChildrenOfTheRootThatPlayANode)
{
    // Rig nodes root, a, a/b and c by their last names; c's skinned mesh names a/b as its root.
    const int32_t parents[4] = {-1, 0, 1, 0};
    const uint32_t ids[4] = {Crc32OfCString(""), Crc32OfCString("a"), Crc32OfCString("a/b"), Crc32OfCString("c")};
    auto* rig = new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    rig->skeleton.Set(RigFixture::MakeSkeleton(parts, parents, ids, 4, 0));
    RigFixture::Words(rig->values, parts, {0u, Crc32OfCString("a"), Crc32OfCString("b"), Crc32OfCString("c")});
    CoreString error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(c->GetEntity(), "SkinnedMeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error;
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The root bone is given by its whole path and so is looked up among the skeleton's ids, where
    // "a/b" is node 2.
    mesh->rootBonePathHash = Crc32OfCString("a/b");
    renderer->SetMesh(mesh);

    SkeletonTransformBinding* binding = ClipSetBinding::BindRigRenderers(*root, *rig, allocator);
    ASSERT_NE(binding, nullptr);
    // Only the renderer part of the record is filled here, with no node transforms and no pose to
    // read or write.
    EXPECT_EQ(binding->nodeCount, 0u);
    EXPECT_EQ(binding->pose, nullptr);
    ASSERT_EQ(binding->rendererCount, 2u) << "a and c; b is not directly below the root";
    EXPECT_EQ(binding->renderers[0].transform, a);
    // No mesh on a names a root bone, so its own node 1 stands in. A renderer component is not
    // needed to be listed.
    EXPECT_EQ(binding->renderers[0].boneNodeIndex, 1);
    EXPECT_EQ(binding->renderers[1].transform, c);
    EXPECT_EQ(binding->renderers[1].nodeIndex, 3);
    EXPECT_EQ(binding->renderers[1].boneNodeIndex, 2) << "the mesh's root bone";
    DestroyEntityHierarchy(a->GetEntity());
    // The entry keeps its place in the list and only loses its transform, so renderer indices stay
    // valid.
    EXPECT_EQ(binding->renderers[0].transform, nullptr);
    SkeletonTransformBinding::Destroy(binding, allocator);
    // The mesh was produced by the test and is not part of the hierarchy, so it is destroyed
    // separately.
    NativeObject::Destroy(mesh);
}

}  // namespace
