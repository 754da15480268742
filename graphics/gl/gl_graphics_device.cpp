#include "graphics/gl/gl_graphics_device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdio>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/device_builtin_matrices.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/device_support.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/gl/gl_device_buffers.h"
#include "graphics/gl/gl_device_compute.h"
#include "graphics/gl/gl_device_programs.h"
#include "graphics/gl/gl_device_states.h"
#include "graphics/gl/gl_device_stereo.h"
#include "graphics/gl/gl_device_surfaces.h"
#include "graphics/gl/gl_device_textures.h"
#include "graphics/gpu_program_types.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/texture/render_texture_format.h"
#include "graphics/graphics_device.h"
#include "platform/gl/egl_context.h"

namespace {

thread_local char contextFailure[256] = "";

constexpr int32_t DefaultWidth = 640;
constexpr int32_t DefaultHeight = 480;

// The OpenGL devices alive that the creation path published process-wide state for. The first
// publishes the capability record and the program maker; the last to go takes the maker back,
// so a second device neither overwrites the first one's state nor leaves it without a maker.
std::atomic<int32_t> publishedDevices{0};

// Owns the device's context, and is the device's first member, so that the context is current
// while every helper deletes its GL objects and is destroyed after them.
class GLContextOwner {
public:
    explicit GLContextOwner(EglContext* owned) : context(owned) {}
    ~GLContextOwner() { EglContext::Destroy(context); }
    GLContextOwner(const GLContextOwner&) = delete;
    GLContextOwner& operator=(const GLContextOwner&) = delete;
    void MakeCurrent() const { context->MakeCurrent(); }
    EglContext* Get() const { return context; }

private:
    EglContext* context;
};

class GLGraphicsDevice;

// The device's dynamic geometry buffer: the CPU arena, whose chunks are uploaded when drawn.
class GLGeometryBuffer final : public DynamicGeometryBuffer {
public:
    explicit GLGeometryBuffer(GLGraphicsDevice& owner) : device(owner) {}

protected:
    void DrawRanges(const ChunkHandle& chunk, const ChunkRecord& record,
                    uint32_t availableChannels, uint32_t neededChannels, VertexDeclaration* declaration,
                    const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride) override;

private:
    GLGraphicsDevice& device;
};

// The device: the operations of the interface, each handed to the helper of its concern.
class GLGraphicsDevice final : public GraphicsDevice {
public:
    GLGraphicsDevice(GraphicsDeviceType type, EglContext* eglContext)
        : GraphicsDevice(type), context(eglContext), surfaces(DefaultWidth, DefaultHeight)
    {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        // The engine's world is left-handed: a face whose winding normal (b - a) x (c - a)
        // points at the camera turns clockwise on screen, and that is its front.
        glFrontFace(GL_CW);
        SetBackBufferRecords(&surfaces.BackColor(), &surfaces.BackDepth());
        states.SetViewport(RectInt{0, 0, surfaces.BackColor().width, surfaces.BackColor().height});
    }

    // The context object: what a native library ties its work to on this back end.
    void* GetNativeDevice() override { return context.Get(); }

    // Operations that draw or delete run first, while every helper and the context live; the
    // helpers then delete their GL objects, and the context goes last.
    ~GLGraphicsDevice() override
    {
        context.MakeCurrent();
        FinishAllWriteJobs();
        DestroyDynamicGeometryBuffer();
        FreeImmediateAndStreams();
        for (GraphicsBuffer*& stream : groupStreams) {
            buffers.Delete(stream);
            stream = nullptr;
        }
        if (publishedProcessState && publishedDevices.fetch_sub(1) == 1)
            SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, nullptr);
    }

