#pragma once
// PhysicsListLink / PhysicsList: the intrusive doubly linked lists of the physics manager
// (depth buckets, interpolation records, deferred reports). A list is circular through its
// head, which is a link itself; an unlinked link has null neighbours. Links belong to their
// owners (bodies, colliders), never to the list. Main thread.

template <class Owner>
struct PhysicsListLink {
    PhysicsListLink* previous = nullptr;
    PhysicsListLink* next = nullptr;
    Owner* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
};

template <class Owner>
class PhysicsList {
public:
    using Link = PhysicsListLink<Owner>;

    PhysicsList() { head.previous = head.next = &head; }
    ~PhysicsList() { Clear(); }
    PhysicsList(const PhysicsList&) = delete;
    PhysicsList& operator=(const PhysicsList&) = delete;

    bool IsHead(const Link& link) const { return &link == &head; }
    bool Empty() const { return head.next == &head; }
    // Appends the link, first taking it out of any list it is in; the head is left alone.
    void Append(Link& link)
    {
        if (IsHead(link))
            return;
        link.Unlink();
        link.previous = head.previous;
        link.next = &head;
        head.previous->next = &link;
        head.previous = &link;
    }
    // Unlinks every link; the owners keep them.
    void Clear()
    {
        while (!Empty())
            head.next->Unlink();
    }
    // Calls visit (owner) in list order; the visit may unlink the link it is given.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        for (Link* link = head.next; link != &head;) {
            Link* following = link->next;
            visit(*link->owner);
            link = following;
        }
    }
    int Count() const
    {
        int count = 0;
        for (const Link* link = head.next; link != &head; link = link->next)
            ++count;
        return count;
    }

private:
    Link head;
};
