#pragma once
// CommandBuffer: rendering commands recorded once (by scripts, through the command-buffer
// bindings) and replayed any number of times, when a camera or a light reaches one of its
// events or at once. Recording appends typed records to one private byte stream; replay walks
// it in place in three passes:
//   Prepare       resolves object ids, reserves the buffer's render nodes in one step, builds
//                 them, holds the materials' shared data and makes the temporary targets;
//   Execute       drives the calling thread's device, saving and restoring its matrices, its
//                 targets (when changed), the global flag byte and the sampling state;
//   ApplyGlobals  applies only the global property commands.
// FinishExecution gives the temporaries back to the pool and drops the held material data.
//
// Stream (command_buffer_records.h): each record is a 32-bit CommandType word and its payload,
// both on 4-byte boundaries; fields are read and written with memcpy, never through casts.
// Prepared fields that hold pointers are 8 bytes wide; nothing stores the stream outside the
// process.
//
// Ownership and threads: a buffer is reference counted (atomically: script objects and event
// lists on the main thread, the rendering code on its thread); the last Release destroys it and
// frees it under its label. Every list and sheet inside it uses that label. Prepared fields are
// rewritten by every Prepare, so a buffer must not be replayed by two passes at once; the
// buffer has no lock.

#include <atomic>
#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/growable_buffer.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "render/command_buffer_records.h"

class BlockBumpBuffer;
class GlobalShaderProperties;
class GraphicsDevice;
class Material;
class MaterialSharedData;
class NativeObject;
class PropertySheet;
class RenderNodeQueue;
class RenderTexture;
class Renderer;
class Shader;
struct ShaderPassBoundState;

class CommandBuffer {
public:
    static constexpr uint32_t InitialCapacity = 256;
    static constexpr uint32_t GrowthStep = 8192;
    static constexpr int32_t MaxRenderTargets = 8;
    static constexpr const char* DefaultName = "Unnamed command buffer";

    // A new buffer under label holding one reference; null when memory runs out.
    static CommandBuffer* Create(MemoryLabel label);
    // A deep copy under the source's label: the stream, the counts and copies of the sheets;
    // no temporaries or held data. One reference.
    static CommandBuffer* CopyConstruct(const CommandBuffer& source);

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last destroys the buffer.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    // ---- Recording ------------------------------------------------------------------------
    // Each appends one record. Those answering bool refuse bad script input with one error and
    // record nothing; so do all of them when the stream cannot grow.
    bool DrawRenderer(const Renderer* renderer, const Material* material, int32_t submeshIndex, int32_t shaderPass);
    bool DrawMesh(const Matrix4x4f& matrix, const NativeObject* mesh, const Material* material, int32_t submeshIndex,
                  int32_t shaderPass, const PropertySheet* sheet);
    bool DrawProcedural(const Matrix4x4f& matrix, const Material* material, int32_t shaderPass, int32_t topology,
                        int32_t vertexCount, int32_t instanceCount, const PropertySheet* sheet);
    bool DrawProceduralIndirect(const Matrix4x4f& matrix, const Material* material, int32_t shaderPass,
                                int32_t topology, uint32_t argumentBuffer, int32_t argumentOffset,
                                const PropertySheet* sheet);
    // matrices holds matrixCount matrices (1..1023, what one instance sheet holds).
    bool DrawMeshInstanced(const NativeObject* mesh, int32_t submeshIndex, const Material* material,
                           int32_t shaderPass, const Matrix4x4f* matrices, int32_t matrixCount,
                           const PropertySheet* sheet);
    bool SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace,
                         int32_t depthSlice);
    // count colour targets (1..8) and one depth target.
    bool SetRenderTargets(int32_t count, const RenderTargetIdentifier* colors, const RenderTargetIdentifier& depth,
                          int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
    bool Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              const Material* material, int32_t shaderPass);
    // clearFlags: bit 0 colour, bits 1 and 2 depth and stencil. The stencil clears to 0.
    bool ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth);
    // depthBits: 0 or less no depth buffer, 1 to 16 a 16-bit one, more a wider one.
    bool GetTemporaryTarget(ShaderPropertyId nameId, int32_t width, int32_t height, int32_t depthBits,
                            int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing);
    bool ReleaseTemporaryTarget(ShaderPropertyId nameId);
    bool SetGlobalFloat(ShaderPropertyId nameId, float value);
    bool SetGlobalVector(ShaderPropertyId nameId, const float (&value)[4]);
    bool SetGlobalMatrix(ShaderPropertyId nameId, const Matrix4x4f& value);
    bool SetGlobalTexture(ShaderPropertyId nameId, const RenderTargetIdentifier& texture);
    bool SetGlobalBuffer(ShaderPropertyId nameId, uint32_t buffer);
    // values holds count elements; a negative count or one whose record would not fit the
    // stream is refused.
    bool SetGlobalFloatArray(ShaderPropertyId nameId, const float* values, int32_t count);
    bool SetGlobalVectorArray(ShaderPropertyId nameId, const float (*values)[4], int32_t count);
    bool SetGlobalMatrixArray(ShaderPropertyId nameId, const Matrix4x4f* values, int32_t count);
    bool SetTargetSamplingMode(const RenderTargetIdentifier& target, int32_t samplingMode);
    bool DeviceCallbackEvent(uint32_t firstWord, uint32_t secondWord);

    // Empties the stream and the counts and releases the sheets; temporaries and held data stay
    // until FinishExecution.
    void Clear();

    const char* GetName() const { return name.c_str(); }
    void SetName(const char* text) { name.assign(text != nullptr ? text : ""); }
    uint32_t GetSizeInBytes() const { return stream.BytesUsed(); }
    uint32_t GetNodeCommandCount() const { return nodeCommandCount; }
    bool HasGlobals() const { return hasGlobals != 0; }
    const GrowableBuffer& GetStream() const { return stream; }
    uint32_t GetSheetCount() const { return sheets.Size(); }
    uint32_t GetTemporaryCount() const { return temporaries.Size(); }
    uint32_t GetHeldMaterialDataCount() const { return heldMaterialData.Size(); }
    RenderTexture* FindTemporary(ShaderPropertyId nameId) const;

    // ---- Replay ---------------------------------------------------------------------------
    void Prepare(GlobalShaderProperties& globals, RenderNodeQueue& queue);
    // Must follow Prepare on the same queue.
    void Execute(GlobalShaderProperties& globals, RenderNodeQueue& queue);
    void ApplyGlobals(GlobalShaderProperties& globals);
    void FinishExecution();
    // Prepare, Execute and FinishExecution on a queue of its own (label 1).
    void ExecuteImmediately(GlobalShaderProperties& globals);

    // Whether the target is usable; texture starts as the prepared texture and receives the
    // resolved one (null for the back buffer). context names the use in warnings.
    bool ResolveTarget(int32_t kind, ShaderPropertyId nameId, const char* context, RenderTexture*& texture) const;

