// Event lists of command buffers: their references, their maintenance, running one event's
// buffers in order on one queue, clearing one event and the copy that keeps each buffer
// referenced once.

#include "render/command_buffer_event_lists.h"

#include <gtest/gtest.h>

#include "tests/render/command_buffer_fixture.h"

namespace {

class CommandBufferEventListsTest : public CommandBufferTest {
protected:
    // The caller owns the one reference and has to release it.
    CommandBuffer* NewBuffer()
    {
        CommandBuffer* made = CommandBuffer::Create(LabelCoreRecords);
        // One recorded command keeps the stream from being empty, so deep copies have a size to
        // compare.
        made->SetGlobalFloat(1, 0.0f);
        return made;
    }
};

TEST_F(CommandBufferEventListsTest, ListsHoldOneReferencePerEntry)
{
    CommandBufferEventLists lists;
    ASSERT_TRUE(lists.Construct(4));
    CommandBuffer* other = NewBuffer();

    // Four adds grow an empty list to 1, 2 and 4; the fourth fits.
    std::vector<uint32_t> capacities;
    for (int32_t add = 0; add < 4; ++add) {
        // Adds 0, 1 and 3 take buffer and add 2 takes other, so the list reads buffer, buffer,
        // other, buffer. With the fixture's own reference, buffer then counts 4.
        ASSERT_TRUE(lists.Add(1, add == 2 ? other : buffer));
        capacities.push_back(lists.GetList(1)->Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4}));
    EXPECT_EQ(buffer->GetRefCount(), 4);
    EXPECT_EQ(lists.TotalCount(), 4u);

    // Remove takes out every occurrence, keeps the order of the rest and releases one each.
    lists.Remove(1, buffer);
    ASSERT_EQ(lists.GetList(1)->Size(), 1u);
    EXPECT_EQ((*lists.GetList(1))[0], other);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    lists.Remove(1, buffer);  // not in the list: nothing changes
    EXPECT_EQ(lists.TotalCount(), 1u);
    // The test's own reference plus the one entry left.
    EXPECT_EQ(other->GetRefCount(), 2);

    // Events outside the lists are refused.
    ReportCapture reports;
    // Valid events are 0 to 3. A refused add must not take a reference, and Remove with event 9
    // reports too, which makes three reports.
    EXPECT_FALSE(lists.Add(4, buffer));
    EXPECT_FALSE(lists.Add(-1, buffer));
    lists.Remove(9, buffer);
    EXPECT_EQ(reports.CountContaining({"outside the 4 events"}), 3u);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(lists.GetList(4), nullptr);

    // Drops the entries and their references but not the four lists, so the event count stays 4.
    lists.ClearAll();
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(lists.TotalCount(), 0u);
    EXPECT_EQ(lists.GetEventCount(), 4);
    other->Release();
}

