#pragma once
// ShaderProgramParameters: the parameters a GPU program reads, filled from the descriptions in
// its compiled blob (outside data): plain values in the global block or in constant buffers,
// textures, buffers and read-write resources. Finalize orders the value lists and sizes the
// per-draw value buffer (graphics/parameter_value_buffer.h).
//
// The value buffer keeps a record's position and its element count in 16 bits each, so an add
// refuses (one error naming the parameter) a parameter whose array passes 65535 elements or that
// would make its list pass 65535 records; the program keeps its other parameters. Sizes are
// computed in 64 bits.
//
// One thread builds a table; afterwards it is read-only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/read_write_spin_lock.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_property_id.h"

// A sorted set of the property ids a pass's programs read (built-in ids are never added). Programs
// of one pass may be created on several rendering threads at once, so every access takes the
// set's lock.
class PropertyIdSet {
public:
    PropertyIdSet() : ids(Label68) {}
    void Add(ShaderPropertyId id);
    void Merge(const ShaderPropertyId* added, uint32_t count);
    bool Contains(ShaderPropertyId id) const;
    uint32_t Size() const;

private:
    void InsertLocked(ShaderPropertyId id);

    DynamicArray<ShaderPropertyId> ids;
    mutable ReadWriteSpinLock lock;
};

// A value parameter: rows 1 for plain values, columns the component count; flag bit 0 marks a
// value stored as 64 bytes (a matrix).
struct ShaderValueParameter {
    ShaderPropertyId propertyId = NoShaderPropertyId;
    int32_t index = 0;
    int32_t arraySize = 0;  // 0 for a single value
    int32_t fourthWord = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint8_t flags = 0;
    uint8_t spare = 0;
};
static_assert(sizeof(ShaderValueParameter) == 20);

constexpr uint8_t ShaderValueFlagMatrix = 1;

struct ShaderTextureParameter {
    ShaderPropertyId propertyId = NoShaderPropertyId;
    int32_t index = 0;
    int32_t samplerIndex = 0;
    int32_t dimension = 0;  // AnyTextureDimension (1) accepts every texture
};

struct ShaderBufferParameter {
    ShaderPropertyId propertyId = NoShaderPropertyId;
    int32_t words[3] = {};
};

struct ShaderResourceParameter {
    ShaderPropertyId propertyId = NoShaderPropertyId;
    int32_t words[2] = {};
};

// One value list with its three group counts (4-byte, 16-byte and 64-byte values) and its size in
// the value buffer.
struct ShaderValueList {
    uint32_t groupCounts[3] = {};
    uint64_t byteSize = 4;
    DynamicArray<ShaderValueParameter> values{Label68};
};

// Constant buffer modes.
constexpr int32_t ConstantBufferModeFill = 0;
constexpr int32_t ConstantBufferModeSkip = 2;  // written as the single end word

struct ShaderConstantBuffer {
    ShaderPropertyId propertyId = NoShaderPropertyId;
    int32_t size = 0;
    int32_t mode = ConstantBufferModeFill;
    // The binding point the program reads the buffer at; -1 when its blob names none.
    int32_t bindPoint = -1;
    // Holds per-instance arrays: its array parameters size the instanced draws.
    uint8_t instancing = 0;
    ShaderValueList list;
};

class ShaderProgramParameters {
public:
    static constexpr uint32_t MaxRecords = 0xFFFF;  // positions and counts are 16-bit
    static constexpr uint32_t MaxArraySize = 0xFFFF;
    // What the reserve formula counts per texture and per buffer; covers the 12-byte binding and
    // the 64-bit buffer entries (a 32-bit position and a pointer-sized value).
    static constexpr uint64_t TextureReserve = 20;
    static constexpr uint64_t BufferReserve = 12;

    ShaderProgramParameters();
    ~ShaderProgramParameters();
    ShaderProgramParameters(const ShaderProgramParameters&) = delete;
    ShaderProgramParameters& operator=(const ShaderProgramParameters&) = delete;

