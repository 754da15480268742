#pragma once
// JsonAllocator: the allocator of every JSON document, of the parser's and the text writers'
// stacks and of the values they hold. Stateless: every block comes from MemAlloc under
// LabelTempThread (per-thread temporary memory) with alignment 16, and is freed with MemFree,
// so the library frees each value's blocks itself (kNeedFree) instead of keeping a pool.

#include <cstddef>

class JsonAllocator {
public:
    static const bool kNeedFree = true;

    // Null for size 0.
    void* Malloc(size_t size);
    // A null original allocates; a new size of 0 frees and answers null.
    void* Realloc(void* original, size_t originalSize, size_t newSize);
    static void Free(void* pointer);
};
