#pragma once
// PropertySheet: named shader values keyed by ShaderPropertyId, in five kinds (0 floats, 1
// 4-float vectors, 2 4x4 matrices, 3 textures, 4 buffer handles), single or as arrays. Kind k
// occupies positions bounds[k] .. bounds[k + 1] - 1 of the id and descriptor arrays; within a
// kind entries keep the order they were added in. Values sit in one byte array and never move
// once added, so a descriptor's offset may be cached until Clear.
//
// Descriptor word: bits 0-19 the value's byte offset (so a sheet holds at most 1 MiB of values;
// an insertion past that is refused with an error and changes nothing), bits 20-29 the array
// count (0 a single value, else 1 to 1023), bit 30 the colour flag (the value was given in gamma
// space and is stored in linear space while the project works in linear space; once set it
// stays), bit 31 the auxiliary flag (a vector that belongs to a texture entry).
//
// A texture entry's 32 bytes are a TextureBinding (texture id, dimension, expected dimension,
// binding word, default built-in texture) and the positions, relative to bounds[1], of its three
// auxiliary vectors, named after the texture property with a suffix each: scale and offset,
// size, decode values. Vectors are only ever added at the end of the vector range, so those
// positions stay valid while entries are added.
//
// The packed form (WritePacked) is one block: the six bounds, the ids, the descriptors, the
// values, then the full and the layout hash. AttachPacked points a sheet into such a block
// without copying; the sheet then never frees or grows the block in place (a later insertion
// copies the arrays into storage of its own first). CopyIntoStorage instead lays a copy into
// storage its owner gives it for good, which the sheet writes in place but never frees.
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

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shaders/shader_property_id.h"

struct BuiltinValueBlock;
class Texture;

namespace PropertyKind {
constexpr int32_t Float = 0;
constexpr int32_t Vector = 1;
constexpr int32_t Matrix = 2;
constexpr int32_t Texture = 3;
constexpr int32_t Buffer = 4;
constexpr int32_t Count = 5;
}  // namespace PropertyKind

// The flags of the setters.
namespace PropertyFlags {
constexpr uint32_t Colour = 1;      // the value is a colour given in gamma space
constexpr uint32_t KnownAbsent = 2;  // the caller knows the id is absent: no search
}  // namespace PropertyFlags

// The 32-byte value of a texture entry.
struct PropertyTextureEntry {
    uint32_t textureId = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1;  // 1: any
    uint32_t bindingWord = 0;
    ShaderPropertyId defaultBuiltin = NoShaderPropertyId;
    // Positions relative to bounds[1] of the scale-offset, size and decode vectors; -1 none.
    int32_t auxiliary[3] = {-1, -1, -1};
};
static_assert(sizeof(PropertyTextureEntry) == 32, "a texture entry is 32 bytes");

// The bytes of a texture entry that form its TextureBinding.
constexpr uint32_t TextureBindingBytes = 20;

// The expected dimension that accepts a texture of any dimension.
constexpr int32_t AnyTextureDimension = 1;

namespace TextureAuxiliary {
constexpr int32_t ScaleOffset = 0;
constexpr int32_t Size = 1;
constexpr int32_t Decode = 2;
}  // namespace TextureAuxiliary
// The name suffixes of the three auxiliary vectors, in that order.
extern const char* const TextureAuxiliarySuffixes[3];

// A texture property's declared default: the name of a built-in texture and the dimension the
// property expects.
struct TextureDefaultDescription {
    const char* textureName = "";
    int32_t dimension = AnyTextureDimension;
};

// What SetTextureFromBinding stores: the binding and the two vectors that go with it.
struct TextureBindingRecord {
    uint32_t textureId = 0;
    int32_t dimension = 0;
    uint32_t bindingWord = 0;
    float size[4] = {};
    float decode[4] = {};
};

class DeferredPropertySheet;

class PropertySheet {
public:
    static constexpr uint32_t OffsetMask = 0xFFFFFu;
    static constexpr uint32_t CountShift = 20;
    static constexpr uint32_t CountMask = 0x3FFu;
    static constexpr uint32_t MaxArrayCount = 1023;
    static constexpr uint32_t ColourBit = 1u << 30;
    static constexpr uint32_t AuxiliaryBit = 1u << 31;
    // The most value bytes the 20-bit offsets can address.
    static constexpr uint32_t MaxValueBytes = OffsetMask + 1;
    static constexpr uint32_t HashSeed = 0x9747B28Cu;
    // The bytes of a packed block before the ids, and after the values.
    static constexpr uint32_t PackedBoundsBytes = 24;
    static constexpr uint32_t PackedHashBytes = 8;
    // The unit of scales, sizes and decode values, and how close to it (and an offset to 0) a
    // stored scale and offset snap.
    static constexpr float Unit = 1.0f;
    static constexpr float SnapTolerance = 0.0001f;

