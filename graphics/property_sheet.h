#pragma once
// PropertySheet: named shader values keyed by ShaderPropertyId, in five kinds (0 floats, 1
// 4-float vectors, 2 4x4 matrices, 3 textures, 4 buffers), single or as arrays. Kind k occupies
// positions bounds[k] .. bounds[k + 1] - 1 of the id and descriptor arrays; within a kind entries
// keep the order they were added in. A descriptor holds the value's byte offset (bits 0-19, so a
// sheet holds at most 1 MiB of values) and the array count (bits 20-29: 0 a single value, else 1 to
// 1023). Values never move once added.
//
// PropertyLookup answers a program parameter's value from a list of sheets (the material's first,
// then the global one), then the device's built-in values, then a default; TextureBinding::Compute
// turns a texture entry into the 12-byte binding the device binds.
//
// A sheet has no lock: one writer at a time; readers use sheets nobody writes any more. Sheets
// made by Construct or CopyConstruct are reference counted (atomically, since command buffers and
// renderers share them with the rendering thread); the last Release destroys the sheet and frees
// it under the label it was made with.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shader_property_id.h"

struct BuiltinValueBlock;

namespace PropertyKind {
constexpr int32_t Float = 0;
constexpr int32_t Vector = 1;
constexpr int32_t Matrix = 2;
constexpr int32_t Texture = 3;
constexpr int32_t Buffer = 4;
constexpr int32_t Count = 5;
}  // namespace PropertyKind

// The 32-byte value of a texture entry.
struct PropertyTextureEntry {
    uint32_t textureId = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1;  // 1: any
    uint32_t bindingWord = 0;
    ShaderPropertyId defaultBuiltin = NoShaderPropertyId;
    int32_t auxiliary[3] = {-1, -1, -1};
};
static_assert(sizeof(PropertyTextureEntry) == 32, "a texture entry is 32 bytes");

// The expected dimension that accepts a texture of any dimension.
constexpr int32_t AnyTextureDimension = 1;

class PropertySheet {
public:
    static constexpr uint32_t OffsetMask = 0xFFFFFu;
    static constexpr uint32_t CountShift = 20;
    static constexpr uint32_t CountMask = 0x3FFu;
    static constexpr uint32_t MaxArrayCount = 1023;

    PropertySheet();
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // A new empty sheet under label holding one reference; null when memory runs out.
    static PropertySheet* Construct(MemoryLabel label);
    // A new sheet under label with the source's entries and values, holding one reference.
    static PropertySheet* CopyConstruct(MemoryLabel label, const PropertySheet& source);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; at zero the sheet is destroyed and freed (only for sheets of
    // Construct and CopyConstruct).
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return label; }
    // Replaces this sheet's entries with copies of the source's. False when memory runs out
    // (the sheet is then empty).
    bool CopyFrom(const PropertySheet& source);
    // Removes every entry; the buffers stay.
    void Clear();

    // Each adds the entry when absent, else overwrites it; false (reported) when the sheet is full.
    bool SetFloat(ShaderPropertyId id, float value);
    bool SetVector(ShaderPropertyId id, const float (&value)[4]);
    bool SetMatrix(ShaderPropertyId id, const float (&value)[16]);
    bool SetTexture(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord = 0);
    bool SetBuffer(ShaderPropertyId id, uint32_t buffer);
    // An array of count elements of the kind (floats, vectors or matrices); count 0 changes
    // nothing, counts above 1023 are cut to 1023 with a warning, and an existing entry keeps its
    // count (elements beyond it are dropped with a warning). Null data fills zeros.
    bool SetArray(int32_t kind, ShaderPropertyId id, const float* data, uint32_t count);

    // The position of the id within the kind's range, or -1.
    int32_t Find(int32_t kind, ShaderPropertyId id) const;
    // The values of an entry and their element count (a single value counts 1); null when absent.
    const void* GetArrayValues(int32_t kind, ShaderPropertyId id, uint32_t* outCount) const;

    int32_t KindBegin(int32_t kind) const { return bounds[kind]; }
    int32_t KindEnd(int32_t kind) const { return bounds[kind + 1]; }
    ShaderPropertyId IdAt(int32_t position) const { return ids[static_cast<uint32_t>(position)]; }
    uint32_t DescriptorAt(int32_t position) const { return descriptors[static_cast<uint32_t>(position)]; }
    const uint8_t* Values() const { return values.Data(); }
    uint32_t EntryCount() const { return ids.Size(); }
    // The hash of the ids and descriptors, recomputed by every change.
    uint32_t GetLayoutHash() const { return layoutHash; }

private:
    int32_t InsertEntry(int32_t kind, ShaderPropertyId id, uint32_t size, uint32_t count);
    void* ValueAt(int32_t position) { return values.Data() + (descriptors[uint32_t(position)] & OffsetMask); }
    bool SetSingle(int32_t kind, ShaderPropertyId id, const void* value, uint32_t size);
    void UpdateLayoutHash();

    int32_t bounds[PropertyKind::Count + 1] = {};
    DynamicArray<ShaderPropertyId> ids;
    DynamicArray<uint32_t> descriptors;
    DynamicArray<uint8_t> values;
    uint32_t layoutHash = 0;
    std::atomic<int32_t> refCount{1};
    MemoryLabel label = Label68;
};

// Where a looked-up value came from.
namespace PropertyLookupStatus {
constexpr int32_t NotFound = 0;
constexpr int32_t Sheet = 1;
constexpr int32_t Builtin = 2;
constexpr int32_t Default = 4;
}  // namespace PropertyLookupStatus

struct PropertyLookupResult {
    const void* values = nullptr;
    uint32_t count = 0;        // elements available
    int32_t status = PropertyLookupStatus::NotFound;
    int32_t sourceIndex = -1;  // the sheet's index in the lookup's list, for status 1
};

class PropertyLookup {
public:
    static constexpr int32_t MaxSheets = 4;

    // The sheets in search order; builtins may be null (no device values).
    PropertyLookup(const PropertySheet* const* sheets, int32_t sheetCount, const BuiltinValueBlock* builtins);

    // Floats, vectors and matrices always answer: a sheet's entry (1), a device built-in (2) or the
    // zero default (4).
    PropertyLookupResult FindFloat(ShaderPropertyId id) const;
    PropertyLookupResult FindVector(ShaderPropertyId id) const;
    PropertyLookupResult FindMatrix(ShaderPropertyId id) const;
    // A texture entry (1) or, without one, the empty default (4).
    PropertyLookupResult FindTexture(ShaderPropertyId id) const;
    // A buffer value; status 0 when no sheet holds the id.
    PropertyLookupResult FindBuffer(ShaderPropertyId id) const;

private:
    PropertyLookupResult FindIn(int32_t kind, ShaderPropertyId id) const;

    const PropertySheet* sheetList[MaxSheets] = {};
    int32_t sheetCount = 0;
    const BuiltinValueBlock* builtins;
};

namespace TextureBinding {
// The device binding of a texture entry: its texture id, its binding word and its dimension.
DeviceTextureBinding Compute(const PropertyTextureEntry& entry);
}  // namespace TextureBinding
