#pragma once
// The stored records of a compute shader: one ComputeShaderVariant per device kind (and level),
// each holding its compiled kernels, what every kernel binds and the layout of the constant
// buffers that feed them. The records list their fields once (core/transfer/field_list.h), so
// every transfer context visits them in the same order; they hold no object references.
//
// Names are ShaderPropertyIds in memory and property names in streams (SerializedPropertyName).
// Every list reads to exactly the stored count: new elements start from the record's defaults
// (names -1), surplus ones go. The thread-group size is stored as a count and that many words;
// a read keeps at most three of them, and the ones it does not read keep their values.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "graphics/shaders/serialized_property_name.h"
#include "graphics/shaders/shader_property_id.h"

// The per-slot pair a device may read beside a buffer or an output; the asset only copies it.
struct ComputeBindingExtra {
    static constexpr const char* TypeName = "ComputeBindingExtra";
    static constexpr uint32_t MinimumStreamSize = 8;
    int32_t value = 0;
    int32_t offset = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("value", value);
        visitor.Int32("offset", offset);
    }
    bool operator==(const ComputeBindingExtra&) const = default;
};

struct ComputeResourceBinding {
    static constexpr const char* TypeName = "ComputeResourceBinding";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + ComputeBindingExtra::MinimumStreamSize;
    ShaderPropertyId name = NoShaderPropertyId;
    // A second property name the device may use.
    ShaderPropertyId secondName = NoShaderPropertyId;
    int32_t bindPoint = 0;
    ComputeBindingExtra extra;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("name", name, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Value("secondName", secondName, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Int32("bindPoint", bindPoint);
        visitor.Record("extra", extra);
    }
    bool operator==(const ComputeResourceBinding&) const = default;
};

struct ComputeSamplerBinding {
    static constexpr const char* TypeName = "ComputeSamplerBinding";
    static constexpr uint32_t MinimumStreamSize = 8;
    // The sampler's code as the device numbers it.
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("sampler", sampler);
        visitor.Int32("bindPoint", bindPoint);
    }
    // What the device receives: (sampler << 16) | bindPoint.
    uint32_t Word() const { return (uint32_t(sampler) << 16) | uint32_t(bindPoint); }
    bool operator==(const ComputeSamplerBinding&) const = default;
};

struct ComputeConstantParam {
    static constexpr const char* TypeName = "ComputeConstantParam";
    static constexpr uint32_t MinimumStreamSize = 4 + 5 * 4;
    ShaderPropertyId name = NoShaderPropertyId;
    // The value's type in the device's numbering; handed on, never read here.
    int32_t type = 0;
    // Bytes from the start of the constant buffer (or, for a value a device keeps outside the
    // constant buffers, whatever place the device gives it).
    int32_t offset = 0;
    // Elements of an array value; 0 or less for a single value.
    int32_t arraySize = 0;
    // 1 for a scalar or a vector, more for a matrix.
    int32_t rowCount = 0;
    // A vector's components; a matrix's 16-byte columns.
    int32_t columnCount = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("name", name, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Int32("type", type);
        visitor.Int32("offset", offset);
        visitor.Int32("arraySize", arraySize);
        visitor.Int32("rowCount", rowCount);
        visitor.Int32("columnCount", columnCount);
    }
    // The bytes the value takes in its constant buffer, in 64 bits (stored counts are not
    // bounded): arrays take 16 bytes per element, a vector 4 per component, a matrix 16 per
    // column of each element.
    int64_t ByteSize() const;
    bool operator==(const ComputeConstantParam&) const = default;
};

struct ComputeConstantBuffer {
    static constexpr const char* TypeName = "ComputeConstantBuffer";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4;
    ShaderPropertyId name = NoShaderPropertyId;
    int32_t byteSize = 0;
    std::vector<ComputeConstantParam> parameters;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("name", name, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Int32("byteSize", byteSize);
        visitor.RecordArray("parameters", parameters, "the parameters of a compute constant buffer");
    }
    bool operator==(const ComputeConstantBuffer&) const = default;
};

// A kernel's thread-group size: x, y, z.
struct ComputeThreadGroupSize {
    uint32_t values[3] = {};
    bool operator==(const ComputeThreadGroupSize&) const = default;
};

// The stored form of ComputeThreadGroupSize: a fixed-array field holding a u32 count and that
// many unsigned words. Written as count 3 and x, y, z; read keeping at most three values.
struct ThreadGroupSizeArray {
    using Type = ComputeThreadGroupSize;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static constexpr const char* FixedArrayType = "staticvector";
    static const char* TypeName() { return FixedArrayType; }

    // The element form: an unsigned 32-bit integer node.
    struct Word : Int32Value {
        static const char* TypeName() { return CommonString::UInt32; }
        template <class Builder, class T>
        static void TransferFieldTree(Builder& builder, T& value, const char* name, uint32_t metaFlags)
        {
            builder.BeginField(name, CommonString::UInt32, &value, metaFlags);
            builder.SetByteSize(4);
            builder.EndField();
        }
    };

