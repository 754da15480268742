#include "objects/behaviour_update_list.h"

#include "core/memory/labelled_new.h"
#include "objects/enabled_component.h"

namespace {

BehaviourUpdateList* updateList = nullptr;
BehaviourUpdateList* fixedUpdateList = nullptr;
BehaviourUpdateList* lateUpdateList = nullptr;

constexpr uint32_t PrefetchDistance = 16;

// Moves the members down over the null places, keeping their order.
void CloseGaps(UpdateGroup& group)
{
    uint32_t kept = 0;
    for (const UpdateGroup::Member& member : group.members) {
        if (member.node == nullptr)
            continue;
        member.node->place = kept;
        group.members[kept++] = member;
    }
    group.members.resize(kept);
    group.cleared = 0;
}

template <void (EnabledComponent::*Operation)()>
class BehaviourUpdateListOf final : public BehaviourUpdateList {
public:
    void Run() override { RunWith<Operation>(); }
};

template <void (EnabledComponent::*Operation)()>
BehaviourUpdateList* MakeList()
{
    return NewLabelled<BehaviourUpdateListOf<Operation>>(LabelNewDelete);
}

void DestroyList(BehaviourUpdateList*& list)
{
    DeleteLabelled(list, LabelNewDelete);
    list = nullptr;
}

}  // namespace

// Members still listed are not touched: their components may already be gone, freed at
// teardown without leaving.
BehaviourUpdateList::~BehaviourUpdateList() = default;

UpdateListNode* BehaviourUpdateList::Add(UpdateListNode* node, int32_t executionOrder)
{
    Remove(node);
    UpdateGroup& group = groups[executionOrder];
    // Leaving only clears places; joining closes them once they are most of the array.
    if (!group.running && group.cleared > 16 && group.cleared * 2 > group.members.size())
        CloseGaps(group);
    node->group = &group;
    node->place = static_cast<uint32_t>(group.members.size());
    group.members.push_back(UpdateGroup::Member{node->owner, node});
    return node;
}

void BehaviourUpdateList::Remove(UpdateListNode* node)
{
    UpdateGroup* group = node->group;
    if (group == nullptr)
        return;
    group->members[node->place] = UpdateGroup::Member{nullptr, nullptr};
    ++group->cleared;
    node->group = nullptr;
}

template <void (EnabledComponent::*Operation)()>
void BehaviourUpdateList::RunWith()
{
    // Every group's end is taken before the first call: a member joining a later group during
    // the run waits for the next run like any other.
    for (auto& [order, group] : groups) {
        if (group.cleared != 0)
            CloseGaps(group);
        group.runEnd = static_cast<uint32_t>(group.members.size());
        group.running = true;
    }
    for (auto& [order, group] : groups) {
        // The array may move as members join, so each place is read afresh. Members of one
        // group lie apart in memory; fetching a few ahead hides the wait for each one.
        for (uint32_t place = 0; place < group.runEnd; ++place) {
            if (place + PrefetchDistance < group.runEnd)
                __builtin_prefetch(group.members[place + PrefetchDistance].owner);
            if (EnabledComponent* owner = group.members[place].owner)
                (owner->*Operation)();
        }
    }
    for (auto& [order, group] : groups) {
        group.running = false;
        group.runEnd = 0;
    }
}

void BehaviourUpdateList::CreateAll()
{
    updateList = MakeList<&EnabledComponent::Update>();
    fixedUpdateList = MakeList<&EnabledComponent::FixedUpdate>();
    lateUpdateList = MakeList<&EnabledComponent::LateUpdate>();
}

void BehaviourUpdateList::DestroyAll()
{
    DestroyList(updateList);
    DestroyList(fixedUpdateList);
    DestroyList(lateUpdateList);
}

BehaviourUpdateList* BehaviourUpdateList::GetUpdateList() { return updateList; }
BehaviourUpdateList* BehaviourUpdateList::GetFixedUpdateList() { return fixedUpdateList; }
BehaviourUpdateList* BehaviourUpdateList::GetLateUpdateList() { return lateUpdateList; }
