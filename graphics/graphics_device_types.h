#pragma once
// The small records that pass through the device operations: the device type, integer
// rectangles, the state descriptors, the render-target description and the opaque objects
// that back ends own. A back end gets these and graphics/graphics_device.h, nothing else.

#include <cstdint>
#include <vector>

// The back ends by number. Every value 0..21 has a display name (GetGraphicsDeviceTypeName);
// 1, 2, 4, 8, 11, 17, 18 and 21 have back ends, and 8, 11 and 17 share one.
enum class GraphicsDeviceType : int32_t {
    Type0 = 0,
    Type1 = 1,
    Type2 = 2,
    Type3 = 3,
    Null = 4,
    Type5 = 5,
    Type6 = 6,
    Type7 = 7,
    OpenGLFamilyLevel1 = 8,
    Type9 = 9,
    Type10 = 10,
    OpenGLFamilyLevel2 = 11,
    Type12 = 12,
    Type13 = 13,
    Type14 = 14,
    Type15 = 15,
    Type16 = 16,
    OpenGLCore = 17,
    Type18 = 18,
    Type19 = 19,
    Type20 = 20,
    Type21 = 21,
};

// The device's stereo rendering mode (SetStereoRenderingMode) in which one pass draws both
// eyes side by side into one target, each into its half.
constexpr int32_t SideBySideStereoMode = 1;
constexpr int32_t GraphicsDeviceTypeCount = 22;

// True for a value with a display name and a back-end table entry (0..21).
constexpr bool IsKnownGraphicsDeviceType(int32_t type) { return type >= 0 && type < GraphicsDeviceTypeCount; }

// Four 32-bit integers: x, y, width, height, in pixels.
struct RectInt {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const RectInt&) const = default;
};

// A blend descriptor: one 8-byte entry per colour target (its first byte is the colour
// write mask: 0 writes nothing, 15 all four channels; then the factors and operations by their
// content codes), then one flag word.
struct BlendStateDescriptor {
    struct Target {
        uint8_t writeMask = 15;
        uint8_t sourceFactor = 0;
        uint8_t destinationFactor = 0;
        uint8_t sourceAlphaFactor = 0;
        uint8_t destinationAlphaFactor = 0;
        uint8_t colorOperation = 0;
        uint8_t alphaOperation = 0;
        uint8_t unused = 0;
    };
    Target targets[8];
    uint32_t flags = 0;

    // Every target writes all four channels with factors one and zero and the add operation;
    // the flags are 0: the state that draws a colour as it comes.
    void InitDefault();
};

// Compare codes of the depth and stencil descriptors: 0 is no test, then GL's order.
namespace DeviceCompare {
constexpr uint8_t Disabled = 0;
constexpr uint8_t Never = 1;
constexpr uint8_t Less = 2;
constexpr uint8_t Equal = 3;
constexpr uint8_t LessEqual = 4;
constexpr uint8_t Greater = 5;
constexpr uint8_t NotEqual = 6;
constexpr uint8_t GreaterEqual = 7;
constexpr uint8_t Always = 8;
}  // namespace DeviceCompare

namespace DeviceStencilOperation {
constexpr uint8_t Keep = 0;
constexpr uint8_t Zero = 1;
constexpr uint8_t Replace = 2;
constexpr uint8_t IncrementSaturate = 3;
constexpr uint8_t DecrementSaturate = 4;
constexpr uint8_t Invert = 5;
constexpr uint8_t IncrementWrap = 6;
constexpr uint8_t DecrementWrap = 7;
}  // namespace DeviceStencilOperation

namespace DeviceCullMode {
constexpr uint32_t None = 0;
constexpr uint32_t Front = 1;
constexpr uint32_t Back = 2;
}  // namespace DeviceCullMode

struct DepthStateDescriptor {
    uint8_t depthWrite = 1;
    uint8_t compareFunction = 0;  // DeviceCompare
};

// One face's stencil test: the compare code and the operations for a failed stencil test, a
// failed depth test and both passing.
struct StencilFaceDescriptor {
    uint8_t compare = 0;
    uint8_t failOperation = 0;
    uint8_t depthFailOperation = 0;
    uint8_t passOperation = 0;
    bool operator==(const StencilFaceDescriptor&) const = default;
};
struct StencilStateDescriptor {
    uint8_t enabled = 0;
    uint8_t readMask = 0;
    uint8_t writeMask = 0;
    uint8_t unused = 0;
    StencilFaceDescriptor front;
    StencilFaceDescriptor back;
    bool operator==(const StencilStateDescriptor&) const = default;
};
struct RasterStateDescriptor {
    uint32_t cullMode = DeviceCullMode::None;
    int32_t depthBias = 0;
    float slopeDepthBias = 0.0f;
};
static_assert(sizeof(BlendStateDescriptor::Target) == 8 && sizeof(StencilStateDescriptor) == 12 &&
              sizeof(RasterStateDescriptor) == 12);

