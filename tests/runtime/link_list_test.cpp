#include "runtime/link_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Owners are only compared, never used: tags stand in for objects.
NativeObject* Tag(uintptr_t n) { return reinterpret_cast<NativeObject*>(n * 16); }

// Every entry's mirror says the same as the entry.
void ExpectConsistent(const std::vector<LinkList*>& lists, const std::vector<LinkSlot*>& slots)
{
    for (LinkList* list : lists) {
        for (uint32_t i = 0; i < list->Size(); ++i) {
            const LinkEntry& entry = (*list)[i];
            if (entry.IsSlot()) {
                ASSERT_EQ(entry.Slot()->List(), list);
                ASSERT_EQ(entry.Slot()->Index(), int32_t(i));
            } else {
                LinkList* partner = entry.List();
                ASSERT_LT(uint32_t(entry.backIndex), partner->Size());
                const LinkEntry& mirror = (*partner)[uint32_t(entry.backIndex)];
                ASSERT_EQ(mirror.List(), list);
                ASSERT_EQ(mirror.backIndex, int32_t(i));
            }
        }
    }
    for (LinkSlot* slot : slots) {
        if (slot->List() == nullptr) {
            ASSERT_EQ(slot->Index(), -1);
        } else {
            ASSERT_LT(uint32_t(slot->Index()), slot->List()->Size());
            ASSERT_EQ((*slot->List())[uint32_t(slot->Index())].Slot(), slot);
        }
    }
}

TEST(LinkList, RemovingMovesOnlyTheLastEntryAndFixesItsPartner)
{
    LinkList list(Tag(1), Label66);
    LinkList other(Tag(2), Label66);
    LinkSlot first(Tag(3));
    LinkSlot second(Tag(4));
    list.Attach(first);
    LinkList::Connect(list, other);
    list.Attach(second);

    second.Detach();  // the last entry: nothing moves
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(first.Index(), 0);
    EXPECT_EQ(other[0].backIndex, 1);

    first.Detach();  // the list link moves into place 0, and its mirror follows
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].List(), &other);
    EXPECT_EQ(other[0].backIndex, 0);
    EXPECT_EQ(first.List(), nullptr);
    EXPECT_EQ(first.Index(), -1);
    EXPECT_EQ(first.Detach(), 0);  // detached already: nothing
    ExpectConsistent({&list, &other}, {&first, &second});
}

TEST(LinkList, DisconnectAllLeavesNoPartnerEntryAndKeepsOtherLinks)
{
    LinkList a(Tag(1), Label66);
    LinkList b(Tag(2), Label66);
    LinkList c(Tag(3), Label66);
    LinkSlot slot(Tag(4));
    LinkList::Connect(b, c);
    LinkList::Connect(a, b);
    LinkList::Connect(c, a);
    LinkList::Connect(a, c);  // two links between the same pair
    a.Attach(slot);
    a.DisconnectAll();
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(slot.List(), nullptr);
    for (LinkList* list : {&b, &c}) {
        for (uint32_t i = 0; i < list->Size(); ++i)
            EXPECT_NE((*list)[i].List(), &a);
    }
    EXPECT_EQ(b.Size(), 1u);
    EXPECT_EQ(c.Size(), 1u);
    ExpectConsistent({&a, &b, &c}, {&slot});

    // Destroying a list disconnects it the same way.
    {
        LinkList gone(Tag(5), Label66);
        LinkList::Connect(gone, b);
        gone.Attach(slot);
    }
    EXPECT_EQ(b.Size(), 1u);
    EXPECT_EQ(slot.List(), nullptr);
}

TEST(LinkList, AttachingAnAttachedSlotMovesIt)
{
    LinkList first(Tag(1), Label66);
    LinkList second(Tag(2), Label66);
    LinkSlot slot(Tag(3));
    LinkSlot stays(Tag(4));
    first.Attach(slot);
    first.Attach(stays);
    second.Attach(slot);
    EXPECT_EQ(first.Size(), 1u);
    EXPECT_EQ(second.Size(), 1u);
    EXPECT_EQ(slot.List(), &second);
    ExpectConsistent({&first, &second}, {&slot, &stays});
}

TEST(LinkList, WalkVisitsFromLastToFirstAndSurvivesRemovals)
{
    LinkList hub(Tag(1), Label66);
    LinkList b(Tag(2), Label66);
    LinkList c(Tag(3), Label66);
    LinkSlot slot(Tag(4));
    struct Walk {
        LinkList* list;
        std::vector<NativeObject*> visited;
        int mode;  // 0 only visit, 1 disconnect everything, 2 the visited partner lets go
        LinkList* b;
        LinkList* c;
        LinkSlot* slot;
    };
    auto build = [&] {
        LinkList::Connect(hub, b);
        hub.Attach(slot);
        LinkList::Connect(hub, c);
    };
    auto visit = [](NativeObject* owner, void* context) {
        Walk& walk = *static_cast<Walk*>(context);
        walk.visited.push_back(owner);
        if (walk.mode == 1)
            walk.list->DisconnectAll();
        else if (walk.mode == 2 && owner == Tag(4))
            walk.slot->Detach();
        else if (walk.mode == 2)
            (owner == Tag(2) ? walk.b : walk.c)->DisconnectAll();
    };
    build();
    Walk plain{&hub, {}, 0, &b, &c, &slot};
    hub.ForEachPartnerOwner(visit, &plain);
    EXPECT_EQ(plain.visited, (std::vector<NativeObject*>{Tag(3), Tag(4), Tag(2)}));

    Walk disconnect{&hub, {}, 1, &b, &c, &slot};
    hub.ForEachPartnerOwner(visit, &disconnect);
    EXPECT_EQ(disconnect.visited, std::vector<NativeObject*>{Tag(3)});
    EXPECT_EQ(hub.Size(), 0u);

    build();
    Walk remove{&hub, {}, 2, &b, &c, &slot};
    hub.ForEachPartnerOwner(visit, &remove);
    EXPECT_EQ(remove.visited, (std::vector<NativeObject*>{Tag(3), Tag(4), Tag(2)}));
    EXPECT_EQ(hub.Size(), 0u);
    ExpectConsistent({&hub, &b, &c}, {&slot});
}

TEST(LinkList, RandomOperationsKeepEveryMirrorIndexRight)
{
    std::vector<std::unique_ptr<LinkList>> lists;
    std::vector<std::unique_ptr<LinkSlot>> slots;
    std::vector<LinkList*> listPointers;
    std::vector<LinkSlot*> slotPointers;
    for (uintptr_t i = 0; i < 6; ++i) {
        lists.push_back(std::make_unique<LinkList>(Tag(i + 1), Label66));
        slots.push_back(std::make_unique<LinkSlot>(Tag(i + 100)));
        listPointers.push_back(lists.back().get());
        slotPointers.push_back(slots.back().get());
    }
    std::mt19937 random(29);
    for (int step = 0; step < 3000; ++step) {
        LinkList& list = *lists[random() % lists.size()];
        LinkList& other = *lists[random() % lists.size()];
        LinkSlot& slot = *slots[random() % slots.size()];
        switch (random() % 5) {
        case 0:
        case 1:
            if (&list != &other)
                LinkList::Connect(list, other);
            break;
        case 2: list.Attach(slot); break;
        case 3: slot.Detach(); break;
        case 4:
            if (random() % 8 == 0)
                list.DisconnectAll();
            break;
        }
        if (step % 10 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectConsistent(listPointers, slotPointers)) << step;
        }
    }
}

}  // namespace
