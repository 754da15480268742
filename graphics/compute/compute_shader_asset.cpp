/*
 * Turns the variant that suits the running device into device kernels plus a CPU copy of the
 * constant buffers, and dispatches them. Loading fills one block of fixed tables per kernel, using
 * the same kernel index as the variant's list. Setters mostly change those tables or the staging
 * bytes and raise dirty bits; a dispatch then hands the tables, the bytes and the dirty mask to
 * the device. Values the device described itself skip staging and go to it at once. Device objects
 * must be released before the blocks are freed, because the blocks hold the kernel pointers.
 */
#include "graphics/compute/compute_shader_asset.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

namespace {

constexpr MemoryLabel PlainLabel = MemoryLabel::LabelNewDelete;
constexpr int32_t TableSize = ComputeKernelBlock::TableSize;

GraphicsDevice* Device() { return GetThreadOrRealGraphicsDevice(); }

// The kinds whose variants are chosen by device level too.
bool IsLevelledKind(int32_t kind) { return kind == 8 || kind == 11 || kind == 17; }

// Clamps a list length to the table length, so loops over the block arrays stay inside them
// whatever the list holds.
int32_t TableCount(size_t listSize) { return int32_t(std::min<size_t>(listSize, TableSize)); }

}  // namespace

void ComputeShaderAsset::RegisterClass() { RegisterNativeClass<ComputeShaderAsset, NamedObject>("ComputeShader"); }

void ComputeShaderAsset::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ComputeShaderAsset>::routines);
}

// Frees CPU memory only. Device objects are released in WillDestroy, which has to come first,
// since the kernel pointers are lost with the blocks.
ComputeShaderAsset::~ComputeShaderAsset() { FreeKernelBlocks(); }

// The line argument carries a ComputeShaderReportLine value that identifies the kind of error, and
// the instance id ties the report to this asset.
void ComputeShaderAsset::ReportError(const char* message, int32_t line) const
{
    Report(message, 0, "", line, ReportMode::Error, GetInstanceId(), 0, 0);
}

// Looks up a variant by renderer kind, and for the levelled kinds by level as well. An exact level
// wins at once. Only a request for the current device may fall back, to the highest lower level of
// the same family: on level 9 with variants 5, 7 and 10 the answer is 7. An explicit kind and
// level must match exactly.
ComputeShaderVariant& ComputeShaderAsset::GetVariantForDevice(int32_t rendererKind, int32_t level)
{
    bool askingForCurrent = false;
    bool lowFamily = false;
    if (rendererKind == CurrentDeviceRendererKind) {
        GraphicsDevice* device = Device();
        rendererKind = device != nullptr ? int32_t(device->GetDeviceType()) : int32_t(GraphicsDeviceType::Null);
        askingForCurrent = true;
        if (IsLevelledKind(rendererKind)) {
            // The caller's level is replaced by the device's own when the current device is asked
            // for.
            level = GetGraphicsCaps().deviceLevel;
            lowFamily = level >= 1 && level <= 4;
        }
    }
    if (IsLevelledKind(rendererKind)) {
        // Levels 1 to 4 and 5 to 12 are separate families, so a level 5 device never falls back to
        // a level 4 variant.
        const int32_t familyLow = lowFamily ? 1 : 5;
        const int32_t familyHigh = lowFamily ? 4 : 12;
        ComputeShaderVariant* best = nullptr;
        for (ComputeShaderVariant& variant : variants) {
            if (variant.rendererKind != rendererKind)
                continue;
            if (variant.level == level)
                return variant;
            if (askingForCurrent && variant.level >= familyLow && variant.level <= familyHigh &&
                variant.level < level && (best == nullptr || variant.level > best->level))
                best = &variant;
        }
        if (best != nullptr)
            return *best;
    } else {
        for (ComputeShaderVariant& variant : variants)
            if (variant.rendererKind == rendererKind)
                return variant;
    }
    // A miss resets and returns the shared member instead of null. The reference stays valid, but
    // the next miss overwrites its contents, so it should not be kept.
    missingVariant = ComputeShaderVariant{};
    missingVariant.rendererKind = rendererKind;
    missingVariant.level = level;
    return missingVariant;
}

