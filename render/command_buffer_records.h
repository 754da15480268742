#pragma once
// The records of a command buffer's stream. Each record is a 32-bit CommandType word and then
// one payload below, both starting on 4-byte boundaries. Payloads are packed to 4 bytes and
// moved in and out of the stream with memcpy (ReadPayload, WritePayload), so no field is read
// through a cast pointer. Prepared fields, written as zero when recording and filled by the
// preparation pass, hold pointers and are 8 bytes wide, which makes these payloads longer than
// the 32-bit word layout they come from; the sizes are checked one by one below. Nothing stores
// the stream outside the process.

#include <cstdint>
#include <cstring>

#include "graphics/shaders/shader_property_id.h"

class MaterialSharedData;
class RenderTexture;
class Shader;
struct RenderSurface;

enum class CommandType : uint32_t {
    DrawRenderer = 0,
    DrawMesh = 1,
    DrawProcedural = 2,
    DrawProceduralIndirect = 3,
    DrawMeshInstanced = 4,
    SetRenderTarget = 5,
    SetRenderTargets = 6,
    Blit = 7,
    ClearRenderTarget = 8,
    GetTemporaryTarget = 9,
    ReleaseTemporaryTarget = 10,
    SetGlobalFloat = 11,
    SetGlobalVector = 12,
    SetGlobalMatrix = 13,
    SetGlobalTexture = 14,
    SetGlobalBuffer = 15,
    SetGlobalFloatArray = 16,
    SetGlobalVectorArray = 17,
    SetGlobalMatrixArray = 18,
    SetTargetSamplingMode = 19,
    DeviceCallbackEvent = 20,
};
// The number of command types; what a report names as the type before the first record.
constexpr uint32_t CommandTypeCount = 21;

// A render target as the recording operations take it: kind 1 the target active when the
// command runs; 2..15 the camera's built-in slot (2 its target texture, empty meaning the back
// buffer); -1 (global textures) the object of the instance id; any other kind the temporary of
// the name id when that is not -1, else the object of the instance id.
struct RenderTargetIdentifier {
    int32_t kind = TextureObject;
    ShaderPropertyId nameId = NoShaderPropertyId;
    int32_t instanceId = 0;

    static constexpr int32_t ActiveTarget = 1;
    static constexpr int32_t FirstBuiltin = 2;
    static constexpr int32_t LastBuiltin = 15;
    static constexpr int32_t CameraTarget = 2;
    static constexpr int32_t ObjectOnly = -1;
    static constexpr int32_t TextureObject = 16;
};
static_assert(sizeof(RenderTargetIdentifier) == 12);

// A word holding two 16-bit values: the first in the low half.
constexpr uint32_t PackPair16(int32_t low, int32_t high)
{
    return (uint32_t(low) & 0xFFFFu) | (uint32_t(high) << 16);
}
constexpr int32_t PairLow(uint32_t pair) { return int16_t(pair & 0xFFFFu); }
constexpr int32_t PairHigh(uint32_t pair) { return int16_t(pair >> 16); }

#pragma pack(push, 4)

struct DrawRendererCommand {
    int32_t rendererId;
    int32_t materialId;
    uint32_t submeshAndPass;
    Shader* shader;
    MaterialSharedData* materialData;
    int32_t nodeIndex;
};
struct DrawMeshCommand {
    float matrix[16];
    int32_t meshId;
    int32_t materialId;
    uint32_t submeshAndPass;
    int32_t sheetIndex;
    Shader* shader;
    MaterialSharedData* materialData;
    int32_t nodeIndex;
};
struct DrawProceduralCommand {
    float matrix[16];
    int32_t materialId;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t sheetIndex;
    Shader* shader;
    MaterialSharedData* materialData;
};
struct DrawProceduralIndirectCommand {
    float matrix[16];
    int32_t materialId;
    int32_t shaderPass;
    int32_t topology;
    uint32_t argumentBuffer;
    int32_t argumentOffset;
    int32_t sheetIndex;
    Shader* shader;
    MaterialSharedData* materialData;
};
struct DrawMeshInstancedCommand {
    int32_t meshId;
    int32_t materialId;
    uint32_t submeshAndPass;
    int32_t sheetIndex;
    Shader* shader;
    MaterialSharedData* materialData;
    int32_t nodeIndex;
};
struct SetRenderTargetCommand {
    int32_t instanceId;
    int32_t kind;
    ShaderPropertyId nameId;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    RenderTexture* texture;
};
struct SetRenderTargetsCommand {
    int32_t colorCount;
    int32_t colorIds[8];
    int32_t colorKinds[8];
    ShaderPropertyId colorNameIds[8];
    int32_t depthId;
    int32_t depthKind;
    ShaderPropertyId depthNameId;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    RenderTexture* colorTextures[8];
    RenderTexture* depthTexture;
    // Execution scratch.
    RenderSurface* colorSurfaces[8];
    RenderSurface* depthSurface;

