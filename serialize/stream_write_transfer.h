#pragma once
// StreamWriteTransfer: the fast write context. It writes an object's fields to a byte
// stream in exactly the order and widths the class's routine visits them, in the machine's
// byte order, with no names and no type information.
//
// The caller builds the context, binds the writer (writer.Init(provider)), runs the
// object's NativeObject::TransferWrite and finishes with writer.Complete(), whose answer
// tells whether the store accepted the final length. Writes have no per-call failure. The
// context owns no provider.
//
// Header: the flags and the user word of the run; writes have no object label (Label0
// stands in the slot). Two further words are given at construction (every writer of the
// engine passes EngineFirstWriterWord and EngineSecondWriterWord); class routines may read
// them.
//
// Fixed widths write inline: one bounds test against the locked block and one store; a
// write that would reach the block's end goes to BlockCacheWriter::Write, which moves to
// the next block as soon as the current one is exactly full.

#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "files/cache/block_cache_writer.h"
#include "objects/object_store_slots.h"
#include "serialize/transfer_context.h"

class StreamWriteTransfer : public TransferContext {
public:
    static constexpr int32_t EngineFirstWriterWord = -2;
    static constexpr int32_t EngineSecondWriterWord = 0;

    StreamWriteTransfer(uint32_t flags, uintptr_t userWord, int32_t firstWriterWord, int32_t secondWriterWord)
        : TransferContext(flags, userWord, Label0),
          firstWriterWord(firstWriterWord),
          secondWriterWord(secondWriterWord)
    {
    }

    void Write8(uint8_t value) { WriteFixed(value); }
    void Write16(uint16_t value) { WriteFixed(value); }
    void Write32(uint32_t value) { WriteFixed(value); }
    void Write64(uint64_t value) { WriteFixed(value); }

    // n raw bytes of any size.
    void WriteBytes(const void* buffer, uint32_t n) { writer.WriteLarge(buffer, n); }
    // Typeless data: the bytes, then zero padding to 4.
    void WriteBytesAligned(const void* buffer, uint32_t n)
    {
        writer.WriteLarge(buffer, n);
        Align();
    }
    // Zero bytes up to the next multiple of 4 of the stream.
    void Align() { writer.AlignWithZeros(); }

    // A u32 byte count and the bytes, no terminator; the caller aligns after it.
    template <class String>
    void TransferString(const String& text)
    {
        const uint32_t count = static_cast<uint32_t>(text.size());
        Write32(count);
        WriteBytes(text.data(), count);
    }

    // A u32 count, then the bytes.
    void TransferByteArray(const DynamicArray<uint8_t>& array)
    {
        Write32(array.Size());
        WriteBytes(array.Data(), array.Size());
    }

    // An array of 8-byte elements: a u32 count, then the two 32-bit words of each element
    // in memory order.
    template <class T>
    void TransferPairArray(const DynamicArray<T>& array)
    {
        static_assert(sizeof(T) == 8, "pair arrays hold 8-byte elements");
        Write32(array.Size());
        for (const T& element : array) {
            uint32_t words[2];
            std::memcpy(words, &element, sizeof(words));
            Write32(words[0]);
            Write32(words[1]);
        }
    }

    // 12 bytes: in file form (TransferFlags::FileReferences) the converted file index and
    // local id; otherwise the instance id and 8 zero bytes.
    void WriteObjectRef(int32_t instanceId);

    BlockCacheWriter writer;
    int32_t firstWriterWord;
    int32_t secondWriterWord;

private:
    template <class Value>
    void WriteFixed(Value value)
    {
        // The cursor is taken once: the byte store may alias the writer's own fields, so
        // advancing writer.cursor in place would reload it after every store. One signed test
        // of the room left is cursor + n < blockEnd. The value goes to the block crossing by
        // value, so that the inline path never needs it in memory.
        uint8_t* const at = writer.cursor;
        if (intptr_t(uintptr_t(writer.blockEnd) - uintptr_t(at)) > intptr_t(sizeof(Value))) [[likely]] {
            std::memcpy(at, &value, sizeof(Value));
            writer.cursor = at + sizeof(Value);
            return;
        }
        WriteAcross(value);
    }
    template <class Value>
    [[gnu::noinline]] void WriteAcross(Value value)
    {
        writer.Write(&value, uint32_t(sizeof(Value)));
    }
};

// The shared reference routine of the stream write. A null reference (and, in file form,
// an id with no object in memory) writes twelve zero bytes.
void TransferObjectRefWrite(StreamWriteTransfer& transfer, int32_t instanceId);

// The file form of a reference that is being written: the file index and local id of the
// object in memory under instanceId, or {0, 0} for id 0 and for an id with no object in
// memory (writing never loads an object to learn its reference). Also the JSON write's.
FileReference FileReferenceForWrite(int32_t instanceId);