// Checks the lists against the fixed table length and reports the first one that is too long. It
// runs twice during creation: on the stored variant, and again after the devices that describe
// their own constant buffers have filled that list.
bool ComputeShaderAsset::FitsTables(const ComputeShaderVariant& variant) const
{
    const auto refuse = [&](const char* what, size_t count) {
        ReportError(FormatString("Compute shader '%s' cannot be used on this device: %s has %zu entries, more than "
                                 "the %d a device table holds",
                                 GetName(), what, count, TableSize)
                        .c_str(),
                    ComputeShaderReportLine::TooManyEntries);
        return false;
    };
    if (variant.constantBuffers.size() > size_t(TableSize))
        return refuse("its list of constant buffers", variant.constantBuffers.size());
    // A negative size passes here and counts as 0 when the staging bytes are laid out.
    for (const ComputeConstantBuffer& buffer : variant.constantBuffers)
        if (buffer.byteSize > MaximumConstantBufferSize) {
            ReportError(FormatString("Compute shader '%s' cannot be used on this device: a constant buffer of %d bytes "
                                     "passes the %d bytes one may hold",
                                     GetName(), buffer.byteSize, MaximumConstantBufferSize)
                            .c_str(),
                        ComputeShaderReportLine::TooManyEntries);
            return false;
        }
    for (const ComputeKernel& kernel : variant.kernels) {
        const std::pair<const char*, size_t> lists[] = {
            {"a kernel's constant-buffer bindings", kernel.constantBufferBindings.size()},
            {"a kernel's texture bindings", kernel.textureBindings.size()},
            {"a kernel's sampler bindings", kernel.samplerBindings.size()},
            {"a kernel's input buffer bindings", kernel.inputBufferBindings.size()},
            {"a kernel's output bindings", kernel.outputBindings.size()},
        };
        for (const auto& [what, count] : lists)
            if (count > size_t(TableSize))
                return refuse(what, count);
    }
    return true;
}

// Copies the kernel's bindings into its block and clears the resources, so nothing is bound until
// a setter runs. Entry j of a texture, sampler, input or output table belongs to entry j of the
// kernel's matching list, and the setters rely on that.
void ComputeShaderAsset::FillKernelBlock(ComputeKernelBlock& block, const ComputeKernel& kernel,
                                         const ComputeShaderVariant& variant)
{
    // This table is indexed by the variant's constant buffers, not by the kernel's bindings, and
    // -1 means the kernel does not use that buffer. With buffers A, B and C and a kernel binding
    // only C at point 0, it starts -1, -1, 0. A binding whose name matches no buffer is dropped.
    std::fill(std::begin(block.constantBufferBindPoints), std::end(block.constantBufferBindPoints), -1);
    for (const ComputeResourceBinding& binding : kernel.constantBufferBindings) {
        const int32_t count = TableCount(variant.constantBuffers.size());
        for (int32_t index = 0; index < count; ++index)
            if (variant.constantBuffers[size_t(index)].name == binding.name) {
                block.constantBufferBindPoints[index] = binding.bindPoint;
                break;
            }
    }
    for (int32_t j = 0; j < TableCount(kernel.textureBindings.size()); ++j) {
        block.textureBindPoints[j] = kernel.textureBindings[size_t(j)].bindPoint;
        block.textureIds[j] = 0;
        block.textureDimensions[j] = DefaultTextureDimension;
    }
    for (int32_t j = 0; j < TableCount(kernel.samplerBindings.size()); ++j)
        block.samplerWords[j] = kernel.samplerBindings[size_t(j)].Word();
    for (int32_t j = 0; j < TableCount(kernel.inputBufferBindings.size()); ++j) {
        const ComputeResourceBinding& binding = kernel.inputBufferBindings[size_t(j)];
        block.inputBufferBindPoints[j] = binding.bindPoint;
        // Two words per binding: binding 3 uses entries 6 and 7.
        block.inputBufferExtras[2 * j] = binding.extra.value;
        block.inputBufferExtras[2 * j + 1] = binding.extra.offset;
        block.inputBufferHandles[j] = 0;
    }
    for (int32_t j = 0; j < TableCount(kernel.outputBindings.size()); ++j) {
        const ComputeResourceBinding& binding = kernel.outputBindings[size_t(j)];
        block.outputBindPoints[j] = binding.bindPoint;
        block.outputExtras[2 * j] = binding.extra.value;
        block.outputExtras[2 * j + 1] = binding.extra.offset;
        // An output may take a buffer or a texture, so both start empty; ComputeOutputTextureBit
        // in the bind point later tells which was set.
        block.outputBufferHandles[j] = 0;
        block.outputTextureIds[j] = 0;
        block.outputTextureDimensions[j] = DefaultTextureDimension;
    }
}

