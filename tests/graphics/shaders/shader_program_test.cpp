// GPU program creation: tier and type checks, channel targets, constant buffers and their
// built-in sizes, the device's texture limit, blobs read or missing, and the one device program
// that two threads making it at once leave.

#include "graphics/shaders/shader_program.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>

#include "core/log/report_once.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "tests/graphics/shaders/shader_program_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/compiled_program_writer.h"

namespace {

using ShaderProgramTest = ShaderProgramDeviceTest;

// Takes the shader before the id set, the reverse of ShaderProgram::Create, so a test can pass the
// shader alone. A refused program comes back as an empty pointer.
std::unique_ptr<ShaderProgram> Create(const SubProgramDescription& description, const Shader* shader = nullptr,
                                      PropertyIdSet* ids = nullptr)
{
    return std::unique_ptr<ShaderProgram>(ShaderProgram::Create(description, ids, shader));
}

TEST_F(ShaderProgramTest, TiersBelowAnyTierMustMatchTheDevice)
{
    struct Case {
        int32_t tier;
        int32_t deviceTier;
        bool made;
    };
    // Tiers 1 and 2 are compared with the device's tier: 1 on 2 is refused, 2 on 2 is made. From 3
    // upwards the device's tier plays no part, so 3 is made on 1 and on 2, and 5 on 1.
    const Case cases[] = {{1, 2, false}, {2, 2, true}, {3, 1, true}, {3, 2, true}, {5, 1, true}};
    ReportCapture reports;
    for (const Case& test : cases) {
        GetGraphicsCaps().tier = test.deviceTier;
        SubProgramDescription description = Description({});
        description.tier = test.tier;
        EXPECT_EQ(Create(description) != nullptr, test.made) << test.tier << " on " << test.deviceTier;
    }
    EXPECT_EQ(reports.Count(), 0u);
    SubProgramDescription unusable = Description({});
    unusable.programType = 9;
    EXPECT_EQ(Create(unusable), nullptr);
}

TEST_F(ShaderProgramTest, ChannelTargetsAndTheMask)
{
    SubProgramDescription description = Description({});
    // Each pair is a source channel and a target. A usable target is stored less 12: {3, 14} gives
    // channel 3 the value 2, {0, 27} gives channel 0 the value 15. Targets 5 and 28 would give -7
    // and 16, so their channels keep -1. Channels -1 and 9 lie outside the table of eight.
    // INT32_MIN would overflow if 12 were taken off before the range check.
    description.channels.bindings = {{3, 14}, {4, 5}, {-1, 14}, {0, 27}, {1, 28}, {9, 13}, {2, INT32_MIN}};
    description.channels.sourceMask = 0;
    const auto program = Create(description);
    ASSERT_NE(program, nullptr);
    const int32_t expected[8] = {15, -1, -1, 2, -1, -1, -1, -1};
    for (int32_t channel = 0; channel < 8; ++channel)
        EXPECT_EQ(program->GetChannelTargets()[channel], expected[channel]) << channel;
    // A source mask of 0 becomes 1, although channels 0 and 3 are both bound: the mask is not
    // worked out from the bindings. Any other mask here is taken as it stands.
    EXPECT_EQ(program->GetChannelMask(), 1u);
    description.channels.sourceMask = 0b1001;
    EXPECT_EQ(Create(description)->GetChannelMask(), 0b1001u);
}

TEST_F(ShaderProgramTest, ConstantBuffersRoundTheirSizesAndTakeTheLastBindingOfTheirName)
{
    SubProgramDescription description = Description({});
    const int32_t sizes[] = {1, 16, 17};
    const char* names[] = {"BufferA", "BufferB", "BufferC"};
    // A parameter goes into the constant buffer added last, so the order of these two calls gives
    // each buffer one value of its own, which the list sizes checked below rely on.
    for (int32_t index = 0; index < 3; ++index) {
        description.AddConstantBuffer(names[index], sizes[index]);
        description.AddVectorParam("_Value", 0, 0, 0, 4);
    }
    // BufferB is bound twice, and the later 7 must win over 3. The 9 of BufferBB would show up on
    // BufferB if names were matched by prefix. The other two buffers have no binding and keep -1.
    description.AddConstantBufferBinding("BufferB", 3);
    description.AddConstantBufferBinding("BufferB", 7);
    description.AddConstantBufferBinding("BufferBB", 9);
    const size_t before = device->CountOf(61);
    const auto program = Create(description);
    ASSERT_NE(program, nullptr);
    const ShaderProgramParameters& parameters = program->GetParameters();
    ASSERT_EQ(parameters.ConstantBufferCount(), 3u);
    const int32_t rounded[] = {16, 16, 32};
    const int32_t bindPoints[] = {-1, 7, -1};
    for (uint32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(parameters.GetConstantBuffer(index).size, rounded[index]) << index;
        EXPECT_EQ(parameters.GetConstantBuffer(index).bindPoint, bindPoints[index]) << index;
        EXPECT_EQ(parameters.GetConstantBuffer(index).list.values.Size(), 1u) << index;
    }
    EXPECT_EQ(device->CountOf(61) - before, 3u);  // each buffer registered with the device
}

TEST_F(ShaderProgramTest, BuiltinBuffersOfTheWrongSizeAreReportedAtTheirLines)
{
    struct Case {
        const char* name;
        int32_t size;
        int32_t line;  // 0: no report
        int32_t modeOnType2;
    };
    // A wrong size is reported and puts the buffer in fill mode; the right one is silent and gives
    // skip mode, as with 1000 against 1088 bytes for the camera and 8 against 16 for fog. Moving
    // the reports to other lines means changing the numbers here.
    const Case cases[] = {
        {BuiltinConstantBuffer::CameraName, 1000, 442, ConstantBufferModeFill},
        {BuiltinConstantBuffer::TimeName, 20, 451, ConstantBufferModeFill},
        {BuiltinConstantBuffer::FogName, 8, 460, ConstantBufferModeFill},
        {BuiltinConstantBuffer::CameraName, 1088, 0, ConstantBufferModeSkip},
        {BuiltinConstantBuffer::FogName, 16, 0, ConstantBufferModeSkip},
    };
    StoredShaderScope stored(77);
    Shader& shader = *stored.shader;
    shader.SetName("Sized");
    UseDevice(GraphicsDeviceType::Type2);
    for (const Case& test : cases) {
        ReportCapture reports;
        SubProgramDescription description = Description({});
        description.programType = 19;  // a type that device runs
        description.AddConstantBuffer(test.name, test.size);
        std::unique_ptr<ShaderProgram> program(ShaderProgram::Create(description, nullptr, &shader));
        if (program == nullptr) {
            ADD_FAILURE() << test.name;
            continue;
        }
        EXPECT_EQ(program->GetParameters().GetConstantBuffer(0).mode, test.modeOnType2) << test.name;
        if (test.line == 0) {
            EXPECT_EQ(reports.Count(), 0u) << test.name;
            continue;
        }
        ASSERT_EQ(reports.Count(), 1u) << test.name;
        EXPECT_EQ(reports.Reports()[0].line, test.line);
        EXPECT_EQ(reports.Reports()[0].context, 77);
        EXPECT_EQ(reports.CountContaining({"Sized", test.name}), 1u);
    }
}

TEST_F(ShaderProgramTest, InstancedBuffersAreMarkedByNameOrPrefix)
{
    SubProgramDescription description = Description({});
    description.AddConstantBuffer(BuiltinConstantBuffer::InstancedName, 64);
    // The three buffers share a size, so the name alone decides. This one is matched by its
    // beginning; the next stops short of that prefix and stays unmarked.
    description.AddConstantBuffer("InstancedValuesOfTrees", 64);
    description.AddConstantBuffer("InstancedValue", 64);
    const auto program = Create(description);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetParameters().GetConstantBuffer(0).instancing, 1);
    EXPECT_EQ(program->GetParameters().GetConstantBuffer(1).instancing, 1);
    EXPECT_EQ(program->GetParameters().GetConstantBuffer(2).instancing, 0);
}

