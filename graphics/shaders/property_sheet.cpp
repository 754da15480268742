/*
 * Keeps typed shader values in three arrays, ids and descriptors in parallel and the value bytes
 * apart, and answers lookups over several such sheets. Single-value setters go through
 * FindOrInsertSingle, array writers through InsertArray or ReserveArray; new entries from both end
 * in InsertEntry, which shifts later kinds up, advances bounds and refreshes the layout hash.
 * EnsureOwned runs before a write so that a packed block is not touched. The setters here leave
 * the full hash as it was. PropertyLookup hands out colours as they are stored, without the
 * conversion GetFloatAt and GetVectorAt apply.
 */
#include "graphics/shaders/property_sheet.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/hash/hash_functions.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "math/color_space.h"

namespace {

// Bytes of one element, indexed by kind: ten floats take 40 bytes, ten matrices 640.
constexpr uint32_t ElementSizes[PropertyKind::Count] = {4, 16, 64, 32, 4};
// Zeros enough for the largest default a lookup answers (a 1023-element matrix array is never
// asked for by default: defaults are one element).
alignas(16) const float DefaultZeros[16] = {};

void WarnArrayCount(ShaderPropertyId id, uint32_t requested, uint32_t kept, const char* file, int32_t line)
{
    ReportAt(FormatString("Property %s: %u array elements requested, %u kept", ShaderPropertyIDToName(id),
                          requested, kept)
                 .c_str(),
             ReportMode::Warning, 0, file, line);
}

bool LinearSpace() { return ColorSpace::GetActive() == ColorSpace::Linear; }

}  // namespace

PropertySheet::PropertySheet() : PropertySheet(Label68) {}

PropertySheet::PropertySheet(MemoryLabel arrayLabel)
    : ids(arrayLabel), descriptors(arrayLabel), values(arrayLabel), label(arrayLabel)
{
}

PropertySheet* PropertySheet::Construct(MemoryLabel sheetLabel)
{
    void* storage = MemAlloc(sizeof(PropertySheet), alignof(PropertySheet), sheetLabel, 0);
    if (storage == nullptr)
        return nullptr;
    // The sheet keeps the label it was allocated under, because Release passes that member to
    // MemFree.
    return new (storage) PropertySheet(sheetLabel);
}

PropertySheet* PropertySheet::CopyConstruct(MemoryLabel sheetLabel, const PropertySheet& source)
{
    PropertySheet* sheet = Construct(sheetLabel);
    if (sheet != nullptr)
        sheet->CopyFrom(source);
    return sheet;
}

void PropertySheet::Release()
{
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes what other holders did to the sheet visible before it is
    // destroyed.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member, so it is copied out before the destructor ends its life.
    const MemoryLabel sheetLabel = label;
    this->~PropertySheet();
    MemFree(this, sheetLabel);
}

namespace {
template <class T>
bool CopyArray(DynamicArray<T>& destination, const DynamicArray<T>& source)
{
    // A borrowed destination is let go first; otherwise a Resize that fits could leave it pointing
    // at the block, and the copy would write there.
    if (destination.IsBorrowed())
        destination.ClearAndFree();
    if (!destination.Resize(source.Size()))
        return false;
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
        // One array may already have the source's length while another does not, so all three are
        // emptied together with bounds.
        Clear();
        return false;
    }
    std::memcpy(bounds, source.bounds, sizeof(bounds));
    fullHash = source.fullHash;
    layoutHash = source.layoutHash;
    flag = source.flag;
    return true;
}

size_t PropertySheet::StorageBytesFor(const PropertySheet& source)
{
    // Three entries with 84 value bytes need 3 * 8 + 84 = 108: ids at 0, descriptors at 12, values
    // at 24, the order CopyIntoStorage uses.
    return size_t(source.ids.Size()) * (sizeof(ShaderPropertyId) + sizeof(uint32_t)) + source.values.Size();
}

