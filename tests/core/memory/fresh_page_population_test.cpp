#include "core/memory/fresh_page_population.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A private anonymous mapping of pages, none touched, unmapped at the end of the test.
struct FreshPages {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t count;
    unsigned char* data;

    explicit FreshPages(size_t pages) : count(pages)
    {
        void* mapped = mmap(nullptr, count * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
    }
    ~FreshPages()
    {
        if (data != nullptr)
            munmap(data, count * page);
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    std::vector<bool> Resident() const
    {
        std::vector<unsigned char> flags(count);
        EXPECT_EQ(mincore(data, count * page, flags.data()), 0);
        std::vector<bool> resident(count);
        for (size_t i = 0; i < count; ++i)
            resident[i] = (flags[i] & 1u) != 0;
        return resident;
    }
};

// Blocks placed in a fresh mapping of 40 pages: only the pages wholly inside a block large
// enough are populated, the partial pages at its ends and the pages around it stay untouched.
TEST(FreshPagePopulationTest, OnlyTheWholePagesOfALargeFreshBlockArePopulated)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t minimumPages = (FreshPagePopulationMinimum + page - 1) / page;
    const struct {
        size_t offset;  // bytes from the mapping's start
        size_t bytes;
        bool populated;
    } cases[] = {
        {page, 24 * page, true},                            // page-aligned both ends
        {page + 100, 24 * page, true},                      // partial pages at both ends
        {2 * page, FreshPagePopulationMinimum - 1, false},  // below the minimum
        {0, 0, false},
    };
    ASSERT_GE(24u, minimumPages);
    for (const auto& c : cases) {
        FreshPages pages(40);
        ASSERT_NE(pages.data, nullptr);
        const bool populated = PopulateFreshPages(pages.data + c.offset, c.bytes);
        if (c.populated && !populated)
            GTEST_SKIP() << "the kernel does not populate pages on request";
        EXPECT_EQ(populated, c.populated) << c.offset << " " << c.bytes;
        const std::vector<bool> resident = pages.Resident();
        const size_t first = (c.offset + page - 1) / page, last = (c.offset + c.bytes) / page;
        for (size_t i = 0; i < pages.count; ++i)
            EXPECT_EQ(resident[i], c.populated && i >= first && i < last) << "page " << i << " of " << c.offset;
        // Populated pages read as the zeroes a first touch would have given.
        for (size_t i = first; c.populated && i < last; ++i)
            EXPECT_EQ(pages.data[i * page + page / 2], 0u) << i;
    }
}

// A block in use (its first whole page resident) keeps its contents and is not walked again;
// a null block is refused.
TEST(FreshPagePopulationTest, ABlockInUseKeepsItsContentsAndIsLeftAlone)
{
    FreshPages pages(32);
    ASSERT_NE(pages.data, nullptr);
    const size_t bytes = pages.count * pages.page;
    for (size_t i = 0; i < bytes; i += 997)
        pages.data[i] = uint8_t(i * 31u + 1u);
    EXPECT_FALSE(PopulateFreshPages(pages.data, bytes));
    for (size_t i = 0; i < bytes; i += 997)
        ASSERT_EQ(pages.data[i], uint8_t(i * 31u + 1u)) << i;
    EXPECT_FALSE(PopulateFreshPages(nullptr, bytes));
}

}  // namespace
