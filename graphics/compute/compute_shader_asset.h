#pragma once
// ComputeShaderAsset (persistent id 72, base NamedObject): a compute shader. It stores one
// variant per device kind (graphics/compute/compute_shader_data.h), picks the one that fits the
// calling thread's device, makes its kernels on that device when loaded, keeps the values of
// every constant buffer in one zero-filled staging block with a dirty bit per buffer, records
// the textures and buffers bound to each kernel in fixed tables the device reads, and
// dispatches kernels. Every device call goes to the calling thread's device (or the real one).
//
// A variant holds at most 16 constant buffers of at most 64 KB each and a kernel at most 16
// entries in each binding list: the tables the device reads have 16 entries. A variant past that
// is refused when its device objects are made, with one error naming the asset, and then has no
// kernels.
//
// Asking for a variant the list lacks answers an empty variant kept beside the stored list, so a
// query never changes what the asset writes. Values are copied at most to the end of their
// constant buffer's staging bytes.
//
// No locks: the asset belongs to the thread whose graphics device it drives.

#include <cstdint>
#include <vector>

#include "graphics/compute/compute_shader_data.h"
#include "objects/named_object.h"

struct DeviceComputeKernel;

// The source lines the asset's reports name.
namespace ComputeShaderReportLine {
constexpr int32_t MissingKernel = 268;
constexpr int32_t InvalidBufferKernel = 395;
constexpr int32_t ComputeUnsupported = 426;
constexpr int32_t InvalidDispatchKernel = 432;
constexpr int32_t KernelNotCreated = 438;
constexpr int32_t TooManyEntries = 470;
constexpr int32_t MissingValue = 480;
}  // namespace ComputeShaderReportLine

// The renderer kind that asks for the calling thread's device.
constexpr int32_t CurrentDeviceRendererKind = 22;

// Bit 31 of an output bind point: the slot holds a texture.
constexpr int32_t ComputeOutputTextureBit = int32_t(0x80000000u);

// The device's view of one kernel: fixed tables of 16 entries, entry j for entry j of the
// kernel's binding list of that kind.
struct ComputeKernelBlock {
    static constexpr int32_t TableSize = 16;
    DeviceComputeKernel* kernel = nullptr;  // null: not made
    // By the variant's constant-buffer index; -1: the kernel does not use that buffer.
    int32_t constantBufferBindPoints[TableSize] = {};
    int32_t textureBindPoints[TableSize] = {};
    uint32_t textureIds[TableSize] = {};
    int32_t textureDimensions[TableSize] = {};
    uint32_t samplerWords[TableSize] = {};
    int32_t inputBufferBindPoints[TableSize] = {};
    // (value, offset) pairs.
    int32_t inputBufferExtras[TableSize * 2] = {};
    uint32_t inputBufferHandles[TableSize] = {};
    int32_t outputBindPoints[TableSize] = {};
    int32_t outputExtras[TableSize * 2] = {};
    uint32_t outputBufferHandles[TableSize] = {};
    uint32_t outputTextureIds[TableSize] = {};
    int32_t outputTextureDimensions[TableSize] = {};
    // The kernel's values outside the constant buffers, filled by the device.
    std::vector<ComputeConstantParam> deviceParams;
};

class ComputeShaderAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 72;
    static constexpr int32_t MaximumConstantBuffers = ComputeKernelBlock::TableSize;
    // The largest constant buffer a variant may declare (what devices give a uniform block); the
    // sizes come from the file, and the staging block holds them all.
    static constexpr int32_t MaximumConstantBufferSize = 65536;
    static constexpr int32_t DefaultTextureDimension = 2;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ComputeShaderAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}
    ~ComputeShaderAsset() override;

    // The variant of a device kind and level; kind 22 is the calling thread's device, with its
    // device level for kinds 8, 11 and 17. A variant the list lacks is answered by the empty
    // one beside the list, of that kind and level; the reference holds until the next call.
    ComputeShaderVariant& GetVariantForDevice(int32_t rendererKind, int32_t level);

    // ---- Device objects ---------------------------------------------------------------------
    // Makes the kernels and constant buffers of the current device's variant; the device's
    // answer of CreateComputeConstantBuffers (0 when the variant is refused).
    int32_t CreateDeviceObjects();
    void ReleaseDeviceObjects();
    void FreeKernelBlocks();
    // Rebuilds the device objects from scratch.
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Kernels ----------------------------------------------------------------------------
    // The first kernel of that name, or -1 (reported).
    int32_t FindKernel(ShaderPropertyId name);
    bool HasKernel(ShaderPropertyId name);
    bool GetKernelThreadGroupSizes(int32_t kernelIndex, uint32_t* x, uint32_t* y, uint32_t* z);

    // ---- Values and resources ---------------------------------------------------------------
    // Copies at most the parameter's size from source into the first constant-buffer parameter
    // of that name and marks its buffer; otherwise hands the bytes to every kernel's device
    // value of that name. False (reported once per name) when no parameter has it.
    bool SetConstantValue(ShaderPropertyId name, uint32_t byteCount, const void* source);
    bool SetTexture(int32_t kernelIndex, ShaderPropertyId name, uint32_t textureId, int32_t dimension);
    bool SetBuffer(int32_t kernelIndex, ShaderPropertyId name, uint32_t bufferHandle);

    // ---- Dispatch ---------------------------------------------------------------------------
    bool PrepareDispatch(int32_t kernelIndex);
    bool Dispatch(int32_t kernelIndex, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    bool DispatchIndirect(int32_t kernelIndex, uint32_t argumentBuffer, uint32_t argumentOffset);
    // Clears the dirty bits of the constant buffers the kernel binds.
    void ClearUploadedDirtyBits(int32_t kernelIndex);

    // ---- State ------------------------------------------------------------------------------
    std::vector<ComputeShaderVariant>& GetVariants() { return variants; }
    int32_t GetKernelCount() const { return kernelCount; }
    const ComputeKernelBlock* GetKernelBlock(int32_t index) const
    {
        return index >= 0 && index < kernelCount ? &kernelBlocks[index] : nullptr;
    }
    uint32_t GetDirtyMask() const { return dirtyMask; }
    const uint8_t* GetConstantData() const { return constantData; }
    int32_t GetConstantDataSize() const { return constantDataSize; }
    const uint32_t* GetConstantBufferHandles() const { return constantBufferHandles; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.RecordArray("variants", variants, "the variants of a compute shader");
    }

private:
    ComputeShaderVariant& CurrentVariant() { return GetVariantForDevice(CurrentDeviceRendererKind, 0); }
    // Whether every list of the variant fits the 16-entry tables; reports the first that does not.
    bool FitsTables(const ComputeShaderVariant& variant) const;
    void FillKernelBlock(ComputeKernelBlock& block, const ComputeKernel& kernel, const ComputeShaderVariant& variant);
    void ReportError(const char* message, int32_t line) const;

    std::vector<ComputeShaderVariant> variants;
    // What GetVariantForDevice answers for a kind and level the list lacks.
    ComputeShaderVariant missingVariant;
    ComputeKernelBlock* kernelBlocks = nullptr;
    int32_t kernelCount = 0;
    uint8_t* constantData = nullptr;
    int32_t constantDataSize = 0;
    uint32_t dirtyMask = 0;
    // The staging layout of the variant's constant buffers and the device's handles of them.
    uint32_t constantBufferOffsets[MaximumConstantBuffers] = {};
    uint32_t constantBufferSizes[MaximumConstantBuffers] = {};
    uint32_t constantBufferHandles[MaximumConstantBuffers] = {};
    // The number of constant buffers the device objects were made for.
    int32_t constantBufferCount = 0;
};