// The message goes through ReportOnce, which keeps it to one per shader once its registry runs
// (the engine's start-up makes it); here every attempt reports, each naming the shader.
TEST_F(ShaderProgramTest, OneTextureOverTheLimitIsRefusedAndReportedAsAWarning)
{
    GetGraphicsCaps().maxTextureParameters = 2;
    StoredShaderScope stored(91);
    Shader& shader = *stored.shader;
    shader.SetName("ManyTextures");
    SubProgramDescription description = Description({});
    description.AddTextureParam("_A", 0, 0, 2);
    description.AddTextureParam("_B", 1, 1, 2);
    // An earlier test of the process may have reported the same text once already.
    ReportOnce::Clear();
    ReportCapture reports;
    // Two textures meet the limit of 2 exactly and pass; the one added below makes 3 and is
    // refused.
    EXPECT_NE(Create(description, &shader), nullptr);
    description.AddTextureParam("_C", 2, 2, 2);
    for (int32_t attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(Create(description, &shader), nullptr);
    // The number of reports is left open. The equality says that each report carries all three
    // texts, and the check for at least one keeps 0 == 0 from passing.
    EXPECT_EQ(reports.CountContaining({"ManyTextures", "3 textures", "at most 2"}), reports.Count());
    ASSERT_GE(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, 91);

    // With the textures gone, the refusal can come from the resource parameter alone: one against
    // a limit of 0.
    description.textureParams.clear();
    description.AddResourceParam("_Out", 0, 0);  // the default limit is 0
    EXPECT_EQ(Create(description, &shader), nullptr);
}

TEST_F(ShaderProgramTest, BlobsAreReadInPlaceOfTheDescriptionOrReported)
{
    CompiledProgramRecipe recipe;
    // Blob and description differ in keyword and code size (3 bytes here, 4 from Description), so
    // the checks can tell which of the two a program was built from.
    recipe.keywords = {"FROM_BLOB"};
    recipe.code = {9, 9, 9};
    recipe.constantBuffers = {{"", 0, {{"_Color", 0, 1, 4, 0, 0, 0}}}};
    const std::vector<uint8_t> good = WriteCompiledProgram(recipe);
    std::vector<uint8_t> unreadable = good;
    // Cut to 20 bytes and given another first byte, this blob still holds its place at index 1, so
    // an index in range leads to data that cannot be read.
    unreadable.resize(20);
    unreadable[0] = 0xEA;
    const std::vector<uint8_t> data = WriteProgramData({good, unreadable});

    StoredShaderScope stored(5);
    Shader& shader = *stored.shader;
    shader.SetName("Blobbed");
    shader.GetProgramData().Resize(uint32_t(data.size()));
    std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());

    SubProgramDescription description = Description({"FROM_DESCRIPTION"});
    description.blobIndex = 0;
    ReportCapture reports;
    auto program = Create(description, &shader);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->GetKeywords().IsEnabled(uint32_t(ShaderNameTable::Lookup("FROM_BLOB"))));
    EXPECT_EQ(program->GetCodeSize(), 3u);
    EXPECT_EQ(program->GetParameters().GetGlobals().values.Size(), 1u);
    EXPECT_EQ(reports.Count(), 0u);

    struct Case {
        uint32_t blobIndex;
        int32_t line;
    };
    // Index 1 finds the unreadable blob, index 2 lies past the two stored ones. Both times the
    // program is still built from the description, and the report's line tells the cases apart.
    for (const Case& test : {Case{1, 547}, Case{2, 556}}) {
        reports.Clear();
        description.blobIndex = test.blobIndex;
        program = Create(description, &shader);
        ASSERT_NE(program, nullptr) << test.blobIndex;
        EXPECT_TRUE(program->GetKeywords().IsEnabled(uint32_t(ShaderNameTable::Lookup("FROM_DESCRIPTION"))));
        ASSERT_EQ(reports.Count(), 1u) << test.blobIndex;
        EXPECT_EQ(reports.Reports()[0].line, test.line);
        EXPECT_EQ(reports.Reports()[0].context, 5);
        EXPECT_EQ(reports.CountContaining({"Blobbed"}), 1u);
    }

    // The null device builds no programs, so a missing blob is no news there.
    UseDevice(GraphicsDeviceType::Null);
    reports.Clear();
    description.blobIndex = 2;
    EXPECT_NE(Create(description, &shader), nullptr);
    EXPECT_EQ(reports.Count(), 0u);

    // A blob of another platform's program type is refused.
    UseDevice(GraphicsDeviceType::OpenGLCore);
    recipe.programType = 9;
    const std::vector<uint8_t> foreign = WriteProgramData({WriteCompiledProgram(recipe)});
    shader.GetProgramData().Resize(uint32_t(foreign.size()));
    std::memcpy(shader.GetProgramData().Data(), foreign.data(), foreign.size());
    // The data now holds a single blob. A readable blob of the wrong type gives no program at all:
    // there is no return to the description, whose own type 2 would be usable.
    description.blobIndex = 0;
    EXPECT_EQ(Create(description, &shader), nullptr);
}

