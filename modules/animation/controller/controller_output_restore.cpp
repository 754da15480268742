// The output record of an evaluation set as the recorder restores it: held in a block of its
// own, so that a recorded frame can be copied over it, or a larger one put in its place.

#include "modules/animation/controller/controller_evaluation_set.h"

#include <cstring>

#include "modules/animation/binding/blob_arena.h"

bool ControllerEvaluationSet::MakeOutputStandalone()
{
    if (rigInput == nullptr)
        return false;
    if (outputMode != 0)
        return true;
    void* block = outputBlocks.Allocate(sizeof(HumanoidInputRecord), alignof(HumanoidInputRecord));
    if (block == nullptr)
        return false;
    std::memcpy(block, rigInput, sizeof(HumanoidInputRecord));
    // The arena's piece stays with the records until they go.
    rigInput = static_cast<HumanoidInputRecord*>(block);
    outputMode = sizeof(HumanoidInputRecord);
    outputOwner = &outputBlocks;
    return true;
}

bool ControllerEvaluationSet::RestoreOutput(const void* snapshot, uint32_t size, BlobAllocator& allocator)
{
    if (rigInput == nullptr || snapshot == nullptr || size < sizeof(HumanoidInputRecord))
        return false;
    if (outputMode != 0) {
        FixedBufferBlobAllocator inPlace(rigInput, outputMode);
        if (void* piece = inPlace.Allocate(size, alignof(HumanoidInputRecord))) {
            std::memcpy(piece, snapshot, size);
            return true;
        }
    }
    // The new block is filled before the current one goes, so a refusal loses nothing.
    void* block = allocator.Allocate(size, alignof(HumanoidInputRecord));
    if (block == nullptr)
        return false;
    std::memcpy(block, snapshot, size);
    if (outputMode != 0)
        outputOwner->Deallocate(rigInput);
    rigInput = static_cast<HumanoidInputRecord*>(block);
    outputMode = size;
    outputOwner = &allocator;
    return true;
}