void PropertySheet::CopyIntoStorage(const PropertySheet& source, void* storage)
{
    static_assert(sizeof(ShaderPropertyId) == 4 && alignof(ShaderPropertyId) <= 4, "the arrays are packed 4-aligned");
    auto* bytes = static_cast<uint8_t*>(storage);
    const uint32_t entries = source.ids.Size();
    const size_t idBytes = size_t(entries) * sizeof(ShaderPropertyId);
    const size_t descriptorBytes = size_t(entries) * sizeof(uint32_t);
    if (entries != 0) {
        std::memcpy(bytes, source.ids.Data(), idBytes);
        std::memcpy(bytes + idBytes, source.descriptors.Data(), descriptorBytes);
    }
    if (source.values.Size() != 0)
        std::memcpy(bytes + idBytes + descriptorBytes, source.values.Data(), source.values.Size());
    ids = DynamicArray<ShaderPropertyId>(reinterpret_cast<ShaderPropertyId*>(bytes), entries, label);
    descriptors = DynamicArray<uint32_t>(reinterpret_cast<uint32_t*>(bytes + idBytes), entries, label);
    values = DynamicArray<uint8_t>(bytes + idBytes + descriptorBytes, source.values.Size(), label);
    // Makes EnsureOwned let writes through to this storage although the arrays are borrowed.
    borrowedStorageIsPrivate = true;
    std::memcpy(bounds, source.bounds, sizeof(bounds));
    fullHash = source.fullHash;
    layoutHash = source.layoutHash;
    flag = source.flag;
}

void PropertySheet::Clear(bool keepMemory)
{
    // Storage is kept only where the sheet may write it; arrays that point into a packed block are
    // dropped instead. The flag member keeps its value either way.
    if (keepMemory && (borrowedStorageIsPrivate || !ids.IsBorrowed())) {
        ids.Resize(0);
        descriptors.Resize(0);
        values.Resize(0);
    } else {
        ids.ClearAndFree();
        descriptors.ClearAndFree();
        values.ClearAndFree();
    }
    std::memset(bounds, 0, sizeof(bounds));
    fullHash = 0;
    layoutHash = 0;
}

void PropertySheet::Reserve(uint32_t entries)
{
    if (EnsureOwned()) {
        ids.Reserve(entries);
        descriptors.Reserve(entries);
    }
}

void PropertySheet::ReserveValueBytes(uint32_t bytes)
{
    if (EnsureOwned())
        values.Reserve(bytes);
}

bool PropertySheet::EnsureOwned()
{
    // A borrowed array copies itself into owned storage on its first growth; the packed block
    // is never written. Private storage is written in place and left only on growth.
    if (borrowedStorageIsPrivate || (!ids.IsBorrowed() && !descriptors.IsBorrowed() && !values.IsBorrowed()))
        return true;
    const uint32_t entries = ids.Size();
    // Asking for one element more than is held exceeds a borrowed array's size and so forces the
    // move, even for an empty sheet.
    return ids.Reserve(entries + 1) && descriptors.Reserve(entries + 1) && values.Reserve(values.Size() + 1);
}

int32_t PropertySheet::Find(int32_t kind, ShaderPropertyId id) const
{
    if (kind < 0 || kind >= PropertyKind::Count)
        return -1;
    // Only the kind's own range is searched, so one id may exist under several kinds. If
    // KnownAbsent added an id twice, the earlier entry is the one found.
    for (int32_t position = bounds[kind]; position < bounds[kind + 1]; ++position)
        if (ids[uint32_t(position)] == id)
            return position;
    return -1;
}

bool PropertySheet::HasProperty(ShaderPropertyId id) const
{
    for (const ShaderPropertyId held : ids)
        if (held == id)
            return true;
    return false;
}

