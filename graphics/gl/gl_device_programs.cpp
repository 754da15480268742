/*
 * Builds OpenGL programs from two-stage GLSL blobs and feeds them the engine's packed parameter
 * values at draw time. A blob becomes a program object only after its linked interface has been
 * checked against the reflection, when one is given, since uploads later trust the reflected
 * locations, bindings and units. Apply merely records the program and its parameters;
 * ApplyParameterBuffer, ApplyPropertySheet and UseForDraw all work on that recorded pair, so Apply
 * has to come first. Sheet values and built-in values are first written into the same buffer
 * layout and then take the one upload path. With no usable program recorded, UseForDraw falls back
 * to a small built-in program.
 */
#include "graphics/gl/gl_device_programs.h"

// Has to be defined ahead of glcorearb.h, which declares the GL entry points as callable functions
// only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/gpu_program.h"
#include "graphics/graphics_device.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/shader_value_lookup.h"

// A program object of the shared back end.
struct GLProgram : GpuProgram {
    // 0 when the texts did not build or the reflection check failed; IsValid is then false and
    // Apply drops the program.
    GLuint name = 0;
};

namespace {

// The matrix is pinned to location 0 because UseForDraw writes it there without looking it up by
// name.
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
    // A negative length tells GL that the text ends at its NUL, which is how the built-in shaders
    // are passed; blob texts pass their exact byte counts.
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
            // Both slots are deleted whichever stage failed: if the vertex stage fails, the second
            // slot still holds 0, which glDeleteShader ignores.
            glDeleteShader(shaders[0]);
            glDeleteShader(shaders[1]);
            return 0;
        }
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    // The shaders are still attached, so GL only flags them here and frees them along with the
    // program.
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

// What a linked program has for the engine's values to go to.
struct LinkedInterface {
    // Each default-block uniform as {first location, element count}.
    std::vector<std::pair<GLint, GLint>> uniforms;
    // The binding points of the active uniform blocks, as the linked program reports them.
    std::vector<GLint> blockBindings;
    // The unit each active sampler element reads from, queried right after linking, so it reflects
    // the binding given in the shader text.
    std::vector<GLint> samplerUnits;

    // Array elements take consecutive locations, so a uniform at location 5 with 3 elements
    // answers for 5, 6 and 7 but not 8.
    bool HasLocation(int32_t location) const
    {
        for (const auto& [first, count] : uniforms)
            if (location >= first && location < first + count)
                return true;
        return false;
    }
    static bool Holds(const std::vector<GLint>& list, int32_t value)
    {
        return std::find(list.begin(), list.end(), GLint(value)) != list.end();
    }
};

// Decides which uniforms contribute texture units. A type absent from this list adds none, so a
// reflected texture using it would be reported as having no sampler; extend the list when a new
// sampler kind is supported.
bool IsSamplerType(GLint type)
{
    switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_SHADOW: case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: case GL_SAMPLER_2D_MULTISAMPLE:
        return true;
    default:
        return false;
    }
}

// Queries the program through the interface API rather than by name, so the result depends only on
// what survived linking: uniforms the linker removed as unused are not listed.
LinkedInterface ReadLinkedInterface(GLuint program)
{
    LinkedInterface linked;
    GLint uniformCount = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint index = 0; index < uniformCount; ++index) {
        const GLenum properties[4] = {GL_LOCATION, GL_BLOCK_INDEX, GL_TYPE, GL_ARRAY_SIZE};
        // The starting values stand for no location, no block, no type and one element, in the
        // order of the properties asked for.
        GLint values[4] = {-1, -1, 0, 1};
        glGetProgramResourceiv(program, GL_UNIFORM, GLuint(index), 4, properties, 4, nullptr, values);
        // Members of uniform blocks have a block index and no location of their own; they are
        // covered by their block's binding. Other uniforms without a location cannot be set
        // through one either.
        if (values[1] != -1 || values[0] < 0)
            continue;
        linked.uniforms.emplace_back(values[0], std::max(values[3], 1));
        if (IsSamplerType(values[2])) {
            for (GLint element = 0; element < std::max(values[3], 1); ++element) {
                GLint unit = -1;
                glGetUniformiv(program, values[0] + element, &unit);
                linked.samplerUnits.push_back(unit);
            }
        }
    }
    GLint blockCount = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
    for (GLint index = 0; index < blockCount; ++index) {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = -1;
        glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(index), 1, &property, 1, nullptr, &binding);
        linked.blockBindings.push_back(binding);
    }
    return linked;
}

