// Nested controllers on worker threads: in root / a / a, the root's controller writes the
// middle a and the middle a's controller writes the inner a, so both write-backs mark the one
// tree's pending change bits. Many such trees in one batch spread the controllers over the
// workers; the race detector build sees any two write-backs of one tree that run at once.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/job_queue.h"
#include "modules/animation/playback/playback_graph.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"

namespace {

using BoundControllerTest::Fixture;

constexpr float Moved = 9.0f;

class AnimationControllerSharedTreeTest : public Fixture {
protected:
    struct NestedTree {
        Entity* root;
        Transform* middle;
        Transform* inner;
    };

    void SetUp() override
    {
        Fixture::SetUp();
        ownQueue = JobQueue::Get() == nullptr;
        if (ownQueue)
            JobQueue::CreateMain("shared tree test", 4);
    }
    void TearDown() override
    {
        if (ownQueue)
            DestroyMainJobQueue();
        for (const NestedTree& tree : trees)
            DestroyEntityHierarchy(tree.root);
        Fixture::TearDown();
    }

    Transform* AddChildA(Transform* parent)
    {
        Transform* child = Entity::CreateWithComponents("a", {"Transform"})->GetTransform();
        Transform::SetParent(child, parent, 0);
        child->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        return child;
    }
    void Play(Entity* entity)
    {
        AnimationController* playing = AddController(entity);
        playing->SetController(asset);
        ASSERT_TRUE(playing->EnsureBound());
        ASSERT_NE(playing->GetGraph(), nullptr);
        entries.PushBack(StageEntry{playing->GetGraph(), playing, 0, nullptr, 0});
    }

    bool ownQueue = false;
    std::vector<NestedTree> trees;
    DynamicArray<StageEntry> entries{LabelTempThread};
};

TEST_F(AnimationControllerSharedTreeTest, NestedControllersWriteTheirSharedTreeOnWorkersAsTheMainThreadDoes)
{
    constexpr int TreeCount = 24;
    for (int t = 0; t < TreeCount; ++t) {
        Entity* treeRoot = Entity::CreateWithComponents("root", {"Transform"});
        Transform* middle = AddChildA(treeRoot->GetTransform());
        trees.push_back(NestedTree{treeRoot, middle, AddChildA(middle)});
    }
    // A tree's two controllers side by side in the batch: written one job each, the two would
    // run at the same time on two threads.
    for (const NestedTree& tree : trees) {
        Play(tree.root);
        Play(tree.middle->GetEntity());
    }
    ASSERT_EQ(entries.Size(), uint32_t(2 * TreeCount));

    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        for (const NestedTree& tree : trees) {
            tree.middle->SetLocalPosition(Vector3f(Moved, Moved, Moved));
            tree.inner->SetLocalPosition(Vector3f(Moved, Moved, Moved));
        }
        for (uint32_t i = 0; i < entries.Size(); ++i)
            entries[i].graph->Advance(0.1f);
        AnimationController::UpdateBatch(entries, true, true, false);
        for (const NestedTree& tree : trees) {
            EXPECT_EQ(tree.middle->GetLocalPosition().x, 1.0f) << "the outer controller's write";
            EXPECT_EQ(tree.inner->GetLocalPosition().x, 1.0f) << "the inner controller's write";
            EXPECT_EQ(tree.inner->GetPosition().x, 2.0f) << "the hierarchy sees both writes";
            const TransformNodeRef& node = tree.inner->GetNodeRef();
            EXPECT_EQ(node.hierarchy->changeBytes[node.index], 0) << "every change was sent";
        }
    }
}

}  // namespace