int32_t PropertySheet::InsertEntry(ShaderPropertyId id, int32_t kind, uint32_t size, uint32_t count,
                                   uint32_t flagBits, uint32_t* outOffset)
{
    // The sum is made in 64 bits so that it cannot wrap, and is checked before anything changes.
    // With 1048560 bytes held, a vector of 16 still fits and a matrix of 64 is refused.
    const uint64_t offset = values.Size();
    if (offset + size > MaxValueBytes) {
        ReportAt(FormatString("Property %s does not fit: a sheet holds at most 1 MiB of values",
                              ShaderPropertyIDToName(id))
                     .c_str(),
                 ReportMode::Error);
        return -1;
    }
    if (!EnsureOwned())
        return -1;
    // The entry goes to the end of its kind's range. With bounds 0 2 3 3 3 3 a new float takes
    // position 2, the vector there moves to 3, and bounds become 0 3 4 4 4 4.
    const int32_t position = bounds[kind + 1];
    if (!ids.PushBack(id) || !descriptors.PushBack(0) || !values.Resize(values.Size() + size)) {
        // Keep the arrays parallel: nothing half-added stays.
        ids.Resize(uint32_t(bounds[PropertyKind::Count]));
        // bounds has not been advanced yet, so its last element is still the entry count to return
        // to.
        descriptors.Resize(uint32_t(bounds[PropertyKind::Count]));
        return -1;
    }
    // Runs from the top down so that each element is read before it is overwritten. Value bytes
    // stay where they are: a cached offset remains good, while a cached position of a later kind
    // does not.
    for (uint32_t index = ids.Size() - 1; index > uint32_t(position); --index) {
        ids[index] = ids[index - 1];
        descriptors[index] = descriptors[index - 1];
    }
    ids[uint32_t(position)] = id;
    // Three matrices at offset 32 give 32 | 3 << 20 = 0x300020. A count above 1023 would spill
    // into the colour bit, so the array writers clamp it beforehand.
    descriptors[uint32_t(position)] = static_cast<uint32_t>(offset) | (count << CountShift) | flagBits;
    for (int32_t later = kind + 1; later <= PropertyKind::Count; ++later)
        ++bounds[later];
    UpdateLayoutHash();
    if (outOffset != nullptr)
        *outOffset = static_cast<uint32_t>(offset);
    return position;
}

int32_t PropertySheet::FindOrInsertSingle(int32_t kind, ShaderPropertyId id, uint32_t size, uint32_t flags)
{
    // Needed even when the entry is present, because the callers go on to write its value in
    // place.
    if (!EnsureOwned())
        return -1;
    int32_t position = (flags & PropertyFlags::KnownAbsent) != 0 ? -1 : Find(kind, id);
    const uint32_t colour = (flags & PropertyFlags::Colour) != 0 ? ColourBit : 0;
    if (position < 0)
        return InsertEntry(id, kind, size, 0, colour);
    if (colour != 0 && (descriptors[uint32_t(position)] & ColourBit) == 0) {
        descriptors[uint32_t(position)] |= ColourBit;
        UpdateLayoutHash();
    }
    // An existing entry keeps its count, so setting a single value on an array replaces its first
    // element only.
    return position;
}

