// The realtime GI library's globals and data functions: the counting allocator, the refusal
// switches, the image reader, runtime objects and the shared work step.

#include "platform/realtime_gi/realtime_gi_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Serves a byte vector through the stream interface, with the short reads a cut file would give.
// Once a read comes up short, IsOk stays false, even after a Seek.
class VectorStream final : public GIStream {
public:
    explicit VectorStream(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    bool IsOk() const override { return ok; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override
    {
        const uint64_t n = elementSize * count;
        // A short read hands over what is left and still moves the position. Asked for 3 elements
        // of 4 bytes with 7 bytes left, it copies 7, returns 7 / 4 = 1 and clears ok.
        const uint64_t taken = n < Remaining() ? n : Remaining();
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (taken > 0)
            std::memcpy(destination, bytes.data() + position, taken);
        position += taken;
        ok = ok && taken == n;
        return elementSize == 0 ? 0 : taken / elementSize;
    }
    uint64_t Write(const void*, uint64_t, uint64_t) override { return 0; }
    // A position past the end is accepted. Remaining compares before it subtracts, so it then
    // gives 0 instead of wrapping to a huge unsigned number.
    bool Seek(uint64_t to) override
    {
        position = to;
        return true;
    }
    uint64_t Position() const override { return position; }
    uint64_t Remaining() const override { return position < bytes.size() ? bytes.size() - position : 0; }

private:
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    bool ok = true;
};

// Writes the 12-byte head (magic, width, height, low byte first) and then texelBytes bytes
// counting up from 0. The texel length is separate from the size in the head, so a caller can
// build a file whose two parts disagree.
std::vector<uint8_t> ImageFile(uint32_t magic, int32_t width, int32_t height, size_t texelBytes)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : {magic, uint32_t(width), uint32_t(height)})
        for (int32_t i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
    for (size_t i = 0; i < texelBytes; ++i)
        bytes.push_back(uint8_t(i));
    return bytes;
}

// Collects reports as "level text" while it lives. It leaves no hooks registered when it goes,
// whatever was there before.
struct Collector final : GIHooks {
    Collector() { GIRegisterHooks(this); }
    ~Collector() override { GIRegisterHooks(nullptr); }
    void Report(int32_t level, const char* text) override { reports.push_back(std::to_string(level) + " " + text); }
    std::vector<std::string> reports;
};

TEST(RealtimeGILibraryTest, TheAllocatorCountsLiveBlocksAndHonoursAlignment)
{
    const int64_t before = GILiveBlockCount();
    void* a = GIAllocate(24, 16, "test", __LINE__, "a");
    void* b = GIAllocate(3, 4, "test", __LINE__, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(GILiveBlockCount(), before + 2);
    // A size of 0 gives null and no block, and freeing null is accepted; neither may move the
    // count, which the last check would show.
    EXPECT_EQ(GIAllocate(0, 16, "test", __LINE__, "empty"), nullptr);
    GIFree(a, "test", __LINE__, "a");
    GIFree(b, "test", __LINE__, "b");
    GIFree(nullptr, "test", __LINE__, "null");
    EXPECT_EQ(GILiveBlockCount(), before);
}

TEST(RealtimeGILibraryTest, ARefusalSwitchFailsItsCallUntilCleared)
{
    GISetRefusal(GIRefusal::Allocate, true);
    EXPECT_TRUE(GIIsRefused(GIRefusal::Allocate));
    // The switches are independent: refusing allocation leaves AddSystem alone.
    EXPECT_FALSE(GIIsRefused(GIRefusal::AddSystem));
    EXPECT_EQ(GIAllocate(8, 8, "test", __LINE__, "refused"), nullptr);
    GIClearRefusals();
    void* block = GIAllocate(8, 8, "test", __LINE__, "allowed");
    EXPECT_NE(block, nullptr);
    GIFree(block, "test", __LINE__, "allowed");
}

TEST(RealtimeGILibraryTest, TheImageReaderReadsWholeImagesAndRefusesTheRest)
{
    Collector collector;
    const int64_t before = GILiveBlockCount();
    // 2 x 1 texels of 4 bytes need exactly 8 bytes. Byte 7 holds the value 7, so checking it
    // proves that the read reached the last byte.
    VectorStream good(ImageFile(GIImageMagic, 2, 1, 8));
    GIImage* image = GIReadImage(good);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->texels[7], 7);
    GIDestroyImage(image);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // How many reports the refusal makes. A bad head is reported once; a file that merely ends
        // too soon gives null without a report.
        size_t reports;
    };
    // The cut file has 7 of its 8 texel bytes. The oversized one asks for 0x10000 * 0x10000 = 2^32
    // texels, a product that becomes 0 in 32 bits and would then pass for an empty image.
    const std::vector<Case> cases = {
        {"wrong magic", ImageFile(0x1234, 2, 1, 8), 1},
        {"texels missing", ImageFile(GIImageMagic, 2, 1, 7), 0},
        {"negative size", ImageFile(GIImageMagic, -2, 1, 0), 1},
        {"size beyond any texel count", ImageFile(GIImageMagic, 0x10000, 0x10000, 0), 1},
        {"head cut", {1, 2}, 0},
    };
    for (const Case& test : cases) {
        collector.reports.clear();
        VectorStream stream(test.file);
        EXPECT_EQ(GIReadImage(stream), nullptr) << test.name;
        EXPECT_EQ(collector.reports.size(), test.reports) << test.name;
        // A refusal may come after memory was taken for the image, as with the missing texels, so
        // the count is checked for each case.
        EXPECT_EQ(GILiveBlockCount(), before) << test.name;
    }
    GISetRefusal(GIRefusal::ReadImage, true);
    // This file is whole and valid, so the switch alone can be the reason for the null.
    VectorStream refused(ImageFile(GIImageMagic, 1, 1, 4));
    EXPECT_EQ(GIReadImage(refused), nullptr);
    GIClearRefusals();
}

