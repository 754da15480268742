#pragma once
// ListedComponent (persistent id 220, base EnabledComponent): a component with no settings of
// its own that keeps itself in one engine-wide list while it is active, newest first. Its
// stored form is EnabledComponent's. Main thread.

#include <cstdint>

#include "core/base/list_node.h"
#include "objects/enabled_component.h"

class ListedComponent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 220;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ListedComponent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    ~ListedComponent() override { RemoveFromManager(); }

    // To the front of the list, leaving its place first when it is listed.
    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsListed() const { return listNode.IsInList(); }

    // The listed components from the front.
    template <class Visit>
    static void ForEach(Visit visit)
    {
        ListNode& head = Head();
        for (ListNode* node = head.Next(); node != &head; node = node->Next())
            visit(*FromNode(node));
    }

private:
    static ListNode& Head();
    static ListedComponent* FromNode(ListNode* node);

    ListNode listNode;
};
