#pragma once
// BehaviourUpdateList: the per-frame lists of enabled components. Three lists run in the
// frame: update (frame hook 51), fixed update (36, inside the fixed-step loop) and late
// update (63); each calls its own member operation of EnabledComponent.
//
// Members are grouped by a signed execution order; groups run in ascending order and,
// within a group, members run oldest first. Members join and leave through the
// UpdateListNode embedded in the component (one per list it can join), with constant-time,
// allocation-free pointer updates; only a group for a new order allocates (one map node and
// its two heads, plain path, LabelNewDelete), and a group lives as long as its list.
//
// Joining and leaving during a run: a member that joins waits in its group's `pending`
// list and first runs in the next run; one that leaves before its turn is not called; one
// that leaves and joins again also waits for the next run. Main thread only, no locks.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "core/memory/stl_allocator.h"

class EnabledComponent;

// {next, prev} of a circular doubly linked list; both null while in no list.
struct UpdateListLinks {
    UpdateListLinks* next = nullptr;
    UpdateListLinks* prev = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

// Embedded in each member component; owner is set by the component's constructor.
struct UpdateListNode : UpdateListLinks {
    EnabledComponent* owner = nullptr;

    explicit UpdateListNode(EnabledComponent* component = nullptr) : owner(component) {}
};

struct UpdateGroup {
    UpdateListLinks* active;   // the members that run
    UpdateListLinks* pending;  // members that joined since the last run
};

class BehaviourUpdateList {
public:
    virtual ~BehaviourUpdateList();
    // Merges every group's pending members in front of its active ones, then calls the
    // list's operation on every active member, groups in ascending order.
    virtual void Run() = 0;

    // Unlinks the node from whatever list holds it, then links it first in the pending list
    // of the order's group (made when new). Answers the node.
    UpdateListNode* Add(UpdateListNode* node, int32_t executionOrder);
    // Unlinks the node when it is in a list (works from the node alone); otherwise nothing.
    static void Remove(UpdateListNode* node);

    // The EnabledComponent class's Initialise and Cleanup callbacks.
    static void CreateAll();
    static void DestroyAll();
    static BehaviourUpdateList* GetUpdateList();
    static BehaviourUpdateList* GetFixedUpdateList();
    static BehaviourUpdateList* GetLateUpdateList();

protected:
    BehaviourUpdateList() = default;

    template <void (EnabledComponent::*Operation)()>
    void RunWith();

private:
    void MergePending();

    using GroupMap = std::map<int32_t, UpdateGroup, std::less<int32_t>,
                              StlAllocator<std::pair<const int32_t, UpdateGroup>, LabelNewDelete>>;
    GroupMap groups;
};
