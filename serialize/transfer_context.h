#pragma once
// TransferContext: the header every stream context and the by-name context begin with.
// A context lives for one transfer run on its caller's stack and is never shared between
// threads.
//
// - flags: the TransferFlags bits of the run (serialize/transfer_flags.h).
// - userWord: zero for object reads; pointer-sized so that a caller may pass a pointer.
// - label: the memory label of the object being read. A container of the object that has no
//   buffer yet takes it before it grows, so everything an object owns is allocated under the
//   object's own label.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "serialize/transfer_flags.h"

class TransferContext {
public:
    TransferContext(uint32_t flags, uintptr_t userWord, MemoryLabel label)
        : flags(flags), userWord(userWord), label(label)
    {
    }

    uint32_t Flags() const { return flags; }
    bool HasFlag(TransferFlags flag) const { return HasTransferFlag(flags, flag); }
    uintptr_t UserWord() const { return userWord; }
    MemoryLabel Label() const { return label; }

    uint32_t flags;
    uintptr_t userWord;
    MemoryLabel label;
};