    PropertySheet();
    explicit PropertySheet(MemoryLabel arrayLabel);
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
    // Replaces this sheet's entries with copies of the source's (bounds, hashes and flag too).
    // False when memory runs out (the sheet is then empty).
    bool CopyFrom(const PropertySheet& source);
    // The bytes CopyIntoStorage lays the source's ids, descriptors and values out in.
    static size_t StorageBytesFor(const PropertySheet& source);
    // Replaces this sheet's entries with copies of the source's laid out in storage (of
    // StorageBytesFor(source) bytes, aligned to 4), so that an owner can allocate itself and its
    // sheet in one block. The owner keeps the storage alive as long as the sheet and frees it;
    // the sheet writes its values there in place and moves an array into storage of its own
    // only when that array must grow.
    void CopyIntoStorage(const PropertySheet& source, void* storage);
    // Removes every entry. keepMemory keeps owned storage for reuse; otherwise it is freed.
    void Clear(bool keepMemory = true);
    void Reserve(uint32_t entries);
    void ReserveValueBytes(uint32_t bytes);

    // Adds an entry of kind at the end of its range with size value bytes (left for the caller
    // to write), array count and descriptor flag bits. Answers the position, and the value's
    // offset in *outOffset; -1 (reported, nothing changed) when the values would pass 1 MiB.
    int32_t InsertEntry(ShaderPropertyId id, int32_t kind, uint32_t size, uint32_t count, uint32_t flagBits,
                        uint32_t* outOffset = nullptr);

    // Each adds the entry when absent (unless flags say KnownAbsent) and stores the value;
    // Colour marks the entry as a colour. Answer the value's byte offset, -1 when refused.
    int32_t SetFloat(ShaderPropertyId id, float value, uint32_t flags = 0);
    int32_t SetVector(ShaderPropertyId id, const float (&value)[4], uint32_t flags = 0);
    // A new entry starts as defaults (colour-converted with the Colour flag); then the one
    // component is stored, converted when the entry is colour-flagged.
    int32_t SetVectorComponent(ShaderPropertyId id, int32_t component, float value, const float (&defaults)[4],
                               uint32_t flags = 0);
    // The per-draw state trackers and the bindings set vectors under this name: SetVector, so
    // Colour converts in linear colour space only and KnownAbsent appends even when present.
    int32_t SetVectorEntry(ShaderPropertyId id, const float (&value)[4], uint32_t flags = 0)
    {
        return SetVector(id, value, flags);
    }
    int32_t SetMatrix(ShaderPropertyId id, const float (&value)[16], uint32_t flags = 0);
    int32_t SetBuffer(ShaderPropertyId id, uint32_t buffer, uint32_t flags = 0);
    // An array entry of count elements of elementSize bytes of kind 0 to 2. Count 0 answers -1
    // and changes nothing; a new entry of 1024 or more elements keeps 1023 (warned); an existing
    // entry keeps its count and takes only what fits (warned). Null data writes zeros. Answers
    // the entry's position.
    int32_t InsertArray(ShaderPropertyId id, int32_t kind, const void* data, uint32_t elementSize, uint32_t count);
    // The former name of InsertArray for float data; true when stored.
    bool SetArray(int32_t kind, ShaderPropertyId id, const float* data, uint32_t count);
    // When absent, adds an array entry of count elements of kind 0 to 2 without writing them
    // (1024 or more: 1023, warned) and answers its bytes, for the caller to write every element
    // before the sheet is read: a copy that also reads what it copies passes over the values once.
    // Null, adding nothing, when the entry is present, the count is 0, the kind is out of range or
    // the entry cannot be added.
    void* ReserveArray(ShaderPropertyId id, int32_t kind, uint32_t count);

    // The position of the id within the kind's range, or -1.
    int32_t Find(int32_t kind, ShaderPropertyId id) const;
    int32_t FindVector(ShaderPropertyId id) const { return Find(PropertyKind::Vector, id); }
    bool HasProperty(ShaderPropertyId id) const;
    // The stored float (vector), converted back to gamma space when colour-flagged in linear
    // space (the first three components of a vector).
    float GetFloatAt(int32_t position) const;
    void GetVectorAt(int32_t position, float (&out)[4]) const;
    // The values of an entry and its array count field (0 a single value, then the pointer is
    // null).
    const void* GetArrayAt(int32_t position, uint32_t* outCount) const;
    // The values of an entry and their element count (a single value counts 1); null when absent.
    const void* GetArrayValues(int32_t kind, ShaderPropertyId id, uint32_t* outCount) const;
    int32_t FindBufferOffset(ShaderPropertyId id) const;