    template <class Builder>
    static void TransferFieldTree(Builder& builder, ComputeThreadGroupSize& size, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, FixedArrayType, &size, metaFlags);
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &size, 0);
        Word::TransferFieldTree(builder, size.values[0], TransferName::ElementField, 0);
        builder.EndFieldVariableSize();
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, ComputeThreadGroupSize& size)
    {
        ReadWords<false>(reader, size);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, ComputeThreadGroupSize& size)
    {
        ReadWords<true>(reader, size);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const ComputeThreadGroupSize& size)
    {
        writer.Write32(3);
        for (const uint32_t value : size.values)
            writer.Write32(value);
    }
    // Inside the open fixed-array field: its array node, whose first three elements are read.
    template <class ByName>
    static void ReadFound(ByName& context, ComputeThreadGroupSize& size)
    {
        std::vector<uint32_t> stored;
        ValueTransferDetail::ReadSequenceByName<Word>(context, stored, "a thread-group size");
        for (size_t index = 0; index < stored.size() && index < 3; ++index)
            size.values[index] = stored[index];
    }

private:
    template <bool Swapped, class Reader>
    static void ReadWords(Reader& reader, ComputeThreadGroupSize& size)
    {
        uint32_t count = 0;
        if constexpr (Swapped)
            reader.ReadSwapped32(count);
        else
            reader.Read32(count);
        const uint32_t kept = count < 3 ? count : 3;
        if (!ValueTransferDetail::StoredCountFits(reader, kept, 4, "a thread-group size"))
            return;
        for (uint32_t index = 0; index < kept; ++index) {
            if constexpr (Swapped)
                reader.ReadSwapped32(size.values[index]);
            else
                reader.Read32(size.values[index]);
        }
    }
};

// The compiled program bytes of a kernel (Label68), copied whole with the kernel.
class ComputeKernelCode : public DynamicArray<uint8_t> {
public:
    ComputeKernelCode() : DynamicArray<uint8_t>(MemoryLabel::Label68) {}
    ComputeKernelCode(const ComputeKernelCode& other) : ComputeKernelCode() { Assign(other); }
    ComputeKernelCode& operator=(const ComputeKernelCode& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ComputeKernelCode(ComputeKernelCode&&) noexcept = default;
    ComputeKernelCode& operator=(ComputeKernelCode&&) noexcept = default;
    ComputeKernelCode& operator=(DynamicArray<uint8_t>&& other) noexcept
    {
        DynamicArray<uint8_t>::operator=(std::move(other));
        return *this;
    }
    // Replaces the bytes; false, with the bytes unchanged, when memory runs out.
    bool Assign(const void* bytes, uint32_t count);
    bool operator==(const ComputeKernelCode& other) const
    {
        return Size() == other.Size() && (Size() == 0 || std::memcmp(Data(), other.Data(), Size()) == 0);
    }

private:
    void Assign(const ComputeKernelCode& other) { Assign(other.Data(), other.Size()); }
};

struct ComputeKernel {
    static constexpr const char* TypeName = "ComputeShaderKernel";
    static constexpr uint32_t MinimumStreamSize = 4 + 5 * 4 + 4 + 4;
    ShaderPropertyId kernelName = NoShaderPropertyId;
    // Each names one of the variant's constant buffers; bindPoint is its slot for this kernel.
    std::vector<ComputeResourceBinding> constantBufferBindings;
    std::vector<ComputeResourceBinding> textureBindings;
    std::vector<ComputeSamplerBinding> samplerBindings;
    std::vector<ComputeResourceBinding> inputBufferBindings;
    // Each slot takes a buffer or a texture.
    std::vector<ComputeResourceBinding> outputBindings;
    ComputeKernelCode code;
    ComputeThreadGroupSize threadGroupSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("kernelName", kernelName, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.RecordArray("constantBufferBindings", constantBufferBindings, "the constant buffers of a kernel");
        visitor.RecordArray("textureBindings", textureBindings, "the textures of a kernel");
        visitor.RecordArray("samplerBindings", samplerBindings, "the samplers of a kernel");
        visitor.RecordArray("inputBufferBindings", inputBufferBindings, "the input buffers of a kernel");
        visitor.RecordArray("outputBindings", outputBindings, "the outputs of a kernel");
        visitor.ByteArray("code", code, "the code of a kernel");
        visitor.Value("threadGroupSize", threadGroupSize, FieldList::ValueForm<ThreadGroupSizeArray>{});
    }
    bool operator==(const ComputeKernel&) const = default;
};

struct ComputeShaderVariant {
    static constexpr const char* TypeName = "ComputeShaderVariant";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + 4 + 4;
    // The device kind it was built for; kinds 8, 11 and 17 are chosen together with level.
    int32_t rendererKind = 0;
    int32_t level = 0;
    std::vector<ComputeKernel> kernels;
    // In the order the device expects them; kernels name them.
    std::vector<ComputeConstantBuffer> constantBuffers;
    // Handed to the device with every kernel it sets up.
    uint8_t deviceFlag = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("rendererKind", rendererKind);
        visitor.Int32("level", level);
        visitor.RecordArray("kernels", kernels, "the kernels of a compute shader variant");
        visitor.RecordArray("constantBuffers", constantBuffers, "the constant buffers of a compute shader variant");
        visitor.Bool("deviceFlag", deviceFlag);
        visitor.Align();
    }
    bool operator==(const ComputeShaderVariant&) const = default;
};
