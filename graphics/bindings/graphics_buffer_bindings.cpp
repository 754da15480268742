// Engine.Core.ComputeBuffer: a handle-style class whose wrapper owns one ComputeBuffer made with
// plain memory. Transfers move the bytes of the script's array as its class lays them out: the
// element size the script passes must be the array's own, so a script cannot name more bytes
// than its array holds, and the buffer passes on at most its own count x stride.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_value_array.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "scripting/bindings/binding_glue.h"

namespace {

ComputeBuffer& BufferOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<ComputeBuffer>(self); }

void Construct(ScriptObjectPtr self, int32_t count, int32_t stride, int32_t kind)
{
    Binding::ThrowIfNegative(count, "count");
    Binding::ThrowIfNegative(stride, "stride");
    const uint64_t bytes = uint64_t(count) * uint64_t(stride);
    if (bytes > ComputeBuffer::MaximumByteSize)
        ScriptException::ThrowC("A compute buffer of %d elements of %d bytes passes the %llu bytes a device buffer "
                                "holds",
                                count, stride, static_cast<unsigned long long>(ComputeBuffer::MaximumByteSize));
    if (self == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // A wrapper constructed twice keeps its one buffer.
    if (HandleStyle::RecordWord(self) != nullptr)
        return;
    HandleStyle::Bind(self, new ComputeBuffer(count, stride, uint32_t(kind)));
}

void Release(ScriptObjectPtr self)
{
    auto* buffer = static_cast<ComputeBuffer*>(HandleStyle::RecordWord(self));
    if (buffer == nullptr)
        return;
    HandleStyle::SetRecordWord(self, nullptr);
    delete buffer;
}

void CopyCount(ScriptObjectPtr source, ScriptObjectPtr destination, int32_t byteOffset)
{
    Binding::ThrowIfNegative(byteOffset, "dstOffsetBytes");
    ComputeBuffer::CopyCount(&BufferOf(source), &BufferOf(destination), uint32_t(byteOffset));
}

int32_t GetStride(ScriptObjectPtr self) { return BufferOf(self).GetStride(); }

// The array's bytes, once the script's element size is known to be its own.
ScriptGraphics::ValueArrayBytes TransferBytes(ScriptArrayPtr array, int32_t elementSize)
{
    const ScriptGraphics::ValueArrayBytes bytes = ScriptGraphics::ValueArrayBytesOrRaise(array, "data");
    if (elementSize < 0 || uint32_t(elementSize) != bytes.elementSize)
        ScriptException::ThrowC("The element size %d is not the %u bytes of the array's elements", elementSize,
                                bytes.elementSize);
    return bytes;
}

// A byte count past 32 bits is past every buffer: the buffer cuts it to its own size.
uint32_t DeviceByteCount(uint64_t bytes) { return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes); }

void SetData(ScriptObjectPtr self, ScriptArrayPtr data, int32_t elementSize)
{
    const ScriptGraphics::ValueArrayBytes bytes = TransferBytes(data, elementSize);
    BufferOf(self).SetData(bytes.data, DeviceByteCount(bytes.byteCount));
}

void GetData(ScriptObjectPtr self, ScriptArrayPtr data, int32_t elementSize)
{
    const ScriptGraphics::ValueArrayBytes bytes = TransferBytes(data, elementSize);
    BufferOf(self).GetData(bytes.data, DeviceByteCount(bytes.byteCount));
}

void SetCounterValue(ScriptObjectPtr self, uint32_t value) { BufferOf(self).SetCounterValue(value); }

void* GetNativeBufferPtr(ScriptObjectPtr self, void** out)
{
    const ComputeBuffer& buffer = BufferOf(self);
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    void* native = device != nullptr && buffer.GetHandle() != 0 ? device->GetNativeComputeBuffer(buffer.GetHandle())
                                                                 : nullptr;
    if (out != nullptr)
        *out = native;
    return native;
}

// The platform keeps no such figures.
int32_t UnavailableQuery(ScriptStringArg, int64_t* out)
{
    if (out != nullptr)
        *out = 0;
    return 0;
}

#define BUFFER_CALL(name) BindNativeCall<&name>("Engine.Core.ComputeBuffer::" #name)

const NativeCallBinding Calls[] = {
    BUFFER_CALL(Construct),
    BUFFER_CALL(Release),
    BUFFER_CALL(CopyCount),
    BUFFER_CALL(GetStride),
    BUFFER_CALL(SetData),
    BUFFER_CALL(GetData),
    BUFFER_CALL(SetCounterValue),
    BUFFER_CALL(GetNativeBufferPtr),
    BUFFER_CALL(UnavailableQuery),
    NativeCallBinding::EndMark(),
};

#undef BUFFER_CALL

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::GraphicsBufferEntries() { return Calls; }
