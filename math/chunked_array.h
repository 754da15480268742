#pragma once
// ChunkedArray: an append-only array of 32-bit words in a singly linked list of blocks, the
// first of 4096 bytes and each further one twice the size of the one before, so that
// appending never moves what is stored. Collapse copies everything into one contiguous
// buffer, which the array owns (and frees with itself) unless the caller supplies it.
// Memory: LabelNewDelete; Store and Collapse answer failure when a block cannot be had.

#include <cstdint>

class ChunkedArray {
public:
    static constexpr uint32_t FirstBlockBytes = 4096;

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;
    ~ChunkedArray() { Release(); }

    // Appends value; false when a new block was needed and could not be allocated.
    bool Store(uint32_t value);
    uint32_t Count() const { return count; }

    // All stored words, in order, in one buffer: destination when given (it must hold Count()
    // words), otherwise a buffer the array owns. Null when empty or out of memory.
    const uint32_t* Collapse(uint32_t* destination = nullptr);

    // Frees every block and the collapsed buffer.
    void Release();

private:
    struct Block {
        Block* next;
        uint32_t capacity;  // words
        uint32_t used;
        // the words follow
        uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
    };

    Block* first = nullptr;
    Block* last = nullptr;
    uint32_t* collapsed = nullptr;
    uint32_t count = 0;
};
