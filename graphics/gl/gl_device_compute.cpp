/*
 * Runs compute kernels on OpenGL: it compiles them, reads back their uniform layout, feeds them
 * values and resources, and dispatches them. CreateKernel yields a program, SetUpKernel describes
 * its uniform blocks and loose uniforms, and SetKernelValue later relies on those descriptions to
 * set values. Before a dispatch the caller binds the kernel, its constant buffers and its
 * resources, all of which are GL context state. Compute buffers live in the `buffers` map under
 * the engine's ids, and calls that name an unknown id do nothing or answer 0. Constant buffers, by
 * contrast, are raw GL names that the caller owns.
 */
#include "graphics/gl/gl_device_compute.h"

// Needed ahead of the GL header so that it declares the functions themselves.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/compute/compute_shader_asset.h"
#include "graphics/compute/compute_shader_data.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/graphics_device_types.h"

namespace {

// The methods cast a DeviceComputeKernel down to this type without a check, so only kernels from
// CreateKernel may be passed in.
struct GLComputeKernel : DeviceComputeKernel {
    GLuint program = 0;
};

// A null kernel gives program 0, which the callers test for or, in BindKernel, pass on to unbind
// the current program.
GLuint ProgramOf(const DeviceComputeKernel* kernel)
{
    return kernel != nullptr ? static_cast<const GLComputeKernel*>(kernel)->program : 0;
}

// Answers 0 both when there is no map and when the id is not in it; callers treat 0 as nothing to
// bind.
GLuint TextureName(uint32_t textureId)
{
    uint32_t name = 0;
    const DeviceResourceIdMap* map = GetTextureIdMap();
    return map != nullptr && map->Find(textureId, name) ? name : 0;
}

// A resource name as the engine names properties: without the block instance's prefix and
// without the "[0]" of an array's first element.
std::string PropertyName(const char* text)
{
    std::string name = text;
    // Cutting at the last dot comes first, so brackets in the prefix go with it:
    // "Lights[2].color[0]" becomes "color[0]" and then "color".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(0, dot + 1);
    const size_t bracket = name.find('[');
    if (bracket != std::string::npos)
        name.erase(bracket);
    return name;
}

std::string ResourceName(GLuint program, GLenum interface, GLuint index)
{
    // Names over 255 characters are cut to fit with their terminator. `length` excludes the
    // terminator and stays 0 if GL rejects the query, which gives an empty name.
    char text[256];
    GLsizei length = 0;
    glGetProgramResourceName(program, interface, index, sizeof(text), &length, text);
    return std::string(text, size_t(std::max(length, 0)));
}

// Rows and 16-byte columns (matrices) or components (vectors) of a GL value type.
void ShapeOf(GLint type, int32_t& rows, int32_t& columns)
{
    // One row marks a scalar or vector; SetKernelValue takes more than one row to mean a matrix.
    // Types without a case count as a single column.
    rows = 1;
    switch (type) {
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_UNSIGNED_INT_VEC2: case GL_BOOL_VEC2: columns = 2; return;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_UNSIGNED_INT_VEC3: case GL_BOOL_VEC3: columns = 3; return;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_UNSIGNED_INT_VEC4: case GL_BOOL_VEC4: columns = 4; return;
    case GL_FLOAT_MAT2: rows = 2; columns = 2; return;
    case GL_FLOAT_MAT3: rows = 3; columns = 3; return;
    case GL_FLOAT_MAT4: rows = 4; columns = 4; return;
    default: columns = 1; return;
    }
}

// Describes one entry of the GL_UNIFORM interface. The last argument goes into `offset` unchanged:
// a byte offset for a block member, a uniform location for a loose uniform. Code that reads the
// result must know which of the two lists it came from.
ComputeConstantParam DescribeUniform(GLuint program, GLuint index, int32_t offsetOrLocation)
{
    const GLenum properties[] = {GL_TYPE, GL_ARRAY_SIZE};
    GLint values[2] = {};
    glGetProgramResourceiv(program, GL_UNIFORM, index, 2, properties, 2, nullptr, values);
    ComputeConstantParam parameter;
    parameter.name = ShaderPropertyNameToID(PropertyName(ResourceName(program, GL_UNIFORM, index).c_str()));
    parameter.type = values[0];
    parameter.offset = offsetOrLocation;
    // GL reports size 1 for a plain uniform and for an array of one, and both are stored as 0.
    // SetKernelValue turns the 0 back into one element.
    parameter.arraySize = values[1] > 1 ? values[1] : 0;
    ShapeOf(values[0], parameter.rowCount, parameter.columnCount);
    return parameter;
}

bool IsOpaqueType(GLint type)
{
    // Samplers and images are bound by unit, never set as values.
    return (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_RECT_SHADOW) ||
           (type >= GL_IMAGE_1D && type <= GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY) ||
           (type >= GL_SAMPLER_1D_ARRAY && type <= GL_UNSIGNED_INT_SAMPLER_BUFFER) ||
           type == GL_UNSIGNED_INT_ATOMIC_COUNTER;
}

}  // namespace

