#pragma once
// CloneTemporaryTable: a fixed-length table of trivially copyable entries for the length of
// one subtree clone, on the stack while the whole table takes fewer than StackBytes bytes,
// otherwise from the heap under the per-thread temporary label (1). The limit is in bytes,
// not entries: pointer-sized entries fit half as many as 32-bit ones. Entries start
// uninitialised. Ok() is false when the heap refused the table.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/memory/memory_manager.h"

template <class T>
class CloneTemporaryTable {
    static_assert(std::is_trivially_copyable_v<T>, "entries are raw memory");

public:
    static constexpr size_t StackBytes = 2000;

    explicit CloneTemporaryTable(uint32_t count)
    {
        const size_t bytes = size_t(count) * sizeof(T);
        if (bytes < StackBytes) {
            entries = reinterpret_cast<T*>(inlineStorage);
        } else {
            entries = static_cast<T*>(MemAlloc(bytes, alignof(T) > 16 ? alignof(T) : 16, LabelTempThread,
                                               AllocOptionAllowFailure));
            onHeap = entries != nullptr;
        }
    }
    ~CloneTemporaryTable()
    {
        if (onHeap)
            MemFree(entries, LabelTempThread);
    }
    CloneTemporaryTable(const CloneTemporaryTable&) = delete;
    CloneTemporaryTable& operator=(const CloneTemporaryTable&) = delete;

    bool Ok() const { return entries != nullptr; }
    bool OnHeap() const { return onHeap; }
    T& operator[](size_t index) { return entries[index]; }

private:
    alignas(16) unsigned char inlineStorage[StackBytes];
    T* entries = nullptr;
    bool onHeap = false;
};
