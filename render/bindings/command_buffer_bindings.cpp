// Engine.Core.CommandBuffer: a script's recorded list of render commands. The wrapper holds one
// reference on its native buffer; each recording call converts its arguments and appends one
// command. Counts a script gives are checked against its own arrays before anything is recorded.

#include <cstdint>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture.h"
#include "render/bindings/command_buffer_wrappers.h"
#include "render/bindings/render_bindings.h"
#include "render/command_buffer.h"
#include "render/renderers/renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

using RenderScript::CommandBufferOrThrow;

// Signed to match the %d of the SetRenderTargets message, and cast to uint32_t where it is
// compared with an array length.
constexpr int32_t MaxColorTargets = CommandBuffer::MaxRenderTargets;
constexpr uint32_t ClearColorFlag = 1;
// The two bits 2 and 4, set or left clear together since a script passes a single depth switch.
// They do not overlap ClearColorFlag, so the masks combine with OR.
constexpr uint32_t ClearDepthStencilFlags = 6;

// The native sheet of a property block, read without a raise: a null word is passed on as a null
// sheet, so the draws below do not insist on a block.
const PropertySheet* SheetOf(ScriptObjectPtr block)
{
    return static_cast<const PropertySheet*>(HandleStyle::RecordWord(block));
}

// ---- Lifecycle and properties -----------------------------------------------------------------

void Init(ScriptObjectPtr self) { HandleStyle::SetRecordWord(self, CommandBuffer::Create(Label52)); }
ScriptStringPtr GetName(ScriptObjectPtr self) { return ScriptString::NewFromUtf8(CommandBufferOrThrow(self).GetName()); }
void SetName(ScriptObjectPtr self, ScriptStringArg name)
{
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    // A null script string gives an empty name. Otherwise the temporary std::string lives until
    // the end of this statement, which covers the whole SetName call; keeping its c_str() in a
    // variable first would leave that pointer dangling.
    buffer.SetName(name.IsNull() ? "" : name.ToStdString().c_str());
}
int32_t GetSizeInBytes(ScriptObjectPtr self) { return int32_t(CommandBufferOrThrow(self).GetSizeInBytes()); }
void Clear(ScriptObjectPtr self) { CommandBufferOrThrow(self).Clear(); }

// ---- Draws ------------------------------------------------------------------------------------

void DrawMesh(ScriptObjectPtr self, ScriptObjectPtr mesh, const Matrix4x4f* matrix, ScriptObjectPtr material,
              int32_t submesh, int32_t pass, ScriptObjectPtr properties)
{
    // The mesh is looked up before the command buffer, so when both are missing the script sees
    // the mesh message. A material that does not resolve is passed on as null instead.
    const Mesh* nativeMesh = Binding::ObjectOrNull<Mesh>(mesh);
    if (nativeMesh == nullptr)
        ScriptException::ThrowNullReference("CommandBuffer.DrawMesh needs a mesh");
    CommandBufferOrThrow(self).DrawMesh(*matrix, nativeMesh, Binding::ObjectOrNull<Material>(material), submesh, pass,
                                        SheetOf(properties));
}
void DrawRenderer(ScriptObjectPtr self, ScriptObjectPtr renderer, ScriptObjectPtr material, int32_t submesh,
                  int32_t pass)
{
    const Renderer* nativeRenderer = Binding::ObjectOrNull<Renderer>(renderer);
    if (nativeRenderer == nullptr)
        ScriptException::ThrowNullReference("CommandBuffer.DrawRenderer needs a renderer");
    CommandBufferOrThrow(self).DrawRenderer(nativeRenderer, Binding::ObjectOrNull<Material>(material), submesh, pass);
}
void DrawProcedural(ScriptObjectPtr self, const Matrix4x4f* matrix, ScriptObjectPtr material, int32_t pass,
                    int32_t topology, int32_t vertexCount, int32_t instanceCount, ScriptObjectPtr properties)
{
    // The pass, topology and counts go on unchanged: there is no script array here to measure them
    // against.
    CommandBufferOrThrow(self).DrawProcedural(*matrix, Binding::ObjectOrNull<Material>(material), pass, topology,
                                              vertexCount, instanceCount, SheetOf(properties));
}
void DrawProceduralIndirect(ScriptObjectPtr self, const Matrix4x4f* matrix, ScriptObjectPtr material, int32_t pass,
                            int32_t topology, ScriptObjectPtr argumentBuffer, int32_t offset,
                            ScriptObjectPtr properties)
{
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    // The argument buffer is required, so a wrapper without a native buffer raises before anything
    // is recorded. The command is then given the buffer's handle, not its pointer.
    const ComputeBuffer& arguments = HandleStyle::RecordOrThrow<ComputeBuffer>(argumentBuffer);
    buffer.DrawProceduralIndirect(*matrix, Binding::ObjectOrNull<Material>(material), pass, topology,
                                  arguments.GetHandle(), offset, SheetOf(properties));
}
void DrawMeshInstanced(ScriptObjectPtr self, ScriptObjectPtr mesh, int32_t submesh, ScriptObjectPtr material,
                       int32_t pass, ScriptArrayPtr matrices, int32_t count, ScriptObjectPtr properties)
{
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    const uint32_t available = ScriptArray::Length(matrices);
    // With 10 matrices given, counts 0 to 10 pass while 11 and -1 raise. The cast is reached only
    // for counts that are not negative, so it cannot change their value.
    if (count < 0 || uint32_t(count) > available)
        ScriptException::ThrowC("The instance count %d does not fit the %u matrices given", count, available);
    // An empty array has no element 0 to address, so it gives a null pointer; the check above has
    // by then limited count to 0.
    const auto* first =
        available != 0 ? reinterpret_cast<const Matrix4x4f*>(ScriptArray::ElementAddress(matrices, 0, sizeof(Matrix4x4f)))
                       : nullptr;
    buffer.DrawMeshInstanced(Binding::ObjectOrNull<Mesh>(mesh), submesh, Binding::ObjectOrNull<Material>(material),
                             pass, first, count, SheetOf(properties));
}

