#pragma once
// CookedDataStream: the bytes cooking writes and mesh creation reads, over the SDK layer's two
// stream interfaces. Built over a caller's buffer (not owned: its n bytes are the stream's
// contents, and a write first copies them into a buffer of the stream's own), or with a buffer
// of its own of n bytes (owned, empty). Reads never pass the bytes written.
//
// Threads: one thread at a time.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "platform/physics3d/physics_sdk.h"

// Label 54 in its cooked-mesh role: the streams' buffers.
constexpr MemoryLabel LabelCookedMesh = Label54;

class CookedDataStream final : public PhysicsSdk::OutputStream, public PhysicsSdk::InputStream {
public:
    CookedDataStream(const uint8_t* buffer, uint32_t n);
    explicit CookedDataStream(uint32_t n);
    ~CookedDataStream() override;
    CookedDataStream(const CookedDataStream&) = delete;
    CookedDataStream& operator=(const CookedDataStream&) = delete;

    // Appends the bytes, growing the buffer by 4096 bytes for a write of at most 4096 and by
    // twice the write otherwise, once the write would reach the capacity. Answers n, or 0
    // (nothing written) when the buffer cannot grow.
    uint32_t Write(const void* bytes, uint32_t n) override;
    // Copies at most n of the bytes not yet read; answers how many.
    uint32_t Read(void* destination, uint32_t n) override;

    const uint8_t* Data() const { return buffer; }
    uint32_t Size() const { return size; }
    uint32_t Capacity() const { return capacity; }
    uint32_t ReadPosition() const { return readPosition; }
    bool Owned() const { return owned; }

private:
    bool owned = false;
    uint32_t readPosition = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
    uint8_t* buffer = nullptr;
};
