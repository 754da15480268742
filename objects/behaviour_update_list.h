#pragma once
// BehaviourUpdateList: the per-frame lists of enabled components. Three lists run in the
// frame: update (frame hook 51), fixed update (36, inside the fixed-step loop) and late
// update (63); each calls its own member operation of EnabledComponent.
//
// Members are grouped by a signed execution order; groups run in ascending order and,
// within a group, members run oldest first. Each group keeps its members in one dense array in
// run order, and the UpdateListNode embedded in the component (one per list it can join) knows
// its group and place, so a member leaves in constant time from the node alone by clearing its
// place; the run skips cleared places and closes the gaps. A run thus reads one array instead of
// relinking every member. Joining appends (the array grows now and then); a group for a new
// order is one map node (LabelNewDelete), and a group lives as long as its list.
//
// Direct calls: a member may carry a call that the run makes in place of the member's
// operation, with two words of the member's own, so that a run reads the member's array and
// what the call itself needs instead of the component (a script behaviour calls its script
// this way). The member sets and clears it (SetDirectCall); joining starts without one, and
// the member keeps it true to what its operation would do whenever that changes.
//
// Joining and leaving during a run: a member that joins (in any group) is appended past the
// end its group had when the run began, and
// first runs in the next run; one that leaves before its turn is not called; one that leaves
// and joins again also waits for the next run. Main thread only, no locks.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/memory/stl_allocator.h"

class EnabledComponent;
struct UpdateGroup;

// Embedded in each member component; owner is set by the component's constructor.
struct UpdateListNode {
    EnabledComponent* owner = nullptr;
    UpdateGroup* group = nullptr;  // null while in no list
    uint32_t place = 0;            // in the group's members

    explicit UpdateListNode(EnabledComponent* component = nullptr) : owner(component) {}
    bool IsLinked() const { return group != nullptr; }
};

// A member's call in place of its operation: call(owner, first, second); no call when null.
struct UpdateListDirectCall {
    void (*call)(EnabledComponent* owner, void* first, void* second) = nullptr;
    void* first = nullptr;
    void* second = nullptr;
};

struct UpdateGroup {
    // The run calls the owner straight from the array, without reading the node.
    struct Member {
        EnabledComponent* owner;
        UpdateListNode* node;
    };
    // In run order; both null where a member left.
    std::vector<Member, StlAllocator<Member, LabelNewDelete>> members;
    // The members' direct calls, place by place, and how many are set: a group without any runs
    // from the members alone.
    std::vector<UpdateListDirectCall, StlAllocator<UpdateListDirectCall, LabelNewDelete>> directs;
    uint32_t directCount = 0;
    uint32_t cleared = 0;  // null places
    uint32_t runEnd = 0;   // during a run: the places the run calls; later ones joined meanwhile
    bool running = false;  // during a run: places must not move
};

class BehaviourUpdateList {
public:
    virtual ~BehaviourUpdateList();
    // Calls the list's operation on every member that was in the list when its group's turn
    // came and is still in it, groups in ascending order.
    virtual void Run() = 0;

    // Takes the node out of whatever list holds it, then appends it to the order's group (made
    // when new). Answers the node.
    UpdateListNode* Add(UpdateListNode* node, int32_t executionOrder);
    // Takes the node out when it is in a list (works from the node alone); otherwise nothing.
    static void Remove(UpdateListNode* node);
    // The direct call of the node's member (cleared with an empty one); nothing when the node is
    // in no list, or in a group that another list keeps in this form (the GUI's).
    static void SetDirectCall(UpdateListNode* node, UpdateListDirectCall call);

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
    using GroupMap = std::map<int32_t, UpdateGroup, std::less<int32_t>,
                              StlAllocator<std::pair<const int32_t, UpdateGroup>, LabelNewDelete>>;
    GroupMap groups;
};
