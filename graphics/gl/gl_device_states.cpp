#include "graphics/gl/gl_device_states.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

#include "graphics/gl/gl_graphics_device.h"
#include "math/color.h"

DeviceStateHandle GLDeviceStates::Add(int32_t kind, const BlendStateDescriptor* blend,
                                      const DepthStateDescriptor* depth)
{
    State state{states.Size() + 1, kind, blend != nullptr ? *blend : BlendStateDescriptor{},
                depth != nullptr ? *depth : DepthStateDescriptor{}};
    return states.PushBack(state) ? state.handle : 0;
}

const GLDeviceStates::State* GLDeviceStates::Find(DeviceStateHandle handle, int32_t kind) const
{
    if (handle == 0 || handle > states.Size() || states[handle - 1].kind != kind)
        return nullptr;
    return &states[handle - 1];
}

DeviceStateHandle GLDeviceStates::CreateBlend(const BlendStateDescriptor* descriptor)
{
    return Add(0, descriptor, nullptr);
}

DeviceStateHandle GLDeviceStates::CreateDepth(const DepthStateDescriptor* descriptor)
{
    return Add(1, nullptr, descriptor);
}

DeviceStateHandle GLDeviceStates::CreateStencil() { return Add(2, nullptr, nullptr); }

DeviceStateHandle GLDeviceStates::CreateRaster() { return Add(3, nullptr, nullptr); }

void GLDeviceStates::SetBlend(DeviceStateHandle handle) const
{
    if (const State* state = Find(handle, 0)) {
        const uint8_t mask = state->blend.targets[0].writeMask;
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
}

void GLDeviceStates::SetDepth(DeviceStateHandle handle) const
{
    if (const State* state = Find(handle, 1)) {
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

void GLDeviceStates::Clear(uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil)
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

void GLDeviceStates::SetViewport(const RectInt& rect)
{
    viewport = rect;
    glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GLDeviceStates::SetScissorRect(const RectInt& rect)
{
    scissor = rect;
    scissorOn = true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GLDeviceStates::DisableScissor()
{
    scissorOn = false;
    glDisable(GL_SCISSOR_TEST);
}
