/*
 * Keeps shader values in one byte buffer indexed by parallel arrays of ids and descriptors, and
 * answers lookups over several such sheets. A setter finds the entry of its kind and id, inserts
 * it when absent, then writes at the offset the descriptor gives. Overwriting a value leaves the
 * layout hash as it was, while a successful insertion, a clear or a copy updates it. Lookups
 * return pointers into a sheet, the built-in block or static defaults, so the source has to
 * outlive the use of the result.
 */
#include "graphics/property_sheet.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/hash/hash_functions.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/builtin_property_tables.h"

namespace {

// Bytes of one element, indexed by kind; the 32 has to stay equal to sizeof(PropertyTextureEntry).
constexpr uint32_t ElementSizes[PropertyKind::Count] = {4, 16, 64, 32, 4};
constexpr uint32_t HashSeed = 0x9747B28Cu;
// Zeros enough for the largest default a lookup answers (a 1023-element matrix array is never
// asked for by default: defaults are one element).
alignas(16) const float DefaultZeros[16] = {};

void WarnArrayCount(ShaderPropertyId id, uint32_t requested, uint32_t kept)
{
    char message[192];
    std::snprintf(message, sizeof(message), "Property %s: %u array elements requested, %u kept",
                  ShaderPropertyIDToName(id), requested, kept);
    ReportAt(message, ReportMode::Warning);
}

}  // namespace

PropertySheet::PropertySheet() : ids(Label68), descriptors(Label68), values(Label68) {}

PropertySheet* PropertySheet::Construct(MemoryLabel sheetLabel)
{
    void* storage = MemAlloc(sizeof(PropertySheet), alignof(PropertySheet), sheetLabel, 0);
    if (storage == nullptr)
        return nullptr;
    auto* sheet = new (storage) PropertySheet();
    // The constructor leaves the default label, so the label the storage came from is recorded
    // here for Release to free it under. The three arrays keep their own label.
    sheet->label = sheetLabel;
    return sheet;
}

PropertySheet* PropertySheet::CopyConstruct(MemoryLabel sheetLabel, const PropertySheet& source)
{
    PropertySheet* sheet = Construct(sheetLabel);
    // The copy brings over entries and values only; the new sheet keeps its own label and its
    // count of one reference.
    if (sheet != nullptr)
        sheet->CopyFrom(source);
    return sheet;
}

void PropertySheet::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes writes by the other holders visible before the destructor runs.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read before the destructor ends the member's lifetime, because MemFree still needs it.
    const MemoryLabel sheetLabel = label;
    this->~PropertySheet();
    MemFree(this, sheetLabel);
}

namespace {
template <class T>
bool CopyArray(DynamicArray<T>& destination, const DynamicArray<T>& source)
{
    if (!destination.Resize(source.Size()))
        return false;
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (source.Size() != 0)
        std::memcpy(static_cast<void*>(destination.Data()), source.Data(), size_t(source.Size()) * sizeof(T));
    return true;
}
}  // namespace

bool PropertySheet::CopyFrom(const PropertySheet& source)
{
    if (&source == this)
        return true;
    if (!CopyArray(ids, source.ids) || !CopyArray(descriptors, source.descriptors) ||
        !CopyArray(values, source.values)) {
        // A failure part way leaves arrays from two different sheets, so everything is emptied to
        // keep ids, descriptors and bounds in agreement.
        Clear();
        return false;
    }
    std::memcpy(bounds, source.bounds, sizeof(bounds));
    layoutHash = source.layoutHash;
    return true;
}

void PropertySheet::Clear()
{
    ids.Resize(0);
    descriptors.Resize(0);
    values.Resize(0);
    std::memset(bounds, 0, sizeof(bounds));
    UpdateLayoutHash();
}

// A linear search of the kind's own range, so the same id can be held under two kinds as separate
// entries. The range check also keeps bounds[kind + 1] inside the array.
int32_t PropertySheet::Find(int32_t kind, ShaderPropertyId id) const
{
    if (kind < 0 || kind >= PropertyKind::Count)
        return -1;
    for (int32_t position = bounds[kind]; position < bounds[kind + 1]; ++position)
        if (ids[uint32_t(position)] == id)
            return position;
    return -1;
}

