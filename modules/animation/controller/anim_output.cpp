/*
 * Allocates, copies, clears and frees the records that a node tree evaluates into. Which optional
 * records an output has depends on the switches given at creation; the pointers of those left out
 * stay null, and Copy and Clear check for that. All memory comes from the caller's allocator, so
 * an output or a list must be released with the allocator that made it. A list is all or nothing:
 * a failed resize leaves it empty.
 */
#include "modules/animation/controller/anim_output.h"

#include <new>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "serialize/blob/blob_allocation.h"

namespace {

// Placement new runs the member initialisers, so the pointers in a new AnimOutput start as null.
// Release gives the memory back without running a destructor, so a record type used here must not
// own anything that needs one.
template <class T>
T* NewRecord(BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(T), alignof(T));
    return piece == nullptr ? nullptr : new (piece) T();
}

}  // namespace

AnimOutput* AnimOutput::Create(const ValueSetLayout& layout, bool rootMotion, bool humanoid, bool noBasePose,
                               BlobAllocator& allocator)
{
    auto* output = NewRecord<AnimOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->values = ValueSets::Create(layout, allocator);
    output->mask = ValueSets::CreateMask(layout, allocator);
    // Refusals are gathered instead of returned at once, so a single exit frees whatever was
    // taken. Humanoid without root motion but with noBasePose, for instance, gets values, mask,
    // motion and humanPose; its null basePose is not a refusal.
    bool refused = output->values == nullptr || output->mask == nullptr;
    if (rootMotion || humanoid) {
        output->motion = NewRecord<RootMotionRecord>(allocator);
        if (output->motion != nullptr)
            RootMotionRecord::Init(*output->motion);
        refused = refused || output->motion == nullptr;
    }
    if (humanoid) {
        output->humanPose = NewRecord<HumanoidPose>(allocator);
        refused = refused || output->humanPose == nullptr;
        if (output->humanPose != nullptr)
            HumanoidPose::Init(*output->humanPose);
        if (!noBasePose) {
            output->basePose = NewRecord<HumanoidPose>(allocator);
            refused = refused || output->basePose == nullptr;
            if (output->basePose != nullptr)
                HumanoidPose::Init(*output->basePose);
        }
    }
    if (refused) {
        Release(output, allocator);
        return nullptr;
    }
    return output;
}

AnimOutput* AnimOutput::Create(const EvaluationConstant& constant, BlobAllocator& allocator)
{
    return Create(*constant.valueLayout, constant.rootMotion != 0, constant.humanoid != 0, constant.noBasePose != 0,
                  allocator);
}

void AnimOutput::Release(AnimOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    // The pieces go before the output itself, because their pointers are read from it.
    ValueSets::Release(output->values, allocator);
    ValueSets::Release(output->mask, allocator);
    allocator.Deallocate(output->motion);
    allocator.Deallocate(output->humanPose);
    allocator.Deallocate(output->basePose);
    allocator.Deallocate(output);
}

void AnimOutput::Copy(const AnimOutput& source, AnimOutput& destination, bool rootMotion, bool humanoid,
                      const HumanoidPartMask* humanMask)
{
    // Mind the argument order: CopyFrom takes the source first, while the mask copy below and
    // CopyMasked take the destination first.
    ValueSets::CopyFrom(*source.values, *destination.values);
    ValueSets::Copy(*destination.mask, *source.mask);
    if ((rootMotion || humanoid) && source.motion != nullptr && destination.motion != nullptr)
        *destination.motion = *source.motion;
    if (!humanoid)
        return;
    HumanoidPartMask all;
    HumanoidPartMask::SetAll(all);
    const HumanoidPartMask& mask = humanMask != nullptr ? *humanMask : all;
    if (source.humanPose != nullptr && destination.humanPose != nullptr)
        HumanoidPose::CopyMasked(*destination.humanPose, *source.humanPose, mask);
    if (source.basePose != nullptr && destination.basePose != nullptr)
        HumanoidPose::CopyMasked(*destination.basePose, *source.basePose, mask);
}

void AnimOutput::Clear(const EvaluationConstant& constant, AnimOutput& output)
{
    // The values keep their old contents; with the mask clear they no longer count as written.
    ValueSets::Clear(*output.mask);
    if (constant.HasMotion() && output.motion != nullptr)
        RootMotionRecord::Init(*output.motion);
    if (constant.humanoid != 0) {
        if (output.humanPose != nullptr)
            HumanoidPose::Reset(*output.humanPose);
        if (output.basePose != nullptr)
            HumanoidPose::Reset(*output.basePose);
    }
}

bool AnimOutputList::Resize(AnimOutputList& list, uint32_t count, const EvaluationConstant& constant,
                            BlobAllocator& allocator)
{
    // Only the count is compared, not the constant, so after a change of layout or switches the
    // caller has to release the list first to get outputs that fit.
    if (count == list.count)
        return true;
    Release(list, allocator);
    if (count == 0)
        return true;
    auto** outputs = static_cast<AnimOutput**>(AllocateBlobRecord(&allocator, sizeof(AnimOutput*) * count, alignof(AnimOutput*)));
    if (outputs == nullptr)
        return false;
    list.outputs = outputs;
    for (uint32_t index = 0; index < count; ++index) {
        outputs[index] = AnimOutput::Create(constant, allocator);
        // Counted before the null check, so that Release visits only slots that have been
        // assigned; the rest of the array is uninitialised. If the second of three outputs fails,
        // count is 2 and Release frees the first and passes over the null second.
        list.count = index + 1;
        if (outputs[index] == nullptr) {
            Release(list, allocator);
            return false;
        }
    }
    return true;
}

void AnimOutputList::Release(AnimOutputList& list, BlobAllocator& allocator)
{
    for (uint32_t index = 0; index < list.count; ++index)
        AnimOutput::Release(list.outputs[index], allocator);
    allocator.Deallocate(list.outputs);
    list.outputs = nullptr;
    list.count = 0;
}

bool HumanMaskHasBit(const uint32_t* words, uint32_t bit)
{
    // The range check has to come first, since it keeps the index inside the array: bit 65 reads
    // words[2], so words needs three elements. Bit 40 is bit 8 of words[1].
    return bit <= HumanoidPartMask::LastBit && (words[bit / 32] & (1u << (bit % 32))) != 0;
}
