/*
 * Checks how the evaluation records are created, filled with defaults and given back, using an
 * allocator that notes what it hands out and takes back. The creators are tried with counts, with
 * zero counts and with an allocator that refuses part-way; each time the pieces still live at the
 * end show whether anything was left behind. The release of a binding set is also checked piece by
 * piece, because its arrays hold pointers to other pieces. A small table covers the flag helper.
 */
#include "modules/animation/controller/evaluation_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "modules/animation/runtime/animation_constants.h"
#include "tests/modules/animation/recording_blob_allocator.h"

namespace {

using AnimationConstants::kUnitWeight;
using AnimationConstants::kZeroThreshold;

TEST(EvaluationRecordsTest, CreatorsGiveTheirDefaults)
{
    RecordingAllocator allocator;
    EvaluationFrameState* frame = EvaluationFrameState::Create(allocator);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->targetIndex, -1);
    EXPECT_EQ(frame->targetTime, kUnitWeight);
    EXPECT_EQ(frame->secondTime, kUnitWeight);
    EXPECT_EQ(frame->deltaTime, 0.0f);
    EXPECT_FALSE(frame->NoVelocity());

    HumanoidInputRecord* input = HumanoidInputRecord::Create(allocator, 16);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(input) % 16, 0u);
    EXPECT_EQ(input->transforms[2].rotation.w, 1.0f);
    EXPECT_EQ(input->transforms[1].scale.y, 1.0f);
    EXPECT_EQ(input->flag, 1);

    // Zero counts take the record alone.
    const int before = allocator.allocations;
    CurveBindingSet* empty = CurveBindingSet::Create(0, 0, 0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(allocator.allocations, before + 1);
    EXPECT_EQ(empty->records, nullptr);
    EXPECT_EQ(empty->indices, nullptr);
    EXPECT_EQ(empty->bindingObjects, nullptr);
    EXPECT_EQ(empty->wordA, -1);
    EXPECT_EQ(empty->wordB, -1);
    // Release must cope with the null arrays of an empty set.
    CurveBindingSet::Release(empty, allocator);

    // The counts are for binding objects, records and indices, in that order. The checks read the
    // last element of each array, bindingObjects[1], records[2] and indices[3], to show that the
    // defaults reach the end.
    CurveBindingSet* set = CurveBindingSet::Create(2, 3, 4, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->indices[3], -1);
    EXPECT_EQ(set->records[2].arrayA, nullptr);
    EXPECT_EQ(set->bindingObjects[1], nullptr);
    CurveBindingSet::Release(set, allocator);
    // These two records own no further pieces, so a plain Deallocate is enough; a binding set
    // needs Release.
    allocator.Deallocate(input);
    allocator.Deallocate(frame);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(EvaluationRecordsTest, CurveBindingSetReleaseFollowsItsOrder)
{
    RecordingAllocator allocator;
    CurveBindingSet* set = CurveBindingSet::Create(2, 2, 1, allocator);
    ASSERT_NE(set, nullptr);
    std::map<void*, std::string> names;
    // Each piece is known by its address. Nothing is freed until Release, so no address is handed
    // out twice and the names stay unique.
    const auto make = [&](const std::string& name) {
        void* piece = allocator.Allocate(4, 4);
        names[piece] = name;
        return piece;
    };
    for (uint32_t binding = 0; binding < 2; ++binding)
        set->bindingObjects[binding] = make("binding" + std::to_string(binding));
    for (uint32_t index = 0; index < 2; ++index) {
        CurveBindingSetRecord& record = set->records[index];
        const std::string r = std::to_string(index);
        // The pieces are allocated in another order than the one expected below, so freeing in
        // allocation order would not pass.
        record.arrayC = make(r + ":2");
        record.arrayD = make(r + ":3");
        record.arrayE = make(r + ":4");
        record.arrayF = make(r + ":5");
        record.arrayG = make(r + ":6");
        record.arrayA = make(r + ":7");
        record.arrayB = make(r + ":8");
    }
    set->blob = make("blob");
    names[set->records] = "records";
    names[set->indices] = "indices";
    names[set->bindingObjects] = "pointers";
    names[set] = "set";
    CurveBindingSet::Release(set, allocator);
    std::vector<std::string> order;
    // An address that was never named gives an empty string here, so an unexpected free shows up
    // in the comparison.
    for (void* piece : allocator.freed)
        order.push_back(names[piece]);
    // What the arrays point to goes before the arrays, and the set goes last, since its pointers
    // are needed to reach the rest.
    EXPECT_EQ(order, (std::vector<std::string>{"binding0", "binding1", "0:7", "0:8", "0:2", "0:3", "0:6", "0:4", "0:5",
                                               "1:7", "1:8", "1:2", "1:3", "1:6", "1:4", "1:5", "records", "indices",
                                               "pointers", "blob", "set"}));
    EXPECT_TRUE(allocator.live.empty());
}

TEST(EvaluationRecordsTest, SetFlagUnlessZero)
{
    struct Case {
        uint8_t flag;
        float value;
        uint8_t expected;
    };
    // A value at the threshold keeps the flag's lowest bit and clears the others: 0xFF and 0x03
    // give 1, 0xFE gives 0. The values 0.5 and -1.0 clear the whole flag, so a negative value does
    // not count as zero.
    const Case cases[] = {
        {0xFF, 0.5f, 0}, {0xFF, -1.0f, 0}, {0xFF, kZeroThreshold, 1}, {0xFE, kZeroThreshold, 0}, {0x03, kZeroThreshold, 1},
    };
    for (const Case& c : cases) {
        CurveBindingSet set;
        set.flag = c.flag;
        SetFlagUnlessZero(set, c.value);
        EXPECT_EQ(set.flag, c.expected) << int(c.flag) << " " << c.value;
    }
}

// An allocator that refuses after a number of pieces.
class RefusingAllocator final : public BlobAllocator {
public:
    explicit RefusingAllocator(int allowed) : allowed(allowed) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // Once the allowance is used up, each later request is refused too, as the count only goes
        // further down.
        if (allowed-- <= 0)
            return nullptr;
        return inner.Allocate(size, alignment);
    }
    void Deallocate(void* piece) override { inner.Deallocate(piece); }
    int allowed;
    RecordingAllocator inner;
};

TEST(EvaluationRecordsTest, ARefusedCreatorFreesWhatItTook)
{
    // The set, its records, its indices and its pointer array: refusing any one fails.
    for (int allowed = 0; allowed < 4; ++allowed) {
        SCOPED_TRACE(allowed);
        RefusingAllocator allocator(allowed);
        CurveBindingSet* set = CurveBindingSet::Create(2, 3, 4, allocator);
        EXPECT_EQ(set, nullptr);
        EXPECT_TRUE(allocator.inner.live.empty());
    }
}

}  // namespace