// Builds kernels, tables, staging bytes and constant buffers for the current variant. Earlier
// blocks must already be freed, because the pointers are overwritten here. Answers 0 when there is
// no device or the variant does not fit, and otherwise what the device returns for the constant
// buffers.
int32_t ComputeShaderAsset::CreateDeviceObjects()
{
    GraphicsDevice* device = Device();
    if (device == nullptr)
        return 0;
    ComputeShaderVariant& variant = CurrentVariant();
    if (!FitsTables(variant))
        return 0;
    // These devices describe the constant buffers themselves while they set the kernels up.
    if (IsLevelledKind(int32_t(device->GetDeviceType())))
        variant.constantBuffers.clear();

    const size_t kernels = variant.kernels.size();
    if (kernels != 0) {
        void* storage = MemAlloc(sizeof(ComputeKernelBlock) * kernels, alignof(ComputeKernelBlock), PlainLabel, 0);
        kernelBlocks = static_cast<ComputeKernelBlock*>(storage);
        // The memory is raw, so each block is constructed in place; FreeKernelBlocks runs the
        // matching destructors.
        for (size_t index = 0; index < kernels; ++index)
            new (&kernelBlocks[index]) ComputeKernelBlock();
        // Set only after all blocks are constructed, because the release and free loops trust this
        // count.
        kernelCount = int32_t(kernels);
    }
    for (size_t index = 0; index < kernels; ++index) {
        ComputeKernelBlock& block = kernelBlocks[index];
        const ComputeKernel& kernel = variant.kernels[index];
        block.kernel = device->CreateComputeKernel(kernel.code.Data(), kernel.code.Size());
        device->SetUpComputeKernel(block.kernel, &kernel, &variant.constantBuffers, &block.deviceParams,
                                   variant.deviceFlag != 0);
        // Filled after the device set-up, since matching constant buffers by name needs those the
        // device may just have described.
        FillKernelBlock(block, kernel, variant);
    }
    // The device may have described more buffers than the tables hold.
    if (!FitsTables(variant)) {
        // The release walks kernelBlocks, so it has to precede the free.
        ReleaseDeviceObjects();
        FreeKernelBlocks();
        return 0;
    }

    dirtyMask = 0;
    constantBufferCount = int32_t(variant.constantBuffers.size());
    uint64_t total = 0;
    // Buffers are packed back to back in one staging allocation. Sizes 64, 32 and 16 get offsets
    // 0, 64 and 96, with a total of 112.
    for (int32_t index = 0; index < constantBufferCount; ++index) {
        const int32_t byteSize = variant.constantBuffers[size_t(index)].byteSize;
        constantBufferSizes[index] = uint32_t(std::max(byteSize, 0));
        constantBufferOffsets[index] = uint32_t(total);
        total += constantBufferSizes[index];
    }
    constantDataSize = int32_t(total);
    if (constantDataSize != 0) {
        constantData = static_cast<uint8_t*>(MemAlloc(size_t(constantDataSize), 16, PlainLabel, 0));
        // Constants that are never set therefore read as zero.
        std::memset(constantData, 0, size_t(constantDataSize));
    }
    return device->CreateComputeConstantBuffers(constantBufferCount, constantBufferSizes, constantBufferHandles);
}

// Gives up the device side but keeps the blocks and staging bytes. Kernel pointers become null
// even without a device, and PrepareDispatch refuses a null kernel.
void ComputeShaderAsset::ReleaseDeviceObjects()
{
    GraphicsDevice* device = Device();
    for (int32_t index = 0; index < kernelCount; ++index) {
        ComputeKernelBlock& block = kernelBlocks[index];
        if (device != nullptr)
            device->DestroyComputeKernel(&block.kernel);
        block.kernel = nullptr;
        block.deviceParams.clear();
    }
    if (constantBufferCount > 0 && device != nullptr)
        device->DestroyComputeConstantBuffers(constantBufferCount, constantBufferHandles);
    std::fill(std::begin(constantBufferHandles), std::end(constantBufferHandles), 0u);
}

