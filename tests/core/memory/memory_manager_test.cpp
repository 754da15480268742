/*
 * Exercises the memory manager through MemAlloc, MemRealloc and MemFree, following a label through
 * the routing table to an allocator and a pointer back through FindOwner to whoever holds it. The
 * fixture's tests use the one manager that MemoryManager::Get returns, so they compare allocation
 * counts read just before a step with those after it, and the fixture empties the run-time slots
 * when a test ends. The two lifecycle tests depend on the state before set-up or after teardown
 * and run in a fresh process instead. Reports are caught by MemoryReportCapture, except where the
 * failure ends the process: there a death test matches what the child prints to stderr.
 */
#include "core/memory/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory/pooled_heap_allocator.h"
#include "core/memory/shared_linear_allocator.h"
#include "core/memory/size_class_allocator.h"
#include "core/memory/thread_temp_allocators.h"
#include "core/memory/two_heap_allocator.h"
#include "memory_test_support.h"

namespace {

// Positions in the manager's list, as ListedAllocator takes them. They follow the order in which
// set-up lists the allocators: 0 and 2 to 5 are two-heap groups, 1 is the shared linear allocator,
// 6 the per-thread temporary one. A change to that order has to be made here too, or the routing
// tests compare against the wrong group.
constexpr int32_t GroupZero = 0;
constexpr int32_t GroupTempShared = 1;
constexpr int32_t GroupTwo = 2;
constexpr int32_t GroupThree = 3;
constexpr int32_t GroupFour = 4;
constexpr int32_t GroupFive = 5;
constexpr int32_t GroupTempThread = 6;

// Numbers no subsystem allocates under, to probe the table itself: a label of group 0 without
// a role, and the lowest label whose free tolerates a mismatch.
constexpr MemoryLabel GroupZeroProbe = MemoryLabelFromNumber(20);
constexpr MemoryLabel LowestTolerantProbe = MemoryLabelFromNumber(4);
// A block size above the bucket allocator's largest class (128 bytes).
constexpr size_t AboveBuckets = 300;

// An allocator that never serves anything: the out-of-memory and failure paths.
class RefusingAllocator final : public AllocatorBase {
public:
    RefusingAllocator() : AllocatorBase("RefusingAllocator") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    // Null is returned without touching the old block, so a caller that moves a block here still
    // holds the original after the failure.
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    // Denying every pointer matters once the allocator sits in a run-time slot: it must not claim
    // a block that belongs to another allocator.
    bool TryDeallocate(void*) override { return false; }
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

class MemoryManagerTest : public ::testing::Test {
protected:
    // Runs before each test, so when cases share a process it meets a manager that is already set
    // up. The calling thread is recorded as the main thread first, which the tests of main-thread
    // heaps rely on.
    void SetUp() override { StartMainThreadMemory(); }
    // Tests register allocators that live on their stack: no run-time slot may keep pointing
    // at one once the test is over (the manager outlives the test when cases share a process).
    // From the last slot down, so that the free list hands slots out from the first again, as
    // in a fresh process.
    void TearDown() override
    {
        // Covers the whole range from 640 down to 129, including slots that were not taken or that
        // the test has already released, so unregistering an empty slot has to be harmless. The
        // slot freed last is handed out first, which is why ending at 129 makes the next test
        // start with 129 again.
        for (int32_t number = RuntimeLabelLast; number >= RuntimeLabelFirst; --number)
            manager.UnregisterRuntimeAllocator(RuntimeLabel(number));
    }
    // Bound while the fixture object is constructed, before SetUp runs, so Get has to work on a
    // manager that is not set up yet.
    MemoryManager& manager = MemoryManager::Get();
    AllocatorBase* Group(int32_t index) { return manager.ListedAllocator(index); }
};

TEST_F(MemoryManagerTest, SetUpBuildsTheListedGroupsAndRoutesEveryLabelThroughTheTable)
{
    ASSERT_TRUE(manager.IsInitialized());
    // Fatal on a mismatch, because the lookups below index the list with the group constants.
    ASSERT_EQ(manager.ListedAllocatorCount(), 7);
    const struct {
        MemoryLabel label;
        int32_t group;
    } routes[] = {
        {Label0, GroupZero},          {LabelTempFallback, GroupZero},     {LabelCoreRecords, GroupZero},
        {LabelNewDelete, GroupZero},  {Label18, GroupZero},               {Label66, GroupZero},
        {Label128, GroupZero},        {LabelTempShared, GroupTempShared}, {Label13, GroupTwo},
        {Label16, GroupTwo},          {Label19, GroupTwo},                {Label22, GroupThree},
        {Label37, GroupThree},        {Label54, GroupThree},              {Label75, GroupFour},
        {Label57, GroupFive},         {Label58, GroupFive},               {Label59, GroupFive},
        {LabelTempThread, GroupTempThread},
    };
    for (const auto& route : routes)
        EXPECT_EQ(manager.AllocatorForLabel(route.label), Group(route.group))
            << "label " << MemoryLabelNumber(route.label);
    // Memory that moves between threads goes straight to its group's other-thread heap.
    EXPECT_EQ(manager.AllocatorForLabel(LabelJobs), manager.OtherThreadHeap(GroupZero));
    EXPECT_EQ(manager.AllocatorForLabel(Label24), manager.OtherThreadHeap(GroupTwo));
    // An empty run-time slot, a negative number and the number just past the last slot (640) give
    // null from this plain lookup. An allocation under such a label still succeeds, since it falls
    // back to group 0 with a report.
    EXPECT_EQ(manager.AllocatorForLabel(RuntimeLabel(129)), nullptr);
    EXPECT_EQ(manager.AllocatorForLabel(LabelInvalid), nullptr);
    EXPECT_EQ(manager.AllocatorForLabel(MemoryLabelFromNumber(641)), nullptr);
}

TEST_F(MemoryManagerTest, TheTwoHeapGroupsHaveTheirBlockSizesAndSplitsOverOneBucketAllocator)
{
    constexpr uint32_t MB = 1048576;
    const struct {
        int32_t group;
        uint32_t mainBlock, mainSplit, otherBlock, otherSplit;
    } groups[] = {
        {GroupZero, 4 * MB, 1024, MB, 1024}, {GroupTwo, 4 * MB, 0, MB, 0},      {GroupThree, 8 * MB, 0, 2 * MB, 0},
        {GroupFour, 4 * MB, 0, MB, 0},       {GroupFive, 4 * MB, 0, 4 * MB, 0},
    };
    for (const auto& group : groups) {
        // The cast checks the concrete type behind the base pointer. The two heaps it exposes must
        // be the very objects the manager hands out by group index, not equal copies.
        auto* front = dynamic_cast<TwoHeapAllocator*>(Group(group.group));
        ASSERT_NE(front, nullptr) << group.group;
        PooledHeapAllocator* mainHeap = manager.MainThreadHeap(group.group);
        PooledHeapAllocator* otherHeap = manager.OtherThreadHeap(group.group);
        EXPECT_EQ(front->MainThreadHeap(), mainHeap);
        EXPECT_EQ(front->OtherThreadHeap(), otherHeap);
        EXPECT_EQ(mainHeap->BlockSize(), group.mainBlock) << group.group;
        EXPECT_EQ(mainHeap->Split(), group.mainSplit) << group.group;
        // The main-thread heap takes no lock, so another thread must not free into it directly;
        // such frees are queued until the main thread's frame step. The other-thread heap is
        // shared and therefore locked.
        EXPECT_FALSE(mainHeap->IsLocked());
        EXPECT_EQ(otherHeap->BlockSize(), group.otherBlock) << group.group;
        EXPECT_EQ(otherHeap->Split(), group.otherSplit) << group.group;
        EXPECT_TRUE(otherHeap->IsLocked());
    }
    for (const int32_t group : {GroupTempShared, GroupTempThread}) {
        // The temporary allocators are not built from a pair of heaps, so asking for one answers
        // null instead of failing.
        EXPECT_EQ(manager.MainThreadHeap(group), nullptr);
        EXPECT_EQ(manager.OtherThreadHeap(group), nullptr);
    }
    EXPECT_NE(dynamic_cast<SharedLinearAllocator*>(Group(GroupTempShared)), nullptr);
    EXPECT_NE(dynamic_cast<ThreadTempAllocators*>(Group(GroupTempThread)), nullptr);
    ASSERT_NE(manager.BucketAllocator(), nullptr);
    EXPECT_EQ(manager.BucketAllocator()->LargestSize(), 128u);

    auto* bootstrap = dynamic_cast<PooledHeapAllocator*>(manager.BootstrapAllocator());
    ASSERT_NE(bootstrap, nullptr);
    EXPECT_EQ(bootstrap->BlockSize(), MB);
    EXPECT_EQ(bootstrap->Split(), 0u);
    EXPECT_TRUE(bootstrap->IsLocked());
}

TEST_F(MemoryManagerTest, ZeroBytesGiveDistinctValidBlocks)
{
    void* first = MemAlloc(0, 16, GroupZeroProbe, 0);
    void* second = MemAlloc(0, 16, GroupZeroProbe, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both blocks are still live here, which is what makes the comparison meaningful: an address
    // may be reused once its block is freed.
    EXPECT_NE(first, second);
    EXPECT_GE(manager.FindOwner(first)->GetPtrSize(first), 1u);
    MemFree(first, GroupZeroProbe);
    MemFree(second, GroupZeroProbe);
}

TEST_F(MemoryManagerTest, OperatorNewOfZeroBytesTakesFourBytesUnderLabelEight)
{
    void* block = OperatorNew(0);
    void* fourBytes = OperatorNew(4);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(fourBytes, nullptr);
    EXPECT_EQ(manager.FindOwner(block), manager.AllocatorForLabel(LabelNewDelete));
    // The allocator may round a request up; zero bytes are served exactly as four are.
    EXPECT_GE(manager.FindOwner(block)->GetPtrSize(block), 4u);
    EXPECT_EQ(manager.FindOwner(block)->GetPtrSize(block), manager.FindOwner(fourBytes)->GetPtrSize(fourBytes));
    OperatorDelete(fourBytes);
    OperatorDelete(block);
}

TEST_F(MemoryManagerTest, AlignmentIsAtLeastSixteenAndLargerPowersOfTwoAreKept)
{
    const struct {
        // Requests below 16, including 0, are raised to 16, while 64 and 4096 are honoured as they
        // are.
        uint32_t requested;
        uintptr_t guaranteed;
    } cases[] = {{0, 16}, {1, 16}, {4, 16}, {8, 16}, {16, 16}, {64, 64}, {4096, 4096}};
    // The labels reach four different allocators: group 0, the per-thread temporary allocator, the
    // shared linear one and group 3. The alignment rule has to hold in each of them.
    for (const MemoryLabel label : {Label0, LabelTempThread, LabelTempShared, Label37}) {
        for (const auto& alignment : cases) {
            void* block = MemAlloc(24, alignment.requested, label, 0);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment.guaranteed, 0u)
                << "label " << MemoryLabelNumber(label) << " alignment " << alignment.requested;
            MemFree(block, label);
        }
    }
}

// A request is refused when 4294967295 - size is less than alignment + 65536. For 4294901744 bytes
// at alignment 16 that is 65551 < 65552, so this is the smallest size refused at that alignment;
// one byte less leaves 65552 and passes the comparison. The sum needs more than 32 bits:
// 0xFFFFFFF0 + 65536 would wrap to 65520, and a request of 100 bytes would slip through. Likewise
// a size of 2^33 cut to 32 bits would look like 0.
TEST_F(MemoryManagerTest, SizesWithinTheMarginOfFourGigabytesAreRefusedWithTheOverflowReport)
{
    const struct {
        size_t size;
        uint32_t alignment;
        uint32_t options;
        uint32_t mode;
    } cases[] = {
        {4294901744u, 16, 0, 17},           // 4294967295 - size = 65551 < 16 + 65536
        {4294901696u, 64, 0, 17},           // 65599 < 64 + 65536
        {4294901744u, 16, AllocOptionAllowFailure, 512},
        {size_t(1) << 33, 16, 0, 17},       // beyond 32 bits altogether
        {100, 0xFFFFFFF0u, 0, 17},          // an alignment that would wrap
    };
    for (const auto& overflow : cases) {
        // Constructed anew for each case, because the constructor clears the reports collected so
        // far. An overflow is reported even with AllocOptionAllowFailure, which changes the mode
        // from 17 to 512 but does not silence it as it does for an allocator's refusal.
        MemoryReportCapture reports;
        EXPECT_EQ(MemAlloc(overflow.size, overflow.alignment, GroupZeroProbe, overflow.options), nullptr);
        ASSERT_EQ(reports.Count(), 1u) << overflow.size;
        EXPECT_EQ(reports.Taken()[0].mode, overflow.mode) << overflow.size;
    }
}

TEST_F(MemoryManagerTest, OverflowingReallocationLeavesTheBlockAsItWas)
{
    // One label for each of the two temporary allocators and one for a heap group. In all three
    // the size has to be checked before the old block is moved or released, or the bytes and the
    // owner checked below would be lost.
    for (const MemoryLabel label : {LabelTempThread, LabelTempShared, GroupZeroProbe}) {
        char* block = static_cast<char*>(MemAlloc(32, 16, label, 0));
        std::memset(block, 0x5A, 32);
        MemoryReportCapture reports;
        EXPECT_EQ(MemRealloc(block, 4294901744u, 16, label, 0), nullptr);
        EXPECT_EQ(reports.CountWithMode(17), 1u);
        for (int index = 0; index < 32; ++index)
            ASSERT_EQ(block[index], 0x5A);
        EXPECT_NE(manager.FindOwner(block), nullptr);
        MemFree(block, label);
    }
}

TEST_F(MemoryManagerTest, ReallocationUnderAnotherLabelMovesTheBlockIntoThatLabelsAllocator)
{
    // Above the bucket allocator's largest class, so that the block comes from the group's own
    // heaps in every build.
    char* block = static_cast<char*>(MemAlloc(AboveBuckets, 16, GroupZeroProbe, 0));
    ASSERT_EQ(manager.FindOwner(block), Group(GroupZero));
    for (int index = 0; index < 100; ++index)
        block[index] = static_cast<char>(index);
    // Read while the block is live, so the move must lower it by exactly one. That shows the old
    // block is released as well as copied.
    const size_t groupZeroCount = Group(GroupZero)->GetAllocationCount();

    char* moved = static_cast<char*>(MemRealloc(block, 2 * AboveBuckets, 16, Label37, 0));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(manager.FindOwner(moved), Group(GroupThree));
    // The first 100 bytes stand for the contents; the values 0 to 99 fit in a char whether or not
    // it is signed.
    for (int index = 0; index < 100; ++index)
        ASSERT_EQ(moved[index], static_cast<char>(index));
    EXPECT_EQ(Group(GroupZero)->GetAllocationCount(), groupZeroCount - 1);
    MemFree(moved, Label37);
}

TEST_F(MemoryManagerTest, ReallocationWithinTheSameLabelKeepsContents)
{
    // Taken before the loop and compared after it. Label0 and LabelTempFallback both route to
    // group 0, so a block left behind by their growth or by the final free would show up as a
    // higher count.
    const size_t groupZeroCount = Group(GroupZero)->GetAllocationCount();
    const MemoryLabel labels[] = {Label0, LabelTempThread, LabelTempShared, LabelTempFallback, Label54};
    for (const MemoryLabel label : labels) {
        char* block = static_cast<char*>(MemAlloc(64, 16, label, 0));
        std::memset(block, 0x33, 64);
        // Growing from 64 to 5000 bytes crosses the bucket allocator's limit of 128, so an
        // implementation cannot pass by leaving the block in place in a small size class.
        char* grown = static_cast<char*>(MemRealloc(block, 5000, 16, label, 0));
        ASSERT_NE(grown, nullptr) << MemoryLabelNumber(label);
        for (int index = 0; index < 64; ++index)
            ASSERT_EQ(grown[index], 0x33) << MemoryLabelNumber(label);
        // The null here means success, unlike the null of a failed reallocation: the block is gone
        // and must not be freed again.
        EXPECT_EQ(MemRealloc(grown, 0, 16, label, 0), nullptr);  // size 0 frees
    }
    EXPECT_EQ(Group(GroupZero)->GetAllocationCount(), groupZeroCount);
}

TEST_F(MemoryManagerTest, FreeingUnderTheWrongLabelFindsTheOwner)
{
    // Label0 and LabelTempFallback route to group 0 and Label75 to group 4, while the block lives
    // in group 2. If the free trusted the label, group 2's count would stay as it was.
    for (const MemoryLabel freeLabel : {Label0, LabelTempFallback, LowestTolerantProbe, Label75}) {
        void* block = MemAlloc(AboveBuckets, 16, Label16, 0);  // group 2's own heaps
        const size_t before = Group(GroupTwo)->GetAllocationCount();
        MemFree(block, freeLabel);
        EXPECT_EQ(Group(GroupTwo)->GetAllocationCount(), before - 1) << "freed as " << MemoryLabelNumber(freeLabel);
    }
}

TEST_F(MemoryManagerTest, ABlockFreedOnAWorkerUnderAnotherGroupsLabelReachesItsOwnGroup)
{
    // Allocated on the main thread, so it comes from the unlocked heap of group 2, and 5000 bytes
    // is too large for a bucket.
    void* block = MemAlloc(5000, 16, Label13, 0);  // group 2's main-thread heap
    PooledHeapAllocator* mainHeap = manager.MainThreadHeap(GroupTwo);
    ASSERT_TRUE(mainHeap->Contains(block));
    const size_t before = mainHeap->GetAllocationCount();
    // Capturing by reference is fine because OnWorkerThread joins the thread before it returns.
    // The join also makes sure that the block is queued before the count is read.
    OnWorkerThread([&] { MemFree(block, GroupZeroProbe); });
    // Queued for the main thread by group 2, which owns it, and freed at the frame step.
    EXPECT_EQ(mainHeap->GetAllocationCount(), before);
    // Has to run on the main thread, which alone may touch the unlocked heap; until then the block
    // still counts as allocated.
    manager.FrameMaintenance(false);
    EXPECT_EQ(mainHeap->GetAllocationCount(), before - 1);
    EXPECT_FALSE(mainHeap->Contains(block));
}

TEST_F(MemoryManagerTest, ABlockFromOutsideTheManagerGoesToThePlatformFree)
{
    // Under the leak checker a block that is not freed fails the test.
    void* outside = std::calloc(1, 40);
    // While the manager runs, a pointer without an owner is handed to the platform's free. The
    // block therefore comes from calloc, whose counterpart that is.
    EXPECT_EQ(manager.FindOwner(outside), nullptr);
    MemFree(outside, GroupZeroProbe);
}

TEST(MemoryManagerLifecycleTest, ABlockTakenBeforeSetUpIsFreedByTheBootstrapAllocatorAfterIt)
{
    InAFreshProcess([] {
        MemoryManager& manager = MemoryManager::Get();
        // Needs a process in which nothing has set the manager up, which the fixture cannot offer.
        ASSERT_FALSE(manager.IsInitialized());
        AllocatorBase* bootstrap = manager.BootstrapAllocator();
        void* early[4];
        for (void*& block : early)
            block = MemAlloc(80, 16, Label66, 0);
        // An exact count is possible because the fresh process has taken nothing else from the
        // bootstrap allocator. After set-up this no longer holds, so the later checks are relative
        // to heldAfterSetUp.
        EXPECT_EQ(bootstrap->GetAllocationCount(), 4u);

        StartMainThreadMemory();
        ASSERT_TRUE(manager.IsInitialized());
        // The set-up's own records may come from it too, before the manager serves.
        const size_t heldAfterSetUp = bootstrap->GetAllocationCount();
        ASSERT_GE(heldAfterSetUp, 4u);
        // Only the last of these is the label the blocks were allocated under. The free has to
        // find the bootstrap allocator by address, since the table now routes these labels
        // elsewhere.
        const MemoryLabel freeLabels[] = {LowestTolerantProbe, GroupZeroProbe, Label37, Label66};
        for (int index = 0; index < 4; ++index) {
            EXPECT_EQ(manager.FindOwner(early[index]), bootstrap);
            MemFree(early[index], freeLabels[index]);
        }
        EXPECT_EQ(bootstrap->GetAllocationCount(), heldAfterSetUp - 4);
    });
}

TEST(MemoryManagerLifecycleTest, AfterTeardownTheBootstrapAllocatorServesAndOldBlocksAreLeftAlone)
{
    InAFreshProcess([] {
        StartMainThreadMemory();
        MemoryManager& manager = MemoryManager::Get();
        // Left allocated across the teardown on purpose; the pointer is used again below to see
        // what a late free does.
        void* fromRun = MemAlloc(64, 16, GroupZeroProbe, 0);
        void* fromTemp = MemAlloc(64, 16, LabelTempThread, 0);
        ASSERT_NE(fromRun, nullptr);
        MemFree(fromTemp, LabelTempThread);

        TeardownMemoryManager();
        EXPECT_FALSE(manager.IsInitialized());
        EXPECT_EQ(manager.ListedAllocatorCount(), 0);
        // The table is not emptied to null by the teardown. Labels lead to the bootstrap allocator
        // instead, so code that runs late in the process can still allocate.
        EXPECT_EQ(manager.AllocatorForLabel(GroupZeroProbe), manager.BootstrapAllocator());
        EXPECT_EQ(manager.TempAllocatorSize(), 0u);

        const size_t bootstrapCount = manager.BootstrapAllocator()->GetAllocationCount();
        // Of another size than the old block: the system heap may hand the old block's
        // address, freed by the teardown, straight back for a block of its size (only
        // AddressSanitizer holds freed blocks back), and the old pointer would then lie in the
        // new block.
        void* late = MemAlloc(4096, 16, LabelTempThread, 0);
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(manager.FindOwner(late), manager.BootstrapAllocator());
        EXPECT_EQ(manager.BootstrapAllocator()->GetAllocationCount(), bootstrapCount + 1);

        // Before teardown an unowned pointer would go to the platform's free. Here that would be
        // wrong, because the memory behind this one was already released together with its heap,
        // so the manager has to drop the request.
        MemFree(fromRun, GroupZeroProbe);  // its allocator is gone; nothing happens
        EXPECT_EQ(manager.BootstrapAllocator()->GetAllocationCount(), bootstrapCount + 1);
        MemFree(late, LabelTempThread);
        EXPECT_EQ(manager.BootstrapAllocator()->GetAllocationCount(), bootstrapCount);
    });
}

TEST_F(MemoryManagerTest, RuntimeLabelsGoThroughTheirSlotsAndTheFreeList)
{
    RefusingAllocator refusing;
    // A run-time slot stores just a pointer to an allocator. A listed group can be registered as
    // well, and one allocator may fill many slots, as the loop below does.
    const MemoryLabel first = manager.RegisterRuntimeAllocator(Group(GroupThree));
    const MemoryLabel second = manager.RegisterRuntimeAllocator(&refusing);
    EXPECT_EQ(first, RuntimeLabel(129));
    EXPECT_EQ(second, RuntimeLabel(130));
    EXPECT_EQ(manager.AllocatorForLabel(RuntimeLabel(129)), Group(GroupThree));
    EXPECT_EQ(manager.AllocatorForLabel(RuntimeLabel(130)), &refusing);

    // Bucket blocks are shared by every group, so only a larger block names its group.
    void* block = MemAlloc(AboveBuckets, 16, first, 0);
    EXPECT_EQ(manager.FindOwner(block), Group(GroupThree));
    MemFree(block, first);

    // A freed slot is the next one handed out.
    manager.UnregisterRuntimeAllocator(first);
    EXPECT_EQ(manager.AllocatorForLabel(RuntimeLabel(129)), nullptr);
    EXPECT_EQ(manager.RegisterRuntimeAllocator(&refusing), RuntimeLabel(129));

    // Starts at 2 because 129 has just been taken again and 130 is still held. The loop adds 510
    // more, for 131 to 640, and stops at the first LabelInvalid, which is not counted, giving 512.
    int32_t registered = 2;
    while (manager.RegisterRuntimeAllocator(&refusing) != LabelInvalid)
        ++registered;
    EXPECT_EQ(registered, RuntimeLabelSlotCount);
    EXPECT_EQ(manager.AllocatorForLabel(RuntimeLabel(640)), &refusing);
}

TEST_F(MemoryManagerTest, ALabelWithoutAllocatorIsReportedOnceAndServedByGroupZero)
{
    // Three ways to have no allocator: a negative number, a number past the last slot, and a valid
    // slot with nothing registered. One capture spans the allocation, the reallocation and the
    // free, so the count climbs 1, 2, 3 as each call reports once.
    for (const MemoryLabel label : {LabelInvalid, MemoryLabelFromNumber(641), RuntimeLabel(200)}) {
        MemoryReportCapture reports;
        void* block = MemAlloc(40, 16, label, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reports.Count(), 1u) << MemoryLabelNumber(label);
        EXPECT_EQ(manager.FindOwner(block), Group(GroupZero));

        // Growing to 400 bytes takes the block past the bucket range, so the free below is visible
        // in group 0's own count.
        void* grown = MemRealloc(block, 400, 16, label, 0);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reports.Count(), 2u) << MemoryLabelNumber(label);

        const size_t before = Group(GroupZero)->GetAllocationCount();
        MemFree(grown, label);
        EXPECT_EQ(reports.Count(), 3u) << MemoryLabelNumber(label);
        EXPECT_EQ(Group(GroupZero)->GetAllocationCount(), before - 1);
    }
}

// In the child of a death test: every memory report goes to stderr with its mode, where
// the parent's pattern sees it.
void PrintMemoryReport(const char* message, uint32_t mode, const char*, int32_t)
{
    // The # flag writes the mode with its 0x prefix, the form the death test patterns look for.
    std::fprintf(stderr, "report mode %#x: %s\n", mode, message);
}

TEST_F(MemoryManagerTest, AFailedAllocationThatMayNotFailReportsOutOfMemoryAndEndsTheProcess)
{
    static RefusingAllocator refusing;
    const MemoryLabel label = manager.RegisterRuntimeAllocator(&refusing);
    const std::string labelName = MemoryLabelName(label);
    // What reaches the caller after the report: the allocation never answers.
    const auto allocate = [label] {
        // Set inside the lambda, which the death test runs in a child process, so the parent keeps
        // its own sink.
        SetMemoryReportSink(&PrintMemoryReport);
        // The report must name the line of this call, and the test works it out as __LINE__ minus
        // 3 further down. Adding or removing a line between the two breaks the expected text.
        void* block = MemAlloc(1234, 32, label, 0);
        std::fprintf(stderr, "the allocation answered %p\n", block);
    };
    const int32_t line = __LINE__ - 3;
    EXPECT_DEATH(allocate(), "report mode 0x8011: Could not allocate memory.*1234 bytes with 32 alignment.*" +
                                 labelName + ".*Line:" + std::to_string(line) +
                                 " in .*memory_manager_test.cpp.*Memory overview:.*Fatal error 1: ");
    // A reallocation that may not fail ends the same way, after the same report.
    void* block = MemAlloc(16, 16, Label66, 0);
    const auto reallocate = [label, block] {
        SetMemoryReportSink(&PrintMemoryReport);
        void* grown = MemRealloc(block, 64, 16, label, 0);
        std::fprintf(stderr, "the reallocation answered %p\n", grown);
    };
    EXPECT_DEATH(reallocate(), "report mode 0x8011: Could not allocate memory.*64 bytes.*Fatal error 1: ");
    // Through the helper of callers that reallocate for themselves.
    const auto reportNull = [label] {
        SetMemoryReportSink(&PrintMemoryReport);
        ReportAllocationFailureIfNull(nullptr, 48, 16, label, "caller.cpp", 7);
    };
    EXPECT_DEATH(reportNull(), "report mode 0x8011: Could not allocate memory.*48 bytes.*Fatal error 1: ");
    MemFree(block, Label66);
}

TEST_F(MemoryManagerTest, TheOutOfMemoryReportNamesTheRequestAndHoldsTheStatistics)
{
    RefusingAllocator refusing;
    const MemoryLabel label = manager.RegisterRuntimeAllocator(&refusing);
    MemoryReportCapture reports;
    // Called directly, the report returns to its caller; it is the allocation path that goes on to
    // end the process. That lets this test read the text in the same process.
    manager.ReportOutOfMemory(1234, 32, label, 77, "requesting_unit.cpp");

    // Taken returns a copy by value. Naming it keeps the message alive for the reference below.
    const std::vector<CapturedReport> taken = reports.Taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].mode, 0x8011u);
    const std::string& text = taken[0].message;
    EXPECT_NE(text.find("1234 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("32 alignment"), std::string::npos) << text;
    EXPECT_NE(text.find(MemoryLabelName(label)), std::string::npos) << text;
    EXPECT_NE(text.find("Line:77"), std::string::npos) << text;
    EXPECT_NE(text.find("requesting_unit.cpp"), std::string::npos) << text;

    const size_t heading = text.find("Memory overview:\n");
    ASSERT_NE(heading, std::string::npos);
    // The heading is 16 characters and a line break, so counting starts 17 past its beginning.
    // What remains is one line for each listed allocator, seven after set-up.
    const auto statisticsLines = std::count(text.begin() + heading + 17, text.end(), '\n');
    EXPECT_EQ(statisticsLines, manager.ListedAllocatorCount());
    for (int32_t index = 0; index < manager.ListedAllocatorCount(); ++index)
        EXPECT_NE(text.find(manager.ListedAllocator(index)->GetName(), heading), std::string::npos);
}

TEST_F(MemoryManagerTest, AllowedFailureIsQuietAndAFailedReallocationKeepsTheBlock)
{
    RefusingAllocator refusing;
    const MemoryLabel label = manager.RegisterRuntimeAllocator(&refusing);
    char* block = static_cast<char*>(MemAlloc(16, 16, GroupZeroProbe, 0));
    // The text is 15 characters, so 16 bytes bring the terminator along, which the string
    // comparison below needs.
    std::memcpy(block, "kept intact 123", 16);
    {
        MemoryReportCapture reports;
        EXPECT_EQ(MemAlloc(64, 16, label, AllocOptionAllowFailure), nullptr);
        // With failure allowed, null means that nothing happened: the old block stays valid, keeps
        // its owner and still has to be freed by the caller.
        EXPECT_EQ(MemRealloc(block, 64, 16, label, AllocOptionAllowFailure), nullptr);
        EXPECT_EQ(reports.Count(), 0u);
    }
    EXPECT_STREQ(block, "kept intact 123");
    EXPECT_EQ(manager.FindOwner(block), Group(GroupZero));
    MemFree(block, GroupZeroProbe);
}

// A report that itself allocates and fails must not start a second report without end: the
// inner failure prints the fixed text once and ends the process.
TEST_F(MemoryManagerTest, AnOutOfMemoryReportThatFailsToAllocateDoesNotRecurse)
{
    static RefusingAllocator refusing;
    // Static storage lets the sink lambda use the label without capturing it. A lambda with
    // captures would not convert to the plain function pointer that the sink is set with.
    static MemoryLabel label;
    label = manager.RegisterRuntimeAllocator(&refusing);  // the fixture frees the slot after each run
    const auto allocate = [] {
        SetMemoryReportSink([](const char*, uint32_t, const char*, int32_t) {
            std::fputs("outer report\n", stderr);
            // Fails while the first failure is still being reported, which is the nesting under
            // test. The pattern below expects the fixed text directly after the outer report and
            // the fatal error directly after that.
            MemAlloc(10, 16, label, 0);
        });
        MemAlloc(10, 16, label, 0);
    };
    EXPECT_DEATH(allocate(), "outer report\nCould not allocate memory: System out of memory!\nFatal error 1: ");
}

TEST_F(MemoryManagerTest, StatisticsHeadingNeedsSeventeenCharactersOfRoom)
{
    char buffer[4096];
    // The filler shows what was written: it must survive the call that lacks room, and it would
    // run on after the heading if no terminator were added.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(manager.AppendStatistics(buffer, 16), 0u);
    EXPECT_EQ(buffer[0], '#');

    // The size passed counts characters without the terminator. With 17 the heading fills it and
    // the terminator goes into buffer[17], so the array must be at least one larger; this is why
    // the full call below passes sizeof(buffer) - 1.
    EXPECT_EQ(manager.AppendStatistics(buffer, 17), 17u);
    EXPECT_STREQ(buffer, "Memory overview:\n");

    const size_t full = manager.AppendStatistics(buffer, sizeof(buffer) - 1);
    const std::string all(buffer, full);
    const size_t firstLineEnd = all.find('\n', 17);
    ASSERT_NE(firstLineEnd, std::string::npos);
    // Room for the heading and the first line only: the second does not fit and ends it.
    const size_t cut = manager.AppendStatistics(buffer, firstLineEnd + 1 + 5);
    EXPECT_EQ(cut, firstLineEnd + 1);
    EXPECT_EQ(std::string(buffer), all.substr(0, firstLineEnd + 1));
}

TEST_F(MemoryManagerTest, TotalsAddUpOverTheBucketAllocatorTheListedAllocatorsAndTheRuntimeSlots)
{
    PooledHeapAllocator runtimeHeap(1048576, 0, true, nullptr, "runtime heap");
    const MemoryLabel label = manager.RegisterRuntimeAllocator(&runtimeHeap);
    // Spreads the blocks over the sources that are summed: a size within the bucket range, group
    // 2's main-thread heap, the run-time heap, and group 0's other-thread heap through LabelJobs.
    void* blocks[] = {MemAlloc(24, 16, Label0, 0), MemAlloc(5000, 16, Label13, 0), MemAlloc(300, 16, label, 0),
                      MemAlloc(64, 16, LabelJobs, 0)};
    // The bucket allocator serves several groups but is added once here. The totals match only if
    // the groups leave its memory out of their own figures.
    uint64_t used = manager.BucketAllocator()->GetAllocatedMemorySize() + runtimeHeap.GetAllocatedMemorySize();
    uint64_t reserved = manager.BucketAllocator()->GetReservedMemorySize() + runtimeHeap.GetReservedMemorySize();
    for (int32_t index = 0; index < manager.ListedAllocatorCount(); ++index) {
        used += Group(index)->GetAllocatedMemorySize();
        reserved += Group(index)->GetReservedMemorySize();
    }
    EXPECT_EQ(manager.TotalUsed(), used);
    EXPECT_EQ(manager.TotalReserved(), reserved);
    EXPECT_EQ(manager.TotalUnusedReserved(), reserved - used);
    EXPECT_EQ(runtimeHeap.GetAllocationCount(), 1u);
    MemFree(blocks[0], Label0);
    MemFree(blocks[1], Label13);
    MemFree(blocks[2], label);
    MemFree(blocks[3], LabelJobs);
    // Done after the block under this label is freed and before runtimeHeap goes out of scope, so
    // the slot does not outlive the heap it points to.
    manager.UnregisterRuntimeAllocator(label);
}

TEST_F(MemoryManagerTest, TotalsCoverTheListedAllocators)
{
    const uint64_t usedBefore = manager.TotalUsed();
    void* block = MemAlloc(100000, 16, Label22, 0);
    EXPECT_GE(manager.TotalUsed(), usedBefore + 100000);  // the heap's pools may round up
    EXPECT_GE(manager.TotalReserved(), manager.TotalUsed());
    EXPECT_EQ(manager.TotalUnusedReserved(), manager.TotalReserved() - manager.TotalUsed());
    MemFree(block, Label22);
    // Exact, although the size may have been rounded up: the free has to subtract the same amount
    // that the allocation added.
    EXPECT_EQ(manager.TotalUsed(), usedBefore);
}

}  // namespace

namespace {

TEST_F(MemoryManagerTest, LabelTwoBlocksAreWatchedByTheManagersFrameStep)
{
    MemoryReportCapture reports;
    void* kept = MemAlloc(256, 16, LabelTempShared, 0);
    void* twice = MemAlloc(256, 16, LabelTempShared, 0);
    MemFree(twice, LabelTempShared);
    // The repeated free is deliberate and must yield a single report of mode 1.
    MemFree(twice, LabelTempShared);
    EXPECT_EQ(reports.CountWithMode(1), 1u);
    // The block still held is reported once over the eight steps, not once per frame.
    for (int frame = 0; frame < 8; ++frame)
        manager.FrameMaintenance(false);
    EXPECT_EQ(reports.CountWithMode(512), 1u);
    MemFree(kept, LabelTempShared);
    // With both blocks released, a further step adds nothing, so the total stays at two: one for
    // the repeated free and one for the block held too long.
    manager.FrameMaintenance(true);
    EXPECT_EQ(reports.Count(), 2u);
}

}  // namespace
