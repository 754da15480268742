#pragma once
// Lays a blob tree out as one flat byte image in a chosen target layout: 4- or 8-byte offset
// fields, native or swapped byte order. Each record lands once, at an aligned offset after its
// parent's data; pointers become self-relative offsets within the image. With deduplication
// on, a pointed-to block whose bytes (with everything appended after it) equal an earlier run
// of the image is dropped and its pointer aimed at the earlier copy.
//
// The protocol of a record in this context (BlobImageVisitor runs it over field lists):
//  1. a record that starts a block (PendingBlock) calls Append with its measured size and
//     alignment and owns the new frame until it calls PopFrame;
//  2. scalars are written at the cursor in the target byte order; padding only moves it;
//  3. an OffsetPtr field calls BeginBlock (non-null flag, alignment of the target), then the
//     target's transfer opens its frame by step 1, then EndBlockDedup with the same alignment.
//
// Positions are 32-bit byte offsets from the image start; the image buffer holds at most
// 2^31 bytes, and a layout that would grow past it fails the writer (Failed) with one report,
// writing nothing more. Offsets of wide targets are sign-extended, so a block shared from
// before its pointer gets its true 64-bit distance.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// The image: bytes in 16-byte aligned storage under the owner's label.
class BlobImageBuffer : public DynamicArray<uint8_t> {
public:
    explicit BlobImageBuffer(MemoryLabel label) : DynamicArray<uint8_t>(label) {}
    bool ReserveAligned(uint32_t count) { return ReserveBytes(count, 1, 16); }
};

struct BlobWriterFrame {
    uint32_t offset;
    uint32_t cursor;
    const void* source;
    uint32_t size;
};

// Where a pointer field was written and where its block began. A null pointer's mark says so
// in its own flag: every position is a legal value.
struct BlobBlockMark {
    uint32_t pointerPosition = 0;
    uint32_t blockStart = 0;
    uint32_t lengthBefore = 0;
    bool isNull = true;
};

class BlobWriter {
public:
    // Bit 9 of the options: every written value is byte-swapped.
    static constexpr uint32_t SwapBytesOption = 1u << 9;

    BlobWriter(BlobImageBuffer& image, uint32_t options, int32_t platform);
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    // Offset fields take 8 bytes exactly on the platforms 19, 24 and 25.
    static bool IsWidePointerTarget(int32_t platform);

    uint32_t CursorPosition() const;
    // Opens a frame of size bytes at the image end rounded up to alignment (a power of two);
    // the new bytes, padding included, are zero.
    void Append(uint32_t size, const void* source, uint32_t alignment);
    void PopFrame();
    // Writes the offset field at the cursor and prepares the pointed-to block.
    BlobBlockMark BeginBlock(bool nonNull, uint32_t alignment);
    void EndBlockDedup(const BlobBlockMark& mark, uint32_t step);
    // An offset value in the target layout: the low word, and for wide targets the high word
    // after it (native) or before it (swapped), each in the target byte order.
    void WriteOffsetValue(uint32_t position, uint32_t lowWord, uint32_t highWord);

    void WriteWord(uint32_t value)
    {
        const uint32_t word = swapBytes ? __builtin_bswap32(value) : value;
        WriteAtCursor(&word, 4);
    }
    void WriteByte(uint8_t value) { WriteAtCursor(&value, 1); }
    // count bytes as they are (the caller has put them in the target layout).
    void WriteBytes(const void* bytes, uint32_t count) { WriteAtCursor(bytes, count); }
    // Moves the innermost frame's cursor up to a multiple of alignment, or to a position.
    void AlignCursor(uint32_t alignment)
    {
        if (frames.Size() != 0) {
            uint32_t& cursor = frames[frames.Size() - 1].cursor;
            cursor = (cursor + alignment - 1) & ~(alignment - 1);
        }
    }
    void SetCursor(uint32_t cursor)
    {
        if (frames.Size() != 0)
            frames[frames.Size() - 1].cursor = cursor;
    }
    uint32_t FrameCursor() const { return frames.Size() == 0 ? 0 : frames[frames.Size() - 1].cursor; }

    bool PendingBlock() const { return pendingBlock; }
    bool WidePointers() const { return widePointers; }
    bool SwapBytes() const { return swapBytes; }
    bool Failed() const { return failed; }

    bool dedupEnabled = false;

private:
    bool Grow(uint32_t length);
    void WriteBytesAt(uint32_t position, const void* bytes, uint32_t count);
    // At the innermost frame's cursor, which then moves past the bytes. A field past its
    // record's measured size is a fault of the record's list: the writer fails.
    void WriteAtCursor(const void* bytes, uint32_t count)
    {
        if (failed || frames.Size() == 0)
            return;
        BlobWriterFrame& frame = frames[frames.Size() - 1];
        if (uint64_t(frame.cursor) + count > frame.size) {
            FieldOutsideRecord();
            return;
        }
        __builtin_memcpy(image.Data() + frame.offset + frame.cursor, bytes, count);
        frame.cursor += count;
    }
    void FieldOutsideRecord();
    void Fail(const char* why);

    BlobImageBuffer& image;
    DynamicArray<BlobWriterFrame> frames;
    bool pendingBlock = true;
    bool widePointers;
    bool swapBytes;
    bool failed = false;
};
