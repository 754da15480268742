/*
 * Turns each numbered device call into a log entry before the null device answers it. One macro
 * generates the bodies: Log writes the arguments as text through AppendArgument and keeps the
 * pointers, CallCapture copies more for two slots, and the base class then replies. A few
 * operations outside that list are logged by hand under negative slots. Geometry write jobs and
 * dynamic buffer draws go into lists of their own. The buffer and state objects made here write
 * straight into the device's vectors, so the device must outlive them.
 */
#include "graphics/recording_graphics_device.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "core/memory/labelled_new.h"
#include "graphics/shaders/property_sheet.h"

namespace {

void AppendNumber(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendNumber(std::string& out, const char* format, ...)
{
    // vsnprintf stays within these 64 bytes, so one call adds at most 63 characters and a longer
    // result is cut there.
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    out += text;
}

void AppendMatrix(std::string& out, const Matrix4x4f& matrix)
{
    out += '[';
    for (int32_t element = 0; element < 16; ++element) {
        if (element != 0)
            out += ' ';
        AppendNumber(out, "%g", static_cast<double>(matrix.data[element]));
    }
    out += ']';
}

void AppendRect(std::string& out, const RectInt& rect)
{
    AppendNumber(out, "{%d %d %d %d}", rect.x, rect.y, rect.width, rect.height);
}

void AppendStencilFace(std::string& out, const char* name, const StencilFaceDescriptor& face)
{
    AppendNumber(out, " %s (compare %d fail %d depthfail %d pass %d)", name, face.compare, face.failOperation,
                 face.depthFailOperation, face.passOperation);
}

// State descriptors are logged with their fields, so that a trace shows what a draw was set up with.
void AppendStencil(std::string& out, const StencilStateDescriptor& stencil)
{
    AppendNumber(out, "{enabled %d read %d write %d", stencil.enabled, stencil.readMask, stencil.writeMask);
    AppendStencilFace(out, "front", stencil.front);
    AppendStencilFace(out, "back", stencil.back);
    out += '}';
}

void AppendBlend(std::string& out, const BlendStateDescriptor& blend)
{
    // Only target 0 goes into the text, so two blend states that differ just in another target
    // read the same in a trace.
    const BlendStateDescriptor::Target& target = blend.targets[0];
    AppendNumber(out, "{mask %d factors %d %d %d %d operations %d %d flags %u}", target.writeMask, target.sourceFactor,
                 target.destinationFactor, target.sourceAlphaFactor, target.destinationAlphaFactor,
                 target.colorOperation, target.alphaOperation, blend.flags);
}

// Picks the text form at compile time from the argument's static type; the first matching branch
// wins, so their order matters. bool comes before the integers because it counts as an unsigned
// integral type and would print as 1 or 0, and pointers with readable contents come before the
// general pointer branch. An enum is not an integral type and ends as a question mark.
template <class T>
void AppendArgument(std::string& out, const T& value)
{
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<Plain, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<Plain>) {
        // %g keeps six significant digits, so 0.1f reads 0.1, and values that differ only beyond
        // that look alike.
        AppendNumber(out, "%g", static_cast<double>(value));
    } else if constexpr (std::is_integral_v<Plain> && std::is_signed_v<Plain>) {
        AppendNumber(out, "%lld", static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<Plain>) {
        AppendNumber(out, "%llu", static_cast<unsigned long long>(value));
    } else if constexpr (std::is_same_v<Plain, const char*> || std::is_same_v<Plain, char*>) {
        if (value == nullptr) {
            out += "null";
        } else {
            out += '"';
            out += value;
            out += '"';
        }
    } else if constexpr (std::is_same_v<Plain, Matrix4x4f>) {
        AppendMatrix(out, value);
    } else if constexpr (std::is_same_v<Plain, const Matrix4x4f*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendMatrix(out, *value);
    } else if constexpr (std::is_same_v<Plain, RectInt>) {
        AppendRect(out, value);
    } else if constexpr (std::is_same_v<Plain, const ColorRGBAf*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendNumber(out, "(%g %g %g %g)", static_cast<double>(value->r), static_cast<double>(value->g),
                         static_cast<double>(value->b), static_cast<double>(value->a));
    } else if constexpr (std::is_same_v<Plain, RenderTargetSetup>) {
        AppendNumber(out, "{colors %d mip %d face %d slice %d}", value.colorCount, value.mipLevel, value.cubeFace,
                     value.depthSlice);
    } else if constexpr (std::is_same_v<Plain, const StencilStateDescriptor*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendStencil(out, *value);
    } else if constexpr (std::is_same_v<Plain, const BlendStateDescriptor*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendBlend(out, *value);
    } else if constexpr (std::is_same_v<Plain, const RasterStateDescriptor*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendNumber(out, "{cull %u bias %d slope %g}", value->cullMode, value->depthBias,
                         static_cast<double>(value->slopeDepthBias));
    } else if constexpr (std::is_same_v<Plain, const DepthStateDescriptor*>) {
        if (value == nullptr)
            out += "null";
        else
            AppendNumber(out, "{write %d compare %d}", value->depthWrite, value->compareFunction);
    } else if constexpr (std::is_pointer_v<Plain>) {
        out += value == nullptr ? "null" : "ptr";
    } else {
        out += "?";
    }
}

// What the device keeps of a call beyond its trace: nothing, except for the slots below.
template <int32_t Slot>
struct CallCapture {
    RecordingGraphicsDevice& device;
    template <class... Arguments>
    void operator()(const Arguments&...) const
    {
    }
};

template <>
struct CallCapture<69> {
    RecordingGraphicsDevice& device;
    void operator()(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                    const DeviceDrawRange* ranges, int32_t rangeCount, const VertexDeclaration* declaration,
                    int32_t instanceCount) const
    {
        // The index buffer and the declaration stay plain pointers, fit for comparing but not kept
        // alive, while streams and ranges are copied below. A null array or a count of zero or
        // less leaves its list empty.
        RecordingGraphicsDevice::BufferDraw draw{indexBuffer, {}, {}, declaration, instanceCount};
        if (streams != nullptr && streamCount > 0)
            draw.streams.assign(streams, streams + streamCount);
        if (ranges != nullptr && rangeCount > 0)
            draw.ranges.assign(ranges, ranges + rangeCount);
        device.bufferDraws.push_back(std::move(draw));
    }
};

template <>
struct CallCapture<55> {
    RecordingGraphicsDevice& device;
    void operator()(const PropertySheet* sheet) const
    {
        // A null sheet, or one without vectors, still adds an empty list, so that entry n of
        // appliedSheetVectors belongs to the nth call of this slot.
        std::vector<RecordingGraphicsDevice::AppliedVector> vectors;
        if (sheet != nullptr)
            for (int32_t position = sheet->KindBegin(PropertyKind::Vector);
                 position < sheet->KindEnd(PropertyKind::Vector); ++position) {
                RecordingGraphicsDevice::AppliedVector vector{sheet->IdAt(position), {}};
                sheet->GetVectorAt(position, vector.value);
                vectors.push_back(vector);
            }
        device.appliedSheetVectors.push_back(std::move(vectors));
    }
};

// Runs beside AppendArgument for the same arguments. Null pointers and texts are kept too, so
// positions follow the order of the pointer arguments; function pointers are left out because they
// cannot be static_cast to const void*.
template <class T>
void AppendPointer(std::vector<const void*>& out, const T& value)
{
    if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>)
        out.push_back(static_cast<const void*>(value));
}

}  // namespace

