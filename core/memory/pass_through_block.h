#pragma once
// Internal to the temporary allocators: a block of their pass-through mode, taken from the
// system heap on its own. Layout: [system record {raw block, raw size}][header area of
// headerSize bytes][user bytes]; the user pointer is aligned, the allocator writes its own
// header into the headerSize bytes in front of it, and the user bytes end exactly where the
// system block ends whenever the alignment is at most 16.

#include <cstddef>

// Null when the system heap refuses.
void* AllocatePassThroughBlock(size_t headerSize, size_t size, size_t alignment);
// Returns the whole block to the system heap.
void FreePassThroughBlock(void* user, size_t headerSize);
