/*
 * Fills an object by looking its fields up in the stored type tree, so the stored order, names and
 * types may differ from the class's own. A successful lookup opens a frame on the matched node,
 * reads use that frame's data position, and EndField must close it. Each frame has a cursor over
 * its children, which keeps lookups in stored order short, while a second stack counts array
 * elements. Positions come from skipping earlier siblings and stay within the object's range. A
 * bad read or count puts the reader in its error state, and later values are zeros.
 */
#include "serialize/transfer_by_name.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "serialize/field_meta_flags.h"
#include "serialize/transfer_rename.h"

namespace {

// The mode of the reader's own range errors: a stored count that cannot fit is one of them.
constexpr uint32_t RangeErrorMode = 0x8011;
// Rounds up to a multiple of 4 counted from the start of the store, not of the object: 13 becomes
// 16, and 16 stays.
uint64_t AlignUp(uint64_t position) { return (position + 3) & ~uint64_t{3}; }

}  // namespace

TransferByName::TransferByName(uint32_t flags, uintptr_t userWord, MemoryLabel label)
    : TransferContext(flags, userWord, label), frames(LabelTempThread), arrays(LabelTempThread)
{
    frames.Reserve(ReservedFrames);
    arrays.Reserve(ReservedFrames);
}

void TransferByName::Init(FieldTree& storedTree, ReadCacheProvider* provider, uint32_t objectStart, uint32_t size)
{
    tree = &storedTree;
    start = objectStart;
    // Added in 64 bits, so an object near the 4 GiB limit does not get an end that wraps below its
    // start.
    rangeEnd = uint64_t(objectStart) + size;
    // A context can be bound to one object after another. A frame left open would make the next
    // root lookup search inside the old object's field.
    frames.Resize(0);
    arrays.Resize(0);
    done = false;
    reader.Init(provider, objectStart, size);
}

// ---- Lookups ---------------------------------------------------------------------------

bool TransferByName::NameMatches(FieldTreeIterator child, const char* name, const NodeFrame& parent,
                                 bool withFormerNames) const
{
    const char* stored = child.FieldName();
    if (stored == nullptr)
        return false;
    if (FieldTree::NamesEqual(stored, name))
        return true;
    if (!withFormerNames)
        return false;
    // Former names belong to a class, so the parent's type name is part of the question. The run's
    // own table is asked before the global one.
    if (formerNames != nullptr && formerNames->IsFormerName(parent.typeName, name, stored))
        return true;
    const TransferRename* global = TransferRename::Global();
    return global != nullptr && global->IsFormerName(parent.typeName, name, stored);
}

bool TransferByName::GrowFrames()
{
    const uint32_t count = frames.Size();
    // Doubles the capacity, 8 to 16 for example; an empty stack starts with 1 because doubling 0
    // would not grow it.
    return frames.Reserve(count != 0 ? count * 2 : 1);
}

