// The whole-sheet operations of PropertySheet: hashes, the packed form, lerp and the merge of
// pending additions.
#include <cstring>

#include "core/hash/hash_functions.h"
#include "core/log/report_once.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/shaders/property_sheet.h"
#include "math/color_space.h"

namespace {

// Bytes per element for each kind, indexed by PropertyKind. AttachPacked multiplies these by a
// descriptor's element count to check that a value lies inside the block, so the order here must
// follow the kind order.
constexpr uint32_t ElementSizes[PropertyKind::Count] = {4, 16, 64, 32, 4};

// Copies the word out with memcpy, so the bytes need not be viewed through a uint32_t pointer.
uint32_t ReadWord(const uint8_t* bytes)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

}  // namespace

// Chains three hashes, each seeding the next: ids, then descriptors, then values. The middle
// result is kept as layoutHash, so it depends on ids and descriptors but not on values. An empty
// sheet has both hashes at 0.
uint32_t PropertySheet::ComputeHash()
{
    if (ids.Size() == 0) {
        fullHash = 0;
        layoutHash = 0;
        return 0;
    }
    const uint32_t idHash = MurmurHash2A(ids.Data(), size_t(ids.Size()) * sizeof(ShaderPropertyId), HashSeed);
    layoutHash = MurmurHash2A(descriptors.Data(), size_t(descriptors.Size()) * sizeof(uint32_t), idHash);
    fullHash = MurmurHash2A(values.Data(), values.Size(), layoutHash);
    return fullHash;
}

// Reuses layoutHash as the seed and hashes the values alone. This equals ComputeHash only while
// layoutHash is current, so any change to ids or descriptors must refresh it first.
uint32_t PropertySheet::RehashValues()
{
    if (ids.Size() == 0)
        return ComputeHash();
    fullHash = MurmurHash2A(values.Data(), values.Size(), layoutHash);
    return fullHash;
}

// Walks the Float and Vector entries of a and stores each blend in this sheet. Entries found only
// in b are not visited, and the other kinds are left alone.
void PropertySheet::Lerp(const PropertySheet& a, const PropertySheet& b, float t)
{
    const bool linear = ColorSpace::GetActive() == ColorSpace::Linear;
    for (int32_t position = a.bounds[PropertyKind::Float]; position < a.bounds[PropertyKind::Float + 1]; ++position) {
        const ShaderPropertyId id = a.ids[uint32_t(position)];
        const bool colour = (a.descriptors[uint32_t(position)] & ColourBit) != 0;
        float x = 0;
        std::memcpy(&x, a.ValueAt(position), sizeof(x));
        // An entry missing from b blends towards zero: a value of 2 at t = 0.25 becomes 1.5.
        float y = 0;
        const int32_t other = b.Find(PropertyKind::Float, id);
        if (other >= 0)
            std::memcpy(&y, b.ValueAt(other), sizeof(y));
        float r = x * (Unit - t) + y * t;
        // The blend runs on stored values. In linear space a colour result goes back to gamma
        // because it is then handed to the setter as a colour, whereas CopyVectorFrom writes
        // stored values directly and converts nothing.
        if (colour && linear)
            r = LinearToGamma(r);
        SetFloat(id, r, colour ? PropertyFlags::Colour : 0);
    }
    for (int32_t position = a.bounds[PropertyKind::Vector]; position < a.bounds[PropertyKind::Vector + 1];
         ++position) {
        const ShaderPropertyId id = a.ids[uint32_t(position)];
        const bool colour = (a.descriptors[uint32_t(position)] & ColourBit) != 0;
        float x[4];
        std::memcpy(x, a.ValueAt(position), sizeof(x));
        float y[4] = {};
        const int32_t other = b.Find(PropertyKind::Vector, id);
        if (other >= 0)
            std::memcpy(y, b.ValueAt(other), sizeof(y));
        float r[4];
        for (int32_t component = 0; component < 4; ++component) {
            r[component] = x[component] * (Unit - t) + y[component] * t;
            // Only the first three components are converted; the fourth, a colour's alpha, is
            // blended as it is.
            if (colour && linear && component < 3)
                r[component] = LinearToGamma(r[component]);
        }
        SetVector(id, r, colour ? PropertyFlags::Colour : 0);
    }
}

// Copies one vector, given by its position in the other sheet, to the same id here. Returns its
// position in this sheet, or -1 when storage cannot be had. Only the first four floats are taken.
int32_t PropertySheet::CopyVectorFrom(const PropertySheet& other, int32_t position)
{
    const ShaderPropertyId id = other.ids[uint32_t(position)];
    float value[4];
    std::memcpy(value, other.ValueAt(position), sizeof(value));
    // The stored value is already in the sheet's space: store it unconverted, then take the bits.
    const int32_t here = Find(PropertyKind::Vector, id);
    int32_t target = here;
    if (target < 0) {
        if (InsertEntry(id, PropertyKind::Vector, sizeof(value), 0, 0) < 0)
            return -1;
        // A new entry goes to the end of its kind's range, so it is the last Vector.
        target = bounds[PropertyKind::Vector + 1] - 1;
    } else if (!EnsureOwned()) {
        return -1;
    }
    std::memcpy(ValueAt(target), value, sizeof(value));
    const uint32_t bits = other.descriptors[uint32_t(position)] & (ColourBit | AuxiliaryBit);
    // Bits are only added, never cleared, and the layout hash is refreshed only when a descriptor
    // really changes.
    if ((descriptors[uint32_t(target)] & bits) != bits) {
        descriptors[uint32_t(target)] |= bits;
        UpdateLayoutHash();
    }
    return target;
}