// A render surface record: this fixed head, then the back end's data (the record's full size is
// what operation 102 answers for its kind). Records are made by operation 103, filled by the
// device base and freed by operation 104.
struct RenderSurface {
    uint32_t textureId = 0;  // 0 for the back buffer
    int32_t width = 0;
    int32_t height = 0;
    // Depth: 2 for dimension 5, else 1; colour: what the creator passed.
    int32_t fourthWord = 0;
    int32_t sampleCount = 1;
    uint32_t flags = 0;  // RenderSurfaceFlag
    int32_t dimension = 0;
    // One-shot load and store actions for the next binding, reset to 0 once bound.
    uint8_t pendingLoadAction = 0;
    uint8_t pendingStoreAction = 0;
    uint8_t kind = 1;         // RenderSurfaceKind
    uint8_t deviceOwned = 0;  // the back-buffer surfaces, never destroyed through DestroyRenderSurface
};
static_assert(sizeof(RenderSurface) == 32, "the surface head is eight words");

namespace RenderSurfaceKind {
constexpr int32_t Depth = 0;
constexpr int32_t Color = 1;
}  // namespace RenderSurfaceKind

namespace RenderSurfaceFlag {
// The back end could not create the surface's resource (a bit above every creation flag).
constexpr uint32_t CreationFailed = 0x80000000u;
// The surface's pixels may not be read back into textures (Texture::CanReadPixels).
constexpr uint32_t Unreadable = 0x40000000u;
}  // namespace RenderSurfaceFlag

// The creation flags a render texture gives its colour and depth surfaces; the back end reads
// them to choose the resource it makes.
namespace ColorSurfaceFlag {
constexpr uint32_t Mips = 2;
constexpr uint32_t SRGB = 4;
constexpr uint32_t ExtendedUsage = 16;
constexpr uint32_t NoTextureId = 64;
constexpr uint32_t AutoGenerateMips = 128;
constexpr uint32_t TargetUsage = 1024;
}  // namespace ColorSurfaceFlag

namespace DepthSurfaceFlag {
constexpr uint32_t Shadowmap = 8;
constexpr uint32_t Option = 32;
constexpr uint32_t NoTextureId = 64;
constexpr uint32_t NoDepth = 4096;
}  // namespace DepthSurfaceFlag

// What BindRenderTargets binds: up to eight colour surfaces and one depth surface, and the
// mip level, cube face and depth slice that the device's active render-target record keeps.
struct RenderTargetSetup {
    static constexpr int32_t MaxColorSurfaces = 8;
    RenderSurface* colorSurfaces[MaxColorSurfaces] = {};
    RenderSurface* depthSurface = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadActions[MaxColorSurfaces] = {};
    uint8_t colorStoreActions[MaxColorSurfaces] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// The 12-byte texture binding of a parameter value buffer.
struct DeviceTextureBinding {
    uint32_t textureId = 0;
    uint32_t samplerWord = 0;
    uint32_t flags = 0;
};
static_assert(sizeof(DeviceTextureBinding) == 12);

// A device buffer as the engine holds it; each back end derives its own record from it and
// gets only its own buffers back.
struct GraphicsBuffer {
    uint32_t byteSize = 0;
    // Set by the back end when the buffer's contents were lost (a device reset); its owner fills
    // it again.
    uint8_t lost = 0;

    bool IsLost() const { return lost != 0; }
};

// One vertex stream of a draw: the buffer and the bytes from one vertex to the next.
struct VertexStreamSource {
    GraphicsBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One range of a DrawBuffers call: indexed ranges use the first index byte, the index count and
// the base vertex; the vertex span says which vertices the indices reach.
struct DeviceDrawRange {
    int32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
};

// Objects that back ends make and own; the engine only passes them back.
struct GpuProgram;
struct GpuProgramCreation;
// The head of a compiled compute kernel on the device, made by CreateComputeKernel (operation
// 195); each back end's kernel object begins with it, and the engine only passes it back.
struct DeviceComputeKernel {
    uint32_t serial = 0;
};
// The stored records of a compute shader that SetUpComputeKernel (operation 197) reads and fills
// (graphics/compute/compute_shader_data.h).
struct ComputeKernel;
struct ComputeConstantBuffer;
struct ComputeConstantParam;
struct VertexDeclaration;
struct ChannelInfo;
struct BufferWriteEntry;
struct DynamicGeometryBatch;
class PropertySheet;
class DynamicGeometryBuffer;
struct ChunkHandle;
struct JobFence;

// The functions that write jobs and render jobs run.
using BufferWriteJobFunction = void (*)(void* outputRecord);
using GeometryWriteJobFunction = void (*)(void* header, uint32_t entryIndex);
using GeometryWriteCompletionFunction = void (*)(void* header);
using RenderJobFunction = void (*)(void* jobData, void* userData);

// A device state handle (blend, depth, stencil, raster); 0 is none.
using DeviceStateHandle = uint32_t;
// A fence value of CreateDeviceFence; 0 has always passed.
using DeviceFence = uint64_t;