TEST_F(CommandBufferEventListsTest, ClearAllLeavesBorrowedStorageUntouched)
{
    CommandBufferEventLists lists;
    ASSERT_TRUE(lists.Construct(2));
    CommandBuffer* borrowed[2] = {buffer, buffer};
    // The list below takes the array as it is and adds no references, so the test adds the two
    // that ClearAll will release: 1 + 2 - 2 = 1.
    buffer->AddRef();
    buffer->AddRef();
    *lists.GetList(0) = CommandBufferEventLists::List(borrowed, 2, Label68);
    lists.ClearAll();
    EXPECT_EQ(lists.GetList(0)->Size(), 0u);
    // Emptying the list must not clear the slots of an array it only borrowed.
    EXPECT_EQ(borrowed[0], buffer);
    EXPECT_EQ(borrowed[1], buffer);
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(CommandBufferEventListsTest, OneEventRunsItsBuffersInOrderOnOneQueue)
{
    FixtureRenderer* first = MakeRenderer();
    FixtureRenderer* second = MakeRenderer();
    FixtureRenderer* elsewhere = MakeRenderer();
    CommandBuffer* later = CommandBuffer::Create(LabelCoreRecords);
    CommandBuffer* otherEvent = CommandBuffer::Create(LabelCoreRecords);
    ASSERT_TRUE(buffer->DrawRenderer(first, material, 0, 0));
    ASSERT_TRUE(later->DrawRenderer(second, material, 0, 0));
    ASSERT_TRUE(otherEvent->DrawRenderer(elsewhere, material, 0, 0));
    CommandBufferEventLists lists;
    ASSERT_TRUE(lists.Construct(23));
    lists.Add(3, buffer);
    lists.Add(3, later);
    lists.Add(4, otherEvent);
    // The lists hold their own references, so both buffers outlive these releases.
    later->Release();
    otherEvent->Release();

    RenderNodeQueue queue;
    // Builds the nodes of both buffers into one queue before anything is drawn: node 0 for first,
    // node 1 for second. Event 4 is not prepared, so elsewhere adds none.
    lists.PrepareEvent(3, globals, queue);
    EXPECT_EQ(queue.NodeCount(), 2u);
    lists.ExecuteEvent(3, globals, queue);
    ASSERT_EQ(FixtureRenderer::draws.size(), 2u);
    EXPECT_EQ(FixtureRenderer::draws[0].rendererId, first->GetInstanceId());
    EXPECT_EQ(FixtureRenderer::draws[0].nodeIndex, 0u);
    EXPECT_EQ(FixtureRenderer::draws[1].rendererId, second->GetInstanceId());
    // The second buffer's draw has to find node 1 of the shared queue, not start again at 0.
    EXPECT_EQ(FixtureRenderer::draws[1].nodeIndex, 1u);
    // Material data taken for the draws stays held after execution, until FinishAll lets it go.
    EXPECT_EQ(buffer->GetHeldMaterialDataCount(), 1u);
    lists.FinishAll();
    EXPECT_EQ(buffer->GetHeldMaterialDataCount(), 0u);
    EXPECT_EQ(later->GetHeldMaterialDataCount(), 0u);
}

TEST_F(CommandBufferEventListsTest, RemoveEventReleasesItsBuffersAndFreesItsList)
{
    CommandBufferEventLists lists;
    ASSERT_TRUE(lists.Construct(4));
    CommandBuffer* dropped = NewBuffer();
    lists.Add(2, buffer);
    lists.Add(2, dropped);
    lists.Add(0, buffer);
    dropped->Release();  // the list's reference is the last: RemoveEvent destroys it
    lists.RemoveEvent(2);
    EXPECT_EQ(lists.GetList(2)->Size(), 0u);
    // The storage is freed as well, yet GetList still returns an empty list for the event, not
    // null.
    EXPECT_EQ(lists.GetList(2)->Capacity(), 0u);
    // The fixture's reference plus two entries makes 3, less the one of event 2; the entry in
    // event 0 is untouched.
    EXPECT_EQ(buffer->GetRefCount(), 2);
    EXPECT_EQ(lists.TotalCount(), 1u);
}

TEST_F(CommandBufferEventListsTest, CopyingLeavesEachBufferReferencedOnce)
{
    CommandBufferEventLists source;
    ASSERT_TRUE(source.Construct(4));
    CommandBuffer* first = NewBuffer();
    CommandBuffer* second = NewBuffer();
    source.Add(0, first);
    source.Add(0, second);
    source.Add(3, second);
    first->Release();
    second->Release();
    // With the test's references gone, second counts just its entries in events 0 and 3.
    ASSERT_EQ(second->GetRefCount(), 2);

    CommandBufferEventLists copy;
    ASSERT_TRUE(copy.CopyConstruct(source));
    ASSERT_EQ(copy.GetEventCount(), 4);
    ASSERT_EQ(copy.GetList(0)->Size(), 2u);
    ASSERT_EQ(copy.GetList(3)->Size(), 1u);
    // The copy holds the buffers scripts hold, with their counts unchanged; the source holds new
    // deep copies, one per entry, each referenced once.
    EXPECT_EQ((*copy.GetList(0))[0], first);
    EXPECT_EQ((*copy.GetList(0))[1], second);
    EXPECT_EQ((*copy.GetList(3))[0], second);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    for (int32_t event : {0, 3}) {
        for (CommandBuffer* held : *source.GetList(event)) {
            EXPECT_NE(held, first);
            EXPECT_NE(held, second);
            EXPECT_EQ(held->GetRefCount(), 1);
            // NewBuffer records the same single command each time, so first's size also fits the
            // copies of second.
            EXPECT_EQ(held->GetSizeInBytes(), first->GetSizeInBytes());
        }
    }
    // A buffer listed in two events becomes two separate copies, not one shared by both.
    EXPECT_NE((*source.GetList(0))[1], (*source.GetList(3))[0]);
}

}  // namespace
