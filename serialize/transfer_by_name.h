#pragma once
// TransferByName: the context that reads an object from data stored with another layout
// than its class's current one. The class's routine asks for each field by name and type;
// the context looks the field up in the stored FieldTree, computes where its bytes lie in
// the stored data and reads them there, converts them from another stored type
// (StoredTypeConversions), or answers the field absent so that it keeps its value (after
// NativeObject::Reset, the class default). Fields may be requested in any order; stored
// fields the class no longer has are skipped.
//
// Life: constructed empty (frame stacks reserved under LabelTempThread), Init binds one object's
// stored tree and byte range, one NativeObject::TransferByName call reads it, End finishes
// the reader and answers its end position. One context per read, on the loading thread; the
// stored tree must outlive the read.
//
// Frames: every FindField answering 1, 2 or -1 and every successful BeginArray opens a frame
// that the class routine closes exactly once (EndField, EndArray).
//
// Positions are absolute positions in the store, kept in 64 bits so that no computed position
// can wrap; a read whose bytes do not lie inside the object's range is the reader's range
// error (one report, mode 0x8011; zeros from then on). Skips over stored data stop at the
// range end, so a corrupt stored count never walks further than the object's bytes. Stored
// counts that cannot fit in what remains are range errors as well (the containers stay
// empty).
//
// Multi-byte values are swapped when the run has transfer flag 0x200 (big-endian data).

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "files/cache/block_cache_reader.h"
#include "serialize/field_meta_flags.h"
#include "serialize/field_tree.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_context.h"

class NativeObject;
class TransferRename;

class TransferByName final : public TransferContext, public StoredValueSource {
public:
    using ConversionFunction = StoredTypeConversions::ConversionFunction;

    static constexpr uint32_t ReservedFrames = 64;

    // FindField answers.
    static constexpr int32_t Absent = 0;
    static constexpr int32_t FoundVariable = 1;
    static constexpr int32_t FoundFixed = 2;
    static constexpr int32_t FoundOtherType = -1;

    TransferByName(uint32_t flags, uintptr_t userWord, MemoryLabel label);
    TransferByName(const TransferByName&) = delete;
    TransferByName& operator=(const TransferByName&) = delete;

    // Binds the read of one object: the stored tree, and the object's bytes [start, start +
    // size) in the provider (not owned; it must outlive the read).
    void Init(FieldTree& storedTree, ReadCacheProvider* provider, uint32_t start, uint32_t size);
    // The stored tree bound by Init (null before), for a reader that keeps what it cannot
    // read now and reads it later in a context of its own.
    FieldTree* StoredTree() const { return tree; }
    // The per-context former-name registry (null: only the global one).
    void SetFormerNames(const TransferRename* registry) { formerNames = registry; }
    // Unlocks the reader and answers the position where reading stopped (a range error: where
    // it happened).
    uint32_t End() { return reader.End(); }

    // ---- Lookups -------------------------------------------------------------------------
    // 0 absent (nothing opened); 1 found, variable size or containing alignment; 2 found, fixed
    // size without alignment; -1 found with another stored type, with the conversion for
    // (stored type, type) in *conversion (null when none is registered, or when no conversion
    // pointer is given). The first lookup of a read is the root, which always succeeds; a
    // root name other than name is reported and read anyway.
    int32_t FindField(const char* name, const char* type, ConversionFunction* conversion, bool ignoreType)
    {
        if (frames.Empty() || name == nullptr)
            return FindFieldAnywhere(name, 0, type, conversion, ignoreType);
        const size_t nameBytes = std::strlen(name) + 1;
        NodeFrame& parent = Current();
        // In stored order the field asked for is the sibling after the one found last: when that
        // one is plain fixed and not the name asked for again, both names are in the frame.
        if (parent.following != 0 && parent.cursorFixedSize >= 0 &&
            !FieldTree::StoredNameEquals(parent.cursorName, name, nameBytes) &&
            FieldTree::StoredNameEquals(parent.followingName, name, nameBytes))
            return OpenFollowing(parent, type, conversion, ignoreType);
        return FindFieldAnywhere(name, nameBytes, type, conversion, ignoreType);
    }
    void EndField()
    {
        if (!frames.Empty())
            frames.Resize(frames.Size() - 1);
        done = true;
    }
    // Finds an array node and reads its stored count into count (unchanged when the node has
    // no size member); false when it is absent.
    bool BeginArray(const char* name, const char* type, int32_t& count);
    void EndArray();
    // Set by EndField and EndArray, cleared by FindField.
    bool IsDone() const { return done; }

