#include "graphics/gl/gl_device_programs.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_device.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"

// A program object of the shared back end.
struct GLProgram {
    int32_t programType = 0;
    GLuint name = 0;
};

namespace {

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

}  // namespace

GpuProgram* MakeOpenGLProgram(int32_t programType, const void* blob, uint32_t blobSize)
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

GLDevicePrograms::GLDevicePrograms()
    : builtinProgram(BuildProgram(BuiltinVertexShader, -1, BuiltinFragmentShader, -1, "The built-in program"))
{
}

GLDevicePrograms::~GLDevicePrograms() { glDeleteProgram(builtinProgram); }

void GLDevicePrograms::Destroy(GpuProgram* program)
{
    auto* gl = reinterpret_cast<GLProgram*>(program);
    if (gl == nullptr)
        return;
    if (applied == gl)
        applied = nullptr;
    glDeleteProgram(gl->name);
    DeleteLabelled(gl, LabelNewDelete);
}

void GLDevicePrograms::Apply(const void* program, const void* parameters)
{
    applied = reinterpret_cast<GLProgram*>(const_cast<void*>(program));
    appliedParameters = static_cast<const ShaderProgramParameters*>(parameters);
}

void GLDevicePrograms::ApplyParameterBuffer(const void* valueBuffer, uint32_t byteCount, GraphicsDevice& device)
{
    if (applied == nullptr || appliedParameters == nullptr || valueBuffer == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(valueBuffer);
    const ShaderValueList& list = appliedParameters->GetGlobals();
    uint32_t at = 0;
    const auto readWord = [&](uint32_t& out) {
        if (byteCount < 4 || at > byteCount - 4)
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
        if (size > byteCount - at)
            return;
        const ShaderValueParameter& record = list.values[position];
        float values[16 * 4];
        const uint32_t used = std::min<uint32_t>(count, 4);
        std::memcpy(values, bytes + at, size_t(used) * GroupBytes[group]);
        if (group == 0)
            glProgramUniform1fv(applied->name, record.index, GLsizei(used), values);
        else if (group == 1)
            glProgramUniform4fv(applied->name, record.index, GLsizei(used), values);
        else
            glProgramUniformMatrix4fv(applied->name, record.index, GLsizei(used), GL_FALSE, values);
        at += static_cast<uint32_t>(size);
    }
    // The texture section follows the constant buffers' lists, which this device does not
    // fill yet: only a program without constant buffers binds its textures here.
    if (header != ValueListEnd || appliedParameters->ConstantBufferCount() != 0)
        return;
    ApplyTextureSection(bytes + at, bytes + byteCount, device, 0);
}

void GLDevicePrograms::UseForDraw(const Matrix4x4f& worldViewProjection)
{
    if (applied != nullptr) {
        glUseProgram(applied->name);
        return;
    }
    glUseProgram(builtinProgram);
    glUniformMatrix4fv(0, 1, GL_FALSE, worldViewProjection.data);
}
