/*
 * Creates and frees the evaluation's buffer records, all from a BlobAllocator passed in by the
 * caller. Each creator takes raw memory and constructs the record in it, so the fields start from
 * their declared defaults. The composite records are built piece by piece, and a refusal part-way
 * hands the half-built record to a release function that relies on those defaults. A record must
 * be released through the allocator that created it.
 */
#include "modules/animation/controller/evaluation_records.h"

#include <new>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/blob/blob_allocation.h"

EvaluationFrameState* EvaluationFrameState::Create(BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(EvaluationFrameState), alignof(EvaluationFrameState));
    return piece == nullptr ? nullptr : new (piece) EvaluationFrameState();
}

HumanoidInputRecord* HumanoidInputRecord::Create(BlobAllocator& allocator, uint32_t alignment)
{
    // Raises a request that is too small for the type: 4 becomes 16, while 64 stays 64.
    void* piece = AllocateBlobRecord(&allocator, sizeof(HumanoidInputRecord),
                                     alignment < alignof(HumanoidInputRecord) ? alignof(HumanoidInputRecord) : alignment);
    return piece == nullptr ? nullptr : new (piece) HumanoidInputRecord();
}

// Attempts each piece first and checks them together at the end, so one failure path covers any
// combination of refusals. A missing motion record counts as a failure only when motion was asked
// for.
bool ValueBufferSet::Fill(ValueBufferSet& set, bool withMotion, const ValueSetLayout& layout, BlobAllocator& allocator)
{
    set.values = ValueSets::Create(layout, allocator);
    set.mask = ValueSets::CreateMask(layout, allocator);
    if (withMotion) {
        void* piece = AllocateBlobRecord(&allocator, sizeof(RootMotionRecord), alignof(RootMotionRecord));
        if (piece != nullptr) {
            set.motion = new (piece) RootMotionRecord();
            RootMotionRecord::Init(*set.motion);
        }
    }
    if (set.values == nullptr || set.mask == nullptr || (withMotion && set.motion == nullptr)) {
        ReleasePartial(set, allocator);
        return false;
    }
    return true;
}

void ValueBufferSet::ReleasePartial(ValueBufferSet& set, BlobAllocator& allocator)
{
    allocator.Deallocate(set.motion);
    ValueSets::Release(set.values, allocator);
    ValueSets::Release(set.mask, allocator);
    // Cleared because the set itself survives, so a later Fill or Release does not meet freed
    // pointers.
    set.motion = nullptr;
    set.values = nullptr;
    set.mask = nullptr;
}

// Frees the set's own memory too, so the set must be an allocation of this allocator, not a member
// of another object. The contents go first because the pointers to them are stored in the set.
void ValueBufferSet::Release(ValueBufferSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    ValueSets::Release(set->values, allocator);
    ValueSets::Release(set->mask, allocator);
    allocator.Deallocate(set->blobA);
    allocator.Deallocate(set->blobB);
    allocator.Deallocate(set->motion);
    allocator.Deallocate(set->blockA);
    allocator.Deallocate(set->blockB);
    allocator.Deallocate(set);
}

CurveBindingSet* CurveBindingSet::Create(uint32_t bindingCount, uint32_t recordCount, uint32_t indexCount,
                                         BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(CurveBindingSet), alignof(CurveBindingSet));
    if (piece == nullptr)
        return nullptr;
    auto* set = new (piece) CurveBindingSet();
    // The counts are stored before the arrays exist. Release depends on them for its loops, and
    // skips a loop whose array is still null.
    set->bindingCount = bindingCount;
    set->recordCount = recordCount;
    set->indexCount = indexCount;
    bool refused = false;
    if (recordCount != 0) {
        void* records = AllocateBlobRecord(&allocator, sizeof(CurveBindingSetRecord) * size_t(recordCount),
                                           alignof(CurveBindingSetRecord));
        if (records == nullptr) {
            refused = true;
        } else {
            set->records = static_cast<CurveBindingSetRecord*>(records);
            // Constructing the records nulls their array pointers, which Release reads if a later
            // allocation is refused.
            for (uint32_t index = 0; index < recordCount; ++index)
                new (&set->records[index]) CurveBindingSetRecord();
        }
    }
    // Once a piece has been refused, the remaining allocations are skipped and control falls
    // through to the single cleanup below.
    if (indexCount != 0 && !refused) {
        set->indices = static_cast<int32_t*>(AllocateBlobRecord(&allocator, sizeof(int32_t) * size_t(indexCount), 4));
        refused = set->indices == nullptr;
        // Each index starts at -1 rather than at 0, which would be a valid array position.
        for (uint32_t index = 0; !refused && index < indexCount; ++index)
            set->indices[index] = -1;
    }
    if (bindingCount != 0 && !refused) {
        set->bindingObjects =
            static_cast<void**>(AllocateBlobRecord(&allocator, sizeof(void*) * size_t(bindingCount), alignof(void*)));
        refused = set->bindingObjects == nullptr;
    }
    if (refused) {
        Release(set, allocator);
        return nullptr;
    }
    return set;
}

void CurveBindingSet::Release(CurveBindingSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    if (set->bindingObjects != nullptr) {
        // The objects are freed before the pointer array that holds their addresses; the record
        // arrays below follow the same order.
        for (uint32_t index = 0; index < set->bindingCount; ++index)
            allocator.Deallocate(set->bindingObjects[index]);
    }
    if (set->records != nullptr) {
        for (uint32_t index = 0; index < set->recordCount; ++index) {
            CurveBindingSetRecord& record = set->records[index];
            for (void* array : {record.arrayA, record.arrayB, record.arrayC, record.arrayD, record.arrayG, record.arrayE,
                                record.arrayF})
                allocator.Deallocate(array);
        }
    }
    allocator.Deallocate(set->records);
    allocator.Deallocate(set->indices);
    allocator.Deallocate(set->bindingObjects);
    allocator.Deallocate(set->blob);
    allocator.Deallocate(set);
}

// The comparison is exact. A flag of 3 becomes 1 when value equals the threshold and 0 otherwise;
// a flag of 2 becomes 0 in both cases.
void SetFlagUnlessZero(CurveBindingSet& set, float value)
{
    set.flag = value != AnimationConstants::kZeroThreshold ? uint8_t(0) : uint8_t(set.flag & 1u);
}
