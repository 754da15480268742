#pragma once
// VisibilityPortal (persistent id 41, base Component): a box (centre and size) that the
// visibility runtime can open or close. Its open state reaches the runtime through the renderer
// scene once the runtime's set-up gave it an index (-1 until then, and again whenever the
// renderer scene drops its baked state). A portal whose entity is missing or inactive counts as
// open. Active portals sit in one engine-wide list, newest first.
//
// Stored form (version 1): the Component part, open, aligned to four bytes, center, size.
// Main thread.

#include <cstdint>

#include "core/base/list_node.h"
#include "math/vector3.h"
#include "objects/component.h"

class VisibilityPortal : public Component {
public:
    static constexpr int32_t PersistentId = 41;
    static constexpr int32_t ClassVersion = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VisibilityPortal(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    ~VisibilityPortal() override;
    void Reset() override;

    // Stores the state; with an index the renderer scene passes the effective state on.
    void SetOpen(bool value);
    bool GetOpen() const { return open != 0; }
    bool IsEffectivelyOpen() const;
    int32_t GetPortalIndex() const { return portalIndex; }
    // The runtime's set-up numbers the portals; -1 is none.
    void SetPortalIndex(int32_t index) { portalIndex = index; }
    bool IsListed() const { return listNode.IsInList(); }

    // The active portals from the newest.
    template <class Visit>
    static void ForEach(Visit visit)
    {
        ListNode& head = Head();
        for (ListNode* node = head.Next(); node != &head; node = node->Next())
            visit(*FromNode(node));
    }

    // Joins the list when its entity is active, then sends its state when it has an index.
    void OnLoaded(LoadMode mode) override;
    // Reported open to the runtime (when it has an index), then out of the list.
    void Deactivate(DeactivateMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Component::Fields(visitor);
        visitor.Bool("open", open);
        visitor.Align();
        visitor.Record("center", center);
        visitor.Record("size", size);
    }

private:
    static ListNode& Head();
    static VisibilityPortal* FromNode(ListNode* node);
    void SendState(bool effectiveOpen) const;

    ListNode listNode;
    Vector3f center{0.0f, 0.0f, 0.0f};
    Vector3f size{1.0f, 1.0f, 1.0f};
    int32_t portalIndex = -1;
    uint8_t open = 1;
};
