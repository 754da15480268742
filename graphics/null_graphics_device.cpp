/*
 * Implements a graphics device that needs no GPU: state is recorded, buffers are plain memory
 * blocks, and queries return preset values from the answers member. The operation list generates
 * the do-nothing members, and those that must return or store something are written out by hand.
 * Buffers start in NewBuffer, which links them into a locked list, gain bytes when first updated
 * or mapped, and leave the list in DeleteBuffer. Pixel reads share one call counter.
 * CreateNullGraphicsDevice constructs the device and then publishes its capabilities, so code that
 * consults the capability record should run after it.
 */
#include "graphics/null_graphics_device.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/device_operation_defaults.h"
#include "graphics/graphics_caps.h"
#include "graphics/image/texture_format.h"
#include "graphics/null_graphics_device_impl.h"

namespace {

// A buffer of the null device: its bytes live in CPU memory (LabelGraphicsDevice); the device
// links it into its list of live buffers and answers its token to the native buffer queries.
struct CpuGraphicsBuffer;
// Carries a pointer back to its buffer, so a walk over plain list nodes can reach the buffer
// without offset arithmetic. NewBuffer must set it before the node is linked.
struct BufferLink : ListNode {
    CpuGraphicsBuffer* buffer = nullptr;
};

// bytes stays null until the first update or mapped write; byteSize, inherited from the base, says
// how many of them are in use.
struct CpuGraphicsBuffer : GraphicsBuffer {
    unsigned char* bytes = nullptr;
    uint64_t token = 0;
    BufferLink link;
};

// Valid only for nodes that sit inside a BufferLink. The list head is a bare ListNode, so loops
// must stop before passing it here.
CpuGraphicsBuffer* FromLink(ListNode* node) { return static_cast<BufferLink*>(node)->buffer; }

// An unchecked downcast: the buffer must have come from NewBuffer of a null device.
CpuGraphicsBuffer* CpuBuffer(GraphicsBuffer* buffer) { return static_cast<CpuGraphicsBuffer*>(buffer); }

// Grows a buffer to at least byteCount bytes, keeping what it holds.
bool EnsureBufferSize(CpuGraphicsBuffer& buffer, uint32_t byteCount)
{
    // The null test matters for a new buffer asked for 0 bytes: its size already suffices, but it
    // has no block to point at yet.
    if (byteCount <= buffer.byteSize && buffer.bytes != nullptr)
        return true;
    // A request for 0 bytes still takes a 16-byte block, so a zero-sized write at offset 0 gets a
    // real pointer while byteSize stays 0.
    void* grown = MemAlloc(byteCount != 0 ? byteCount : 16, 16, LabelGraphicsDevice, AllocOptionAllowFailure);
    // On failure the old block and size are left untouched, so the buffer remains usable at its
    // former size.
    if (grown == nullptr)
        return false;
    if (buffer.bytes != nullptr) {
        // Reaching this with an existing block means byteCount exceeds byteSize, so the old
        // contents fit. The copy has to come before the free.
        std::memcpy(grown, buffer.bytes, buffer.byteSize);
        MemFree(buffer.bytes, LabelGraphicsDevice);
    }
    buffer.bytes = static_cast<unsigned char*>(grown);
    // Growth is exact, with no spare room, and the size never shrinks: after 100 bytes, a request
    // for 40 returns early and leaves 100.
    buffer.byteSize = byteCount;
    return true;
}

}  // namespace

// ---- Operations the null device accepts without effect ---------------------------------------

#define NULL_DEVICE_ACCEPT_Base(slot, result, name, parameters, arguments)
// Expands to nothing because operations of this kind are declared in the class like the Open ones
// but have handwritten bodies.
#define NULL_DEVICE_ACCEPT_Null(slot, result, name, parameters, arguments)
// Generates a whole member function that discards its arguments and returns the neutral value for
// its result type.
#define NULL_DEVICE_ACCEPT_Open(slot, result, name, parameters, arguments) \
    result NullGraphicsDevice::name parameters                             \
    {                                                                      \
        IgnoreDeviceArguments arguments;                                         \
        return NeutralDeviceAnswer<result>();                                    \
    }
// Pastes the kind onto the macro name, so each row of the operation list selects its own
// expansion.
#define NULL_DEVICE_ACCEPT(slot, kind, result, name, parameters, arguments) \
    NULL_DEVICE_ACCEPT_##kind(slot, result, name, parameters, arguments)

