/*
 * Serves memory by label: the entry points at the end try the calling thread's temporary stack and
 * the bucket allocator, then the manager, which finds an allocator in labelTable or, for labels
 * 129 to 640, in the run-time slots. Before set-up and after Teardown the bootstrap allocator
 * serves requests instead. The main thread's ThreadInitialize builds the groups and fills the
 * table. A free follows its label, and the allocators are searched by address when the label does
 * not lead to the owner. An allocation that its allocator cannot serve ends in FatalOutOfMemory
 * unless the options allow failure.
 */
#include "core/memory/memory_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <new>

#include "core/log/fatal_error.h"
#include "core/log/report.h"
#include "core/memory/memory_report.h"
#include "core/memory/pooled_heap_allocator.h"
#include "core/memory/shared_linear_allocator.h"
#include "core/memory/size_class_allocator.h"
#include "core/memory/static_area.h"
#include "core/memory/temp_stack_allocator.h"
#include "core/memory/thread_temp_allocators.h"
#include "core/memory/two_heap_allocator.h"
#include "core/text/format_string.h"
#include "core/threads/thread_identity.h"

namespace {
constexpr uint64_t LargestSize = 4294967295u;
constexpr uint64_t SizeMargin = 65536;
// Sizes below this never overflow at alignment 16 (size - 1 is compared, so 0 is excluded).
constexpr size_t FastPathSizeLimit = LargestSize - SizeMargin - 16;
constexpr uint32_t ModeSizeOverflowError = 17;
constexpr uint32_t ModeSizeOverflowWarning = 512;
constexpr size_t OutOfMemoryBufferSize = 32768;
constexpr size_t OutOfMemoryStackBufferSize = 512;
constexpr char StatisticsHeading[] = "Memory overview:\n";
// AppendStatistics copies exactly this many bytes without the terminator, so a changed heading
// must change the constant too.
static_assert(sizeof(StatisticsHeading) - 1 == MemoryManager::StatisticsHeadingLength);
constexpr char FixedOutOfMemoryText[] = "Could not allocate memory: System out of memory!";

// The report of an out-of-memory may itself allocate; a second one on the same thread
// while the first is being written only prints the fixed text.
thread_local bool reportingOutOfMemory = false;

// Builds the manager's own parts outside the heaps they implement. The result is never passed to a
// free; Teardown runs the destructors of those it retires and leaves the storage alone.
template <class T, class... Args>
T* NewInStaticArea(Args&&... args)
{
    return new (StaticAreaAllocate(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
}

// At least 16; a power of two of 16 or more stays. Computed in 64 bits so that no
// alignment wraps to 0; alignment 0 means "no requirement".
uint64_t AdjustAlignment(uint32_t alignment)
{
    if (alignment == 0)
        return 16;
    // Setting the low four bits of alignment - 1 gives the floor of 16: 8 becomes (7 | 15) + 1 =
    // 16, and 64 becomes (63 | 15) + 1 = 64.
    return ((uint64_t(alignment) - 1) | 15) + 1;
}

// The first test keeps the subtraction in the second from wrapping. At alignment 16 the largest
// size admitted is 4294967295 - 65536 - 16 = 4294901743 bytes.
bool SizeOverflows(size_t size, uint64_t alignment)
{
    return size > LargestSize || LargestSize - size < alignment + SizeMargin;
}

// Kept out of line so that the message buffer and the formatting add nothing to the callers'
// normal path. AllocOptionAllowFailure changes the report's mode; the callers answer null either
// way.
[[gnu::noinline, gnu::cold]] void ReportSizeOverflow(size_t size, uint64_t alignment, MemoryLabel label,
                                                     uint32_t options, const char* file, int32_t line)
{
    char message[256];
    FormatToBuffer(message, sizeof(message),
                   "Allocation size overflow: %zu bytes with alignment %llu under memory label %s (%d) "
                   "exceed the 4 GB limit",
                   size, static_cast<unsigned long long>(alignment), MemoryLabelName(label), MemoryLabelNumber(label));
    ReportMemoryProblem(message, (options & AllocOptionAllowFailure) != 0 ? ModeSizeOverflowWarning
                                                                          : ModeSizeOverflowError,
                        file, line);
}

constexpr uint32_t Megabyte = 1048576;
// The label lists of the groups must not overlap: routing overwrites the table entry, so a label
// in two lists would belong to the group that is set up last.
constexpr MemoryLabel GroupOneLabels[] = {LabelTempShared};
// The labels of large resource data (meshes, textures, file data among them).
constexpr MemoryLabel GroupTwoLabels[] = {Label13, Label14, Label15, Label16, Label17, Label19};
constexpr MemoryLabel GroupThreeLabels[] = {Label22, Label37, Label54};
constexpr MemoryLabel GroupFourLabels[] = {Label75};
constexpr MemoryLabel GroupFiveLabels[] = {Label57, Label58, Label59};
}  // namespace

// One two-heap group of set-up: the front's labels, and one label that goes straight to
// the other-thread heap (memory that moves between threads).
struct MemoryManager::TwoHeapGroup {
    const char* name;
    const char* mainHeapName;
    const char* otherHeapName;
    uint32_t mainBlockSize;
    uint32_t mainSplit;
    uint32_t otherBlockSize;
    uint32_t otherSplit;
    // Points the whole fixed table at this group's front. Such a group has to be appended before
    // the others, or it would overwrite their labels.
    bool routesEveryLabel;
    // Borrowed, not copied: the lists are constants of this file. It may be null when labelCount
    // is 0, as for the default group.
    const MemoryLabel* labels;
    size_t labelCount;
    MemoryLabel otherHeapLabel;  // LabelInvalid for none
};

// ---------------------------------------------------------------------------------------
// Construction, set-up and teardown

MemoryManager* MemoryManager::instance = nullptr;

[[gnu::noinline]] MemoryManager& MemoryManager::Construct()
{
    // instance is assigned only after the constructor has returned, so code that runs inside the
    // constructor cannot reach the manager through it.
    instance = new (StaticAreaAllocate(sizeof(MemoryManager), alignof(MemoryManager))) MemoryManager();
    return *instance;
}

MemoryManager::MemoryManager()
    : allocatorCount(0),
      tempAllocatorsReady(false),
      initialized(false),
      threadTempAllocators(nullptr),
      sizeClassAllocator(nullptr),
      bootstrapAllocator(nullptr),
      listedAllocators{},
      mainThreadHeaps{},
      otherThreadHeaps{},
      runtimeSlotFreeHead(0),
      labelTable{},
      smallBlocksFromBucket{}
{
    // Chains the slots into a free list, where a free slot holds the index of the next one: slot 0
    // holds 1 and slot 511 holds 512. A taken slot holds an allocator pointer instead, told apart
    // by being greater than RuntimeSlotFreeListEnd.
    for (uint32_t slot = 0; slot < RuntimeLabelSlotCount; ++slot)
        runtimeSlots[slot] = slot + 1;
    // Exists from construction on and is not destroyed by Teardown, so requests before set-up and
    // late frees after it still have an allocator. Each fixed label starts out here.
    bootstrapAllocator = NewInStaticArea<PooledHeapAllocator>(Megabyte, 0u, true, nullptr, "BootstrapAllocator");
    for (AllocatorBase*& entry : labelTable)
        entry = bootstrapAllocator;
}

// Gives the calling thread its temporary stack; on the main thread the first call also builds the
// allocators. The stack object itself is allocated under LabelMemoryManager, so the allocators
// must be in place before it is made.
void MemoryManager::ThreadInitialize(uint32_t tempAllocatorSize)
{
    const bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !tempAllocatorsReady)
        InitializeDefaultAllocators();
    // Threads that start before the main thread's set-up (or after teardown) have no
    // temporary allocator; their LabelTempThread requests go to LabelTempFallback.
    // A thread that has its temporary allocator keeps it: a second call (an engine started
    // again in the same process) would leave the first stack reserved for good.
    if (threadTempAllocators == nullptr || ThreadTempAllocators::CurrentThreadStack() != nullptr)
        return;
    void* storage = MemAlloc(sizeof(TempStackAllocator), 16, LabelMemoryManager, 0);
    TempStackAllocator* stack =
        new (storage) TempStackAllocator(tempAllocatorSize, mainThread ? LabelTempShared : LabelTempFallback,
                                         mainThread ? "TempStackMainThread" : "TempStackWorkerThread");
    threadTempAllocators->ThreadInitialize(stack);
}

void MemoryManager::InitializeDefaultAllocators()
{
    // Must run before LabelTempThread is routed below, because the default group claims the whole
    // table, that label included.
    SetupAllocators();
    threadTempAllocators = NewInStaticArea<ThreadTempAllocators>("ThreadTempAllocators");
    RouteLabel(LabelTempThread, threadTempAllocators, false);
    // Being listed is what lets ThreadCleanup, FrameMaintenance, the statistics and FindOwner
    // reach the temporary allocators.
    AppendListed(threadTempAllocators);
    // Teardown leaves this flag set, so the main thread's ThreadInitialize does not build the
    // allocators a second time.
    tempAllocatorsReady = true;
    // Set last: until then Allocate hands requests to the bootstrap allocator and does not look at
    // a table that is only partly filled.
    initialized = true;
}

// The order matters. The bucket allocator comes first because each two-heap front is given its
// pointer. The default group comes next, since it claims every fixed label and must sit at index
// 0, where ResolveAllocator looks for the default. The remaining groups then take over their own
// labels.
void MemoryManager::SetupAllocators()
{
    sizeClassAllocator = NewInStaticArea<SizeClassAllocator>(16u, 8u, 4 * Megabyte, 1, "BucketAllocator");

    AppendTwoHeapGroup({"DefaultAllocator", "DefaultMainThreadHeap", "DefaultOtherThreadHeap", 4 * Megabyte, 1024,
                        Megabyte, 1024, true, nullptr, 0, LabelJobs});

    AllocatorBase* temporaries = NewInStaticArea<SharedLinearAllocator>(Megabyte, 64, "TempSharedAllocator");
    // This group has no heaps, so its entries in mainThreadHeaps and otherThreadHeaps stay null;
    // Teardown tests for that.
    AppendListed(temporaries);
    SetLabels(GroupOneLabels, std::size(GroupOneLabels), temporaries, false);

    const TwoHeapGroup resourceGroups[] = {
        {"GfxResourceAllocator", "GfxResourceMainThreadHeap", "GfxResourceOtherThreadHeap", 4 * Megabyte, 0,
         Megabyte, 0, false, GroupTwoLabels, std::size(GroupTwoLabels), Label24},
        {"FileDataAllocator", "FileDataMainThreadHeap", "FileDataOtherThreadHeap", 8 * Megabyte, 0, 2 * Megabyte, 0,
         false, GroupThreeLabels, std::size(GroupThreeLabels), LabelInvalid},
        {"TypeTreeAllocator", "TypeTreeMainThreadHeap", "TypeTreeOtherThreadHeap", 4 * Megabyte, 0, Megabyte, 0,
         false, GroupFourLabels, std::size(GroupFourLabels), LabelInvalid},
        {"DiagnosticsAllocator", "DiagnosticsMainThreadHeap", "DiagnosticsOtherThreadHeap", 4 * Megabyte, 0,
         4 * Megabyte, 0, false, GroupFiveLabels, std::size(GroupFiveLabels), LabelInvalid},
    };
    for (const TwoHeapGroup& group : resourceGroups)
        AppendTwoHeapGroup(group);
}

void MemoryManager::AppendTwoHeapGroup(const TwoHeapGroup& group)
{
    PooledHeapAllocator* mainHeap = NewInStaticArea<PooledHeapAllocator>(group.mainBlockSize, group.mainSplit, false,
                                                                        nullptr, group.mainHeapName);
    PooledHeapAllocator* otherHeap = NewInStaticArea<PooledHeapAllocator>(group.otherBlockSize, group.otherSplit,
                                                                         true, nullptr, group.otherHeapName);
    AllocatorBase* front = NewInStaticArea<TwoHeapAllocator>(group.name, sizeClassAllocator, mainHeap, otherHeap);
    // The heaps share their index with the front. They are stored before AppendListed, which
    // advances allocatorCount.
    mainThreadHeaps[allocatorCount] = mainHeap;
    otherThreadHeaps[allocatorCount] = otherHeap;
    AppendListed(front);
    if (group.routesEveryLabel) {
        for (int32_t number = 0; number < LabelCount; ++number)
            RouteLabel(MemoryLabel(number), front, true);
    }
    // Comes after the loop over the whole table so that a group's own list has the last word.
    SetLabels(group.labels, group.labelCount, front, true);
    // This label skips the front, and with false as the last argument the entry points do not try
    // the bucket allocator for it either. LabelJobs, for instance, was pointed at the default
    // front by the loop above and is now moved to the other-thread heap.
    if (group.otherHeapLabel != LabelInvalid)
        RouteLabel(group.otherHeapLabel, otherHeap, false);
}

void MemoryManager::AppendListed(AllocatorBase* allocator) { listedAllocators[allocatorCount++] = allocator; }

void MemoryManager::SetLabels(const MemoryLabel* labels, size_t count, AllocatorBase* allocator, bool bucketFirst)
{
    for (size_t index = 0; index < count; ++index)
        RouteLabel(labels[index], allocator, bucketFirst);
}

// Takes labels 0 to 128 only and checks no range; run-time labels live in runtimeSlots. With
// bucketFirst true, MemAllocOutOfLine and MemFreeOutOfLine try the bucket allocator for this label
// before they enter the manager.
void MemoryManager::RouteLabel(MemoryLabel label, AllocatorBase* allocator, bool bucketFirst)
{
    labelTable[MemoryLabelNumber(label)] = allocator;
    smallBlocksFromBucket[MemoryLabelNumber(label)] = bucketFirst;
}

void MemoryManager::ThreadCleanup()
{
    for (int32_t index = 0; index < allocatorCount; ++index)
        listedAllocators[index]->ThreadCleanup();
    // The bucket allocator is not in the list, so it needs a call of its own. On the main thread
    // that call is left out, also when Teardown comes through here.
    if (sizeClassAllocator != nullptr && !CurrentThreadIsMainThread())
        sizeClassAllocator->ThreadCleanup();
}

// Reaches the listed allocators only: the bucket allocator, the bootstrap allocator and run-time
// allocators get no call from here.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int32_t index = 0; index < allocatorCount; ++index)
        listedAllocators[index]->FrameMaintenance(cleanup);
}