int32_t TransferByName::FindFieldAnywhere(const char* name, size_t nameBytes, const char* type,
                                          ConversionFunction* conversion, bool ignoreType)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    done = false;
    if (tree == nullptr)
        return Absent;

    if (frames.Empty()) {
        const FieldTreeIterator root = tree->Root();
        if (root.IsEnd())
            return Absent;
        if (!FieldTree::NamesEqual(root.FieldName(), name)) {
            const char* stored = root.FieldName();
            ReportAt(FormatString("Reading a '%s' by field name: the stored data's root is '%s', not '%s'; reading it "
                                  "anyway",
                                  type != nullptr ? type : "", stored != nullptr ? stored : "", name)
                         .c_str(),
                     ReportMode::Error);
        }
        // With no frame open, the request is for the object itself. The root is opened at the
        // object's first byte, with neither a type comparison nor a conversion.
        PushFrame(root, type, start);
        return FoundVariable;
    }

    // This refers into the frame stack, whose storage may move when a frame is added, so it must
    // not be used after OpenMatch.
    NodeFrame& parent = Current();
    FieldTreeIterator match;
    FieldTree::StoredName matchName;
    // Follows the child under test through the loop. From 100, passing a 4-byte and a 1-byte field
    // gives 105, or 108 if the second has AlignAfter.
    uint64_t position = parent.cursorPosition;
    // Forward from the cursor, then once more from the first child with the former names. In
    // stored order this loop passes the previous field and stops at the next one; the skip of
    // a plain fixed field stays inline.
    for (FieldTreeIterator child = parent.cursor; !child.IsEnd(); child = child.NextSibling()) {
        const FieldTreeNode& stored = child.Node();
        if (name != nullptr) {
            const FieldTree::StoredName storedName = tree->StoredNameAt(stored.fieldName);
            if (FieldTree::StoredNameEquals(storedName, name, nameBytes)) {
                match = child;
                matchName = storedName;
                break;
            }
        }
        position = IsPlainFixed(stored) ? std::min(position + uint64_t(stored.byteSize), rangeEnd)
                                        : Skip(child, position);
    }
    // Serves fields asked for out of stored order and renamed ones. Since the forward pass
    // compares current names only, a former name is accepted only when no field from the cursor
    // onwards has the current name.
    if (match.IsEnd()) {
        // The walk starts again at the first child, so the position must return to the parent's
        // first data byte with it.
        position = parent.dataPosition;
        for (FieldTreeIterator child = parent.node.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
            if (NameMatches(child, name, parent, true)) {
                match = child;
                matchName = tree->StoredNameAt(child.Node().fieldName);
                break;
            }
            position = Skip(child, position);
        }
    }
    if (match.IsEnd())
        return Absent;

    // Comes before the element adjustment, so the cursor is given the position of the field's
    // first byte. For an array that is element 0, the base ElementPosition counts from.
    MoveCursorTo(parent, match, matchName, position);
    // An array's elements follow its size member, its first child.
    if (parent.isArray && match.position != parent.node.position + 1)
        position = ElementPosition(match, position);
    return OpenMatch(match, type, conversion, ignoreType, position);
}

uint64_t TransferByName::ElementPosition(FieldTreeIterator element, uint64_t elementZero)
{
    if (arrays.Empty())
        return elementZero;
    ArrayFrame& array = Innermost();
    const int32_t index = std::max(array.elementCounter, 0);
    // Each lookup of the element moves to the next one, so a loop that asks for the same name
    // again walks through the array.
    ++array.elementCounter;
    // Equal-sized elements need no walk: with element 0 at 200 and 8 bytes each, index 3 lies at
    // 224.
    if (IsPlainFixed(element.Node()))
        return std::min(elementZero + uint64_t(element.Node().byteSize) * uint64_t(index), rangeEnd);
    uint64_t position = elementZero;
    int32_t from = 0;
    // Elements of varying size must be skipped one by one, so the last position found is reused
    // when it lies at or before the wanted index. With index 4 cached, index 5 skips one element,
    // while index 2 starts again from element 0 and skips two.
    if (array.cachedPosition >= 0 && array.cachedIndex <= index) {
        position = uint64_t(array.cachedPosition);
        from = array.cachedIndex;
    }
    position = SkipElements(element, position, uint64_t(index - from));
    array.cachedIndex = index;
    array.cachedPosition = int64_t(position);
    return position;
}

bool TransferByName::BeginArray(const char* name, const char* type, int32_t& count)
{
    // On false nothing was opened, so the caller must not call EndArray; after true it must.
    if (FindField(name, type, nullptr, false) == Absent)
        return false;
    uint32_t stored = 0;
    // Without a stored size member, count keeps the value the caller passed in, so callers have to
    // set it beforehand.
    if (FindField(CommonString::Size, CommonString::Int32, nullptr, false) != Absent) {
        ReadU32(stored);
        EndField();
        count = static_cast<int32_t>(stored);
    }
    // The counter starts at element 0. The negative position means that nothing is cached yet.
    arrays.PushBack(ArrayFrame{0, -1, INT32_MAX});
    return true;
}

void TransferByName::EndArray()
{
    // Drops this array's counter and cached position, which makes those of an enclosing array the
    // innermost again.
    if (!arrays.Empty())
        arrays.Resize(arrays.Size() - 1);
    EndField();
}

// ---- Skipping stored data --------------------------------------------------------------

