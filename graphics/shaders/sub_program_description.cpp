/*
 * Holds the copying, comparing and filling of a compiled variant's record, plus the rules for
 * which vertex channel may feed which program input. Copying is written out by hand so that the
 * two dynamic arrays go through a resize and a byte copy, while the vectors copy themselves. The
 * adders append one record per call, and their order matters: once AddConstantBuffer has run,
 * later vector and matrix parameters land in the newest buffer. Channel bindings are filtered and
 * merged in ChannelBindingSet::Add, which also keeps the mask of sources seen.
 */
#include "graphics/shaders/sub_program_description.h"

#include <cstdio>
#include <cstring>

#include "graphics/shaders/shader_error_list.h"

namespace {

// Elements are copied as raw bytes, so T must be trivially copyable; the uses here are uint16_t
// and uint8_t.
template <class T>
void CopyDynamicArray(DynamicArray<T>& destination, const DynamicArray<T>& source)
{
    // When the resize fails, no elements are copied and the caller is not told.
    if (!destination.Resize(source.Size()))
        return;
    // An empty array may have a null Data pointer, which memcpy must not be given even for zero
    // bytes.
    if (source.Size() != 0)
        std::memcpy(destination.Data(), source.Data(), size_t(source.Size()) * sizeof(T));
}

// Sizes are compared first, so memcmp reads the same number of bytes from both sides; two empty
// arrays are equal without touching their data.
template <class T>
bool SameElements(const DynamicArray<T>& a, const DynamicArray<T>& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), size_t(a.Size()) * sizeof(T)) == 0);
}

}  // namespace

// The default member initialisers run before the body, so both arrays already have their labels
// when the assignment resizes them.
SubProgramDescription::SubProgramDescription(const SubProgramDescription& other) { *this = other; }

SubProgramDescription& SubProgramDescription::operator=(const SubProgramDescription& other)
{
    // Without this check a self-assignment would memcpy an array onto itself, and overlapping
    // memcpy is undefined.
    if (&other == this)
        return *this;
    blobIndex = other.blobIndex;
    channels = other.channels;
    CopyDynamicArray(keywordIndices, other.keywordIndices);
    tier = other.tier;
    programType = other.programType;
    vectorParams = other.vectorParams;
    matrixParams = other.matrixParams;
    textureParams = other.textureParams;
    bufferParams = other.bufferParams;
    constantBuffers = other.constantBuffers;
    constantBufferBindings = other.constantBufferBindings;
    resourceParams = other.resourceParams;
    CopyDynamicArray(code, other.code);
    keywordSet = other.keywordSet;
    return *this;
}

// The parameter records compare their in-memory names too, so a record whose names are not filled
// in yet differs from the same record with names. The order of entries in each list counts as
// well.
bool SubProgramDescription::operator==(const SubProgramDescription& other) const
{
    return blobIndex == other.blobIndex && channels == other.channels &&
           SameElements(keywordIndices, other.keywordIndices) && tier == other.tier &&
           programType == other.programType && vectorParams == other.vectorParams &&
           matrixParams == other.matrixParams && textureParams == other.textureParams &&
           bufferParams == other.bufferParams && constantBuffers == other.constantBuffers &&
           constantBufferBindings == other.constantBufferBindings && resourceParams == other.resourceParams &&
           keywordSet == other.keywordSet;
}

bool ChannelBindingSet::IsValidPair(int32_t source, int32_t target)
{
    // Tested before the source, so even a source outside 0 to 7 passes here: source 9 with target
    // 12 is valid, source 9 with target 3 is not.
    if (target == -1 || (target >= 12 && target <= 27))
        return true;
    switch (source) {
    case 0: return target == 0;
    case 1: return target == 2;
    case 2: return target == 1;
    case 3: case 4: case 5: case 6: case 7: return target >= 3 && target <= 11;
    default: return false;
    }
}

void ChannelBindingSet::Add(const ChannelBinding& binding, bool validate, ShaderErrorList* errors)
{
    // Without validate the pair is taken as it comes; a refused pair changes neither the bindings
    // nor the mask.
    if (validate && !IsValidPair(binding.source, binding.target)) {
        if (errors != nullptr) {
            char message[96];
            std::snprintf(message, sizeof(message), "Vertex channel %d cannot feed program input %d", binding.source,
                          binding.target);
            errors->AddError(CoreString(message), 0, 0);
        }
        return;
    }
    if (binding.target != -1) {
        bool replaced = false;
        // A target has one feeding source, so the list is searched by target; one source may still
        // feed several targets. Adding (0, 0) and then (3, 0) without validate leaves one binding
        // with source 3 and a mask of 9, bits 0 and 3.
        for (ChannelBinding& existing : bindings) {
            if (existing.target == binding.target) {
                existing.source = binding.source;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            bindings.push_back(binding);
    }
    // Keeping five bits makes the shift count valid for any source; a source of -1 sets bit 31.
    sourceMask |= 1u << (uint32_t(binding.source) & 31);
}

void SubProgramDescription::AddVectorParam(const CoreString& name, int32_t index, int32_t arraySize, int32_t type,
                                           int32_t dimension)
{
    VectorParameterDescription parameter;
    parameter.name = name;
    parameter.index = index;
    parameter.arraySize = arraySize;
    parameter.type = type;
    // Keeps the low byte only, so values from 0 to 255 survive.
    parameter.dimension = static_cast<uint8_t>(dimension);
    (constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams).push_back(std::move(parameter));
}

void SubProgramDescription::AddMatrixParam(const CoreString& name, int32_t index, int32_t arraySize, int32_t type,
                                           int32_t rowCount)
{
    MatrixParameterDescription parameter;
    parameter.name = name;
    parameter.index = index;
    parameter.arraySize = arraySize;
    parameter.type = type;
    parameter.rowCount = static_cast<uint8_t>(rowCount);
    (constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams).push_back(std::move(parameter));
}

void SubProgramDescription::AddTextureParam(const CoreString& name, int32_t index, int32_t samplerIndex,
                                            int32_t dimension)
{
    TextureParameterDescription parameter;
    parameter.name = name;
    parameter.index = index;
    parameter.samplerIndex = samplerIndex;
    parameter.dimension = dimension;
    textureParams.push_back(std::move(parameter));
}

void SubProgramDescription::AddConstantBufferBinding(const CoreString& name, int32_t index)
{
    BufferParameterDescription binding;
    binding.name = name;
    binding.index = index;
    constantBufferBindings.push_back(std::move(binding));
}

void SubProgramDescription::AddBufferParam(const CoreString& name, int32_t index)
{
    BufferParameterDescription parameter;
    parameter.name = name;
    parameter.index = index;
    bufferParams.push_back(std::move(parameter));
}

void SubProgramDescription::AddResourceParam(const CoreString& name, int32_t index, int32_t secondIndex)
{
    ResourceParameterDescription parameter;
    parameter.name = name;
    parameter.index = index;
    parameter.secondIndex = secondIndex;
    resourceParams.push_back(std::move(parameter));
}

// Opens a new target for AddVectorParam and AddMatrixParam. Parameters meant for the description's
// own lists must be added before the first call, since no adder goes back to them.
void SubProgramDescription::AddConstantBuffer(const CoreString& name, int32_t size)
{
    ConstantBufferDescription buffer;
    buffer.name = name;
    buffer.size = size;
    constantBuffers.push_back(std::move(buffer));
}