void MemoryManager::TempFrameMaintenance()
{
    if (threadTempAllocators != nullptr)
        threadTempAllocators->FrameMaintenance(false);
}

// Destroys what set-up built and sends the fixed labels back to the bootstrap allocator. It does
// nothing when set-up never ran or a teardown has already happened.
void MemoryManager::Teardown()
{
    if (!initialized)
        return;
    if (threadTempAllocators != nullptr)
        static_cast<ThreadTempAllocators*>(threadTempAllocators)->RetireInlinePaths();
    // Needs the list intact, so it comes before the loop that empties it.
    ThreadCleanup();
    threadTempAllocators = nullptr;
    // Cleared before the first destructor runs, so that from here on Allocate goes to the
    // bootstrap allocator and not to a table entry that is about to die.
    initialized = false;
    // Goes backwards, which leaves the default group until last. Within a group the front is
    // destroyed before the two heaps it was given.
    for (int32_t index = allocatorCount - 1; index >= 0; --index) {
        // Destroyed in place: their storage belongs to the static area.
        listedAllocators[index]->~AllocatorBase();
        listedAllocators[index] = nullptr;
        if (mainThreadHeaps[index] != nullptr)
            mainThreadHeaps[index]->~PooledHeapAllocator();
        if (otherThreadHeaps[index] != nullptr)
            otherThreadHeaps[index]->~PooledHeapAllocator();
        mainThreadHeaps[index] = nullptr;
        otherThreadHeaps[index] = nullptr;
    }
    allocatorCount = 0;
    // The fronts were built with a pointer to the bucket allocator, so it may go only after the
    // last of them.
    if (sizeClassAllocator != nullptr) {
        sizeClassAllocator->~SizeClassAllocator();
        sizeClassAllocator = nullptr;
    }
    for (int32_t number = 0; number < LabelCount; ++number)
        RouteLabel(MemoryLabel(number), bootstrapAllocator, false);
}

