/*
 * Turns a checked bit index into a word and a mask, and swaps the whole word array when the bit
 * count changes. BitAt makes the range check and passes its outcome on as a word pointer or null,
 * so Assign needs only a null test. A BitReference points straight into the words and must not be
 * used after a Resize that replaces them.
 */
#include "core/containers/dynamic_bit_array.h"

#include <cstring>

#include "core/base/bit_words.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

void DynamicBitArray::BitReference::Assign(bool value)
{
    if (words == nullptr)
        return;
    // Bit 37 lies in word 37 / 32 = 1 under the mask 1 << 5 = 0x20.
    const uint32_t mask = 1u << (index & 31);
    if (value)
        words[index / 32] |= mask;
    else
        words[index / 32] &= ~mask;
}

DynamicBitArray::~DynamicBitArray()
{
    if (words != nullptr)
        MemFree(words, label);
}

DynamicBitArray::BitReference DynamicBitArray::BitAt(uint32_t index)
{
    if (index >= bitCount) {
        ReportAt(FormatString("DynamicBitArray: bit %u written outside the %u bits of the array", index, bitCount)
                     .c_str(),
                 ReportMode::Error);
        return BitReference(nullptr, 0);
    }
    return BitReference(words, index);
}

void DynamicBitArray::Resize(uint32_t n, bool fill)
{
    if (n == bitCount)
        return;
    if (n == 0) {
        MemFree(words, label);  // words is not null: bitCount was not 0
        words = nullptr;
        bitCount = 0;
        wordCount = 0;
        return;
    }

    const uint32_t newWordCount = WordsForBits(n);
    uint32_t* newWords = static_cast<uint32_t*>(MemAlloc(size_t(newWordCount) * sizeof(uint32_t), 4, label, 0));
    if (newWords == nullptr)
        return;  // the memory manager has reported; the array keeps its bits
    if (n < bitCount) {
        // Whole words are copied, so bits from n upwards can come along in the last one; the mask
        // at the end clears them.
        std::memcpy(newWords, words, size_t(newWordCount) * sizeof(uint32_t));
    } else {
        if (wordCount != 0)
            std::memcpy(newWords, words, size_t(wordCount) * sizeof(uint32_t));
        std::memset(newWords + wordCount, fill ? 0xFF : 0x00, size_t(newWordCount - wordCount) * sizeof(uint32_t));
        // The old last word's bits from the old count upwards were 0; they become fill.
        if (fill && (bitCount & 31) != 0)
            newWords[wordCount - 1] |= ~0u << (bitCount & 31);
    }
    if (words != nullptr)
        MemFree(words, label);
    words = newWords;
    bitCount = n;
    wordCount = newWordCount;
    // For n = 40 this keeps the low 8 bits of word 1. A later growth with fill false leaves that
    // word alone and relies on its upper bits being 0.
    if ((n & 31) != 0)
        words[wordCount - 1] &= ~(~0u << (n & 31));
}