    // ---- Versions of the open field ------------------------------------------------------
    void SetVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool VersionEquals(int32_t version) const;
    bool VersionAtMost(int32_t version) const;
    void SetCurrentTypeName(const char* type);

    // ---- Values at the open field's data position ----------------------------------------
    void ReadU8(uint8_t& out) override { ReadValue(&out, 1); }
    void ReadU16(uint16_t& out) override { ReadValue(&out, 2); }
    void ReadU32(uint32_t& out) override { ReadValue(&out, 4); }
    void ReadU64(uint64_t& out) override { ReadValue(&out, 8); }
    void ReadF32(float& out) { ReadValue(&out, 4); }
    void ReadF64(double& out) { ReadValue(&out, 8); }
    // n raw bytes at the reader's own position (just behind what was read last); nothing when
    // n is 0 or the buffer is null.
    void ReadRaw(uint32_t n, void* buffer);

    // ---- Field routines ------------------------------------------------------------------
    // A typeless-data field: its stored byte count into size (false when absent, or when the
    // count is negative or cannot fit: then a range error); the bytes follow through ReadRaw.
    bool BeginTypelessData(const char* name, int32_t& size);
    // FindField, the read of n bytes (or the conversion) and EndField for a scalar field;
    // false when it is absent. The next field in stored order, stored with the type asked
    // for, is read without opening its frame: the cursor moves and the bytes are read as the
    // frame's lookup and read would.
    bool ReadScalarField(void* value, uint32_t n, const char* name, const char* type)
    {
        if (!frames.Empty() && name != nullptr) {
            NodeFrame& parent = Current();
            if (parent.following != 0 && parent.cursorFixedSize >= 0 && frames.Size() < frames.Capacity()) {
                const size_t nameBytes = std::strlen(name) + 1;
                const FieldTreeIterator match{tree, parent.following};
                if (!FieldTree::StoredNameEquals(parent.cursorName, name, nameBytes) &&
                    FieldTree::StoredNameEquals(parent.followingName, name, nameBytes) &&
                    FieldTree::NamesEqual(tree->ResolveName(match.Node().typeName), type)) {
                    const uint64_t position =
                        std::min(parent.cursorPosition + uint64_t(parent.cursorFixedSize), rangeEnd);
                    MoveCursorOutsideArray(parent, match.position, parent.followingName, position);
                    ReadValueAt(position, value, n);
                    done = true;
                    return true;
                }
            }
        }
        return ReadScalarFieldAnywhere(value, n, name, type);
    }
    // One element of a byte array: the data member found, read or converted, closed.
    void TransferByte(uint8_t& value);
    // A byte array's array node: resized to the stored count (the context's label when the
    // array has no buffer) and filled; absent leaves it unchanged; a count that cannot fit
    // is a range error and leaves it empty.
    void TransferByteArray(DynamicArray<uint8_t>& array);
    // A signed 32-bit field into a slot of any 4-byte type, through its conversion when
    // stored with another type; absent leaves the slot unchanged.
    template <class Slot>
    void TransferInt32Field(Slot& slot, const char* name)
    {
        static_assert(sizeof(Slot) == 4);
        int32_t value = static_cast<int32_t>(slot);
        ReadScalarField(&value, 4, name, CommonString::Int32);
        slot = static_cast<Slot>(value);
    }
    // A string field: the string node holding the array of chars. Answers whether the field
    // was stored (with any type).
    template <class String>
    bool TransferStringField(String& text, const char* name)
    {
        const int32_t found = FindField(name, CommonString::String, nullptr, false);
        if (found == Absent)
            return false;
        if (found > 0)
            ReadStringContent(text);
        EndField();
        return true;
    }
    // A reference field (found ignoring its type) as an instance id: in file form (transfer
    // flag 0x1) both members by name, resolved; otherwise the file-index member holds the
    // instance id and the local id is read and dropped. False, the id unchanged, when absent.
    bool ReadObjectRefField(int32_t& instanceId, const char* name, const char* type);
    // The object a read reference stands for (as the stream reads resolve it).
    NativeObject* ResolveObjectRef(int32_t instanceId) const;

