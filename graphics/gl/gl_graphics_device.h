#pragma once
// The OpenGL 4.5 core device: the shared back end of device types 8, 11 and 17, over an EGL
// surfaceless context (platform/gl/). It draws into a framebuffer object that stands for the back
// buffer, and its dynamic geometry buffer sends each chunk to the GPU when it is drawn.
//
// Programs: type 2 programs are compiled from GLSL 4.50 text. A program blob is the vertex stage's
// text, a zero byte, then the fragment stage's text; a blob that is empty, cut short or fails to
// compile or link gives one report with the driver's log and no object. While no program is
// applied the device draws with a small built-in program (the device's world, view and
// projection; vertex colour). ApplyShaderParameters (57) takes {program, its parameter table};
// ApplyShaderParameterBuffer (228) then sets the program's values from a value buffer.
//
// Textures: operation 53 makes a GL texture object per engine id (kept in the texture twin of
// DeviceResourceIdMap) in the format of one table (gl_texture_formats.h); SetTextureParams (229)
// sets its sampler state; BindTextures (52) binds value-buffer bindings to units 0, 1, ...;
// DeleteTexture (120) and FreeTextureId (113) delete the object. A native texture is accepted
// only as the name of a live 2D texture of this context.
//
// Compute: kernels are GLSL 4.50 compute text, compute buffers GL buffer objects, constant
// buffers std140 uniform blocks (gl_device_compute.h); a dispatch ends with a memory barrier.
//
// Stereo: the eye mask, per-eye rendering and the eyes' viewports are kept (gl_device_stereo.h);
// while per-eye rendering selects one eye, draws take that eye's stereo matrices and viewport,
// as the recording device's log of the same calls says they should.
//
// The device hands each operation to the helper of its concern, each a member it owns:
// textures (gl_device_textures.h), programs (gl_device_programs.h), fixed-function states
// (gl_device_states.h), stereo eyes (gl_device_stereo.h), buffers and declarations
// (gl_device_buffers.h), surfaces with the back buffer (gl_device_surfaces.h) and compute
// (gl_device_compute.h).
//
// Process-wide state: the creation path, not the device's constructor, fills the capability
// record from the new context and publishes the program maker of the shared program type, and
// only while no other OpenGL device lives; the last OpenGL device to go takes the maker back.
// So a second device overwrites neither the first one's record nor its maker.
//
// Every operation the device does not implement reports through ReportUnsupported. The device
// belongs to the thread that made it; its context is current there.

#include <cstdint>

#include "graphics/graphics_backends.h"

class GraphicsDevice;

// The shared back end's entry: a device of the type, or null (reported) without a context, so
// creation falls back.
GraphicsDevice* CreateOpenGLGraphicsDevice(GraphicsDeviceType type, uint32_t flags);
// The back end's table entry.
GraphicsBackend OpenGLGraphicsBackend();

// The text of the step that failed in the last context creation on this thread ("" when none).
const char* GetOpenGLContextFailure();

// The back buffer's size; the device starts at 640 x 480.
void ResizeOpenGLBackBuffer(GraphicsDevice* device, int32_t width, int32_t height);

// Clear flags.
namespace ClearFlag {
constexpr uint32_t Color = 1;
constexpr uint32_t Depth = 2;
constexpr uint32_t Stencil = 4;
}  // namespace ClearFlag

// The program type the device compiles from GLSL text.
constexpr int32_t OpenGLProgramType = 2;
