#pragma once
// The one runtime blob an asset stores after its byte size, read and written into the asset's
// own BlobArena. A read first reserves the stored size in one block, so that the blob's 32-bit
// offsets fit; the size comes from the file, so the reserve is capped at what the rest of the
// data can need in memory. A write makes a default root when there is none, whatever size an
// earlier read kept. The field tree, remap and other passes see a default root: the blob
// holds no references.

#include <cstdint>
#include <new>

#include "modules/animation/binding/blob_arena.h"
#include "serialize/blob/blob_fields.h"

// How many bytes of memory one stored byte of the blob can take at most, as a fraction.
struct StoredBlobExpansion {
    uint64_t numerator;
    uint64_t denominator;
};

// Alignment gaps of the records beyond the expansion.
inline constexpr uint64_t StoredBlobAlignmentSlack = 4096;

namespace StoredBlob {

template <class Root, bool Reading, class Context>
Root* PrepareRoot(BlobArena& arena, uint32_t storedSize, Context& context, StoredBlobExpansion expansion,
                  size_t alignment)
{
    if constexpr (Reading) {
        const uint64_t bound =
            uint64_t(context.BytesRemaining()) * expansion.numerator / expansion.denominator + StoredBlobAlignmentSlack;
        arena.Reserve(storedSize > bound ? uint32_t(bound) : storedSize);
    } else {
        (void)context;
        (void)storedSize;
        (void)expansion;
    }
    void* piece = arena.Allocate(sizeof(Root), alignment);
    return piece != nullptr ? new (piece) Root() : nullptr;
}

// Transfers the size field and then the blob: into root when there is one or one can be
// made, else through a default record.
template <class Root, class Visitor>
void Transfer(Visitor& visitor, BlobArena& arena, Root*& root, uint32_t& storedSize, const char* sizeField,
              const char* blobField, StoredBlobExpansion expansion, size_t alignment)
{
    using BlobFields::Detail::Pass;
    constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
    BlobAllocator* previous = visitor.context.SetBlobAllocator(&arena);
    visitor.UInt32(sizeField, storedSize);
    if constexpr (pass == Pass::FieldTree || pass == Pass::Remap || pass == Pass::Other) {
        Root scratch;
        visitor.Record(blobField, scratch);
    } else {
        if (root == nullptr && !visitor.StreamFailed())
            root = PrepareRoot<Root, pass != Pass::Write>(arena, storedSize, visitor.context, expansion, alignment);
        if (root != nullptr) {
            visitor.Record(blobField, *root);
        } else {
            Root scratch;
            visitor.Record(blobField, scratch);
        }
    }
    visitor.context.SetBlobAllocator(previous);
}

}  // namespace StoredBlob
