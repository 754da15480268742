// The command buffer's script calls on the fake runtime: refused target counts that record
// nothing, the temporary target's depth classes, a release made twice, a null mesh and counts
// beyond their arrays refused before recording, and a cleared buffer's size.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "render/command_buffer.h"
#include "render/command_buffer_records.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Placed directly before a literal, this prefix completes the name of a command buffer entry.
#define BUFFER "Engine.Core.CommandBuffer::"

class CommandBufferBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        meshClass = EngineClass("Mesh", engineObject);
        matrixClass = EngineClass("Matrix4x4f", nullptr, {.isValueType = true, .valueSize = sizeof(Matrix4x4f)});
        identifierClass = EngineClass("RenderTargetIdentifier", nullptr,
                                      {.isValueType = true, .valueSize = sizeof(RenderTargetIdentifier)});
        core->RebuildNativeClassIndex();
        wrapper = fake.NewObject(commandBufferClass);
        Call<void>(BUFFER "Init", wrapper);
        // The pointer is borrowed from the wrapper, which owns the one reference made by Init. It
        // stays usable until TearDown releases through the wrapper.
        buffer = static_cast<CommandBuffer*>(HandleStyle::RecordWord(wrapper));
        ASSERT_NE(buffer, nullptr);
    }
    void TearDown() override
    {
        // This is the entry that balances Init; tests that add references of their own must give
        // them back before this point.
        Call<void>(BUFFER "ReleaseNative", wrapper);
        RenderBindingsTest::TearDown();
    }

    ScriptArrayPtr Identifiers(uint32_t count)
    {
        return ScriptArray::New(identifierClass, sizeof(RenderTargetIdentifier), count);
    }

    ScriptClassPtr meshClass = nullptr;
    ScriptClassPtr matrixClass = nullptr;
    ScriptClassPtr identifierClass = nullptr;
    ScriptObjectPtr wrapper = nullptr;
    CommandBuffer* buffer = nullptr;
};

TEST_F(CommandBufferBindingsTest, RenderTargetCountsOutsideOneToEightReportAndRecordNothing)
{
    const RenderTargetIdentifier depth;
    // The two counts lie just outside the range on either side. A size of 0 after each shows that
    // the call was refused before any part of a command was written.
    for (uint32_t count : {9u, 0u}) {
        reports.Clear();
        Call<void>(BUFFER "SetRenderTargets", wrapper, Identifiers(count), &depth);
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << count;
        EXPECT_EQ(buffer->GetSizeInBytes(), 0u) << count;
    }
    Call<void>(BUFFER "SetRenderTargets", wrapper, ScriptArrayPtr(nullptr), &depth);
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    reports.Clear();
    // Eight is the largest count allowed, so it must pass without a report and leave a command in
    // the buffer.
    Call<void>(BUFFER "SetRenderTargets", wrapper, Identifiers(8), &depth);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 0u);
    EXPECT_GT(buffer->GetSizeInBytes(), 0u);
}

TEST_F(CommandBufferBindingsTest, TemporaryTargetDepthBitsRecordTheirDepthClass)
{
    // A depth of 24 bits gives class 2 and 16 gives class 1. A single bit already counts as class
    // 1, while a negative number is treated like zero and gives class 0.
    const struct {
        int32_t bits;
        int32_t depthClass;
    } cases[] = {{24, 2}, {16, 1}, {0, 0}, {1, 1}, {-8, 0}};
    for (const auto& c : cases) {
        // Emptying the buffer puts each case's command at the start of the stream, where the fixed
        // offset below expects it.
        Call<void>(BUFFER "Clear", wrapper);
        Call<void>(BUFFER "GetTemporaryTarget", wrapper, int32_t(7), int32_t(64), int32_t(32), c.bits, int32_t(1),
                   int32_t(0), int32_t(0), int32_t(1));
        // The size is asserted first because the read below would otherwise run past the end of a
        // short stream. The payload starts after the first 4 bytes of the record.
        ASSERT_GE(buffer->GetSizeInBytes(), 4u + sizeof(GetTemporaryTargetCommand));
        const auto command = ReadPayload<GetTemporaryTargetCommand>(buffer->GetStream().Data(), 4);
        EXPECT_EQ(command.depthClass, c.depthClass) << c.bits;
        EXPECT_EQ(command.nameId, 7) << c.bits;
    }
}