GRAPHICS_DEVICE_OPERATIONS(NULL_DEVICE_ACCEPT)

#undef NULL_DEVICE_ACCEPT
#undef NULL_DEVICE_ACCEPT_Open
#undef NULL_DEVICE_ACCEPT_Null
#undef NULL_DEVICE_ACCEPT_Base

// ---- Operations with defined answers ---------------------------------------------------------

NullGraphicsDevice::NullGraphicsDevice(GraphicsDeviceType type) : GraphicsDevice(type)
{
    // The head must be a valid empty ring before NewBuffer appends to it or a walk compares
    // against it.
    liveBuffers.InitEmptyHead();
    backBufferColorSurface.deviceOwned = 1;
    backBufferDepthSurface.deviceOwned = 1;
    backBufferColorSurface.kind = RenderSurfaceKind::Color;
    backBufferDepthSurface.kind = RenderSurfaceKind::Depth;
    // Sizes both surfaces and sets the first viewport before the records are handed over below.
    ResizeBackBuffer(DefaultBackBufferWidth, DefaultBackBufferHeight);
    SetBackBufferRecords(&backBufferColorSurface, &backBufferDepthSurface);
}

// The writes close while the device still answers as itself.
NullGraphicsDevice::~NullGraphicsDevice()
{
    FinishAllWriteJobs();
    FreeImmediateAndStreams();
    for (auto& [id, buffer] : computeBuffers)
        MemFree(buffer.bytes, LabelGraphicsDevice);
    // Buffers their owners never deleted stay theirs; they only leave the list.
    while (!liveBuffers.IsEmptyHead())
        ListNode::Unlink(*liveBuffers.Next());
}

// Keeps colour and depth the same size and replaces any viewport set earlier with the full new
// area.
void NullGraphicsDevice::ResizeBackBuffer(int32_t width, int32_t height)
{
    backBufferColorSurface.width = backBufferDepthSurface.width = width;
    backBufferColorSurface.height = backBufferDepthSurface.height = height;
    viewport = RectInt{0, 0, width, height};
}

void NullGraphicsDevice::SetViewport(const RectInt& rect) { viewport = rect; }

void NullGraphicsDevice::GetViewport(RectInt* out)
{
    if (out != nullptr)
        *out = viewport;
}

// Copies the answers as they are now. Changing an answer later does not alter the record until
// this is called again.
void NullGraphicsDevice::ReportCapabilities() const
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxSwapInterval = answers.maxSwapInterval;
    caps.usesIntermediateTexture = answers.usesIntermediateTexture ? 1 : 0;
    caps.supportsInstancing = answers.supportsInstancing ? 1 : 0;
    caps.supportsIndirectArguments = answers.supportsIndirectArguments ? 1 : 0;
    caps.supportsMultisample = answers.supportsMultisample ? 1 : 0;
    caps.requiredChannels = answers.requiredChannels;
    caps.defaultableChannels = answers.defaultableChannels;
    caps.supportsNativeQuads = answers.supportsNativeQuads ? 1 : 0;
    caps.maxTextureSize = answers.maxTextureSize;
    caps.supports3DTextures = answers.supports3DTextures ? 1 : 0;
    caps.supports2DArrayTextures = answers.supports2DArrayTextures ? 1 : 0;
    caps.supportsCubeArrayTextures = answers.supportsCubeArrayTextures ? 1 : 0;
    caps.supportsSparseTextures = answers.supportsSparseTextures ? 1 : 0;
    caps.maxCubeMapSize = answers.maxCubeMapSize;
    caps.maxTextureArraySlices = answers.maxTextureArraySlices;
    caps.npotLevel = answers.npotLevel;
    caps.compressedTexturesNeedPowerOfTwo = answers.compressedTexturesNeedPowerOfTwo ? 1 : 0;
    caps.supportsHalfFiltering = answers.supportsHalfFiltering ? 1 : 0;
    caps.supportsFloatFiltering = answers.supportsFloatFiltering ? 1 : 0;
    // Bit n of the mask switches format code n off: a mask of 8 clears only code 3. Codes that
    // IsValid refuses report 0 whatever the mask says, and they are refused before the shift is
    // evaluated.
    for (int32_t code = 0; code < GraphicsCapsTextureFormatCount; ++code)
        caps.supportsTextureFormat[code] =
            TextureFormat::IsValid(code) && (answers.unsupportedTextureFormats & (uint64_t(1) << code)) == 0 ? 1 : 0;
    caps.renderTextures = answers.renderTextures;
    caps.supportsComputePrograms = answers.supportsComputePrograms ? 1 : 0;
    caps.supportsDeviceSkinning = answers.supportsDeviceSkinning ? 1 : 0;
}