template <class... Arguments>
void RecordingGraphicsDevice::Log(int32_t slot, const char* name, const Arguments&... arguments)
{
    Call call{slot, name, {}, {}};
    (AppendPointer(call.pointers, arguments), ...);
    // The comma fold visits the arguments left to right, and first suppresses the separator before
    // the first one: the arguments 3 and true give "3, true". A call without arguments leaves the
    // text empty.
    bool first = true;
    ((call.arguments += first ? "" : ", ", first = false, AppendArgument(call.arguments, arguments)), ...);
    calls.push_back(std::move(call));
}

// The arguments parameter is a parenthesised list, so writing it after a callable object calls
// that object. Logging comes before the base call, so an operation that the base runs through
// another virtual one is logged after its caller. The qualified base name avoids virtual dispatch;
// a plain call would enter this override again without end.
#define RECORDING_DEVICE_DEFINE(slot, kind, result, name, parameters, arguments) \
    result RecordingGraphicsDevice::name parameters                               \
    {                                                                             \
        CallLogger{*this, slot, #name} arguments;                                 \
        CallCapture<slot>{*this} arguments;                                       \
        return NullGraphicsDevice::name arguments;                                \
    }

GRAPHICS_DEVICE_OPERATIONS(RECORDING_DEVICE_DEFINE)

#undef RECORDING_DEVICE_DEFINE

RecordingGraphicsDevice::RecordingGraphicsDevice(GraphicsDeviceType type) : NullGraphicsDevice(type) {}

// A from at or beyond the end gives an empty text, so a test can note calls.size() before a step
// and trace only what follows. The first captured parameter state, for example, appears as "-1
// CaptureParameterState(1)".
std::string RecordingGraphicsDevice::Trace(size_t from) const
{
    std::string out;
    for (size_t index = from; index < calls.size(); ++index) {
        AppendNumber(out, "%d ", calls[index].slot);
        out += calls[index].name;
        out += '(';
        out += calls[index].arguments;
        out += ")\n";
    }
    return out;
}

std::vector<int32_t> RecordingGraphicsDevice::Slots() const
{
    std::vector<int32_t> slots;
    for (const Call& call : calls)
        slots.push_back(call.slot);
    return slots;
}

size_t RecordingGraphicsDevice::CountOf(int32_t slot) const
{
    size_t count = 0;
    for (const Call& call : calls)
        count += call.slot == slot ? 1 : 0;
    return count;
}

void RecordingGraphicsDevice::RunGeometryWriteJobs(GeometryWriteJobFunction job,
                                                   GeometryWriteCompletionFunction completion,
                                                   DynamicGeometryBatch* header, int32_t entryCount, JobFence&)
{
    // header must not be null, since its batch id is read at once. The requests are copied before
    // any job starts, so the record does not change with what the jobs do to them. The fence is
    // left untouched on both paths.
    JobRun run{header->batchId, entryCount, {}, GetWriteJobTable().Chunk()};
    if (header->requests != nullptr && entryCount > 0)
        run.requests.assign(header->requests, header->requests + entryCount);
    jobRuns.push_back(std::move(run));
    // A held entry keeps only the header's address, so the batch must stay alive until
    // RunHeldBuilds.
    if (holdBuilds)
        held.push_back(HeldBuilds{job, completion, header, entryCount});
    else
        RunGeometryWriteJobsInline(job, completion, header, entryCount);
}

size_t RecordingGraphicsDevice::RunHeldBuilds()
{
    // Taking the list into a local first means that a job which queues another build while
    // holdBuilds is set adds to the emptied held list, not to the vector being walked; that build
    // waits for the next call.
    const std::vector<HeldBuilds> running = std::move(held);
    held.clear();
    for (const HeldBuilds& builds : running)
        RunGeometryWriteJobsInline(builds.job, builds.completion, builds.header, builds.jobCount);
    return running.size();
}

namespace {

// The recording device's buffer: the CPU arena, whose draws are recorded with the chunk's memory.
class RecordingGeometryBuffer final : public DynamicGeometryBuffer {
public:
    explicit RecordingGeometryBuffer(std::vector<RecordingGraphicsDevice::Draw>& draws) : draws(draws) {}

protected:
    void DrawRanges(const ChunkHandle& chunk, const ChunkRecord& record,
                    uint32_t availableChannels, uint32_t neededChannels, VertexDeclaration* declaration,
                    const GeometryDrawRange* ranges, int32_t rangeCount, uint32_t stride) override
    {
        // stride is the caller's argument, while the byte count below comes from the record: a
        // record stride of 32 with 100 vertices copies 3200 bytes. The whole chunk is copied, not
        // just the ranges drawn.
        RecordingGraphicsDevice::Draw draw{chunk, record.topology, stride, availableChannels, neededChannels,
                                           declaration, {ranges, ranges + rangeCount}, {}, {}};
        if (record.vertexMemory != nullptr) {
            const auto* bytes = static_cast<const unsigned char*>(record.vertexMemory);
            draw.bytes.assign(bytes, bytes + size_t(record.stride) * record.vertexCount);
        }
        if (record.indexMemory != nullptr) {
            const auto* indices = static_cast<const uint16_t*>(record.indexMemory);
            draw.indices.assign(indices, indices + record.indexCount);
        }
        draws.push_back(std::move(draw));
    }

private:
    std::vector<RecordingGraphicsDevice::Draw>& draws;
};

}  // namespace

DynamicGeometryBuffer* RecordingGraphicsDevice::MakeDynamicGeometryBuffer()
{
    return NewLabelled<RecordingGeometryBuffer>(LabelGraphicsDevice, draws);
}

namespace {

class RecordedParameterState final : public DeviceParameterState {
public:
    RecordedParameterState(std::vector<RecordingGraphicsDevice::Call>& log, int32_t captureNumber)
        : calls(log), number(captureNumber)
    {
    }
    void Apply(const PropertySheet*) override
    {
        // The entry goes directly into the device's list because Log is private to the device. The
        // sheet is not looked at; only the capture's number tells which state came back.
        calls.push_back({RecordingGraphicsDevice::ApplyParameterStateSlot, "ApplyParameterState",
                         std::to_string(number), {}});
    }

private:
    std::vector<RecordingGraphicsDevice::Call>& calls;
    int32_t number;
};

}  // namespace

bool RecordingGraphicsDevice::CaptureParameterState(DeviceParameterState** out, const PropertySheet*)
{
    *out = nullptr;
    // With capturing off nothing is logged and no number is used up; out is already null by then.
    if (!captureParameterStates)
        return false;
    *out = DeviceParameterState::Create<RecordedParameterState>(calls, ++capturedStates);
    Log(CaptureParameterStateSlot, "CaptureParameterState", capturedStates);
    return *out != nullptr;
}

DefaultVertexStream RecordingGraphicsDevice::GetDefaultVertexStream(int32_t channel, int32_t group,
                                                                    uint32_t vertexCount)
{
    Log(DefaultVertexStreamSlot, "GetDefaultVertexStream", channel, group, vertexCount);
    return NullGraphicsDevice::GetDefaultVertexStream(channel, group, vertexCount);
}

RecordingGraphicsDevice* CreateRecordingGraphicsDevice(GraphicsDeviceType type)
{
    return NewLabelled<RecordingGraphicsDevice>(LabelGraphicsDevice, type);
}
