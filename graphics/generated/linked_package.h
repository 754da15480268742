#pragma once
// LinkedPackage: what the materials linked in one batch share: the linked package bytes and the
// package instance the generator opened from them, with a reference count (every attached
// generator state and every job copy holds one) and a count of attached materials, and the
// foreground and background levels that choose the instance's worker configuration.
//
// The last release frees the instance and the bytes (unless they belong to an archive
// content's link cache) and the record. While the job manager exists it takes over two steps
// of that release through the slots below: forgetting the package as its active context and
// freeing the instance off the main thread; with the slots empty the instance is freed at once.
//
// Threads: counts change atomically on the main thread, the manager thread and every job copy;
// the last release may happen on any of them.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/generator/generator_library.h"

struct LinkedPackage {
    const uint8_t* bytes = nullptr;
    GeneratorHandle instance = nullptr;
    std::atomic<int32_t> references{0};
    std::atomic<int32_t> users{0};
    uint8_t bytesNotOwned = 0;
    int32_t activeLevel = 0;
    int32_t backgroundLevel = 4;

    // A new record (label 77, alignment 32), initialised, without references; null when memory
    // runs out.
    static LinkedPackage* Create();
    void Init();
    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    void AddUser() { users.fetch_add(1, std::memory_order_relaxed); }
    void RemoveUser() { users.fetch_sub(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the package as the header says.
    void Release();
    // background := level; active := 1, 2, 3, 3 for levels 0 to 3, 0 for any other. Answers
    // the level.
    int32_t SetLevel(int32_t level);
    // The package's own copy of size bytes (label 77, alignment 32); false, with an error and
    // nothing changed, when memory runs out.
    bool TakeCopy(const uint8_t* source, size_t size);

    // Filled by the job manager while it exists.
    static inline void (*forgetResult)(LinkedPackage* package) = nullptr;
    static inline void (*freeGeneratorObject)(GeneratorHandle object) = nullptr;
};