TEST_F(ShaderProgramTest, TheDeviceProgramIsMadeOnceAndKeepsOnlyWhatBindingNeeds)
{
    Shader shader;
    shader.SetName("Lazy");
    auto program = Create(Description({}), &shader);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetDeviceProgram(), nullptr);
    EXPECT_EQ(program->GetName(), "Lazy");
    program->EnsureDeviceProgram();
    // The second call must find the stored program and leave the maker alone, which the call count
    // of 1 below confirms.
    program->EnsureDeviceProgram();
    ASSERT_NE(program->GetDeviceProgram(), nullptr);
    EXPECT_TRUE(program->HasValidDeviceProgram());
    EXPECT_EQ(ShaderProgramTestMaker::calls.load(), 1);
    EXPECT_EQ(program->GetCodeSize(), 0u);
    EXPECT_TRUE(program->GetName().empty());
    EXPECT_EQ(device->CountOf(172), 1u);  // named once
    const size_t destroysBefore = device->CountOf(60);
    program.reset();
    EXPECT_EQ(device->CountOf(60) - destroysBefore, 1u);
}

TEST_F(ShaderProgramTest, WhatTheDeviceFillsInTheCreationRecordReplacesTheReflection)
{
    Shader shader;
    shader.SetName("Reflected");
    SubProgramDescription description = Description({});
    TextureParameterDescription texture;
    texture.name = "_MainTex";
    texture.dimension = 2;
    description.textureParams.push_back(texture);
    // The program adds to this set again while the device program is made, so the set has to
    // outlive that call. Declared before the program, it is also destroyed after it.
    PropertyIdSet ids;
    auto program = Create(description, &shader, &ids);
    ASSERT_NE(program, nullptr);
    const ShaderProgramParameters* reflected = &program->GetParameters();
    const ShaderPropertyId extra = ShaderPropertyNameToID("_DeviceExtra");
    const ShaderProgramParameters* seen = nullptr;
    // The hook plays the back end: it runs inside the maker, looks at the reflection and name it
    // was handed, then overwrites name, parameters and mask and appends an id. It captures locals
    // by reference, so it must not run after this test.
    ShaderProgramTestMaker::fillResult = [&](GpuProgramCreation& result) {
        seen = result.reflection;
        EXPECT_EQ(result.name, "Reflected");
        result.name = "Reflected (device)";
        result.parameters = std::make_unique<ShaderProgramParameters>();
        result.parameters->AddTexture("_DeviceTex", 3, 0, 2, nullptr);
        result.parameters->Finalize();
        result.hasChannelMask = true;
        result.channelMask = 0x7;
        result.propertyIds.push_back(extra);
    };
    program->EnsureDeviceProgram();
    // Addresses alone are compared. By now the program answers with the device's parameters, so
    // neither pointer should be followed.
    EXPECT_EQ(seen, reflected);
    ASSERT_EQ(program->GetParameters().GetTextures().Size(), 1u);
    EXPECT_EQ(program->GetParameters().GetTextures()[0].index, 3);
    EXPECT_EQ(program->GetChannelMask(), 0x7u);
    EXPECT_TRUE(ids.Contains(extra));
    EXPECT_TRUE(ids.Contains(ShaderPropertyNameToID("_MainTex")));
    ASSERT_EQ(device->CountOf(172), 1u);
    EXPECT_NE(device->Trace().find("\"Reflected (device)\""), std::string::npos) << device->Trace();

    // A device that fills nothing keeps the reflection and the mask.
    ShaderProgramTestMaker::fillResult = nullptr;
    auto plain = Create(description, &shader, nullptr);
    const ShaderProgramParameters* plainReflected = &plain->GetParameters();
    plain->EnsureDeviceProgram();
    EXPECT_EQ(&plain->GetParameters(), plainReflected);
    EXPECT_EQ(plain->GetChannelMask(), 1u);
}