TEST(RealtimeGILibraryTest, RuntimeObjectsMirrorTheStoredArraysOrAreNotBuiltAtAll)
{
    const int64_t before = GILiveBlockCount();
    GISystemRecord record = {};
    GILayoutRecord layout = {};
    uint8_t stored[40] = {5};
    record.subArrays[0].data = stored;
    record.subArrays[0].byteCount = 40;
    size_t sizes[3];
    GIRuntimeObjectSizes(record, layout, sizes);
    EXPECT_EQ(sizes[0], 40u);
    // The second object has a size of 16 although the record stores nothing for it.
    EXPECT_EQ(sizes[1], 16u);
    GIRuntimeObjects objects;
    ASSERT_TRUE(GIBuildRuntimeObjects(record, layout, objects));
    EXPECT_EQ(static_cast<uint8_t*>(objects.objects[0])[0], 5);
    // Destroyed before the variable is used again, since the next build would otherwise be handed
    // objects that still own blocks.
    GIDestroyRuntimeObjects(objects);
    GISetRefusal(GIRefusal::BuildRuntime, true);
    // A refused build must leave nothing allocated; there is no destroy call after it, and the
    // block count at the end would show a leftover.
    EXPECT_FALSE(GIBuildRuntimeObjects(record, layout, objects));
    GIClearRefusals();
    // The 40 stored bytes count as 2 elements, so index 1 is the last and index 2 is already out
    // of range.
    EXPECT_EQ(GISystemElementCount(record), 2);
    GIDebugElement element;
    EXPECT_TRUE(GISystemElement(record, 1, element));
    EXPECT_FALSE(GISystemElement(record, 2, element));
    EXPECT_EQ(GILiveBlockCount(), before);
}

