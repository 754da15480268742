/*
 * Records rendering commands into one byte stream and replays them on the graphics device.
 * Recording appends a type word and a payload that names objects by instance id. Prepare walks the
 * stream, turns the ids into pointers, builds render nodes, takes temporary targets and writes the
 * results back into the payloads; Execute walks it again and draws. Both need the same node queue,
 * because payloads hold node indices. FinishExecution comes last and gives back the temporaries
 * and material data, so another Execute needs another Prepare. ApplyGlobals is a separate walk
 * that sets only global properties.
 */
#include "render/command_buffer.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/block_bump_buffer.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/draw_procedural.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "objects/object_ref.h"
#include "render/batched_node_draw.h"
#include "render/effects/blit.h"
#include "render/camera/camera.h"
#include "graphics/device_matrix_scope.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"
#include "render/camera/renderable_registry.h"
#include "render/renderers/renderer.h"

static_assert(ShaderPassStageCount == ShaderStageCount, "a pass has one program table per instancing stage");

namespace {

// The report modes of replay: errors of a command and warnings of an unresolvable target.
constexpr uint32_t CommandErrorMode = 0x100;
constexpr uint32_t CommandWarningMode = ReportMode::Warning;
// As a pass argument, draws the shader's passes one after another from 0; DrawPasses refuses other
// negative values.
constexpr int32_t AllPasses = -1;
constexpr float ScaleTolerance = 1e-5f;
// The transform type procedural draws set: uniform scale.
constexpr int32_t ProceduralTransformType = 1;
// Transform type bits: 1 uniform scale, 2 non-uniform scale, 4 mirrored.
constexpr int32_t TransformUniformScale = 1;
constexpr int32_t TransformNonUniformScale = 2;
constexpr int32_t TransformMirrored = 4;

// A requested side below 1 divides the reference side by its magnitude (0 counts as 1).
int32_t TemporarySide(int32_t requested, int32_t reference)
{
    // A positive request is taken as it is. A request of -2 against a reference of 1920 gives 1920
    // / 2 = 960.
    if (requested >= 1)
        return requested;
    // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart in 32 bits.
    const int64_t divisor = requested == 0 ? 1 : -int64_t(requested);
    const int64_t side = int64_t(reference) / divisor;
    // Never below 1: a request of -4096 against 1080 divides to 0, and a reference of 0 does the
    // same, yet a texture needs at least one pixel.
    return side < 1 ? 1 : int32_t(side);
}

// Context texts of ResolveTarget.
constexpr const char* ContextSetTarget = "set render target";
constexpr const char* ContextSetTargetsColor = "set render targets (colour)";
constexpr const char* ContextSetTargetsDepth = "set render targets (depth)";
constexpr const char* ContextBlitSource = "blit source";
constexpr const char* ContextBlitDestination = "blit destination";
constexpr const char* ContextGlobalTexture = "set global texture";
constexpr const char* ContextTemporary = "temporary target";
constexpr const char* ContextSamplingMode = "set sampling mode";

// Keeps just the tag bits of an id, which tell a built-in vector or matrix from a plain property;
// ApplyGlobalCommand compares them with ShaderPropertyTag values.
uint32_t Tag(ShaderPropertyId id) { return uint32_t(id) & ShaderPropertyTag::Mask; }

// Builds the transform type from the scale class and the sign of the upper 3x3 determinant. The
// mirrored bit is independent of the scale bits, so a mirrored non-uniform scale gives 2 | 4 = 6.
int32_t TransformTypeOf(const Matrix4x4f& matrix)
{
    int32_t type = 0;
    switch (matrix.ClassifyScale(ScaleTolerance)) {
    case ScaleClass::NoScale: break;
    case ScaleClass::UniformScale: type = TransformUniformScale; break;
    case ScaleClass::NonUniformScale: type = TransformNonUniformScale; break;
    }
    const float a = matrix.Get(0, 0), b = matrix.Get(0, 1), c = matrix.Get(0, 2);
    const float d = matrix.Get(1, 0), e = matrix.Get(1, 1), f = matrix.Get(1, 2);
    const float g = matrix.Get(2, 0), h = matrix.Get(2, 1), i = matrix.Get(2, 2);
    // Expansion along the first row. A diagonal of -2, 2, 2 gives -2 * (2 * 2) = -8, so the matrix
    // counts as mirrored; two negative axes cancel out and do not.
    const float determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (determinant < 0.0f)
        type |= TransformMirrored;
    return type;
}

bool IsMesh(const NativeObject* object) { return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord); }

// DrawMesh records the id of a plain NativeObject, so the type is tested before the cast. An id
// that names no object, or an object of another type, gives null and the draw is dropped in
// PrepareCommand.
Mesh* ResolveMesh(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return IsMesh(object) ? static_cast<Mesh*>(object) : nullptr;
}

// The node of a mesh command: the mesh's lost or dirty device buffers uploaded again, then a mesh
// draw record from the allocator holding the mesh's blocks until the node's clean-up. False when
// the allocator has no room (the node is then made inert).
bool PrepareMeshNode(Mesh& mesh, RenderNode& node, BlockBumpBuffer& allocator)
{
    // Called before the flags are read, so a dirty flag raised by this call is still seen by the
    // test below.
    mesh.CheckGpuBuffersLost();
    if ((mesh.GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) != 0)
        mesh.UploadGpuBuffers();
    void* memory = allocator.Bump(sizeof(MeshRenderData));
    if (memory == nullptr)
        return false;
    // Constructed in the allocator's memory, so there is no separate free for the record; what it
    // holds is let go through the node's cleanup function.
    auto* record = new (memory) MeshRenderData();
    record->Init(mesh, nullptr, 0);
    node.meshDrawRecord = record;
    // Set only once the record is built: a node that failed above carries no cleanup that would
    // look for a record.
    node.cleanup = &MeshRenderData::ReleaseNode;
    return true;
}

// Null both for an id without an object and for an object that is not a renderer; the cast is
// valid only after the type test.
Renderer* ResolveRenderer(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Renderer::typeRecord) ? static_cast<Renderer*>(object) : nullptr;
}

int32_t InstanceIdOf(const NativeObject* object) { return NativeObject::InstanceIdOrZero(object); }

// A null texture writes id 0 and dimension 0, so the property is cleared and does not keep its
// former texture.
void SetGlobalTextureValue(GlobalShaderProperties& globals, ShaderPropertyId nameId, const RenderTexture* texture)
{
    if (texture != nullptr)
        globals.sheet.SetTexture(nameId, texture->GetTextureId(), texture->dimension);
    else
        globals.sheet.SetTexture(nameId, 0, 0);
}

}  // namespace

// The state one Execute carries through its walk.
struct CommandBuffer::ExecutionState {
    // References, not copies: the state lives on the stack of Execute and must not outlast that
    // call.
    GraphicsDevice& device;
    GlobalShaderProperties& globals;
    RenderNodeQueue& queue;
    // Raised by the commands that switch or may switch render targets; Execute puts the saved
    // targets back only when it is set.
    bool targetsChanged = false;
    RenderTexture* sampledTexture = nullptr;
    int32_t sampledFilterMode = 0;
};

// ======== Life ========

CommandBuffer::CommandBuffer(MemoryLabel bufferLabel)
    : label(bufferLabel), stream(bufferLabel, InitialCapacity, GrowthStep), sheets(bufferLabel),
      temporaries(bufferLabel), heldMaterialData(bufferLabel), name(DefaultName)
{
}

// FinishExecution is needed besides Clear, because a buffer can be destroyed after Prepare while
// it still holds pool textures and material references.
CommandBuffer::~CommandBuffer()
{
    Clear();
    FinishExecution();
}

// Memory comes from MemAlloc under the buffer's label and the object is constructed in place;
// Release is the matching end, with a destructor call and MemFree under the same label. Null when
// the allocation gives none.
CommandBuffer* CommandBuffer::Create(MemoryLabel bufferLabel)
{
    void* storage = MemAlloc(sizeof(CommandBuffer), alignof(CommandBuffer), bufferLabel, 0);
    return storage != nullptr ? new (storage) CommandBuffer(bufferLabel) : nullptr;
}

// Copies what was recorded (stream, counts, name, sheets) and leaves out what a Prepare gathered:
// the temporaries and the held material data stay with the source.
CommandBuffer* CommandBuffer::CopyConstruct(const CommandBuffer& source)
{
    void* storage = MemAlloc(sizeof(CommandBuffer), alignof(CommandBuffer), source.label, 0);
    if (storage == nullptr)
        return nullptr;
    auto* copy = new (storage) CommandBuffer(source.label);
    // The constructor has already built an empty stream here. It is destroyed before the copy is
    // constructed in its place, or its storage would be lost.
    copy->stream.~GrowableBuffer();
    new (&copy->stream) GrowableBuffer(source.stream);
    // Has to travel with the stream: Prepare reserves this many nodes and the copied draw commands
    // take one each.
    copy->nodeCommandCount = source.nodeCommandCount;
    copy->hasGlobals = source.hasGlobals;
    copy->name = source.name;
    // Commands refer to sheets by index: a sheet that cannot be copied keeps its place empty.
    for (const PropertySheet* sheet : source.sheets)
        copy->sheets.PushBack(sheet != nullptr ? PropertySheet::CopyConstruct(source.label, *sheet) : nullptr);
    return copy;
}