// Deletes the compute buffers still in the map. Kernels and constant buffers are not tracked here,
// so their owners destroy them through this object beforehand. The GL context must be current.
GLDeviceCompute::~GLDeviceCompute()
{
    for (const auto& [id, buffer] : buffers) {
        glDeleteBuffers(1, &buffer.name);
        if (buffer.counter != 0)
            glDeleteBuffers(1, &buffer.counter);
    }
}

// Compute shaders entered core OpenGL with 4.3, so 4.2 answers false and 4.3 true. The minor
// number counts only when the major is 4. Needs a current context, as it asks the driver.
bool GLDeviceCompute::Supported()
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 3);
}

// Compiles and links one kernel from GLSL source text. Each failure path deletes the GL objects
// made so far, reports the driver's log and returns null, so the caller has nothing to clean up.
DeviceComputeKernel* GLDeviceCompute::CreateKernel(const void* code, uint32_t codeSize)
{
    // The length is passed to GL as a signed number, where a negative one means null-terminated
    // text. Larger sizes are refused so the cast below stays positive.
    if (code == nullptr || codeSize == 0 || codeSize > uint32_t(INT32_MAX)) {
        ReportAt("A compute kernel cannot be made: its code is empty", ReportMode::Error);
        return nullptr;
    }
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* text = static_cast<const char*>(code);
    const GLint length = GLint(codeSize);
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    char log[1024];
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLsizei written = 0;
        glGetShaderInfoLog(shader, sizeof(log), &written, log);
        glDeleteShader(shader);
        char message[1200];
        // `written` bounds the log text, and 1200 bytes have room for the full log buffer plus the
        // words before it.
        std::snprintf(message, sizeof(message), "A compute kernel does not compile: %.*s", int(written), log);
        ReportAt(message, ReportMode::Error);
        return nullptr;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // An attached shader is merely marked for deletion and goes away with the program. Doing this
    // before the status test covers success and failure alike.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLsizei written = 0;
        glGetProgramInfoLog(program, sizeof(log), &written, log);
        glDeleteProgram(program);
        char message[1200];
        std::snprintf(message, sizeof(message), "A compute kernel does not link: %.*s", int(written), log);
        ReportAt(message, ReportMode::Error);
        return nullptr;
    }
    GLComputeKernel* kernel = NewLabelled<GLComputeKernel>(LabelGraphicsDevice);
    kernel->program = program;
    // Kernels that fail use up no serial. A new kernel that lands at a destroyed one's address can
    // still be told apart by this number.
    kernel->serial = ++lastKernelSerial;
    return kernel;
}

// Clears the caller's pointer, so a second call does nothing. If the program is still in use, GL
// keeps it until another one is bound.
void GLDeviceCompute::DestroyKernel(DeviceComputeKernel** kernel)
{
    if (kernel == nullptr || *kernel == nullptr)
        return;
    auto* owned = static_cast<GLComputeKernel*>(*kernel);
    glDeleteProgram(owned->program);
    DeleteLabelled(owned, LabelGraphicsDevice);
    *kernel = nullptr;
}

