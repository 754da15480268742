#pragma once
// ByteArrayBuffer: one contiguous byte array behind the SharedBuffer interface. It may own
// its bytes (freed with the buffer's label, growable) or borrow the caller's (never freed,
// never grown: writes are cut at the borrowed capacity). Every operation runs under the
// buffer's mutex. The borrowed state is kept in its own flag beside a 64-bit capacity.

#include <cstdint>

#include "core/base/mutex.h"
#include "files/streams/shared_buffer.h"

class ByteArrayBuffer final : public SharedBuffer {
public:
    // With data and a size above 0 the buffer uses the caller's bytes: owned when owns is
    // set (they must come from MemAlloc under label), borrowed otherwise. Without data it
    // holds size zero bytes of its own.
    ByteArrayBuffer(MemoryLabel label, void* data, uint64_t size, bool owns);
    ~ByteArrayBuffer() override;

    bool Map(void*& pointer) override;
    void Unmap(void* pointer) override;
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t WriteAt(uint64_t offset, uint64_t size, const void* source) override;
    // A borrowed array cannot grow past its capacity.
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    SharedBuffer* Clone() override;

    bool IsBorrowed() const { return borrowed; }

private:
    bool Grow(uint64_t needed);

    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    bool borrowed = false;
    Mutex mutex;
};
