#include "objects/behaviour_update_list.h"

#include "core/memory/labelled_new.h"
#include "objects/enabled_component.h"

namespace {

BehaviourUpdateList* updateList = nullptr;
BehaviourUpdateList* fixedUpdateList = nullptr;
BehaviourUpdateList* lateUpdateList = nullptr;

void MakeEmptyHead(UpdateListLinks& head) { head.next = head.prev = &head; }
bool IsEmpty(const UpdateListLinks& head) { return head.next == &head; }

void Unlink(UpdateListLinks& node)
{
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.next = node.prev = nullptr;
}

void LinkFirst(UpdateListLinks& head, UpdateListLinks& node)
{
    node.next = head.next;
    node.prev = &head;
    head.next->prev = &node;
    head.next = &node;
}

// Moves every element of from, in order, in front of the elements of to; from ends empty.
void SpliceToFront(UpdateListLinks& from, UpdateListLinks& to)
{
    if (IsEmpty(from))
        return;
    UpdateListLinks* first = from.next;
    UpdateListLinks* last = from.prev;
    last->next = to.next;
    to.next->prev = last;
    to.next = first;
    first->prev = &to;
    MakeEmptyHead(from);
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

BehaviourUpdateList::~BehaviourUpdateList()
{
    for (auto& [order, group] : groups) {
        group.active->next = group.active->prev = nullptr;
        group.pending->next = group.pending->prev = nullptr;
        DeleteLabelled(group.active, LabelNewDelete);
        DeleteLabelled(group.pending, LabelNewDelete);
    }
}

UpdateListNode* BehaviourUpdateList::Add(UpdateListNode* node, int32_t executionOrder)
{
    auto found = groups.find(executionOrder);
    if (found == groups.end()) {
        UpdateGroup group{NewLabelled<UpdateListLinks>(LabelNewDelete), NewLabelled<UpdateListLinks>(LabelNewDelete)};
        MakeEmptyHead(*group.active);
        MakeEmptyHead(*group.pending);
        found = groups.emplace(executionOrder, group).first;
    }
    if (node->IsLinked())
        Unlink(*node);
    LinkFirst(*found->second.pending, *node);
    return node;
}

void BehaviourUpdateList::Remove(UpdateListNode* node)
{
    if (node->IsLinked())
        Unlink(*node);
}

void BehaviourUpdateList::MergePending()
{
    for (auto& [order, group] : groups)
        SpliceToFront(*group.pending, *group.active);
}

template <void (EnabledComponent::*Operation)()>
void BehaviourUpdateList::RunWith()
{
    MergePending();
    for (auto& [order, group] : groups) {
        UpdateListLinks waiting;
        MakeEmptyHead(waiting);
        SpliceToFront(*group.active, waiting);
        // The oldest member still waiting goes back to the front of active before its call,
        // so that active ends in its old order, minus the members that left meanwhile.
        while (!IsEmpty(waiting)) {
            UpdateListLinks* member = waiting.prev;
            // Unlinked and relinked at once: its own links are overwritten, not cleared.
            UpdateListLinks* newer = member->prev;
            newer->next = &waiting;
            waiting.prev = newer;
            LinkFirst(*group.active, *member);
            (static_cast<UpdateListNode*>(member)->owner->*Operation)();
        }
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
