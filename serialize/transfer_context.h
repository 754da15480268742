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
// - blobAllocator: where blob storage that a transfer creates comes from; a class sets its own
//   allocator before it transfers blob data and restores the previous one after. Null: blob
//   arrays and records that need storage fail as a refused allocation does.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "serialize/transfer_flags.h"

class BlobAllocator;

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
    BlobAllocator* GetBlobAllocator() const { return blobAllocator; }
    // Answers the allocator it replaces.
    BlobAllocator* SetBlobAllocator(BlobAllocator* allocator)
    {
        BlobAllocator* previous = blobAllocator;
        blobAllocator = allocator;
        return previous;
    }

    uint32_t flags;
    uintptr_t userWord;
    MemoryLabel label;
    BlobAllocator* blobAllocator = nullptr;
};