// Only the tile size is answered, width first and then height, so the output needs room for two
// values.
void NullGraphicsDevice::CreateSparseTexture(uint32_t* outTileSize, uint32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t)
{
    if (outTileSize == nullptr)
        return;
    outTileSize[0] = uint32_t(answers.sparseTileWidth);
    outTileSize[1] = uint32_t(answers.sparseTileHeight);
}

int32_t NullGraphicsDevice::GetDefaultRenderTextureFormat() { return answers.defaultRenderTextureFormat; }

int32_t NullGraphicsDevice::GetDefaultHighPrecisionFormat() { return answers.defaultHDRRenderTextureFormat; }

void NullGraphicsDevice::AttachNativeTexture(uint32_t textureId, uintptr_t nativeTexture, int32_t)
{
    // Attaching an id again overwrites its pointer, which keeps at most one entry per id; the
    // detach and lookup loops rely on that by stopping at the first match.
    for (NativeTextureEntry& entry : nativeTextures) {
        if (entry.textureId == textureId) {
            entry.nativeTexture = nativeTexture;
            return;
        }
    }
    nativeTextures.PushBack(NativeTextureEntry{textureId, nativeTexture});
}

void NullGraphicsDevice::DetachNativeTexture(uint32_t textureId)
{
    for (uint32_t index = 0; index < nativeTextures.Size(); ++index) {
        if (nativeTextures[index].textureId == textureId) {
            // The last entry fills the gap, so order is not kept: detaching 3 from 3, 5, 9 leaves
            // 9, 5. An unknown id changes nothing.
            nativeTextures[index] = nativeTextures[nativeTextures.Size() - 1];
            nativeTextures.Resize(nativeTextures.Size() - 1);
            return;
        }
    }
}

// No name is a texture of the null device: every one is refused, so none reaches a texture's
// native pointer from a script.
uint32_t NullGraphicsDevice::AdoptExternalTexture(uint32_t, uintptr_t nativeTexture)
{
    ReportAt(FormatString("The null graphics device adopts no native textures: %llu is refused",
                          static_cast<unsigned long long>(nativeTexture))
                 .c_str(),
             ReportMode::Error);
    return 0;
}

void* NullGraphicsDevice::GetNativeTexture(uint32_t textureId)
{
    for (const NativeTextureEntry& entry : nativeTextures) {
        if (entry.textureId == textureId)
            return reinterpret_cast<void*>(entry.nativeTexture);
    }
    return nullptr;
}

// Blend, depth, stencil and raster states draw from one counter, shared with the compute ids and
// handles. Equal descriptors still get different handles, and counting starts at 1.
DeviceStateHandle NullGraphicsDevice::CreateBlendState(const BlendStateDescriptor*) { return ++nextHandle; }
DeviceStateHandle NullGraphicsDevice::CreateDepthState(const DepthStateDescriptor*) { return ++nextHandle; }
DeviceStateHandle NullGraphicsDevice::CreateStencilState(const StencilStateDescriptor*) { return ++nextHandle; }
DeviceStateHandle NullGraphicsDevice::CreateRasterState(const RasterStateDescriptor*) { return ++nextHandle; }
DeviceFence NullGraphicsDevice::CreateDeviceFence() { return ++nextFence; }

bool NullGraphicsDevice::QueryDeviceFeature(int32_t feature)
{
    if (feature == 4)
        return answers.feature4;
    if (feature == 5)
        return answers.feature5;
    return false;
}

GraphicsBuffer* NullGraphicsDevice::NewBuffer()
{
    CpuGraphicsBuffer* buffer = NewLabelled<CpuGraphicsBuffer>(LabelGraphicsDevice);
    // The lock covers the token counter and the list together, since write jobs on other threads
    // may create buffers at the same time.
    MutexLock held(bufferLock);
    buffer->token = ++nextBufferToken;
    buffer->link.buffer = buffer;
    ListNode::Append(liveBuffers, buffer->link);
    return buffer;
}