uint32_t TransferByName::ReadCountAt(uint64_t position)
{
    uint32_t count = 0;
    ReadAt(position, &count, 4);
    // ReadAt delivers the bytes as stored, so the count has to be put in machine order here.
    if (HasFlag(TransferFlags::SwapStoredData))
        count = __builtin_bswap32(count);
    return count;
}

uint64_t TransferByName::SkipElements(FieldTreeIterator element, uint64_t position, uint64_t count)
{
    // The count comes from the data, so the range end bounds the loop too; a corrupt count of four
    // billion stops where the object does.
    for (uint64_t index = 0; index < count && position < rangeEnd; ++index) {
        const uint64_t next = Skip(element, position);
        // Skipping depends only on the node and the bytes at the position: an element that took
        // no bytes is followed by elements that take none either.
        if (next == position)
            break;
        position = next;
    }
    return position;
}

// Finds where a node's data ends without opening a frame. Fixed nodes add their size, arrays use
// their stored count, and other nodes are walked child by child.
uint64_t TransferByName::Skip(FieldTreeIterator node, uint64_t position)
{
    const FieldTreeNode& stored = node.Node();
    // A known size is not enough when there is alignment inside, because the padding depends on
    // the start: one byte and its padding end at 12 from 8 and also from 11.
    if (stored.byteSize >= 0 && (stored.metaFlags & MetaBits(FieldMetaFlags::AlignsInside)) == 0) {
        position += uint64_t(stored.byteSize);
    } else if (stored.isArray != 0) {
        // At the range end no count is read, since that would report a range error for what is
        // only a skip.
        const uint32_t count = position < rangeEnd ? ReadCountAt(position) : 0;
        position += 4;
        const FieldTreeIterator sizeMember = node.FirstChild();
        // An array node's children are its size member and then its element. Testing the first
        // keeps NextSibling from being called on an end iterator.
        const FieldTreeIterator element = sizeMember.IsEnd() ? sizeMember : sizeMember.NextSibling();
        if (!element.IsEnd()) {
            // Equal-sized elements are passed in one step: a count of 1000 at 4 bytes adds 4000.
            if (IsPlainFixed(element.Node()))
                position += uint64_t(element.Node().byteSize) * count;
            else
                position = SkipElements(element, position, count);
        }
    } else {
        for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd() && position < rangeEnd;
             child = child.NextSibling())
            position = Skip(child, position);
    }
    // Applies to all three kinds of node, after their own data has been passed.
    if ((stored.metaFlags & MetaBits(FieldMetaFlags::AlignAfter)) != 0)
        position = AlignUp(position);
    // Sizes and counts may lead past the object. Holding the result to the range end lets callers
    // stop on a plain position test.
    return std::min(position, rangeEnd);
}

// ---- Versions --------------------------------------------------------------------------

void TransferByName::SetVersion(int32_t version)
{
    if (!frames.Empty())
        Current().expectedVersion = version;
}

bool TransferByName::IsCurrentVersion() const
{
    // The stored version is narrowed to a signed 16-bit value, so 0xFFFF compares as -1.
    // VersionEquals and VersionAtMost compare it without this step. The expected number is the one
    // SetVersion put on the same frame.
    return !frames.Empty() && int16_t(Current().node.Node().version) == Current().expectedVersion;
}

bool TransferByName::VersionEquals(int32_t version) const
{
    return !frames.Empty() && int32_t(Current().node.Node().version) == version;
}

bool TransferByName::VersionAtMost(int32_t version) const
{
    return !frames.Empty() && int32_t(Current().node.Node().version) <= version;
}

void TransferByName::SetCurrentTypeName(const char* type)
{
    // NameMatches looks former names up under this type, so the change affects later lookups of
    // the open field's children.
    if (!frames.Empty())
        Current().typeName = type;
}

// ---- Reading ---------------------------------------------------------------------------

