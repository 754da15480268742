/*
 * Checks the run states that controllers and state machines keep, both in memory and as blob
 * images. One test measures default-built records at both offset widths, another checks what
 * Create takes from the machine definition. The last writes images and follows their offsets by
 * hand, so it depends on each offset counting from its own position.
 */
#include "modules/animation/runtime/controller_run_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "modules/animation/runtime/blob_image.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/goal_limit_state.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;

// Copies through memcpy, so the position needs no alignment. Nothing checks bounds: position + 4
// must lie inside the image.
int32_t SignedAt(const BlobImageBuffer& image, uint32_t position)
{
    int32_t value = 0;
    std::memcpy(&value, image.Data() + position, 4);
    return value;
}

TEST(ControllerRunStateTest, MeasuredSizesFollowTheOffsetWidth)
{
    // narrow is the size with the flag false; pointers counts the offsets that each grow by 4
    // bytes with it true.
    struct Case {
        const char* name;
        uint32_t narrow;
        uint32_t pointers;
    };
    StateMachineMemory machine;
    ControllerRunState controller;
    ValueSet values;
    GoalLimitState goals;
    // Rows stand in the same order as cases below, since one index reads both tables.
    const uint32_t sizes[4][2] = {
        {BlobSizeMeasure::Of(machine, false), BlobSizeMeasure::Of(machine, true)},
        {BlobSizeMeasure::Of(controller, false), BlobSizeMeasure::Of(controller, true)},
        {BlobSizeMeasure::Of(values, false), BlobSizeMeasure::Of(values, true)},
        {BlobSizeMeasure::Of(goals, false), BlobSizeMeasure::Of(goals, true)},
    };
    // The controller has three offsets, so 25 becomes 25 + 4 * 3 = 37; the goal state has none and
    // stays 166 both ways.
    const Case cases[] = {
        {"state machine run state", 91, 1}, {"controller run state", 25, 3}, {"value set", 48, 6}, {"goal limit state", 166, 0}};
    for (uint32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(sizes[index][0], cases[index].narrow);
        EXPECT_EQ(sizes[index][1], cases[index].narrow + 4 * cases[index].pointers);
    }
}

TEST(ControllerRunStateTest, RunStatesStartFromTheirMachine)
{
    BumpAllocator allocator(4096);
    StateMachineDefinition machine;
    machine.defaultState = 3;
    machine.treeSlotCount = 2;
    StateMachineMemory* state = StateMachineMemory::Create(machine, allocator);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->currentState, 3);
    // Stops the test on a wrong size, because the next line reads element 1.
    ASSERT_EQ(state->motionSetWeights.Size(), 2u);
    EXPECT_EQ(state->motionSetWeights[1], 0.0f);
    EXPECT_EQ(state->transitionIndex, -1);
    EXPECT_EQ(state->transitionSource, -1);
    // The flags begin at 1, so a merely zeroed state would fail here.
    EXPECT_EQ(state->eventFlags, 1u);
    EXPECT_EQ(state->transitionOffset, 0.0f);
}

TEST(ControllerRunStateTest, ImagesOpenNoBlockForEmptyArraysAndShareEqualRunStates)
{
    BumpAllocator allocator(16 * 1024);
    auto* controller = new (allocator.Allocate(sizeof(ControllerRunState), 4)) ControllerRunState();
    controller->values.Set(new (allocator.Allocate(sizeof(ValueSet), 4)) ValueSet());
    BlobImageBuffer empty(Label68);
    ASSERT_TRUE(WriteBlobImage(*controller, empty, 0, NativeImagePlatform, false));
    EXPECT_EQ(SignedAt(empty, 0), 0) << "no state machines";
    EXPECT_EQ(SignedAt(empty, 4), 0) << "and no block";

    // Two byte-identical run states (without slot weights, whose own blocks would be shared
    // first and leave the states' offsets apart): one block with dedup on, two without.
    StateMachineDefinition machine;
    machine.defaultState = 2;
    auto* states = static_cast<OffsetPtr<StateMachineMemory>*>(
        OffsetPtrArray::AllocateIndices(RefOf(controller->stateMachineRunStates, &allocator), 2));
    states[0].Set(StateMachineMemory::Create(machine, allocator));
    states[1].Set(StateMachineMemory::Create(machine, allocator));
    // Each pass writes the same controller into a fresh image, so dedup is the only difference.
    for (const bool dedup : {true, false}) {
        SCOPED_TRACE(dedup ? "dedup" : "no dedup");
        BlobImageBuffer image(Label68);
        ASSERT_TRUE(WriteBlobImage(*controller, image, 0, NativeImagePlatform, dedup));
        // The offset is relative to the field at 4 that holds it: a stored 20 means the array
        // begins at 24.
        const uint32_t array = uint32_t(4 + SignedAt(image, 4));
        const uint32_t first = uint32_t(int32_t(array) + SignedAt(image, array));
        // The second entry sits 4 bytes further on, so raw offsets to one shared block differ.
        // With the array at 24 and the block at 32 they are 8 and 4; only the resolved positions
        // compare equal.
        const uint32_t second = uint32_t(int32_t(array + 4) + SignedAt(image, array + 4));
        EXPECT_EQ(first == second, dedup);
    }
}

}  // namespace