// The first reflected place the linked program lacks, described; empty when it has them all.
std::string FindMissingReflection(GLuint program, const ShaderProgramParameters& reflection)
{
    const LinkedInterface linked = ReadLinkedInterface(program);
    char text[160];
    // The index of a value means a uniform location here, a byte offset inside a constant buffer's
    // list, and a texture unit for a texture parameter. Only the block's binding is checked for
    // constant buffers, not the offsets of their values.
    for (const ShaderValueParameter& value : reflection.GetGlobals().values) {
        if (!linked.HasLocation(value.index)) {
            std::snprintf(text, sizeof(text), "no uniform at location %d for \"%s\"", value.index,
                          ShaderPropertyIDToName(value.propertyId));
            return text;
        }
    }
    for (uint32_t index = 0; index < reflection.ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& buffer = reflection.GetConstantBuffer(index);
        // A negative bind point means the buffer is not bound, so the program need not have a
        // block for it.
        if (buffer.bindPoint >= 0 && !LinkedInterface::Holds(linked.blockBindings, buffer.bindPoint)) {
            std::snprintf(text, sizeof(text), "no uniform block at binding %d for \"%s\"", buffer.bindPoint,
                          ShaderPropertyIDToName(buffer.propertyId));
            return text;
        }
    }
    for (const ShaderTextureParameter& texture : reflection.GetTextures()) {
        if (!LinkedInterface::Holds(linked.samplerUnits, texture.index)) {
            std::snprintf(text, sizeof(text), "no sampler at unit %d for \"%s\"", texture.index,
                          ShaderPropertyIDToName(texture.propertyId));
            return text;
        }
    }
    return std::string();
}

}  // namespace

// The blob is the vertex text, a NUL, then the fragment text with an optional closing NUL. Null
// comes back only for a malformed blob; a build failure returns an object that is not valid. The
// caller releases the object through Destroy.
GpuProgram* MakeOpenGLProgram(int32_t programType, const void* blob, uint32_t blobSize, GpuProgramCreation* result)
{
    const auto* text = static_cast<const char*>(blob);
    const char* split = text != nullptr ? static_cast<const char*>(std::memchr(text, '\0', blobSize)) : nullptr;
    // A separator must exist and at least one byte must follow it: "ab" plus NUL, 3 bytes, is
    // refused because the fragment would begin at the end. The size limit keeps both lengths
    // within GLint.
    if (programType != OpenGLProgramType || text == nullptr || blobSize == 0 || split == nullptr ||
        split + 1 >= text + blobSize || blobSize > uint32_t(INT32_MAX)) {
        ReportAt("GPU program blob: empty, cut short or of a type this device does not compile", ReportMode::Error);
        return nullptr;
    }
    const GLint vertexLength = static_cast<GLint>(split - text);
    const char* fragment = split + 1;
    const char* fragmentEnd = static_cast<const char*>(std::memchr(fragment, '\0', size_t(text + blobSize - fragment)));
    // For "ab", NUL, "cd", NUL the vertex length is 2, the fragment starts at byte 3 and its
    // length is 2. Without the last NUL the blob's end gives the same length.
    const GLint fragmentLength = static_cast<GLint>((fragmentEnd != nullptr ? fragmentEnd : text + blobSize) - fragment);
    GLuint name = BuildProgram(text, vertexLength, fragment, fragmentLength, "GPU program blob");
    if (name != 0 && result != nullptr && result->reflection != nullptr) {
        const std::string missing = FindMissingReflection(name, *result->reflection);
        if (!missing.empty()) {
            char message[256];
            std::snprintf(message, sizeof(message), "GPU program blob of \"%s\": the linked program has %s",
                          result->name.c_str(), missing.c_str());
            ReportAt(message, ReportMode::Error);
            glDeleteProgram(name);
            name = 0;
        }
    }
    // Texts that do not build still give an object, an invalid one, so the variant is marked
    // failed instead of being built again at every bind.
    GLProgram* program = NewLabelled<GLProgram>(LabelNewDelete);
    program->programType = programType;
    program->name = name;
    program->valid = name != 0 ? 1 : 0;
    return program;
}

