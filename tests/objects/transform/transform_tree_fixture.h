#pragma once
// Test fixture of the transform hierarchy: trees built directly on TransformHierarchy, owned
// by fake transforms (records that the object slots read and write), the notifier with its
// poll bit, and a recorder of the changed messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_hierarchy.h"
#include "objects/transform/transform_object_slots.h"

// Stands in for a Transform: only its address crosses into the arrays.
struct FakeTransform {
    int32_t id = 0;
    FakeTransform* parent = nullptr;
    TransformNodeRef node;
};

inline Transform* AsTransform(FakeTransform* fake) { return reinterpret_cast<Transform*>(fake); }
inline FakeTransform* AsFake(Transform* transform) { return reinterpret_cast<FakeTransform*>(transform); }

struct ChangedMessage {
    int32_t id;
    uint32_t argument;
    bool subtreeBytesClear;  // every change byte of the recorder's hierarchy was 0 at delivery
};

class TransformTreeTest : public ::testing::Test {
public:
    // The messages delivered so far, in order.
    static std::vector<ChangedMessage>& Messages()
    {
        static std::vector<ChangedMessage> messages;
        return messages;
    }
    // The hierarchy whose bytes the recorder checks at each delivery.
    static TransformHierarchy*& Watched()
    {
        static TransformHierarchy* watched = nullptr;
        return watched;
    }

protected:
    void SetUp() override
    {
        TransformChangeNotifier::Create();
        TransformChangeNotifier::AllocatePollBit();
        TransformObjectSlots& slots = GetTransformObjectSlots();
        slots.sendChangedMessages = &RecordMessages;
        slots.bindNode = [](Transform* transform, const TransformNodeRef& node) { AsFake(transform)->node = node; };
        slots.getParent = [](Transform* transform) { return AsTransform(AsFake(transform)->parent); };
        slots.getNodeIndex = [](Transform* transform) {
            return AsFake(transform) != nullptr ? AsFake(transform)->node.index : -1;
        };
        Messages().clear();
        Watched() = nullptr;
    }

    void TearDown() override
    {
        for (TransformHierarchy* hierarchy : hierarchies)
            TransformHierarchy::Destroy(hierarchy);
        TransformChangeNotifier::Destroy();
        GetTransformObjectSlots() = TransformObjectSlots();
    }

    // A tree of parents.size() nodes in slots 0 to n - 1, depth first: parents[i] is the slot
    // of node i's parent (-1 for slot 0, always smaller than i otherwise). Every node handles
    // the changed message; node ids are their slots.
    TransformHierarchy* BuildTree(const std::vector<int32_t>& parents, uint32_t capacity = 0)
    {
        const uint32_t count = uint32_t(parents.size());
        TransformHierarchy* hierarchy = TransformHierarchy::Create(capacity != 0 ? capacity : count);
        hierarchies.push_back(hierarchy);
        TransformHierarchy::TakeFreePrefix(hierarchy, int32_t(count) - 1);
        const size_t firstFake = fakes.size();
        for (uint32_t slot = 0; slot < count; ++slot) {
            FakeTransform& fake = fakes.emplace_back();
            fake.id = int32_t(slot);
            fake.parent = parents[slot] >= 0 ? &fakes[firstFake + size_t(parents[slot])] : nullptr;
            fake.node = TransformNodeRef{hierarchy, int32_t(slot)};
            TransformHierarchy::InitNodeFromFields(hierarchy, int32_t(slot), parents[slot], AsTransform(&fake),
                                                   Vector3f(float(slot), 0.0f, 0.0f), Quaternionf::Identity(),
                                                   Vector3f(1.0f, 1.0f, 1.0f), true);
            hierarchy->subtreeCount[slot] = 1;
        }
        for (int32_t slot = int32_t(count) - 1; slot > 0; --slot)
            hierarchy->subtreeCount[parents[size_t(slot)]] += hierarchy->subtreeCount[slot];
        return hierarchy;
    }

    // The 3-level tree: 0 root; 1 a (children 2 a1, 3 a2); 4 b (child 5 b1).
    TransformHierarchy* BuildThreeLevelTree(uint32_t capacity = 0) { return BuildTree({-1, 0, 1, 1, 0, 4}, capacity); }

    // Takes ownership of a hierarchy made by the test, destroying it at the end.
    void Adopt(TransformHierarchy* hierarchy) { hierarchies.push_back(hierarchy); }
    void Forget(TransformHierarchy* hierarchy) { std::erase(hierarchies, hierarchy); }

    FakeTransform* Fake(const TransformHierarchy* hierarchy, int32_t slot) { return AsFake(hierarchy->transforms[slot]); }

    // The slots of the node list in order, from slot 0.
    static std::vector<int32_t> NodeList(const TransformHierarchy* hierarchy)
    {
        std::vector<int32_t> slots;
        for (int32_t slot = 0; slot != -1 && slots.size() <= hierarchy->capacity; slot = hierarchy->next[slot])
            slots.push_back(slot);
        return slots;
    }

    static std::vector<int32_t> FreeList(const TransformHierarchy* hierarchy)
    {
        std::vector<int32_t> slots;
        for (int32_t slot = hierarchy->firstFree; slot != -1 && slots.size() <= hierarchy->capacity;
             slot = hierarchy->next[slot])
            slots.push_back(slot);
        return slots;
    }

    std::deque<FakeTransform> fakes;  // stable addresses
    std::vector<TransformHierarchy*> hierarchies;

private:
    static void RecordMessages(const TransformChangedNotice* notices, uint32_t count)
    {
        for (uint32_t notice = 0; notice < count; ++notice) {
            bool clear = true;
            if (TransformHierarchy* watched = Watched()) {
                for (int32_t slot : NodeList(watched))
                    clear = clear && watched->changeBytes[slot] == 0;
            }
            Messages().push_back(ChangedMessage{AsFake(notices[notice].transform)->id, notices[notice].argument, clear});
        }
    }
};
