/*
 * Moves text between an inline buffer, an owned block and lent memory. The heap pointer and the
 * capacity word, kept in the inline buffer's first four bytes, decide the state together, so they
 * are changed in step. Replace and Resize call MakeOwned first, then get room through
 * ReserveExact, and fetch Buffer() only afterwards because the text may have moved. Assign need
 * not keep the old text, so it picks its storage itself.
 */
#include "core/containers/labelled_string.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t HeapAlignment = 16;
// ReplaceSafe copies a source inside the string's own text to the stack below this size.
constexpr uint32_t StackScratchSize = 2000;

char* AllocateText(uint32_t capacity, MemoryLabel label)
{
    // The extra byte is for the NUL, which no capacity counts.
    return static_cast<char*>(MemAlloc(size_t{capacity} + 1, HeapAlignment, label, 0));
}

}  // namespace

LabelledString::LabelledString(MemoryLabel label) : label(label) {}

LabelledString::LabelledString(const LabelledString& other) : label(other.label)
{
    CopyAssign(other);
}

LabelledString::~LabelledString()
{
    FreeOwnedHeap();
}

// Meaningful only while heapText is set; inline, the same four bytes are characters of the text.
uint32_t LabelledString::StoredCapacity() const
{
    uint32_t capacity;
    std::memcpy(&capacity, inlineBuffer, sizeof(capacity));
    return capacity;
}

void LabelledString::SetStoredCapacity(uint32_t capacity)
{
    std::memcpy(inlineBuffer, &capacity, sizeof(capacity));
}

uint32_t LabelledString::Capacity() const
{
    if (heapText == nullptr)
        return InlineCapacity;
    const uint32_t stored = StoredCapacity();
    return stored != 0 ? stored : length;
}

bool LabelledString::ContainsText(const char* pointer) const
{
    // std::less gives a total order even for pointers into unrelated objects.
    const char* begin = Data();
    // The end itself counts as inside, so a pointer to the closing NUL is taken as own text with 0
    // bytes remaining.
    return !std::less<const char*>()(pointer, begin) && !std::less<const char*>()(begin + length, pointer);
}

void LabelledString::FreeOwnedHeap()
{
    if (IsOwnedHeap())
        MemFree(heapText, label);
    // For lent text, dropping the pointer is all that happens. The length and inline bytes are
    // left stale, so a caller that goes on using the string must set both.
    heapText = nullptr;
}

// ===== Reserve =====

void LabelledString::Reserve(uint32_t n)
{
    ReserveExact(n);
}

bool LabelledString::ReserveExact(uint32_t n)
{
    // Capacity below the length would cut the text (and move more than 16 bytes inline).
    n = std::max(n, length);
    if (heapText == nullptr) {
        if (n <= InlineCapacity)
            return true;
        char* text = AllocateText(n, label);
        if (text == nullptr)
            return false;
        // The copy must come before SetStoredCapacity, which overwrites the first four inline
        // characters.
        std::memcpy(text, inlineBuffer, size_t{length} + 1);
        heapText = text;
        SetStoredCapacity(n);
        return true;
    }
    if (IsOwnedHeap()) {
        if (n <= InlineCapacity) {
            // Copying inline overwrites the capacity word, after which IsOwnedHeap would read
            // characters as a capacity. The block is therefore held in a local and freed directly.
            // The copy fits because length <= n <= 15.
            char* text = heapText;
            std::memcpy(inlineBuffer, text, size_t{length} + 1);
            heapText = nullptr;
            MemFree(text, label);
            return true;
        }
        void* grown = MemRealloc(heapText, size_t{n} + 1, HeapAlignment, label, 0);
        if (grown == nullptr)
            return false;
        heapText = static_cast<char*>(grown);
        SetStoredCapacity(n);
        return true;
    }
    // Borrowed: copy out, never free the lender's text.
    if (n <= InlineCapacity) {
        std::memcpy(inlineBuffer, heapText, size_t{length} + 1);
        heapText = nullptr;
        return true;
    }
    char* text = AllocateText(n, label);
    if (text == nullptr)
        return false;
    std::memcpy(text, heapText, size_t{length} + 1);
    heapText = text;
    SetStoredCapacity(n);
    return true;
}

