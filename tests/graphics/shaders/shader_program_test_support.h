#pragma once
// Test support of GPU programs: a recording device that looks like the OpenGL core device (so
// program type 2 is usable and failures count), whose programs come from a test maker that
// answers valid or failed objects as the test asks; the capability record and the name tables
// as a fresh process has them, put back afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/gpu_program.h"
#include "graphics/gpu_program_types.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/sub_program_description.h"
#include "graphics/shader.h"
#include "tests/support/engine_test_startup.h"

namespace ShaderProgramTestMaker {
// Code bytes starting with this byte make a failed program.
constexpr uint8_t FailByte = 0xFA;
inline std::mutex lock;
inline std::vector<std::unique_ptr<GpuProgram>> made;
inline std::atomic<int32_t> calls{0};
// Runs inside the maker, outside the program's lock, before the object is made.
inline std::function<void()> duringMake;
// Fills the creation record as a back end that reads its programs would.
inline std::function<void(GpuProgramCreation&)> fillResult;

inline GpuProgram* Make(int32_t programType, const void* code, uint32_t size, GpuProgramCreation* result)
{
    ++calls;
    if (duringMake) {
        auto hook = std::move(duringMake);
        duringMake = nullptr;
        hook();
    }
    if (fillResult && result != nullptr)
        fillResult(*result);
    auto program = std::make_unique<GpuProgram>();
    program->programType = programType;
    program->valid = size != 0 && static_cast<const uint8_t*>(code)[0] == FailByte ? 0 : 1;
    std::lock_guard<std::mutex> scope(lock);
    made.push_back(std::move(program));
    return made.back().get();
}
}  // namespace ShaderProgramTestMaker

// A stored shader under a chosen instance id, in an object system of its own, so that reports
// can be checked for the shader they name.
class StoredShaderScope {
public:
    explicit StoredShaderScope(int32_t instanceId)
    {
        EngineTestStartupOptions options;
        options.registerClasses = [] { Shader::RegisterClass(); };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        shader =
            static_cast<Shader*>(ProduceObject(&Shader::typeRecord, instanceId, LabelCoreRecords, CreateMode::Normal));
    }
    ~StoredShaderScope()
    {
        NativeObject::Destroy(shader);
        startup.Stop();
    }
    StoredShaderScope(const StoredShaderScope&) = delete;
    StoredShaderScope& operator=(const StoredShaderScope&) = delete;

    EngineTestStartup startup;
    Shader* shader = nullptr;
};

class ShaderProgramDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        savedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.programTypes[0] = 2;
        caps.programTypeCount = 1;
        ShaderProgramTestMaker::calls = 0;
        SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, &ShaderProgramTestMaker::Make);
        UseDevice(GraphicsDeviceType::OpenGLCore);
    }
    void TearDown() override
    {
        DropDevice();
        SetGpuProgramMakeFunction(GpuProgramMaker::SharedBackend, nullptr);
        ShaderProgramTestMaker::fillResult = nullptr;
        ShaderProgramTestMaker::made.clear();
        GetGraphicsCaps() = savedCaps;
        CleanupShaderPropertyIds();
        if (!hadTables)
            CleanupShaderSystem();
    }
    void UseDevice(GraphicsDeviceType type)
    {
        DropDevice();
        device = CreateRecordingGraphicsDevice(type);
        SetRealGraphicsDevice(device);
    }
    // The plain null device, which logs nothing and so may be called from several threads.
    void UseNullDevice()
    {
        DropDevice();
        nullDevice = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(nullDevice);
    }
    void DropDevice()
    {
        GraphicsDevice* held = device != nullptr ? static_cast<GraphicsDevice*>(device) : nullDevice;
        if (held == nullptr)
            return;
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(held);
        device = nullptr;
        nullDevice = nullptr;
    }
    // A description of type 2 with code and the named keywords.
    static SubProgramDescription Description(std::initializer_list<const char*> keywords, uint8_t firstByte = 1)
    {
        SubProgramDescription description;
        description.programType = 2;
        description.code.Resize(4);
        for (uint32_t index = 0; index < 4; ++index)
            description.code[index] = index == 0 ? firstByte : uint8_t(index);
        for (const char* keyword : keywords)
            description.keywordSet.Enable(uint32_t(ShaderNameTable::Lookup(keyword)));
        return description;
    }

    RecordingGraphicsDevice* device = nullptr;
    GraphicsDevice* nullDevice = nullptr;
    GraphicsCaps savedCaps;
    bool hadTables = false;
};
