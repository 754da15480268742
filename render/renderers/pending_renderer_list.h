#pragma once
// PendingRendererList: a circular doubly linked list of renderers waiting for their scene
// update, threaded through a link that each renderer owns (one link, so a renderer is in at
// most one list). The head is a link of its own that no renderer owns. Linking puts the
// renderer at the front; the walk of Renderer::ProcessPendingUpdates starts there, so the most
// recently linked renderer goes first. Main thread; nothing is allocated.

class Renderer;

struct PendingRendererLink {
    PendingRendererLink* next = nullptr;  // null while unlinked
    PendingRendererLink* prev = nullptr;
    Renderer* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Leaves whichever list holds it; nothing when unlinked.
    void Unlink();
};

class PendingRendererList {
public:
    PendingRendererList();
    PendingRendererList(const PendingRendererList&) = delete;
    PendingRendererList& operator=(const PendingRendererList&) = delete;
    // Unlinks whatever is left, so that no renderer keeps a link into a list that is gone.
    ~PendingRendererList();

    bool IsEmpty() const { return head.next == &head; }
    // The first renderer's link, still linked; null when empty.
    const PendingRendererLink* Front() const { return IsEmpty() ? nullptr : head.next; }
    // The link must be unlinked.
    void PushFront(PendingRendererLink& link);
    // The first renderer's link, unlinked; null when empty.
    PendingRendererLink* PopFront();
    // Every link of other moves to the end of this list, in its order; other is left empty.
    void AppendAll(PendingRendererList& other);
    bool Contains(const PendingRendererLink& link) const;

private:
    PendingRendererLink head;
};