    // Colour instance ids 0, colour name ids -1, depth id 0, depth name id -1, scratch 0.
    void Init()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        for (ShaderPropertyId& id : colorNameIds)
            id = NoShaderPropertyId;
        depthNameId = NoShaderPropertyId;
    }
};
struct BlitCommand {
    int32_t sourceId;
    int32_t sourceKind;
    ShaderPropertyId sourceNameId;
    int32_t destinationId;
    int32_t destinationKind;
    ShaderPropertyId destinationNameId;
    int32_t materialId;
    int32_t shaderPass;  // low 16 bits, signed
    RenderTexture* source;
    RenderTexture* destination;
    Shader* shader;
    MaterialSharedData* materialData;
    uint32_t blitFlags;
};
struct ClearRenderTargetCommand {
    float color[4];
    uint32_t clearFlags;
    float depth;
    int32_t stencil;
};
struct GetTemporaryTargetCommand {
    ShaderPropertyId nameId;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t depthClass;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
    int32_t reserved;
};
struct ReleaseTemporaryTargetCommand {
    ShaderPropertyId nameId;
};
struct SetGlobalFloatCommand {
    ShaderPropertyId nameId;
    float value;
};
struct SetGlobalVectorCommand {
    ShaderPropertyId nameId;
    float value[4];
};
struct SetGlobalMatrixCommand {
    ShaderPropertyId nameId;
    float value[16];
};
struct SetGlobalTextureCommand {
    ShaderPropertyId nameId;
    int32_t instanceId;
    int32_t kind;
    ShaderPropertyId targetNameId;
    RenderTexture* texture;
};
struct SetGlobalBufferCommand {
    ShaderPropertyId nameId;
    uint32_t buffer;
};
// Commands 16 to 18: this header, then count elements of 4, 16 or 64 bytes.
struct SetGlobalArrayHeader {
    ShaderPropertyId nameId;
    uint32_t count;
};
struct SetTargetSamplingModeCommand {
    int32_t instanceId;
    int32_t kind;
    ShaderPropertyId nameId;
    int32_t samplingMode;
    RenderTexture* texture;
};
struct DeviceCallbackEventCommand {
    uint32_t firstWord;
    uint32_t secondWord;
};

#pragma pack(pop)

// Payload sizes, each word 4 bytes and each prepared pointer 8.
static_assert(sizeof(void*) == 8, "the payload sizes below are those of 64-bit pointers");
static_assert(sizeof(DrawRendererCommand) == 3 * 4 + 2 * 8 + 4);
static_assert(sizeof(DrawMeshCommand) == 64 + 4 * 4 + 2 * 8 + 4);
static_assert(sizeof(DrawProceduralCommand) == 64 + 6 * 4 + 2 * 8);
static_assert(sizeof(DrawProceduralIndirectCommand) == 64 + 6 * 4 + 2 * 8);
static_assert(sizeof(DrawMeshInstancedCommand) == 4 * 4 + 2 * 8 + 4);
static_assert(sizeof(SetRenderTargetCommand) == 6 * 4 + 8);
static_assert(sizeof(SetRenderTargetsCommand) == 31 * 4 + 9 * 8 + 9 * 8);
static_assert(sizeof(BlitCommand) == 8 * 4 + 4 * 8 + 4);
static_assert(sizeof(ClearRenderTargetCommand) == 28);
static_assert(sizeof(GetTemporaryTargetCommand) == 36);
static_assert(sizeof(ReleaseTemporaryTargetCommand) == 4);
static_assert(sizeof(SetGlobalFloatCommand) == 8);
static_assert(sizeof(SetGlobalVectorCommand) == 20);
static_assert(sizeof(SetGlobalMatrixCommand) == 68);
static_assert(sizeof(SetGlobalTextureCommand) == 4 * 4 + 8);
static_assert(sizeof(SetGlobalBufferCommand) == 8);
static_assert(sizeof(SetGlobalArrayHeader) == 8);
static_assert(sizeof(SetTargetSamplingModeCommand) == 4 * 4 + 8);
static_assert(sizeof(DeviceCallbackEventCommand) == 8);

// The fixed payload size of a type; commands 16 to 18 give their header's size (the elements
// follow it). 0 for a type above 20.
constexpr uint32_t CommandPayloadSize(uint32_t type)
{
    constexpr uint32_t sizes[CommandTypeCount] = {
        sizeof(DrawRendererCommand),          sizeof(DrawMeshCommand),
        sizeof(DrawProceduralCommand),        sizeof(DrawProceduralIndirectCommand),
        sizeof(DrawMeshInstancedCommand),     sizeof(SetRenderTargetCommand),
        sizeof(SetRenderTargetsCommand),      sizeof(BlitCommand),
        sizeof(ClearRenderTargetCommand),     sizeof(GetTemporaryTargetCommand),
        sizeof(ReleaseTemporaryTargetCommand), sizeof(SetGlobalFloatCommand),
        sizeof(SetGlobalVectorCommand),       sizeof(SetGlobalMatrixCommand),
        sizeof(SetGlobalTextureCommand),      sizeof(SetGlobalBufferCommand),
        sizeof(SetGlobalArrayHeader),         sizeof(SetGlobalArrayHeader),
        sizeof(SetGlobalArrayHeader),         sizeof(SetTargetSamplingModeCommand),
        sizeof(DeviceCallbackEventCommand),
    };
    return type < CommandTypeCount ? sizes[type] : 0;
}

// The element size of an array command's values; 0 for other types.
constexpr uint32_t CommandArrayElementSize(uint32_t type)
{
    return type == uint32_t(CommandType::SetGlobalFloatArray)    ? 4
           : type == uint32_t(CommandType::SetGlobalVectorArray) ? 16
           : type == uint32_t(CommandType::SetGlobalMatrixArray) ? 64
                                                                 : 0;
}

template <class Payload>
Payload ReadPayload(const uint8_t* stream, uint32_t offset)
{
    Payload payload;
    std::memcpy(static_cast<void*>(&payload), stream + offset, sizeof(Payload));
    return payload;
}

template <class Payload>
void WritePayload(uint8_t* stream, uint32_t offset, const Payload& payload)
{
    std::memcpy(stream + offset, static_cast<const void*>(&payload), sizeof(Payload));
}