int32_t PropertySheet::InsertEntry(int32_t kind, ShaderPropertyId id, uint32_t size, uint32_t count)
{
    const uint64_t offset = values.Size();
    // Added in 64 bits so the sum cannot wrap. The limit is 1048576 bytes: a float at offset
    // 1048572 still fits, one at 1048576 does not.
    if (offset + size > uint64_t(OffsetMask) + 1) {
        char message[160];
        std::snprintf(message, sizeof(message), "Property %s does not fit: a sheet holds at most 1 MiB of values",
                      ShaderPropertyIDToName(id));
        ReportAt(message, ReportMode::Error);
        return -1;
    }
    // The end of the kind's range, so the new entry comes after the older ones of its kind. With
    // bounds {0, 2, 3, 3, 3, 3} a new float takes position 2, the vector there moves to 3, and the
    // bounds become {0, 3, 4, 4, 4, 4}.
    const int32_t position = bounds[kind + 1];
    if (!ids.Resize(ids.Size() + 1) || !descriptors.Resize(descriptors.Size() + 1) ||
        !values.Resize(values.Size() + size))
        return -1;
    // Runs from the back so that no entry is overwritten before it has moved. Only ids and
    // descriptors shift; the value bytes are appended, so the offsets in the moved descriptors
    // stay right.
    for (uint32_t index = ids.Size() - 1; index > uint32_t(position); --index) {
        ids[index] = ids[index - 1];
        descriptors[index] = descriptors[index - 1];
    }
    ids[uint32_t(position)] = id;
    // Offset in the low bits, count above: an array of 3 at offset 16 gives 0x300010.
    descriptors[uint32_t(position)] = static_cast<uint32_t>(offset) | (count << CountShift);
    for (int32_t later = kind + 1; later <= PropertyKind::Count; ++later)
        ++bounds[later];
    UpdateLayoutHash();
    return position;
}

// On an entry that was added as an array this overwrites the first element and keeps the count and
// the other elements.
bool PropertySheet::SetSingle(int32_t kind, ShaderPropertyId id, const void* value, uint32_t size)
{
    int32_t position = Find(kind, id);
    if (position < 0)
        position = InsertEntry(kind, id, ElementSizes[kind], 0);
    // Taken after any insertion, since growing the values can move their buffer.
    if (position < 0)
        return false;
    std::memcpy(ValueAt(position), value, size);
    return true;
}

bool PropertySheet::SetFloat(ShaderPropertyId id, float value)
{
    return SetSingle(PropertyKind::Float, id, &value, sizeof(value));
}

bool PropertySheet::SetVector(ShaderPropertyId id, const float (&value)[4])
{
    return SetSingle(PropertyKind::Vector, id, value, sizeof(value));
}

bool PropertySheet::SetMatrix(ShaderPropertyId id, const float (&value)[16])
{
    return SetSingle(PropertyKind::Matrix, id, value, sizeof(value));
}

bool PropertySheet::SetTexture(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord)
{
    int32_t position = Find(PropertyKind::Texture, id);
    if (position < 0) {
        position = InsertEntry(PropertyKind::Texture, id, sizeof(PropertyTextureEntry), 0);
        if (position < 0)
            return false;
        // A new entry starts from the struct's defaults, so the fields this setter does not take,
        // such as the expected dimension, hold defined values. On an existing entry the read and
        // write back below preserve them.
        const PropertyTextureEntry fresh;
        std::memcpy(ValueAt(position), &fresh, sizeof(fresh));
    }
    PropertyTextureEntry entry;
    std::memcpy(&entry, ValueAt(position), sizeof(entry));
    entry.textureId = textureId;
    entry.dimension = dimension;
    entry.bindingWord = bindingWord;
    std::memcpy(ValueAt(position), &entry, sizeof(entry));
    return true;
}

bool PropertySheet::SetBuffer(ShaderPropertyId id, uint32_t buffer)
{
    return SetSingle(PropertyKind::Buffer, id, &buffer, sizeof(buffer));
}

bool PropertySheet::SetArray(int32_t kind, ShaderPropertyId id, const float* data, uint32_t count)
{
    // Textures and buffers are refused, as the data is given as floats.
    if (kind < PropertyKind::Float || kind > PropertyKind::Matrix || count == 0)
        return false;
    const uint32_t elementSize = ElementSizes[kind];
    int32_t position = Find(kind, id);
    uint32_t kept = count;
    if (position < 0) {
        if (count > MaxArrayCount) {
            WarnArrayCount(id, count, MaxArrayCount);
            kept = MaxArrayCount;
        }
        position = InsertEntry(kind, id, elementSize * kept, kept);
        if (position < 0)
            return false;
    } else {
        // A stored count of 0 marks a single value, which has room for one element. Setting 6
        // elements on an entry of 4 writes the first 4; setting 2 leaves the last 2 as they were.
        uint32_t held = (descriptors[uint32_t(position)] >> CountShift) & CountMask;
        held = held == 0 ? 1 : held;
        if (held < count) {
            WarnArrayCount(id, count, held);
            kept = held;
        }
    }
    if (data != nullptr)
        std::memcpy(ValueAt(position), data, size_t(elementSize) * kept);
    else
        std::memset(ValueAt(position), 0, size_t(elementSize) * kept);
    return true;
}