// Null means either no buffer or one that has never been given bytes; device skinning checks for
// this before it reads.
unsigned char* NullGraphicsDevice::BufferBytes(GraphicsBuffer* buffer)
{
    return buffer != nullptr ? CpuBuffer(buffer)->bytes : nullptr;
}

GraphicsBuffer* NullGraphicsDevice::CreateIndexBuffer() { return NewBuffer(); }

GraphicsBuffer* NullGraphicsDevice::CreateVertexBuffer() { return NewBuffer(); }

// Only the flag changes; the bytes and sizes stay as they were.
void NullGraphicsDevice::MarkAllBuffersLost()
{
    MutexLock held(bufferLock);
    // The list is a ring through its head, so the walk ends on returning to the head rather than
    // at null.
    for (ListNode* node = liveBuffers.Next(); node != &liveBuffers; node = node->Next())
        FromLink(node)->lost = 1;
}

uint32_t NullGraphicsDevice::LiveBufferCount()
{
    MutexLock held(bufferLock);
    uint32_t count = 0;
    for (ListNode* node = liveBuffers.Next(); node != &liveBuffers; node = node->Next())
        ++count;
    return count;
}

// Answers the buffer's token, not an address, so it must not be dereferenced. Tokens start at 1,
// which leaves 0 to mean no buffer.
uintptr_t NullGraphicsDevice::GetNativeVertexBuffer(GraphicsBuffer* buffer)
{
    return buffer != nullptr ? uintptr_t(CpuBuffer(buffer)->token) : 0;
}

uintptr_t NullGraphicsDevice::GetNativeIndexBuffer(GraphicsBuffer* buffer) { return GetNativeVertexBuffer(buffer); }

// Data lands at the start of the buffer. Null data only makes sure the size is there, and a
// shorter update leaves the bytes beyond it in place.
void NullGraphicsDevice::UpdateBuffer(GraphicsBuffer* buffer, int32_t, int32_t, uint32_t byteCount, const void* data,
                                      uint32_t)
{
    if (buffer == nullptr || !EnsureBufferSize(*CpuBuffer(buffer), byteCount))
        return;
    if (data != nullptr && byteCount != 0)
        std::memcpy(CpuBuffer(buffer)->bytes, data, byteCount);
}

void* NullGraphicsDevice::BeginBufferWrite(GraphicsBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (buffer == nullptr || answers.buffersUnmappable)
        return nullptr;
    // Sizes come from callers that may not have sized the buffer first: grow it to cover them.
    const uint64_t end = uint64_t(offset) + size;
    // The sum is taken in 64 bits so it cannot wrap: offset 0xFFFFFFF0 plus size 0x20 gives
    // 0x100000010 and is refused, where 32 bits would give 0x10.
    if (end > UINT32_MAX || !EnsureBufferSize(*CpuBuffer(buffer), static_cast<uint32_t>(end)))
        return nullptr;
    // This points into the buffer's current block, so any later growth of the same buffer
    // invalidates it.
    return CpuBuffer(buffer)->bytes + offset;
}

// Nothing to flush: the caller wrote straight into the buffer's own bytes.
void NullGraphicsDevice::EndBufferWrite(GraphicsBuffer*, uint32_t) {}

void NullGraphicsDevice::DeleteBuffer(GraphicsBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    {
        MutexLock held(bufferLock);
        // Unlinking under the lock before freeing keeps MarkAllBuffersLost and LiveBufferCount
        // from walking onto a freed node.
        ListNode::Unlink(CpuBuffer(buffer)->link);
    }
    MemFree(CpuBuffer(buffer)->bytes, LabelGraphicsDevice);
    DeleteLabelled(CpuBuffer(buffer), LabelGraphicsDevice);
}