// Appends the value bytes at once but queues the id and descriptor, so the entry lies outside
// bounds until MergePendingAdditions runs. Returns the byte offset of the value, or -1. Neither
// this method nor the merge looks for an existing entry with the same id.
int32_t DeferredPropertySheet::AppendPending(int32_t kind, ShaderPropertyId id, const void* data, uint32_t size,
                                             uint32_t count)
{
    if (kind < PropertyKind::Float || kind > PropertyKind::Matrix || !EnsureOwned())
        return -1;
    const uint64_t offset = values.Size();
    // The sum is 64-bit and cannot wrap. The limit also matters because the offset shares its
    // descriptor word with the count.
    if (offset + size > MaxValueBytes) {
        ReportAt(FormatString("Property %s does not fit: a sheet holds at most 1 MiB of values", ShaderPropertyIDToName(id)).c_str(),
                 ReportMode::Error);
        return -1;
    }
    if (!values.Resize(values.Size() + size))
        return -1;
    if (data != nullptr)
        std::memcpy(values.Data() + offset, data, size);
    else
        std::memset(values.Data() + offset, 0, size);
    const Pending entry{kind, id, static_cast<uint32_t>(offset) | (count << CountShift)};
    if (!pending.PushBack(entry)) {
        // Takes the value bytes back, so a failed call leaves no space without an entry.
        values.Resize(uint32_t(offset));
        return -1;
    }
    return int32_t(offset);
}

void DeferredPropertySheet::ClearKeepingStorage()
{
    Clear(true);
    pending.Resize(0);
}

// Makes room for all queued entries in one pass instead of moving the arrays once per addition.
// Values stay where AppendPending put them, so descriptors keep their offsets; only ids and
// descriptors move. Queue order is kept within each kind.
void PropertySheet::MergePendingAdditions(DeferredPropertySheet& sheet)
{
    uint32_t added[3] = {};
    for (const DeferredPropertySheet::Pending& entry : sheet.pending)
        ++added[entry.kind];
    const uint32_t total = added[0] + added[1] + added[2];
    if (total == 0)
        return;
    const uint32_t oldCount = sheet.ids.Size();
    // On failure the old sizes come back and the queue is kept, so a later merge can try again.
    if (!sheet.EnsureOwned() || !sheet.ids.Resize(oldCount + total) || !sheet.descriptors.Resize(oldCount + total)) {
        sheet.ids.Resize(oldCount);
        sheet.descriptors.Resize(oldCount);
        return;
    }
    // New starts: each range moves up by the pending entries of the kinds before it.
    int32_t shift[PropertyKind::Count] = {0, int32_t(added[0]), int32_t(added[0] + added[1]), int32_t(total),
                                          int32_t(total)};
    // Runs from the last kind and last position down. Entries move only upwards, so going forwards
    // would overwrite ones not yet moved.
    for (int32_t kind = PropertyKind::Count - 1; kind >= 0; --kind) {
        if (shift[kind] == 0)
            continue;
        for (int32_t position = sheet.bounds[kind + 1] - 1; position >= sheet.bounds[kind]; --position) {
            sheet.ids[uint32_t(position + shift[kind])] = sheet.ids[uint32_t(position)];
            sheet.descriptors[uint32_t(position + shift[kind])] = sheet.descriptors[uint32_t(position)];
        }
    }
    // The end of each pending kind's range before the merge, in new positions.
    int32_t next[3] = {sheet.bounds[1], sheet.bounds[2] + shift[1], sheet.bounds[3] + shift[2]};
    sheet.bounds[1] += int32_t(added[0]);
    sheet.bounds[2] += int32_t(added[0] + added[1]);
    for (int32_t bound = 3; bound <= PropertyKind::Count; ++bound)
        sheet.bounds[bound] += int32_t(total);
    for (const DeferredPropertySheet::Pending& entry : sheet.pending) {
        const int32_t position = next[entry.kind]++;
        sheet.ids[uint32_t(position)] = entry.id;
        sheet.descriptors[uint32_t(position)] = entry.descriptor;
    }
    sheet.pending.Resize(0);
    sheet.UpdateLayoutHash();
}

uint32_t PropertySheet::GetPackedSize() const
{
    return PackedBoundsBytes + 4 * ids.Size() + 4 * descriptors.Size() + values.Size() + PackedHashBytes;
}