void TransferByName::ReadAt(uint64_t position, void* out, uint32_t n)
{
    if (n == 0)
        return;
    // Zeros are written here without a seek, so a failed run never leaves old bytes in the
    // caller's value.
    if (reader.HasError()) {
        std::memset(out, 0, n);
        return;
    }
    if (ReadInBlock(position, out, n))
        return;
    // A position past what 32 bits address lies past every store: the seek reports it.
    reader.Seek(static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX)));
    // Through the reader's range test: the inline copy of ReadLarge knows only the end of the
    // block it holds, and a block locked after the first one ends where the provider's does,
    // so a read past the object's bytes would take the next object's.
    if (n <= reader.blockSize)
        reader.Read(out, n);
    else
        reader.ReadLarge(out, n);
}

void TransferByName::ReadRaw(uint32_t n, void* buffer)
{
    // A null buffer does not skip the bytes, unlike StreamReadTransfer::ReadOrSkip: the position
    // stays.
    if (n == 0 || buffer == nullptr)
        return;
    // Starts where the reader stands, not at the open field's data position, so a lookup or skip
    // in between can change what is read.
    ReadAt(reader.Position(), buffer, n);
}

uint32_t TransferByName::DataPosition() const
{
    const uint64_t position = frames.Empty() ? start : Current().dataPosition;
    return static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX));
}

int32_t TransferByName::StoredByteSize() const { return frames.Empty() ? -1 : Current().node.Node().byteSize; }

void TransferByName::SetDataPosition(uint32_t position)
{
    if (frames.Empty())
        return;
    NodeFrame& frame = Current();
    // The cursor and its position form a pair: cursorPosition is where the cursor's child begins.
    // Both go back to the first child, or later skips would start from the wrong byte.
    frame.dataPosition = position;
    frame.cursorPosition = position;
    frame.cursor = frame.node.FirstChild();
    frame.following = 0;
}

void TransferByName::SetElementIndex(int32_t index)
{
    // The cached position can stay, because ElementPosition ignores it when it lies beyond the new
    // index.
    if (!arrays.Empty())
        Innermost().elementCounter = index;
}

uint32_t TransferByName::BytesRemaining() const
{
    if (reader.HasError() || reader.provider == nullptr)
        return 0;
    const uint64_t end = std::min<uint64_t>(rangeEnd, reader.provider->GetLength());
    // Measured from the open field's data, or from the object's start when none is open, not from
    // where the reader stands.
    const uint64_t position = frames.Empty() ? start : Current().dataPosition;
    return position >= end ? 0 : static_cast<uint32_t>(end - position);
}

void TransferByName::FailRead()
{
    reader.errorFlag = 1;
    reader.blockEnd = reader.blockStart;
}

bool TransferByName::CountFits(int64_t count, uint32_t bytesPerElement, const char* what)
{
    // A failed read yields a count of 0, which passes here and gives an empty container without
    // another report.
    if (reader.HasError())
        return count == 0;
    const uint32_t remaining = BytesRemaining();
    // The sign is tested before the cast: a stored 0xFFFFFFFF arrives as -1 and is refused,
    // instead of turning into a huge unsigned number.
    if (count >= 0 && uint64_t(count) * bytesPerElement <= remaining)
        return true;
    CoreString name;
    if (reader.provider != nullptr)
        reader.provider->GetName(name);
    ReportAt(FormatString("Reading '%s' by field name: %s has the stored count %lld, but only %u bytes remain; the "
                          "file is corrupt or truncated",
                          name.c_str(), what, static_cast<long long>(count), remaining)
                 .c_str(),
             RangeErrorMode);
    FailRead();
    return false;
}

// The open field holds an array node {size, one-byte data}: its count, checked against what
// remains, and the position of element 0. Balanced on every path.
bool TransferByName::ReadStoredContent(uint32_t& count, uint64_t& position, const char* what)
{
    int32_t stored = 0;
    if (!BeginArray(CommonString::Array, CommonString::Array, stored))
        return false;
    bool fits = CountFits(stored, 1, what);
    // Empty content succeeds without setting position, so a caller must look at count before using
    // it.
    if (fits && stored > 0) {
        const int32_t found = FindField(CommonString::Data, CommonString::Char, nullptr, true);
        fits = found != Absent;
        if (fits) {
            // Has to be taken while the data field is open; after EndField the array's own frame
            // is current again.
            position = Current().dataPosition;
            EndField();
        }
    }
    EndArray();
    count = fits ? uint32_t(stored) : 0;
    return fits;
}

