#pragma once
// StreamReadTransfer: the fast read context. It moves an object's fields out of a byte
// stream in exactly the order and widths the class's routine visits them, with no names
// and no type information, so it serves only data whose layout equals the class's current
// one. Data of the machine's byte order goes to NativeObject::TransferRead; data of the
// other order goes, through the same context, to NativeObject::TransferReadSwapped, whose
// routines call the Swapped members.
//
// The caller builds the context (flags, user word 0, the object's own label), binds the
// reader (reader.Init(provider, absolute start, byte size), then the side files for native
// reads from an object file), runs the object's operation and reads reader.End(): the bytes
// consumed are End() - start. The context owns no provider.
//
// Failures: no member reports per field. A read past the object's range is refused by the
// BlockCacheReader (one report, mode 0x8011; zeros from then on). A stored count (string
// bytes, byte-array and container elements) that cannot fit in the bytes that remain is the
// same range error: one report of the same mode, zeros from then on, the container empty.
//
// Fixed widths read inline: one bounds test against the locked block and one copy; only a
// block crossing calls into the reader.

#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "files/cache/block_cache_reader.h"
#include "objects/object_ref.h"
#include "serialize/transfer_context.h"

class NativeObject;

class StreamReadTransfer : public TransferContext {
public:
    StreamReadTransfer(uint32_t flags, uintptr_t userWord, MemoryLabel label) : TransferContext(flags, userWord, label)
    {
    }

    void Read8(uint8_t& out) { ReadFixed(&out, 1); }
    void Read16(uint16_t& out) { ReadFixed(&out, 2); }
    void Read32(uint32_t& out) { ReadFixed(&out, 4); }
    void Read64(uint64_t& out) { ReadFixed(&out, 8); }
    void ReadSwapped16(uint16_t& out)
    {
        Read16(out);
        out = __builtin_bswap16(out);
    }
    // Read32, then the four bytes reversed.
    void ReadSwapped32(uint32_t& out)
    {
        Read32(out);
        out = __builtin_bswap32(out);
    }
    // The bytes of each 32-bit half reversed and the halves exchanged: one 64-bit swap.
    void ReadSwapped64(uint64_t& out)
    {
        Read64(out);
        out = __builtin_bswap64(out);
    }
    // Four u32 (16-byte identifiers, integer rectangles of big-endian data), each swapped.
    void ReadSwapped4Words(uint32_t* out)
    {
        for (uint32_t index = 0; index < 4; ++index)
            ReadSwapped32(out[index]);
    }

    // n raw bytes through the large-read path, which copies whole blocks directly.
    void ReadBytes(void* buffer, uint32_t n) { reader.ReadLarge(buffer, n); }
    // Typeless data: n = 0 does nothing; otherwise reads n bytes into the buffer, or skips
    // them when it is null, and aligns.
    void ReadOrSkip(uint32_t n, void* buffer);
    // To the next multiple of 4 of the underlying stream.
    void Align() { reader.Align(); }

    // Bytes from the position to the end of the object's data (and of the store); 0 once
    // the run has failed.
    uint32_t BytesRemaining() const;
    // Fails the run as a range error does (later reads yield zeros, End answers the position
    // reached), without a report of its own: the caller has reported.
    void FailRead();
    // Whether the run has failed: a range error or FailRead.
    bool Failed() const { return reader.HasError(); }
    // Whether count stored elements of at least minimumBytes each fit in the bytes that
    // remain. When they do not, the run fails as a range error, with one report.
    bool StoredCountFits(uint64_t count, uint32_t minimumBytes);

    // Strings: a u32 byte count and the bytes, no terminator; the caller aligns after it.
    // The string grows with zero characters or is truncated to the count.
    template <class String>
    void TransferString(String& text)
    {
        uint32_t count = 0;
        Read32(count);
        ReadStringBytes(text, count);
    }
    template <class String>
    void TransferStringSwapped(String& text)
    {
        uint32_t count = 0;
        ReadSwapped32(count);
        ReadStringBytes(text, count);
    }

    // A u32 count, then the bytes. An array without a buffer takes the context's label
    // first; one with a buffer keeps its own. The bytes need no swap, so the swapped form
    // differs only by its count.
    void TransferByteArray(DynamicArray<uint8_t>& array);
    void TransferByteArraySwapped(DynamicArray<uint8_t>& array);

    // Container resize for reading: an array without a buffer takes the context's label;
    // grown elements are zero. False when the memory could not be had (the run fails).
    template <class T>
    bool ResizeForRead(DynamicArray<T>& array, uint32_t count)
    {
        if (array.ResizeZeroFilled(count, label))
            return true;
        FailRead();
        return false;
    }

    // Object references: 12 bytes, i32 file index and signed 64-bit local id. In file form
    // (TransferFlags::FileReferences) they resolve to an instance id; otherwise the first
    // word is the instance id and the local id is skipped.
    void ReadObjectRef(int32_t& instanceId);
    void ReadObjectRefSwapped(int32_t& instanceId);
    // The object a read reference stands for. Runs over an object file take the store's
    // object without reading it now (its loader fills it later); other runs dereference.
    NativeObject* ResolveObjectRef(int32_t instanceId) const;

    BlockCacheReader reader;

private:
    void ReadFixed(void* out, uint32_t n)
    {
        // The cursor is taken once: the copy into out may alias the reader's own fields, so
        // advancing reader.cursor in place would reload it after every field. One signed test
        // of the room left is cursor + n <= blockEnd, also for a cursor already past the end.
        const uint8_t* const at = reader.cursor;
        if (intptr_t(uintptr_t(reader.blockEnd) - uintptr_t(at)) >= intptr_t(n)) {
            std::memcpy(out, at, n);
            reader.cursor = at + n;
            return;
        }
        reader.Read(out, n);
    }

    template <class String>
    void ReadStringBytes(String& text, uint32_t count)
    {
        if (!StoredCountFits(count, 1)) {
            text.clear();
            return;
        }
        // Bytes wholly inside the locked block are assigned in one step (no zero fill first).
        const uint8_t* at = reader.cursor;
        if constexpr (requires { text.assign(reinterpret_cast<const char*>(at), count); }) {
            if (at <= reader.blockEnd && count <= uint64_t(reader.blockEnd - at)) {
                text.assign(reinterpret_cast<const char*>(at), count);
                reader.cursor = at + count;
                return;
            }
        }
        text.resize(count);
        if (count != 0)
            ReadBytes(text.data(), count);
    }
};

// The shared reference routines of the stream reads: TransferObjectRefRead the native one,
// TransferObjectRef the swapped one (both parts swapped, the local id as one 64-bit value).
void TransferObjectRefRead(StreamReadTransfer& transfer, int32_t& instanceId);
void TransferObjectRef(StreamReadTransfer& transfer, int32_t& instanceId);

// An array of instance ids from data of the other byte order: a swapped u32 count; the
// array takes the context's label when it has no buffer; resized with zeros; each element a
// swapped object reference.
template <class T>
void ReadArraySwapped(StreamReadTransfer& transfer, DynamicArray<T>& array);
template <>
void ReadArraySwapped<ObjectRef>(StreamReadTransfer& transfer, DynamicArray<ObjectRef>& array);
