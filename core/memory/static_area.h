#pragma once
// Internal to the memory manager: the static area that holds the manager and every
// allocator it creates. Storage is handed out by a bump pointer and never given back, so
// these objects outlive every allocation made through them.

#include <cstddef>

// Never null: running out of the area is a programming error that ends the process.
void* StaticAreaAllocate(size_t size, size_t alignment);