TEST(RealtimeGILibraryTest, WorkStepsAreTakenOnceEachAcrossThreads)
{
    GIWorkContext context;
    context.stepsLeft = 10000;
    // Sized before the threads start, because they keep pointers into it and growth would move the
    // elements. Each thread counts in its own slot, so the counters need no lock.
    std::vector<int64_t> taken(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value: the loop variable changes while the threads are already
    // running.
    for (int32_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            while (GIRunWorkStep(&context, &taken[size_t(i)])) {
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // A step taken twice would push the sum above 10000 and a lost one would leave it below. The
    // sum is read after the joins, when no thread writes the slots.
    EXPECT_EQ(taken[0] + taken[1] + taken[2] + taken[3], 10000);
    EXPECT_EQ(context.stepsTaken.load(), 10000);
    // With no steps left the call returns false, here also without a counter to add to.
    EXPECT_FALSE(GIRunWorkStep(&context, nullptr));
}

}  // namespace

TEST(RealtimeGILibraryTest, AnObjectsEmissionCoversItsRectangleClippedToTheImageAndOnlyOnceSet)
{
    // Two objects: A at (1, 0) 2 x 2, B at (3, 1) 4 x 4, partly outside a 4 x 3 image.
    Hash128 a;
    a.bytes[0] = 0xA;
    Hash128 b;
    b.bytes[0] = 0xB;
    // One entry is 48 bytes: 16 of hash, four int32 of rectangle (x, y, width, height) with the
    // low byte first, and 16 zero bytes. Two entries make 96 bytes, from which GIObjectCount must
    // find 2.
    std::vector<uint8_t> listing;
    for (const auto& [hash, rectangle] : {std::pair{a, std::vector<int32_t>{1, 0, 2, 2}},
                                          std::pair{b, std::vector<int32_t>{3, 1, 4, 4}}}) {
        listing.insert(listing.end(), hash.bytes, hash.bytes + 16);
        for (int32_t value : rectangle)
            for (int32_t i = 0; i < 4; ++i)
                listing.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        listing.insert(listing.end(), 16, 0);
    }
    GILayoutRecord layout{};
    layout.subArrays[0].data = listing.data();
    layout.subArrays[0].byteCount = int32_t(listing.size());
    ASSERT_EQ(GIObjectCount(layout), 2);
    // Emission is set in this copy, while the layout keeps pointing at the untouched listing, so
    // the two can be compared afterwards.
    std::vector<uint8_t> objects = listing;
    std::vector<uint8_t> scratch(GIObjectEmissionScratchSize(layout));
    uint8_t emissionObject[16] = {};

    // Filled with 7, a value that neither emission below produces, so untouched texels can be told
    // from written ones.
    std::vector<uint8_t> image(4 * 3 * 4, 7);
    const GIInputImage input{image.data(), 4, 3, 16};
    // Nothing set: the image stays as drawn.
    ASSERT_TRUE(GIApplyEmissionInput(objects.data(), layout, input, 1.0f, 1, emissionObject));
    EXPECT_EQ(image, std::vector<uint8_t>(4 * 3 * 4, 7));

    const float colour[3] = {1.0f, 0.5f, 2.0f};
    EXPECT_FALSE(GISetObjectEmission(objects.data(), layout, a, 2, 0, colour, scratch.data())) << "another version";
    EXPECT_FALSE(GISetObjectEmission(objects.data(), layout, a, 1, 0, colour, nullptr)) << "no scratch";
    Hash128 unknown;
    unknown.bytes[0] = 0xC;
    EXPECT_FALSE(GISetObjectEmission(objects.data(), layout, unknown, 1, 0, colour, scratch.data()));
    ASSERT_TRUE(GISetObjectEmission(objects.data(), layout, a, 1, 0, colour, scratch.data()));
    // Clearing counts as setting: B's texels are later expected as opaque black, not as the 7s an
    // unset object leaves.
    ASSERT_TRUE(GIClearObjectEmission(objects.data(), layout, b, 1, 0, scratch.data()));
    EXPECT_EQ(std::memcmp(listing.data(), objects.data(), 16), 0) << "the listing keeps its hashes";

    ASSERT_TRUE(GIApplyEmissionInput(objects.data(), layout, input, 0.5f, 1, emissionObject));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t* texel = &image[size_t(y * 4 + x) * 4];
            // A covers columns 1 to 2 of rows 0 to 1. B would reach column 6 and row 4, but the
            // image ends at column 3 and row 2, which leaves it column 3 of rows 1 and 2.
            const bool inA = x >= 1 && x < 3 && y < 2;
            const bool inB = x == 3 && y >= 1;
            // The scale is 0.5, so A's colour (1, 0.5, 2) becomes (0.5, 0.25, 1). Times 255 that
            // is 127.5, 63.75 and 255, stored as 128, 64 and 255, with alpha at 255.
            const std::vector<uint8_t> expected = inA   ? std::vector<uint8_t>{128, 64, 255, 255}
                                                  : inB ? std::vector<uint8_t>{0, 0, 0, 255}
                                                        : std::vector<uint8_t>{7, 7, 7, 7};
            EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), expected) << x << "," << y;
        }
    }
    EXPECT_FALSE(GIApplyEmissionInput(objects.data(), layout, input, 1.0f, 2, emissionObject)) << "two inputs";
    EXPECT_FALSE(GIApplyEmissionInput(objects.data(), layout, GIInputImage{nullptr, 4, 3, 16}, 1.0f, 1, emissionObject));
}