    // Each answers false when the parameter was refused (reported) or taken by the built-in
    // bindings; idSet, when given, receives the new non-built-in id (-1 included).
    bool AddValue(std::string_view name, int32_t index, int32_t arraySize, int32_t fourthWord, int32_t columns,
                  int32_t bufferIndex, PropertyIdSet* idSet);
    bool AddVectorOrMatrix(std::string_view name, int32_t index, int32_t arraySize, int32_t fourthWord, int32_t rows,
                           int32_t columns, int32_t bufferIndex, uint8_t flags, PropertyIdSet* idSet);
    bool AddMatrix(std::string_view name, int32_t index, int32_t arraySize, int32_t fourthWord, int32_t rows,
                   int32_t columns, int32_t bufferIndex, PropertyIdSet* idSet);
    bool AddTexture(std::string_view name, int32_t index, int32_t samplerIndex, int32_t dimension,
                    PropertyIdSet* idSet);
    bool AddBuffer(std::string_view name, int32_t word0, int32_t word1, int32_t word2, PropertyIdSet* idSet);
    bool AddReadWriteResource(std::string_view name, int32_t word0, int32_t word1, PropertyIdSet* idSet);
    // A new constant buffer; answers its index, or -1 when memory runs out.
    int32_t AddConstantBuffer(std::string_view name, int32_t size, int32_t mode, bool instancing = false);
    void SetConstantBufferBindPoint(uint32_t index, int32_t bindPoint) { constantBuffers[index]->bindPoint = bindPoint; }

    // Sorts every value list by rows, then columns, then the matrix flag; counts the groups and
    // computes the total value-buffer size.
    void Finalize();

    const ShaderValueList& GetGlobals() const { return globals; }
    uint32_t ConstantBufferCount() const { return constantBuffers.Size(); }
    const ShaderConstantBuffer& GetConstantBuffer(uint32_t index) const { return *constantBuffers[index]; }
    const DynamicArray<ShaderTextureParameter>& GetTextures() const { return textures; }
    const DynamicArray<ShaderBufferParameter>& GetBuffers() const { return buffers; }
    const DynamicArray<ShaderResourceParameter>& GetResources() const { return resources; }
    const BuiltinParameterBindings& GetBuiltinBindings() const { return builtinBindings; }
    // The room WriteParameterValues reserves: every list's size, 20 per texture, 12 per buffer, 8.
    uint64_t GetTotalSize() const { return totalSize; }
    // Unique to this table as its last Finalize left it (0 before the first): what a value plan
    // made for the table is kept under, since an address may be reused by another table.
    uint64_t GetLayoutSerial() const { return layoutSerial; }

private:
    bool AddRecord(std::string_view name, const ShaderValueParameter& record, int32_t bufferIndex, PropertyIdSet* idSet);
    bool Refuse(std::string_view name, const char* why) const;

    ShaderValueList globals;
    uint64_t totalSize = 8;
    uint64_t layoutSerial = 0;
    DynamicArray<ShaderTextureParameter> textures{Label68};
    DynamicArray<ShaderConstantBuffer*> constantBuffers{Label68};
    BuiltinParameterBindings builtinBindings;
    DynamicArray<ShaderBufferParameter> buffers{Label68};
    DynamicArray<ShaderResourceParameter> resources{Label68};
};

static_assert(ShaderProgramParameters::TextureReserve >= 12 + 4 &&
                  ShaderProgramParameters::BufferReserve >= sizeof(uint32_t) + sizeof(void*),
              "the reserve per texture and per buffer covers their 64-bit entries");

// The flat copy of every value: each record's offset in components, and the component values.
struct FlatParameterLayout {
    DynamicArray<uint32_t> offsets{Label68};
    DynamicArray<float> values{Label68};
};
// The value every newly added component of a flat layout takes.
constexpr float FlatParameterDefault = 0.0f;

// Gives each value record (the global list, then each constant buffer's) its component offset,
// rows x columns x (array size, or 1 when not positive) components each, and resizes the values,
// filling only new components with the default. False when the layout passes 32 bits.
bool BuildFlatParameterLayout(FlatParameterLayout& layout, const ShaderProgramParameters& parameters);

// The suffix of array element names.
constexpr std::string_view ArrayParameterSuffix = "[0]";
// outFlag: the name (at least 4 characters) ends in the array suffix; the answer: array size
// above 1 or the flag.
bool IsArrayParameterName(const char* name, uint32_t length, int32_t arraySize, bool* outFlag);

// The words that open, nest and close a named block of program text.
constexpr std::string_view NamedBlockPrefix = "#block ";
constexpr std::string_view NamedBlockOpen = "#block";
constexpr std::string_view NamedBlockClose = "#endblock";
// Appends to result every block of the text that starts with the prefix and the name followed by
// white space and ends at its matching close word (nested blocks stay inside); rest, when given,
// receives the text outside the blocks. An unterminated block runs to the end of the text.
void ExtractNamedBlocks(std::vector<CoreString, StlAllocator<CoreString, Label66>>& result, std::string_view name,
                        std::string_view text, CoreString* rest);
