#include "graphics/shaders/sub_program_description.h"

#include <cstring>

namespace {

template <class T>
void CopyDynamicArray(DynamicArray<T>& destination, const DynamicArray<T>& source)
{
    if (!destination.Resize(source.Size()))
        return;
    if (source.Size() != 0)
        std::memcpy(destination.Data(), source.Data(), size_t(source.Size()) * sizeof(T));
}

template <class T>
bool SameElements(const DynamicArray<T>& a, const DynamicArray<T>& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), size_t(a.Size()) * sizeof(T)) == 0);
}

}  // namespace

SubProgramDescription::SubProgramDescription(const SubProgramDescription& other) { *this = other; }

SubProgramDescription& SubProgramDescription::operator=(const SubProgramDescription& other)
{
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