    int32_t KindBegin(int32_t kind) const { return bounds[kind]; }
    int32_t KindEnd(int32_t kind) const { return bounds[kind + 1]; }
    ShaderPropertyId IdAt(int32_t position) const { return ids[static_cast<uint32_t>(position)]; }
    uint32_t DescriptorAt(int32_t position) const { return descriptors[static_cast<uint32_t>(position)]; }
    const uint8_t* Values() const { return values.Data(); }
    // The value bytes for a writer that rewrites values in place and leaves the layout as it
    // is (then RehashValues); null when the values could not be taken into storage of the
    // sheet's own.
    uint8_t* ValuesForRewrite() { return EnsureOwned() ? values.Data() : nullptr; }
    uint32_t ValueByteCount() const { return values.Size(); }
    uint32_t EntryCount() const { return ids.Size(); }
    uint8_t GetFlag() const { return flag; }

    // Hashes ids, then descriptors, then values (MurmurHash2A chained through the seeds) and
    // answers the full hash; 0 for an empty sheet.
    uint32_t ComputeHash();
    uint32_t GetFullHash() const { return fullHash; }
    // ComputeHash for a writer that changed values only: the kept layout hash chained into the
    // values. Equals ComputeHash while the layout hash is current.
    uint32_t RehashValues();
    // The hash of the ids and descriptors, kept current by every change of the layout.
    uint32_t GetLayoutHash() const { return layoutHash; }

    // Into this sheet: every float and vector of a blended towards b's value of the same id
    // (0, or the zero vector, where b lacks it) by t; colours blend in linear space and are
    // stored as given in gamma space. Matrices, textures and buffers are left alone.
    void Lerp(const PropertySheet& a, const PropertySheet& b, float t);
    // SetVector of other's vector at position, keeping its colour and auxiliary bits; answers
    // the position here.
    int32_t CopyVectorFrom(const PropertySheet& other, int32_t position);
    // Files the pending entries of a deferred sheet into their kind ranges and empties its list.
    static void MergePendingAdditions(DeferredPropertySheet& sheet);

    uint32_t GetPackedSize() const;
    // Writes the packed form into block (GetPackedSize bytes); the hashes as last computed.
    void WritePacked(void* block) const;
    // Points the sheet into a packed block that must outlive it. A block whose bounds,
    // size or descriptors do not hold together is reported once and leaves the sheet empty;
    // answers whether the block was taken.
    bool AttachPacked(const void* block, uint32_t blockSize);

    // ---- Textures ---------------------------------------------------------------------------
    // A bare entry (no auxiliary vectors) when absent, then TextureBinding::Set.
    void SetTextureRaw(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord = 0);
    // The former name of SetTextureRaw; true when stored.
    bool SetTexture(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord = 0);
    // A texture entry with its three auxiliary vectors (at their defaults); with a declared
    // default, its dimension and built-in texture. Answers the entry's byte offset.
    int32_t AddTextureProperty(ShaderPropertyId id, const TextureDefaultDescription* description);
    int32_t FindOrAddTexture(ShaderPropertyId id);
    // Binds the texture's own id, size and decode values (null: unbinds); the scale and
    // offset stay.
    void SetTexture(ShaderPropertyId id, const Texture* texture);
    void SetTextureWithScaleOffset(ShaderPropertyId id, const Texture* texture, float scaleX, float scaleY,
                                   float offsetX, float offsetY);
    // As SetTextureWithScaleOffset with the id the texture has bound at present and its data size.
    void SetTextureDataWithScaleOffset(ShaderPropertyId id, const Texture* texture, float scaleX, float scaleY,
                                       float offsetX, float offsetY);
    void SetTextureWithoutScaleOffset(ShaderPropertyId id, const Texture* texture);
    void SetTextureScaleOffset(ShaderPropertyId id, const float (&scaleOffset)[4]);
    void SetTextureScaleOffsetComponent(ShaderPropertyId id, int32_t component, float value);
    // A 2D binding of textureId (0: none) with its sizes; the decode values of kind 0.
    void SetTextureById(ShaderPropertyId id, uint32_t textureId, int32_t width, int32_t height, float texelWidth,
                        float texelHeight);
    void SetTextureFromBinding(ShaderPropertyId id, const TextureBindingRecord* record);
    // Overwrites the whole 32-byte entry, auxiliary positions included.
    void SetTextureEntry(ShaderPropertyId id, const PropertyTextureEntry& entry);
    // Copies other's texture entry of id (which must hold it) and its auxiliary vectors.
    void CopyTextureFrom(ShaderPropertyId id, const PropertySheet& other);
    // The texture entry at a position of kind 3.
    PropertyTextureEntry GetTextureAt(int32_t position) const;

private:
    friend class DeferredPropertySheet;