// Compiles at construction, so a GL context must already be current. If the build fails, the name
// is 0 and the failure has been reported.
GLDevicePrograms::GLDevicePrograms()
    : builtinProgram(BuildProgram(BuiltinVertexShader, -1, BuiltinFragmentShader, -1, "The built-in program"))
{
}

GLDevicePrograms::~GLDevicePrograms()
{
    glDeleteProgram(builtinProgram);
    for (GLuint buffer : uniformBuffers)
        if (buffer != 0)
            glDeleteBuffers(1, &buffer);
}

void GLDevicePrograms::Destroy(GpuProgram* program)
{
    auto* gl = static_cast<GLProgram*>(program);
    if (gl == nullptr)
        return;
    // Forgetting the applied program first keeps later uploads and draws from reading a freed
    // object.
    if (applied == gl)
        applied = nullptr;
    if (gl->name != 0)
        glDeleteProgram(gl->name);
    // The label has to match the one the object was allocated with in MakeOpenGLProgram.
    DeleteLabelled(gl, LabelNewDelete);
}

void GLDevicePrograms::SetName(GpuProgram* program, const char* name)
{
    const auto* gl = static_cast<GLProgram*>(program);
    if (gl != nullptr && gl->name != 0 && name != nullptr)
        glObjectLabel(GL_PROGRAM, gl->name, -1, name);
}

// Makes no GL call; the program is bound in UseForDraw. The pointer must come from a GpuProgram,
// because the cast back from void has no way to check it. An invalid program is treated like none,
// which selects the built-in one.
void GLDevicePrograms::Apply(const void* program, const void* parameters)
{
    applied = static_cast<GLProgram*>(static_cast<GpuProgram*>(const_cast<void*>(program)));
    if (applied != nullptr && !applied->IsValid())
        applied = nullptr;
    appliedParameters = static_cast<const ShaderProgramParameters*>(parameters);
}

namespace {

// A read position in a value buffer that never passes its end.
struct ValueReader {
    const uint8_t* bytes;
    uint32_t byteCount;
    uint32_t at = 0;

    bool Word(uint32_t& out)
    {
        // Testing for fewer than 4 bytes first keeps the subtraction from wrapping. The word is
        // copied out because the position need not be aligned.
        if (byteCount < 4 || at > byteCount - 4)
            return false;
        std::memcpy(&out, bytes + at, 4);
        at += 4;
        return true;
    }
};

// Bytes per packed element for each group: a float, a four-float vector and a 4x4 matrix.
constexpr uint32_t GroupBytes[3] = {4, 16, 64};

// A list stores its values sorted by group, so the position alone tells the group. With group
// counts 2 and 3, positions 0 and 1 are floats, 2 to 4 vectors and everything from 5 on matrices.
int32_t GroupOf(const ShaderValueList& list, uint32_t position)
{
    return position < list.groupCounts[0] ? 0 : position < list.groupCounts[0] + list.groupCounts[1] ? 1 : 2;
}

// Walks one value list, handing each record with its elements to visit(record, group, count,
// data); false when the list does not hold together.
template <class Visit>
bool WalkValueList(ValueReader& reader, const ShaderValueList& list, Visit&& visit)
{
    uint32_t header = 0;
    while (reader.Word(header)) {
        if (header == ValueListEnd)
            return true;
        // The low half of the header is the value's position in the list, the high half its
        // element count. For example, 0x00020003 is position 3 with 2 elements, which takes 32
        // bytes if that position is a vector.
        const uint32_t position = header & 0xFFFFu;
        const uint32_t count = header >> 16;
        if (position >= list.values.Size())
            return false;
        const int32_t group = GroupOf(list, position);
        const uint64_t size = uint64_t(count) * GroupBytes[group];
        // The reader's position stays within the byte count, so the difference cannot wrap, and
        // the 64-bit size cannot overflow.
        if (size > reader.byteCount - reader.at)
            return false;
        visit(list.values[position], group, count, reader.bytes + reader.at);
        reader.at += static_cast<uint32_t>(size);
    }
    // The words ran out before the end marker, so the position of whatever follows is unknown.
    return false;
}

// The texture units std140 blocks and samplers may name here.
constexpr uint32_t MaxBindingPoints = 32;

}  // namespace

