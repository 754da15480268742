#pragma once
// The stored records of one stage's compiled variants: ProgramDescription lists the
// SubProgramDescriptions of a stage; each names its program blob, its vertex channel bindings,
// the keywords it was compiled for, its tier and program type, and the parameter tables the blob
// expects. Parameter and keyword names are not stored here: each parameter carries an index into
// its pass's name table (-1: no name), and the pass fills the names in after a read and the
// indices before a write (ShaderPassDescription). The codes of types and dimensions are the
// content pipeline's; these records only carry them.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/stored_byte_value.h"

// A constant parameter (a scalar or vector of dimension components).
struct VectorParameterDescription {
    static constexpr const char* TypeName = "VectorParameter";
    static constexpr uint32_t MinimumStreamSize = 16;
    CoreString name;  // in memory only
    int32_t nameIndex = -1;
    int32_t index = 0;
    int32_t arraySize = 0;
    int32_t type = 0;
    uint8_t dimension = 0;

    bool operator==(const VectorParameterDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Int32("index", index, 4);
        visitor.Int32("arraySize", arraySize, 4);
        visitor.Value("type", type, FieldList::ValueForm<StoredSignedByte>{});
        visitor.UInt8("dimension", dimension, 1);
        visitor.Align();
    }
};

// A matrix parameter; bound with 4 columns.
struct MatrixParameterDescription {
    static constexpr const char* TypeName = "MatrixParameter";
    static constexpr uint32_t MinimumStreamSize = 16;
    CoreString name;
    int32_t nameIndex = -1;
    int32_t index = 0;
    int32_t arraySize = 0;
    int32_t type = 0;
    uint8_t rowCount = 0;

    bool operator==(const MatrixParameterDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Int32("index", index, 4);
        visitor.Int32("arraySize", arraySize, 4);
        visitor.Value("type", type, FieldList::ValueForm<StoredSignedByte>{});
        visitor.UInt8("rowCount", rowCount, 1);
        visitor.Align();
    }
};

struct TextureParameterDescription {
    static constexpr const char* TypeName = "TextureParameter";
    static constexpr uint32_t MinimumStreamSize = 16;
    CoreString name;
    int32_t nameIndex = -1;
    int32_t index = 0;
    int32_t samplerIndex = 0;
    int32_t dimension = 0;

    bool operator==(const TextureParameterDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Int32("index", index, 4);
        visitor.Int32("samplerIndex", samplerIndex, 4);
        visitor.Value("dimension", dimension, FieldList::ValueForm<StoredSignedByte>{});
        visitor.Align();
    }
};

// A buffer parameter, and the binding point of a constant buffer (matched by name).
struct BufferParameterDescription {
    static constexpr const char* TypeName = "BufferParameter";
    static constexpr uint32_t MinimumStreamSize = 8;
    CoreString name;
    int32_t nameIndex = -1;
    int32_t index = 0;

    bool operator==(const BufferParameterDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Int32("index", index, 4);
    }
};

struct ResourceParameterDescription {
    static constexpr const char* TypeName = "ResourceParameter";
    static constexpr uint32_t MinimumStreamSize = 12;
    CoreString name;
    int32_t nameIndex = -1;
    int32_t index = 0;
    int32_t secondIndex = 0;

    bool operator==(const ResourceParameterDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Int32("index", index, 4);
        visitor.Int32("secondIndex", secondIndex, 4);
    }
};

// A constant buffer's layout: its own matrix and vector parameters and its size in bytes.
struct ConstantBufferDescription {
    static constexpr const char* TypeName = "ConstantBuffer";
    static constexpr uint32_t MinimumStreamSize = 16;
    CoreString name;
    int32_t nameIndex = -1;
    std::vector<MatrixParameterDescription> matrixParams;
    std::vector<VectorParameterDescription> vectorParams;
    int32_t size = 0;

    bool operator==(const ConstantBufferDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("nameIndex", nameIndex, 4);
        visitor.Sequence("matrixParams", matrixParams, 0, "a constant buffer's matrix parameters");
        visitor.Sequence("vectorParams", vectorParams, 0, "a constant buffer's vector parameters");
        visitor.Int32("size", size, 4);
    }
};

// Vertex channel source feeds input target (12 to 27 name input slots); -1 is none.
struct ChannelBinding {
    static constexpr const char* TypeName = "ChannelBinding";
    static constexpr uint32_t MinimumStreamSize = 2;
    int32_t source = -1;
    int32_t target = -1;

    bool operator==(const ChannelBinding&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("source", source, FieldList::ValueForm<StoredSignedByte>{});
        visitor.Value("target", target, FieldList::ValueForm<StoredSignedByte>{});
    }
};

class ShaderErrorList;

struct ChannelBindingSet {
    static constexpr const char* TypeName = "ChannelBindingSet";
    static constexpr uint32_t MinimumStreamSize = 8;
    std::vector<ChannelBinding> bindings;
    uint32_t sourceMask = 0;

