// Finding the transform that plays a skeleton: by paths (the skeleton's node ids are path
// hashes below the candidate) and by names (an optimised hierarchy's flat children), with ties
// going to the first candidate in pre-order and the circular child search.

#include "modules/animation/controller/skeleton_root_search.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"

namespace {

using namespace SkeletonRootSearch;

// Each test builds its candidates below top, so one search from top covers them all and one call
// in TearDown destroys them.
class SkeletonRootSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        top = Entity::CreateWithComponents("top", {"Transform"})->GetTransform();
    }
    // The hierarchy goes first, while the engine is still running; stopping comes last.
    void TearDown() override
    {
        DestroyEntityHierarchy(top->GetEntity());
        startup.Stop();
    }
    // Returns the new child, so calls nest: Add(Add(first, "hips"), "spine") builds
    // first/hips/spine.
    static Transform* Add(Transform* parent, const char* name)
    {
        Transform* transform = Entity::CreateWithComponents(name, {"Transform"})->GetTransform();
        Transform::SetParent(transform, parent, 0);
        return transform;
    }
    // root, hips, hips/spine.
    Skeleton& HipsAndSpine()
    {
        // Node i hangs below parents[i], and -1 marks the root; here each node follows its parent.
        const int32_t parents[3] = {-1, 0, 1};
        const uint32_t ids[3] = {0, Crc32OfCString("hips"), Crc32OfCString("hips/spine")};
        return *RigFixture::MakeSkeleton(parts, parents, ids, 3, 0);
    }

    EngineTestStartup startup;
    BlobTest::BumpAllocator parts{1 << 12};
    Transform* top = nullptr;
};

TEST_F(SkeletonRootSearchTest, PathHashesJoinNamesBySlashesWithoutALeadingOne)
{
    // The running value stays unfinished so that the next name can extend it; Finish is applied to
    // a copy, only to compare with a stored id.
    const uint32_t first = ContinuePathHash(Crc32::Start, "hips");
    EXPECT_EQ(Crc32::Finish(first), Crc32OfCString("hips"));
    EXPECT_EQ(Crc32::Finish(ContinuePathHash(first, "spine")), Crc32OfCString("hips/spine"));
}

TEST_F(SkeletonRootSearchTest, TheChildSearchStartsAtItsSlotAndWrapsAround)
{
    // Duplicate names in alternate slots show where the search began: two children match "x", and
    // the start slot decides which one is returned.
    Transform* children[4] = {Add(top, "x"), Add(top, "y"), Add(top, "x"), Add(top, "y")};
    const uint32_t wanted = Crc32OfCString("x");
    uint32_t running = 0;
    EXPECT_EQ(FindChildByPathHash(*top, Crc32::Start, wanted, 2, running), children[2]);
    // Slot 3 holds "y", so the search wraps to slot 0 and stops there before reaching the other
    // "x" in slot 2.
    EXPECT_EQ(FindChildByPathHash(*top, Crc32::Start, wanted, 3, running), children[0]);
    EXPECT_EQ(Crc32::Finish(running), wanted);
    // With no match the search ends after one round and gives null instead of circling on.
    EXPECT_EQ(FindChildByPathHash(*top, Crc32::Start, Crc32OfCString("z"), 0, running), nullptr);
}

TEST_F(SkeletonRootSearchTest, TheBestMatchWinsAndATieGoesToTheFirstInPreOrder)
{
    const Skeleton& skeleton = HipsAndSpine();
    Transform* partial = Add(top, "partial");
    Add(partial, "hips");
    Transform* first = Add(top, "first");
    Add(Add(first, "hips"), "spine");
    Transform* second = Add(top, "second");
    Add(Add(second, "hips"), "spine");
    EXPECT_EQ(CountPathMatches(*partial, skeleton, 0, Crc32::Start), 1u);
    EXPECT_EQ(CountPathMatches(*first, skeleton, 0, Crc32::Start), 2u);
    // partial comes earlier in pre-order but scores 1 against 2, so the count decides before the
    // order does; first and second tie at 2.
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, nullptr, 0, *top, true), first);

    Transform* lone = Add(top, "lone");
    Add(lone, "nothing");
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, nullptr, 0, *lone, true), nullptr) << "no transform plays a node";
}

TEST_F(SkeletonRootSearchTest, ByNamesTheFlatChildrenAreCounted)
{
    const Skeleton& skeleton = HipsAndSpine();
    // One hash per skeleton node, in node order. The last is of "spine" alone, not of "hips/spine"
    // as in the skeleton's ids.
    const uint32_t names[3] = {Crc32OfCString(""), Crc32OfCString("hips"), Crc32OfCString("spine")};
    Transform* nested = Add(top, "nested");
    Add(Add(nested, "hips"), "spine");
    Transform* flat = Add(top, "flat");
    Add(flat, "hips");
    Add(flat, "spine");
    Add(flat, "other");
    // "other" is no node's name and adds nothing.
    EXPECT_EQ(CountNameMatches(*flat, names, 3), 2u);
    // nested has only "hips" directly below it and scores 1, so flat wins with 2 although it comes
    // later.
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 3, *top, false), flat);
    // The same trees score the other way round: below flat the path is "spine", which no id
    // matches, leaving 1 against nested's 2.
    EXPECT_EQ(FindBestSkeletonRoot(skeleton, names, 3, *top, true), nested) << "by paths the nesting counts";
}

}  // namespace