// Called once per kernel with lists that behave differently: constantBuffers gathers blocks across
// calls, while deviceParams is replaced by this kernel's loose uniforms.
void GLDeviceCompute::SetUpKernel(DeviceComputeKernel* kernel, const ComputeKernel* record,
                                  std::vector<ComputeConstantBuffer>* constantBuffers,
                                  std::vector<ComputeConstantParam>* deviceParams)
{
    const GLuint program = ProgramOf(kernel);
    if (program == 0 || constantBuffers == nullptr || deviceParams == nullptr)
        return;
    GLint blockCount = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
    for (GLint block = 0; block < blockCount; ++block) {
        const ShaderPropertyId name = ShaderPropertyNameToID(ResourceName(program, GL_UNIFORM_BLOCK, GLuint(block)));
        // Block bindings belong to each program, so they are set before the duplicate test below;
        // moved after it, a second kernel sharing a block would keep GL's default binding.
        if (record != nullptr)
            for (const ComputeResourceBinding& binding : record->constantBufferBindings)
                if (binding.name == name && binding.bindPoint >= 0)
                    glUniformBlockBinding(program, GLuint(block), GLuint(binding.bindPoint));
        // A block already described by an earlier kernel is not added again, so the first kernel's
        // size and members stand for that name.
        if (std::any_of(constantBuffers->begin(), constantBuffers->end(),
                        [&](const ComputeConstantBuffer& buffer) { return buffer.name == name; }))
            continue;
        const GLenum sizeProperties[] = {GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
        GLint sizes[2] = {};
        glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(block), 2, sizeProperties, 2, nullptr, sizes);
        ComputeConstantBuffer buffer;
        buffer.name = name;
        buffer.byteSize = sizes[0];
        // The variable count from the query above sizes this list; the next query fills it with
        // indices into the GL_UNIFORM interface, the kind DescribeUniform expects.
        std::vector<GLint> members(size_t(std::max(sizes[1], 0)));
        const GLenum memberProperty = GL_ACTIVE_VARIABLES;
        if (!members.empty())
            glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(block), 1, &memberProperty, GLsizei(members.size()),
                                   nullptr, members.data());
        for (const GLint member : members) {
            const GLenum offsetProperty = GL_OFFSET;
            GLint offset = 0;
            glGetProgramResourceiv(program, GL_UNIFORM, GLuint(member), 1, &offsetProperty, 1, nullptr, &offset);
            buffer.parameters.push_back(DescribeUniform(program, GLuint(member), offset));
        }
        constantBuffers->push_back(std::move(buffer));
    }
    // Cleared only past the early return, so a call with no program leaves the old list alone.
    deviceParams->clear();
    GLint uniformCount = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniformCount);
    for (GLint uniform = 0; uniform < uniformCount; ++uniform) {
        const GLenum properties[] = {GL_BLOCK_INDEX, GL_LOCATION, GL_TYPE};
        GLint values[3] = {};
        glGetProgramResourceiv(program, GL_UNIFORM, GLuint(uniform), 3, properties, 3, nullptr, values);
        // A block index other than -1 means the value lives in a block described above. A negative
        // location leaves nothing for glProgramUniform to address.
        if (values[0] != -1 || values[1] < 0 || IsOpaqueType(values[2]))
            continue;
        // The location travels in the `offset` field, from which SetKernelValue takes it.
        deviceParams->push_back(DescribeUniform(program, GLuint(uniform), values[1]));
    }
}

