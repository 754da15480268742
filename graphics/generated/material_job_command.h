#pragma once
// MaterialJobCommand: one entry of the job manager's command buffers, a kind and five
// pointer-sized payload words (a job pointer, an instance id, a pixel pointer, a fence...), so
// that a pointer always fits a word. The kind decides which thread runs it and what it does;
// the buffers themselves never look at the kind.
//
// MaterialJobCommandBuffer: a DynamicArray of commands (label 68): grows by doubling, elements
// move by raw copy. One thread at a time, as every DynamicArray.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"

struct MaterialJobCommand {
    int32_t kind = 0;
    uintptr_t words[5] = {};
};

using MaterialJobCommandBuffer = DynamicArray<MaterialJobCommand>;

// A buffer that ran fewer commands than this keeps its memory for the next round; a larger one
// is freed, so that one burst does not pin its memory for the rest of the run.
constexpr uint32_t MaterialJobCommandReuseLimit = 43;

using MaterialJobCommandRunner = void (*)(void* userData, const MaterialJobCommand& command);

// Runs every command of buffer in order through run, lowering queued by one after each, then
// empties the buffer by the reuse rule above. run must not post into buffer itself.
void RunMaterialJobCommands(MaterialJobCommandBuffer& buffer, MaterialJobCommandRunner run, void* userData,
                            std::atomic<int32_t>& queued);