int32_t PropertySheet::SetFloat(ShaderPropertyId id, float value, uint32_t flags)
{
    const int32_t position = FindOrInsertSingle(PropertyKind::Float, id, sizeof(float), flags);
    if (position < 0)
        return -1;
    // The descriptor's bit decides, not flags: an entry once marked as a colour converts later
    // values too, even when a call lacks Colour.
    if ((descriptors[uint32_t(position)] & ColourBit) != 0 && LinearSpace())
        value = GammaToLinear(value);
    std::memcpy(ValueAt(position), &value, sizeof(value));
    return int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

int32_t PropertySheet::SetVector(ShaderPropertyId id, const float (&value)[4], uint32_t flags)
{
    const int32_t position = FindOrInsertSingle(PropertyKind::Vector, id, 4 * sizeof(float), flags);
    if (position < 0)
        return -1;
    // The caller's array is const, so conversion works on a copy. The fourth component is stored
    // as given.
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((descriptors[uint32_t(position)] & ColourBit) != 0 && LinearSpace())
        for (int32_t channel = 0; channel < 3; ++channel)
            stored[channel] = GammaToLinear(stored[channel]);
    std::memcpy(ValueAt(position), stored, sizeof(stored));
    return int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

int32_t PropertySheet::SetVectorComponent(ShaderPropertyId id, int32_t component, float value,
                                          const float (&defaults)[4], uint32_t flags)
{
    if (component < 0 || component > 3 || !EnsureOwned())
        return -1;
    int32_t position = (flags & PropertyFlags::KnownAbsent) != 0 ? -1 : Find(PropertyKind::Vector, id);
    if (position < 0) {
        // KnownAbsent spares a second search. SetVector converts the defaults where needed, so the
        // three components not set below are already in stored form.
        if (SetVector(id, defaults, flags | PropertyFlags::KnownAbsent) < 0)
            return -1;
        // A new entry is the last of the vector range, so its position follows from bounds.
        position = bounds[PropertyKind::Vector + 1] - 1;
    } else if ((flags & PropertyFlags::Colour) != 0 && (descriptors[uint32_t(position)] & ColourBit) == 0) {
        descriptors[uint32_t(position)] |= ColourBit;
        UpdateLayoutHash();
    }
    if ((descriptors[uint32_t(position)] & ColourBit) != 0 && component < 3 && LinearSpace())
        value = GammaToLinear(value);
    // Component 2 lies 8 bytes into the vector; the answer below is still the offset of the whole
    // vector.
    std::memcpy(static_cast<uint8_t*>(ValueAt(position)) + component * sizeof(float), &value, sizeof(value));
    return int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

int32_t PropertySheet::SetMatrix(ShaderPropertyId id, const float (&value)[16], uint32_t flags)
{
    // Colour is masked off because matrices are stored unconverted; KnownAbsent still passes
    // through.
    const int32_t position =
        FindOrInsertSingle(PropertyKind::Matrix, id, sizeof(value), flags & ~PropertyFlags::Colour);
    if (position < 0)
        return -1;
    std::memcpy(ValueAt(position), value, sizeof(value));
    return int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

int32_t PropertySheet::SetBuffer(ShaderPropertyId id, uint32_t buffer, uint32_t flags)
{
    const int32_t position =
        FindOrInsertSingle(PropertyKind::Buffer, id, sizeof(buffer), flags & ~PropertyFlags::Colour);
    if (position < 0)
        return -1;
    // The handle's 32 bits are the value itself, copied in without conversion.
    std::memcpy(ValueAt(position), &buffer, sizeof(buffer));
    return int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

// elementSize must be the size that belongs to the kind, as SetArray passes it, because the check
// against an existing entry compares element counts, not bytes. Elements are stored as given, with
// no colour conversion.
int32_t PropertySheet::InsertArray(ShaderPropertyId id, int32_t kind, const void* data, uint32_t elementSize,
                                   uint32_t count)
{
    if (count == 0 || kind < PropertyKind::Float || kind > PropertyKind::Matrix || !EnsureOwned())
        return -1;
    int32_t position = Find(kind, id);
    uint32_t kept = count;
    if (position < 0) {
        if (count > MaxArrayCount) {
            WarnArrayCount(id, count, MaxArrayCount, __FILE__, __LINE__);
            kept = MaxArrayCount;
        }
        position = InsertEntry(id, kind, elementSize * kept, kept, 0);
        if (position < 0)
            return -1;
    } else {
        // A single value has count 0 in its descriptor yet room for one element. An entry cannot
        // grow, since another value may follow straight after it: 6 elements for a held 4 store
        // the first 4. A shorter write leaves the elements past it untouched.
        uint32_t held = (descriptors[uint32_t(position)] >> CountShift) & CountMask;
        held = held == 0 ? 1 : held;
        if (held < count) {
            WarnArrayCount(id, count, held, __FILE__, __LINE__);
            kept = held;
        }
    }
    if (data != nullptr)
        std::memcpy(ValueAt(position), data, size_t(elementSize) * kept);
    else
        std::memset(ValueAt(position), 0, size_t(elementSize) * kept);
    return position;
}

bool PropertySheet::SetArray(int32_t kind, ShaderPropertyId id, const float* data, uint32_t count)
{
    // InsertArray checks the kind as well, but ElementSizes is indexed before that call.
    if (kind < PropertyKind::Float || kind > PropertyKind::Matrix)
        return false;
    return InsertArray(id, kind, data, ElementSizes[kind], count) >= 0;
}

void* PropertySheet::ReserveArray(ShaderPropertyId id, int32_t kind, uint32_t count)
{
    if (count == 0 || kind < PropertyKind::Float || kind > PropertyKind::Matrix || Find(kind, id) >= 0)
        return nullptr;
    if (count > MaxArrayCount) {
        WarnArrayCount(id, count, MaxArrayCount, __FILE__, __LINE__);
        count = MaxArrayCount;
    }
    const int32_t position = InsertEntry(id, kind, ElementSizes[kind] * count, count, 0);
    // The pointer holds only until the next insertion, which may move the value bytes to larger
    // storage.
    return position < 0 ? nullptr : ValueAt(position);
}

float PropertySheet::GetFloatAt(int32_t position) const
{
    float value = 0;
    std::memcpy(&value, ValueAt(position), sizeof(value));
    // Undoes SetFloat's conversion. The active colour space is asked at the time of reading, so it
    // has to be the one the value was stored under.
    if ((descriptors[uint32_t(position)] & ColourBit) != 0 && LinearSpace())
        value = LinearToGamma(value);
    return value;
}

void PropertySheet::GetVectorAt(int32_t position, float (&out)[4]) const
{
    // out is a reference to an array, so sizeof gives 16 bytes and not the size of a pointer.
    std::memcpy(out, ValueAt(position), sizeof(out));
    if ((descriptors[uint32_t(position)] & ColourBit) != 0 && LinearSpace())
        for (int32_t channel = 0; channel < 3; ++channel)
            out[channel] = LinearToGamma(out[channel]);
}

const void* PropertySheet::GetArrayAt(int32_t position, uint32_t* outCount) const
{
    // The mask drops the colour and auxiliary bits that sit above the count: 0x40300020 >> 20 is
    // 0x403, and masked it is 3.
    const uint32_t count = (descriptors[uint32_t(position)] >> CountShift) & CountMask;
    if (outCount != nullptr)
        *outCount = count;
    return count == 0 ? nullptr : ValueAt(position);
}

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
    // Unlike GetArrayAt, this counts a single value as an array of one, so lookups need no
    // separate case for it.
    if (outCount != nullptr)
        *outCount = count == 0 ? 1 : count;
    return values.Data() + (descriptor & OffsetMask);
}

int32_t PropertySheet::FindBufferOffset(ShaderPropertyId id) const
{
    const int32_t position = Find(PropertyKind::Buffer, id);
    return position < 0 ? -1 : int32_t(descriptors[uint32_t(position)] & OffsetMask);
}

void PropertySheet::UpdateLayoutHash()
{
    // The id hash seeds the descriptor hash, so one word covers both. Descriptors hold offsets, so
    // adding a float then a vector (offsets 0 and 4) hashes different input from a vector then a
    // float (16 and 0), though the ids end up in the same order.
    const uint32_t idHash = MurmurHash2A(ids.Data(), ids.Size() * sizeof(ShaderPropertyId), HashSeed);
    layoutHash = MurmurHash2A(descriptors.Data(), descriptors.Size() * sizeof(uint32_t), idHash);
}

// ---- Lookup ---------------------------------------------------------------------------------

PropertyLookup::PropertyLookup(const PropertySheet* const* sheets, int32_t count, const BuiltinValueBlock* values)
    : builtins(values)
{
    // Null sheets are skipped and the rest close up, so sourceIndex counts the kept ones: for
    // null, A, B, sheet A has index 0. Sheets past the fourth kept one are ignored. Only pointers
    // are stored, so the sheets must outlive the lookup.
    for (int32_t index = 0; index < count && sheetCount < MaxSheets; ++index)
        if (sheets[index] != nullptr)
            sheetList[sheetCount++] = sheets[index];
}

PropertyLookupResult PropertyLookup::FindIn(int32_t kind, ShaderPropertyId id) const
{
    for (int32_t index = 0; index < sheetCount; ++index) {
        uint32_t count = 0;
        // Null means the id is absent, so a held value of zero still ends the search and hides the
        // sheets after it.
        if (const void* found = sheetList[index]->GetArrayValues(kind, id, &count))
            return PropertyLookupResult{found, count, PropertyLookupStatus::Sheet, index};
    }
    return PropertyLookupResult{};
}

PropertyLookupResult PropertyLookup::FindFloat(ShaderPropertyId id) const
{
    PropertyLookupResult result = FindIn(PropertyKind::Float, id);
    // Floats have no built-in step: a miss in the sheets goes straight to a single zero.
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{DefaultZeros, 1, PropertyLookupStatus::Default, -1};
    return result;
}

PropertyLookupResult PropertyLookup::FindVector(ShaderPropertyId id) const
{
    const uint32_t index = ShaderPropertyIndex(id);
    // An id tagged as a vector whose index lies in the built-in table is answered from there
    // before any sheet is asked, so a sheet's entry of that id is not seen. Other ids, and lookups
    // without builtins, go to the sheets.
    if (builtins != nullptr && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Vector &&
        index < uint32_t(BuiltinVectorCount)) {
        const uint32_t available = BuiltinVectorCount - index;
        const uint32_t count = GetBuiltinVectorCount(int32_t(index));
        // The count is cut to the slots left from index on, which keeps a reader inside the table:
        // a value of 4 elements with 2 slots left answers 2.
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
    // Built-ins come before sheets here too, as in FindVector, but under the matrix tag.
    if (builtins != nullptr && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Matrix &&
        index < uint32_t(BuiltinMatrixCount)) {
        const uint32_t available = BuiltinMatrixCount - index;
        const uint32_t count = GetBuiltinMatrixCount(int32_t(index));
        return PropertyLookupResult{builtins->matrices[index].data, count < available ? count : available,
                                    PropertyLookupStatus::Builtin, -1};
    }
    PropertyLookupResult result = FindIn(PropertyKind::Matrix, id);
    // The default matrix is 16 zeros, not the identity, and takes up the whole of DefaultZeros.
    if (result.status == PropertyLookupStatus::NotFound)
        result = PropertyLookupResult{DefaultZeros, 1, PropertyLookupStatus::Default, -1};
    return result;
}

PropertyTextureLookupResult PropertyLookup::FindTexture(ShaderPropertyId id, int32_t dimension) const
{
    ValueSource source;
    int32_t sheet = -1;
    const LookedUpTexture found = LookupTextureInSheets(sheetList, sheetCount, builtins, id, dimension, &source, &sheet);
    PropertyTextureLookupResult result;
    result.binding = DeviceTextureBinding{found.textureId, found.bindingWord, static_cast<uint32_t>(found.dimension)};
    // A sheet index of 0 or more takes precedence over the source code. The result starts with
    // status Default, so an answer from neither place needs no branch.
    if (sheet >= 0) {
        result.status = PropertyLookupStatus::Sheet;
        result.sourceIndex = sheet;
    } else if (source.source == ValueSourceCode::Builtin) {
        result.status = PropertyLookupStatus::Builtin;
    }
    return result;
}

// A miss has no default here: status stays NotFound and values null, so callers must check before
// reading.
PropertyLookupResult PropertyLookup::FindBuffer(ShaderPropertyId id) const { return FindIn(PropertyKind::Buffer, id); }
