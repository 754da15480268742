// The vertex format cache: one format per layout with dense ids, predefined formats made at
// start-up, and the lock that lets threads look formats and declarations up while others add.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/memory/labelled_new.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/recording_graphics_device.h"

namespace {

// Exercises the cache through its global accessor, first on one thread and then with several
// threads released on it together. Tests that depend on ids or counts begin by destroying the
// cache, because numbering restarts at 1 only with a fresh one. The threaded tests gather formats
// or request declarations in the workers, join them, and only then check the totals. Formats
// belong to the cache, so their pointers are good only until it is destroyed.
constexpr int32_t ThreadCount = 8;
constexpr uint32_t LayoutCount = 64;

// Layout k: a position, and a first texture set at an offset that differs per layout.
void MakeLayout(uint32_t k, ChannelInfo (&out)[VertexChannel::Count])
{
    // Callers pass uninitialised arrays, so every channel is reset first; otherwise leftover
    // values would make equal layouts differ.
    for (ChannelInfo& channel : out)
        channel = ChannelInfo{};
    out[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    // Streams and offsets together keep the layouts distinct: k = 1 gives stream 0, offset 16, and
    // k = 33 gives stream 1, offset 16. The largest offset is 12 + 31 * 4 = 136, which fits in
    // uint8_t.
    out[VertexChannel::TexCoord0] = {uint8_t(k / 32), uint8_t(12 + k % 32 * 4), VertexChannelFormat::Float32, 2};
}

class VertexFormatCacheTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early. The cache may already be gone by then, so
    // destroying it twice must be harmless.
    void TearDown() override { DestroyVertexFormatCache(); }
};

TEST_F(VertexFormatCacheTest, EqualLayoutsShareAFormatAndNewOnesTakeTheNextId)
{
    DestroyVertexFormatCache();
    VertexFormatCache& cache = GetVertexFormatCache();
    ChannelInfo a[VertexChannel::Count], b[VertexChannel::Count];
    MakeLayout(0, a);
    MakeLayout(0, b);
    VertexFormat* first = cache.GetFormat(a);
    EXPECT_EQ(first->GetId(), 1u);
    EXPECT_EQ(cache.GetFormat(b), first);
    // Offset 12 becomes 13, a value MakeLayout never produces; one changed field is enough to need
    // a new format.
    b[VertexChannel::TexCoord0].offset += 1;
    VertexFormat* second = cache.GetFormat(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetId(), 2u);
    EXPECT_EQ(cache.FormatCount(), 2u);

    // Formats made outside the cache never take a cache id nor 0.
    VertexFormat own(a, false);
    EXPECT_NE(own.GetId(), 0u);
    EXPECT_GT(own.GetId(), LayoutCount);
}

TEST_F(VertexFormatCacheTest, PredefinedFormatsAreTheInterleavedLayoutsOfTheirMasks)
{
    static PredefinedVertexFormat positionAndColour((1u << VertexChannel::Position) | (1u << VertexChannel::Color));
    ASSERT_TRUE(positionAndColour.registered);
    DestroyVertexFormatCache();
    EXPECT_EQ(positionAndColour.format, nullptr);
    GetVertexFormatCache().InitPredefinedFormats();
    ASSERT_NE(positionAndColour.format, nullptr);
    ChannelInfo expected[VertexChannel::Count] = {};
    BuildInterleavedChannels(positionAndColour.channelMask, DefaultChannelFormats, expected);
    // Looking up the same channels by hand must find the predefined format, not add another.
    EXPECT_EQ(GetVertexFormatCache().GetFormat(expected), positionAndColour.format);
    // Colour follows the position's three 4-byte floats.
    EXPECT_EQ(positionAndColour.format->GetChannels()[VertexChannel::Color].offset, 12);
    // The cache's destruction takes the formats with it.
    DestroyVertexFormatCache();
    EXPECT_EQ(positionAndColour.format, nullptr);
}

TEST_F(VertexFormatCacheTest, ThreadsLookingUpAndAddingAtOnceGetTheOneFormatOfEachLayout)
{
    DestroyVertexFormatCache();
    VertexFormatCache& cache = GetVertexFormatCache();
    // Sized in full before the threads start, and each thread writes only its own row, so the
    // answers need no lock.
    std::vector<std::vector<VertexFormat*>> answers(ThreadCount, std::vector<VertexFormat*>(LayoutCount));
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([&, thread] {
            std::vector<uint32_t> order(LayoutCount);
            for (uint32_t k = 0; k < LayoutCount; ++k)
                order[k] = k;
            // A fixed seed per thread gives each its own repeatable order, so lookups of known
            // layouts mix with additions of new ones.
            std::mt19937 random(uint32_t(thread) * 7919u + 1u);
            for (int32_t round = 0; round < 50; ++round) {
                std::shuffle(order.begin(), order.end(), random);
                for (uint32_t k : order) {
                    ChannelInfo layout[VertexChannel::Count];
                    MakeLayout(k, layout);
                    VertexFormat* format = cache.GetFormat(layout);
                    // Round 0 records the pointer and later rounds compare with it. A nullptr
                    // stays, since no later format equals it, and fails the checks after the join.
                    if (round == 0)
                        answers[thread][k] = format;
                    else if (answers[thread][k] != format)
                        answers[thread][k] = nullptr;  // a second format for one layout
                }
            }
        });
    }
    // Joined before any ASSERT can return, as destroying a joinable std::thread terminates the
    // program.
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_EQ(cache.FormatCount(), LayoutCount);
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < LayoutCount; ++k) {
        VertexFormat* format = answers[0][k];
        ASSERT_NE(format, nullptr) << k;
        ChannelInfo layout[VertexChannel::Count];
        MakeLayout(k, layout);
        EXPECT_EQ(std::memcmp(format->GetChannels(), layout, sizeof(layout)), 0) << k;
        for (int32_t thread = 1; thread < ThreadCount; ++thread)
            EXPECT_EQ(answers[thread][k], format) << "layout " << k << " thread " << thread;
        ids.push_back(format->GetId());
    }
    // Which layout gets which id depends on the race, so only the sorted set is fixed: 1 to 64
    // without gaps.
    std::sort(ids.begin(), ids.end());
    for (uint32_t k = 0; k < LayoutCount; ++k)
        EXPECT_EQ(ids[k], k + 1);
}