TEST_F(ShaderProgramTest, TwoThreadsMakingTheDeviceProgramLeaveOne)
{
    auto program = Create(Description({}));
    ASSERT_NE(program, nullptr);
    // While the first thread is inside the device call, a second makes and stores its own.
    RecordingGraphicsDevice* shared = device;
    // The maker takes the hook out before running it, so the second thread's own make does not
    // nest. Joining inside the hook fixes the order: the second program is stored before the first
    // thread's device call returns. The program's lock must not be held across that call, or the
    // join would never end.
    ShaderProgramTestMaker::duringMake = [&] {
        std::thread second([&] {
            // The current device is set per thread, so a new thread has to name it before using
            // the program.
            SetThreadGraphicsDevice(shared);
            program->EnsureDeviceProgram();
            SetThreadGraphicsDevice(nullptr);
        });
        second.join();
    };
    const size_t creates = device->CountOf(56);
    const size_t destroys = device->CountOf(60);
    program->EnsureDeviceProgram();
    EXPECT_EQ(device->CountOf(56) - creates, 2u);
    EXPECT_EQ(device->CountOf(60) - destroys, 1u);
    ASSERT_NE(program->GetDeviceProgram(), nullptr);
    // The first thread found the place taken and destroyed its own program, hence two creates and
    // one destroy. The last recorded call is that destroy, and its pointer must not be the program
    // that was kept.
    EXPECT_EQ(device->calls.back().pointers.size(), 1u);
    EXPECT_NE(device->calls.back().pointers[0], program->GetDeviceProgram());
}

}  // namespace
