#pragma once
// RecordingGraphicsDevice: a device for tests. It logs every numbered operation with its slot
// and its arguments (for golden traces), then answers as the null device does, with answers and
// capabilities that tests set and failures they inject (NullDeviceAnswers). It reports the
// device type it was made with, so a test can give it the look of any back end. It also records
// every geometry write of operation 71 (jobRuns) and every chunk its dynamic geometry buffer
// draws (draws, with a copy of the chunk's vertices and indices) and every DrawBuffers call
// (bufferDraws, with copies of its streams and ranges) and the vectors of every property sheet
// applied (appliedSheetVectors); with holdBuilds set it keeps the
// jobs of a geometry write back until RunHeldBuilds, so a test can act while a job is still
// outstanding, as it would be on a worker.
//
// Arguments are logged as text: integers and floats by value, texts quoted, matrices as their 16
// elements in memory order, rectangles as {x y w h}, and other pointers only as null or ptr, so a
// trace reads the same in every run; each call also keeps its pointer arguments themselves. Operations that the base runs through others (the view
// setter fills the eyes through SetStereoMatrix) log those too.
//
// Destroy it with DestroyGraphicsDevice, or install it (SetRealGraphicsDevice,
// InstallWorkerWrapperDevice) like any device. Not locked: one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device_parameter_state.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/shaders/shader_property_id.h"

#define RECORDING_DEVICE_DECLARE(slot, kind, result, name, parameters, arguments) result name parameters override;

class RecordingGraphicsDevice final : public NullGraphicsDevice {
public:
    struct Call {
        int32_t slot;
        const char* name;
        std::string arguments;
        // The call's pointer arguments in order, for tests that compare them with their own
        // buffers (the trace shows pointers only as null or ptr).
        std::vector<const void*> pointers;
    };
    struct JobRun {
        uint32_t batchId;
        int32_t jobCount;
        std::vector<DynamicGeometryRequest> requests;  // as the jobs received them
        ChunkHandle chunk;                    // the chunk reserved for them
    };
    struct Draw {
        ChunkHandle chunk;
        int32_t topology;
        uint32_t stride;
        uint32_t availableChannels;
        uint32_t neededChannels;
        VertexDeclaration* declaration;
        std::vector<GeometryDrawRange> ranges;
        std::vector<unsigned char> bytes;  // the chunk's vertices
        std::vector<uint16_t> indices;     // the chunk's indices
    };

    struct BufferDraw {
        GraphicsBuffer* indexBuffer;
        std::vector<VertexStreamSource> streams;
        std::vector<DeviceDrawRange> ranges;
        const VertexDeclaration* declaration;
        int32_t instanceCount;
    };

    explicit RecordingGraphicsDevice(GraphicsDeviceType type = GraphicsDeviceType::Null);

    GRAPHICS_DEVICE_OPERATIONS(RECORDING_DEVICE_DECLARE)

    // Runs the builds held back so far, in the order they came; answers how many batches ran.
    size_t RunHeldBuilds();

    // One line per logged call from index from on: "slot name(arguments)".
    std::string Trace(size_t from = 0) const;
    // The slots of the logged calls, in order.
    std::vector<int32_t> Slots() const;
    // How many logged calls went to a slot.
    size_t CountOf(int32_t slot) const;

    // The named operations after the numbered slots log under slots of their own.
    static constexpr int32_t CaptureParameterStateSlot = -1;
    static constexpr int32_t ApplyParameterStateSlot = -2;
    static constexpr int32_t DefaultVertexStreamSlot = -3;
    // A fixed non-null value: the recording device stands for a real one, which has its own.
    void* GetNativeDevice() override { return reinterpret_cast<void*>(uintptr_t{0x7E57DE71CE}); }
    // Logged as (channel group vertexCount), then answered as the null device does.
    using NullGraphicsDevice::GetDefaultVertexStream;
    DefaultVertexStream GetDefaultVertexStream(int32_t channel, int32_t group, uint32_t vertexCount) override;
    // With captureParameterStates set the device captures the state each binding left: a state
    // object that logs its number when it is applied again (the captures count from 1).
    bool SupportsParameterStateCache() override { return captureParameterStates; }
    bool CaptureParameterState(DeviceParameterState** out, const PropertySheet* globalSheet) override;
    bool captureParameterStates = false;
    int32_t capturedStates = 0;

    // With parallelRenderJobs set and a main job queue, RunRenderJobs records every job on a
    // worker device of its own (a recording device with this one's type, answers and built-in
    // values) on the job queue, as a device with deferred contexts would, and then appends the
    // workers' logs to this one in value order; otherwise the jobs run inline as on OpenGL.
    void RunRenderJobs(int32_t count, RenderJobCallback callback, DeviceCallbackValue* const* values, void* userData,
                       JobFence* fence) override;
    bool parallelRenderJobs = false;
    // How many RunRenderJobs calls ran on workers, and how many jobs they held in all.
    int32_t parallelRenderJobRuns = 0;
    int32_t parallelRenderJobCount = 0;

    // A vector of a sheet applied through ApplyPropertySheet (operation 55).
    struct AppliedVector {
        ShaderPropertyId id;
        float value[4];
    };

    bool holdBuilds = false;
    std::vector<Call> calls;
    // The vectors of every sheet applied, one list a call, as they were then: the sheets are
    // often their callers' own, gone by the time a test looks.
    std::vector<std::vector<AppliedVector>> appliedSheetVectors;
    std::vector<JobRun> jobRuns;
    std::vector<Draw> draws;
    std::vector<BufferDraw> bufferDraws;

protected:
    void RunGeometryWriteJobs(GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion,
                              DynamicGeometryBatch* header, int32_t entryCount, JobFence& fence) override;
    DynamicGeometryBuffer* MakeDynamicGeometryBuffer() override;

private:
    struct HeldBuilds {
        GeometryWriteJobFunction job;
        GeometryWriteCompletionFunction completion;
        DynamicGeometryBatch* header;
        int32_t jobCount;
    };

    template <class... Arguments>
    void Log(int32_t slot, const char* name, const Arguments&... arguments);
    // Logs one call through Log: the generated bodies apply it to their argument list.
    struct CallLogger {
        RecordingGraphicsDevice& device;
        int32_t slot;
        const char* name;
        template <class... Arguments>
        void operator()(const Arguments&... arguments) const
        {
            device.Log(slot, name, arguments...);
        }
    };

    std::vector<HeldBuilds> held;
};

#undef RECORDING_DEVICE_DECLARE

// Made under LabelGraphicsDevice with the device type it is to report; it does not touch the
// capability record until ReportCapabilities is called.
RecordingGraphicsDevice* CreateRecordingGraphicsDevice(GraphicsDeviceType type = GraphicsDeviceType::Null);
