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
    for (uint32_t place = 0; place < group.members.size(); ++place) {
        const UpdateGroup::Member member = group.members[place];
        if (member.node == nullptr)
            continue;
        member.node->place = kept;
        group.directs[kept] = group.directs[place];
        group.members[kept++] = member;
    }
    group.members.resize(kept);
    group.directs.resize(kept);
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
    group.directs.emplace_back();
    return node;
}

void BehaviourUpdateList::Remove(UpdateListNode* node)
{
    UpdateGroup* group = node->group;
    if (group == nullptr)
        return;
    group->members[node->place] = UpdateGroup::Member{nullptr, nullptr};
    SetDirectCall(node, UpdateListDirectCall{});
    ++group->cleared;
    node->group = nullptr;
}

void BehaviourUpdateList::SetDirectCall(UpdateListNode* node, UpdateListDirectCall call)
{
    // Groups that other lists keep in the same form (the GUI's) hold no direct calls.
    UpdateGroup* group = node->group;
    if (group == nullptr || node->place >= group->directs.size())
        return;
    UpdateListDirectCall& direct = group->directs[node->place];
    if (direct.call != nullptr)
        --group->directCount;
    if (call.call != nullptr)
        ++group->directCount;
    direct = call;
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
        // A group without direct calls runs from the members alone. Calling a member's
        // operation where it has a direct call makes the same call, so the loop chosen holds
        // for the group's whole turn.
        if (group.directCount == 0) {
            for (uint32_t place = 0; place < group.runEnd; ++place) {
                if (place + PrefetchDistance < group.runEnd)
                    __builtin_prefetch(group.members[place + PrefetchDistance].owner);
                if (EnabledComponent* owner = group.members[place].owner)
                    (owner->*Operation)();
            }
            continue;
        }
        // A direct call reads its first word rather than the component.
        for (uint32_t place = 0; place < group.runEnd; ++place) {
            if (place + PrefetchDistance < group.runEnd) {
                const uint32_t ahead = place + PrefetchDistance;
                const UpdateListDirectCall& direct = group.directs[ahead];
                __builtin_prefetch(direct.call != nullptr ? direct.first : group.members[ahead].owner);
            }
            EnabledComponent* owner = group.members[place].owner;
            if (owner == nullptr)
                continue;
            const UpdateListDirectCall direct = group.directs[place];
            if (direct.call != nullptr)
                direct.call(owner, direct.first, direct.second);
            else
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
