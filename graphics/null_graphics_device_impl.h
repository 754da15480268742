#pragma once
// Internal to the graphics library and its tests: the null device's class, which the recording
// device extends. Promises nothing to other code.

#include <cstdint>
#include <unordered_map>

#include "core/base/list_node.h"
#include "core/base/mutex.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"

// The null device's answers. The defaults are the null device's own; the recording device lets
// tests change them (and so injects failures).
struct NullDeviceAnswers {
    bool ready = true;                 // IsDeviceReady
    bool restoreSucceeds = true;       // RestoreDevice
    bool surfaceCreationFails = false;  // CreateColorSurfaceResource, CreateDepthSurfaceResource
    bool readBackFails = false;        // ReadPixels
    bool buffersUnmappable = false;    // BeginBufferWrite
    bool readPixelsPattern = false;    // ReadPixels fills the pattern instead of zeros
    bool readsBottomRowFirst = false;  // ReadPixelsBottomRowFirst reads (else it refuses)
    int32_t deviceStatus = 0;          // GetDeviceStatus
    int32_t alternateStatus = 0;       // GetAlternateStatus
    bool threaded = false;             // IsThreadedDevice
    bool advancesFrameAtRenderEnd = false;
    int32_t baseStencilReference = 0;  // GetBaseStencilReference
    bool feature4 = false;  // QueryDeviceFeature(4)
    bool feature5 = false;  // QueryDeviceFeature(5)
    bool computeKernelCreationFails = false;  // CreateComputeKernel
    bool supportsComputePrograms = true;
    // Written into the capability record. Off by default: the null device's own skinning runs
    // the CPU kernels inline on the calling thread, slower than the CPU road's jobs, so only
    // tests of the device road turn it on.
    bool supportsDeviceSkinning = false;
    // Written into the capability record by ReportCapabilities.
    int32_t maxSwapInterval = 4;
    bool usesIntermediateTexture = false;
    bool supportsInstancing = true;
    bool supportsIndirectArguments = true;
    bool supportsMultisample = true;
    // The vertex channels the device must be fed, those it can feed from its default streams
    // (every one), and whether quads draw as they are.
    uint32_t requiredChannels = 0;
    uint32_t defaultableChannels = 0xFFu;
    bool supportsNativeQuads = false;
    int32_t maxTextureSize = 16384;
    bool supports3DTextures = true;
    bool supports2DArrayTextures = true;
    bool supportsCubeArrayTextures = true;
    bool supportsSparseTextures = true;
    int32_t maxCubeMapSize = 16384;
    int32_t maxTextureArraySlices = 2048;
    // The tile CreateSparseTexture answers, in pixels.
    int32_t sparseTileWidth = 128;
    int32_t sparseTileHeight = 128;
    // The texture profile: non-power-of-two level, compressed textures limited to powers of
    // two, filtering of half and float formats, and the formats marked unsupported (bit n
    // for code n); every other valid format is supported.
    int32_t npotLevel = 2;
    bool compressedTexturesNeedPowerOfTwo = false;
    bool supportsHalfFiltering = true;
    bool supportsFloatFiltering = true;
    uint64_t unsupportedTextureFormats = 0;
    // GetDefaultRenderTextureFormat and GetDefaultHighPrecisionFormat (render-texture codes).
    int32_t defaultRenderTextureFormat = 0;
    int32_t defaultHDRRenderTextureFormat = 2;
    // Written whole into the capability record.
    RenderTextureCaps renderTextures;
};

// The byte ReadPixels writes at (column, row) of the rectangle for a call: channel 0 the
// column plus x, 1 the row plus y, 2 the call number (from 1), 3 is 255; all modulo 256.
uint8_t ReadPixelsPatternByte(int32_t x, int32_t y, int32_t column, int32_t row, int32_t channel, uint32_t call);

// Declares one operation of the null device's own.
#define NULL_DEVICE_DECLARE_Base(slot, result, name, parameters, arguments)
#define NULL_DEVICE_DECLARE_Open(slot, result, name, parameters, arguments) result name parameters override;
#define NULL_DEVICE_DECLARE_Null NULL_DEVICE_DECLARE_Open
#define NULL_DEVICE_DECLARE(slot, kind, result, name, parameters, arguments) \
    NULL_DEVICE_DECLARE_##kind(slot, result, name, parameters, arguments)

class NullGraphicsDevice : public GraphicsDevice {
public:
    static constexpr int32_t DefaultBackBufferWidth = 640;
    static constexpr int32_t DefaultBackBufferHeight = 480;

    explicit NullGraphicsDevice(GraphicsDeviceType type = GraphicsDeviceType::Null);
    ~NullGraphicsDevice() override;

    GRAPHICS_DEVICE_OPERATIONS(NULL_DEVICE_DECLARE)
    // With readsBottomRowFirst: ReadPixels' rows, the last first, counted as one read-back.
    bool ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override;

    // Writes the answers' capabilities into the record.
    void ReportCapabilities() const;
    // What a device reset does to every buffer: each buffer alive now reports its contents lost
    // (GraphicsBuffer::IsLost) until its owner fills it again.
    void MarkAllBuffersLost();
    // The buffers made and not yet deleted.
    uint32_t LiveBufferCount();
    void ResizeBackBuffer(int32_t width, int32_t height);

    NullDeviceAnswers answers;

protected:
    // What operation 225 makes: the CPU arena, which draws nothing.
    virtual DynamicGeometryBuffer* MakeDynamicGeometryBuffer();

    uint32_t readPixelsCalls = 0;

private:
    // The external textures of AttachNativeTexture, recorded as given.
    struct NativeTextureEntry {
        uint32_t textureId;
        uintptr_t nativeTexture;
    };
    DynamicArray<NativeTextureEntry> nativeTextures{LabelGraphicsDevice};
    RenderSurface backBufferColorSurface;
    RenderSurface backBufferDepthSurface;
    // What GetViewport answers: the last SetViewport, else the whole back buffer.
    RectInt viewport;
    uint32_t nextHandle = 0;
    // Every buffer alive, for MarkAllBuffersLost; buffers may be made and deleted by the write
    // jobs' threads as well, so the list has a lock. The tokens of the native buffer queries
    // count from 1.
    Mutex bufferLock;
    ListNode liveBuffers;
    uint64_t nextBufferToken = 0;
    GraphicsBuffer* NewBuffer();
    // The CPU bytes of a buffer of this device; null when it has none yet.
    static unsigned char* BufferBytes(GraphicsBuffer* buffer);
    DeviceFence nextFence = 0;
    // The compute buffers, their bytes in CPU memory (LabelGraphicsDevice), so that data set on
    // one round-trips and a counter copy lands in the destination's bytes.
    struct CpuComputeBuffer {
        uint8_t* bytes = nullptr;
        uint64_t byteSize = 0;
        uint32_t counter = 0;
    };
    std::unordered_map<uint32_t, CpuComputeBuffer> computeBuffers;
    CpuComputeBuffer* FindComputeBuffer(uint32_t bufferId);
};

#undef NULL_DEVICE_DECLARE
#undef NULL_DEVICE_DECLARE_Null
#undef NULL_DEVICE_DECLARE_Open
#undef NULL_DEVICE_DECLARE_Base