// The buffer holds the globals, then one list per constant buffer, then the textures, with no
// offsets between sections. Each section must be read to its end to find the next, so a broken one
// stops the upload; what was already sent stays in effect.
void GLDevicePrograms::ApplyParameterBuffer(const void* valueBuffer, uint32_t byteCount, GraphicsDevice& device)
{
    if (applied == nullptr || appliedParameters == nullptr || valueBuffer == nullptr)
        return;
    ValueReader reader{static_cast<const uint8_t*>(valueBuffer), byteCount};
    const GLuint program = applied->name;
    const bool globalsRead = WalkValueList(reader, appliedParameters->GetGlobals(),
                                           [&](const ShaderValueParameter& record, int32_t group, uint32_t count,
                                               const uint8_t* data) {
                                               float values[16 * 4];
                                               // The local array holds four matrices, 256 bytes, so
                                               // at most four elements are sent; the walk still
                                               // steps over all of them. Uploads name the program
                                               // directly, so it need not be bound.
                                               const uint32_t used = std::min<uint32_t>(count, 4);
                                               std::memcpy(values, data, size_t(used) * GroupBytes[group]);
                                               if (group == 0)
                                                   glProgramUniform1fv(program, record.index, GLsizei(used), values);
                                               else if (group == 1)
                                                   glProgramUniform4fv(program, record.index, GLsizei(used), values);
                                               else
                                                   glProgramUniformMatrix4fv(program, record.index, GLsizei(used),
                                                                             GL_FALSE, values);
                                           });
    if (!globalsRead)
        return;

    // Constant buffers are std140 uniform blocks: each value sits at its index (a byte offset),
    // array elements 16 bytes apart (64 for matrices).
    for (uint32_t index = 0; index < appliedParameters->ConstantBufferCount(); ++index) {
        const ShaderConstantBuffer& buffer = appliedParameters->GetConstantBuffer(index);
        // A skipped buffer still occupies one word in the stream, the end marker, which must be
        // consumed to stay in step.
        if (buffer.mode == ConstantBufferModeSkip) {
            uint32_t end = 0;
            if (!reader.Word(end) || end != ValueListEnd)
                return;
            continue;
        }
        // A block keeps the bytes it was last given, so that a property sheet's values, which
        // write only what the sheet holds, leave the block's other values as the pass set them.
        const bool bound = buffer.bindPoint >= 0 && uint32_t(buffer.bindPoint) < MaxBindingPoints;
        // A block without a usable bind point is read into this scratch storage, because its list
        // must still be walked to reach the next one.
        std::vector<uint8_t> unbound;
        std::vector<uint8_t>& staging = bound ? blockBytes[buffer.bindPoint] : unbound;
        // Resizing keeps the bytes already there and zeroes only the added ones, so values never
        // written read as 0.
        staging.resize(size_t(std::max(buffer.size, 0)), 0);
        const bool read = WalkValueList(reader, buffer.list, [&](const ShaderValueParameter& record, int32_t group,
                                                                 uint32_t count, const uint8_t* data) {
            // Source elements are packed while std140 spaces them out: three floats at index 32
            // come from bytes 0, 4 and 8 and go to 32, 48 and 64.
            const uint64_t stride = group == 2 ? 64 : 16;
            for (uint32_t element = 0; element < count; ++element) {
                const uint64_t offset = uint64_t(uint32_t(record.index)) + element * stride;
                // Only the columns a vector really has are copied. A three-column one writes 12
                // bytes and leaves the next 4 alone, where std140 may place a separate float.
                const uint64_t bytes = group == 0 ? 4 : group == 1 ? uint64_t(record.columns) * 4 : 64;
                // An element that would leave the block ends this record only; the walk continues
                // with the next one.
                if (record.index < 0 || offset + bytes > staging.size())
                    return;
                std::memcpy(staging.data() + offset, data + element * GroupBytes[group], size_t(bytes));
            }
        });
        if (!read)
            return;
        if (!bound || staging.empty())
            continue;
        // Created on first use and kept per bind point, then refilled by later uploads; the
        // destructor deletes it.
        GLuint& name = uniformBuffers[buffer.bindPoint];
        if (name == 0)
            glCreateBuffers(1, &name);
        glNamedBufferData(name, GLsizeiptr(staging.size()), staging.data(), GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(buffer.bindPoint), name);
    }

    // Textures go to the unit their parameter names; one without a texture takes the default
    // texture of its dimension.
    const uint32_t sectionAt = reader.at;
    uint32_t count = 0;
    if (!reader.Word(count))
        return;
    const auto& textures = appliedParameters->GetTextures();
    if (count != textures.Size()) {
        // A section of only the bound textures (a sheet's own values) binds them in order.
        ApplyTextureSection(reader.bytes + sectionAt, reader.bytes + byteCount, device, 0);
        return;
    }
    // Checked once for the whole table, in 64 bits, so the copies in the loop stay inside the
    // buffer.
    if (uint64_t(count) * sizeof(DeviceTextureBinding) > byteCount - reader.at)
        return;
    DeviceTextureBinding units[MaxBindingPoints] = {};
    uint32_t unitCount = 0;
    for (uint32_t texture = 0; texture < count; ++texture) {
        const int32_t unit = textures[texture].index;
        if (unit < 0 || uint32_t(unit) >= MaxBindingPoints)
            continue;
        DeviceTextureBinding binding;
        std::memcpy(&binding, reader.bytes + reader.at + texture * sizeof(DeviceTextureBinding), sizeof(binding));
        if (binding.textureId == 0)
            binding.textureId = DefaultTextures::GetId(textures[texture].dimension);
        units[unit] = binding;
        unitCount = std::max(unitCount, uint32_t(unit) + 1);
    }
    // One call covers unit 0 up to the highest used. With textures on units 0 and 3 it passes four
    // entries, and those for 1 and 2 are zero-initialised.
    if (unitCount != 0)
        device.BindTextures(0, 0, int32_t(unitCount), units);
}