// Drops one reference; the call that drops the last one destroys the buffer, so the caller must
// not touch it afterwards.
void CommandBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the destructor
    // runs.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label is a member and MemFree needs it after the destructor
    // has run.
    const MemoryLabel bufferLabel = label;
    this->~CommandBuffer();
    MemFree(this, bufferLabel);
}

// Empties the recording only. Temporaries and held material data belong to an execution and stay
// until FinishExecution.
void CommandBuffer::Clear()
{
    // The stream has no rewind: a fresh one of the first capacity takes its place.
    stream.~GrowableBuffer();
    // The node count and the globals flag describe the stream's contents, so both go back to 0
    // together with it.
    new (&stream) GrowableBuffer(label, InitialCapacity, GrowthStep);
    nodeCommandCount = 0;
    hasGlobals = 0;
    for (PropertySheet* sheet : sheets)
        if (sheet != nullptr)
            sheet->Release();
    // Sheet indices start again at 0 from here, which is valid only because the commands that used
    // the old ones are gone too.
    sheets.ClearAndFree();
}

// ======== Recording ========

uint8_t* CommandBuffer::AppendCommand(CommandType type, uint64_t payloadSize)
{
    // The stream holds at most 4 GB: a record that would pass it is refused before the stream
    // is asked to grow.
    const uint64_t recordSize = sizeof(uint32_t) + payloadSize;
    // Start of the record after rounding up to 4 bytes: with 5 bytes used, (5 + 3) & ~3 = 8. The
    // padding counts towards the limit, and the 64-bit arithmetic keeps the sum from wrapping.
    const uint64_t start = (uint64_t(stream.BytesUsed()) + 3) & ~uint64_t(3);
    if (start + recordSize > UINT32_MAX) {
        ReportAt(FormatString("Command buffer '%s': a command of %llu bytes does not fit the stream", name.c_str(),
                              static_cast<unsigned long long>(recordSize))
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    // The cast to 32 bits loses nothing after the check above. The alignment of 4 has to match the
    // step Walk makes from record to record.
    auto* record = static_cast<uint8_t*>(stream.AppendRecord(uint32_t(recordSize), 4));
    if (record == nullptr) {
        ReportAt(FormatString("Command buffer '%s': the stream cannot grow", name.c_str()).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    const auto word = uint32_t(type);
    std::memcpy(record, &word, sizeof(word));
    // The caller gets the place right after the type word and must fill the whole payload, since
    // the record already counts as part of the stream. Records are aligned to 4 bytes only, so a
    // payload with pointers is copied in bytewise instead of being written through a typed
    // pointer.
    return record + sizeof(word);
}

// Copies the payload struct byte for byte, so a payload may hold only plain data: ids, numbers and
// raw pointers that own nothing. Nothing is written when the stream refuses the record.
template <class Payload>
bool CommandBuffer::AppendPayload(CommandType type, const Payload& payload)
{
    uint8_t* destination = AppendCommand(type, sizeof(Payload));
    if (destination == nullptr)
        return false;
    std::memcpy(destination, static_cast<const void*>(&payload), sizeof(Payload));
    return true;
}

// Takes over the caller's reference, also on failure, when the sheet is released here. The result
// is the sheet's position in the list, or -1 for none.
int32_t CommandBuffer::AddSheet(PropertySheet* sheet)
{
    if (sheet == nullptr)
        return -1;
    if (!sheets.PushBack(sheet)) {
        sheet->Release();
        return -1;
    }
    // The position of the sheet just added: with three sheets in the list it is 2. Commands store
    // this number, so sheets are never removed singly, only all together in Clear.
    return int32_t(sheets.Size() - 1);
}

// The recorded draw gets a sheet of its own, so the caller keeps ownership of the one passed in. A
// null sheet, or a copy that could not be made, gives -1.
int32_t CommandBuffer::AddSheetCopy(const PropertySheet* sheet)
{
    return sheet != nullptr ? AddSheet(PropertySheet::CopyConstruct(label, *sheet)) : -1;
}

// Turns a recorded index back into a sheet. -1 stands for a draw without a sheet and gives null;
// an entry inside the list can be null as well, when CopyConstruct could not copy it.
const PropertySheet* CommandBuffer::SheetAt(int32_t index) const
{
    return index >= 0 && uint32_t(index) < sheets.Size() ? sheets[uint32_t(index)] : nullptr;
}

// Stores instance ids, not pointers, so the renderer and material may be destroyed before the
// replay; the ids then resolve to null and the draw is skipped. The null pointers and the 0 at the
// end are places that Prepare fills in.
bool CommandBuffer::DrawRenderer(const Renderer* renderer, const Material* material, int32_t submeshIndex,
                                 int32_t shaderPass)
{
    const DrawRendererCommand payload{InstanceIdOf(renderer), InstanceIdOf(material),
                                      PackPair16(submeshIndex, shaderPass), nullptr, nullptr, 0};
    if (!AppendPayload(CommandType::DrawRenderer, payload))
        return false;
    // Raised only after the record is in the stream. Prepare reserves exactly this many nodes, one
    // for each DrawRenderer, DrawMesh and DrawMeshInstanced record, so the count and the records
    // must agree.
    ++nodeCommandCount;
    return true;
}

// The mesh may be any object here; whether it really is a mesh is tested during preparation. The
// matrix is stored in the payload, so the caller's may change afterwards.
bool CommandBuffer::DrawMesh(const Matrix4x4f& matrix, const NativeObject* mesh, const Material* material,
                             int32_t submeshIndex, int32_t shaderPass, const PropertySheet* sheet)
{
    DrawMeshCommand payload{};
    std::memcpy(payload.matrix, matrix.data, sizeof(payload.matrix));
    payload.meshId = InstanceIdOf(mesh);
    payload.materialId = InstanceIdOf(material);
    payload.submeshAndPass = PackPair16(submeshIndex, shaderPass);
    payload.sheetIndex = AddSheetCopy(sheet);
    // When the append fails, a sheet already added stays in the list, unused, until Clear.
    if (!AppendPayload(CommandType::DrawMesh, payload))
        return false;
    ++nodeCommandCount;
    return true;
}

// Uses no render node, so nodeCommandCount is not raised; preparation resolves only the material.
bool CommandBuffer::DrawProcedural(const Matrix4x4f& matrix, const Material* material, int32_t shaderPass,
                                   int32_t topology, int32_t vertexCount, int32_t instanceCount,
                                   const PropertySheet* sheet)
{
    DrawProceduralCommand payload{};
    std::memcpy(payload.matrix, matrix.data, sizeof(payload.matrix));
    payload.materialId = InstanceIdOf(material);
    // Kept as a full 32-bit value, unlike the mesh draws, which pack submesh and pass into 16 bits
    // each.
    payload.shaderPass = shaderPass;
    payload.topology = topology;
    payload.vertexCount = vertexCount;
    payload.instanceCount = instanceCount;
    payload.sheetIndex = AddSheetCopy(sheet);
    return AppendPayload(CommandType::DrawProcedural, payload);
}

// Records the argument buffer and an offset in place of vertex and instance counts; the draw takes
// those from the buffer. Like DrawProcedural it needs no node.
bool CommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, const Material* material, int32_t shaderPass,
                                           int32_t topology, uint32_t argumentBuffer, int32_t argumentOffset,
                                           const PropertySheet* sheet)
{
    DrawProceduralIndirectCommand payload{};
    std::memcpy(payload.matrix, matrix.data, sizeof(payload.matrix));
    payload.materialId = InstanceIdOf(material);
    payload.shaderPass = shaderPass;
    payload.topology = topology;
    payload.argumentBuffer = argumentBuffer;
    payload.argumentOffset = argumentOffset;
    payload.sheetIndex = AddSheetCopy(sheet);
    return AppendPayload(CommandType::DrawProceduralIndirect, payload);
}

// Packs the matrices and the caller's optional sheet into one new sheet at recording time, so the
// caller's matrix array is not needed after the call.
bool CommandBuffer::DrawMeshInstanced(const NativeObject* mesh, int32_t submeshIndex, const Material* material,
                                      int32_t shaderPass, const Matrix4x4f* matrices, int32_t matrixCount,
                                      const PropertySheet* sheet)
{
    // The signed test comes first, so a negative count is refused before the cast to unsigned
    // could turn it into a huge number.
    if (matrixCount < 1 || uint32_t(matrixCount) > PropertySheet::MaxArrayCount || matrices == nullptr) {
        ReportAt(FormatString("Command buffer '%s': DrawMeshInstanced takes 1 to %u matrices, not %d", name.c_str(),
                              PropertySheet::MaxArrayCount, matrixCount)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    PropertySheet* instanced = PropertySheet::Construct(label);
    if (instanced == nullptr)
        return false;
    // The cast below views the matrices as rows of 16 floats. That holds only while a matrix is
    // exactly 16 floats with no padding, so that element n starts at float 16 * n.
    static_assert(sizeof(Matrix4x4f) == sizeof(float[16]));
    if (!BuildInstancedSheet(*instanced, reinterpret_cast<const float(*)[16]>(matrices->data), uint32_t(matrixCount),
                             sheet)) {
        // The sheet still belongs to this method here, as AddSheet has not taken it over yet.
        instanced->Release();
        return false;
    }
    const int32_t sheetIndex = AddSheet(instanced);
    // No release on this path: AddSheet has already released the sheet it could not store.
    if (sheetIndex < 0)
        return false;
    const DrawMeshInstancedCommand payload{InstanceIdOf(mesh), InstanceIdOf(material),
                                           PackPair16(submeshIndex, shaderPass), sheetIndex, nullptr, nullptr, 0};
    if (!AppendPayload(CommandType::DrawMeshInstanced, payload))
        return false;
    ++nodeCommandCount;
    return true;
}

// Any target is accepted without a check; one that cannot be resolved is reported in the replay,
// and the command then leaves the targets as they are.
bool CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace,
                                    int32_t depthSlice)
{
    const SetRenderTargetCommand payload{target.instanceId, target.kind, target.nameId, mipLevel,
                                         cubeFace,          depthSlice,  nullptr};
    return AppendPayload(CommandType::SetRenderTarget, payload);
}

bool CommandBuffer::SetRenderTargets(int32_t count, const RenderTargetIdentifier* colors,
                                     const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubeFace,
                                     int32_t depthSlice)
{
    // The payload has fixed arrays of MaxRenderTargets entries, so this check keeps the loop below
    // inside them.
    if (count < 1 || count > MaxRenderTargets || colors == nullptr) {
        ReportAt(FormatString("Command buffer '%s': SetRenderTargets takes 1 to %d colour targets, not %d",
                              name.c_str(), MaxRenderTargets, count)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    SetRenderTargetsCommand payload;
    // Runs before the fields are set; entries from count onwards keep the values it gave them.
    payload.Init();
    payload.colorCount = count;
    for (int32_t index = 0; index < count; ++index) {
        payload.colorIds[index] = colors[index].instanceId;
        payload.colorKinds[index] = colors[index].kind;
        payload.colorNameIds[index] = colors[index].nameId;
    }
    payload.depthId = depth.instanceId;
    payload.depthKind = depth.kind;
    payload.depthNameId = depth.nameId;
    payload.mipLevel = mipLevel;
    payload.cubeFace = cubeFace;
    payload.depthSlice = depthSlice;
    return AppendPayload(CommandType::SetRenderTargets, payload);
}

// Source and destination are each recorded as an id, a kind and a name id, since the replay
// resolves them in different ways depending on the kind.
bool CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                         const Material* material, int32_t shaderPass)
{
    BlitCommand payload{};
    payload.sourceId = source.instanceId;
    payload.sourceKind = source.kind;
    payload.sourceNameId = source.nameId;
    payload.destinationId = destination.instanceId;
    payload.destinationKind = destination.kind;
    payload.destinationNameId = destination.nameId;
    payload.materialId = InstanceIdOf(material);
    // Only the low 16 bits are kept: a pass of -1 becomes 65535, and the int16_t cast in
    // ExecuteBlit turns it back into -1.
    payload.shaderPass = int32_t(uint32_t(shaderPass) & 0xFFFFu);
    return AppendPayload(CommandType::Blit, payload);
}

bool CommandBuffer::ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth)
{
    // There is no stencil argument; the last value, the stencil value of the clear, is recorded as
    // 0.
    const ClearRenderTargetCommand payload{{color.r, color.g, color.b, color.a}, clearFlags, depth, 0};
    return AppendPayload(CommandType::ClearRenderTarget, payload);
}

bool CommandBuffer::GetTemporaryTarget(ShaderPropertyId nameId, int32_t width, int32_t height, int32_t depthBits,
                                       int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    // Depth bits shrink to a class: 0 or fewer gives 0, 1 to 16 gives 1, more gives 2, so 16
    // becomes 1 and 24 becomes 2. Preparation passes the class on as the descriptor's depth
    // format.
    const int32_t depthClass = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    const GetTemporaryTargetCommand payload{nameId,     width,     height,       format, depthClass,
                                            filterMode, readWrite, antiAliasing, 0};
    return AppendPayload(CommandType::GetTemporaryTarget, payload);
}

bool CommandBuffer::ReleaseTemporaryTarget(ShaderPropertyId nameId)
{
    return AppendPayload(CommandType::ReleaseTemporaryTarget, ReleaseTemporaryTargetCommand{nameId});
}

bool CommandBuffer::SetGlobalFloat(ShaderPropertyId nameId, float value)
{
    // ApplyGlobals returns at once while this is 0, so every SetGlobal call has to raise it. If
    // the append then fails, the flag costs just a walk that finds nothing.
    hasGlobals = 1;
    return AppendPayload(CommandType::SetGlobalFloat, SetGlobalFloatCommand{nameId, value});
}

// The reference to an array of four lets the compiler refuse an array of another length, so the
// four reads below stay inside it.
bool CommandBuffer::SetGlobalVector(ShaderPropertyId nameId, const float (&value)[4])
{
    hasGlobals = 1;
    return AppendPayload(CommandType::SetGlobalVector, SetGlobalVectorCommand{nameId, {value[0], value[1], value[2], value[3]}});
}

bool CommandBuffer::SetGlobalMatrix(ShaderPropertyId nameId, const Matrix4x4f& value)
{
    hasGlobals = 1;
    SetGlobalMatrixCommand payload{nameId, {}};
    std::memcpy(payload.value, value.data, sizeof(payload.value));
    return AppendPayload(CommandType::SetGlobalMatrix, payload);
}

// Two names are recorded: nameId is the global property to set, texture.nameId the temporary
// target it may come from.
bool CommandBuffer::SetGlobalTexture(ShaderPropertyId nameId, const RenderTargetIdentifier& texture)
{
    hasGlobals = 1;
    const SetGlobalTextureCommand payload{nameId, texture.instanceId, texture.kind, texture.nameId, nullptr};
    return AppendPayload(CommandType::SetGlobalTexture, payload);
}

bool CommandBuffer::SetGlobalBuffer(ShaderPropertyId nameId, uint32_t buffer)
{
    hasGlobals = 1;
    return AppendPayload(CommandType::SetGlobalBuffer, SetGlobalBufferCommand{nameId, buffer});
}

// Shared by the float, vector and matrix arrays. The record is a header with name and count,
// followed directly by the values; the element type fixes the bytes for each value and has to
// match what CommandArrayElementSize gives for the command type.
template <class Element>
bool CommandBuffer::AppendGlobalArray(CommandType type, ShaderPropertyId nameId, const Element* values, int32_t count)
{
    // Counts come from scripts: the size is computed in 64 bits and checked before anything is
    // read from values.
    if (count < 0 || (count > 0 && values == nullptr)) {
        ReportAt(FormatString("Command buffer '%s': a global array of %d elements is refused", name.c_str(), count)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Three vectors of 16 bytes make 48 bytes of values. The product cannot wrap in 64 bits, so
    // AppendCommand sees the true size and can refuse it.
    const uint64_t valueBytes = uint64_t(uint32_t(count)) * sizeof(Element);
    uint8_t* destination = AppendCommand(type, sizeof(SetGlobalArrayHeader) + valueBytes);
    if (destination == nullptr)
        return false;
    // Walk reads this count to find where the record ends, so it has to be the number of values
    // that really follow.
    const SetGlobalArrayHeader header{nameId, uint32_t(count)};
    std::memcpy(destination, &header, sizeof(header));
    // An empty array records the header alone. Its values pointer may be null, which memcpy does
    // not allow even for 0 bytes.
    if (valueBytes != 0)
        std::memcpy(destination + sizeof(header), values, size_t(valueBytes));
    // Raised after the append here, so a refused array leaves the flag as it was.
    hasGlobals = 1;
    return true;
}

bool CommandBuffer::SetGlobalFloatArray(ShaderPropertyId nameId, const float* values, int32_t count)
{
    return AppendGlobalArray(CommandType::SetGlobalFloatArray, nameId, values, count);
}

// Element is deduced as float[4], so count is a number of vectors, not of floats: a count of 2
// copies 32 bytes.
bool CommandBuffer::SetGlobalVectorArray(ShaderPropertyId nameId, const float (*values)[4], int32_t count)
{
    return AppendGlobalArray(CommandType::SetGlobalVectorArray, nameId, values, count);
}

// Each element is a whole matrix of 16 floats, so a count of 2 copies 128 bytes.
bool CommandBuffer::SetGlobalMatrixArray(ShaderPropertyId nameId, const Matrix4x4f* values, int32_t count)
{
    return AppendGlobalArray(CommandType::SetGlobalMatrixArray, nameId, values, count);
}

// Recorded for any target, but the replay acts only when the target turns out to be a texture of
// the shadow format.
bool CommandBuffer::SetTargetSamplingMode(const RenderTargetIdentifier& target, int32_t samplingMode)
{
    const SetTargetSamplingModeCommand payload{target.instanceId, target.kind, target.nameId, samplingMode, nullptr};
    return AppendPayload(CommandType::SetTargetSamplingMode, payload);
}

// Both words pass through to the device as they are; they are neither read nor changed here.
bool CommandBuffer::DeviceCallbackEvent(uint32_t firstWord, uint32_t secondWord)
{
    return AppendPayload(CommandType::DeviceCallbackEvent, DeviceCallbackEventCommand{firstWord, secondWord});
}

// ======== Walking the stream ========

void CommandBuffer::ReportUnknownCommand(uint32_t type, uint32_t previousType) const
{
    // A buffer may be replayed every frame, so the message goes through ReportOnce. The preceding
    // type is included because a wrong size for that command would put the walk in the wrong
    // place.
    ReportOnce(FormatString("Command buffer '%s': unknown command type %u after command type %u; the rest of the "
                            "buffer is skipped",
                            name.c_str(), type, previousType)
                   .c_str(),
               CommandErrorMode, 0);
}

void CommandBuffer::ReportTruncatedCommand(uint32_t type) const
{
    ReportOnce(FormatString("Command buffer '%s': command type %u runs past the end of the buffer; the rest of the "
                            "buffer is skipped",
                            name.c_str(), type)
                   .c_str(),
               CommandErrorMode, 0);
}

// Steps through the records and hands the visitor the type, the payload's offset and its size. An
// offset lets the visitor read the payload and write it back. The first bad record ends the walk,
// because the next one can be found only from a known type and a correct size.
template <class Visitor>
void CommandBuffer::Walk(Visitor&& visit) const
{
    // Data and size are read once, so a visitor may overwrite payloads but must not append:
    // growing the stream could move it and would not be seen by the loop.
    const uint8_t* data = stream.Data();
    const uint64_t size = stream.BytesUsed();
    uint64_t position = 0;
    // CommandTypeCount is no valid type; in a report it means that the first record was already
    // the unknown one.
    uint32_t previousType = CommandTypeCount;
    while (position + sizeof(uint32_t) <= size) {
        uint32_t type = 0;
        std::memcpy(&type, data + position, sizeof(type));
        if (type >= CommandTypeCount) {
            ReportUnknownCommand(type, previousType);
            return;
        }
        const uint64_t payloadOffset = position + sizeof(uint32_t);
        uint64_t payloadSize = CommandPayloadSize(type);
        // The fixed part is checked before the visitor or the array branch below reads it.
        if (payloadOffset + payloadSize > size) {
            ReportTruncatedCommand(type);
            return;
        }
        // For array commands CommandPayloadSize covers only the header. The values are added from
        // its count, so a count of 3 with 16-byte elements adds 48, and the end is checked again.
        if (const uint32_t elementSize = CommandArrayElementSize(type)) {
            const auto header = ReadPayload<SetGlobalArrayHeader>(data, uint32_t(payloadOffset));
            // Widened before multiplying: a 32-bit product could wrap to a small number and pass
            // the check that follows.
            payloadSize += uint64_t(header.count) * elementSize;
            if (payloadOffset + payloadSize > size) {
                ReportTruncatedCommand(type);
                return;
            }
        }
        visit(CommandType(type), uint32_t(payloadOffset), uint32_t(payloadSize));
        // Rounds the end up to the next multiple of 4, as AppendCommand did when it placed the
        // next record: a payload ending at 41 is followed by a record at 44.
        position = (payloadOffset + payloadSize + 3) & ~uint64_t(3);
        previousType = type;
    }
}

// ======== Targets, temporaries, material data ========

RenderTexture* CommandBuffer::FindTemporary(ShaderPropertyId nameId) const
{
    // A linear search in the order the temporaries were taken; when a name was taken more than
    // once, the first one is found.
    for (const Temporary& temporary : temporaries)
        if (temporary.nameId == nameId)
            return temporary.texture;
    return nullptr;
}

// The texture argument goes in and out. The caller puts in what the instance id gave, and it is
// replaced when the kind or the name points elsewhere. True does not promise a texture: it can
// still be null, so a caller that needs one has to check.
bool CommandBuffer::ResolveTarget(int32_t kind, ShaderPropertyId nameId, const char* context,
                                  RenderTexture*& texture) const
{
    // Looked up at the moment of the call, because earlier commands of the same replay may have
    // changed the active target.
    if (kind == RenderTargetIdentifier::ActiveTarget) {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    // This range test also guards the array, which is indexed by kind directly.
    if (kind >= RenderTargetIdentifier::FirstBuiltin && kind <= RenderTargetIdentifier::LastBuiltin) {
        texture = builtinTargets[kind];
        // A null camera target is a valid answer and gets no warning; any other built-in target
        // has to exist.
        if (texture != nullptr || kind == RenderTargetIdentifier::CameraTarget)
            return true;
        ReportOnce(FormatString("Command buffer '%s': built-in render target %d is not available (%s)", name.c_str(),
                                kind, context)
                       .c_str(),
                   CommandWarningMode, 0);
        return false;
    }
    if (nameId != NoShaderPropertyId) {
        texture = FindTemporary(nameId);
        if (texture != nullptr)
            return true;
        ReportOnce(FormatString("Command buffer '%s': no temporary render target named '%s' (%s)", name.c_str(),
                                ShaderPropertyIDToName(nameId), context)
                       .c_str(),
                   CommandWarningMode, 0);
        return false;
    }
    // Neither active, built-in nor named: the texture resolved from the instance id stands, and
    // null is passed on as it is.
    return true;
}

// Takes a reference to the material's shared data and keeps it in heldMaterialData. The raw
// pointer written into a payload stays valid through Execute only because of this, until
// FinishExecution lets go.
MaterialSharedData* CommandBuffer::HoldMaterialData(Material* material)
{
    MaterialSharedData* data = material != nullptr ? material->AcquireSharedData() : nullptr;
    if (data != nullptr && !heldMaterialData.PushBack(data)) {
        // A reference that cannot be listed would never be released later, so it is given back at
        // once. The null result makes the draw commands skip themselves.
        data->Release();
        return nullptr;
    }
    return data;
}

// Ends one Prepare and Execute round. Payloads still contain the old pointers afterwards, so they
// must not be executed before the next Prepare rewrites them. A second call finds empty lists and
// does nothing.
void CommandBuffer::FinishExecution()
{
    // Without a pool the textures have nowhere to go back to, and the list is simply emptied.
    if (RenderTexturePool* pool = RenderTexturePool::Get())
        for (const Temporary& temporary : temporaries)
            pool->ReleaseTemporary(temporary.texture);
    temporaries.ClearAndFree();
    for (MaterialSharedData* data : heldMaterialData)
        data->Release();
    heldMaterialData.ClearAndFree();
}

// ======== Preparation ========

void CommandBuffer::Prepare(GlobalShaderProperties& /*globals*/, RenderNodeQueue& queue)
{
    if (stream.BytesUsed() == 0)
        return;
    Camera* camera = GetRenderableRegistry().GetCurrentCamera();
    // Done before the walk, because a blit resolves its source during preparation and may name a
    // built-in target. Without a current camera all slots are null.
    for (int32_t slot = 0; slot < Camera::BuiltinTargetCount; ++slot)
        builtinTargets[slot] = camera != nullptr ? camera->GetPassTarget(slot) : nullptr;

    // One reservation covers every drawing command with a node; takeNode then hands out
    // consecutive indices from this first one.
    uint32_t nextNode = queue.ReserveNodes(nodeCommandCount);
    // The walk still runs after this failure, since targets, temporaries and procedural draws need
    // preparing too; takeNode answers -1 for the others.
    if (nextNode == UINT32_MAX)
        ReportAt(FormatString("Command buffer '%s': %u render nodes cannot be reserved; its draws are skipped",
                              name.c_str(), nodeCommandCount)
                     .c_str(),
                 ReportMode::Error);
    // The bump allocator takes its first block only when a command needs it.
    std::optional<BlockBumpBuffer> allocatorStorage;
    BlockBumpBuffer* allocator = nullptr;
    Walk([&](CommandType type, uint32_t offset, uint32_t) {
        // These three types are the ones whose cases use the allocator. PrepareCommand
        // dereferences it without a test for the mesh types, so a new type that needs it has to be
        // added here.
        if (allocator == nullptr && (type == CommandType::DrawRenderer || type == CommandType::DrawMesh ||
                                     type == CommandType::DrawMeshInstanced))
            allocator = &allocatorStorage.emplace(queue.GetBlockAllocator());
        PrepareCommand(type, offset, queue, nextNode, allocator);
    });
}

// Works for any payload with materialId, shader and materialData. Both pointers are overwritten
// even when the material is gone, so none from an earlier round is left; the null material data
// then makes the draw skip itself.
template <class Command>
void CommandBuffer::PrepareMaterial(uint32_t offset)
{
    auto command = ReadPayload<Command>(stream.Data(), offset);
    Material* material = Material::FromInstanceId(command.materialId);
    command.shader = material != nullptr ? material->GetShader() : nullptr;
    command.materialData = HoldMaterialData(material);
    WritePayload(stream.Data(), offset, command);
}

// Each case reads a copy of the payload, resolves its ids and writes the copy back into the
// stream. Sizes do not change, so offsets stay valid for Execute.
void CommandBuffer::PrepareCommand(CommandType type, uint32_t offset, RenderNodeQueue& queue, uint32_t& nextNode,
                                   BlockBumpBuffer* allocator)
{
    uint8_t* data = stream.Data();
    // A node index from the reservation; -1 when the reservation failed.
    auto takeNode = [&]() -> int32_t {
        if (nextNode == UINT32_MAX)
            return -1;
        // nextNode is shared by the whole walk through the reference: if it is 5, this command
        // gets 5 and the next one 6.
        return int32_t(nextNode++);
    };
    switch (type) {
    case CommandType::DrawRenderer: {
        auto command = ReadPayload<DrawRendererCommand>(data, offset);
        Renderer* renderer = ResolveRenderer(command.rendererId);
        Material* material = Material::FromInstanceId(command.materialId);
        // Taken even if the renderer or material is missing, so each command uses exactly one of
        // the reserved nodes.
        const int32_t taken = takeNode();
        int32_t built = -1;
        // Cleared first, because the payload may still hold pointers from an earlier round whose
        // references have been released.
        command.shader = nullptr;
        command.materialData = nullptr;
        if (renderer != nullptr && material != nullptr && taken >= 0) {
            command.shader = material->GetShader();
            command.materialData = HoldMaterialData(material);
            // Names the renderer's own node as the source and the reserved index as the place to
            // build in.
            const RenderNodeBuildContext context{&renderer->GetNode(), 0, uint32_t(taken), allocator};
            built = renderer->PrepareRenderNode(queue, context);
        }
        // A reserved node that was not built has no valid contents, so it is marked inert in the
        // queue.
        if (built < 0 && taken >= 0)
            queue.MakeInert(uint32_t(taken));
        // -1 after any failure, which is what ExecuteDrawRenderer tests before it looks at the
        // queue.
        command.nodeIndex = built;
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::DrawMesh:
    case CommandType::DrawMeshInstanced: {
        const bool single = type == CommandType::DrawMesh;
        // The two payload types differ, so both are declared and only the one that matches the
        // command is read and written back; the steps between are the same for both.
        DrawMeshCommand mesh{};
        DrawMeshInstancedCommand instanced{};
        if (single)
            mesh = ReadPayload<DrawMeshCommand>(data, offset);
        else
            instanced = ReadPayload<DrawMeshInstancedCommand>(data, offset);
        int32_t nodeIndex = takeNode();
        Material* material = Material::FromInstanceId(single ? mesh.materialId : instanced.materialId);
        Mesh* meshObject = ResolveMesh(single ? mesh.meshId : instanced.meshId);
        Shader* shader = nullptr;
        MaterialSharedData* materialData = nullptr;
        bool prepared = false;
        if (nodeIndex >= 0 && material != nullptr && meshObject != nullptr) {
            RenderNode& node = queue.Node(uint32_t(nodeIndex));
            // Reset before use, so that nothing a former user left in the node, such as a cleanup
            // function, is taken for this draw's.
            node = RenderNode{};
            prepared = PrepareMeshNode(*meshObject, node, *allocator);
            if (prepared) {
                // Material data is held only once the node is ready, so a failed draw adds nothing
                // to the held list.
                shader = material->GetShader();
                materialData = HoldMaterialData(material);
            }
        }
        if (!prepared) {
            if (nodeIndex >= 0)
                queue.MakeInert(uint32_t(nodeIndex));
            // Stored in the payload below as the sign that there is nothing to draw; the shader
            // and material data are still null then.
            nodeIndex = -1;
        }
        if (single) {
            mesh.shader = shader;
            mesh.materialData = materialData;
            mesh.nodeIndex = nodeIndex;
            WritePayload(data, offset, mesh);
        } else {
            instanced.shader = shader;
            instanced.materialData = materialData;
            instanced.nodeIndex = nodeIndex;
            WritePayload(data, offset, instanced);
        }
        break;
    }
    case CommandType::DrawProcedural: PrepareMaterial<DrawProceduralCommand>(offset); break;
    case CommandType::DrawProceduralIndirect: PrepareMaterial<DrawProceduralIndirectCommand>(offset); break;
    case CommandType::SetRenderTarget: {
        // Only the instance id is resolved here. Active, built-in and named targets wait for
        // Execute, when the active target is known and all temporaries have been taken.
        auto command = ReadPayload<SetRenderTargetCommand>(data, offset);
        command.texture = RenderTexture::FromInstanceId(command.instanceId);
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::SetTargetSamplingMode: {
        auto command = ReadPayload<SetTargetSamplingModeCommand>(data, offset);
        command.texture = RenderTexture::FromInstanceId(command.instanceId);
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::SetGlobalTexture: {
        auto command = ReadPayload<SetGlobalTextureCommand>(data, offset);
        command.texture = RenderTexture::FromInstanceId(command.instanceId);
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::SetRenderTargets: {
        auto command = ReadPayload<SetRenderTargetsCommand>(data, offset);
        // Limits the loop to the size of the payload's arrays, whatever count the stream holds.
        const int32_t count = std::clamp(command.colorCount, 0, MaxRenderTargets);
        for (int32_t index = 0; index < count; ++index)
            command.colorTextures[index] = RenderTexture::FromInstanceId(command.colorIds[index]);
        command.depthTexture = RenderTexture::FromInstanceId(command.depthId);
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::Blit: {
        auto command = ReadPayload<BlitCommand>(data, offset);
        RenderTexture* source = RenderTexture::FromInstanceId(command.sourceId);
        // The source is needed now for the main-texture flag below. The active target is the
        // exception: it depends on the commands replayed before the blit, so ExecuteBlit looks it
        // up. A named source is found only if its GetTemporaryTarget comes earlier in the stream.
        if (source == nullptr && command.sourceKind != RenderTargetIdentifier::ActiveTarget)
            ResolveTarget(command.sourceKind, command.sourceNameId, ContextBlitSource, source);
        Material* material = Material::FromInstanceId(command.materialId);
        command.blitFlags = BlitFlag::SetTarget;
        // The main texture is bound only when there is a source to bind and the material has the
        // property to receive it.
        if (source != nullptr && material != nullptr && material->HasProperty(BlitMainTextureId()))
            command.blitFlags |= BlitFlag::MainTexture;
        command.source = source;
        // Resolved by id only; a destination given by kind or name is looked up in ExecuteBlit.
        command.destination = RenderTexture::FromInstanceId(command.destinationId);
        command.materialData = HoldMaterialData(material);
        command.shader = material != nullptr ? material->GetShader() : nullptr;
        WritePayload(data, offset, command);
        break;
    }
    case CommandType::GetTemporaryTarget: {
        // The texture is taken from the pool already in preparation; Execute later only publishes
        // it under its name as a global texture.
        const auto command = ReadPayload<GetTemporaryTargetCommand>(data, offset);
        RenderTexturePool* pool = RenderTexturePool::Get();
        if (pool == nullptr)
            break;
        GraphicsDevice* device = GetThreadGraphicsDevice();
        // Sizes below 1 are fractions of the rendering camera's pixel size, else of the target.
        int32_t referenceWidth = 0;
        int32_t referenceHeight = 0;
        // A camera's pixel size goes before the size of the active target. With neither camera nor
        // device the references stay 0, and TemporarySide turns a fractional request into 1.
        if (Camera* camera = GetRenderableRegistry().GetCurrentCamera()) {
            referenceWidth = camera->GetPixelWidth();
            referenceHeight = camera->GetPixelHeight();
        } else if (device != nullptr) {
            referenceWidth = device->GetActiveRenderTargetWidth();
            referenceHeight = device->GetActiveRenderTargetHeight();
        }
        TemporaryTextureDescriptor descriptor;
        // With a reference of 1920 by 1080, a request of -4 by -4 gives 480 by 270; width and
        // height are worked out separately, so one may be fixed and the other a fraction.
        descriptor.width = TemporarySide(command.width, referenceWidth);
        descriptor.height = TemporarySide(command.height, referenceHeight);
        descriptor.depthFormat = command.depthClass;
        descriptor.colorFormat = command.format;
        descriptor.targetUsage = command.readWrite;
        descriptor.antiAliasing = command.antiAliasing;
        RenderTexture* texture = pool->GetTemporary(descriptor);
        // Nothing is listed under the name then, so later commands that use it get the warning of
        // ResolveTarget.
        if (texture == nullptr)
            break;
        texture->SetFilterMode(command.filterMode);
        // The list is what FinishExecution returns textures from. One that does not get into it
        // has to go back to the pool at once.
        if (!temporaries.PushBack(Temporary{command.nameId, texture}))
            pool->ReleaseTemporary(texture);
        break;
    }
    default: break;
    }
}

// ======== Execution ========

namespace {

// Calls draw(passIndex, boundState) for the passes of a draw command, inside the material's
// keyword scope.
template <class Draw>
void DrawPasses(GraphicsDevice& device, GlobalShaderProperties& globals, const CommandBuffer& buffer, Shader* shader,
                MaterialSharedData* data, int32_t shaderPass, ShaderInstancingRecord* instancing, Draw&& draw)
{
    // Covers a missing material as well as one whose data could not be held.
    if (shader == nullptr || data == nullptr)
        return;
    const uint32_t passCount = GetShaderDrawPassCount(*shader);
    // AllPasses is let through first; any other value has to be an existing pass, so with two
    // passes only 0 and 1 are accepted.
    if (shaderPass != AllPasses && (shaderPass < 0 || uint32_t(shaderPass) >= passCount)) {
        ReportOnce(FormatString("Command buffer '%s': shader pass %d does not exist (the shader has %u)",
                                buffer.GetName(), shaderPass, passCount)
                       .c_str(),
                   CommandErrorMode, 0);
        return;
    }
    // Has to be in place before the first pass is bound, since the binding gets the same globals.
    // It lasts until the function returns, so all passes see the same keywords.
    const ShaderKeywordScope keywords(data->keywords, globals);
    const uint32_t first = shaderPass == AllPasses ? 0 : uint32_t(shaderPass);
    // The end is exclusive: with three passes AllPasses runs 0 to 3, while pass 2 alone runs 2 to
    // 3.
    const uint32_t end = shaderPass == AllPasses ? passCount : first + 1;
    for (uint32_t pass = first; pass < end; ++pass) {
        // Local to one turn of the loop. The bound state may refer to it, so draw must not keep
        // the reference it receives.
        ShaderPassBoundState runtimeBound;
        const ShaderPassBoundState* bound = ShaderParameters::BindDrawPass(
            device, *shader, pass, data->parameterState, &data->sheet, &globals, instancing, runtimeBound);
        if (bound != nullptr)
            draw(pass, *bound);
    }
}

}  // namespace

// Replays the prepared stream on the calling thread's device and then puts back the targets and
// the globals flag it changed. Needs a Prepare with this same queue before it, because payloads
// contain indices into the queue and pointers resolved there.
void CommandBuffer::Execute(GlobalShaderProperties& globals, RenderNodeQueue& queue)
{
    if (stream.BytesUsed() == 0)
        return;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // The draw commands set the device's world matrix; this scope object covers the whole replay,
    // to the end of the method.
    DeviceMatrixScope matrices(*device);
    // The local arrays have MaxRenderTargets entries, so the device's count is clamped before it
    // is used as a loop limit.
    const int32_t savedCount = std::clamp(device->GetActiveColorSurfaceCount(), 0, MaxRenderTargets);
    RenderSurface* savedColor[MaxRenderTargets] = {};
    RenderTexture* savedTextures[MaxRenderTargets] = {};
    for (int32_t index = 0; index < savedCount; ++index) {
        // Surfaces and textures are saved as pairs under one index; both have to be read before
        // the walk, as its commands replace them.
        device->GetActiveColorSurface(&savedColor[index], index);
        savedTextures[index] = RenderTexture::GetActive(index);
    }
    RenderSurface* savedDepth = nullptr;
    device->GetActiveDepthSurface(&savedDepth);
    const int32_t savedCubeFace = device->GetActiveRenderTarget().cubeFace;
    // Kept and written back at the end rather than reset to 0, so a caller that had it set finds
    // it set.
    const uint8_t savedFlag = globals.flags[1];
    globals.flags[1] = 1;

    ExecutionState state{*device, globals, queue};
    Walk([&](CommandType type, uint32_t offset, uint32_t payloadSize) { ExecuteCommand(type, offset, payloadSize, state); });

    if (state.sampledTexture != nullptr) {
        state.sampledTexture->SetDepthSampleMode(0);
        state.sampledTexture->SetFilterMode(state.sampledFilterMode);
    }
    // If no command touched the targets, the saved ones are still active and need not be set
    // again.
    if (state.targetsChanged)
        RenderTexture::SetActiveVariant(savedCount, savedColor, savedDepth, savedTextures[0], 0, savedCubeFace, 0, 0);
    globals.flags[1] = savedFlag;
}

// Runs commands that need the device, a node or a target, and leaves the rest to
// ApplyGlobalCommand, which ApplyGlobals shares. A new command type that is not listed here ends
// up there.
void CommandBuffer::ExecuteCommand(CommandType type, uint32_t offset, uint32_t payloadSize, ExecutionState& state)
{
    const uint8_t* data = stream.Data();
    switch (type) {
    case CommandType::DrawRenderer: ExecuteDrawRenderer(offset, state); break;
    case CommandType::DrawMesh: ExecuteDrawMesh(offset, state); break;
    case CommandType::DrawProcedural:
        // The leading :: in the lambda picks the free function that draws; the bare name would
        // find the member function that records.
        ExecuteProcedural<DrawProceduralCommand>(offset, state, [](const DrawProceduralCommand& command) {
            ::DrawProcedural(command.topology, command.vertexCount, command.instanceCount);
        });
        break;
    case CommandType::DrawProceduralIndirect:
        ExecuteProcedural<DrawProceduralIndirectCommand>(offset, state, [](const DrawProceduralIndirectCommand& command) {
            ::DrawProceduralIndirect(command.topology, command.argumentBuffer, command.argumentOffset);
        });
        break;
    case CommandType::DrawMeshInstanced: ExecuteDrawMeshInstanced(offset, state); break;
    case CommandType::SetRenderTarget: {
        const auto command = ReadPayload<SetRenderTargetCommand>(data, offset);
        RenderTexture* texture = command.texture;
        // On failure the command is skipped and the previous target stays active, so the draws
        // after it go there. A null texture with a true result is passed on to SetActive.
        if (ResolveTarget(command.kind, command.nameId, ContextSetTarget, texture)) {
            RenderTexture::SetActive(texture, command.mipLevel, command.cubeFace, command.depthSlice, 0);
            state.targetsChanged = true;
        }
        break;
    }
    case CommandType::SetRenderTargets: ExecuteSetRenderTargets(offset, state); break;
    case CommandType::Blit: ExecuteBlit(offset, state); break;
    case CommandType::ClearRenderTarget: {
        const auto command = ReadPayload<ClearRenderTargetCommand>(data, offset);
        // The payload stores the colour as four plain floats, so it is put together again for the
        // device call.
        const ColorRGBAf color{command.color[0], command.color[1], command.color[2], command.color[3]};
        state.device.Clear(command.clearFlags, &color, command.depth, command.stencil);
        break;
    }
    case CommandType::ReleaseTemporaryTarget:
        // Temporaries go back to the pool in FinishExecution, so later commands still find them.
        break;
    case CommandType::SetTargetSamplingMode: {
        const auto command = ReadPayload<SetTargetSamplingModeCommand>(data, offset);
        RenderTexture* texture = command.texture;
        // A successful lookup can still give null, so the pointer is tested before its format is
        // read.
        if (!ResolveTarget(command.kind, command.nameId, ContextSamplingMode, texture) || texture == nullptr ||
            texture->colorFormat != RenderTextureShadowFormat)
            break;
        state.sampledTexture = texture;
        // Read before the filter mode is changed below; Execute writes this value back after the
        // walk.
        state.sampledFilterMode = texture->GetSettings().filterMode;
        texture->SetDepthSampleMode(command.samplingMode);
        // Only sampling mode 1 changes the filter mode as well; in other modes the texture keeps
        // its own.
        if (command.samplingMode == 1)
            texture->SetFilterMode(0);
        break;
    }
    case CommandType::DeviceCallbackEvent: {
        const auto command = ReadPayload<DeviceCallbackEventCommand>(data, offset);
        state.device.DeviceCallbackEvent(command.firstWord, command.secondWord);
        break;
    }
    // Passing the device lets built-in vectors and matrices be written to its tables.
    default: ApplyGlobalCommand(type, offset, payloadSize, state.globals, &state.device); break;
    }
}

// Writes one global property. With a device, ids tagged as built-in vector or matrix go to the
// device's tables; with null, as from ApplyGlobals, every value goes to the global sheet.
void CommandBuffer::ApplyGlobalCommand(CommandType type, uint32_t offset, uint32_t /*payloadSize*/,
                                       GlobalShaderProperties& globals, GraphicsDevice* deviceTables)
{
    const uint8_t* data = stream.Data();
    PropertySheet& sheet = globals.sheet;
    switch (type) {
    case CommandType::GetTemporaryTarget: {
        const auto command = ReadPayload<GetTemporaryTargetCommand>(data, offset);
        RenderTexture* texture = nullptr;
        // The temporary's name also serves as the property name, so shaders can read the texture
        // under the name it was requested with. If the temporary could not be taken, the property
        // is left alone.
        if (ResolveTarget(0, command.nameId, ContextTemporary, texture))
            SetGlobalTextureValue(globals, command.nameId, texture);
        break;
    }
    case CommandType::SetGlobalFloat: {
        const auto command = ReadPayload<SetGlobalFloatCommand>(data, offset);
        sheet.SetFloat(command.nameId, command.value);
        break;
    }
    case CommandType::SetGlobalVector: {
        const auto command = ReadPayload<SetGlobalVectorCommand>(data, offset);
        // Tagged ids come from scripts: the device table is written only within its bounds.
        if (deviceTables != nullptr && command.nameId != NoShaderPropertyId && Tag(command.nameId) == ShaderPropertyTag::Vector) {
            const uint32_t index = ShaderPropertyIndex(command.nameId);
            // The cast makes the comparison unsigned on both sides, so this single test covers the
            // whole range.
            if (index < uint32_t(BuiltinVectorCount)) {
                std::memcpy(deviceTables->GetBuiltinValues().vectors[index], command.value, sizeof(command.value));
                // Leaves the switch, so a value written to the device's table is not stored in the
                // sheet too; an index out of range goes on to the sheet below.
                break;
            }
            ReportOnce(FormatString("Command buffer '%s': built-in vector %u is outside the device's table; it is set "
                                    "as a global property",
                                    name.c_str(), index)
                           .c_str(),
                       CommandErrorMode, 0);
        }
        sheet.SetVector(command.nameId, command.value);
        break;
    }
    case CommandType::SetGlobalMatrix: {
        const auto command = ReadPayload<SetGlobalMatrixCommand>(data, offset);
        // The same rule as for vectors: without a device, without a name or without the matrix
        // tag, the value goes to the sheet.
        if (deviceTables != nullptr && command.nameId != NoShaderPropertyId && Tag(command.nameId) == ShaderPropertyTag::Matrix) {
            const uint32_t index = ShaderPropertyIndex(command.nameId);
            if (index < uint32_t(BuiltinMatrixCount)) {
                std::memcpy(deviceTables->GetBuiltinValues().matrices[index].data, command.value, sizeof(command.value));
                // Skips the sheet for a matrix that found its place in the device's table.
                break;
            }
            ReportOnce(FormatString("Command buffer '%s': built-in matrix %u is outside the device's table; it is set "
                                    "as a global property",
                                    name.c_str(), index)
                           .c_str(),
                       CommandErrorMode, 0);
        }
        sheet.SetMatrix(command.nameId, command.value);
        break;
    }
    case CommandType::SetGlobalTexture: SetGlobalTextureFromTarget(offset, globals); break;
    case CommandType::SetGlobalBuffer: {
        const auto command = ReadPayload<SetGlobalBufferCommand>(data, offset);
        sheet.SetBuffer(command.nameId, command.buffer);
        break;
    }
    case CommandType::SetGlobalFloatArray:
    case CommandType::SetGlobalVectorArray:
    case CommandType::SetGlobalMatrixArray: {
        const auto header = ReadPayload<SetGlobalArrayHeader>(data, offset);
        // The command type alone tells what the values are; the header has only the name and the
        // count.
        const int32_t kind = type == CommandType::SetGlobalFloatArray    ? PropertyKind::Float
                             : type == CommandType::SetGlobalVectorArray ? PropertyKind::Vector
                                                                         : PropertyKind::Matrix;
        // The values follow the header at a 4-byte boundary inside the stream.
        const auto* values = reinterpret_cast<const float*>(data + offset + sizeof(SetGlobalArrayHeader));
        // Walk has already checked that this many values lie inside the stream, so the count can
        // be used as it is.
        sheet.SetArray(kind, header.nameId, values, header.count);
        break;
    }
    default: break;
    }
}

void CommandBuffer::SetGlobalTextureFromTarget(uint32_t offset, GlobalShaderProperties& globals) const
{
    const auto command = ReadPayload<SetGlobalTextureCommand>(stream.Data(), offset);
    RenderTexture* texture = command.texture;
    // ObjectOnly uses the pointer from the instance id without a lookup, so a texture that no
    // longer exists clears the property. For other kinds a failed lookup leaves the property's old
    // value.
    if (command.kind == RenderTargetIdentifier::ObjectOnly ||
        ResolveTarget(command.kind, command.targetNameId, ContextGlobalTexture, texture))
        SetGlobalTextureValue(globals, command.nameId, texture);
}

// Draws through the node the renderer built during Prepare, so the matrix and transform type come
// from that node and not from the payload.
void CommandBuffer::ExecuteDrawRenderer(uint32_t offset, ExecutionState& state)
{
    const auto command = ReadPayload<DrawRendererCommand>(stream.Data(), offset);
    // A negative index means no node was built; it must be ruled out before the cast to unsigned
    // below.
    if (command.nodeIndex < 0 || command.materialData == nullptr)
        return;
    const uint32_t nodeIndex = uint32_t(command.nodeIndex);
    const RenderNode& node = state.queue.Node(nodeIndex);
    state.device.SetWorldMatrixWithType(&node.worldMatrix, node.transformType);
    // The low half of the pair is signed, so a negative submesh is raised to 0 before it becomes
    // unsigned.
    uint32_t submesh = uint32_t(std::max(PairLow(command.submeshAndPass), 0));
    // In a static batch the submesh counts from the node's own first one. With 2 submeshes
    // starting at 5, a request for 3 is limited to 1 and becomes 1 + 5 = 6; without the limit it
    // would reach into a neighbour's part of the batch.
    if (node.staticBatch.submeshCount != 0)
        submesh = std::min(submesh, uint32_t(node.staticBatch.submeshCount) - 1);
    submesh += node.staticBatch.firstSubmesh;
    // The node's draw function takes the start of the node array plus an index, so the base
    // address is passed along with nodeIndex.
    const RenderNode* nodes = &state.queue.Node(0);
    DrawPasses(state.device, state.globals, *this, command.shader, command.materialData, PairHigh(command.submeshAndPass),
               nullptr, [&](uint32_t, const ShaderPassBoundState& bound) {
                   if (node.draw != nullptr)
                       node.draw(nodes, nodeIndex, &bound, submesh);
               });
}

// Here the node supplies only the mesh's buffers; the matrix is the one recorded with the command.
void CommandBuffer::ExecuteDrawMesh(uint32_t offset, ExecutionState& state)
{
    const auto command = ReadPayload<DrawMeshCommand>(stream.Data(), offset);
    if (command.nodeIndex < 0 || command.materialData == nullptr)
        return;
    Matrix4x4f matrix;
    std::memcpy(matrix.data, command.matrix, sizeof(matrix.data));
    // The type is worked out from the matrix at each replay, since the payload does not store it.
    state.device.SetWorldMatrixWithType(&matrix, TransformTypeOf(matrix));
    const RenderNode& node = state.queue.Node(uint32_t(command.nodeIndex));
    const PropertySheet* sheet = SheetAt(command.sheetIndex);
    const auto submesh = uint32_t(std::max(PairLow(command.submeshAndPass), 0));
    DrawPasses(state.device, state.globals, *this, command.shader, command.materialData, PairHigh(command.submeshAndPass),
               nullptr, [&](uint32_t, const ShaderPassBoundState& bound) {
                   // Applied inside the loop, after the pass is bound, so that the draw's own
                   // values come on top of the material's for each pass.
                   if (sheet != nullptr)
                       state.device.ApplyPropertySheet(sheet);
                   InstancedDrawBuffers buffers;
                   const DeviceDrawRange* range = nullptr;
                   // Different passes can need different vertex channels, so the buffers are
                   // looked up for each pass by its channel mask. When there is nothing to draw,
                   // only this pass is skipped.
                   if (!GetMeshNodeDrawBuffers(node, submesh, bound.channelMask, buffers, range))
                       return;
                   state.device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, range, 1,
                                            buffers.declaration, 1);
               });
}

// Shared by the direct and the indirect procedural draw; the payload types have the same fields
// for the matrix, material, pass and sheet, and the draw argument makes the one call that differs.
template <class Command, class Draw>
void CommandBuffer::ExecuteProcedural(uint32_t offset, ExecutionState& state, Draw&& draw)
{
    const auto command = ReadPayload<Command>(stream.Data(), offset);
    // The only early test needed: there is no node, and DrawPasses checks the shader itself.
    if (command.materialData == nullptr)
        return;
    Matrix4x4f matrix;
    std::memcpy(matrix.data, command.matrix, sizeof(matrix.data));
    state.device.SetWorldMatrixWithType(&matrix, ProceduralTransformType);
    const PropertySheet* sheet = SheetAt(command.sheetIndex);
    DrawPasses(state.device, state.globals, *this, command.shader, command.materialData, command.shaderPass, nullptr,
               [&](uint32_t, const ShaderPassBoundState&) {
                   if (sheet != nullptr)
                       state.device.ApplyPropertySheet(sheet);
                   draw(command);
               });
}

// Sets the instancing keyword around the passes and draws the recorded matrices in batches. The
// world matrix is not set here, since the matrices are in the sheet that DrawMeshInstanced built.
void CommandBuffer::ExecuteDrawMeshInstanced(uint32_t offset, ExecutionState& state)
{
    const auto command = ReadPayload<DrawMeshInstancedCommand>(stream.Data(), offset);
    const PropertySheet* sheet = SheetAt(command.sheetIndex);
    // Unlike in the other draws, a missing sheet ends the command, because without it there are no
    // instances.
    if (command.nodeIndex < 0 || command.materialData == nullptr || sheet == nullptr)
        return;
    const RenderNode& node = state.queue.Node(uint32_t(command.nodeIndex));
    const auto submesh = uint32_t(std::max(PairLow(command.submeshAndPass), 0));
    const uint32_t savedFirstWord = state.globals.keywords.words[0];
    // Set before DrawPasses, so that the keywords are already in the globals when the passes are
    // bound.
    state.globals.keywords.words[0] |= InstancingKeywordBit;
    // Handed to the binding of each pass and read again in the lambda, so it has to live outside
    // both.
    ShaderInstancingRecord instancing;
    DrawPasses(state.device, state.globals, *this, command.shader, command.materialData, PairHigh(command.submeshAndPass),
               &instancing, [&](uint32_t, const ShaderPassBoundState& bound) {
                   InstancedDrawBuffers buffers;
                   const DeviceDrawRange* range = nullptr;
                   if (!GetMeshNodeDrawBuffers(node, submesh, bound.channelMask, buffers, range))
                       return;
                   // Built anew for each pass, because the stages can differ from pass to pass.
                   // Zero instances per batch means this pass cannot draw instanced, and it is
                   // left out.
                   InstancingBatch batch;
                   batch.Build(instancing.stages);
                   // The material's own sheet lies beneath the instanced one; its lifetime is
                   // covered by the reference taken in preparation.
                   batch.baseSheet = &command.materialData->sheet;
                   if (batch.maxInstances != 0)
                       batch.DrawWithSheet(state.device, *sheet, buffers, range);
               });
    // The keyword scope of the passes has put back the words it saw; the bit goes with them.
    state.globals.keywords.words[0] = savedFirstWord;
}

// Works on local arrays first and changes the device only when every colour target and the depth
// target are resolved; otherwise the old set of targets stays active as a whole.
void CommandBuffer::ExecuteSetRenderTargets(uint32_t offset, ExecutionState& state)
{
    auto command = ReadPayload<SetRenderTargetsCommand>(stream.Data(), offset);
    const int32_t count = std::clamp(command.colorCount, 0, MaxRenderTargets);
    if (count == 0)
        return;
    RenderSurface* colorSurfaces[MaxRenderTargets] = {};
    RenderTexture* colorTextures[MaxRenderTargets] = {};
    bool resolved = true;
    for (int32_t index = 0; index < count && resolved; ++index) {
        RenderTexture* texture = command.colorTextures[index];
        if (!ResolveTarget(command.colorKinds[index], command.colorNameIds[index], ContextSetTargetsColor, texture)) {
            resolved = false;
            break;
        }
        colorTextures[index] = texture;
        RenderSurface* surface = nullptr;
        if (RenderTexture* created = RenderTexture::EnsureCreated(texture))
            surface = created->GetColorSurface();
        // A target without a colour surface of its own, as when the camera target is null, falls
        // back to the back buffer.
        if (surface == nullptr)
            state.device.GetBackBufferColorSurface(&surface);
        colorSurfaces[index] = surface;
    }
    RenderTexture* depthTexture = command.depthTexture;
    RenderSurface* depthSurface = nullptr;
    // The depth target is not looked up if a colour target has already failed, so one bad command
    // gives one warning.
    if (resolved && ResolveTarget(command.depthKind, command.depthNameId, ContextSetTargetsDepth, depthTexture)) {
        if (RenderTexture* created = RenderTexture::EnsureCreated(depthTexture))
            depthSurface = created->GetDepthSurface();
        if (depthSurface == nullptr)
            state.device.GetBackBufferDepthSurface(&depthSurface);
    } else {
        resolved = false;
    }
    if (!resolved)
        return;
    // Only the first count entries are replaced; the surfaces actually used go back into the
    // payload.
    for (int32_t index = 0; index < count; ++index)
        command.colorSurfaces[index] = colorSurfaces[index];
    command.depthSurface = depthSurface;
    WritePayload(stream.Data(), offset, command);
    RenderTexture::SetActiveVariant(count, colorSurfaces, depthSurface, colorTextures[0], command.mipLevel,
                                    command.cubeFace, command.depthSlice, 0);
    state.targetsChanged = true;
}

// Finishes resolving both ends of the blit and runs it with or without a material. Nothing is
// copied unless both ends resolve.
void CommandBuffer::ExecuteBlit(uint32_t offset, ExecutionState& state)
{
    const auto command = ReadPayload<BlitCommand>(stream.Data(), offset);
    RenderTexture* source = command.source;
    bool resolved = true;
    // Every other kind of source was looked up in Prepare, so a null source of another kind goes
    // on to the blit as null.
    if (source == nullptr && command.sourceKind == RenderTargetIdentifier::ActiveTarget)
        resolved = ResolveTarget(RenderTargetIdentifier::ActiveTarget, command.sourceNameId, ContextBlitSource, source);
    RenderTexture* destination = command.destination;
    // The destination is looked up only when the source is resolved, and only now, so a blit to
    // the active target follows the target commands before it.
    resolved = resolved &&
               ResolveTarget(command.destinationKind, command.destinationNameId, ContextBlitDestination, destination);
    if (!resolved)
        return;
    // With a material its passes are drawn with the flags Prepare worked out; without one it is a
    // plain copy, which needs neither shader nor pass.
    if (command.materialData != nullptr)
        Graphics::BlitPasses(state.globals, source, destination, command.materialData, name.c_str(), command.shader,
                             int16_t(command.shaderPass), command.blitFlags, BlitAllSlices, BlitDefaultScale,
                             BlitDefaultOffset);
    else
        Graphics::Blit(state.globals, source, destination);
    // A blit sets its destination as target, so the saved targets have to be put back after the
    // walk.
    state.targetsChanged = true;
}

// ======== Globals only, immediate execution ========

void CommandBuffer::ApplyGlobals(GlobalShaderProperties& globals)
{
    // The flag saves a walk through a buffer that has only draws and target changes.
    if (stream.BytesUsed() == 0 || hasGlobals == 0)
        return;
    // Visits every record, but only the global commands and temporary targets change anything;
    // draws, blits and clears are passed over. The pointers used are those already in the
    // payloads, as no preparation takes place here.
    Walk([&](CommandType type, uint32_t offset, uint32_t payloadSize) {
        const uint8_t* data = stream.Data();
        switch (type) {
        case CommandType::SetRenderTarget: {
            // Resolved only for its reports.
            const auto command = ReadPayload<SetRenderTargetCommand>(data, offset);
            RenderTexture* texture = command.texture;
            ResolveTarget(command.kind, command.nameId, ContextSetTarget, texture);
            break;
        }
        case CommandType::SetRenderTargets: {
            const auto command = ReadPayload<SetRenderTargetsCommand>(data, offset);
            RenderTexture* texture = command.colorTextures[0];
            // Looks at the first colour target only, and just for the report; the count is tested
            // because the first entry means nothing in an empty set.
            if (command.colorCount > 0)
                ResolveTarget(command.colorKinds[0], command.colorNameIds[0], ContextSetTargetsColor, texture);
            break;
        }
        case CommandType::GetTemporaryTarget:
        case CommandType::SetGlobalFloat:
        case CommandType::SetGlobalVector:
        case CommandType::SetGlobalMatrix:
        case CommandType::SetGlobalTexture:
        case CommandType::SetGlobalBuffer:
        case CommandType::SetGlobalFloatArray:
        case CommandType::SetGlobalVectorArray:
        case CommandType::SetGlobalMatrixArray:
            // No device tables here: tagged ids go to the global sheet.
            ApplyGlobalCommand(type, offset, payloadSize, globals, nullptr);
            break;
        default: break;
        }
    });
}

// Runs a whole round at once, for callers without a render node queue of their own.
void CommandBuffer::ExecuteImmediately(GlobalShaderProperties& globals)
{
    // Must live through both calls: Prepare stores indices into it and Execute reads the nodes
    // behind them.
    RenderNodeQueue queue(LabelTempThread);
    Prepare(globals, queue);
    Execute(globals, queue);
    // Comes after Execute, because the draws use the temporaries and material data that are given
    // back here. It also leaves the buffer ready for another round.
    FinishExecution();
}
