#include "graphics/gl/gl_device_surfaces.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "core/memory/memory_manager.h"

namespace {

// A render surface: the head, then its renderbuffer.
struct GLSurface : RenderSurface {
    GLuint renderbuffer = 0;
};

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

}  // namespace

GLDeviceSurfaces::GLDeviceSurfaces(int32_t width, int32_t height)
{
    backColor.kind = RenderSurfaceKind::Color;
    backDepth.kind = RenderSurfaceKind::Depth;
    backColor.deviceOwned = 1;
    backDepth.deviceOwned = 1;
    Resize(width, height);
}

GLDeviceSurfaces::~GLDeviceSurfaces()
{
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
}

RectInt GLDeviceSurfaces::Resize(int32_t width, int32_t height)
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
    return RectInt{0, 0, width, height};
}

void GLDeviceSurfaces::BindBackBuffer() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

uint32_t GLDeviceSurfaces::RecordSize() { return sizeof(GLSurface); }

bool GLDeviceSurfaces::CreateColor(RenderSurface* record) { return CreateSurface(record, GL_RGBA8); }

bool GLDeviceSurfaces::CreateDepth(RenderSurface* record) { return CreateSurface(record, GL_DEPTH24_STENCIL8); }

void GLDeviceSurfaces::Destroy(RenderSurface* record)
{
    auto* surface = static_cast<GLSurface*>(record);
    if (surface != nullptr && surface->renderbuffer != 0) {
        glDeleteRenderbuffers(1, &surface->renderbuffer);
        surface->renderbuffer = 0;
    }
}

bool GLDeviceSurfaces::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) const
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
