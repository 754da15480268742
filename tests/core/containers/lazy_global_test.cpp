#include "core/containers/lazy_global.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int constructed = 0;
int destructed = 0;

struct Counted {
    Counted() { ++constructed; }
    ~Counted() { ++destructed; }
    int32_t value = 41;
};

constinit LazyGlobal<Counted> countedHolder{nullptr, LabelCoreRecords, 64};

TEST(LazyGlobalTest, EnsureCreatedCreatesOnceAndDestroyClearsTheHolder)
{
    constructed = 0;
    destructed = 0;
    countedHolder.EnsureCreated();
    Counted* first = countedHolder.object;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(first->value, 41);
    countedHolder.EnsureCreated();
    EXPECT_EQ(countedHolder.object, first);
    EXPECT_EQ(constructed, 1);

    countedHolder.Destroy();
    EXPECT_EQ(countedHolder.object, nullptr);
    EXPECT_EQ(destructed, 1);
    countedHolder.Destroy();  // an empty holder frees nothing
    EXPECT_EQ(destructed, 1);

    countedHolder.EnsureCreated();  // created again after a Destroy
    EXPECT_NE(countedHolder.object, nullptr);
    EXPECT_EQ(constructed, 2);
    countedHolder.Destroy();
}

// Above the memory manager's 4 GB limit (4294967295 - size < alignment + 65536).
struct Oversized {
    Oversized() { ++constructed; }
    unsigned char bytes[0xFFFF0000u];
};

TEST(LazyGlobalTest, FailedAllocationLeavesTheHolderEmpty)
{
    constructed = 0;
    destructed = 0;
    void* probe = MemAlloc(sizeof(Oversized), 16, LabelCoreRecords, AllocOptionAllowFailure);
    if (probe != nullptr) {
        MemFree(probe, LabelCoreRecords);
        GTEST_SKIP() << "this memory manager serves blocks of 4 GB; the failure cannot be provoked";
    }
    LazyGlobal<Oversized> holder{nullptr, LabelCoreRecords, 16};
    holder.EnsureCreated();
    EXPECT_EQ(holder.object, nullptr);
    EXPECT_EQ(constructed, 0);
    holder.Destroy();
    EXPECT_EQ(holder.object, nullptr);
}

}  // namespace