    // The creation path's step: the first live OpenGL device fills the process's capability
    // record from this context and publishes the program maker; a later one changes neither.
    void PublishProcessState()
    {
        publishedProcessState = true;
        if (publishedDevices.fetch_add(1) != 0)
            return;
        MeasureCapabilities(GetGraphicsCaps());
        SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, &MakeOpenGLProgram);
    }

    void Resize(int32_t width, int32_t height) { states.SetViewport(surfaces.Resize(width, height)); }

    // Outside work (plugin events, the VR device's events) runs on this device's own thread,
    // so its bracket only makes sure the context is the current one.
    void BeginPluginEvent() override { context.MakeCurrent(); }
    void EndPluginEvent() override {}

    void MeasureCapabilities(GraphicsCaps& caps)
    {
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        caps.maxTextureSize = value;
        glGetIntegerv(GL_MAX_SAMPLES, &value);
        caps.supportsMultisample = value > 1 ? 1 : 0;
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
        caps.maxRenderTargets = value;
        // Framebuffer objects take several colour targets beside one depth-stencil surface, and
        // depth copies sample as textures: the deferred paths can draw here.
        caps.pathTwoFlag = 1;
        caps.supportsInstancing = 1;
        caps.supportsIndirectArguments = 1;
        caps.needsSwappedVertexColors = 0;
        caps.supportsNativeQuads = 0;
        // A channel a program reads and a draw lacks takes the attribute's current value, so no
        // channel must be fed; every one but the position can come from a default stream.
        caps.requiredChannels = 0;
        caps.defaultableChannels = VertexChannel::AllMask & ~(1u << VertexChannel::Position);
        caps.shaderLevel = 50;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
        caps.maxTextureParameters = value;
        glGetIntegerv(GL_MAJOR_VERSION, &value);
        caps.apiVersionMajor = value;
        glGetIntegerv(GL_MINOR_VERSION, &value);
        caps.apiVersionMinor = value;
        caps.deviceLevel = 4;
        caps.supportsLinearColorSpace = 1;
        caps.grabSupport = 1;
        caps.blendSupport[BlendSupportSeparateAlpha] = 1;
        caps.blendSupport[BlendSupportSubtract] = 1;
        caps.blendSupport[BlendSupportMinMax] = 1;
        caps.supportsComputePrograms = GLDeviceCompute::Supported() ? 1 : 0;
        // Shadow maps are depth textures sampled with comparison; point lights' cube maps hold
        // the distance in one float channel.
        caps.supportsShadows = 1;
        caps.supportsRFloatCubeShadows = 1;
        caps.supportsNativeShadowComparison = 1;
        caps.largerShadowMapsValue = 2;
        caps.supportsScreenSpaceShadows = 1;
        caps.shadowShaderLevel = caps.shaderLevel;
        caps.clipDepthMinusOneToOne = 1;
        caps.programTypes[0] = OpenGLProgramType;
        caps.programTypeCount = 1;
        const auto text = [](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            return value != nullptr ? value : "";
        };
        // Volumes, 2D arrays and cube arrays are core in OpenGL 4.5. Sparse textures stay off: the
        // tiles of ARB_sparse_texture are not driven here.
        caps.supports3DTextures = 1;
        caps.supports2DArrayTextures = 1;
        caps.supportsCubeArrayTextures = 1;
        caps.supportsSparseTextures = 0;
        // glCopyImageSubData is core in OpenGL 4.3.
        caps.copiesTextureRegions = 1;
        glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &value);
        caps.maxCubeMapSize = value;
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &value);
        caps.maxTextureArraySlices = value;
        textures.MeasureCapabilities(caps);
        MeasureRenderTextureCapabilities(caps);
        caps.deviceName = text(GL_RENDERER);
        caps.vendorName = text(GL_VENDOR);
        caps.versionText = text(GL_VERSION);
    }

    // Render textures are framebuffer objects: RGBA8 colour (also sRGB, 32-bit float for RFloat
    // and two half floats for RGHalf; 2D or cube) and 24-bit depth,
    // multisampled up to the device's sample count and then resolved into a texture before they
    // are sampled; the depth of a single-sampled texture is sampled under its second id. Textures
    // and the back buffer share GL's lower-left origin, so what is drawn into a texture samples
    // the same way up as the back buffer shows it, and the projection needs no flip.
    static void MeasureRenderTextureCapabilities(GraphicsCaps& caps)
    {
        RenderTextureCaps& rt = caps.renderTextures;
        rt = RenderTextureCaps{};
        std::fill(std::begin(rt.supportsFormat), std::end(rt.supportsFormat), uint8_t(0));
        std::fill(std::begin(rt.supportsExtendedUsage), std::end(rt.supportsExtendedUsage), uint8_t(0));
        rt.supportsCube = 1;
        rt.supportsVolume = 0;
        rt.supportsVolumeWithoutExtendedUsage = 0;
        rt.supports2DArray = 0;
        rt.supportsCubeArray = 0;
        rt.samplesMultisampled = 0;
        rt.samplesDepthBesideColor = 1;
        rt.samplesDepthFormat = 1;
        rt.samplesShadowmapFormat = 1;
        GLint value = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &value);
        rt.maxSize = value;
        glGetIntegerv(GL_MAX_SAMPLES, &value);
        uint32_t samples = 1u << 1;
        for (int32_t count = 2; count <= 8 && count <= value; count *= 2)
            samples |= 1u << count;
        for (RenderTextureFormat format : {RenderTextureFormat::ARGB32, RenderTextureFormat::Default,
                                           RenderTextureFormat::Depth, RenderTextureFormat::Shadowmap,
                                           RenderTextureFormat::RFloat, RenderTextureFormat::RGHalf}) {
            const int32_t code = static_cast<int32_t>(format);
            rt.supportsFormat[code] = 1;
            rt.colorSampleMasks[code] = samples;
            rt.sRGBColorSampleMasks[code] = samples;
        }
        for (uint32_t& mask : rt.depthSampleMasks)
            mask = samples;
        rt.supportsMultisample = value > 1 ? 1 : 0;
        rt.needsFlip = 0;
    }
    int32_t GetDefaultRenderTextureFormat() override { return static_cast<int32_t>(RenderTextureFormat::ARGB32); }
    int32_t GetDefaultHighPrecisionFormat() override { return static_cast<int32_t>(RenderTextureFormat::ARGB32); }

    // ---- Frame, state and targets -------------------------------------------------------
    void Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil) override
    {
        GLDeviceStates::Clear(clearFlags, color, depth, stencil);
    }
    void SetViewport(const RectInt& rect) override
    {
        states.SetViewport(rect);
        if (stereo.SelectedEye() >= 0)
            ApplyStereoViewport();
    }
    void GetViewport(RectInt* out) override
    {
        if (out != nullptr)
            *out = states.GetViewport();
    }
    void SetScissorRect(const RectInt& rect) override { states.SetScissorRect(rect); }
    void DisableScissor() override { states.DisableScissor(); }
    bool IsScissorEnabled() override { return states.IsScissorEnabled(); }
    void GetScissorRect(RectInt* out) override
    {
        if (out != nullptr)
            *out = states.GetScissorRect();
    }
    DeviceStateHandle CreateBlendState(const BlendStateDescriptor* descriptor) override
    {
        return states.CreateBlend(descriptor);
    }
    DeviceStateHandle CreateDepthState(const DepthStateDescriptor* descriptor) override
    {
        return states.CreateDepth(descriptor);
    }
    DeviceStateHandle CreateStencilState(const StencilStateDescriptor* descriptor) override
    {
        return states.CreateStencil(descriptor);
    }
    DeviceStateHandle CreateRasterState(const RasterStateDescriptor* descriptor) override
    {
        return states.CreateRaster(descriptor);
    }
    void SetBlendState(DeviceStateHandle handle) override { states.SetBlend(handle); }
    void SetDepthState(DeviceStateHandle handle) override { states.SetDepth(handle); }
    void SetRasterState(DeviceStateHandle handle) override { states.SetRaster(handle); }
    void SetStencilState(DeviceStateHandle handle, int32_t reference) override { states.SetStencil(handle, reference); }
    void SetStencilReference(int32_t reference) override { states.SetStencilReference(reference); }
    void SetWireframe(bool enable) override
    {
        wireframe = enable;
        glPolygonMode(GL_FRONT_AND_BACK, enable ? GL_LINE : GL_FILL);
    }
    bool GetWireframe() override { return wireframe; }
    // Linear writes encode into sRGB targets as they are written; targets of other formats
    // take the values as they are.
    void SetLinearWrite(bool enable) override
    {
        linearWrite = enable;
        if (enable)
            glEnable(GL_FRAMEBUFFER_SRGB);
        else
            glDisable(GL_FRAMEBUFFER_SRGB);
    }
    bool GetLinearWrite() override { return linearWrite; }
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool, bool invertProjection) override
    {
        // Clip control is zero-to-one, and frames are read back top row first: no flip is needed
        // beyond the one the caller asks for.
        AdjustProjectionForDevice(matrix, false, invertProjection, GetGraphicsCaps().reversedDepthFlag != 0);
    }
    void FinishCommands() override { glFinish(); }

    // ---- Stereo eyes ---------------------------------------------------------------------
    void SetStereoEyeMask(uint32_t eyeMask) override
    {
        stereo.SetEyeMask(eyeMask);
        ApplyStereoViewport();
    }
    void BeginPerEyeRendering() override
    {
        stereo.SetPerEyeRendering(true);
        ApplyStereoViewport();
    }
    void EndPerEyeRendering() override
    {
        stereo.SetPerEyeRendering(false);
        ApplyStereoViewport();
    }
    void SetStereoViewport(int32_t eye, const RectInt& rect) override
    {
        stereo.SetEyeViewport(eye, rect);
        ApplyStereoViewport();
    }
    // The selected eye's own viewport stands in for the device's while that eye is drawn; the
    // device's comes back with mono draws.
    void ApplyStereoViewport()
    {
        RectInt rect = states.GetViewport();
        stereo.SelectedViewport(rect);
        glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    // What a draw's program reads: while one eye is drawn, the built-in matrices of that eye's
    // view and device projection (and the built-in program's world-view-projection from them),
    // else the device's own.
    const BuiltinValueBlock& DrawBuiltins(Matrix4x4f& worldViewProjection)
    {
        const int32_t eye = stereo.SelectedEye();
        if (eye < 0) {
            Matrix4x4f::Multiply(GetDeviceProjectionMatrix(), GetWorldViewMatrix(), worldViewProjection);
            return GetBuiltinValuesForDraw();
        }
        Matrix4x4f projection;
        Matrix4x4f view;
        GetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, &projection);
        GetStereoMatrix(eye, StereoMatrixKind::View, &view);
        eyeBuiltins = GetBuiltinValuesForDraw();
        WriteEyeBuiltinMatrices(GetWorldMatrix(), view, projection, eyeBuiltins);
        worldViewProjection = eyeBuiltins.matrices[TransformBuiltinMatrix::MVP];
        return eyeBuiltins;
    }
    void SetWorldMatrixWithType(const Matrix4x4f* matrix, int32_t transformType) override
    {
        if (matrix != nullptr)
            SetWorldAndInvert(*matrix, uint32_t(transformType));
    }
    // Batch draw states change nothing here.
    void SetBatchDrawState(int32_t) override {}
    // Strips draw natively and quads do not, so neither feature that draws strips from their
    // triangle lists is there.
    bool QueryDeviceFeature(int32_t) override { return false; }
    void BeginFrameRendering() override
    {
        surfaces.BindBackBuffer();
        SetInsideFrame(true);
    }
    void PresentFrame() override
    {
        glFlush();
        SetInsideFrame(false);
    }
    // Every state call goes to the context at once, and the context is this device's alone: no
    // one else can have changed what it holds, so nothing needs applying again.
    void InvalidateState() override {}
    // The context goes with the device; nothing has to happen before.
    void NotifyShutdown() override {}
    // Every pass binds its program and states in full (nothing is skipped as already bound),
    // so there is no pass state to forget.
    void ResetPassState() override {}
    bool IsDeviceReady() override { return true; }
    bool RestoreDevice() override { return true; }
    int32_t GetDeviceStatus() override { return 0; }
    bool IsThreadedDevice() override { return false; }
    // The whole stencil buffer belongs to the passes.
    int32_t GetBaseStencilReference() override { return 0; }
    bool AdvancesFrameAtRenderEnd() override { return false; }
    void DynamicGeometryFrameEnded(uint32_t) override {}
    void GrabScreenRect(uint32_t textureId, int32_t textureWidth, int32_t textureHeight, const RectInt& rect) override
    {
        textures.CopyFromFramebuffer(textureId, textureWidth, textureHeight, rect);
    }
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override
    {
        return surfaces.ReadPixels(x, y, width, height, destination);
    }
    bool ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override
    {
        return surfaces.ReadPixelsBottomRowFirst(x, y, width, height, destination);
    }

    // ---- Buffers and declarations -------------------------------------------------------
    GraphicsBuffer* CreateIndexBuffer() override { return buffers.Create(); }
    GraphicsBuffer* CreateVertexBuffer() override { return buffers.Create(); }
    void UpdateBuffer(GraphicsBuffer* buffer, int32_t, int32_t, uint32_t byteCount, const void* data, uint32_t) override
    {
        buffers.Update(buffer, byteCount, data);
    }
    void* BeginBufferWrite(GraphicsBuffer* buffer, uint32_t offset, uint32_t size) override
    {
        return buffers.BeginWrite(buffer, offset, size);
    }
    void EndBufferWrite(GraphicsBuffer* buffer, uint32_t) override { buffers.EndWrite(buffer); }
    void DeleteBuffer(GraphicsBuffer* buffer) override { buffers.Delete(buffer); }
    void SetBufferName(GraphicsBuffer* buffer, const char* name) override { GLDeviceBuffers::SetName(buffer, name); }
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) override
    {
        return buffers.CreateDeclaration(channels);
    }
    void DrawBuffers(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DeviceDrawRange* ranges, int32_t rangeCount, const VertexDeclaration* declaration,
                     int32_t instanceCount) override
    {
        if (instanceCount < 1 || !buffers.BindStreams(indexBuffer, streams, streamCount, declaration))
            return;
        Matrix4x4f worldViewProjection;
        const BuiltinValueBlock& builtins = DrawBuiltins(worldViewProjection);
        programs.UseForDraw(worldViewProjection, builtins, *this);
        GLDeviceBuffers::DrawBufferRanges(indexBuffer, streams, streamCount, ranges, rangeCount, instanceCount);
    }
    // The GL buffer name, never an address.
    uintptr_t GetNativeVertexBuffer(GraphicsBuffer* buffer) override { return GLDeviceBuffers::NativeName(buffer); }
    uintptr_t GetNativeIndexBuffer(GraphicsBuffer* buffer) override { return GLDeviceBuffers::NativeName(buffer); }

    // ---- Surfaces -----------------------------------------------------------------------
    uint32_t GetRenderSurfaceRecordSize(int32_t) override { return GLDeviceSurfaces::RecordSize(); }
    RenderSurface* AllocateRenderSurfaceRecord(int32_t kind) override { return AllocSurfaceRecord(kind); }
    void FreeRenderSurfaceRecord(RenderSurface* record) override { FreeSurfaceRecord(record); }
    bool CreateColorSurfaceResource(RenderSurface* record, intptr_t format) override
    {
        return GLDeviceSurfaces::CreateColor(record, int32_t(format), textures);
    }
    bool CreateDepthSurfaceResource(RenderSurface* record, intptr_t) override
    {
        return GLDeviceSurfaces::CreateDepth(record, textures);
    }
    void DestroySurfaceResource(RenderSurface* record) override { surfaces.Destroy(record, textures); }
    void BindRenderTargets(const RenderTargetSetup& setup) override
    {
        GraphicsDevice::BindRenderTargets(setup);
        surfaces.BindTargets(setup);
    }
    void ResolveRenderSurface(RenderSurface* color, RenderSurface* resolve) override
    {
        surfaces.Resolve(color, resolve);
    }
    void DiscardSurfaceContents(RenderSurface* surface) override { surfaces.Discard(surface); }
    void GenerateSurfaceMips(RenderSurface* surface) override { GLDeviceSurfaces::GenerateMips(surface); }
    void CopyScreenRect(RenderSurface* destination, RenderSurface* depth, const RectInt& rect) override
    {
        surfaces.CopyCurrentRect(destination, depth, rect);
    }
    // A depth texture samples its depth surface: the colour surface takes no part.
    void CopyCurrentDepth(RenderSurface*, RenderSurface* depth) override { surfaces.CopyCurrentDepth(depth); }
    // Marks guide a tiled GPU's memory; this one has none to guide.
    void MarkSurface(RenderSurface*) override {}
    void CopyRenderSurfaceRecord(RenderSurface* destination, const RenderSurface* source) override
    {
        CopySurfaceRecord(destination, source);
    }
    void ReleaseRenderSurfaceRecord(RenderSurface*, uint32_t) override {}
    // Surface names and script flags only guide a debugger or a tiled GPU; renderbuffers here
    // need neither.
    void SetRenderSurfaceName(RenderSurface*, const char*) override {}
    void SetSurfaceState(RenderSurface*, int32_t, int32_t) override {}

    // ---- Textures -----------------------------------------------------------------------
    void UploadTexture(uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize, int32_t width,
                       int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t sRGB) override
    {
        textures.Upload(textureId, dimension, data, dataSize, width, height, format, mipCount, sRGB);
    }
    // The words after the byte count: the mip level, then (after the rectangle) the format and
    // the colour-space argument, which the texture's storage already holds.
    void UploadTextureRegion(uint32_t textureId, const void* data, uint32_t dataSize, uint32_t mip, int32_t x,
                             int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t) override
    {
        textures.UploadRegion(textureId, data, dataSize, int32_t(mip), x, y, width, height, int32_t(format));
    }
    void UploadTexture2DArray(uint32_t textureId, const void* data, uint32_t sliceSize, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t, int32_t sRGB) override
    {
        textures.UploadLayers(textureId, GL_TEXTURE_2D_ARRAY, data, uint64_t(sliceSize) * uint64_t(std::max(depth, 0)),
                              sliceSize, width, height, depth, format, mipCount, sRGB);
    }
    // Volumes take no sRGB word: their storage is always linear.
    void UploadTexture3D(uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t) override
    {
        textures.UploadVolume(textureId, data, dataSize, width, height, depth, format, mipCount);
    }
    void UploadTextureCubeArray(uint32_t textureId, const void* data, uint32_t faceBytes, int32_t width,
                                int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t, int32_t sRGB) override
    {
        const int64_t faces = int64_t(std::max(cubeCount, 0)) * 6;
        if (faces > INT32_MAX)
            return;
        textures.UploadLayers(textureId, GL_TEXTURE_CUBE_MAP_ARRAY, data, uint64_t(faceBytes) * uint64_t(faces),
                              faceBytes, width, width, int32_t(faces), format, mipCount, sRGB);
    }
    // The property words (the mip counts) are checked by the callers; the helper checks the
    // rectangle against the levels it holds.
    void CopyTextureRegion(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t, int32_t x, int32_t y,
                           int32_t width, int32_t height, uint32_t destinationId, int32_t destinationElement,
                           int32_t destinationMip, uint32_t, int32_t destinationX, int32_t destinationY) override
    {
        textures.CopyRegion(sourceId, sourceElement, sourceMip, x, y, width, height, destinationId, destinationElement,
                            destinationMip, destinationX, destinationY);
    }
    void CopyTextureElement(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t,
                            uint32_t destinationId, int32_t destinationElement, int32_t destinationMip,
                            uint32_t) override
    {
        textures.CopyElement(sourceId, sourceElement, sourceMip, destinationId, destinationElement, destinationMip);
    }
    void CopyTexture(uint32_t sourceId, uint32_t destinationId) override
    {
        textures.CopyWhole(sourceId, destinationId);
    }
    void SetTextureParams(uint32_t textureId, int32_t, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel,
                          float mipBias, bool hasMips, int32_t, int32_t) override
    {
        textures.SetParams(textureId, filterMode, wrapMode, anisoLevel, mipBias, hasMips);
    }
    void BindTextures(int32_t, int32_t, int32_t textureCount, const DeviceTextureBinding* bindings) override
    {
        textures.Bind(textureCount, bindings);
    }
    void DeleteTexture(uint32_t textureId) override { textures.Forget(textureId); }
    void FreeTextureId(uint32_t textureId) override { textures.Forget(textureId); }
    void SetTextureName(uint32_t textureId, const char* name) override { textures.SetName(textureId, name); }
    void AttachNativeTexture(uint32_t textureId, uintptr_t nativeTexture, int32_t) override
    {
        textures.AttachNative(textureId, nativeTexture);
    }
    void DetachNativeTexture(uint32_t textureId) override { textures.DetachNative(textureId); }
    uint32_t AdoptExternalTexture(uint32_t textureId, uintptr_t nativeTexture) override
    {
        return textures.AdoptExternal(textureId, nativeTexture);
    }
    void* GetNativeTexture(uint32_t textureId) override
    {
        return reinterpret_cast<void*>(uintptr_t(textures.Find(textureId)));
    }

    // ---- Programs -----------------------------------------------------------------------
    void DestroyGpuProgram(GpuProgram* program) override { programs.Destroy(program); }
    void SetGpuProgramName(GpuProgram* program, const char* name) override { programs.SetName(program, name); }
    // Nothing carries over from one pass to the next here: each bind sets all it uses.
    void BeforePassBind() override {}
    // Uniform blocks get their buffer when first filled, at the size the program's table gives.
    void RegisterConstantBuffer(uint32_t, uint32_t, uint32_t) override {}
    // first: the program (null goes back to the built-in one); second: its parameter table.
    void ApplyShaderParameters(const void* first, const void* second, const void*) override
    {
        programs.Apply(first, second);
    }
    void ApplyShaderParameterBuffer(const void* valueBuffer, uint32_t word, void*) override
    {
        programs.ApplyParameterBuffer(valueBuffer, word, *this);
    }
    void ApplyPropertySheet(const PropertySheet* sheet) override
    {
        if (sheet != nullptr)
            programs.ApplyPropertySheet(*sheet, *this);
    }

    // ---- Compute ------------------------------------------------------------------------
    uint32_t NewComputeBufferId() override { return compute.NewBufferId(); }
    void FreeComputeBufferId(uint32_t) override {}
    void CreateComputeBuffer(uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t type) override
    {
        compute.CreateBuffer(bufferId, elementCount, stride, type);
    }
    void DestroyComputeBuffer(uint32_t bufferId) override { compute.DestroyBuffer(bufferId); }
    void SetComputeBufferData(uint32_t bufferId, const void* data, uint32_t byteCount) override
    {
        compute.SetBufferData(bufferId, data, byteCount);
    }
    void GetComputeBufferData(uint32_t bufferId, void* data, uint32_t byteCount) override
    {
        compute.GetBufferData(bufferId, data, byteCount);
    }
    void SetComputeBufferCounter(uint32_t bufferId, uint32_t counter) override
    {
        compute.SetBufferCounter(bufferId, counter);
    }
    void CopyComputeBufferCounter(uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset) override
    {
        compute.CopyBufferCounter(sourceId, destinationId, byteOffset);
    }
    void* GetNativeComputeBuffer(uint32_t bufferId) override
    {
        return reinterpret_cast<void*>(uintptr_t(compute.BufferName(bufferId)));
    }
    DeviceComputeKernel* CreateComputeKernel(const void* code, uint32_t codeSize) override
    {
        return compute.CreateKernel(code, codeSize);
    }
    void DestroyComputeKernel(DeviceComputeKernel** kernel) override { compute.DestroyKernel(kernel); }
    void SetUpComputeKernel(DeviceComputeKernel* kernel, const ComputeKernel* record,
                            std::vector<ComputeConstantBuffer>* constantBuffers,
                            std::vector<ComputeConstantParam>* deviceParams, bool) override
    {
        GLDeviceCompute::SetUpKernel(kernel, record, constantBuffers, deviceParams);
    }
    int32_t CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* outHandles) override
    {
        return GLDeviceCompute::CreateConstantBuffers(count, sizes, outHandles);
    }
    void DestroyComputeConstantBuffers(int32_t count, const uint32_t* handles) override
    {
        GLDeviceCompute::DestroyConstantBuffers(count, handles);
    }
    void SetComputeKernelValue(DeviceComputeKernel* kernel, const ComputeConstantParam* parameter, uint32_t byteCount,
                               const void* source) override
    {
        GLDeviceCompute::SetKernelValue(kernel, parameter, byteCount, source);
    }
    void SetComputeConstantBuffers(int32_t count, const uint32_t* handles, uint32_t dirtyMask, uint32_t totalSize,
                                   const void* staging, const uint32_t* sizes, const uint32_t* offsets,
                                   const int32_t* bindPoints) override
    {
        GLDeviceCompute::SetConstantBuffers(count, handles, dirtyMask, totalSize, staging, sizes, offsets, bindPoints);
    }
    // Samplers come with the textures here, and the extras name nothing this device needs.
    void SetComputeResources(int32_t textureCount, const uint32_t* textureIds, const int32_t*,
                             const int32_t* textureBindPoints, int32_t, const uint32_t*, int32_t inputCount,
                             const uint32_t* inputBuffers, const int32_t* inputBindPoints, const int32_t*,
                             int32_t outputCount, const uint32_t* outputBuffers, const uint32_t* outputTextureIds,
                             const int32_t*, const int32_t* outputBindPoints, const int32_t*) override
    {
        compute.SetResources(textureCount, textureIds, textureBindPoints, inputCount, inputBuffers, inputBindPoints,
                             outputCount, outputBuffers, outputTextureIds, outputBindPoints);
    }
    void BindComputeKernel(DeviceComputeKernel* kernel) override { GLDeviceCompute::BindKernel(kernel); }
    void DispatchCompute(DeviceComputeKernel*, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override
    {
        GLDeviceCompute::Dispatch(groupsX, groupsY, groupsZ);
    }
    void DispatchComputeIndirect(DeviceComputeKernel*, uint32_t argumentBuffer, uint32_t argumentOffset) override
    {
        compute.DispatchIndirect(argumentBuffer, argumentOffset);
    }

    // ---- Default streams ----------------------------------------------------------------
    // One buffer per channel group: zeros for normal and tangent, 0xFF bytes (white, and ones for
    // the other channels) for group A.
    using GraphicsDevice::GetDefaultVertexStream;
    DefaultVertexStream GetDefaultVertexStream(int32_t, int32_t group, uint32_t vertexCount) override
    {
        const int32_t slot = group == 0 ? 0 : 1;
        const uint32_t word = slot == 0 ? 0xFFFFFFFFu : 0;
        DefaultVertexStream stream;
        FillDefaultStream(groupStreams[slot], groupStreamBytes[slot], word, word, vertexCount, &stream);
        return stream;
    }

    // ---- Dynamic geometry ---------------------------------------------------------------
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NewLabelled<GLGeometryBuffer>(LabelGraphicsDevice, *this);
    }

    void DrawChunkRanges(const ChunkRecord& record, VertexDeclaration* declaration,
                         const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride)
    {
        if (!buffers.BindChunk(record, declaration, stride))
            return;
        Matrix4x4f worldViewProjection;
        const BuiltinValueBlock& builtins = DrawBuiltins(worldViewProjection);
        programs.UseForDraw(worldViewProjection, builtins, *this);
        GLDeviceBuffers::DrawRanges(record, ranges, rangeCount);
    }

