// Engine.Core.ComputeShader: an engine object whose kernels scripts find by name, whose values
// and buffers they set and which they dispatch. Buffers pass as their script wrappers: only the
// device handle of a live buffer reaches the shader, never a number the script chose.

#include <algorithm>
#include <cstdint>
#include <string>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_value_array.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/compute/compute_shader_asset.h"
#include "graphics/shaders/shader_property_id_script.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// Hands the receiver back as a reference, so the entries below call straight through it without a
// null check of their own.
ComputeShaderAsset& ShaderOf(ScriptObjectPtr self) { return ThisOrThrow<ComputeShaderAsset>(self); }
ComputeBuffer& BufferOf(ScriptObjectPtr buffer) { return HandleStyle::RecordOrThrow<ComputeBuffer>(buffer); }

// The asset reports the missing name; the script gets the engine exception on top.
int32_t FindKernel(ScriptObjectPtr self, ScriptStringArg name)
{
    ComputeShaderAsset& shader = ShaderOf(self);
    // The lookup goes by property id, so the script's text is turned into one first. HasKernel
    // does the same but only answers yes or no, without the report and the exception of a missing
    // name.
    const int32_t kernel = shader.FindKernel(ShaderPropertyIdFromScriptString(name.string));
    if (kernel < 0)
        ScriptException::ThrowViaCore("Kernel '%s' not found in compute shader '%s'", name.ToStdString().c_str(),
                                      shader.GetName());
    return kernel;
}

bool HasKernel(ScriptObjectPtr self, ScriptStringArg name)
{
    return ShaderOf(self).HasKernel(ShaderPropertyIdFromScriptString(name.string));
}

void GetKernelThreadGroupSizes(ScriptObjectPtr self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    // All three pointers are checked before the first write, since the next statement stores
    // through each of them.
    ScriptException::ThrowIfNullArgument(x);
    ScriptException::ThrowIfNullArgument(y);
    ScriptException::ThrowIfNullArgument(z);
    *x = *y = *z = 0;
    // On a refused index the sizes are set to zero again before the raise, whatever the call left
    // in them, so the script never sees part of an answer.
    if (!ShaderOf(self).GetKernelThreadGroupSizes(kernel, x, y, z)) {
        *x = *y = *z = 0;
        ScriptException::ThrowViaCore("Kernel index %d is not valid", kernel);
    }
}

bool SetScalar(ScriptObjectPtr self, int32_t id, int32_t value)
{
    return ShaderOf(self).SetConstantValue(id, sizeof(value), &value);
}

bool SetVector(ScriptObjectPtr self, int32_t id, const float (*value)[4])
{
    ScriptException::ThrowIfNullArgument(value);
    // value points to the whole array of four floats, so sizeof(*value) is 16 bytes and not the
    // size of a pointer.
    return ShaderOf(self).SetConstantValue(id, sizeof(*value), *value);
}

// The bytes are the array's own: its length times the element size of its class.
bool SetArray(ScriptObjectPtr self, int32_t id, ScriptArrayPtr values)
{
    const ScriptGraphics::ValueArrayBytes bytes = ScriptGraphics::ValueArrayBytesOrRaise(values, "values");
    // The byte count has 64 bits and the shader takes 32. A plain cast would turn 4294967312 bytes
    // into 16; the clamp passes 4294967295 instead, so a huge array never looks like a small one.
    return ShaderOf(self).SetConstantValue(id, uint32_t(std::min<uint64_t>(bytes.byteCount, UINT32_MAX)), bytes.data);
}

bool SetBuffer(ScriptObjectPtr self, int32_t kernel, int32_t id, ScriptObjectPtr buffer)
{
    ComputeShaderAsset& shader = ShaderOf(self);
    return shader.SetBuffer(kernel, id, BufferOf(buffer).GetHandle());
}

bool Dispatch(ScriptObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    // The counts are cast to unsigned below, where -1 would become 4294967295 groups. Zero passes
    // this check.
    Binding::ThrowIfNegative(x, "threadGroupsX");
    Binding::ThrowIfNegative(y, "threadGroupsY");
    Binding::ThrowIfNegative(z, "threadGroupsZ");
    return ShaderOf(self).Dispatch(kernel, uint32_t(x), uint32_t(y), uint32_t(z));
}

bool DispatchIndirect(ScriptObjectPtr self, int32_t kernel, ScriptObjectPtr arguments, int32_t byteOffset)
{
    // The offset is cast to unsigned as well: -4 would become 4294967292.
    Binding::ThrowIfNegative(byteOffset, "argsOffset");
    ComputeShaderAsset& shader = ShaderOf(self);
    return shader.DispatchIndirect(kernel, BufferOf(arguments).GetHandle(), uint32_t(byteOffset));
}

// One name gives both the function and the text scripts bind to, so renaming a function here also
// renames its script entry.
#define COMPUTE_SHADER_CALL(name) BindNativeCall<&name>("Engine.Core.ComputeShader::" #name)

const NativeCallBinding Calls[] = {
    COMPUTE_SHADER_CALL(FindKernel),
    COMPUTE_SHADER_CALL(HasKernel),
    COMPUTE_SHADER_CALL(GetKernelThreadGroupSizes),
    COMPUTE_SHADER_CALL(SetScalar),
    COMPUTE_SHADER_CALL(SetVector),
    COMPUTE_SHADER_CALL(SetArray),
    COMPUTE_SHADER_CALL(SetBuffer),
    COMPUTE_SHADER_CALL(Dispatch),
    COMPUTE_SHADER_CALL(DispatchIndirect),
    NativeCallBinding::EndMark(),
};

#undef COMPUTE_SHADER_CALL

}  // namespace

// The span covers the end mark too and stays valid, since the table has static storage.
std::span<const NativeCallBinding> GraphicsBindings::ComputeShaderEntries() { return Calls; }