bool LabelledString::MakeOwned()
{
    return !IsBorrowed() || ReserveExact(length);
}

char* LabelledString::MutableData()
{
    MakeOwned();
    // Still being borrowed here means MakeOwned got no memory.
    return IsBorrowed() ? nullptr : Buffer();
}

// ===== Assign =====

void LabelledString::Assign(const char* text, uint32_t count)
{
    if (count != 0 && text != nullptr && ContainsText(text)) {
        // Only the bytes that remain after the offset are the string's text, and lent text
        // is never written: the piece goes into owned storage instead.
        const uint32_t offset = static_cast<uint32_t>(text - Data());
        // In "abcdef" a pointer to the c has offset 2, so a count of 10 becomes 4.
        count = std::min(count, length - offset);
        if (IsBorrowed()) {
            AssignFromBorrowed(text, count);
            return;
        }
        char* buffer = Buffer();
        // The piece slides to the front of its own buffer, so the ranges may overlap; it is never
        // longer than the text, so no room is needed.
        if (offset != 0)
            std::memmove(buffer, text, count);
        length = count;
        buffer[count] = '\0';
        return;
    }
    if (text == nullptr)
        count = 0;

    // Borrowed text is never storage to reuse.
    const bool reuse = !IsBorrowed() && Capacity() >= count;
    if (!reuse) {
        // Only lent text gets here with a short count, since inline and owned storage both hold at
        // least 15 characters. FreeOwnedHeap then just drops the pointer.
        if (count <= InlineCapacity) {
            FreeOwnedHeap();
        } else {
            // Obtained before the old block is released, so a failure leaves the previous text
            // whole.
            char* fresh = AllocateText(count, label);
            if (fresh == nullptr)
                return;
            FreeOwnedHeap();
            heapText = fresh;
            SetStoredCapacity(count);
        }
    }
    char* buffer = Buffer();
    if (count != 0)
        std::memmove(buffer, text, count);
    buffer[count] = '\0';
    length = count;
}

void LabelledString::AssignFromBorrowed(const char* text, uint32_t count)
{
    // The lent text stays as it is: the string takes its own copy of the piece.
    if (count <= InlineCapacity) {
        std::memmove(inlineBuffer, text, count);
        inlineBuffer[count] = '\0';
        heapText = nullptr;
        length = count;
        return;
    }
    char* fresh = AllocateText(count, label);
    if (fresh == nullptr)
        return;
    std::memcpy(fresh, text, count);
    fresh[count] = '\0';
    heapText = fresh;
    SetStoredCapacity(count);
    length = count;
}

void LabelledString::CopyAssign(const LabelledString& other)
{
    // Without this exit, a borrowed string copied onto itself would have its pointer nulled by
    // FreeOwnedHeap before it was read.
    if (&other == this)
        return;
    if (other.IsBorrowed()) {
        FreeOwnedHeap();
        heapText = other.heapText;
        SetStoredCapacity(0);
        length = other.length;
        return;
    }
    Assign(other.Data(), other.length);
}

void LabelledString::Borrow(const char* text, uint32_t textLength)
{
    // The old block goes before the new pointer is stored, so text must not lie inside it. The
    // capacity word may become 0 only after this, or the owned block would pass for lent and not
    // be freed.
    FreeOwnedHeap();
    if (text == nullptr) {
        inlineBuffer[0] = '\0';
        length = 0;
        return;
    }
    heapText = const_cast<char*>(text);
    SetStoredCapacity(0);
    length = textLength;
}

// ===== Replace =====