// Destroys the blocks and frees the CPU memory. Clearing the pointers and counts makes a second
// call do nothing and makes the setters and dispatches reject any kernel index.
void ComputeShaderAsset::FreeKernelBlocks()
{
    for (int32_t index = 0; index < kernelCount; ++index)
        kernelBlocks[index].~ComputeKernelBlock();
    if (kernelBlocks != nullptr)
        MemFree(kernelBlocks, PlainLabel);
    if (constantData != nullptr)
        MemFree(constantData, PlainLabel);
    kernelBlocks = nullptr;
    constantData = nullptr;
    kernelCount = 0;
    constantDataSize = 0;
    dirtyMask = 0;
    constantBufferCount = 0;
}

void ComputeShaderAsset::OnLoaded(LoadMode)
{
    // Loading may happen again on a live asset, so the old device objects go first, then the
    // blocks that point to them, and only then are new ones built.
    ReleaseDeviceObjects();
    FreeKernelBlocks();
    CreateDeviceObjects();
}

void ComputeShaderAsset::WillDestroy()
{
    // The blocks stay allocated until the destructor, now with null kernels.
    ReleaseDeviceObjects();
    NamedObject::WillDestroy();
}

// The index returned is also the block index that the setters and dispatches take. A miss is
// reported and gives -1, which those calls reject; HasKernel asks the same question without a
// report.
int32_t ComputeShaderAsset::FindKernel(ShaderPropertyId name)
{
    const ComputeShaderVariant& variant = CurrentVariant();
    for (size_t index = 0; index < variant.kernels.size(); ++index)
        if (variant.kernels[index].kernelName == name)
            return int32_t(index);
    ReportError(FormatString("Compute shader '%s' has no kernel '%s'", GetName(), ShaderPropertyIDToName(name)).c_str(),
                ComputeShaderReportLine::MissingKernel);
    return -1;
}

bool ComputeShaderAsset::HasKernel(ShaderPropertyId name)
{
    const ComputeShaderVariant& variant = CurrentVariant();
    return std::any_of(variant.kernels.begin(), variant.kernels.end(),
                       [&](const ComputeKernel& kernel) { return kernel.kernelName == name; });
}

// Reads the variant alone, so it answers even when no device kernels were made. The outputs are
// left untouched on false.
bool ComputeShaderAsset::GetKernelThreadGroupSizes(int32_t kernelIndex, uint32_t* x, uint32_t* y, uint32_t* z)
{
    const ComputeShaderVariant& variant = CurrentVariant();
    if (kernelIndex < 0 || size_t(kernelIndex) >= variant.kernels.size())
        return false;
    const ComputeThreadGroupSize& size = variant.kernels[size_t(kernelIndex)].threadGroupSize;
    *x = size.values[0];
    *y = size.values[1];
    *z = size.values[2];
    return true;
}