// Sets a loose uniform described by SetUpKernel. The glProgramUniform calls name their program, so
// the kernel need not be bound and the current program is undisturbed.
void GLDeviceCompute::SetKernelValue(DeviceComputeKernel* kernel, const ComputeConstantParam* parameter,
                                     uint32_t byteCount, const void* source)
{
    const GLuint program = ProgramOf(kernel);
    if (program == 0 || parameter == nullptr || source == nullptr)
        return;
    const int32_t elements = std::max(parameter->arraySize, 1);
    const bool matrix = parameter->rowCount > 1;
    // Values are read tightly packed at 4 bytes per component: 12 for a vec3, 36 for a mat3 and 64
    // for a mat4, with no padding between columns or elements.
    const uint32_t elementBytes = uint32_t(matrix ? parameter->rowCount * parameter->columnCount : parameter->columnCount) * 4;
    if (elementBytes == 0)
        return;
    // Limited by both the array and the data: for a vec3 array of 4 given 30 bytes, 30 / 12 = 2
    // elements are set and the last 6 bytes ignored. Less than one element sets nothing.
    const GLsizei count = GLsizei(std::min<uint32_t>(uint32_t(elements), byteCount / elementBytes));
    if (count == 0)
        return;
    const GLint location = parameter->offset;
    const auto* floats = static_cast<const GLfloat*>(source);
    const auto* ints = static_cast<const GLint*>(source);
    const auto* uints = static_cast<const GLuint*>(source);
    switch (parameter->type) {
    case GL_FLOAT: glProgramUniform1fv(program, location, count, floats); return;
    case GL_FLOAT_VEC2: glProgramUniform2fv(program, location, count, floats); return;
    case GL_FLOAT_VEC3: glProgramUniform3fv(program, location, count, floats); return;
    case GL_FLOAT_VEC4: glProgramUniform4fv(program, location, count, floats); return;
    case GL_INT: case GL_BOOL: glProgramUniform1iv(program, location, count, ints); return;
    case GL_INT_VEC2: glProgramUniform2iv(program, location, count, ints); return;
    case GL_INT_VEC3: glProgramUniform3iv(program, location, count, ints); return;
    case GL_INT_VEC4: glProgramUniform4iv(program, location, count, ints); return;
    case GL_UNSIGNED_INT: glProgramUniform1uiv(program, location, count, uints); return;
    case GL_UNSIGNED_INT_VEC2: glProgramUniform2uiv(program, location, count, uints); return;
    case GL_UNSIGNED_INT_VEC3: glProgramUniform3uiv(program, location, count, uints); return;
    case GL_UNSIGNED_INT_VEC4: glProgramUniform4uiv(program, location, count, uints); return;
    case GL_FLOAT_MAT2: glProgramUniformMatrix2fv(program, location, count, GL_FALSE, floats); return;
    case GL_FLOAT_MAT3: glProgramUniformMatrix3fv(program, location, count, GL_FALSE, floats); return;
    case GL_FLOAT_MAT4: glProgramUniformMatrix4fv(program, location, count, GL_FALSE, floats); return;
    default: return;
    }
}

void GLDeviceCompute::BindKernel(DeviceComputeKernel* kernel) { glUseProgram(ProgramOf(kernel)); }

void GLDeviceCompute::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    glDispatchCompute(groupsX, groupsY, groupsZ);
    // Shader writes are not ordered with later GL commands on their own. The barrier covers every
    // use, so a following dispatch, draw, copy or read sees the results.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Takes the group counts from a compute buffer, so an earlier kernel can decide them. In a 36-byte
// buffer offset 24 is accepted (24 + 12 = 36) and 28 is not; a refused call dispatches nothing.
void GLDeviceCompute::DispatchIndirect(uint32_t argumentBuffer, uint32_t argumentOffset) const
{
    const Buffer* arguments = Find(argumentBuffer);
    // Three group counts must lie inside the buffer, at a 4-byte boundary.
    if (arguments == nullptr || argumentOffset % 4 != 0 || uint64_t(argumentOffset) + 12 > arguments->byteSize)
        return;
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, arguments->name);
    // With a buffer bound to the indirect target, GL reads this argument as a byte offset into it.
    glDispatchComputeIndirect(GLintptr(argumentOffset));
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Returns how many buffers were made, 0 for unusable arguments. The handles are GL names kept by
// the caller for SetConstantBuffers and DestroyConstantBuffers; they are not ids for Find.
int32_t GLDeviceCompute::CreateConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* outHandles)
{
    if (count <= 0 || sizes == nullptr || outHandles == nullptr)
        return 0;
    glCreateBuffers(count, outHandles);
    // A store has at least 16 bytes, so a size of 0 or 4 still gives a buffer that can be bound.
    // Contents are undefined until the first upload.
    for (int32_t index = 0; index < count; ++index)
        glNamedBufferData(outHandles[index], GLsizeiptr(std::max<uint32_t>(sizes[index], 16)), nullptr,
                          GL_DYNAMIC_DRAW);
    return count;
}

