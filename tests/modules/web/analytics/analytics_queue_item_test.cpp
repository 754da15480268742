// Items come back from Create after their last Release: a reused item must start as empty as
// a new one (a leftover send-now flag, kind or owner would change how the next event travels),
// and it must be freed by nobody while a reference is still held.

#include "modules/web/analytics/analytics_queue_item.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "modules/web/analytics/analytics_event_queue.h"

namespace {

TEST(AnalyticsQueueItemTest, AReusedItemStartsEmptyWithOneReference)
{
    // Holding as many items as are kept leaves none kept, whatever ran before.
    std::vector<AnalyticsQueueItem*> held;
    for (size_t index = 0; index < AnalyticsQueueItem::KeptItems; ++index)
        held.push_back(AnalyticsQueueItem::Create());
    AnalyticsEventQueue queue;
    AnalyticsQueueItem* first = AnalyticsQueueItem::Create();
    first->text = std::string(300, 'x').c_str();
    first->name = "a name past the short-string size";
    first->flags = AnalyticsItemSendNow | AnalyticsItemSaveNow;
    first->owner = &queue;
    first->kind = 3;
    first->AddRef();
    first->Release();
    // Still held: changing it must not be seen by a new item.
    AnalyticsQueueItem* other = AnalyticsQueueItem::Create();
    EXPECT_NE(other, first);
    other->Release();
    first->Release();

    AnalyticsQueueItem* reused = AnalyticsQueueItem::Create();
    EXPECT_EQ(reused, first);
    EXPECT_TRUE(reused->text.empty());
    EXPECT_GE(reused->text.capacity(), 300u);
    EXPECT_TRUE(reused->name.empty());
    EXPECT_EQ(reused->flags, 0u);
    EXPECT_EQ(reused->owner, nullptr);
    EXPECT_EQ(reused->kind, 0);
    EXPECT_EQ(reused->references.load(), 1);
    reused->Release();
    for (AnalyticsQueueItem* item : held)
        item->Release();
}

// Items made on one thread and released on another, as the session and the store's worker do,
// beyond the number kept: AddressSanitizer sees an item used after it was freed or kept twice.
TEST(AnalyticsQueueItemTest, ItemsReleasedOnAnotherThreadComeBackWhole)
{
    constexpr size_t Rounds = 10;
    constexpr size_t PerRound = AnalyticsQueueItem::KeptItems + 8;
    for (size_t round = 0; round < Rounds; ++round) {
        std::vector<AnalyticsQueueItem*> items;
        for (size_t index = 0; index < PerRound; ++index) {
            AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
            ASSERT_TRUE(item->text.empty());
            ASSERT_EQ(item->references.load(), 1);
            item->text.assign(index % 2 == 0 ? 100 : AnalyticsQueueItem::KeptTextBytes + 1, 'y');
            item->flags = AnalyticsItemSendNow;
            items.push_back(item);
        }
        std::thread releaser([&items] {
            for (AnalyticsQueueItem* item : items)
                item->Release();
        });
        for (size_t index = 0; index < PerRound; ++index) {
            AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
            EXPECT_TRUE(item->text.empty());
            EXPECT_EQ(item->flags, 0u);
            item->Release();
        }
        releaser.join();
    }
}

}  // namespace
