#include "graphics/gl/gl_graphics_device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/log/report_once.h"
#include "core/text/format_string.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/device_support.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/gl/gl_texture_formats.h"
#include "graphics/gpu_program_types.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/image/texture_format.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/vertex_format.h"
#include "math/color.h"
#include "platform/gl/egl_context.h"

namespace {

thread_local char contextFailure[256] = "";

// The anisotropy parameter of GL 4.6 and of the extension every Mesa driver offers.
constexpr GLenum TextureMaxAnisotropy = 0x84FE;
constexpr GLenum MaxTextureMaxAnisotropy = 0x84FF;

constexpr int32_t DefaultWidth = 640;
constexpr int32_t DefaultHeight = 480;

const char* const BuiltinVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec4 inColor;
layout(location = 0) uniform mat4 worldViewProjection;
out vec4 color;
void main()
{
    color = inColor;
    gl_Position = worldViewProjection * vec4(inPosition, 1.0);
}
)";
const char* const BuiltinFragmentShader = R"(#version 450 core
in vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)";

// A device buffer: a GL buffer and the CPU copy that writes go through.
struct GLBuffer : GraphicsBuffer {
    GLuint name = 0;
    unsigned char* shadow = nullptr;
};

// A vertex declaration: the eight channel entries it was made from.
struct GLDeclaration {
    ChannelInfo channels[VertexChannel::Count];
};

// A render surface: the head, then its renderbuffer.
struct GLSurface : RenderSurface {
    GLuint renderbuffer = 0;
};

// A program object of the shared back end.
struct GLProgram {
    int32_t programType = 0;
    GLuint name = 0;
};

struct GLState {
    DeviceStateHandle handle;
    int32_t kind;  // 0 blend, 1 depth, 2 stencil, 3 raster
    BlendStateDescriptor blend;
    DepthStateDescriptor depth;
};