void GLDeviceCompute::DestroyConstantBuffers(int32_t count, const uint32_t* handles)
{
    if (count > 0 && handles != nullptr)
        glDeleteBuffers(count, handles);
}

// Uploads changed blocks from one staging area and binds them. The arrays run in parallel:
// handles[i], sizes[i], offsets[i] and bindPoints[i] describe one block, and bit i of dirtyMask
// marks it changed. A mask of 5 uploads blocks 0 and 2 alone, while clean blocks are still bound.
void GLDeviceCompute::SetConstantBuffers(int32_t count, const uint32_t* handles, uint32_t dirtyMask,
                                         uint32_t totalSize, const void* staging, const uint32_t* sizes,
                                         const uint32_t* offsets, const int32_t* bindPoints)
{
    for (int32_t index = 0; index < count && index < ComputeKernelBlock::TableSize; ++index) {
        if (handles[index] == 0)
            continue;
        // The end is summed in 64 bits. With totalSize 96, a block of 32 bytes at offset 64 fits
        // and one at 80 does not; the latter is bound with its previous contents.
        const bool inside = uint64_t(offsets[index]) + sizes[index] <= totalSize;
        if ((dirtyMask & (1u << index)) != 0 && staging != nullptr && inside && sizes[index] != 0)
            glNamedBufferSubData(handles[index], 0, GLsizeiptr(sizes[index]),
                                 static_cast<const uint8_t*>(staging) + offsets[index]);
        if (bindPoints[index] >= 0)
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(bindPoints[index]), handles[index]);
    }
}

void GLDeviceCompute::BindBuffer(uint32_t bufferId, int32_t bindPoint) const
{
    const Buffer* buffer = Find(bufferId);
    if (buffer == nullptr || bindPoint < 0)
        return;
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(bindPoint), buffer->name);
    // Storage buffers and atomic counters have separate binding tables, so using the same number
    // for both does not clash.
    if (buffer->counter != 0)
        glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(bindPoint), buffer->counter);
}

// Binds textures for sampling, then input buffers, then outputs. An entry with an unknown id or,
// for textures and buffers, a negative bind point is passed over, and whatever was bound there
// before stays.
void GLDeviceCompute::SetResources(int32_t textureCount, const uint32_t* textureIds, const int32_t* textureBindPoints,
                                   int32_t inputCount, const uint32_t* inputBuffers, const int32_t* inputBindPoints,
                                   int32_t outputCount, const uint32_t* outputBuffers,
                                   const uint32_t* outputTextureIds, const int32_t* outputBindPoints) const
{
    for (int32_t index = 0; index < textureCount; ++index)
        if (const GLuint name = TextureName(textureIds[index]); name != 0 && textureBindPoints[index] >= 0)
            glBindTextureUnit(GLuint(textureBindPoints[index]), name);
    for (int32_t index = 0; index < inputCount; ++index)
        BindBuffer(inputBuffers[index], inputBindPoints[index]);
    for (int32_t index = 0; index < outputCount; ++index) {
        // The flag bit picks which parallel array is read: outputTextureIds when set,
        // outputBuffers when clear. It has to be masked off before the number can serve as an
        // image unit.
        const int32_t bindPoint = outputBindPoints[index] & ~ComputeOutputTextureBit;
        if ((outputBindPoints[index] & ComputeOutputTextureBit) == 0) {
            BindBuffer(outputBuffers[index], bindPoint);
            continue;
        }
        const GLuint name = TextureName(outputTextureIds[index]);
        if (name == 0)
            continue;
        // Image units need an explicit format, which is taken from the texture's own base level so
        // that the two agree.
        GLint format = 0;
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // Binds level 0 with all its layers, so a kernel can write any slice of an array or 3D
        // texture.
        glBindImageTexture(GLuint(bindPoint), name, 0, GL_TRUE, 0, GL_READ_WRITE, GLenum(format));
    }
}