TEST_F(VertexFormatCacheTest, ThreadsMissingOneDeclarationAtOnceKeepOneEntryPerKey)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedRequired = caps.requiredChannels;
    caps.requiredChannels = 0;
    // The null device makes declarations from any thread; the recording device logs from one.
    auto* device = NewLabelled<NullGraphicsDevice>(LabelGraphicsDevice);
    ChannelInfo layout[VertexChannel::Count];
    MakeLayout(0, layout);
    VertexFormat* format = GetVertexFormatCache().GetFormat(layout);
    ChannelInfo extraLayout[VertexChannel::Count];
    MakeLayout(1, extraLayout);
    extraLayout[VertexChannel::Normal] = {1, 0, VertexChannelFormat::Float32, 3};
    VertexFormat* extra = GetVertexFormatCache().GetFormat(extraLayout);
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < ThreadCount; ++thread) {
        threads.emplace_back([&, thread] {
            // The device is set per thread, so each worker sets it for itself and clears it before
            // ending.
            SetThreadGraphicsDevice(device);
            for (int32_t round = 0; round < 200; ++round)
                for (uint32_t set = 0; set < 16; ++set) {
                    // Each thread walks all 16 masks from a different start: thread 3 at set 15
                    // uses (15 + 3) % 16 = 2. Even rounds ask without the second format and odd
                    // rounds with it, giving 16 * 2 = 32 keys however often they repeat.
                    const uint32_t mask = 1u | (((set + uint32_t(thread)) % 16) << VertexChannel::TexCoord0);
                    format->GetDeclaration(mask, (round & 1) != 0 ? extra : nullptr);
                }
            SetThreadGraphicsDevice(nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 16 texture-set masks, alone and with the second format.
    EXPECT_EQ(format->DeclarationCount(), 32u);
    // The cache goes first, while the device used for its declarations still exists. The caps are
    // global, so the saved value is put back for later tests.
    DestroyVertexFormatCache();
    DeleteLabelled(device, LabelGraphicsDevice);
    caps.requiredChannels = savedRequired;
}

}  // namespace