// ---------------------------------------------------------------------------------------
// Allocation, reallocation and freeing

void* MemoryManager::Allocate(size_t size, uint32_t requestedAlignment, MemoryLabel label, uint32_t options,
                              const char* file, int32_t line)
{
    // A request for no bytes still gets a block of its own, so null keeps the meaning of failure.
    if (size == 0)
        size = 1;
    const uint64_t alignment = AdjustAlignment(requestedAlignment);
    // Checked before any allocator sees the size. The answer is null whatever the options say,
    // without passing through FailedAllocation.
    if (SizeOverflows(size, alignment)) {
        ReportSizeOverflow(size, alignment, label, options, file, line);
        return nullptr;
    }
    // Without set-up the label chooses nothing; it is passed on only for the failure report.
    if (!initialized)
        return AllocateWith(bootstrapAllocator, size, alignment, label, options, file, line);
    // A full stack or a thread without one turns the request into a LabelTempFallback request, so
    // a later failure report names that label and not LabelTempThread.
    if (label == LabelTempThread) {
        if (TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack()) {
            if (void* block = stack->Allocate(size, alignment))
                return block;
        }
        label = LabelTempFallback;
    }
    // The fixed labels straight from the table; the run-time slots and gaps resolve slowly.
    const uint32_t number = static_cast<uint32_t>(MemoryLabelNumber(label));
    // The unsigned comparison also rejects negative labels: LabelInvalid (-1) becomes 4294967295
    // and goes to ResolveAllocator, which reports it.
    AllocatorBase* allocator = number < uint32_t(LabelCount) ? labelTable[number] : nullptr;
    if (allocator == nullptr) [[unlikely]]
        allocator = ResolveAllocator(label, file, line);
    return AllocateWith(allocator, size, alignment, label, options, file, line);
}