// The pointer refers into the map and dies when DestroyBuffer erases the entry, so callers use it
// within one call and do not keep it.
const GLDeviceCompute::Buffer* GLDeviceCompute::Find(uint32_t bufferId) const
{
    const auto found = buffers.find(bufferId);
    return found != buffers.end() ? &found->second : nullptr;
}

uint32_t GLDeviceCompute::BufferName(uint32_t bufferId) const
{
    const Buffer* buffer = Find(bufferId);
    return buffer != nullptr ? buffer->name : 0;
}

void GLDeviceCompute::CreateBuffer(uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t type)
{
    // Reusing an id replaces its buffer. Without this call, the assignment at the end would drop
    // the old GL names undeleted.
    DestroyBuffer(bufferId);
    Buffer buffer;
    buffer.byteSize = uint64_t(elementCount) * stride;
    glCreateBuffers(1, &buffer.name);
    // byteSize keeps the requested size while the store has at least 4 bytes. A buffer of 0
    // elements is thus a real GL object, yet the size checks elsewhere still treat it as empty.
    glNamedBufferData(buffer.name, GLsizeiptr(std::max<uint64_t>(buffer.byteSize, 4)), nullptr, GL_DYNAMIC_COPY);
    // The counter lives in a 4-byte buffer of its own and starts at 0. A counter name of 0 means
    // the type has none, which the other methods test for.
    if ((type & ComputeBuffer::CounterTypeMask) != 0) {
        const GLuint zero = 0;
        glCreateBuffers(1, &buffer.counter);
        glNamedBufferData(buffer.counter, sizeof(zero), &zero, GL_DYNAMIC_COPY);
    }
    buffers[bufferId] = buffer;
}

void GLDeviceCompute::DestroyBuffer(uint32_t bufferId)
{
    const auto found = buffers.find(bufferId);
    if (found == buffers.end())
        return;
    glDeleteBuffers(1, &found->second.name);
    if (found->second.counter != 0)
        glDeleteBuffers(1, &found->second.counter);
    buffers.erase(found);
}

void GLDeviceCompute::SetBufferData(uint32_t bufferId, const void* data, uint32_t byteCount) const
{
    const Buffer* buffer = Find(bufferId);
    // An unknown id gives a count of 0, which also keeps the null pointer from being used below.
    // Writing 100 bytes to a 64-byte buffer sends the first 64.
    const uint64_t count = buffer != nullptr ? std::min<uint64_t>(byteCount, buffer->byteSize) : 0;
    if (data != nullptr && count != 0)
        glNamedBufferSubData(buffer->name, 0, GLsizeiptr(count), data);
}

// Copies from the start of the buffer to the CPU, up to its size. Mapping for reading waits until
// the GPU has finished writing the buffer, so this can stall. On any failure `data` is left
// untouched.
void GLDeviceCompute::GetBufferData(uint32_t bufferId, void* data, uint32_t byteCount) const
{
    const Buffer* buffer = Find(bufferId);
    const uint64_t count = buffer != nullptr ? std::min<uint64_t>(byteCount, buffer->byteSize) : 0;
    if (data == nullptr || count == 0)
        return;
    const void* mapped = glMapNamedBufferRange(buffer->name, 0, GLsizeiptr(count), GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(data, mapped, size_t(count));
    glUnmapNamedBuffer(buffer->name);
}

void GLDeviceCompute::SetBufferCounter(uint32_t bufferId, uint32_t counter) const
{
    const Buffer* buffer = Find(bufferId);
    if (buffer != nullptr && buffer->counter != 0)
        glNamedBufferSubData(buffer->counter, 0, sizeof(counter), &counter);
}

// Copies the 4-byte counter between GL buffers without bringing it to the CPU. The target offset
// must be a multiple of 4 with room after it: in 16 bytes, 12 is the last one accepted.
void GLDeviceCompute::CopyBufferCounter(uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset) const
{
    const Buffer* source = Find(sourceId);
    const Buffer* destination = Find(destinationId);
    if (source == nullptr || source->counter == 0 || destination == nullptr ||
        uint64_t(byteOffset) + 4 > destination->byteSize || byteOffset % 4 != 0)
        return;
    glCopyNamedBufferSubData(source->counter, destination->name, 0, GLintptr(byteOffset), 4);
}