// Surface records are the head alone; creation fails only when the answers say so.
uint32_t NullGraphicsDevice::GetRenderSurfaceRecordSize(int32_t) { return sizeof(RenderSurface); }
RenderSurface* NullGraphicsDevice::AllocateRenderSurfaceRecord(int32_t kind) { return AllocSurfaceRecord(kind); }
void NullGraphicsDevice::FreeRenderSurfaceRecord(RenderSurface* record) { FreeSurfaceRecord(record); }
bool NullGraphicsDevice::CreateColorSurfaceResource(RenderSurface*, intptr_t) { return !answers.surfaceCreationFails; }
bool NullGraphicsDevice::CreateDepthSurfaceResource(RenderSurface*, intptr_t) { return !answers.surfaceCreationFails; }
void NullGraphicsDevice::DestroySurfaceResource(RenderSurface*) {}
void NullGraphicsDevice::CopyRenderSurfaceRecord(RenderSurface* destination, const RenderSurface* source)
{
    CopySurfaceRecord(destination, source);
}
void NullGraphicsDevice::ReleaseRenderSurfaceRecord(RenderSurface*, uint32_t) {}

int32_t NullGraphicsDevice::GetDeviceStatus() { return answers.deviceStatus; }
int32_t NullGraphicsDevice::GetAlternateStatus() { return answers.alternateStatus; }
bool NullGraphicsDevice::IsDeviceReady() { return answers.ready; }
bool NullGraphicsDevice::RestoreDevice() { return answers.restoreSucceeds; }
bool NullGraphicsDevice::IsThreadedDevice() { return answers.threaded; }
int32_t NullGraphicsDevice::GetBaseStencilReference() { return answers.baseStencilReference; }
bool NullGraphicsDevice::AdvancesFrameAtRenderEnd() { return answers.advancesFrameAtRenderEnd; }

uint8_t ReadPixelsPatternByte(int32_t x, int32_t y, int32_t column, int32_t row, int32_t channel, uint32_t call)
{
    // Casting keeps the low 8 bits: x 250 with column 10 is 260, stored as 4. Channel 2 lets a
    // test tell one read from the next, until the count repeats after 256 calls.
    switch (channel) {
    case 0: return static_cast<uint8_t>(x + column);
    case 1: return static_cast<uint8_t>(y + row);
    case 2: return static_cast<uint8_t>(call);
    default: return 255;
    }
}

bool NullGraphicsDevice::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination)
{
    // Counted before the checks, so refused reads advance the call number too.
    ++readPixelsCalls;
    if (destination == nullptr || width <= 0 || height <= 0 || answers.readBackFails)
        return false;
    auto* bytes = static_cast<uint8_t*>(destination);
    if (!answers.readPixelsPattern) {
        std::memset(bytes, 0, size_t(width) * size_t(height) * 4);
        return true;
    }
    // Rows are packed with no padding, four bytes per pixel, so the destination must hold width *
    // height * 4 bytes.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            for (int32_t channel = 0; channel < 4; ++channel)
                *bytes++ = ReadPixelsPatternByte(x, y, column, row, channel, readPixelsCalls);
    return true;
}

bool NullGraphicsDevice::ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height,
                                                  void* destination)
{
    // The answer is tested first, so a device that does not read bottom row first refuses without
    // raising the read count.
    if (!answers.readsBottomRowFirst || !ReadPixels(x, y, width, height, destination))
        return false;
    auto* bytes = static_cast<uint8_t*>(destination);
    const size_t row = size_t(width) * 4;
    // Swaps rows in place from both ends inward. With height 5 it swaps 0 with 4 and 1 with 3, and
    // the middle row stays put.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bytes + row * size_t(top), bytes + row * size_t(top + 1), bytes + row * size_t(bottom));
    return true;
}

DynamicGeometryBuffer* NullGraphicsDevice::CreateDynamicGeometryBuffer() { return MakeDynamicGeometryBuffer(); }

// Virtual so that a derived device can supply another buffer type while
// CreateDynamicGeometryBuffer stays the same.
DynamicGeometryBuffer* NullGraphicsDevice::MakeDynamicGeometryBuffer()
{
    return NewLabelled<DynamicGeometryBuffer>(LabelGraphicsDevice);
}

// ---- Creation --------------------------------------------------------------------------------

GraphicsDevice* CreateNullGraphicsDevice()
{
    NullGraphicsDevice* device = NewLabelled<NullGraphicsDevice>(LabelGraphicsDevice);
    // Runs after construction, so the record receives the default answers.
    device->ReportCapabilities();
    return device;
}

// Deleting through the base pointer relies on the virtual destructor, which finishes write jobs
// and frees what the device holds.
void DestroyGraphicsDevice(GraphicsDevice* device) { DeleteLabelled(device, LabelGraphicsDevice); }