// ---- Targets ----------------------------------------------------------------------------------

void SetRenderTargetWithLevel(ScriptObjectPtr self, const RenderTargetIdentifier* target, int32_t mipLevel,
                              int32_t cubeFace, int32_t depthSlice)
{
    CommandBufferOrThrow(self).SetRenderTarget(*target, mipLevel, cubeFace, depthSlice);
}
void SetRenderTargetWithDepth(ScriptObjectPtr self, const RenderTargetIdentifier* color,
                              const RenderTargetIdentifier* depth, int32_t mipLevel, int32_t cubeFace,
                              int32_t depthSlice)
{
    // The single colour target is passed as a table of one, its own address serving as the table.
    CommandBufferOrThrow(self).SetRenderTargets(1, color, *depth, mipLevel, cubeFace, depthSlice);
}
void SetRenderTargets(ScriptObjectPtr self, ScriptArrayPtr colors, const RenderTargetIdentifier* depth)
{
    const uint32_t count = ScriptArray::Length(colors);
    // Must come before the copy: the upper bound keeps the memcpy inside the table, and refusing 0
    // avoids addressing element 0 of an empty array. A bad count is logged rather than raised, so
    // the script carries on with no command recorded.
    if (count == 0 || count > uint32_t(MaxColorTargets)) {
        ReportAt(FormatString("CommandBuffer.SetRenderTargets takes 1 to %d colour targets, not %u", MaxColorTargets,
                              count)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    RenderTargetIdentifier table[MaxColorTargets + 1];
    // A raw byte copy, so the script's struct must match RenderTargetIdentifier in size and field
    // layout. Three targets copy three identifiers, and the later table entries are not counted in
    // the call below.
    std::memcpy(table, ScriptArray::ElementAddress(colors, 0, sizeof(RenderTargetIdentifier)),
                count * sizeof(RenderTargetIdentifier));
    // This form fixes the mip level, cube face and depth slice at 0, -1 and 0. The command buffer
    // is resolved last, so a bad count is reported even when the wrapper holds no buffer.
    CommandBufferOrThrow(self).SetRenderTargets(int32_t(count), table, *depth, 0, -1, 0);
}
void BlitTexture(ScriptObjectPtr self, ScriptObjectPtr texture, const RenderTargetIdentifier* destination,
                 ScriptObjectPtr material, int32_t pass)
{
    RenderTargetIdentifier source;
    source.kind = RenderTargetIdentifier::TextureObject;
    // The texture is recorded by instance id, while the material is resolved to its native object
    // here. With the identifier built, this ends in the same native Blit as BlitIdentifier.
    source.instanceId = ScriptWrapper::InstanceId(texture);
    CommandBufferOrThrow(self).Blit(source, *destination, Binding::ObjectOrNull<Material>(material), pass);
}
void BlitIdentifier(ScriptObjectPtr self, const RenderTargetIdentifier* source,
                    const RenderTargetIdentifier* destination, ScriptObjectPtr material, int32_t pass)
{
    CommandBufferOrThrow(self).Blit(*source, *destination, Binding::ObjectOrNull<Material>(material), pass);
}
void GetTemporaryTarget(ScriptObjectPtr self, int32_t nameId, int32_t width, int32_t height, int32_t depthBits,
                        int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    CommandBufferOrThrow(self).GetTemporaryTarget(nameId, width, height, depthBits, filter, format, readWrite,
                                                  antiAliasing);
}
void ReleaseTemporaryTarget(ScriptObjectPtr self, int32_t nameId)
{
    CommandBufferOrThrow(self).ReleaseTemporaryTarget(nameId);
}
void ClearRenderTarget(ScriptObjectPtr self, int32_t clearDepth, int32_t clearColor, const ColorRGBAf* color,
                       float depth)
{
    // Colour alone gives 1, depth alone 6, both 7 and neither 0. The call is made even for 0, and
    // the colour and depth values are passed whichever flags are set.
    const uint32_t flags = (Binding::ToBool(clearColor) ? ClearColorFlag : 0u) |
                           (Binding::ToBool(clearDepth) ? ClearDepthStencilFlags : 0u);
    CommandBufferOrThrow(self).ClearRenderTarget(flags, *color, depth);
}

// ---- Globals ----------------------------------------------------------------------------------

void SetGlobalFloat(ScriptObjectPtr self, int32_t nameId, float value)
{
    CommandBufferOrThrow(self).SetGlobalFloat(nameId, value);
}
void SetGlobalVector(ScriptObjectPtr self, int32_t nameId, const float (*value)[4])
{
    CommandBufferOrThrow(self).SetGlobalVector(nameId, *value);
}
void SetGlobalMatrix(ScriptObjectPtr self, int32_t nameId, const Matrix4x4f* value)
{
    CommandBufferOrThrow(self).SetGlobalMatrix(nameId, *value);
}

// The first elements of a script list, never more than its items array holds.
template <class Element>
const Element* ListElements(ScriptObjectPtr list, int32_t& count)
{
    ScriptList::Contents contents;
    if (!ScriptList::Read(list, contents))
        ScriptException::ThrowArgumentNull("values");
    const uint32_t length = ScriptArray::Length(contents.items);
    // A script list can have spare room: a count of 3 over 4 items passes and the fourth is left
    // out. A count of 5 over the same items, or a negative one, raises before the caller's count
    // is written.
    if (contents.count < 0 || uint32_t(contents.count) > length)
        ScriptException::ThrowC("The list's count %d does not fit its %u elements", contents.count, length);
    count = contents.count;
    // The size of Element is the stride, so it must equal the size of the script's element. The
    // pointer leads into the script's own array, not a copy, and is null for an empty list.
    return count != 0 ? reinterpret_cast<const Element*>(ScriptArray::ElementAddress(contents.items, 0, sizeof(Element)))
                      : nullptr;
}
void SetGlobalFloatArray(ScriptObjectPtr self, int32_t nameId, ScriptObjectPtr values)
{
    // The three array setters share this order: resolve the command buffer, let ListElements check
    // the list and fill count, then record. A missing command buffer is thus raised before a bad
    // list.
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    int32_t count = 0;
    const float* elements = ListElements<float>(values, count);
    buffer.SetGlobalFloatArray(nameId, elements, count);
}
void SetGlobalVectorArray(ScriptObjectPtr self, int32_t nameId, ScriptObjectPtr values)
{
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    int32_t count = 0;
    // Each element is a whole float[4], so count is in vectors: two vectors are a count of 2, not
    // 8.
    const auto* elements = ListElements<float[4]>(values, count);
    buffer.SetGlobalVectorArray(nameId, elements, count);
}
void SetGlobalMatrixArray(ScriptObjectPtr self, int32_t nameId, ScriptObjectPtr values)
{
    CommandBuffer& buffer = CommandBufferOrThrow(self);
    int32_t count = 0;
    const Matrix4x4f* elements = ListElements<Matrix4x4f>(values, count);
    buffer.SetGlobalMatrixArray(nameId, elements, count);
}
void SetGlobalTexture(ScriptObjectPtr self, int32_t nameId, const RenderTargetIdentifier* texture)
{
    CommandBufferOrThrow(self).SetGlobalTexture(nameId, *texture);
}
void SetGlobalBuffer(ScriptObjectPtr self, int32_t nameId, ScriptObjectPtr buffer)
{
    CommandBuffer& commands = CommandBufferOrThrow(self);
    // Read without a raise, unlike the argument buffer of DrawProceduralIndirect: a null word
    // records handle 0 under the name.
    const auto* compute = static_cast<const ComputeBuffer*>(HandleStyle::RecordWord(buffer));
    commands.SetGlobalBuffer(nameId, compute != nullptr ? compute->GetHandle() : 0);
}
void RecordTargetCommand(ScriptObjectPtr self, const RenderTargetIdentifier* target, int32_t value)
{
    // The value is handed on as the target's sampling mode without a range check.
    CommandBufferOrThrow(self).SetTargetSamplingMode(*target, value);
}
void RecordTwoWordCommand(ScriptObjectPtr self, int32_t first, int32_t second)
{
    // The casts keep the bits, so a script's -1 arrives as 4294967295.
    CommandBufferOrThrow(self).DeviceCallbackEvent(uint32_t(first), uint32_t(second));
}

// Adjacent literals are joined, so BUFFER_ENTRY("Clear", Clear) binds Clear as
// "Engine.Core.CommandBuffer::Clear"; name must therefore be a string literal.
#define BUFFER_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.CommandBuffer::" name)

// New entries go before the end mark, which must stay last.
const NativeCallBinding Entries[] = {
    BUFFER_ENTRY("Init", Init),
    BindNativeCall<&RenderScript::ReleaseCommandBufferWrapper>("Engine.Core.CommandBuffer::ReleaseNative"),
    BUFFER_ENTRY("GetName", GetName),
    BUFFER_ENTRY("SetName", SetName),
    BUFFER_ENTRY("GetSizeInBytes", GetSizeInBytes),
    BUFFER_ENTRY("Clear", Clear),
    BUFFER_ENTRY("DrawMesh", DrawMesh),
    BUFFER_ENTRY("DrawRenderer", DrawRenderer),
    BUFFER_ENTRY("DrawProcedural", DrawProcedural),
    BUFFER_ENTRY("DrawProceduralIndirect", DrawProceduralIndirect),
    BUFFER_ENTRY("DrawMeshInstanced", DrawMeshInstanced),
    BUFFER_ENTRY("SetRenderTargetWithLevel", SetRenderTargetWithLevel),
    BUFFER_ENTRY("SetRenderTargetWithDepth", SetRenderTargetWithDepth),
    BUFFER_ENTRY("SetRenderTargets", SetRenderTargets),
    BUFFER_ENTRY("BlitTexture", BlitTexture),
    BUFFER_ENTRY("BlitIdentifier", BlitIdentifier),
    BUFFER_ENTRY("GetTemporaryTarget", GetTemporaryTarget),
    BUFFER_ENTRY("ReleaseTemporaryTarget", ReleaseTemporaryTarget),
    BUFFER_ENTRY("ClearRenderTarget", ClearRenderTarget),
    BUFFER_ENTRY("SetGlobalFloat", SetGlobalFloat),
    BUFFER_ENTRY("SetGlobalVector", SetGlobalVector),
    BUFFER_ENTRY("SetGlobalMatrix", SetGlobalMatrix),
    BUFFER_ENTRY("SetGlobalFloatArray", SetGlobalFloatArray),
    BUFFER_ENTRY("SetGlobalVectorArray", SetGlobalVectorArray),
    BUFFER_ENTRY("SetGlobalMatrixArray", SetGlobalMatrixArray),
    BUFFER_ENTRY("SetGlobalTexture", SetGlobalTexture),
    BUFFER_ENTRY("SetGlobalBuffer", SetGlobalBuffer),
    BUFFER_ENTRY("RecordTargetCommand", RecordTargetCommand),
    BUFFER_ENTRY("RecordTwoWordCommand", RecordTwoWordCommand),
    NativeCallBinding::EndMark(),
};

#undef BUFFER_ENTRY

}  // namespace

// The span covers the whole static array, so the end mark counts as its last element.
std::span<const NativeCallBinding> RenderBindings::CommandBufferEntries() { return Entries; }