// Writes bounds, ids, descriptors, values and the two hashes without gaps; the block must hold
// GetPackedSize bytes. The hashes are written as they stand, not recomputed, and queued additions
// are not included.
void PropertySheet::WritePacked(void* block) const
{
    auto* bytes = static_cast<uint8_t*>(block);
    std::memcpy(bytes, bounds, PackedBoundsBytes);
    bytes += PackedBoundsBytes;
    if (ids.Size() != 0) {
        std::memcpy(bytes, ids.Data(), 4 * size_t(ids.Size()));
        bytes += 4 * size_t(ids.Size());
        std::memcpy(bytes, descriptors.Data(), 4 * size_t(descriptors.Size()));
        bytes += 4 * size_t(descriptors.Size());
    }
    if (values.Size() != 0) {
        std::memcpy(bytes, values.Data(), values.Size());
        bytes += values.Size();
    }
    std::memcpy(bytes, &fullHash, 4);
    std::memcpy(bytes + 4, &layoutHash, 4);
}

// Points the sheet at a packed block instead of copying its arrays, so the block must outlive that
// borrowing. The sheet is emptied first, and a refused block therefore leaves it empty. The first
// fault found is the one reported.
bool PropertySheet::AttachPacked(const void* block, uint32_t blockSize)
{
    ids.ClearAndFree();
    descriptors.ClearAndFree();
    values.ClearAndFree();
    std::memset(bounds, 0, sizeof(bounds));
    fullHash = 0;
    layoutHash = 0;

    const auto* bytes = static_cast<const uint8_t*>(block);
    const char* fault = nullptr;
    int32_t packedBounds[PropertyKind::Count + 1] = {};
    uint64_t arrayBytes = 0;
    if (block == nullptr || blockSize < PackedBoundsBytes + PackedHashBytes) {
        fault = "the block is smaller than its bounds and hashes";
    } else if (reinterpret_cast<uintptr_t>(block) % 4 != 0) {
        fault = "the block is not aligned to 4 bytes";
    } else {
        std::memcpy(packedBounds, bytes, PackedBoundsBytes);
        if (packedBounds[0] != 0)
            fault = "the first bound is not 0";
        for (int32_t kind = 0; fault == nullptr && kind < PropertyKind::Count; ++kind)
            if (packedBounds[kind + 1] < packedBounds[kind])
                fault = "the bounds decrease";
        // Each entry takes 8 bytes, an id and a descriptor. The 64-bit product keeps a huge count
        // from wrapping past the size check.
        arrayBytes = 8ull * uint32_t(packedBounds[PropertyKind::Count]);
        if (fault == nullptr && PackedBoundsBytes + arrayBytes + PackedHashBytes > blockSize)
            fault = "the block does not cover its ids, descriptors and hashes";
    }
    const uint32_t entryCount = fault == nullptr ? uint32_t(packedBounds[PropertyKind::Count]) : 0;
    const uint8_t* idBytes = bytes + PackedBoundsBytes;
    const uint8_t* descriptorBytes = idBytes + 4 * size_t(entryCount);
    const uint8_t* valueBytes = descriptorBytes + 4 * size_t(entryCount);
    // The block stores no value length; it is whatever remains. Two entries with 20 value bytes
    // take 8 + 8 + 20 bytes between bounds and hashes, and subtracting the 16 gives 20 again. A
    // blockSize larger than the packed size would shift where the hashes are read.
    const uint32_t valueCount = fault == nullptr ? uint32_t(blockSize - PackedBoundsBytes - arrayBytes - PackedHashBytes) : 0;
    for (int32_t kind = 0; fault == nullptr && kind < PropertyKind::Count; ++kind)
        for (int32_t position = packedBounds[kind]; position < packedBounds[kind + 1]; ++position) {
            const uint32_t descriptor = ReadWord(descriptorBytes + 4 * size_t(position));
            const uint32_t count = (descriptor >> CountShift) & CountMask;
            // A count of 0 means a single element, not an array. A Vector descriptor with offset
            // 32 and count 3 needs 48 bytes, so at least 80 value bytes must exist.
            const uint64_t size = uint64_t(ElementSizes[kind]) * (count == 0 ? 1 : count);
            if ((descriptor & OffsetMask) + size > valueCount) {
                fault = "a descriptor points past the values";
                break;
            }
        }
    if (fault != nullptr) {
        ReportOnce(FormatString("A packed property sheet was refused: %s", fault).c_str(), ReportMode::Error, 0);
        return false;
    }
    // The block is only read: a later change copies the arrays into owned storage first.
    auto* writable = const_cast<uint8_t*>(bytes);
    ids = DynamicArray<ShaderPropertyId>(reinterpret_cast<ShaderPropertyId*>(writable + PackedBoundsBytes),
                                         entryCount, label);
    descriptors = DynamicArray<uint32_t>(reinterpret_cast<uint32_t*>(writable + (descriptorBytes - bytes)),
                                         entryCount, label);
    values = DynamicArray<uint8_t>(writable + (valueBytes - bytes), valueCount, label);
    borrowedStorageIsPrivate = false;
    std::memcpy(bounds, packedBounds, sizeof(bounds));
    std::memcpy(&fullHash, valueBytes + valueCount, 4);
    std::memcpy(&layoutHash, valueBytes + valueCount + 4, 4);
    return true;
}
