// The variant cache: answers survive the tables growing under readers on other threads, a set
// keeps its first answer, a cached null is a hit, the set of every keyword is cached like any
// other, and Clear forgets everything.

#include "graphics/shaders/program_variant_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/shaders/shader_program_set.h"

namespace {

ShaderKeywordSet SetOf(uint32_t keyword)
{
    ShaderKeywordSet set;
    set.Enable(keyword % 200);
    set.Enable(200 + keyword / 200);
    return set;
}

ShaderProgram* AnswerOf(uint32_t keyword)
{
    return reinterpret_cast<ShaderProgram*>(uintptr_t(keyword + 1) * 16);
}

TEST(ProgramVariantCacheTest, ReadersSeeEveryPublishedAnswerWhileTheTableGrows)
{
    ProgramVariantCache cache;
    constexpr uint32_t Count = 2000;  // within the 56 x 200 sets SetOf tells apart
    std::atomic<uint32_t> inserted{0};
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int32_t reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&] {
            while (inserted.load(std::memory_order_acquire) < Count) {
                const uint32_t upTo = inserted.load(std::memory_order_acquire);
                for (uint32_t keyword = 0; keyword < upTo; keyword += 7) {
                    const ShaderKeywordSet set = SetOf(keyword);
                    ShaderProgram* found = nullptr;
                    if (!cache.Find(set, HashKeywordSet(set), &found) || found != AnswerOf(keyword))
                        wrong = true;
                }
            }
        });
    }
    for (uint32_t keyword = 0; keyword < Count; ++keyword) {
        const ShaderKeywordSet set = SetOf(keyword);
        cache.Insert(set, HashKeywordSet(set), AnswerOf(keyword));
        inserted.store(keyword + 1, std::memory_order_release);
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(wrong.load());
    EXPECT_EQ(cache.Size(), Count);
}

TEST(ProgramVariantCacheTest, FirstAnswerStaysNullIsAHitAndClearForgets)
{
    ProgramVariantCache cache;
    ShaderKeywordSet all;
    for (uint32_t& word : all.words)
        word = ~0u;
    const ShaderKeywordSet none;
    ShaderProgram* found = AnswerOf(5);
    EXPECT_FALSE(cache.Find(all, HashKeywordSet(all), &found));

    cache.Insert(all, HashKeywordSet(all), AnswerOf(1));
    cache.Insert(all, HashKeywordSet(all), AnswerOf(2));
    cache.Insert(none, HashKeywordSet(none), nullptr);
    ASSERT_TRUE(cache.Find(all, HashKeywordSet(all), &found));
    EXPECT_EQ(found, AnswerOf(1));
    ASSERT_TRUE(cache.Find(none, HashKeywordSet(none), &found));
    EXPECT_EQ(found, nullptr);
    // Same hash, other set: not the answer of the first.
    EXPECT_FALSE(cache.Find(SetOf(9), HashKeywordSet(all), &found));
    EXPECT_EQ(cache.Size(), 2u);

    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(cache.Find(all, HashKeywordSet(all), &found));
    cache.Insert(all, HashKeywordSet(all), AnswerOf(3));
    ASSERT_TRUE(cache.Find(all, HashKeywordSet(all), &found));
    EXPECT_EQ(found, AnswerOf(3));
}

}  // namespace