TEST_F(CommandBufferBindingsTest, NullMeshAndOversizedCountsRaiseBeforeRecording)
{
    const Matrix4x4f matrix;
    // This wrapper has no native buffer, so the call below lacks both a receiver and a mesh, and
    // the message tells which of them is looked at first.
    ScriptObjectPtr dead = fake.NewObject(commandBufferClass);
    Call<void>(BUFFER "DrawMesh", dead, ScriptObjectPtr(nullptr), &matrix, ScriptObjectPtr(nullptr), int32_t(0),
               int32_t(-1), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "NullReferenceException: CommandBuffer.DrawMesh needs a mesh")
        << "the mesh is tested before the receiver";
    Call<void>(BUFFER "DrawMesh", wrapper, ScriptObjectPtr(nullptr), &matrix, ScriptObjectPtr(nullptr), int32_t(0),
               int32_t(-1), ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);

    Mesh* mesh = Mesh::CreateRuntime();
    ScriptArrayPtr two = ScriptArray::New(matrixClass, sizeof(Matrix4x4f), 2);
    // Three is more than the two matrices in the array and -1 is below zero. Both must raise and
    // leave the buffer empty, before the exact count of 2 is accepted.
    for (int32_t count : {3, -1}) {
        Call<void>(BUFFER "DrawMeshInstanced", wrapper, WrapperOf(mesh), int32_t(0), ScriptObjectPtr(nullptr),
                   int32_t(-1), two, count, ScriptObjectPtr(nullptr));
        EXPECT_EQ(RaisedKind(), "ArgumentException") << count;
    }
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    Call<void>(BUFFER "DrawMeshInstanced", wrapper, WrapperOf(mesh), int32_t(0), ScriptObjectPtr(nullptr), int32_t(-1),
               two, int32_t(2), ScriptObjectPtr(nullptr));
    EXPECT_EQ(Raised(), "");
    EXPECT_GT(buffer->GetSizeInBytes(), 0u);
    NativeObject::Destroy(mesh);
}

TEST_F(CommandBufferBindingsTest, ClearEmptiesTheBufferAndASecondReleaseDoesNothing)
{
    const Matrix4x4f matrix;
    Mesh* mesh = Mesh::CreateRuntime();
    Call<void>(BUFFER "DrawMesh", wrapper, WrapperOf(mesh), &matrix, ScriptObjectPtr(nullptr), int32_t(0), int32_t(-1),
               ScriptObjectPtr(nullptr));
    // A second command of another kind is recorded, so Clear has to drop more than a single draw.
    Call<void>(BUFFER "SetGlobalFloat", wrapper, int32_t(3), 1.5f);
    EXPECT_GT(Call<int32_t>(BUFFER "GetSizeInBytes", wrapper), 0);
    Call<void>(BUFFER "Clear", wrapper);
    EXPECT_EQ(Call<int32_t>(BUFFER "GetSizeInBytes", wrapper), 0);
    NativeObject::Destroy(mesh);

    // A second wrapper's reference keeps the buffer alive through both of this one's releases.
    buffer->AddRef();
    ScriptObjectPtr second = fake.NewObject(commandBufferClass);
    // Storing the word adds no reference, which is why AddRef comes first and takes the count from
    // 1 to 2.
    HandleStyle::SetRecordWord(second, buffer);
    Call<void>(BUFFER "ReleaseNative", second);
    // The release also empties the wrapper's word. That is what makes the second release harmless:
    // it finds no buffer, so the count stays at 1.
    EXPECT_EQ(HandleStyle::RecordWord(second), nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    Call<void>(BUFFER "ReleaseNative", second);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // Unlike a release, an ordinary call on a wrapper without a buffer raises.
    Call<int32_t>(BUFFER "GetSizeInBytes", second);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
