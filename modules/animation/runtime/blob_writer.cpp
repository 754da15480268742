/*
 * Lays blocks of bytes one after another in a growing image and joins them by offsets counted from
 * the pointer field's own position. A stack of frames tracks the open blocks: Append opens one at
 * the image's end, writes land in the innermost, and PopFrame returns to the parent. A child block
 * is bracketed by BeginBlock, which stores the pointer before the child exists, and EndBlockDedup,
 * which may redirect it to equal earlier bytes. The first failure sticks and turns later writes
 * into no-ops.
 */
#include "modules/animation/runtime/blob_writer.h"

#include <cstring>

#include "core/log/report.h"

namespace {

uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }

// Round up to a power-of-two alignment, in 64 bits so that the end of the range cannot wrap.
uint64_t RoundUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) & ~uint64_t(alignment - 1); }

}  // namespace

BlobWriter::BlobWriter(BlobImageBuffer& image, uint32_t options, int32_t platform)
    : image(image),
      frames(Label68),
      widePointers(IsWidePointerTarget(platform)),
      swapBytes((options & SwapBytesOption) != 0)
{
}

bool BlobWriter::IsWidePointerTarget(int32_t platform) { return platform == 19 || platform == 24 || platform == 25; }

uint32_t BlobWriter::CursorPosition() const
{
    if (frames.Size() == 0)
        return 0;
    const BlobWriterFrame& frame = frames[frames.Size() - 1];
    return frame.offset + frame.cursor;
}


// Reports the first failure only; the flag is not cleared here, so callers can finish their walk
// and test it once at the end.
void BlobWriter::Fail(const char* why)
{
    if (!failed)
        ReportAt(why, ReportMode::Error);
    failed = true;
}

bool BlobWriter::Grow(uint32_t length)
{
    if (length > image.Capacity()) {
        // Doubling keeps repeated appends cheap: capacity 1000 and length 1500 reserve 2000, while
        // length 2500 reserves exactly 2500. Past 2 GiB the exact length is used.
        uint64_t capacity = uint64_t(image.Capacity()) * 2;
        if (capacity < length)
            capacity = length;
        if (capacity > 0x7FFFFFFFu)
            capacity = length;
        if (!image.ReserveAligned(static_cast<uint32_t>(capacity))) {
            Fail("Writing a blob image: the image buffer cannot grow; the image is left incomplete");
            return false;
        }
    }
    const uint32_t oldLength = image.Size();
    image.Resize(length);
    // Dropping a duplicate block shrinks the image, so regrown space can hold old bytes. Alignment
    // gaps and unwritten tails must read as zero, also for the byte comparison in EndBlockDedup.
    if (length > oldLength)
        std::memset(image.Data() + oldLength, 0, length - oldLength);
    return true;
}

void BlobWriter::Append(uint32_t size, const void* source, uint32_t alignment)
{
    const uint64_t offset = RoundUp(image.Size(), alignment);
    if (failed || offset + size > 0x7FFFFFFFu) {
        Fail("Writing a blob image: the image would pass 2 GiB; the image is left incomplete");
        // The frame still opens, so that the caller's pop stays paired; nothing is written.
        frames.PushBack(BlobWriterFrame{image.Size(), 0, source, 0});
        pendingBlock = false;
        return;
    }
    if (!Grow(static_cast<uint32_t>(offset + size))) {
        frames.PushBack(BlobWriterFrame{image.Size(), 0, source, 0});
        pendingBlock = false;
        return;
    }
    frames.PushBack(BlobWriterFrame{static_cast<uint32_t>(offset), 0, source, size});
    pendingBlock = false;
}

void BlobWriter::PopFrame()
{
    if (frames.Size() != 0)
        frames.Resize(frames.Size() - 1);
}