// Meant to follow the pass's own values: the sheet's constants are laid over the block bytes kept
// from that upload. Nothing is sent when WriteSheetParameterValues returns false.
void GLDevicePrograms::ApplyPropertySheet(const PropertySheet& sheet, GraphicsDevice& device)
{
    if (applied == nullptr || appliedParameters == nullptr)
        return;
    DynamicArray<uint8_t> values(Label68);
    if (WriteSheetParameterValues(*appliedParameters, sheet, values))
        ApplyParameterBuffer(values.Data(), values.Size(), device);
}

// Binds the program for the coming draw and uploads the built-in values if there are any. The
// matrix argument is used only by the fallback; an applied program gets its transforms from its
// parameters.
void GLDevicePrograms::UseForDraw(const Matrix4x4f& worldViewProjection, const BuiltinValueBlock& builtins,
                                  GraphicsDevice& device)
{
    if (applied != nullptr) {
        glUseProgram(applied->name);
        if (appliedParameters != nullptr) {
            DynamicArray<uint8_t> values(LabelTempThread);
            if (WriteBuiltinParameterValues(*appliedParameters, builtins, values))
                ApplyParameterBuffer(values.Data(), values.Size(), device);
        }
        return;
    }
    // The program must be bound before the next call, since glUniformMatrix4fv writes to the
    // current program.
    glUseProgram(builtinProgram);
    glUniformMatrix4fv(0, 1, GL_FALSE, worldViewProjection.data);
}