GLenum TopologyMode(int32_t topology)
{
    switch (topology) {
    case GeometryTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GeometryTopology::Lines: return GL_LINES;
    case GeometryTopology::LineStrip: return GL_LINE_STRIP;
    case GeometryTopology::Points: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Compiles and links a program; null name with one report carrying the driver's log.
GLuint BuildProgram(const char* vertexText, GLint vertexLength, const char* fragmentText, GLint fragmentLength,
                    const char* what)
{
    const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* texts[2] = {vertexText, fragmentText};
    const GLint lengths[2] = {vertexLength, fragmentLength};
    GLuint shaders[2] = {};
    char log[1024];
    for (int32_t stage = 0; stage < 2; ++stage) {
        shaders[stage] = glCreateShader(stages[stage]);
        glShaderSource(shaders[stage], 1, &texts[stage], &lengths[stage]);
        glCompileShader(shaders[stage]);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shaders[stage], GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            GLsizei written = 0;
            glGetShaderInfoLog(shaders[stage], sizeof(log), &written, log);
            char message[1300];
            std::snprintf(message, sizeof(message), "%s: the %s stage does not compile: %.*s", what,
                          stage == 0 ? "vertex" : "fragment", int(written), log);
            ReportAt(message, ReportMode::Error);
            glDeleteShader(shaders[0]);
            glDeleteShader(shaders[1]);
            return 0;
        }
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLsizei written = 0;
        glGetProgramInfoLog(program, sizeof(log), &written, log);
        char message[1300];
        std::snprintf(message, sizeof(message), "%s: the program does not link: %.*s", what, int(written), log);
        ReportAt(message, ReportMode::Error);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The shared back end's maker: a program of type 2 from a blob of two stage texts.
GpuProgram* MakeGLProgram(int32_t programType, const void* blob, uint32_t blobSize)
{
    const auto* text = static_cast<const char*>(blob);
    const char* split = text != nullptr ? static_cast<const char*>(std::memchr(text, '\0', blobSize)) : nullptr;
    if (programType != OpenGLProgramType || text == nullptr || blobSize == 0 || split == nullptr ||
        split + 1 >= text + blobSize || blobSize > uint32_t(INT32_MAX)) {
        ReportAt("GPU program blob: empty, cut short or of a type this device does not compile", ReportMode::Error);
        return nullptr;
    }
    const GLint vertexLength = static_cast<GLint>(split - text);
    const char* fragment = split + 1;
    const char* fragmentEnd = static_cast<const char*>(std::memchr(fragment, '\0', size_t(text + blobSize - fragment)));
    const GLint fragmentLength = static_cast<GLint>((fragmentEnd != nullptr ? fragmentEnd : text + blobSize) - fragment);
    const GLuint name = BuildProgram(text, vertexLength, fragment, fragmentLength, "GPU program blob");
    if (name == 0)
        return nullptr;
    GLProgram* program = NewLabelled<GLProgram>(LabelNewDelete);
    program->programType = programType;
    program->name = name;
    return reinterpret_cast<GpuProgram*>(program);
}

class GLGraphicsDevice;

// The device's dynamic geometry buffer: the CPU arena, whose chunks are uploaded when drawn.
class GLGeometryBuffer final : public DynamicGeometryBuffer {
public:
    explicit GLGeometryBuffer(GLGraphicsDevice& owner) : device(owner) {}

protected:
    void DrawRanges(const DynamicGeometryChunk& chunk, const DynamicGeometryChunkRecord& record,
                    uint32_t availableChannels, uint32_t neededChannels, VertexDeclaration* declaration,
                    const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride) override;

private:
    GLGraphicsDevice& device;
};

class GLGraphicsDevice final : public GraphicsDevice {
public:
    GLGraphicsDevice(GraphicsDeviceType type, EglContext* eglContext) : GraphicsDevice(type), context(eglContext)
    {
        glCreateVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glCreateBuffers(1, &streamVertices);
        glCreateBuffers(1, &streamIndices);
        builtinProgram = BuildProgram(BuiltinVertexShader, -1, BuiltinFragmentShader, -1, "The built-in program");
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        backColor.kind = RenderSurfaceKind::Color;
        backDepth.kind = RenderSurfaceKind::Depth;
        backColor.deviceOwned = 1;
        backDepth.deviceOwned = 1;
        SetBackBufferRecords(&backColor, &backDepth);
        Resize(DefaultWidth, DefaultHeight);
        CreateTextureIdMap();
        FillCapabilities();
        SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, &MakeGLProgram);
    }

    ~GLGraphicsDevice() override
    {
        context->MakeCurrent();
        FinishAllWriteJobs();
        DestroyDynamicGeometryBuffer();
        FreeImmediateAndStreams();
        SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, nullptr);
        DeleteAllTextures();
        for (GLDeclaration* declaration : declarations)
            DeleteLabelled(declaration, LabelGraphicsDevice);
        declarations.ClearAndFree();
        states.ClearAndFree();
        glDeleteProgram(builtinProgram);
        glDeleteBuffers(1, &streamVertices);
        glDeleteBuffers(1, &streamIndices);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        EglContext::Destroy(context);
    }

    void Resize(int32_t width, int32_t height)
    {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (framebuffer != 0) {
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(2, renderbuffers);
        }
        glCreateRenderbuffers(2, renderbuffers);
        glNamedRenderbufferStorage(renderbuffers[0], GL_RGBA8, width, height);
        glNamedRenderbufferStorage(renderbuffers[1], GL_DEPTH24_STENCIL8, width, height);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glNamedFramebufferRenderbuffer(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        backColor.width = backDepth.width = width;
        backColor.height = backDepth.height = height;
        viewport = RectInt{0, 0, width, height};
        glViewport(0, 0, width, height);
    }

    void FillCapabilities()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        caps.maxTextureSize = value;
        glGetIntegerv(GL_MAX_SAMPLES, &value);
        caps.supportsMultisample = value > 1 ? 1 : 0;
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
        caps.maxRenderTargets = value;
        caps.supportsInstancing = 1;
        caps.supportsIndirectArguments = 1;
        caps.needsSwappedVertexColors = 0;
        caps.supportsNativeQuads = 0;
        caps.shaderLevel = 50;
        caps.programTypes[0] = OpenGLProgramType;
        caps.programTypeCount = 1;
        const auto text = [](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            return value != nullptr ? value : "";
        };
        FillTextureCapabilities(caps);
        caps.deviceName = text(GL_RENDERER);
        caps.vendorName = text(GL_VENDOR);
        caps.versionText = text(GL_VERSION);
    }

    // ---- Frame, state and targets -------------------------------------------------------
    void Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil) override
    {
        GLbitfield mask = 0;
        if ((clearFlags & ClearFlag::Color) != 0 && color != nullptr) {
            glClearColor(color->r, color->g, color->b, color->a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if ((clearFlags & ClearFlag::Depth) != 0) {
            glClearDepth(depth);
            glDepthMask(GL_TRUE);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if ((clearFlags & ClearFlag::Stencil) != 0) {
            glClearStencil(stencil);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        if (mask != 0)
            glClear(mask);
    }
    void SetViewport(const RectInt& rect) override
    {
        viewport = rect;
        glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    void GetViewport(RectInt* out) override
    {
        if (out != nullptr)
            *out = viewport;
    }
    void SetScissorRect(const RectInt& rect) override
    {
        scissor = rect;
        scissorOn = true;
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect.x, rect.y, rect.width, rect.height);
    }
    void DisableScissor() override
    {
        scissorOn = false;
        glDisable(GL_SCISSOR_TEST);
    }
    bool IsScissorEnabled() override { return scissorOn; }
    void GetScissorRect(RectInt* out) override
    {
        if (out != nullptr)
            *out = scissor;
    }
    DeviceStateHandle AddState(int32_t kind, const BlendStateDescriptor* blend, const DepthStateDescriptor* depth)
    {
        GLState state{states.Size() + 1, kind, blend != nullptr ? *blend : BlendStateDescriptor{},
                      depth != nullptr ? *depth : DepthStateDescriptor{}};
        return states.PushBack(state) ? state.handle : 0;
    }
    const GLState* StateOf(DeviceStateHandle handle, int32_t kind) const
    {
        if (handle == 0 || handle > states.Size() || states[handle - 1].kind != kind)
            return nullptr;
        return &states[handle - 1];
    }
    DeviceStateHandle CreateBlendState(const BlendStateDescriptor* descriptor) override
    {
        return AddState(0, descriptor, nullptr);
    }
    DeviceStateHandle CreateDepthState(const DepthStateDescriptor* descriptor) override
    {
        return AddState(1, nullptr, descriptor);
    }
    DeviceStateHandle CreateStencilState(const StencilStateDescriptor*) override { return AddState(2, nullptr, nullptr); }
    DeviceStateHandle CreateRasterState(const RasterStateDescriptor*) override { return AddState(3, nullptr, nullptr); }
    void SetBlendState(DeviceStateHandle handle) override
    {
        if (const GLState* state = StateOf(handle, 0)) {
            const uint8_t mask = state->blend.targets[0].writeMask;
            glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
        }
    }
    void SetDepthState(DeviceStateHandle handle) override
    {
        if (const GLState* state = StateOf(handle, 1)) {
            glDepthMask(state->depth.depthWrite != 0 ? GL_TRUE : GL_FALSE);
            // Compare function 0 draws always (no depth test); 1 to 8 are GL's eight functions.
            if (state->depth.compareFunction == 0) {
                glDisable(GL_DEPTH_TEST);
            } else {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_NEVER + std::min<GLenum>(state->depth.compareFunction - 1u, 7u));
            }
        }
    }
    void SetRasterState(DeviceStateHandle) override {}
    void SetStencilState(DeviceStateHandle, int32_t reference) override { stencilReference = reference; }
    void SetStencilReference(int32_t reference) override { stencilReference = reference; }
    void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool, bool invertProjection) override
    {
        // Clip control is zero-to-one, and frames are read back top row first: no flip is needed
        // beyond the one the caller asks for.
        AdjustProjectionForDevice(matrix, false, invertProjection, GetGraphicsCaps().reversedDepthFlag != 0);
    }
    void FinishCommands() override { glFinish(); }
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
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        SetInsideFrame(true);
    }
    void PresentFrame() override
    {
        glFlush();
        SetInsideFrame(false);
    }
    bool IsDeviceReady() override { return true; }
    bool RestoreDevice() override { return true; }
    int32_t GetDeviceStatus() override { return 0; }
    bool IsThreadedDevice() override { return false; }
    bool AdvancesFrameAtRenderEnd() override { return false; }
    void DynamicGeometryFrameEnded(uint32_t) override {}
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) override
    {
        if (destination == nullptr || width <= 0 || height <= 0)
            return false;
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        // GL's rows run bottom-up; callers get the top row first.
        auto* bytes = static_cast<unsigned char*>(destination);
        const size_t row = size_t(width) * 4;
        unsigned char* temporary = static_cast<unsigned char*>(MemAlloc(row, 16, LabelTempThread, 0));
        for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(temporary, bytes + row * size_t(top), row);
            std::memcpy(bytes + row * size_t(top), bytes + row * size_t(bottom), row);
            std::memcpy(bytes + row * size_t(bottom), temporary, row);
        }
        MemFree(temporary, LabelTempThread);
        return glGetError() == GL_NO_ERROR;
    }

    // ---- Buffers and declarations -------------------------------------------------------
    GraphicsBuffer* CreateBuffer()
    {
        GLBuffer* buffer = NewLabelled<GLBuffer>(LabelGraphicsDevice);
        glCreateBuffers(1, &buffer->name);
        return buffer;
    }
    GraphicsBuffer* CreateIndexBuffer() override { return CreateBuffer(); }
    GraphicsBuffer* CreateVertexBuffer() override { return CreateBuffer(); }
    static bool Grow(GLBuffer& buffer, uint64_t bytes)
    {
        if (bytes <= buffer.byteSize)
            return true;
        if (bytes > UINT32_MAX)
            return false;
        auto* grown = static_cast<unsigned char*>(
            MemRealloc(buffer.shadow, static_cast<size_t>(bytes), 16, LabelGraphicsDevice, AllocOptionAllowFailure));
        if (grown == nullptr)
            return false;
        std::memset(grown + buffer.byteSize, 0, size_t(bytes - buffer.byteSize));
        buffer.shadow = grown;
        buffer.byteSize = static_cast<uint32_t>(bytes);
        glNamedBufferData(buffer.name, GLsizeiptr(bytes), buffer.shadow, GL_DYNAMIC_DRAW);
        return true;
    }
    void UpdateBuffer(GraphicsBuffer* buffer, int32_t, int32_t, uint32_t byteCount, const void* data, uint32_t) override
    {
        auto* gl = static_cast<GLBuffer*>(buffer);
        if (gl == nullptr || !Grow(*gl, byteCount))
            return;
        if (data != nullptr && byteCount != 0) {
            std::memcpy(gl->shadow, data, byteCount);
            glNamedBufferSubData(gl->name, 0, byteCount, data);
        }
    }
    void* BeginBufferWrite(GraphicsBuffer* buffer, uint32_t offset, uint32_t size) override
    {
        auto* gl = static_cast<GLBuffer*>(buffer);
        if (gl == nullptr || !Grow(*gl, uint64_t(offset) + size))
            return nullptr;
        return gl->shadow + offset;
    }
    void EndBufferWrite(GraphicsBuffer* buffer, uint32_t) override
    {
        auto* gl = static_cast<GLBuffer*>(buffer);
        if (gl != nullptr && gl->byteSize != 0)
            glNamedBufferSubData(gl->name, 0, gl->byteSize, gl->shadow);
    }
    void DeleteBuffer(GraphicsBuffer* buffer) override
    {
        auto* gl = static_cast<GLBuffer*>(buffer);
        if (gl == nullptr)
            return;
        glDeleteBuffers(1, &gl->name);
        MemFree(gl->shadow, LabelGraphicsDevice);
        DeleteLabelled(gl, LabelGraphicsDevice);
    }
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) override
    {
        if (channels == nullptr)
            return nullptr;
        for (GLDeclaration* held : declarations)
            if (std::memcmp(held->channels, channels, sizeof(held->channels)) == 0)
                return reinterpret_cast<VertexDeclaration*>(held);
        GLDeclaration* declaration = NewLabelled<GLDeclaration>(LabelGraphicsDevice);
        std::memcpy(declaration->channels, channels, sizeof(declaration->channels));
        declarations.PushBack(declaration);
        return reinterpret_cast<VertexDeclaration*>(declaration);
    }

    // ---- Surfaces -----------------------------------------------------------------------
    uint32_t GetRenderSurfaceRecordSize(int32_t) override { return sizeof(GLSurface); }
    RenderSurface* AllocateRenderSurfaceRecord(int32_t kind) override { return AllocSurfaceRecord(kind); }
    void FreeRenderSurfaceRecord(RenderSurface* record) override { FreeSurfaceRecord(record); }
    bool CreateSurface(RenderSurface* record, GLenum format)
    {
        auto* surface = static_cast<GLSurface*>(record);
        if (surface == nullptr || surface->width <= 0 || surface->height <= 0)
            return false;
        glCreateRenderbuffers(1, &surface->renderbuffer);
        glNamedRenderbufferStorageMultisample(surface->renderbuffer, surface->sampleCount > 1 ? surface->sampleCount : 0,
                                              format, surface->width, surface->height);
        return glGetError() == GL_NO_ERROR;
    }
    bool CreateColorSurfaceResource(RenderSurface* record, intptr_t) override { return CreateSurface(record, GL_RGBA8); }
    bool CreateDepthSurfaceResource(RenderSurface* record, intptr_t) override
    {
        return CreateSurface(record, GL_DEPTH24_STENCIL8);
    }
    void DestroySurfaceResource(RenderSurface* record) override
    {
        auto* surface = static_cast<GLSurface*>(record);
        if (surface != nullptr && surface->renderbuffer != 0) {
            glDeleteRenderbuffers(1, &surface->renderbuffer);
            surface->renderbuffer = 0;
        }
    }
    void CopyRenderSurfaceRecord(RenderSurface* destination, const RenderSurface* source) override
    {
        CopySurfaceRecord(destination, source);
    }
    void ReleaseRenderSurfaceRecord(RenderSurface*, uint32_t) override {}


    // ---- Textures -----------------------------------------------------------------------
    // Engine ids map to GL names in the texture twin of DeviceResourceIdMap; the device also
    // lists the ids it made (or attached) so that it deletes exactly those when it goes.
    void FillTextureCapabilities(GraphicsCaps& caps)
    {
        caps.npotLevel = 2;
        caps.compressedTexturesNeedPowerOfTwo = 0;
        caps.supportsHalfFiltering = 1;
        caps.supportsFloatFiltering = 1;
        GLint count = 0;
        glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        DynamicArray<GLint> compressed(LabelTempThread);
        if (count > 0 && compressed.Resize(uint32_t(count)))
            glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, compressed.Data());
        for (int32_t code = 0; code < GraphicsCapsTextureFormatCount; ++code) {
            const GLTextureFormat gl = GLTextureFormatFor(code);
            bool supported = gl.internalFormat != 0 && TextureFormat::IsValid(code);
            if (supported && gl.format == 0) {
                // A compressed format counts only when the driver reports it.
                supported = false;
                for (const GLint reported : compressed)
                    supported = supported || uint32_t(reported) == gl.internalFormat;
            }
            caps.supportsTextureFormat[code] = supported ? 1 : 0;
        }
        GLfloat maximum = 1.0f;
        glGetFloatv(MaxTextureMaxAnisotropy, &maximum);
        maxAnisotropy = glGetError() == GL_NO_ERROR ? maximum : 1.0f;
    }

    GLuint FindTexture(uint32_t textureId) const
    {
        uint32_t name = 0;
        const DeviceResourceIdMap* map = GetTextureIdMap();
        return map != nullptr && map->Find(textureId, name) ? GLuint(name) : 0;
    }
    void ForgetTexture(uint32_t textureId)
    {
        for (uint32_t index = 0; index < ownTextures.Size(); ++index) {
            if (ownTextures[index].textureId != textureId)
                continue;
            if (ownTextures[index].external == 0)
                glDeleteTextures(1, &ownTextures[index].name);
            ownTextures[index] = ownTextures[ownTextures.Size() - 1];
            ownTextures.Resize(ownTextures.Size() - 1);
            break;
        }
        if (DeviceResourceIdMap* map = GetTextureIdMap())
            map->Erase(textureId);
    }
    void DeleteAllTextures()
    {
        while (!ownTextures.Empty())
            ForgetTexture(ownTextures[ownTextures.Size() - 1].textureId);
        ownTextures.ClearAndFree();
    }
    void KeepTexture(uint32_t textureId, GLuint name, bool external)
    {
        DeviceResourceIdMap* map = GetTextureIdMap();
        if (map == nullptr || !map->Set(textureId, name)) {
            if (!external)
                glDeleteTextures(1, &name);
            return;
        }
        ownTextures.PushBack(GLTextureEntry{textureId, name, uint8_t(external ? 1 : 0)});
    }

    // Levels are uploaded while the data holds them; a texture whose first level does not fit
    // its data gets no storage.
    void UploadTexture(uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize, int32_t width,
                       int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t sRGB) override
    {
        const GLTextureFormat gl = GLTextureFormatFor(format);
        if (dimension != 2) {
            ReportOnce(FormatString("The OpenGL device uploads 2D textures only, not dimension %d", dimension).c_str(),
                       ReportMode::Error, 0);
            return;
        }
        if (!GetGraphicsCaps().SupportsTextureFormat(format) || gl.internalFormat == 0) {
            ReportOnce(FormatString("The OpenGL device cannot take textures of format %d", format).c_str(),
                       ReportMode::Error, 0);
            ForgetTexture(textureId);
            return;
        }
        if (data == nullptr || width < 1 || height < 1)
            return;
        ForgetTexture(textureId);
        const auto* bytes = static_cast<const uint8_t*>(data);
        int32_t levels = 0;
        uint64_t used = 0;
        for (int32_t level = 0; level < std::max(mipCount, 1); ++level) {
            const uint64_t size = TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
            if (used + size > dataSize)
                break;
            used += size;
            ++levels;
        }
        if (levels == 0)
            return;
        const GLenum internal = sRGB != 0 && gl.sRGBInternalFormat != 0 ? gl.sRGBInternalFormat : gl.internalFormat;
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        glTextureStorage2D(name, levels, internal, width, height);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        uint64_t offset = 0;
        for (int32_t level = 0; level < levels; ++level) {
            const int32_t levelWidth = std::max(width >> level, 1);
            const int32_t levelHeight = std::max(height >> level, 1);
            const uint64_t size = TextureFormat::MipLevelSizeInBytes64(width, height, format, level);
            if (gl.format == 0)
                glCompressedTextureSubImage2D(name, level, 0, 0, levelWidth, levelHeight, internal, GLsizei(size),
                                              bytes + offset);
            else
                glTextureSubImage2D(name, level, 0, 0, levelWidth, levelHeight, gl.format, gl.type, bytes + offset);
            offset += size;
        }
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
        KeepTexture(textureId, name, false);
    }

    void SetTextureParams(uint32_t textureId, int32_t, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel,
                          float mipBias, bool hasMips, int32_t, int32_t) override
    {
        const GLuint name = FindTexture(textureId);
        if (name == 0)
            return;
        GLint minFilter = GL_NEAREST;
        GLint magFilter = GL_NEAREST;
        if (filterMode == 0) {
            minFilter = hasMips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        } else {
            magFilter = GL_LINEAR;
            minFilter = !hasMips ? GL_LINEAR : filterMode == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
        }
        const GLint wrap = wrapMode == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, minFilter);
        glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, magFilter);
        glTextureParameteri(name, GL_TEXTURE_WRAP_S, wrap);
        glTextureParameteri(name, GL_TEXTURE_WRAP_T, wrap);
        glTextureParameterf(name, GL_TEXTURE_LOD_BIAS, mipBias);
        if (maxAnisotropy > 1.0f)
            glTextureParameterf(name, TextureMaxAnisotropy,
                                std::clamp(float(anisoLevel), 1.0f, maxAnisotropy));
    }

    // Binding i of the section goes to texture unit i; an id without storage binds nothing.
    void BindTextures(int32_t, int32_t, int32_t textureCount, const DeviceTextureBinding* bindings) override
    {
        for (int32_t index = 0; index < textureCount && bindings != nullptr; ++index)
            glBindTextureUnit(GLuint(index), FindTexture(bindings[index].textureId));
    }

    void DeleteTexture(uint32_t textureId) override { ForgetTexture(textureId); }
    void FreeTextureId(uint32_t textureId) override { ForgetTexture(textureId); }
    void SetTextureName(uint32_t textureId, const char* name) override
    {
        const GLuint texture = FindTexture(textureId);
        if (texture != 0 && name != nullptr)
            glObjectLabel(GL_TEXTURE, texture, -1, name);
    }

    // Only the name of a live 2D texture object of this context is accepted: the value may come
    // from a script.
    void AttachNativeTexture(uint32_t textureId, uintptr_t nativeTexture, int32_t) override
    {
        const GLuint name = GLuint(nativeTexture);
        GLint target = 0;
        if (nativeTexture != 0 && nativeTexture <= UINT32_MAX && glIsTexture(name) == GL_TRUE)
            glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &target);
        glGetError();
        if (target != GL_TEXTURE_2D) {
            ReportAt(FormatString("The value %llu is not a 2D texture of this OpenGL context and is not bound",
                                  static_cast<unsigned long long>(nativeTexture))
                         .c_str(),
                     ReportMode::Error);
            return;
        }
        ForgetTexture(textureId);
        KeepTexture(textureId, name, true);
    }
    void DetachNativeTexture(uint32_t textureId) override
    {
        for (const GLTextureEntry& entry : ownTextures) {
            if (entry.textureId == textureId && entry.external != 0) {
                ForgetTexture(textureId);
                return;
            }
        }
    }
    void* GetNativeTexture(uint32_t textureId) override
    {
        return reinterpret_cast<void*>(uintptr_t(FindTexture(textureId)));
    }

    // ---- Programs -----------------------------------------------------------------------
    void DestroyGpuProgram(GpuProgram* program) override
    {
        auto* gl = reinterpret_cast<GLProgram*>(program);
        if (gl == nullptr)
            return;
        if (appliedProgram == gl)
            appliedProgram = nullptr;
        glDeleteProgram(gl->name);
        DeleteLabelled(gl, LabelNewDelete);
    }
    // first: the program (null goes back to the built-in one); second: its parameter table.
    void ApplyShaderParameters(const void* first, const void* second, const void*) override
    {
        appliedProgram = reinterpret_cast<GLProgram*>(const_cast<void*>(first));
        appliedParameters = static_cast<const ShaderProgramParameters*>(second);
    }
    // Sets the applied program's global values from a value buffer of word bytes (each record's
    // index is its uniform location), then binds its texture section (operation 52).
    void ApplyShaderParameterBuffer(const void* valueBuffer, uint32_t word, void*) override
    {
        if (appliedProgram == nullptr || appliedParameters == nullptr || valueBuffer == nullptr)
            return;
        const auto* bytes = static_cast<const uint8_t*>(valueBuffer);
        const ShaderValueList& list = appliedParameters->GetGlobals();
        uint32_t at = 0;
        const auto readWord = [&](uint32_t& out) {
            if (word < 4 || at > word - 4)
                return false;
            std::memcpy(&out, bytes + at, 4);
            at += 4;
            return true;
        };
        uint32_t header = 0;
        while (readWord(header) && header != ValueListEnd) {
            const uint32_t position = header & 0xFFFFu;
            const uint32_t count = header >> 16;
            if (position >= list.values.Size())
                return;
            const int32_t group = position < list.groupCounts[0] ? 0 : position < list.groupCounts[0] + list.groupCounts[1] ? 1 : 2;
            static constexpr uint32_t GroupBytes[3] = {4, 16, 64};
            const uint64_t size = uint64_t(count) * GroupBytes[group];
            if (size > word - at)
                return;
            const ShaderValueParameter& record = list.values[position];
            float values[16 * 4];
            const uint32_t used = std::min<uint32_t>(count, 4);
            std::memcpy(values, bytes + at, size_t(used) * GroupBytes[group]);
            if (group == 0)
                glProgramUniform1fv(appliedProgram->name, record.index, GLsizei(used), values);
            else if (group == 1)
                glProgramUniform4fv(appliedProgram->name, record.index, GLsizei(used), values);
            else
                glProgramUniformMatrix4fv(appliedProgram->name, record.index, GLsizei(used), GL_FALSE, values);
            at += static_cast<uint32_t>(size);
        }
        // The texture section follows the constant buffers' lists, which this device does not
        // fill yet: only a program without constant buffers binds its textures here.
        if (header != ValueListEnd || appliedParameters->ConstantBufferCount() != 0)
            return;
        ApplyTextureSection(bytes + at, bytes + word, *this, 0);
    }

    // ---- Dynamic geometry ---------------------------------------------------------------
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NewLabelled<GLGeometryBuffer>(LabelGraphicsDevice, *this);
    }

    void DrawChunkRanges(const DynamicGeometryChunkRecord& record, VertexDeclaration* declaration,
                         const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride)
    {
        const auto* layout = reinterpret_cast<const GLDeclaration*>(declaration);
        if (layout == nullptr || record.vertexMemory == nullptr || stride == 0)
            return;
        const uint64_t vertexBytes = uint64_t(record.stride) * record.vertexCount;
        glNamedBufferData(streamVertices, GLsizeiptr(vertexBytes), record.vertexMemory, GL_STREAM_DRAW);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, streamVertices);
        for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
            const ChannelInfo& info = layout->channels[channel];
            if (info.dimension == 0) {
                glDisableVertexAttribArray(GLuint(channel));
                continue;
            }
            const bool bytes = info.format == VertexChannelFormat::UNorm8;
            glEnableVertexAttribArray(GLuint(channel));
            glVertexAttribPointer(GLuint(channel), info.dimension, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  bytes ? GL_TRUE : GL_FALSE, GLsizei(stride),
                                  reinterpret_cast<const void*>(uintptr_t(info.offset)));
        }
        // Channels the layout lacks read as white colour and zero elsewhere.
        glVertexAttrib4f(VertexChannel::Color, 1, 1, 1, 1);
        if (record.hasIndices != 0 && record.indexMemory != nullptr) {
            glNamedBufferData(streamIndices, GLsizeiptr(uint64_t(record.indexCount) * 2), record.indexMemory,
                              GL_STREAM_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices);
        }
        if (appliedProgram != nullptr) {
            glUseProgram(appliedProgram->name);
        } else {
            glUseProgram(builtinProgram);
            Matrix4x4f worldViewProjection;
            Matrix4x4f::Multiply(GetDeviceProjectionMatrix(), GetWorldViewMatrix(), worldViewProjection);
            glUniformMatrix4fv(0, 1, GL_FALSE, worldViewProjection.data);
        }
        for (int32_t index = 0; index < rangeCount; ++index) {
            const GeometryDrawRange& range = ranges[index];
            const GLenum mode = TopologyMode(range.topology);
            if (record.hasIndices != 0) {
                if (uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * 2 > uint64_t(record.indexCount) * 2)
                    continue;
                glDrawElementsBaseVertex(mode, GLsizei(range.indexCount), GL_UNSIGNED_SHORT,
                                         reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)),
                                         GLint(range.baseVertex));
            } else {
                if (uint64_t(range.firstVertex) + range.vertexCount > record.vertexCount)
                    continue;
                glDrawArrays(mode, GLint(range.firstVertex), GLsizei(range.vertexCount));
            }
        }
    }