bool TransferByName::ReadScalarFieldAnywhere(void* value, uint32_t n, const char* name, const char* type)
{
    ConversionFunction conversion = nullptr;
    const int32_t found = FindField(name, type, &conversion, false);
    if (found == Absent)
        return false;
    if (found > 0)
        ReadValue(value, n);
    else if (conversion != nullptr)
        conversion(value, *this);
    EndField();
    // True means the field was found, not that value was written: a differing type without a
    // conversion leaves value as it was.
    return true;
}

bool TransferByName::BeginTypelessData(const char* name, int32_t& size)
{
    int32_t stored = 0;
    if (!BeginArray(name, CommonString::TypelessData, stored))
        return false;
    // The reader now stands just behind the size member, where the bytes begin.
    const bool fits = CountFits(stored, 1, "typeless data");
    EndArray();
    // A count that does not fit gives size 0, whereas an absent field returned earlier and left
    // size alone.
    size = fits ? stored : 0;
    return fits;
}

void TransferByName::TransferByte(uint8_t& value) { ReadScalarField(&value, 1, CommonString::Data, CommonString::UInt8); }

void TransferByName::TransferByteArray(DynamicArray<uint8_t>& array)
{
    // Data without a size member leaves this preset in place, so the array keeps its present
    // length.
    int32_t count = static_cast<int32_t>(array.Size());
    if (!BeginArray(CommonString::Array, CommonString::Array, count))
        return;
    if (!CountFits(count, 1, "a byte array") || !array.ResizeZeroFilled(uint32_t(count), label)) {
        array.Resize(0);
        EndArray();
        return;
    }
    if (count > 0) {
        const int32_t found = FindField(CommonString::Data, CommonString::UInt8, nullptr, false);
        // The lookup may already have moved the counter on, as ElementPosition does; the byte loop
        // below has to begin with element 0.
        SetElementIndex(0);
        // The stored bytes lie side by side and need no conversion, so one read from element 0
        // fills the array.
        if (found == FoundFixed) {
            ReadAt(Current().dataPosition, array.Data(), uint32_t(count));
            EndField();
        } else if (found != Absent) {
            // Closed first because TransferByte opens the data field again for each byte, which
            // steps through the elements and converts each one if needed.
            EndField();
            for (uint8_t& byte : array)
                TransferByte(byte);
        }
    }
    EndArray();
}

bool TransferByName::ReadObjectRefField(int32_t& instanceId, const char* name, const char* type)
{
    if (FindField(name, type, nullptr, true) == Absent)
        return false;
    // The preset stands if the index member is absent: the caller's id is kept in plain form,
    // while file form starts from index 0.
    int32_t fileIndex = HasFlag(TransferFlags::FileReferences) ? 0 : instanceId;
    int64_t localId = 0;
    ReadScalarField(&fileIndex, 4, CommonString::FileIndex, CommonString::Int32);
    ReadScalarField(&localId, 8, CommonString::LocalId, CommonString::Int64);
    EndField();
    if (!HasFlag(TransferFlags::FileReferences)) {
        instanceId = fileIndex;
        return true;
    }
    // Cleared first, so the caller's earlier id cannot remain as the result of a reference that
    // does not resolve.
    instanceId = 0;
    ObjectRef::ResolveFileReference(FileReference{fileIndex, localId}, instanceId);
    return true;
}

NativeObject* TransferByName::ResolveObjectRef(int32_t instanceId) const
{
    return ObjectRef::ResolveForRead(instanceId, HasFlag(TransferFlags::ObjectFileRun) ? 1 : 0);
}

uint32_t ReadObjectByName(NativeObject& object, FieldTree& storedTree, ReadCacheProvider& provider, uint32_t start,
                          uint32_t size, uint32_t flags)
{
    TransferByName transfer(flags, 0, object.GetMemoryLabel());
    // Must come before the object's routine: with no tree bound, lookups answer Absent and the
    // fields would keep their values.
    transfer.Init(storedTree, &provider, start, size);
    object.TransferByName(transfer);
    return transfer.End();
}
