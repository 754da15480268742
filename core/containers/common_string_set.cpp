/*
 * Indexes the built-in texts by hash, so that a text held elsewhere can be exchanged for its one
 * address inside the block. Create fills the buckets of a single file-wide instance, which Find
 * then reads until Destroy drops it. Entries point into the block and own no text.
 */
#include "core/containers/common_string_set.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/containers/common_string_block.h"
#include "core/memory/labelled_new.h"

namespace {

CommonStringSet* instance = nullptr;

}  // namespace

// DynamicArray has no default constructor, so the index sequence expands to one labelled
// initialiser for each bucket.
CommonStringSet::CommonStringSet() : CommonStringSet(std::make_index_sequence<BucketCount>()) {}

template <size_t... Index>
CommonStringSet::CommonStringSet(std::index_sequence<Index...>)
    : buckets{((void)Index, DynamicArray<Entry>(Label66))...}
{
}

uint32_t CommonStringSet::Hash(const char* text)
{
    // For "map" the value runs 109, 1841, 29568, which selects bucket 8.
    uint32_t hash = 0;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*cursor)));
        // The top four bits are folded into bits 4 to 7 and cleared, so the hash stays below 2^28
        // and the next shift loses nothing.
        const uint32_t top = hash & 0xF0000000u;
        hash ^= top ^ (top >> 24);
    }
    return hash;
}

void CommonStringSet::Create()
{
    if (instance != nullptr)
        return;
    void* storage = MemAlloc(sizeof(CommonStringSet), 16, Label66, 0);
    if (storage == nullptr)
        return;
    CommonStringSet* set = new (storage) CommonStringSet();

    // Two walks over the block: the first sizes every bucket exactly, so the second appends
    // without growing and no bucket holds spare room.
    uint32_t counts[BucketCount] = {};
    for (const char* text = CommonStringBlock::Start(); text < CommonStringBlock::End(); text += std::strlen(text) + 1)
        ++counts[Hash(text) % BucketCount];
    for (uint32_t index = 0; index < BucketCount; ++index)
        set->buckets[index].Reserve(counts[index]);
    for (const char* text = CommonStringBlock::Start(); text < CommonStringBlock::End(); text += std::strlen(text) + 1) {
        const uint32_t hash = Hash(text);
        set->buckets[hash % BucketCount].PushBack(Entry{hash, text});
    }
    // Set only once every bucket is filled; after a failed allocation it stays null, and a later
    // Create tries again.
    instance = set;
}

void CommonStringSet::Destroy()
{
    // The bucket array is destroyed from its last element to its first.
    DeleteLabelled(instance, Label66);
    instance = nullptr;
}

bool CommonStringSet::Exists() { return instance != nullptr; }

const char* CommonStringSet::Find(const char* text)
{
    if (text == nullptr || CommonStringBlock::Contains(text))
        return text;
    if (instance == nullptr)
        return nullptr;
    const uint32_t hash = Hash(text);
    for (const Entry& entry : instance->buckets[hash % BucketCount]) {
        // Different hashes can share a bucket, so the stored hash rules out most of them before
        // the bytes are compared.
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}

const DynamicArray<CommonStringSet::Entry>* CommonStringSet::Bucket(uint32_t index)
{
    if (instance == nullptr || index >= BucketCount)
        return nullptr;
    return &instance->buckets[index];
}