    // ---- Members the class templates use -------------------------------------------------
    // The open field's absolute data position (saturated at 2^32 - 1).
    uint32_t DataPosition() const;
    int32_t StoredByteSize() const;
    // Moves the open field to a position and steps into it: its cursor restarts at its first
    // child.
    void SetDataPosition(uint32_t position);
    // The innermost array frame's element counter.
    void SetElementIndex(int32_t index);
    // Bytes from the open field's data position to the end of the object's data; 0 after a
    // range error.
    uint32_t BytesRemaining() const;
    // Fails the run as a range error does, without a report of its own.
    void FailRead();
    // Open frames (node frames) and array frames: both 0 when a read is balanced.
    uint32_t OpenFieldCount() const { return frames.Size(); }
    uint32_t OpenArrayCount() const { return arrays.Size(); }

    BlockCacheReader reader;

private:
    // The cursor is where the next lookup starts: the first child, or the child found last.
    // Once a child was found outside an array, the frame also holds its resolved name, its byte
    // size when it is plain fixed (else -1), and the sibling after it (0 for none) with that
    // one's name, so that a lookup in stored order tests both names without walking from the
    // tree to each name again.
    struct NodeFrame {
        FieldTreeIterator node;
        const char* typeName;
        uint64_t dataPosition;
        int32_t expectedVersion;
        bool isArray;
        uint64_t cursorPosition;
        FieldTreeIterator cursor;
        int32_t cursorFixedSize;
        uint32_t following;
        FieldTree::StoredName cursorName;
        FieldTree::StoredName followingName;
    };
    struct ArrayFrame {
        int32_t elementCounter;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    NodeFrame& Current() { return frames[frames.Size() - 1]; }
    const NodeFrame& Current() const { return frames[frames.Size() - 1]; }
    ArrayFrame& Innermost() { return arrays[arrays.Size() - 1]; }
    bool NameMatches(FieldTreeIterator child, const char* name, const NodeFrame& parent, bool withFormerNames) const;
    // Filled in place: a frame built aside and copied in costs a store-forwarding stall on
    // every lookup. When the stack cannot grow no frame opens, as a failed push leaves it.
    void PushFrame(FieldTreeIterator node, const char* type, uint64_t position)
    {
        const uint32_t count = frames.Size();
        if (count == frames.Capacity() && !GrowFrames())
            return;
        frames.Resize(count + 1);
        NodeFrame& frame = frames[count];
        frame.node = node;
        frame.typeName = type;
        frame.dataPosition = position;
        frame.expectedVersion = 1;
        frame.isArray = node.Node().isArray != 0;
        frame.cursorPosition = position;
        frame.cursor = node.FirstChild();
        frame.following = 0;
    }
    static bool IsPlainFixed(const FieldTreeNode& node)
    {
        return node.byteSize >= 0 &&
               (node.metaFlags & (MetaBits(FieldMetaFlags::AlignAfter) | MetaBits(FieldMetaFlags::AlignsInside))) == 0;
    }
    // The general lookup; nameBytes is name's length with its terminator when name is not null.
    int32_t FindFieldAnywhere(const char* name, size_t nameBytes, const char* type, ConversionFunction* conversion,
                              bool ignoreType);
    // Makes match, at position, the frame's cursor. Outside arrays its following sibling is
    // looked up for the next lookup.
    void MoveCursorTo(NodeFrame& frame, FieldTreeIterator match, const FieldTree::StoredName& name, uint64_t position)
    {
        if (!frame.isArray) {
            MoveCursorOutsideArray(frame, match.position, name, position);
            return;
        }
        frame.cursor = match;
        frame.cursorPosition = position;
        frame.following = 0;
    }
    // MoveCursorTo in a frame that is no array's, for the node at that position. The following
    // sibling is the first node past the node's subtree, when it has the node's depth.
    void MoveCursorOutsideArray(NodeFrame& frame, uint32_t at, const FieldTree::StoredName& name, uint64_t position)
    {
        const FieldTreeNode* nodes = tree->nodes.Data();
        const uint32_t count = tree->nodes.Size();
        const FieldTreeNode& stored = nodes[at];
        frame.cursor = FieldTreeIterator{tree, at};
        frame.cursorPosition = position;
        frame.cursorName = name;
        frame.cursorFixedSize = IsPlainFixed(stored) ? stored.byteSize : -1;
        uint32_t next = at + 1;
        while (next < count && nodes[next].depth > stored.depth)
            ++next;
        if (next < count && nodes[next].depth == stored.depth) {
            frame.following = next;
            frame.followingName = tree->StoredNameAt(nodes[next].fieldName);
        } else {
            frame.following = 0;
        }
    }
    // Opens the frame's following sibling, which the lookup in stored order reached.
    int32_t OpenFollowing(NodeFrame& parent, const char* type, ConversionFunction* conversion, bool ignoreType)
    {
        if (conversion != nullptr)
            *conversion = nullptr;
        done = false;
        const FieldTreeIterator match{tree, parent.following};
        const uint64_t position = std::min(parent.cursorPosition + uint64_t(parent.cursorFixedSize), rangeEnd);
        MoveCursorOutsideArray(parent, match.position, parent.followingName, position);
        return OpenMatch(match, type, conversion, ignoreType, position);
    }
    // Opens the frame of a found field and answers FindField's code for it.
    int32_t OpenMatch(FieldTreeIterator match, const char* type, ConversionFunction* conversion, bool ignoreType,
                      uint64_t position)
    {
        PushFrame(match, type, position);
        const FieldTreeNode& stored = match.Node();
        if (!ignoreType) {
            const char* storedType = tree->ResolveName(stored.typeName);
            if (!FieldTree::NamesEqual(storedType, type)) {
                if (conversion != nullptr && storedType != nullptr)
                    *conversion = StoredTypeConversions::Find(storedType, type);
                return FoundOtherType;
            }
        }
        return IsPlainFixed(stored) ? FoundFixed : FoundVariable;
    }
    bool GrowFrames();
    uint64_t ElementPosition(FieldTreeIterator element, uint64_t elementZero);
    // The position just past the stored data of node at position, at most the range end.
    uint64_t Skip(FieldTreeIterator node, uint64_t position);
    uint64_t SkipElements(FieldTreeIterator element, uint64_t position, uint64_t count);
    uint32_t ReadCountAt(uint64_t position);
    void ReadAt(uint64_t position, void* out, uint32_t n);
    // n > 0 bytes at position straight from the locked block, when they lie inside it and
    // inside the object's range and the reader has no error; false leaves all as it was.
    bool ReadInBlock(uint64_t position, void* out, uint32_t n)
    {
        if (reader.HasError() || reader.blockIndex == BlockCacheReader::NoBlock || position < start ||
            position + n > rangeEnd)
            return false;
        const uint64_t blockBase = uint64_t(reader.blockIndex) * reader.blockSize;
        if (position < blockBase || position + n > blockBase + uint64_t(reader.blockEnd - reader.blockStart))
            return false;
        const uint8_t* from = reader.blockStart + (position - blockBase);
        std::memcpy(out, from, n);
        reader.cursor = from + n;
        return true;
    }
    // Inline with the width known, so that the copy is a single load and store.
    void ReadValue(void* out, uint32_t n) { ReadValueAt(frames.Empty() ? start : Current().dataPosition, out, n); }
    void ReadValueAt(uint64_t position, void* out, uint32_t n)
    {
        if (!ReadInBlock(position, out, n))
            ReadAt(position, out, n);
        if (n > 1 && HasFlag(TransferFlags::SwapStoredData)) {
            uint8_t* bytes = static_cast<uint8_t*>(out);
            std::reverse(bytes, bytes + n);
        }
    }
    bool ReadScalarFieldAnywhere(void* value, uint32_t n, const char* name, const char* type);
    bool CountFits(int64_t count, uint32_t bytesPerElement, const char* what);
    bool ReadStoredContent(uint32_t& count, uint64_t& position, const char* what);
    template <class String>
    void ReadStringContent(String& text)
    {
        uint32_t count = 0;
        uint64_t position = 0;
        if (!ReadStoredContent(count, position, "a string")) {
            text.clear();
            return;
        }
        text.resize(count);
        if (count != 0)
            ReadAt(position, text.data(), count);
    }

    FieldTree* tree = nullptr;
    uint64_t start = 0;
    uint64_t rangeEnd = 0;
    DynamicArray<NodeFrame> frames;
    DynamicArray<ArrayFrame> arrays;
    const TransferRename* formerNames = nullptr;
    bool done = false;
};

// Reads the object by field name from its stored bytes [start, start + size) in the provider,
// laid out as storedTree says (the tree of its class when the data was written), through its
// NativeObject::TransferByName entry point, under the run's flags and the object's own label.
// Fields the stored data lacks keep their values: the caller resets the object first when
// they are to take the class defaults. Answers the reader's end position: just past the last
// bytes read, or where a range error happened (reported); it never lies past start + size.
uint32_t ReadObjectByName(NativeObject& object, FieldTree& storedTree, ReadCacheProvider& provider, uint32_t start,
                          uint32_t size, uint32_t flags);