// The pointer leads into the sheet's own buffer, so it should not be kept across a call that adds
// an entry.
const void* PropertySheet::GetArrayValues(int32_t kind, ShaderPropertyId id, uint32_t* outCount) const
{
    const int32_t position = Find(kind, id);
    if (position < 0) {
        if (outCount != nullptr)
            *outCount = 0;
        return nullptr;
    }
    const uint32_t descriptor = descriptors[uint32_t(position)];
    const uint32_t count = (descriptor >> CountShift) & CountMask;
    if (outCount != nullptr)
        *outCount = count == 0 ? 1 : count;
    return values.Data() + (descriptor & OffsetMask);
}

void PropertySheet::UpdateLayoutHash()
{
    // The hash of the ids seeds the hash of the descriptors, so the result depends on both. Value
    // bytes are left out, which lets plans keyed by it survive changes of value.
    const uint32_t idHash = MurmurHash2A(ids.Data(), ids.Size() * sizeof(ShaderPropertyId), HashSeed);
    layoutHash = MurmurHash2A(descriptors.Data(), descriptors.Size() * sizeof(uint32_t), idHash);
}

// ---- Lookup ---------------------------------------------------------------------------------

PropertyLookup::PropertyLookup(const PropertySheet* const* sheets, int32_t count, const BuiltinValueBlock* values)
    : builtins(values)
{
    // Null sheets are skipped and take no index, so with {null, global} a value from the global
    // sheet reports source index 0. Sheets past MaxSheets are ignored.
    for (int32_t index = 0; index < count && sheetCount < MaxSheets; ++index)
        if (sheets[index] != nullptr)
            sheetList[sheetCount++] = sheets[index];
}

PropertyLookupResult PropertyLookup::FindIn(int32_t kind, ShaderPropertyId id) const
{
    for (int32_t index = 0; index < sheetCount; ++index) {
        uint32_t count = 0;
        // The first sheet holding the id under this kind wins, even if a later one holds a longer
        // array.
        if (const void* found = sheetList[index]->GetArrayValues(kind, id, &count))
            return PropertyLookupResult{found, count, PropertyLookupStatus::Sheet, index};
    }
    return PropertyLookupResult{};
}

PropertyLookupResult PropertyLookup::FindFloat(ShaderPropertyId id) const
{
    // Floats have no built-in source, so only the sheets come before the zero default.
    PropertyLookupResult result = FindIn(PropertyKind::Float, id);
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{DefaultZeros, 1, PropertyLookupStatus::Default, -1};
    return result;
}

PropertyLookupResult PropertyLookup::FindVector(ShaderPropertyId id) const
{
    const uint32_t index = ShaderPropertyIndex(id);
    // An id with the vector tag and an index inside the block is answered from the built-ins
    // before any sheet is searched. With no block given, the same id falls through to the sheets.
    if (builtins != nullptr && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Vector &&
        index < uint32_t(BuiltinVectorCount)) {
        // The count is cut to what remains of the block, so a reader that keeps to it stays
        // inside; at the last index it is at most 1.
        const uint32_t available = BuiltinVectorCount - index;
        const uint32_t count = GetBuiltinVectorCount(int32_t(index));
        return PropertyLookupResult{builtins->vectors[index], count < available ? count : available,
                                    PropertyLookupStatus::Builtin, -1};
    }
    PropertyLookupResult result = FindIn(PropertyKind::Vector, id);
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{DefaultZeros, 1, PropertyLookupStatus::Default, -1};
    return result;
}

PropertyLookupResult PropertyLookup::FindMatrix(ShaderPropertyId id) const
{
    const uint32_t index = ShaderPropertyIndex(id);
    // The same order as for vectors: a tagged id within the block never reaches the sheets while
    // builtins are given.
    if (builtins != nullptr && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Matrix &&
        index < uint32_t(BuiltinMatrixCount)) {
        const uint32_t available = BuiltinMatrixCount - index;
        const uint32_t count = GetBuiltinMatrixCount(int32_t(index));
        return PropertyLookupResult{builtins->matrices[index].data, count < available ? count : available,
                                    PropertyLookupStatus::Builtin, -1};
    }
    PropertyLookupResult result = FindIn(PropertyKind::Matrix, id);
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{DefaultZeros, 1, PropertyLookupStatus::Default, -1};
    return result;
}

PropertyLookupResult PropertyLookup::FindTexture(ShaderPropertyId id) const
{
    // Static because the result carries its address out of the function.
    static const PropertyTextureEntry Empty;
    PropertyLookupResult result = FindIn(PropertyKind::Texture, id);
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{&Empty, 1, PropertyLookupStatus::Default, -1};
    return result;
}

// Buffers get no default, so callers have to handle NotFound and its null values.
PropertyLookupResult PropertyLookup::FindBuffer(ShaderPropertyId id) const { return FindIn(PropertyKind::Buffer, id); }

DeviceTextureBinding TextureBinding::Compute(const PropertyTextureEntry& entry)
{
    // The entry's expected dimension is not consulted here; the binding carries the dimension of
    // the texture held.
    return DeviceTextureBinding{entry.textureId, entry.bindingWord, static_cast<uint32_t>(entry.dimension)};
}