// Looks for the name in the variant's constant buffers first, where the first match is written to
// staging, and then among the parameters the device described for each kernel. True means the name
// is known, not that any bytes were copied.
bool ComputeShaderAsset::SetConstantValue(ShaderPropertyId name, uint32_t byteCount, const void* source)
{
    // A null source copies nothing, yet a match in a constant buffer still marks that buffer
    // dirty.
    if (source == nullptr)
        byteCount = 0;
    const ComputeShaderVariant& variant = CurrentVariant();
    for (size_t buffer = 0; buffer < variant.constantBuffers.size(); ++buffer) {
        for (const ComputeConstantParam& parameter : variant.constantBuffers[buffer].parameters) {
            if (parameter.name != name)
                continue;
            // Only the buffer's own staging bytes are written, whatever the stored offset and
            // size say: they come from the file.
            const int32_t index = int32_t(buffer);
            // The name exists but has no staging bytes, as after a failed creation, so it is not
            // reported as missing.
            if (index >= constantBufferCount || constantData == nullptr)
                return true;
            const int64_t size = parameter.ByteSize();
            const int64_t bufferSize = constantBufferSizes[index];
            const int64_t start = parameter.offset;
            // The count is cut to the parameter, the caller's bytes and the rest of the buffer. In
            // a 64-byte buffer, a 16-byte parameter at offset 56 gets 8 bytes. An offset at or
            // past the end leaves a count of zero or less, and the copy is skipped.
            int64_t count = std::min<int64_t>(size, byteCount);
            if (start < 0 || start >= bufferSize)
                count = 0;
            count = std::min(count, bufferSize - start);
            if (count > 0)
                std::memcpy(constantData + constantBufferOffsets[index] + start, source, size_t(count));
            // One bit per constant buffer, at the buffer's index; it stays set until a kernel that
            // binds the buffer is dispatched.
            dirtyMask |= 1u << index;
            return true;
        }
    }
    bool found = false;
    GraphicsDevice* device = Device();
    // The search goes on after a match because each kernel has its own parameter list and needs
    // the value set separately.
    for (int32_t index = 0; index < kernelCount; ++index)
        for (const ComputeConstantParam& parameter : kernelBlocks[index].deviceParams)
            if (parameter.name == name) {
                found = true;
                if (device != nullptr)
                    device->SetComputeKernelValue(kernelBlocks[index].kernel, &parameter, byteCount, source);
            }
    // Reported through ReportOnce, so code that sets the value repeatedly does not flood the log.
    if (!found)
        ReportOnce(FormatString("Compute shader '%s' has no value '%s' to set", GetName(), ShaderPropertyIDToName(name))
                       .c_str(),
                   ReportMode::Error, GetInstanceId());
    return found;
}

// False means a bad kernel index only; a name the kernel does not bind is ignored and still gives
// true. Input bindings of that name are all set, but only the first output binding is.
bool ComputeShaderAsset::SetTexture(int32_t kernelIndex, ShaderPropertyId name, uint32_t textureId, int32_t dimension)
{
    const ComputeShaderVariant& variant = CurrentVariant();
    if (kernelIndex < 0 || kernelIndex >= kernelCount || size_t(kernelIndex) >= variant.kernels.size())
        return false;
    const ComputeKernel& kernel = variant.kernels[size_t(kernelIndex)];
    ComputeKernelBlock& block = kernelBlocks[kernelIndex];
    for (int32_t j = 0; j < TableCount(kernel.textureBindings.size()); ++j)
        if (kernel.textureBindings[size_t(j)].name == name) {
            block.textureIds[j] = textureId;
            block.textureDimensions[j] = dimension;
        }
    for (int32_t j = 0; j < TableCount(kernel.outputBindings.size()); ++j)
        if (kernel.outputBindings[size_t(j)].name == name) {
            block.outputTextureIds[j] = textureId;
            block.outputTextureDimensions[j] = dimension;
            // Marks the output as a texture. SetBuffer clears the bit, so it records which setter
            // ran last, while the other table keeps its old entry.
            block.outputBindPoints[j] |= ComputeOutputTextureBit;
            break;
        }
    return true;
}

// Unlike SetTexture, this reports a bad kernel index and stops at the first matching input. An
// input and an output of the same name are both set.
bool ComputeShaderAsset::SetBuffer(int32_t kernelIndex, ShaderPropertyId name, uint32_t bufferHandle)
{
    const ComputeShaderVariant& variant = CurrentVariant();
    if (kernelIndex < 0 || kernelIndex >= kernelCount || size_t(kernelIndex) >= variant.kernels.size()) {
        ReportError(FormatString("Compute shader '%s': kernel index %d is invalid", GetName(), kernelIndex).c_str(),
                    ComputeShaderReportLine::InvalidBufferKernel);
        return false;
    }
    const ComputeKernel& kernel = variant.kernels[size_t(kernelIndex)];
    ComputeKernelBlock& block = kernelBlocks[kernelIndex];
    for (int32_t j = 0; j < TableCount(kernel.inputBufferBindings.size()); ++j)
        if (kernel.inputBufferBindings[size_t(j)].name == name) {
            block.inputBufferHandles[j] = bufferHandle;
            break;
        }
    for (int32_t j = 0; j < TableCount(kernel.outputBindings.size()); ++j)
        if (kernel.outputBindings[size_t(j)].name == name) {
            block.outputBufferHandles[j] = bufferHandle;
            block.outputBindPoints[j] &= ~ComputeOutputTextureBit;
            break;
        }
    return true;
}

