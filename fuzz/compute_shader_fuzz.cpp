// Fuzz target of the compute shader's readers: the native and the byte-swapped stream reads and
// the read by name against the class's own field tree, followed by what the engine does with a
// loaded compute shader on the null device: its load callback (the device objects of the chosen
// variant), the variant choice for the other device kinds and levels, every stored value set
// through SetConstantValue with several byte counts, textures and buffers set on every stored
// binding name, a dispatch and an indirect dispatch of every kernel, and a write that is read
// back.
//
// Input: one byte of options, then the object's data. Options & 0x7F, modulo 3: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name; with bit 0x80 the read by name
// takes the data as stored in the other byte order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/compute/compute_shader_asset.h"
#include "graphics/graphics_caps.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
// The kinds and levels asked for beside the current device's.
constexpr int32_t OtherKinds[][2] = {{8, 3}, {11, 7}, {17, 4}, {2, 0}, {CurrentDeviceRendererKind, 0}};
// What a dispatch may touch: no more kernels and names than the tables hold.
constexpr size_t MaximumKernels = 16;

struct Started {
    FieldTree tree{LabelTempThread};
    uint8_t source[512] = {};
};

// Once per process: the graphics classes with a null device that runs compute programs, the
// name tables, and the stored tree of a compute shader.
Started& StartOnce()
{
    static Started* started = [] {
        GraphicsClassesStartup::StartOnce();
        InitShaderSystem();
        GetGraphicsCaps().supportsComputePrograms = 1;
        GetGraphicsCaps().deviceLevel = 3;
        static Started state;
        for (size_t index = 0; index < sizeof(state.source); ++index)
            state.source[index] = uint8_t(index * 7 + 1);
        NativeObject* asset =
            ProduceObject(&ComputeShaderAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*asset, state.tree, 0);
        NativeObject::Destroy(asset);
        return &state;
    }();
    return *started;
}

ComputeShaderAsset* NewAsset()
{
    auto* asset = static_cast<ComputeShaderAsset*>(
        ProduceObject(&ComputeShaderAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (asset == nullptr)
        __builtin_trap();
    return asset;
}

void Exercise(ComputeShaderAsset& asset, Started& started)
{
    for (const auto& [kind, level] : OtherKinds)
        (void)asset.GetVariantForDevice(kind, level);
    // The names are copied first: the variant is only valid until the next query.
    std::vector<ShaderPropertyId> values;
    std::vector<ShaderPropertyId> resources;
    const ComputeShaderVariant& variant = asset.GetVariantForDevice(CurrentDeviceRendererKind, 0);
    for (const ComputeConstantBuffer& buffer : variant.constantBuffers)
        for (const ComputeConstantParam& parameter : buffer.parameters)
            if (values.size() < 64)
                values.push_back(parameter.name);
    const size_t kernels = std::min(variant.kernels.size(), MaximumKernels);
    for (size_t kernel = 0; kernel < kernels; ++kernel)
        for (const auto* list : {&variant.kernels[kernel].textureBindings, &variant.kernels[kernel].outputBindings,
                                 &variant.kernels[kernel].inputBufferBindings})
            for (const ComputeResourceBinding& binding : *list)
                if (resources.size() < 64)
                    resources.push_back(binding.name);

    for (const ShaderPropertyId name : values)
        for (const uint32_t byteCount : {0u, 4u, 64u, uint32_t(sizeof(started.source))})
            asset.SetConstantValue(name, byteCount, started.source);
    ComputeBuffer buffer(16, 4, 2);
    for (int32_t kernel = -1; kernel <= int32_t(kernels); ++kernel) {
        for (const ShaderPropertyId name : resources) {
            asset.SetTexture(kernel, name, 5, 3);
            asset.SetBuffer(kernel, name, buffer.GetHandle());
        }
        uint32_t x = 0, y = 0, z = 0;
        asset.GetKernelThreadGroupSizes(kernel, &x, &y, &z);
        asset.Dispatch(kernel, 1, 1, 1);
        asset.DispatchIndirect(kernel, buffer.GetHandle(), 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    ComputeShaderAsset* asset = NewAsset();
    const uint8_t options = data[0];
    const FuzzReadContext kind = FuzzReadContextOf(options);
    const size_t dataSize = (size - 1) & ~size_t(3);
    ReadObjectFromFuzzInput(*asset, kind, &started.tree, FuzzByNameDataSwapped(options), data + 1, dataSize);
    asset->OnLoaded(LoadMode::AfterRead);
    Exercise(*asset, started);

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *asset, 0)) {
        ComputeShaderAsset* again = NewAsset();
        ReadObjectFromBuffer(*again, written, 0);
        again->OnLoaded(LoadMode::AfterRead);
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(asset);
    return 0;
}
