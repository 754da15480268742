#include "core/containers/interned_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/memory/memory_manager.h"
#include "tests/core/memory/freed_block_probe.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator queries (g++ ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr MemoryLabel TextLabel = RuntimeLabel(130);

// Bytes the process holds on the heap, seen through AddressSanitizer (the sanitizer build's
// allocators take every block from the system heap); 0 without it.
size_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

const char* BlockOf(const InternedString& s) { return s.Pointer() - InternedString::HeaderSize; }

int32_t CountOf(const InternedString& s)
{
    int32_t count;
    std::memcpy(&count, BlockOf(s), sizeof(count));
    return count;
}

MemoryLabel LabelOf(const InternedString& s)
{
    MemoryLabel label;
    std::memcpy(&label, BlockOf(s) + 4, sizeof(label));
    return label;
}

class InternedStringTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

}  // namespace

TEST_F(InternedStringTest, CommonStringAllocatesNothingAndReleaseFreesNothing)
{
    const std::string copy("int32");
    InternedString s;
    const size_t before = HeapBytesInUse();
    s.Assign(copy.c_str(), TextLabel);
    EXPECT_EQ(HeapBytesInUse(), before);
    EXPECT_EQ(s.Pointer(), CommonString::Int32);

    InternedString second(s);
    EXPECT_EQ(second.Pointer(), CommonString::Int32);
    s.Release();
    second.Release();
    EXPECT_EQ(HeapBytesInUse(), before);
    EXPECT_EQ(s.Pointer(), nullptr);
}

TEST_F(InternedStringTest, PointerInsideTheBlockIsKeptAsItIs)
{
    // "int8" inside "uint8": a built-in text, kept without looking it up.
    InternedString s;
    s.Assign(CommonString::UInt8 + 1, TextLabel);
    EXPECT_EQ(s.Pointer(), CommonString::UInt8 + 1);
    EXPECT_STREQ(s.Data(), "int8");
}

TEST_F(InternedStringTest, CopiesShareOneBlockFreedOnceWithItsLabel)
{
    REQUIRE_FREED_BLOCK_PROBE();
    InternedString first;
    first.Assign("a name nobody else has", TextLabel);
    ASSERT_FALSE(CommonStringBlock::Contains(first.Pointer()));
    EXPECT_EQ(CountOf(first), 1);
    EXPECT_EQ(LabelOf(first), TextLabel);
    EXPECT_STREQ(first.Data(), "a name nobody else has");

    InternedString second(first);
    InternedString third;
    third = first;
    EXPECT_EQ(second.Pointer(), first.Pointer());
    EXPECT_EQ(third.Pointer(), first.Pointer());
    EXPECT_EQ(CountOf(first), 3);

    const char* block = BlockOf(first);
    third.Release();
    first.Release();
    EXPECT_FALSE(BlockIsFreed(block));
    EXPECT_EQ(CountOf(second), 1);
    EXPECT_EQ(LabelOf(second), TextLabel);
    second.Release();
    EXPECT_TRUE(BlockIsFreed(block));
}

TEST_F(InternedStringTest, EmptyTextThatIsNoCommonStringTakesANineByteBlock)
{
    InternedString s;
    s.Assign(std::string().c_str(), TextLabel);
    ASSERT_NE(s.Pointer(), nullptr);
    EXPECT_FALSE(CommonStringBlock::Contains(s.Pointer()));
    EXPECT_EQ(s.Pointer()[0], '\0');
    EXPECT_EQ(CountOf(s), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(BlockOf(s)) % 16, 0u);
    const AllocatorBase* owner = MemoryManager::Get().FindOwner(BlockOf(s));
    ASSERT_NE(owner, nullptr);
    EXPECT_GE(owner->GetPtrSize(BlockOf(s)), 9u);
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds give every block its own system allocation, sized as asked.
    EXPECT_EQ(owner->GetPtrSize(BlockOf(s)), 9u);
#endif
}

TEST_F(InternedStringTest, NullResetAndEmptyStates)
{
    InternedString s;
    EXPECT_EQ(s.Pointer(), nullptr);
    EXPECT_STREQ(s.Data(), "");

    s.Assign("some heap text", TextLabel);
    s.Reset();
    EXPECT_EQ(s.Pointer(), CommonStringBlock::EmptyText());
    EXPECT_STREQ(s.Data(), "");

    s.Assign("some heap text", TextLabel);
    s.Assign(nullptr, TextLabel);  // a null text empties the string
    EXPECT_EQ(s.Pointer(), nullptr);
}

TEST_F(InternedStringTest, AssigningItsOwnTextKeepsItAlive)
{
    // The only reference: releasing before taking the new text would read a freed block.
    InternedString s;
    s.Assign("held by one string only", TextLabel);
    s.Assign(s.Pointer(), RuntimeLabel(131));
    EXPECT_STREQ(s.Data(), "held by one string only");
    EXPECT_EQ(LabelOf(s), RuntimeLabel(131));

    s = s;
    EXPECT_EQ(CountOf(s), 1);
    EXPECT_STREQ(s.Data(), "held by one string only");
}