void LabelledString::Replace(uint32_t position, uint32_t count, const char* source, uint32_t sourceCount)
{
    // Written as a subtraction because position + count could wrap; the first test keeps length -
    // position from going below 0.
    if (position > length || count > length - position) {
        ReportAt("LabelledString::Replace: the range lies outside the text", ReportMode::ErrorAlt);
        return;
    }
    const uint64_t newLength = uint64_t{length} + sourceCount - count;
    if (newLength >= UINT32_MAX) {
        ReportAt("LabelledString::Replace: the text would exceed 4 GB", ReportMode::ErrorAlt);
        return;
    }
    if (!MakeOwned())
        return;
    const uint32_t capacity = Capacity();
    if (newLength > capacity) {
        // Doubling spares a reallocation on each small append: 15 inline characters plus 1 reserve
        // 30, while plus 40 reserves the 55 needed.
        const uint64_t doubled = std::min<uint64_t>(uint64_t{capacity} * 2, UINT32_MAX - 1);
        if (!ReserveExact(static_cast<uint32_t>(std::max(doubled, newLength))))
            return;
    }
    // Replacing 2 characters at position 1 of "abcdef" by 4 leaves a tail of 3: "def" moves from 3
    // to 5 and the length becomes 8.
    const uint32_t tail = length - position - count;
    char* buffer = Buffer();
    if (sourceCount != count)
        std::memmove(buffer + position + sourceCount, buffer + position + count, tail);
    length = static_cast<uint32_t>(newLength);
    buffer[length] = '\0';
    // The source must lie outside this string's text, since the block may have been reallocated
    // and the tail moved by now.
    if (source != nullptr)
        std::memcpy(buffer + position, source, sourceCount);
}

void LabelledString::ReplaceSafe(uint32_t position, uint32_t count, const char* source, uint32_t sourceCount)
{
    // Once this has copied lent text out, a source inside the lender's memory counts as foreign:
    // no write to this string reaches it, so it needs no scratch copy.
    if (!MakeOwned())
        return;
    if (position > length) {
        ReportAt("LabelledString::ReplaceSafe: the position lies outside the text", ReportMode::ErrorAlt);
        return;
    }
    // After this clamp the range test in Replace cannot fail.
    count = std::min(count, length - position);
    if (source == nullptr || sourceCount == 0 || !ContainsText(source)) {
        Replace(position, count, source, sourceCount);
        return;
    }
    // The source would move under the replacement: copy it out first.
    sourceCount = std::min(sourceCount, static_cast<uint32_t>(Data() + length - source));
    char stackScratch[StackScratchSize];
    char* scratch = stackScratch;
    if (sourceCount >= StackScratchSize) {
        scratch = static_cast<char*>(MemAlloc(sourceCount, 1, LabelTempThread, 0));
        if (scratch == nullptr)
            return;
    }
    std::memcpy(scratch, source, sourceCount);
    Replace(position, count, scratch, sourceCount);
    if (scratch != stackScratch)
        MemFree(scratch, LabelTempThread);
}

void LabelledString::Resize(uint32_t n, char fill)
{
    if (!MakeOwned())
        return;
    // Grows to exactly n, without the doubling of Replace; a smaller n keeps the present storage.
    if (n > Capacity() && !ReserveExact(n))
        return;
    char* buffer = Buffer();
    if (n > length)
        std::memset(buffer + length, fill, n - length);
    length = n;
    buffer[n] = '\0';
}

// ===== Comparing =====

bool LabelledString::Equals(const LabelledString& other) const
{
    // The length test comes first, so memcmp stays inside both texts; embedded NULs compare like
    // other bytes.
    return length == other.length && std::memcmp(Data(), other.Data(), length) == 0;
}

bool LabelledString::Less(const LabelledString& other) const
{
    const uint32_t common = std::min(length, other.length);
    // memcmp compares as unsigned bytes.
    const int order = std::memcmp(Data(), other.Data(), common);
    if (order != 0)
        return order < 0;
    // "ab" and "abc" agree over 2 bytes, so 2 < 3 puts "ab" first.
    return length < other.length;
}
