#include "core/threads/lazy_string.h"

#include <gtest/gtest.h>

#include "core/memory/memory_manager.h"
#include "core/memory/size_class_allocator.h"
#include "core/threads/exchange_first_word.h"

namespace {

// Small blocks of a bucket-first label come from the shared bucket allocator where it serves
// (a set-up manager in a build without the sanitizers), so both count.
size_t AllocationsUnder(MemoryLabel label)
{
    const MemoryManager& manager = MemoryManager::Get();
    const SizeClassAllocator* bucket = manager.BucketAllocator();
    return manager.AllocatorForLabel(label)->GetAllocationCount() + (bucket != nullptr ? bucket->GetAllocationCount() : 0);
}

}  // namespace

TEST(LazyString, EnsureAllocatesOnceUnderTheHoldersLabelAndFreeLeavesNull)
{
    LazyString holder(Label20, 16, 1);
    EXPECT_EQ(holder.text, nullptr);
    const size_t before = AllocationsUnder(Label20);

    CoreString* first = holder.Ensure();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(AllocationsUnder(Label20), before + 1);
    first->assign("kept");  // short enough to need no text storage
    EXPECT_EQ(holder.Ensure(), first);
    EXPECT_EQ(*holder.text, "kept");
    EXPECT_EQ(AllocationsUnder(Label20), before + 1);

    holder.Free();
    EXPECT_EQ(holder.text, nullptr);
    EXPECT_EQ(AllocationsUnder(Label20), before);
    holder.Free();  // a second free is harmless
    EXPECT_EQ(holder.text, nullptr);
}

TEST(ExchangeFirstWord, StoresThePointerAndAnswersTheOldWord)
{
    struct Node {
        Node* next;
        int payload;
    };
    Node other{nullptr, 2};
    Node node{&other, 1};
    EXPECT_EQ(ExchangeFirstWord(&node, nullptr), &other);
    EXPECT_EQ(node.next, nullptr);
    EXPECT_EQ(ExchangeFirstWord(&node, &other), nullptr);
    EXPECT_EQ(node.next, &other);
    EXPECT_EQ(node.payload, 1);
}