// Checks that the kernel can run, then binds it with its constant buffers and resources. Dirty
// bits are left as they are; the dispatch functions clear them afterwards.
bool ComputeShaderAsset::PrepareDispatch(int32_t kernelIndex)
{
    if (GetGraphicsCaps().supportsComputePrograms == 0) {
        ReportError(FormatString("Compute shader '%s' cannot run: this device runs no compute programs", GetName())
                        .c_str(),
                    ComputeShaderReportLine::ComputeUnsupported);
        return false;
    }
    const ComputeShaderVariant& variant = CurrentVariant();
    // The index must fit both the blocks that were built and the variant looked up now, because
    // both are read below.
    if (kernelIndex < 0 || kernelIndex >= kernelCount || size_t(kernelIndex) >= variant.kernels.size()) {
        ReportError(FormatString("Compute shader '%s': kernel index %d is invalid", GetName(), kernelIndex).c_str(),
                    ComputeShaderReportLine::InvalidDispatchKernel);
        return false;
    }
    ComputeKernelBlock& block = kernelBlocks[kernelIndex];
    GraphicsDevice* device = Device();
    // The kernel is null after ReleaseDeviceObjects, or when the device did not create it.
    if (block.kernel == nullptr || device == nullptr) {
        ReportError(FormatString("Compute shader '%s': kernel %d was not made on the device", GetName(), kernelIndex)
                        .c_str(),
                    ComputeShaderReportLine::KernelNotCreated);
        return false;
    }
    const ComputeKernel& kernel = variant.kernels[size_t(kernelIndex)];
    device->BindComputeKernel(block.kernel);
    // The whole staging area is passed along with the dirty mask, which marks the buffers changed
    // since their last upload.
    device->SetComputeConstantBuffers(constantBufferCount, constantBufferHandles, dirtyMask, uint32_t(constantDataSize),
                                      constantData, constantBufferSizes, constantBufferOffsets,
                                      block.constantBufferBindPoints);
    device->SetComputeResources(TableCount(kernel.textureBindings.size()), block.textureIds, block.textureDimensions,
                                block.textureBindPoints, TableCount(kernel.samplerBindings.size()), block.samplerWords,
                                TableCount(kernel.inputBufferBindings.size()), block.inputBufferHandles,
                                block.inputBufferBindPoints, block.inputBufferExtras,
                                TableCount(kernel.outputBindings.size()), block.outputBufferHandles,
                                block.outputTextureIds, block.outputTextureDimensions, block.outputBindPoints,
                                block.outputExtras);
    return true;
}

bool ComputeShaderAsset::Dispatch(int32_t kernelIndex, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (!PrepareDispatch(kernelIndex))
        return false;
    // The device was checked for null in PrepareDispatch.
    Device()->DispatchCompute(kernelBlocks[kernelIndex].kernel, groupsX, groupsY, groupsZ);
    ClearUploadedDirtyBits(kernelIndex);
    return true;
}

// As Dispatch, except that the group counts come from the argument buffer at the given offset.
bool ComputeShaderAsset::DispatchIndirect(int32_t kernelIndex, uint32_t argumentBuffer, uint32_t argumentOffset)
{
    if (!PrepareDispatch(kernelIndex))
        return false;
    Device()->DispatchComputeIndirect(kernelBlocks[kernelIndex].kernel, argumentBuffer, argumentOffset);
    ClearUploadedDirtyBits(kernelIndex);
    return true;
}

// Clears the bits of only those buffers the dispatched kernel binds. If buffers 0 and 2 are dirty
// and the kernel binds 0 and 1, bit 2 stays set; clearing it would lose the change for a later
// kernel that binds buffer 2.
void ComputeShaderAsset::ClearUploadedDirtyBits(int32_t kernelIndex)
{
    if (kernelIndex < 0 || kernelIndex >= kernelCount)
        return;
    const ComputeKernelBlock& block = kernelBlocks[kernelIndex];
    for (int32_t index = 0; index < constantBufferCount; ++index)
        if (block.constantBufferBindPoints[index] >= 0)
            dirtyMask &= ~(1u << index);
}
