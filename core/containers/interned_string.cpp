#include "core/containers/interned_string.h"

#include <atomic>
#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/memory/memory_manager.h"

namespace {

char* BlockOf(const char* text) { return const_cast<char*>(text) - InternedString::HeaderSize; }

std::atomic_ref<int32_t> CountOf(char* block) { return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block)); }

MemoryLabel LabelOf(const char* block)
{
    MemoryLabel label;
    std::memcpy(&label, block + 4, sizeof(label));
    return label;
}

bool IsHeapText(const char* text) { return text != nullptr && !CommonStringBlock::Contains(text); }

}  // namespace

InternedString::InternedString(const InternedString& other) { CopyFrom(other); }

void InternedString::ReleaseText(const char* text)
{
    if (!IsHeapText(text))
        return;
    char* block = BlockOf(text);
    if (CountOf(block).fetch_sub(1, std::memory_order_acq_rel) == 1)
        MemFree(block, LabelOf(block));
}

void InternedString::Assign(const char* newText, MemoryLabel label)
{
    // The new text is taken before the old one is released: newText may be this string's
    // own heap text, which the release could free.
    const char* taken = CommonStringSet::Find(newText);
    if (taken == nullptr && newText != nullptr) {
        const size_t length = std::strlen(newText);
        char* block = static_cast<char*>(MemAlloc(length + HeaderSize + 1, 16, label, 0));
        if (block == nullptr)
            return;  // the memory manager has reported; the string keeps its text
        const int32_t count = 1;
        std::memcpy(block, &count, sizeof(count));
        std::memcpy(block + 4, &label, sizeof(label));
        std::memcpy(block + HeaderSize, newText, length + 1);
        taken = block + HeaderSize;
    }
    ReleaseText(text);
    text = taken;
}

void InternedString::CopyFrom(const InternedString& other)
{
    // Counted before the release, so that copying a string onto itself keeps its block.
    const char* taken = other.text;
    if (IsHeapText(taken))
        CountOf(BlockOf(taken)).fetch_add(1, std::memory_order_relaxed);
    ReleaseText(text);
    text = taken;
}

void InternedString::Release()
{
    ReleaseText(text);
    text = nullptr;
}

void InternedString::Reset()
{
    ReleaseText(text);
    text = CommonStringBlock::EmptyText();
}

const char* InternedString::Data() const { return text != nullptr ? text : CommonStringBlock::EmptyText(); }