private:
    // Declared first: destroyed last.
    GLContextOwner context;
    GLDeviceBuffers buffers;
    GLDevicePrograms programs;
    GLDeviceSurfaces surfaces;
    GLDeviceStates states;
    GLDeviceStereo stereo;
    BuiltinValueBlock eyeBuiltins{};
    GLDeviceTextures textures;
    GLDeviceCompute compute;
    bool publishedProcessState = false;
    bool wireframe = false;
    bool linearWrite = false;
    GraphicsBuffer* groupStreams[2] = {};
    uint64_t groupStreamBytes[2] = {};
};

void GLGeometryBuffer::DrawRanges(const ChunkHandle&, const ChunkRecord& record, uint32_t,
                                  uint32_t, VertexDeclaration* declaration, const GeometryDrawRange* ranges,
                                  int32_t rangeCount, uint32_t stride)
{
    device.DrawChunkRanges(record, declaration, ranges, rangeCount, stride);
}

}  // namespace

GraphicsDevice* CreateOpenGLGraphicsDevice(GraphicsDeviceType type, uint32_t)
{
    if (!IsSharedBackendDeviceType(type))
        return nullptr;
    contextFailure[0] = '\0';
    EglContext* context = EglContext::Create(contextFailure, sizeof(contextFailure));
    if (context == nullptr) {
        char message[320];
        std::snprintf(message, sizeof(message), "The OpenGL device cannot be made: %s", contextFailure);
        ReportAt(message, ReportMode::Error);
        return nullptr;
    }
    GLGraphicsDevice* device = NewLabelled<GLGraphicsDevice>(LabelGraphicsDevice, type, context);
    CreateTextureIdMap();
    device->PublishProcessState();
    return device;
}

GraphicsBackend OpenGLGraphicsBackend() { return GraphicsBackend{&CreateOpenGLGraphicsDevice, nullptr}; }

const char* GetOpenGLContextFailure() { return contextFailure; }

void ResizeOpenGLBackBuffer(GraphicsDevice* device, int32_t width, int32_t height)
{
    if (auto* gl = dynamic_cast<GLGraphicsDevice*>(device))
        gl->Resize(width, height);
}