void BlobWriter::WriteBytesAt(uint32_t position, const void* bytes, uint32_t count)
{
    if (failed || frames.Size() == 0)
        return;
    // Only the innermost frame is writable, so a parent's pointer can be patched only after its
    // child's frame is popped.
    const BlobWriterFrame& frame = frames[frames.Size() - 1];
    // A field past its record's measured size is a fault of the record's list, never of data.
    if (position < frame.offset || uint64_t(position) + count > uint64_t(frame.offset) + frame.size) {
        Fail("Writing a blob image: a field lies outside its record's measured size; the image is left incomplete");
        return;
    }
    std::memcpy(image.Data() + position, bytes, count);
}

void BlobWriter::WriteOffsetValue(uint32_t position, uint32_t lowWord, uint32_t highWord)
{
    if (!widePointers) {
        const uint32_t word = swapBytes ? Swap32(lowWord) : lowWord;
        WriteBytesAt(position, &word, 4);
        return;
    }
    uint32_t words[2];
    // Swapping the word order as well as each word's bytes reverses all eight bytes of the 64-bit
    // offset.
    if (swapBytes) {
        words[0] = Swap32(highWord);
        words[1] = Swap32(lowWord);
    } else {
        words[0] = lowWord;
        words[1] = highWord;
    }
    WriteBytesAt(position, words, 8);
}

namespace {

// The two words of a signed offset, sign-extended to 64 bits.
void SplitOffset(int64_t offset, uint32_t& low, uint32_t& high)
{
    // An offset of -4 gives low 0xFFFFFFFC and high 0xFFFFFFFF; a narrow target stores just the
    // low word.
    const uint64_t bits = static_cast<uint64_t>(offset);
    low = static_cast<uint32_t>(bits);
    high = static_cast<uint32_t>(bits >> 32);
}

}  // namespace

BlobBlockMark BlobWriter::BeginBlock(bool nonNull, uint32_t alignment)
{
    pendingBlock = nonNull;
    const uint32_t position = CursorPosition();
    // Predicts where the next Append will land, so that call must use the same alignment with
    // nothing appended in between. With the pointer at 20, an image of 50 bytes and alignment 16,
    // the target is 64 and the stored offset 44.
    const uint64_t target = RoundUp(image.Size(), alignment);
    BlobBlockMark mark;
    uint32_t low = 0;
    uint32_t high = 0;
    if (nonNull) {
        SplitOffset(static_cast<int64_t>(target) - static_cast<int64_t>(position), low, high);
        mark.pointerPosition = position;
        mark.blockStart = static_cast<uint32_t>(target);
        mark.lengthBefore = image.Size();
        mark.isNull = false;
    }
    WriteOffsetValue(position, low, high);
    if (frames.Size() != 0)
        frames[frames.Size() - 1].cursor += widePointers ? 8 : 4;
    return mark;
}

void BlobWriter::EndBlockDedup(const BlobBlockMark& mark, uint32_t step)
{
    if (!dedupEnabled || failed || mark.isNull || mark.blockStart == 0 || step == 0)
        return;
    const uint32_t start = mark.blockStart;
    // Without appended bytes the length below would be zero or wrap.
    if (start >= image.Size())
        return;
    const uint32_t n = image.Size() - start;
    const uint8_t* bytes = image.Data();
    // Stepping by the block's alignment keeps a match aligned. The compared range runs to the
    // image's end, so it includes blocks nested under this one.
    for (uint32_t candidate = 0; candidate < start; candidate += step) {
        if (std::memcmp(bytes + candidate, bytes + start, n) != 0)
            continue;
        uint32_t low = 0;
        uint32_t high = 0;
        SplitOffset(static_cast<int64_t>(candidate) - static_cast<int64_t>(mark.pointerPosition), low, high);
        // The child's frame is popped: the pointer lies in the innermost frame again.
        WriteOffsetValue(mark.pointerPosition, low, high);
        // Cuts off the duplicate together with the alignment gap before it.
        image.Resize(mark.lengthBefore);
        return;
    }
}

void BlobWriter::FieldOutsideRecord()
{
    Fail("Writing a blob image: a field lies outside its record's measured size; the image is left incomplete");
}
