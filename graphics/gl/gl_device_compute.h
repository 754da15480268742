#pragma once
// Internal to the OpenGL back end: compute kernels, their constant buffers and compute buffers.
// The device's context is current whenever the helper is called.
//
// A kernel's code is GLSL 4.50 compute text, one stage; text that does not compile or link
// gives one report with the driver's log and no kernel. Setting a kernel up describes its
// std140 uniform blocks as the variant's constant buffers (a block already listed by name is
// kept), binds each block the kernel record names to the record's bind point, and lists the
// loose uniforms as the kernel's device values (offset: the uniform location).
//
// Constant buffers are uniform buffers bound at their kernel's bind points; input buffers are
// shader storage buffers, outputs shader storage buffers or image units (bind point bit 31),
// read textures texture units. A compute buffer is a GL buffer object per engine id, with a
// one-word atomic-counter buffer beside it for counter types, bound at the atomic-counter
// binding of its slot's bind point. A dispatch is followed by a full memory barrier, so a
// read-back after it sees what the kernel wrote.

#include <cstdint>
#include <unordered_map>
#include <vector>

struct DeviceComputeKernel;
struct ComputeKernel;
struct ComputeConstantBuffer;
struct ComputeConstantParam;

class GLDeviceCompute {
public:
    GLDeviceCompute() = default;
    ~GLDeviceCompute();
    GLDeviceCompute(const GLDeviceCompute&) = delete;
    GLDeviceCompute& operator=(const GLDeviceCompute&) = delete;

    // Whether the context runs compute programs (OpenGL 4.3 or later).
    static bool Supported();

    // ---- Kernels ----------------------------------------------------------------------------
    DeviceComputeKernel* CreateKernel(const void* code, uint32_t codeSize);
    void DestroyKernel(DeviceComputeKernel** kernel);
    static void SetUpKernel(DeviceComputeKernel* kernel, const ComputeKernel* record,
                            std::vector<ComputeConstantBuffer>* constantBuffers,
                            std::vector<ComputeConstantParam>* deviceParams);
    static void SetKernelValue(DeviceComputeKernel* kernel, const ComputeConstantParam* parameter, uint32_t byteCount,
                               const void* source);
    static void BindKernel(DeviceComputeKernel* kernel);
    static void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    void DispatchIndirect(uint32_t argumentBuffer, uint32_t argumentOffset) const;

    // ---- Constant buffers -------------------------------------------------------------------
    static int32_t CreateConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* outHandles);
    static void DestroyConstantBuffers(int32_t count, const uint32_t* handles);
    static void SetConstantBuffers(int32_t count, const uint32_t* handles, uint32_t dirtyMask, uint32_t totalSize,
                                   const void* staging, const uint32_t* sizes, const uint32_t* offsets,
                                   const int32_t* bindPoints);

    // ---- Resources --------------------------------------------------------------------------
    void SetResources(int32_t textureCount, const uint32_t* textureIds, const int32_t* textureBindPoints,
                      int32_t inputCount, const uint32_t* inputBuffers, const int32_t* inputBindPoints,
                      int32_t outputCount, const uint32_t* outputBuffers, const uint32_t* outputTextureIds,
                      const int32_t* outputBindPoints) const;

    // ---- Compute buffers --------------------------------------------------------------------
    uint32_t NewBufferId() { return ++lastBufferId; }
    void CreateBuffer(uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t type);
    void DestroyBuffer(uint32_t bufferId);
    void SetBufferData(uint32_t bufferId, const void* data, uint32_t byteCount) const;
    void GetBufferData(uint32_t bufferId, void* data, uint32_t byteCount) const;
    void SetBufferCounter(uint32_t bufferId, uint32_t counter) const;
    void CopyBufferCounter(uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset) const;
    // The GL buffer name of an engine id (0 when none).
    uint32_t BufferName(uint32_t bufferId) const;

private:
    struct Buffer {
        uint32_t name = 0;
        uint32_t counter = 0;  // the atomic-counter buffer, 0 without one
        uint64_t byteSize = 0;
    };
    const Buffer* Find(uint32_t bufferId) const;
    void BindBuffer(uint32_t bufferId, int32_t bindPoint) const;

    std::unordered_map<uint32_t, Buffer> buffers;
    uint32_t lastBufferId = 0;
    uint32_t lastKernelSerial = 0;
};