    // A binding to a target already bound replaces that binding's source; target -1 binds
    // nothing; either way the source's bit joins sourceMask. With validate, a pair that no
    // channel may feed is added to errors (when given) instead.
    void Add(const ChannelBinding& binding, bool validate, ShaderErrorList* errors);
    // Whether the source may feed the target: -1 and 12 to 27 take any source; else source 0
    // feeds 0, 1 feeds 2, 2 feeds 1, and 3 to 7 feed 3 to 11.
    static bool IsValidPair(int32_t source, int32_t target);

    bool operator==(const ChannelBindingSet&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("bindings", bindings, 0, "a sub-program's channel bindings");
        visitor.Align();
        visitor.UInt32("sourceMask", sourceMask, 4);
    }
};

// One keyword of a sub-program as an index into its pass's name table.
struct KeywordIndexRecord {
    static constexpr const char* TypeName = "KeywordIndex";
    static constexpr uint32_t MinimumStreamSize = 2;
    uint16_t& index;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt16("index", index);
    }
};

struct SubProgramDescription {
    static constexpr const char* TypeName = "SubProgramDescription";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t NoBlob = 0xFFFFFFFFu;
    static constexpr int32_t AnyTier = 3;
    // The blob index, the bindings and mask, the keyword count, the two bytes aligned, the seven
    // array counts.
    static constexpr uint32_t MinimumStreamSize = 4 + 8 + 4 + 4 + 7 * 4;

    uint32_t blobIndex = NoBlob;
    ChannelBindingSet channels;
    DynamicArray<uint16_t> keywordIndices{Label20};
    int32_t tier = AnyTier;
    int32_t programType = 0;
    std::vector<VectorParameterDescription> vectorParams;
    std::vector<MatrixParameterDescription> matrixParams;
    std::vector<TextureParameterDescription> textureParams;
    std::vector<BufferParameterDescription> bufferParams;
    std::vector<ConstantBufferDescription> constantBuffers;
    std::vector<BufferParameterDescription> constantBufferBindings;
    std::vector<ResourceParameterDescription> resourceParams;
    // Not stored: the device code when parsed from a blob, and the keywords as global keyword
    // indices, which the pass rebuilds from keywordIndices after a read and turns into them
    // before a write.
    DynamicArray<uint8_t> code{Label68};
    ShaderKeywordSet keywordSet;

    // The adders of a parsed blob: each record with nameIndex -1. Vector and matrix parameters go
    // to the last constant buffer when there is one, else to the description's own lists.
    void AddVectorParam(const CoreString& name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension);
    void AddMatrixParam(const CoreString& name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const CoreString& name, int32_t index, int32_t samplerIndex, int32_t dimension);
    void AddConstantBufferBinding(const CoreString& name, int32_t index);
    void AddBufferParam(const CoreString& name, int32_t index);
    void AddResourceParam(const CoreString& name, int32_t index, int32_t secondIndex);
    void AddConstantBuffer(const CoreString& name, int32_t size);

    SubProgramDescription() = default;
    SubProgramDescription(const SubProgramDescription& other);
    SubProgramDescription& operator=(const SubProgramDescription& other);
    SubProgramDescription(SubProgramDescription&&) noexcept = default;
    SubProgramDescription& operator=(SubProgramDescription&&) noexcept = default;
    // Every field but the code.
    bool operator==(const SubProgramDescription& other) const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("blobIndex", blobIndex, 4);
        visitor.Record("channels", channels);
        visitor.Sequence("keywordIndices", FieldList::ElementsAs<KeywordIndexRecord>(keywordIndices), 0,
                         "a sub-program's keyword indices");
        visitor.Value("tier", tier, FieldList::ValueForm<StoredSignedByte>{});
        visitor.Value("programType", programType, FieldList::ValueForm<StoredSignedByte>{});
        visitor.Align();
        visitor.Sequence("vectorParams", vectorParams, 0, "a sub-program's vector parameters");
        visitor.Sequence("matrixParams", matrixParams, 0, "a sub-program's matrix parameters");
        visitor.Sequence("textureParams", textureParams, 0, "a sub-program's texture parameters");
        visitor.Sequence("bufferParams", bufferParams, 0, "a sub-program's buffer parameters");
        visitor.Sequence("constantBuffers", constantBuffers, 0, "a sub-program's constant buffers");
        visitor.Sequence("constantBufferBindings", constantBufferBindings, 0, "a sub-program's constant buffer bindings");
        visitor.Sequence("resourceParams", resourceParams, 0, "a sub-program's resource parameters");
    }
};

struct ProgramDescription {
    static constexpr const char* TypeName = "ProgramDescription";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::vector<SubProgramDescription> subPrograms;

    bool operator==(const ProgramDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("subPrograms", subPrograms, 0, "a program's sub-programs");
    }
};