void* MemoryManager::AllocateWith(AllocatorBase* allocator, size_t size, size_t alignment, MemoryLabel label,
                                  uint32_t options, const char* file, int32_t line)
{
    if (void* block = allocator->Allocate(size, alignment))
        return block;
    return FailedAllocation(size, alignment, label, options, file, line);
}

// Decides what a failed allocation means: null for callers that passed AllocOptionAllowFailure,
// the end of the process for the others.
[[gnu::noinline, gnu::cold]] void* MemoryManager::FailedAllocation(size_t size, size_t alignment,
                                                                   MemoryLabel label, uint32_t options,
                                                                   const char* file, int32_t line)
{
    if ((options & AllocOptionAllowFailure) == 0)
        FatalOutOfMemory(size, static_cast<uint32_t>(alignment), label, line, file);
    return nullptr;
}

// Null acts as an allocation and size 0 as a free that answers null. Otherwise the label's
// allocator resizes the block if it owns it; if not, the block is moved into that allocator.
void* MemoryManager::Reallocate(void* pointer, size_t size, uint32_t requestedAlignment, MemoryLabel label,
                                uint32_t options, const char* file, int32_t line)
{
    if (pointer == nullptr)
        return Allocate(size, requestedAlignment, label, options, file, line);
    if (size == 0) {
        Deallocate(pointer, label);
        return nullptr;
    }
    const uint64_t alignment = AdjustAlignment(requestedAlignment);
    if (SizeOverflows(size, alignment)) {
        ReportSizeOverflow(size, alignment, label, options, file, line);
        return nullptr;
    }
    if (!initialized) {
        if (void* block = bootstrapAllocator->Reallocate(pointer, size, alignment))
            return block;
        return FailedAllocation(size, alignment, label, options, file, line);
    }

    // Relies on the numbering: the range covers labels 0 to 3, that is Label0, LabelTempThread,
    // LabelTempShared and LabelTempFallback. Run-time and other fixed labels continue below.
    if (label >= Label0 && label <= LabelTempFallback) {
        if (label == LabelTempThread) {
            // When the stack cannot resize the block, or the thread has none, control falls out of
            // this branch to the fallback code below.
            if (TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack()) {
                if (void* block = stack->Reallocate(pointer, size, alignment))
                    return block;
            }
        } else if (label != LabelTempFallback) {
            if (void* block = labelTable[MemoryLabelNumber(label)]->Reallocate(pointer, size, alignment))
                return block;
        }
        // LabelTempFallback takes over. The block may still belong to LabelTempThread or
        // LabelTempShared, which LabelTempFallback's allocator cannot reallocate: then it
        // moves, and the old block is freed under its own label.
        AllocatorBase* fallback = labelTable[MemoryLabelNumber(LabelTempFallback)];
        if (!fallback->Contains(pointer)) {
            void* moved = MoveBlock(pointer, fallback, size, alignment, LabelTempFallback, options, file, line);
            // The old block is freed only after a successful move, so a caller that allowed
            // failure and gets null still owns its data.
            if (moved != nullptr)
                Deallocate(pointer, label);
            return moved;
        }
        if (void* block = fallback->Reallocate(pointer, size, alignment))
            return block;
        return FailedAllocation(size, alignment, LabelTempFallback, options, file, line);
    }

    AllocatorBase* allocator = ResolveAllocator(label, file, line);
    // Asked first because a label does not prove ownership: a block may be reallocated under
    // another label than the one it was allocated with.
    if (allocator->Contains(pointer)) {
        if (void* block = allocator->Reallocate(pointer, size, alignment))
            return block;
        return FailedAllocation(size, alignment, label, options, file, line);
    }
    // Allocated under another label: move it into this label's allocator.
    void* moved = MoveBlock(pointer, allocator, size, alignment, label, options, file, line);
    // The label given names the new home and not the old one, so the old block's allocator has to
    // be found by address.
    if (moved != nullptr)
        DeallocateThroughOwner(pointer);
    return moved;
}