protected:
    explicit CommandBuffer(MemoryLabel label);
    virtual ~CommandBuffer();

private:
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    struct Temporary {
        ShaderPropertyId nameId;
        RenderTexture* texture;
    };
    struct ExecutionState;

    // Room for one record of the type with payloadSize bytes; null (one error) when the stream
    // cannot grow.
    uint8_t* AppendCommand(CommandType type, uint64_t payloadSize);
    template <class Payload>
    bool AppendPayload(CommandType type, const Payload& payload);
    template <class Element>
    bool AppendGlobalArray(CommandType type, ShaderPropertyId nameId, const Element* values, int32_t count);
    // The index of a copy of the sheet in the sheet list, -1 for none or when memory runs out.
    int32_t AddSheetCopy(const PropertySheet* sheet);
    int32_t AddSheet(PropertySheet* sheet);
    const PropertySheet* SheetAt(int32_t index) const;
    MaterialSharedData* HoldMaterialData(Material* material);

    // Walks the records, calling visit(type, payload offset, payload size) for each; an unknown
    // type or a record running past the stream is reported once and ends the walk.
    template <class Visitor>
    void Walk(Visitor&& visit) const;
    void ReportUnknownCommand(uint32_t type, uint32_t previousType) const;
    void ReportTruncatedCommand(uint32_t type) const;

    void PrepareCommand(CommandType type, uint32_t offset, RenderNodeQueue& queue, uint32_t& nextNode,
                        BlockBumpBuffer* allocator);
    void ExecuteCommand(CommandType type, uint32_t offset, uint32_t payloadSize, ExecutionState& state);
    void ExecuteDrawRenderer(uint32_t offset, ExecutionState& state);
    void ExecuteDrawMesh(uint32_t offset, ExecutionState& state);
    // Commands 2 and 3: their material's shader and held data, and their passes around draw.
    template <class Command>
    void PrepareMaterial(uint32_t offset);
    template <class Command, class Draw>
    void ExecuteProcedural(uint32_t offset, ExecutionState& state, Draw&& draw);
    void ExecuteDrawMeshInstanced(uint32_t offset, ExecutionState& state);
    void ExecuteSetRenderTargets(uint32_t offset, ExecutionState& state);
    void ExecuteBlit(uint32_t offset, ExecutionState& state);
    void ApplyGlobalCommand(CommandType type, uint32_t offset, uint32_t payloadSize, GlobalShaderProperties& globals,
                            GraphicsDevice* deviceTables);
    void SetGlobalTextureFromTarget(uint32_t offset, GlobalShaderProperties& globals) const;

    std::atomic<int32_t> refCount{1};
    MemoryLabel label;
    GrowableBuffer stream;
    uint32_t nodeCommandCount = 0;
    uint32_t hasGlobals = 0;
    DynamicArray<PropertySheet*> sheets;
    DynamicArray<Temporary> temporaries;
    DynamicArray<MaterialSharedData*> heldMaterialData;
    RenderTexture* builtinTargets[16] = {};
    CoreString name;
};