    void* ValueAt(int32_t position) { return values.Data() + (descriptors[uint32_t(position)] & OffsetMask); }
    const void* ValueAt(int32_t position) const
    {
        return values.Data() + (descriptors[uint32_t(position)] & OffsetMask);
    }
    PropertyTextureEntry* TextureAtOffset(int32_t offset)
    {
        return reinterpret_cast<PropertyTextureEntry*>(values.Data() + offset);
    }
    // The position of a kind's entry, added (size bytes, count 0, the colour flag of flags)
    // unless present; a present entry given Colour keeps the colour bit from then on.
    int32_t FindOrInsertSingle(int32_t kind, ShaderPropertyId id, uint32_t size, uint32_t flags);
    bool EnsureOwned();
    void UpdateLayoutHash();
    int32_t AddTextureAuxVector(ShaderPropertyId textureId, int32_t which);
    void StoreAuxiliary(int32_t entryOffset, int32_t which, const float (&value)[4]);
    void BindTextureObjectAt(int32_t entryOffset, ShaderPropertyId id, const Texture* texture, bool currentId);
    void StoreScaleOffset(int32_t entryOffset, ShaderPropertyId id, float scaleX, float scaleY, float offsetX,
                          float offsetY);

    int32_t bounds[PropertyKind::Count + 1] = {};
    DynamicArray<ShaderPropertyId> ids;
    DynamicArray<uint32_t> descriptors;
    DynamicArray<uint8_t> values;
    uint32_t fullHash = 0;
    uint32_t layoutHash = 0;
    std::atomic<int32_t> refCount{1};
    MemoryLabel label = Label68;
    uint8_t flag = 1;
    // The borrowed arrays are the owner's storage for this sheet alone (CopyIntoStorage), not a
    // packed block: they are written in place.
    bool borrowedStorageIsPrivate = false;
};

// A sheet whose writer appends value bytes at once and files the entries later, in one move
// (MergePendingAdditions): fills of many floats, vectors and matrices then shift the id arrays
// once instead of per entry. Its owner merges, hands the sheet to the device, then clears it
// keeping its storage.
class DeferredPropertySheet : public PropertySheet {
public:
    struct Pending {
        int32_t kind;  // 0 to 2
        ShaderPropertyId id;
        uint32_t descriptor;
    };

    DeferredPropertySheet() : pending(Label68) {}
    explicit DeferredPropertySheet(MemoryLabel arrayLabel) : PropertySheet(arrayLabel), pending(arrayLabel) {}

    // Appends a value of kind 0 to 2 (array count 0 for a single value) and records its entry
    // as pending; answers the value's byte offset, -1 when refused (past 1 MiB).
    int32_t AppendPending(int32_t kind, ShaderPropertyId id, const void* data, uint32_t size, uint32_t count);
    uint32_t PendingCount() const { return pending.Size(); }
    // Clear that also empties the pending list, keeping its storage.
    void ClearKeepingStorage();

private:
    friend class PropertySheet;
    DynamicArray<Pending> pending;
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

struct PropertyTextureLookupResult {
    DeviceTextureBinding binding;
    int32_t status = PropertyLookupStatus::Default;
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
    // The binding of a texture request of a dimension (1 accepts any): a device built-in slot (2),
    // a sheet's texture (1), a sheet entry's default built-in (2) or the default texture of the
    // dimension (4), in the order of LookupTextureValue.
    PropertyTextureLookupResult FindTexture(ShaderPropertyId id, int32_t dimension) const;
    // A buffer value; status 0 when no sheet holds the id.
    PropertyLookupResult FindBuffer(ShaderPropertyId id) const;

private:
    PropertyLookupResult FindIn(int32_t kind, ShaderPropertyId id) const;

    const PropertySheet* sheetList[MaxSheets] = {};
    int32_t sheetCount = 0;
    const BuiltinValueBlock* builtins;
};

namespace TextureBinding {
// Stores the texture id and dimension into the entry's binding; reports (mode 1) a dimension
// that differs from the one the property expects (the texture is bound all the same); then
// stores the binding word.
void Set(PropertyTextureEntry& binding, uint32_t textureId, int32_t dimension, uint32_t bindingWord,
         ShaderPropertyId id);
// The device binding of a texture entry: its texture id, its binding word and its dimension.
// Inline: every planned bind computes one per texture.
inline DeviceTextureBinding Compute(const PropertyTextureEntry& entry)
{
    return DeviceTextureBinding{entry.textureId, entry.bindingWord, static_cast<uint32_t>(entry.dimension)};
}
}  // namespace TextureBinding