private:
    struct GLTextureEntry {
        uint32_t textureId;
        GLuint name;
        uint8_t external;  // attached, not made here: never deleted by the device
    };
    DynamicArray<GLTextureEntry> ownTextures{LabelGraphicsDevice};
    float maxAnisotropy = 1.0f;
    EglContext* context;
    GLuint vertexArray = 0;
    GLuint streamVertices = 0;
    GLuint streamIndices = 0;
    GLuint builtinProgram = 0;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    RenderSurface backColor;
    RenderSurface backDepth;
    RectInt viewport;
    RectInt scissor;
    bool scissorOn = false;
    int32_t stencilReference = 0;
    DynamicArray<GLDeclaration*> declarations{LabelGraphicsDevice};
    DynamicArray<GLState> states{LabelGraphicsDevice};
    GLProgram* appliedProgram = nullptr;
    const ShaderProgramParameters* appliedParameters = nullptr;
};

void GLGeometryBuffer::DrawRanges(const DynamicGeometryChunk&, const DynamicGeometryChunkRecord& record, uint32_t,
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
    return NewLabelled<GLGraphicsDevice>(LabelGraphicsDevice, type, context);
}

GraphicsBackend OpenGLGraphicsBackend() { return GraphicsBackend{&CreateOpenGLGraphicsDevice, nullptr}; }

const char* GetOpenGLContextFailure() { return contextFailure; }

void ResizeOpenGLBackBuffer(GraphicsDevice* device, int32_t width, int32_t height)
{
    if (auto* gl = dynamic_cast<GLGraphicsDevice*>(device))
        gl->Resize(width, height);
}
