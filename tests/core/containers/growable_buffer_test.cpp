#include "core/containers/growable_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/memory/freed_block_probe.h"

namespace {

bool IsAligned64(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % 64 == 0; }

}  // namespace

TEST(GrowableBuffer, StartsWithTheInitialCapacityAndNothingUsed)
{
    GrowableBuffer buffer(LabelCoreRecords, 256, 8192);
    EXPECT_EQ(buffer.Label(), LabelCoreRecords);
    EXPECT_EQ(buffer.Capacity(), 256u);
    EXPECT_EQ(buffer.BytesUsed(), 0u);
    EXPECT_EQ(buffer.GrowthStep(), 8192u);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_TRUE(IsAligned64(buffer.Data()));
}

TEST(GrowableBuffer, RecordsGoAtTheUsedSizeRaisedToTheirAlignment)
{
    GrowableBuffer buffer(LabelCoreRecords, 256, 8192);
    uint8_t* first = static_cast<uint8_t*>(buffer.AppendRecord(3, 1));
    uint8_t* second = static_cast<uint8_t*>(buffer.AppendRecord(8, 8));
    uint8_t* third = static_cast<uint8_t*>(buffer.AppendRecord(4, 64));
    EXPECT_EQ(first - buffer.Data(), 0);
    EXPECT_EQ(second - buffer.Data(), 8);
    EXPECT_EQ(third - buffer.Data(), 64);
    EXPECT_EQ(buffer.BytesUsed(), 68u);
    EXPECT_EQ(buffer.Capacity(), 256u);
}

TEST(GrowableBuffer, GrowsByTheStepOrTheRecordWhicheverIsLarger)
{
    struct Case {
        uint32_t recordSize;
        uint32_t expectedCapacity;
    };
    const Case cases[] = {{16, 256 + 8192}, {8192, 256 + 8192}, {10000, 256 + 10000}};
    for (const Case& c : cases) {
        GrowableBuffer buffer(LabelCoreRecords, 256, 8192);
        std::memset(buffer.AppendRecord(250, 1), 0x5A, 250);
        void* record = buffer.AppendRecord(c.recordSize, 4);
        ASSERT_NE(record, nullptr);
        std::memset(record, 0x11, c.recordSize);
        EXPECT_EQ(buffer.Capacity(), c.expectedCapacity) << c.recordSize;
        EXPECT_EQ(buffer.BytesUsed(), 252 + c.recordSize) << c.recordSize;
        EXPECT_TRUE(IsAligned64(buffer.Data()));
        EXPECT_EQ(buffer.Data()[249], 0x5A) << "bytes kept across the growth";
    }
}

TEST(GrowableBuffer, GrowthCoversARecordPushedPastTheCapacityByPadding)
{
    GrowableBuffer buffer(LabelCoreRecords, 256, 8192);
    ASSERT_NE(buffer.AppendRecord(256, 1), nullptr);
    ASSERT_NE(buffer.AppendRecord(9001, 1), nullptr);
    ASSERT_EQ(buffer.Capacity(), 9257u);
    // Starts at 9264 after padding: growing by the record's 9000 bytes alone would end at
    // 18257, short of the record's end at 18264.
    void* record = buffer.AppendRecord(9000, 8);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(record) - buffer.Data(), 9264);
    EXPECT_GE(buffer.Capacity(), 18264u);
    std::memset(record, 0x22, 9000);
    EXPECT_EQ(buffer.BytesUsed(), 18264u);
}

TEST(GrowableBuffer, CopyTakesANewBufferWithTheUsedBytes)
{
    REQUIRE_FREED_BLOCK_PROBE();
    GrowableBuffer original(LabelCoreRecords, 256, 8192);
    std::memcpy(original.AppendRecord(5, 1), "abcde", 5);
    const uint8_t* copiedData = nullptr;
    {
        GrowableBuffer copy(original);
        copiedData = copy.Data();
        EXPECT_NE(copy.Data(), original.Data());
        EXPECT_TRUE(IsAligned64(copy.Data()));
        EXPECT_EQ(copy.Label(), LabelCoreRecords);
        EXPECT_EQ(copy.Capacity(), 256u);
        EXPECT_EQ(copy.BytesUsed(), 5u);
        EXPECT_EQ(copy.GrowthStep(), 8192u);
        EXPECT_EQ(std::memcmp(copy.Data(), "abcde", 5), 0);
        copy.Data()[0] = 'z';
        EXPECT_EQ(original.Data()[0], 'a');
    }
    EXPECT_TRUE(BlockIsFreed(copiedData));
    EXPECT_FALSE(BlockIsFreed(original.Data()));
}

TEST(GrowableBuffer, GrowthPastFourGigabytesIsRefused)
{
    GrowableBuffer buffer(LabelCoreRecords, 256, 8192);
    const uint8_t* data = buffer.Data();
    EXPECT_FALSE(buffer.Grow(0, uint64_t(UINT32_MAX) + 1));
    EXPECT_EQ(buffer.Capacity(), 256u);
    EXPECT_EQ(buffer.Data(), data);
}