// Allocates and copies but leaves the old block alone; freeing it is the caller's part, as each of
// the two callers must do that differently.
void* MemoryManager::MoveBlock(void* pointer, AllocatorBase* target, size_t size, size_t alignment,
                               MemoryLabel label, uint32_t options, const char* file, int32_t line)
{
    void* moved = AllocateWith(target, size, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    const size_t oldSize = OwnedSize(pointer);
    // Copies the smaller of the two sizes: growing from 100 to 200 bytes copies 100, shrinking
    // from 100 to 40 copies 40.
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    return moved;
}

// A block no allocator owns came from the platform heap (see DeallocateThroughOwner).
size_t MemoryManager::OwnedSize(const void* pointer) const
{
    if (AllocatorBase* owner = FindOwner(pointer))
        return owner->GetPtrSize(pointer);
    // The platform's answer may be larger than what was once asked of malloc; MoveBlock limits the
    // copy to the new size.
    return initialized ? malloc_usable_size(const_cast<void*>(pointer)) : 0;
}

void MemoryManager::Deallocate(void* pointer, MemoryLabel label)
{
    if (pointer == nullptr)
        return;
    // Without set-up the label says nothing about the owner, so the address decides. A block with
    // no owner, such as one whose allocator Teardown has destroyed, is ignored.
    if (!initialized) {
        if (AllocatorBase* owner = FindOwner(pointer))
            owner->Deallocate(pointer);
        return;
    }
    if (label == LabelTempThread) {
        // The block goes to the calling thread's own stack. A thread without one had its request
        // served as LabelTempFallback by Allocate, so the free goes there too.
        if (TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack())
            stack->Deallocate(pointer);
        else
            labelTable[MemoryLabelNumber(LabelTempFallback)]->Deallocate(pointer);
        return;
    }
    // These labels go straight to their table entry. The remaining ones use TryDeallocate, and a
    // refusal there starts the search by address.
    if (label == Label0 || label == LabelTempShared || label == LabelTempFallback) {
        labelTable[MemoryLabelNumber(label)]->Deallocate(pointer);
        return;
    }
    // MemFree names no source location.
    if (!ResolveAllocator(label, "", 0)->TryDeallocate(pointer))
        DeallocateThroughOwner(pointer);
}

// ---------------------------------------------------------------------------------------
// Lookups

AllocatorBase* MemoryManager::AllocatorForLabel(MemoryLabel label) const
{
    const int32_t number = MemoryLabelNumber(label);
    // Read without a lock: table entries change only in construction, set-up and teardown.
    if (number >= 0 && number < LabelCount)
        return labelTable[number];
    if (number < RuntimeLabelFirst || number > RuntimeLabelLast)
        return nullptr;
    // Run-time slots can be registered and released at any time, so they are read under the lock.
    // Label 131 reads slot 2.
    MutexLock lock(runtimeSlotMutex);
    const uintptr_t value = runtimeSlots[number - RuntimeLabelFirst];
    // A small value is a free list link, meaning that no allocator is registered under this label.
    return value <= RuntimeSlotFreeListEnd ? nullptr : reinterpret_cast<AllocatorBase*>(value);
}

AllocatorBase* MemoryManager::ResolveAllocator(MemoryLabel label, const char* file, int32_t line)
{
    if (AllocatorBase* allocator = AllocatorForLabel(label))
        return allocator;
    char message[160];
    FormatToBuffer(message, sizeof(message),
                   "Memory label %d has no allocator; the default allocator serves it", MemoryLabelNumber(label));
    ReportMemoryProblem(message, ReportMode::ErrorAlt, file, line);
    // Never null: index 0 is the default group once set-up has run, and the bootstrap allocator
    // stands in when the list is empty.
    return allocatorCount > 0 ? listedAllocators[0] : bootstrapAllocator;
}

// Finds the owner by asking one allocator after another, so its cost grows with their number; the
// free path comes here only when the label was no help.
AllocatorBase* MemoryManager::FindOwner(const void* pointer) const
{
    for (int32_t index = 0; index < allocatorCount; ++index) {
        AllocatorBase* allocator = listedAllocators[index];
        if (allocator->IsActive() && allocator->Contains(pointer))
            return allocator;
    }
    if (bootstrapAllocator->Contains(pointer))
        return bootstrapAllocator;
    {
        // Held while the allocators are asked, so none can be unregistered in the middle of its
        // Contains call.
        MutexLock lock(runtimeSlotMutex);
        for (const uintptr_t value : runtimeSlots) {
            if (value > RuntimeSlotFreeListEnd && reinterpret_cast<AllocatorBase*>(value)->Contains(pointer))
                return reinterpret_cast<AllocatorBase*>(value);
        }
    }
    // The list above asks this allocator only while it reports itself active; here it is asked
    // regardless.
    if (threadTempAllocators != nullptr && threadTempAllocators->Contains(pointer))
        return threadTempAllocators;
    return nullptr;
}

void MemoryManager::DeallocateThroughOwner(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (AllocatorBase* owner = FindOwner(pointer))
        owner->Deallocate(pointer);
    else if (initialized)
        free(pointer);  // it came from outside the manager
}

// Pops the head of the free list. The first registration takes slot 0, moves the head to 1 and
// answers label 129. A null allocator or an exhausted list gives LabelInvalid. The pointer is
// stored as it is, so the allocator must outlive its registration.
MemoryLabel MemoryManager::RegisterRuntimeAllocator(AllocatorBase* allocator)
{
    MutexLock lock(runtimeSlotMutex);
    if (allocator == nullptr || runtimeSlotFreeHead >= RuntimeSlotFreeListEnd)
        return LabelInvalid;
    const uint32_t slot = runtimeSlotFreeHead;
    runtimeSlotFreeHead = static_cast<uint32_t>(runtimeSlots[slot]);
    runtimeSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    return RuntimeLabel(RuntimeLabelFirst + static_cast<int32_t>(slot));
}

void MemoryManager::UnregisterRuntimeAllocator(MemoryLabel label)
{
    const int32_t number = MemoryLabelNumber(label);
    if (number < RuntimeLabelFirst || number > RuntimeLabelLast)
        return;
    MutexLock lock(runtimeSlotMutex);
    const uint32_t slot = static_cast<uint32_t>(number - RuntimeLabelFirst);
    // The slot is already free, so a second release of the same label does nothing and cannot put
    // the slot into the list twice.
    if (runtimeSlots[slot] <= RuntimeSlotFreeListEnd)
        return;
    // Pushed at the head, so the next registration reuses this very number: after label 131 is
    // released, the next allocator gets 131. The allocator itself is not destroyed.
    runtimeSlots[slot] = runtimeSlotFreeHead;
    runtimeSlotFreeHead = slot;
}

// ---------------------------------------------------------------------------------------
// Statistics and reports

uint64_t MemoryManager::TotalUsed() const
{
    // Added separately because the bucket allocator is shared by the fronts and is not in the
    // list. The bootstrap allocator is not part of the sum.
    uint64_t total = sizeClassAllocator != nullptr ? sizeClassAllocator->GetAllocatedMemorySize() : 0;
    for (int32_t index = 0; index < allocatorCount; ++index)
        total += listedAllocators[index]->GetAllocatedMemorySize();
    MutexLock lock(runtimeSlotMutex);
    for (const uintptr_t value : runtimeSlots) {
        if (value > RuntimeSlotFreeListEnd)
            total += reinterpret_cast<AllocatorBase*>(value)->GetAllocatedMemorySize();
    }
    return total;
}

uint64_t MemoryManager::TotalReserved() const
{
    uint64_t total = sizeClassAllocator != nullptr ? sizeClassAllocator->GetReservedMemorySize() : 0;
    for (int32_t index = 0; index < allocatorCount; ++index)
        total += listedAllocators[index]->GetReservedMemorySize();
    MutexLock lock(runtimeSlotMutex);
    for (const uintptr_t value : runtimeSlots) {
        if (value > RuntimeSlotFreeListEnd)
            total += reinterpret_cast<AllocatorBase*>(value)->GetReservedMemorySize();
    }
    return total;
}

uint64_t MemoryManager::TotalUnusedReserved() const { return TotalReserved() - TotalUsed(); }

// Speaks for the calling thread only; 0 means that it has no temporary stack.
uint32_t MemoryManager::TempAllocatorSize() const
{
    if (threadTempAllocators == nullptr)
        return 0;
    const TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack();
    return stack != nullptr ? stack->BlockSize() : 0;
}

// Resizes the calling thread's own stack and no other. False means that the size is below the
// minimum, the thread has no stack or the stack refused.
bool MemoryManager::SetTempAllocatorSize(uint32_t size)
{
    if (threadTempAllocators == nullptr || size < TempStackAllocator::MinimumResizeSize)
        return false;
    TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack();
    return stack != nullptr && stack->SetBlockSize(size);
}

// room does not include the terminator, so the buffer must hold room + 1 bytes. With too little
// room for the heading nothing is written, not even the terminator.
size_t MemoryManager::AppendStatistics(char* buffer, size_t room) const
{
    if (room < StatisticsHeadingLength)
        return 0;
    std::memcpy(buffer, StatisticsHeading, StatisticsHeadingLength);
    size_t written = StatisticsHeadingLength;
    for (int32_t index = 0; index < allocatorCount; ++index) {
        const AllocatorBase* allocator = listedAllocators[index];
        char line[256];
        const int length = FormatToBuffer(line, sizeof(line), "%s: used %zu B, peak %zu B, reserved %zu B\n",
                                          allocator->GetName(), allocator->GetAllocatedMemorySize(),
                                          allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
        // Drops a line that could not be formatted or did not fit in 255 characters plus the
        // terminator, and goes on with the next allocator.
        if (length < 0 || length > 255)
            continue;
        // Stops at the first line that does not fit whole, so the text never ends in half a line.
        if (written + size_t(length) > room)
            break;
        std::memcpy(buffer + written, line, size_t(length));
        written += size_t(length);
    }
    buffer[written] = '\0';
    return written;
}

void MemoryManager::ReportOutOfMemory(size_t size, uint32_t alignment, MemoryLabel label, int32_t line,
                                      const char* file)
{
    if (reportingOutOfMemory) {
        std::fprintf(stderr, "%s\n", FixedOutOfMemoryText);
        return;
    }
    // Set before the allocation below, which can itself run out of memory and come back here.
    reportingOutOfMemory = true;
    // Failure is allowed, so a refusal gives null and the smaller stack buffer takes over, where a
    // fatal report would start this one again.
    char* large = static_cast<char*>(MemAlloc(OutOfMemoryBufferSize, 16, LabelTempThread, AllocOptionAllowFailure));
    char small[OutOfMemoryStackBufferSize];
    char* buffer = large != nullptr ? large : small;
    const size_t capacity = large != nullptr ? OutOfMemoryBufferSize : sizeof(small);

    const int length = FormatToBuffer(buffer, capacity,
                                      "%s\nTrying to allocate: %zu bytes with %u alignment. MemoryLabel: %s (%d)\n"
                                      "Allocation happened at: Line:%d in %s\n",
                                      FixedOutOfMemoryText, size, alignment, MemoryLabelName(label),
                                      MemoryLabelNumber(label), line, file != nullptr ? file : "");
    // A failed or cut-off message is replaced by the fixed text, which needs no buffer.
    if (length < 0 || size_t(length) >= capacity) {
        LogInfo("%s", FixedOutOfMemoryText);
        ReportMemoryProblem(FixedOutOfMemoryText, ReportMode::OutOfMemory, file, line);
    } else {
        // Statistics are added only to the large buffer. With a length of 200 the room is 32768 -
        // 200 - 1 = 32567, which leaves the last byte for the terminator.
        if (large != nullptr)
            AppendStatistics(buffer + length, capacity - size_t(length) - 1);
        LogInfo("%s", buffer);
        ReportMemoryProblem(buffer, ReportMode::OutOfMemory, file, line);
    }
    MemFree(large, LabelTempThread);
    reportingOutOfMemory = false;
}

void MemoryManager::FatalOutOfMemory(size_t size, uint32_t alignment, MemoryLabel label, int32_t line,
                                     const char* file)
{
    // Reported first, while the size, label and source location are at hand; the fatal error
    // carries only the fixed text.
    ReportOutOfMemory(size, alignment, label, line, file);
    FatalError(FatalErrorCode::OutOfMemory, FixedOutOfMemoryText);
}

// ---------------------------------------------------------------------------------------
// Entry points

// LabelTempThread requests of the common form (size 1 to well below 4 GB, alignment up to 16) on a
// thread with a stack take one call into the stack; everything else, and a LabelTempThread request
// the stack could not serve (which goes on as LabelTempFallback), takes the manager's full path.
void* MemAllocOutOfLine(size_t size, uint32_t alignment, MemoryLabel label, uint32_t options, const char* file,
                        int32_t line)
{
    const MemoryManager* manager = MemoryManager::instance;
    // size - 1 wraps to the largest value for size 0, which therefore takes the full path, where
    // it becomes 1. The limit matches what SizeOverflows admits at alignment 16, so that check can
    // be left out here.
    if (label == LabelTempThread && manager != nullptr && manager->initialized && size - 1 < FastPathSizeLimit &&
        alignment <= 16) {
        if (TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack()) {
            if (void* block = stack->Allocate(size, 16))
                return block;
            // Renamed so that the full path does not try the same stack again. The bucket
            // allocator below may now serve the request.
            label = LabelTempFallback;
        }
    }
    // Here too size 0 wraps and fails the test. A LabelTempThread request from a thread without a
    // stack keeps its label, is not marked bucket-first and so reaches Allocate, which redirects
    // it.
    if (manager != nullptr && manager->initialized && size - 1 < manager->sizeClassAllocator->LargestSize() && alignment <= 16) {
        // A label whose group takes small blocks from the bucket allocator first, straight there.
        const uint32_t number = static_cast<uint32_t>(MemoryLabelNumber(label));
        if (number < uint32_t(LabelCount) && manager->smallBlocksFromBucket[number]) {
            if (void* block = manager->sizeClassAllocator->Allocate(size, 16))
                return block;
        }
    }
    return MemoryManager::Get().Allocate(size, alignment, label, options, file, line);
}

void* MemAllocLabel(size_t size, MemoryLabel label, uint32_t alignment, const char* file, int32_t line)
{
    return MemAlloc(size, alignment, label, 0, file, line);
}

void* MemRealloc(void* pointer, size_t size, uint32_t alignment, MemoryLabel label, uint32_t options,
                 const char* file, int32_t line)
{
    return MemoryManager::Get().Reallocate(pointer, size, alignment, label, options, file, line);
}

void MemFreeOutOfLine(void* pointer, MemoryLabel label)
{
    const MemoryManager* manager = MemoryManager::instance;
    if (label == LabelTempThread && manager != nullptr && manager->initialized) {
        if (TempStackAllocator* stack = ThreadTempAllocators::CurrentThreadStack()) {
            stack->Deallocate(pointer);
            return;
        }
    }
    // LabelTempThread gets here only on a thread without a stack; Deallocate then sends the block
    // to LabelTempFallback.
    if (manager != nullptr && manager->initialized && label != LabelTempThread) {
        // Every bucket block ends in the bucket allocator whatever its label; a label of a
        // bucket-first group tries it first.
        const uint32_t number = static_cast<uint32_t>(MemoryLabelNumber(label));
        // A refusal from TryDeallocate means that the block came from elsewhere, such as one of
        // the group's heaps, and the full path takes it.
        if (number < uint32_t(LabelCount) && manager->smallBlocksFromBucket[number] &&
            manager->sizeClassAllocator->TryDeallocate(pointer))
            return;
    }
    MemoryManager::Get().Deallocate(pointer, label);
}

// A request for no bytes is raised to 4. These blocks carry LabelNewDelete, the label
// OperatorDelete repeats.
void* OperatorNew(size_t size) { return MemAlloc(size == 0 ? 4 : size, 16, LabelNewDelete, 0); }
void* OperatorNewArray(size_t size) { return OperatorNew(size); }
void* OperatorNewNoThrow(size_t size, int) { return MemAlloc(size, 16, LabelNewDelete, 0); }
void OperatorDelete(void* pointer) { MemFree(pointer, LabelNewDelete); }

// Has to be called on the main thread: on another one ThreadInitialize skips the set-up, and
// requests stay with the bootstrap allocator.
void InitializeMainThreadMemory() { MemoryManager::Get().ThreadInitialize(MemoryManager::MainThreadTempAllocatorSize); }

void TeardownMemoryManager() { MemoryManager::Get().Teardown(); }

// Makes a null result fatal after the fact, with the caller's own size, label and location in the
// report; any other result passes through unchanged.
void* ReportAllocationFailureIfNull(void* result, size_t size, uint32_t alignment, MemoryLabel label,
                                    const char* file, int32_t line)
{
    if (result == nullptr)
        MemoryManager::Get().FatalOutOfMemory(size, alignment, label, line, file);
    return result;
}
