// The command buffer: the stream it records, the refusals of bad script input, and the three
// replay passes on the recording device with fixture renderers, meshes, materials and render
// textures.

#include "render/command_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "core/memory/block_bump_buffer.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device_operations.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_runtime.h"
#include "objects/global_manager_table.h"
#include "render/effects/blit.h"
#include "render/camera/camera.h"
#include "render/render_node.h"
#include "tests/render/command_buffer_fixture.h"

namespace {

// Slot numbers the recording device counts its calls under. The tests pass them to CountOf to
// learn how often a replay made a given device call.
constexpr int32_t SlotSetWorldWithType = 25;
constexpr int32_t SlotApplyShaderParameters = 228;
constexpr int32_t SlotBindRenderTargets = 226;
constexpr int32_t SlotDrawProcedural = 208;
constexpr int32_t SlotClear = 7;
constexpr int32_t SlotDeviceCallbackEvent = 184;
// The camera's own target, named by kind alone, so it carries neither a property id nor an
// instance id.
const RenderTargetIdentifier CameraTarget{RenderTargetIdentifier::CameraTarget, NoShaderPropertyId, 0};

// Both helpers build the same TextureObject kind and differ in which field is filled. Temporary
// sets the property id and leaves the instance id 0, so the texture is looked up by name among the
// buffer's temporaries. Object sets the instance id of an existing texture and no property id.
RenderTargetIdentifier Temporary(ShaderPropertyId id) { return {RenderTargetIdentifier::TextureObject, id, 0}; }
RenderTargetIdentifier Object(const RenderTexture* texture)
{
    return {RenderTargetIdentifier::TextureObject, NoShaderPropertyId, texture->GetInstanceId()};
}

using CommandBufferTest = ::CommandBufferTest;

// ======== Recording ========

TEST_F(CommandBufferTest, RecordsStartOnFourByteBoundariesWithTheirPayloadSizes)
{
    // A fresh buffer already has 256 bytes of room. The growth check at the end of this test
    // builds on these two numbers.
    EXPECT_EQ(buffer->GetStream().Capacity(), 256u);
    EXPECT_EQ(buffer->GetStream().GrowthStep(), 8192u);
    EXPECT_STREQ(buffer->GetName(), CommandBuffer::DefaultName);

    FixtureRenderer* renderer = MakeRenderer();
    const float vector[4] = {1, 2, 3, 4};
    const float floats[3] = {1, 2, 3};
    ASSERT_TRUE(buffer->DrawRenderer(renderer, material, 0, 0));
    ASSERT_TRUE(buffer->SetGlobalFloatArray(ShaderPropertyNameToID("weights"), floats, 3));
    ASSERT_TRUE(buffer->SetGlobalVector(ShaderPropertyNameToID("tint"), vector));
    ASSERT_TRUE(buffer->ReleaseTemporaryTarget(ShaderPropertyNameToID("scratch")));
    ASSERT_TRUE(buffer->DrawMesh(Matrix4x4f(), nullptr, material, 0, 0, nullptr));

    // Pairs of record offset and command type. A record is a 4-byte type followed by its payload,
    // so the 32-byte DrawRenderer payload puts the next record at 36. The float array takes 4 for
    // the type, 8 of fixed payload and 3 * 4 of values, giving 60. The vector takes 24, giving 84,
    // and the release takes 8, giving 92. A new payload field shifts the offsets after it.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, 0}, {4 + 32, 16}, {36 + 4 + 8 + 12, 12}, {60 + 24, 10}, {84 + 8, 1}};
    EXPECT_EQ(Records(*buffer), expected);
    // The last record starts at 92 and adds its 4-byte type and a 100-byte DrawMesh payload, 196
    // bytes in total.
    EXPECT_EQ(buffer->GetSizeInBytes(), 92u + 4 + 100);
    // Only DrawRenderer and DrawMesh count as node commands here. The two global commands and the
    // release do not.
    EXPECT_EQ(buffer->GetNodeCommandCount(), 2u);
    EXPECT_TRUE(buffer->HasGlobals());

    // Growth past the first capacity keeps every record.
    for (int32_t index = 0; index < 100; ++index)
        ASSERT_TRUE(buffer->SetGlobalFloat(ShaderPropertyNameToID("grow"), float(index)));
    // The first five records already fill 196 of the 256 bytes, so a hundred more cannot fit and
    // at least one growth step of 8192 has to follow.
    EXPECT_GE(buffer->GetStream().Capacity(), 256u + 8192u);
    EXPECT_EQ(Records(*buffer).size(), 105u);
}

// The requested depth bits are reduced to a class when the command is recorded: zero or less gives
// 0, 1 to 16 gives 1, and above 16 gives 2. The cases sit on both sides of each limit.
TEST_F(CommandBufferTest, TemporaryDepthBitsBecomeThreeClasses)
{
    const struct {
        int32_t bits;
        int32_t depthClass;
    } cases[] = {{-4, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {32, 2}};
    for (const auto& test : cases) {
        buffer->Clear();
        ASSERT_TRUE(buffer->GetTemporaryTarget(1, 8, 8, test.bits, 0, 0, 0, 1));
        // Clear made this the first record, so its payload begins at byte 4, right after the type.
        const auto command = ReadPayload<GetTemporaryTargetCommand>(buffer->GetStream().Data(), 4);
        EXPECT_EQ(command.depthClass, test.depthClass) << test.bits << " bits";
    }
}

TEST_F(CommandBufferTest, BadScriptCountsAreRefusedWithOneErrorAndNothingRecorded)
{
    ReportCapture reports;
    // Nine entries, so that the nine-target case hands over a full array and is refused for its
    // count alone.
    const RenderTargetIdentifier colors[9] = {};
    const float value = 0.0f;
    const Matrix4x4f matrix;
    // Lambdas without captures convert to plain function pointers, which lets one table hold calls
    // of different shapes. The price is that the shared inputs must come in as parameters, used or
    // not.
    const struct {
        const char* what;
        bool (*record)(CommandBuffer&, const RenderTargetIdentifier*, const float*, const Matrix4x4f*);
    } cases[] = {
        {"no targets", [](CommandBuffer& b, const RenderTargetIdentifier* c, const float*, const Matrix4x4f*) {
             return b.SetRenderTargets(0, c, c[0], 0, -1, 0);
         }},
        {"nine targets", [](CommandBuffer& b, const RenderTargetIdentifier* c, const float*, const Matrix4x4f*) {
             return b.SetRenderTargets(9, c, c[0], 0, -1, 0);
         }},
        {"negative float count", [](CommandBuffer& b, const RenderTargetIdentifier*, const float* v, const Matrix4x4f*) {
             return b.SetGlobalFloatArray(1, v, -1);
         }},
        // Counts whose records would pass the 4 GB stream: refused before any value is read.
        {"float count past the stream", [](CommandBuffer& b, const RenderTargetIdentifier*, const float* v, const Matrix4x4f*) {
             // At 4 bytes a float, 0x7FFFFFFF values need almost 8 GB. The caller's pointer leads
             // to a single float, so the count has to be rejected before the copy starts.
             return b.SetGlobalFloatArray(1, v, 0x7FFFFFFF);
         }},
        {"vector count past the stream", [](CommandBuffer& b, const RenderTargetIdentifier*, const float*, const Matrix4x4f*) {
             static const float vectors[1][4] = {};
             // 2^28 vectors of 16 bytes are exactly 2^32 bytes. A size computed in 32 bits would
             // wrap to 0 and look harmless, so this case needs the wider arithmetic.
             return b.SetGlobalVectorArray(1, vectors, 1 << 28);
         }},
        {"matrix count past the stream", [](CommandBuffer& b, const RenderTargetIdentifier*, const float*, const Matrix4x4f* m) {
             // 0x04000000 is 2^26, and at 64 bytes a matrix that is again exactly 2^32 bytes, the
             // same wrap to 0 in 32 bits.
             return b.SetGlobalMatrixArray(1, m, 0x04000000);
         }},
        {"no instanced matrices", [](CommandBuffer& b, const RenderTargetIdentifier*, const float*, const Matrix4x4f* m) {
             return b.DrawMeshInstanced(nullptr, 0, nullptr, 0, m, 0, nullptr);
         }},
        {"too many instanced matrices", [](CommandBuffer& b, const RenderTargetIdentifier*, const float*, const Matrix4x4f* m) {
             // 1024 matrices are refused as a whole and not shortened to a smaller draw. The 250
             // of the chunk test further down are accepted.
             return b.DrawMeshInstanced(nullptr, 0, nullptr, 0, m, 1024, nullptr);
         }},
    };
    for (const auto& test : cases) {
        reports.Clear();
        EXPECT_FALSE(test.record(*buffer, colors, &value, &matrix)) << test.what;
        // A refusal must leave no half-written record, because the replay passes walk the stream
        // from record to record and would misread what follows.
        EXPECT_EQ(buffer->GetSizeInBytes(), 0u) << test.what;
        EXPECT_EQ(buffer->GetNodeCommandCount(), 0u) << test.what;
        EXPECT_FALSE(buffer->HasGlobals()) << test.what;
        ASSERT_EQ(reports.Count(), 1u) << test.what;
        // Only the Error bit is tested, so the report may carry other mode bits as well.
        EXPECT_EQ(reports.Reports()[0].mode & ReportMode::Error, ReportMode::Error) << test.what;
    }
    // An accepted instanced draw adds a sheet even when the caller passes none, as the chunk test
    // shows. This check proves that the two refused instanced draws left no such sheet behind.
    EXPECT_EQ(buffer->GetSheetCount(), 0u);
}

TEST_F(CommandBufferTest, ClearReleasesTheSheetsAndKeepsTemporariesAndHeldData)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.5f);
    ASSERT_TRUE(buffer->DrawProcedural(Matrix4x4f(), material, 0, 0, 3, 1, sheet));
    ASSERT_TRUE(buffer->GetTemporaryTarget(ShaderPropertyNameToID("scratch"), 4, 4, 0, 0, 0, 0, 1));
    // The buffer keeps a copy, not the caller's sheet.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Release();
    EXPECT_EQ(buffer->GetSheetCount(), 1u);

    RenderNodeQueue queue;
    // Prepare is the pass that takes the temporary from the pool and a reference on the material's
    // shared data. Both counts are therefore checked after it and not after recording.
    buffer->Prepare(globals, queue);
    ASSERT_EQ(buffer->GetTemporaryCount(), 1u);
    ASSERT_EQ(buffer->GetHeldMaterialDataCount(), 1u);
    // Clear drops what was recorded but not what Prepare acquired. Those resources belong to the
    // replay in progress and stay until FinishExecution.
    buffer->Clear();
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer->GetSheetCount(), 0u);
    EXPECT_FALSE(buffer->HasGlobals());
    EXPECT_EQ(buffer->GetTemporaryCount(), 1u);
    EXPECT_EQ(buffer->GetHeldMaterialDataCount(), 1u);
    // Needed even after Clear: this call gives back the temporary and the material data that the
    // buffer still holds.
    buffer->FinishExecution();
}

// ======== Walking the stream ========

TEST_F(CommandBufferTest, AnEmptyBufferReturnsFromEveryPassAtOnce)
{
    device->SetViewMatrix(Matrix4x4f());
    // Counted after the view matrix is set, so the comparison covers the passes alone. Saving and
    // restoring state around an empty stream would show up here as extra calls.
    const size_t before = device->calls.size();
    RenderNodeQueue queue;
    buffer->Prepare(globals, queue);
    buffer->Execute(globals, queue);
    buffer->ApplyGlobals(globals);
    buffer->FinishExecution();
    EXPECT_EQ(device->calls.size(), before) << device->Trace(before);
    EXPECT_EQ(queue.NodeCount(), 0u);
    EXPECT_EQ(globals.flags[1], 0);
}

// The walk cannot know the size of a record whose type it does not recognise, so it has no way to
// find the next one and must stop there. Records before it still take effect.
TEST_F(CommandBufferTest, AnUnknownTypeStopsEveryPassWithOneReport)
{
    const float vector[4] = {1, 1, 1, 1};
    const ShaderPropertyId before = ShaderPropertyNameToID("before");
    const ShaderPropertyId after = ShaderPropertyNameToID("after");
    const struct {
        uint32_t corruptRecord;
        // The report also names the type walked before the bad one. With record 1 corrupted that
        // is 11, the float command. With record 0 corrupted nothing came before, and the text
        // shows 21, the value of CommandTypeCount.
        const char* previous;
    } cases[] = {{1, "after command type 11"}, {0, "after command type 21"}};
    for (const auto& test : cases) {
        // Once-only reports are remembered across cases, so without this reset the second case
        // could find its report already spent.
        ReportOnce::Clear();
        buffer->Clear();
        globals.sheet.Clear();
        ASSERT_TRUE(buffer->SetGlobalFloat(before, 1.0f));
        ASSERT_TRUE(buffer->SetGlobalVector(after, vector));
        ASSERT_TRUE(buffer->SetGlobalFloat(after, 2.0f));
        const uint32_t offset = Records(*buffer)[test.corruptRecord].first;
        const uint32_t unknown = CommandTypeCount;
        // The record offset points at the type word, so these four bytes replace the type and
        // leave the payload intact. The stream hands out const data, hence the cast.
        std::memcpy(const_cast<uint8_t*>(buffer->GetStream().Data()) + offset, &unknown, 4);

        ReportCapture reports;
        RenderNodeQueue queue;
        buffer->Prepare(globals, queue);
        buffer->Execute(globals, queue);
        buffer->ApplyGlobals(globals);
        // Three passes meet the same bad record, yet one report is expected in total.
        EXPECT_EQ(reports.CountContaining({"unknown command type 21", test.previous, CommandBuffer::DefaultName}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, 256u);
        EXPECT_EQ(globals.sheet.Find(PropertyKind::Float, after), -1) << "nothing after the unknown record ran";
        // The first float lies before the bad record only when record 1 is corrupted. With record
        // 0 corrupted even that value must be absent.
        EXPECT_EQ(globals.sheet.Find(PropertyKind::Float, before) >= 0, test.corruptRecord == 1);
    }
}

// ======== Draws ========

TEST_F(CommandBufferTest, DrawRendererDrawsTheReservedNodeOrLeavesItInert)
{
    FixtureRenderer* drawing = MakeRenderer();
    // The batch covers submeshes 4 and 5. Submesh 7, asked for below, lies past the count of 2, is
    // limited to 1, and becomes 4 + 1 = 5.
    drawing->SetStaticBatchRange(4, 2);
    FixtureRenderer* declining = MakeRenderer();
    declining->buildsNode = false;

    RenderNodeQueue queue;
    queue.AddNode();  // a node of the frame before the buffer's
    ASSERT_TRUE(buffer->DrawRenderer(declining, material, 0, -1));
    ASSERT_TRUE(buffer->DrawRenderer(drawing, material, 7, 1));
    ASSERT_TRUE(buffer->DrawRenderer(drawing, nullptr, 0, -1));  // no material
    buffer->Prepare(globals, queue);
    ASSERT_EQ(queue.NodeCount(), 4u);

    const std::vector<std::pair<uint32_t, uint32_t>> records = Records(*buffer);
    // Prepare writes the node index back into each recorded payload. Node 0 belongs to the frame,
    // so the three draws reserve nodes 1, 2 and 3. Only the middle one gets a usable node; the
    // declined build and the draw without a material store -1, which makes Execute skip them.
    const int32_t stored[3] = {-1, 2, -1};
    for (size_t index = 0; index < 3; ++index) {
        const auto command = ReadPayload<DrawRendererCommand>(buffer->GetStream().Data(), records[index].first + 4);
        EXPECT_EQ(command.nodeIndex, stored[index]) << index;
    }
    EXPECT_EQ(declining->builds, 1);
    // The reserved node stays in the queue after a declined build, so its draw and cleanup
    // pointers must be null for code that later walks the queue.
    EXPECT_EQ(queue.Node(1).draw, nullptr);
    EXPECT_EQ(queue.Node(1).cleanup, nullptr);
    EXPECT_EQ(queue.Node(3).draw, nullptr);

    const size_t before = device->calls.size();
    buffer->Execute(globals, queue);
    // Pass 1 alone, the submesh limited to the batch's last (1) past its first (4).
    ASSERT_EQ(FixtureRenderer::draws.size(), 1u);
    EXPECT_EQ(FixtureRenderer::draws[0].nodeIndex, 2u);
    EXPECT_EQ(FixtureRenderer::draws[0].submesh, 5u);
    EXPECT_EQ(FixtureRenderer::draws[0].channelMask, 2u);
    EXPECT_EQ(FixtureRenderer::draws[0].rendererId, drawing->GetInstanceId());
    EXPECT_EQ(device->CountOf(SlotSetWorldWithType), 1u) << device->Trace(before);
    buffer->FinishExecution();
}

// A pass number is not checked while recording, so the out-of-range cases are recorded
// successfully and reported only during the replay, where they draw nothing.
TEST_F(CommandBufferTest, ShaderPassMinusOneDrawsEveryPassAndThePassCountIsReported)
{
    FixtureRenderer* renderer = MakeRenderer();
    const struct {
        int32_t pass;
        std::vector<uint32_t> masks;
        size_t errors;
    } cases[] = {{-1, {1, 2, 4}, 0}, {0, {1}, 0}, {PassCount - 1, {4}, 0}, {PassCount, {}, 1}, {-2, {}, 1}};
    for (const auto& test : cases) {
        ReportOnce::Clear();
        buffer->Clear();
        FixtureRenderer::draws.clear();
        ASSERT_TRUE(buffer->DrawRenderer(renderer, material, 0, test.pass));
        ReportCapture reports;
        Replay(*buffer);
        std::vector<uint32_t> masks;
        for (const NodeDraw& draw : FixtureRenderer::draws)
            masks.push_back(draw.channelMask);
        EXPECT_EQ(masks, test.masks) << "pass " << test.pass;
        EXPECT_EQ(reports.CountContaining({"shader pass"}), test.errors) << "pass " << test.pass;
        // The report list is empty for the valid cases, so its first entry may be read only when
        // an error is expected.
        if (test.errors != 0) {
            EXPECT_EQ(reports.Reports()[0].mode, 256u);
        }
    }
}

TEST_F(CommandBufferTest, MeshDrawsGoThroughTheMeshLayerAndSkipMissingMeshes)
{
    Mesh* mesh = MakeMesh();
    // An object of another type stands in for the mesh. Recording accepts it, and the type is
    // found out only when the replay looks the object up.
    Material* notAMesh = Produce<Material>();
    Matrix4x4f mirrored;
    // Negating one axis gives the matrix a determinant of -1, which turns the winding of the
    // triangles around.
    mirrored.Get(0, 0) = -1.0f;
    ASSERT_TRUE(buffer->DrawMesh(mirrored, mesh, material, 0, -1, nullptr));
    ASSERT_TRUE(buffer->DrawMesh(Matrix4x4f(), notAMesh, material, 0, -1, nullptr));
    ASSERT_TRUE(buffer->DrawMesh(Matrix4x4f(), mesh, nullptr, 0, -1, nullptr));

    const size_t before = device->calls.size();
    RenderNodeQueue queue;
    buffer->Prepare(globals, queue);
    // The mesh's vertices went to the device when its command was prepared.
    EXPECT_EQ(mesh->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty), 0u);
    EXPECT_NE(mesh->GetGpuBuffers().streams[0].vertexBuffer, nullptr);
    // All three commands reserve a node, including the two that cannot draw. Those stay without a
    // mesh draw record.
    EXPECT_EQ(queue.NodeCount(), 3u);
    EXPECT_NE(queue.Node(0).meshDrawRecord, nullptr);
    EXPECT_EQ(queue.Node(1).meshDrawRecord, nullptr);
    buffer->Execute(globals, queue);
    // One mesh drawn with three passes; the mirrored matrix is told as such.
    EXPECT_EQ(device->CountOf(69), 3u) << device->Trace(before);
    EXPECT_NE(device->Trace(before).find("SetWorldMatrixWithType([-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1], 4)"),
              std::string::npos);
    buffer->FinishExecution();
}

TEST_F(CommandBufferTest, ProceduralDrawsUseTheirMaterialAndSheet)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    sheet->SetFloat(ShaderPropertyNameToID("gloss"), 0.25f);
    ASSERT_TRUE(buffer->DrawProcedural(Matrix4x4f(), material, 1, 0, 6, 2, sheet));
    // A procedural draw without a material is recorded but makes no device call, so the counts
    // below belong to the first command alone.
    ASSERT_TRUE(buffer->DrawProcedural(Matrix4x4f(), nullptr, 1, 0, 6, 2, nullptr));
    // Released before the replay on purpose: the sheet applied below can come only from the copy
    // the buffer made when recording.
    sheet->Release();
    const size_t before = device->calls.size();
    Replay(*buffer);
    EXPECT_EQ(device->CountOf(SlotDrawProcedural), 1u) << device->Trace(before);
    EXPECT_EQ(device->CountOf(55), 1u) << "the sheet applied once per pass";
    EXPECT_NE(device->Trace(before).find("DrawProceduralGeometry(0, 6, 2)"), std::string::npos);
    EXPECT_GE(device->CountOf(SlotApplyShaderParameters), 1u);
}

TEST_F(CommandBufferTest, InstancedMeshDrawsSplitIntoChunksUnderTheInstancingKeyword)
{
    // Pass 0 declares 100 instances per draw; pass 1 declares no per-instance array.
    ShaderProgramParameters instanced;
    const int32_t constants = instanced.AddConstantBuffer("perInstance", 0, ConstantBufferModeFill, true);
    instanced.AddMatrix("instanceWorldMatrices", 0, 100, 0, 4, 4, constants, nullptr);
    instanced.Finalize();
    // The pass keeps the address of this local object, so the object must stay alive until the
    // replay below is over.
    passes[0].stages[0] = &instanced;
    std::vector<Matrix4x4f> matrices(250);
    Mesh* mesh = MakeMesh();
    ASSERT_TRUE(buffer->DrawMeshInstanced(mesh, 0, material, -1, matrices.data(), 250, nullptr));
    // The caller passed no sheet, yet the buffer now owns one for this instanced draw.
    ASSERT_EQ(buffer->GetSheetCount(), 1u);

    // A non-zero keyword word gives the replay something to preserve. Switching the instancing
    // keyword for the chunks must leave the caller's set exactly as it was.
    globals.keywords.words[0] = 1;
    const size_t before = device->calls.size();
    Replay(*buffer);
    EXPECT_EQ(globals.keywords.words[0], 1u);
    // 250 instances in draws of 100, 100 and 50, for pass 0 only.
    EXPECT_EQ(device->CountOf(69), 3u) << device->Trace(before);
    EXPECT_NE(device->Trace(before).find(", 50)"), std::string::npos);
}

// ======== Targets and temporaries ========

TEST_F(CommandBufferTest, AReleasedTemporaryIsStillFoundUntilTheReplayFinishes)
{
    const ShaderPropertyId scratch = ShaderPropertyNameToID("scratch");
    const ShaderPropertyId seen = ShaderPropertyNameToID("seenTexture");
    ASSERT_TRUE(buffer->GetTemporaryTarget(scratch, 32, 16, 24, 2, 0, 0, 1));
    // The release is recorded before the two uses. Executing it does not return the texture to the
    // pool, so the commands after it can still resolve the name.
    ASSERT_TRUE(buffer->ReleaseTemporaryTarget(scratch));
    ASSERT_TRUE(buffer->SetRenderTarget(Temporary(scratch), 0, -1, 0));
    ASSERT_TRUE(buffer->SetGlobalTexture(seen, Temporary(scratch)));

    ReportCapture reports;
    RenderNodeQueue queue;
    buffer->Prepare(globals, queue);
    RenderTexture* temporary = buffer->FindTemporary(scratch);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->width, 32);
    // The 24 requested depth bits fall into class 2, and the texture carries that class as its
    // depth format.
    EXPECT_EQ(temporary->depthFormat, 2);
    EXPECT_EQ(temporary->GetSettings().filterMode, 2);
    buffer->Execute(globals, queue);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(device->CountOf(SlotBindRenderTargets), 2u) << "bound, then the saved targets put back";
    uint32_t count = 0;
    const auto* entry = static_cast<const PropertyTextureEntry*>(globals.sheet.GetArrayValues(PropertyKind::Texture, seen, &count));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->textureId, temporary->GetTextureId());
    // The temporary's name is set as a global texture as well.
    EXPECT_GE(globals.sheet.Find(PropertyKind::Texture, scratch), 0);
    // Still in use after Execute although the release command has run. FinishExecution is the step
    // that hands the texture back.
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 1u);
    buffer->FinishExecution();
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 0u);
    EXPECT_EQ(buffer->GetTemporaryCount(), 0u);

    // A second replay gets the pooled texture again.
    Replay(*buffer);
    // One free texture and not two: the second replay took the pooled one and returned it instead
    // of making another.
    EXPECT_EQ(RenderTexturePool::Get()->FreeCount(), 1u);
}

// A bind is all or nothing. If one of the eight targets cannot be resolved, the other seven are
// not bound either, and the active targets stay as they were.
TEST_F(CommandBufferTest, EightTargetsWithOneMissingTemporaryWarnOnceAndChangeNothing)
{
    RenderTargetIdentifier colors[8];
    for (RenderTargetIdentifier& color : colors)
        color = Object(MakeTexture());
    colors[5] = Temporary(ShaderPropertyNameToID("neverMade"));
    ASSERT_TRUE(buffer->SetRenderTargets(8, colors, CameraTarget, 0, -1, 0));

    ReportCapture reports;
    const size_t before = device->calls.size();
    Replay(*buffer);
    // The second replay fails in the same way but must stay silent, as a buffer replayed every
    // frame would otherwise flood the log.
    Replay(*buffer);
    EXPECT_EQ(device->CountOf(SlotBindRenderTargets), 0u) << device->Trace(before);
    EXPECT_EQ(reports.CountContaining({"neverMade", CommandBuffer::DefaultName}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);

    // All eight resolved: one bind of eight surfaces, then the restore.
    buffer->Clear();
    colors[5] = Object(MakeTexture());
    ASSERT_TRUE(buffer->SetRenderTargets(8, colors, CameraTarget, 0, -1, 0));
    Replay(*buffer);
    // The failed replays above added no binds, so the total of 2 comes from this replay alone.
    EXPECT_EQ(device->CountOf(SlotBindRenderTargets), 2u);
}

TEST_F(CommandBufferTest, BuiltinTargetsComeFromTheCurrentCamera)
{
    Camera* camera = MakeCamera();
    RenderTexture* target = MakeTexture();
    RenderTexture* slot5 = MakeTexture();
    // Kind 2 is the target the camera's render draws into, not its target texture.
    camera->SetTargetTexture(MakeTexture());
    camera->SetCurrentRenderTarget(target);
    camera->GetPassState().SetTarget(5, slot5);
    GetRenderableRegistry().SetCurrentCamera(camera);

    RenderNodeQueue queue;
    // Prepare returns at once on an empty buffer. This command exists only so that the pass runs
    // and picks up the current camera.
    ASSERT_TRUE(buffer->SetGlobalFloat(1, 0.0f));
    buffer->Prepare(globals, queue);
    const struct {
        int32_t kind;
        RenderTexture* texture;
        bool usable;
    } cases[] = {{2, target, true}, {5, slot5, true}, {7, nullptr, false}};
    ReportCapture reports;
    for (const auto& test : cases) {
        RenderTexture* texture = nullptr;
        EXPECT_EQ(buffer->ResolveTarget(test.kind, NoShaderPropertyId, "test", texture), test.usable) << test.kind;
        EXPECT_EQ(texture, test.texture) << test.kind;
    }
    EXPECT_EQ(reports.CountContaining({"built-in render target 7"}), 1u);
    // The camera keeps ids: slots outside 0..15 and destroyed textures read as none.
    EXPECT_EQ(camera->GetPassTarget(16), nullptr);
    EXPECT_EQ(camera->GetPassTarget(-1), nullptr);
    // Slot 5 still holds the id, but the lookup no longer finds an object. Keeping ids avoids a
    // dangling pointer when a texture is destroyed.
    DestroyObjectById(slot5->GetInstanceId());
    EXPECT_EQ(camera->GetPassTarget(5), nullptr);

    // Without a camera every slot is empty; the camera's own target (kind 2) is the back buffer.
    GetRenderableRegistry().SetCurrentCamera(nullptr);
    // Prepared again so that the buffer takes note of the camera being gone.
    buffer->Prepare(globals, queue);
    // Starts out non-null, so the null checked below proves that ResolveTarget wrote the result.
    // Success together with a null texture stands for the back buffer.
    RenderTexture* texture = target;
    EXPECT_TRUE(buffer->ResolveTarget(2, NoShaderPropertyId, "test", texture));
    EXPECT_EQ(texture, nullptr);
    buffer->FinishExecution();
}

TEST_F(CommandBufferTest, TemporariesRefuseBadAntialiasingAndNonSquareCubes)
{
    RenderTexturePool& pool = *RenderTexturePool::Get();
    const struct {
        TemporaryTextureDescriptor description;
        bool made;
    } cases[] = {
        {{16, 16, 0, 0, 0, 0, 0, 1}, true},
        {{16, 16, 0, 0, 0, 0, 0, 8}, true},
        {{16, 16, 0, 0, 0, 0, 0, 3}, false},
        {{16, 16, 0, 0, 0, 0, 0, 16}, false},
        {{16, 16, 0, 0, 0, 0, 0, 0}, false},
        {{16, 16, 0, 0, TemporaryTextureOption::Cube, 0, 0, 1}, true},
        {{16, 8, 0, 0, TemporaryTextureOption::Cube, 0, 0, 1}, false},
        {{12, 12, 0, 0, TemporaryTextureOption::Cube, 0, 0, 1}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(pool.GetTemporary(test.description) != nullptr, test.made)
            << test.description.width << "x" << test.description.height << " aa " << test.description.antiAliasing;

    ReportCapture reports;
    // A texture the pool did not hand out must not enter its free list, so the release is
    // reported.
    pool.ReleaseTemporary(MakeTexture());
    EXPECT_EQ(reports.CountContaining({"not taken from the temporary pool"}), 1u);
}

TEST_F(CommandBufferTest, BlitsDrawOneQuadPerPassIntoTheDestination)
{
    constexpr int32_t SlotImmediateEnd = 153;
    constexpr int32_t SlotApplyPropertySheet = 55;
    RenderTexture* source = MakeTexture();
    RenderTexture* destination = MakeTexture();
    // The material's shader declares the main texture (a runtime without sub-shaders, so the
    // draws still take the shader's plain passes).
    ShaderRuntime declaring;
    // Puts a shader's own runtime back when the test ends, also when an assertion leaves it early.
    // Locals are destroyed in reverse order, so this runs before the runtime declared above it
    // goes away, and the shader is not left pointing at a dead object.
    struct RestoreRuntime {
        Shader& shader;
        ShaderRuntime* runtime;
        ~RestoreRuntime() { shader.SetRuntime(runtime); }
    } restore{shader, shader.GetRuntime()};
    declaring.defaultProperties = PropertySheet::Construct(Label20);
    declaring.defaultProperties->AddTextureProperty(BlitMainTextureId(), nullptr);
    shader.SetRuntime(&declaring);
    material->SetShader(&shader);
    // Guards the setup: a material that does not declare the main texture would make the checks on
    // flags and sheets below meaningless.
    ASSERT_TRUE(material->HasProperty(BlitMainTextureId()));
    // A blit without a material copies through the built-in copy shader, of one pass here.
    Shader* copy = Produce<Shader>();
    copy->SetName(BlitCopyShaderName);
    copy->AddPass(&passes[0]);
    RestoreRuntime restoreCopy{*copy, copy->GetRuntime()};
    copy->SetRuntime(&declaring);
    ShaderNameRegistry* names = Produce<ShaderNameRegistry>();
    names->Add(copy->GetInstanceId(), BlitCopyShaderName);
    // The copy shader is found by name through this registry, so it has to be in its slot before
    // the blit without a material is replayed.
    SetGlobalManager(ShaderNameRegistry::Slot, names);
    struct ForgetNames {
        ~ForgetNames() { SetGlobalManager(ShaderNameRegistry::Slot, nullptr); }
    } forgetNames;
    const struct {
        const Material* material;
        int32_t pass;
        size_t quads;
    } cases[] = {{nullptr, 0, 1}, {material, -1, PassCount}, {material, 1, 1}};
    for (const auto& test : cases) {
        buffer->Clear();
        ASSERT_TRUE(buffer->Blit(Object(source), Object(destination), test.material, test.pass));
        // The device keeps its calls from one case to the next, so the counts are compared as
        // differences from these starting values.
        const size_t quads = device->CountOf(SlotImmediateEnd);
        const size_t sheets = device->CountOf(SlotApplyPropertySheet);
        RenderNodeQueue queue;
        buffer->Prepare(globals, queue);
        const auto command = ReadPayload<BlitCommand>(buffer->GetStream().Data(), 4);
        EXPECT_EQ(command.blitFlags, test.material != nullptr ? 3u : 1u);
        buffer->Execute(globals, queue);
        buffer->FinishExecution();
        EXPECT_EQ(device->CountOf(SlotImmediateEnd) - quads, test.quads) << "pass " << test.pass;
        // The source reaches each pass through the blit's own sheet.
        EXPECT_EQ(device->CountOf(SlotApplyPropertySheet) - sheets, test.quads) << "pass " << test.pass;
    }
    // The material's own main texture is left as it was: the blit only bound the source.
    MaterialSharedData* data = material->AcquireSharedData();
    uint32_t count = 0;
    const auto* entry = static_cast<const PropertyTextureEntry*>(
        data->sheet.GetArrayValues(PropertyKind::Texture, BlitMainTextureId(), &count));
    EXPECT_TRUE(entry == nullptr || entry->textureId != source->GetTextureId());
    data->Release();
    // The destination was bound and the targets put back after each replay.
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// ======== Globals ========

TEST_F(CommandBufferTest, TaggedIdsGoToTheDeviceTablesOnlyWhenExecutingAndWithinBounds)
{
    const float vector[4] = {1, 2, 3, 4};
    Matrix4x4f matrix;
    matrix.Get(0, 3) = 9.0f;
    const struct {
        ShaderPropertyId id;
        bool isMatrix;
        bool inTable;
    } cases[] = {
        {ShaderPropertyId(ShaderPropertyTag::Vector | 5), false, true},
        {ShaderPropertyId(ShaderPropertyTag::Vector | uint32_t(BuiltinVectorCount - 1)), false, true},
        {ShaderPropertyId(ShaderPropertyTag::Vector | uint32_t(BuiltinVectorCount)), false, false},
        {ShaderPropertyId(ShaderPropertyTag::Vector | 0x3FFFFFFF), false, false},
        {ShaderPropertyId(ShaderPropertyTag::Matrix | 18), true, true},
        {ShaderPropertyId(ShaderPropertyTag::Matrix | 19), true, false},
        // A vector command with a matrix tag is an ordinary global.
        {ShaderPropertyId(ShaderPropertyTag::Matrix | 3), false, false},
    };
    for (const auto& test : cases) {
        ReportOnce::Clear();
        buffer->Clear();
        globals.sheet.Clear();
        // Resets the tables so that a value written by an earlier case cannot pass for the result
        // of this one.
        device->GetBuiltinValues().Init();
        if (test.isMatrix)
            ASSERT_TRUE(buffer->SetGlobalMatrix(test.id, matrix));
        else
            ASSERT_TRUE(buffer->SetGlobalVector(test.id, vector));
        const int32_t kind = test.isMatrix ? PropertyKind::Matrix : PropertyKind::Vector;
        const uint32_t index = ShaderPropertyIndex(test.id);

        ReportCapture reports;
        Replay(*buffer);
        // A value lands in exactly one place: the device table when the id fits it, the globals
        // sheet otherwise.
        EXPECT_EQ(globals.sheet.Find(kind, test.id) >= 0, !test.inTable) << std::hex << test.id;
        if (test.inTable && test.isMatrix) {
            EXPECT_EQ(device->GetBuiltinValues().matrices[index].Get(0, 3), 9.0f);
        }
        if (test.inTable && !test.isMatrix) {
            EXPECT_EQ(device->GetBuiltinValues().vectors[index][3], 4.0f);
        }
        // A report is due only when the tag matches the command but the index does not fit. The
        // vector command with a matrix tag is left out by the comparison, so it expects none.
        const bool outOfTable = (uint32_t(test.id) & ShaderPropertyTag::Mask) ==
                                    (test.isMatrix ? ShaderPropertyTag::Matrix : ShaderPropertyTag::Vector) &&
                                !test.inTable;
        EXPECT_EQ(reports.Count(), outOfTable ? 1u : 0u) << std::hex << test.id;

        // The globals-only pass never writes the device tables.
        globals.sheet.Clear();
        device->GetBuiltinValues().Init();
        buffer->ApplyGlobals(globals);
        // In this pass even an id that fits the table goes to the sheet, so the value is found
        // there for every case.
        EXPECT_GE(globals.sheet.Find(kind, test.id), 0) << std::hex << test.id;
        if (test.inTable && !test.isMatrix) {
            EXPECT_EQ(device->GetBuiltinValues().vectors[index][3], 0.0f);
        }
    }
}

TEST_F(CommandBufferTest, TheGlobalsOnlyPassAppliesOnlyGlobals)
{
    // Without a global command it does nothing, not even the reports of its targets.
    ASSERT_TRUE(buffer->SetRenderTarget(Temporary(ShaderPropertyNameToID("missing")), 0, -1, 0));
    ASSERT_TRUE(buffer->ClearRenderTarget(1, ColorRGBAf{}, 1.0f));
    {
        ReportCapture reports;
        const size_t before = device->calls.size();
        buffer->ApplyGlobals(globals);
        EXPECT_EQ(reports.Count(), 0u);
        EXPECT_EQ(device->calls.size(), before);
    }
    const float values[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ASSERT_TRUE(buffer->SetGlobalVectorArray(ShaderPropertyNameToID("lights"), values, 2));
    ASSERT_TRUE(buffer->SetGlobalBuffer(ShaderPropertyNameToID("buffer"), 17));
    // Recorded among the globals to show that the pass steps over it: the device call count below
    // must not move.
    ASSERT_TRUE(buffer->DeviceCallbackEvent(3, 4));
    ReportCapture reports;
    const size_t before = device->calls.size();
    buffer->ApplyGlobals(globals);
    // With globals present the stream is walked, and the target recorded at the start is now
    // looked up, although it is not bound.
    EXPECT_EQ(reports.CountContaining({"missing"}), 1u) << "the target is resolved for its report";
    EXPECT_EQ(device->calls.size(), before) << device->Trace(before);
    uint32_t count = 0;
    const auto* lights = static_cast<const float*>(
        globals.sheet.GetArrayValues(PropertyKind::Vector, ShaderPropertyNameToID("lights"), &count));
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(count, 2u);
    // Element 7 is the last component of the second vector, 1 * 4 + 3, so both vectors arrived
    // whole and in order.
    EXPECT_EQ(lights[7], 8.0f);
    EXPECT_GE(globals.sheet.Find(PropertyKind::Buffer, ShaderPropertyNameToID("buffer")), 0);
}

// ======== Saving and restoring ========

TEST_F(CommandBufferTest, ExecutionRestoresMatricesTargetsFlagAndSampling)
{
    Matrix4x4f view;
    view.Get(0, 3) = 3.0f;
    device->SetViewMatrix(view);
    // 7 differs from both the 0 of a fresh context and the 1 seen while executing, so only a true
    // restore can bring it back.
    globals.flags[1] = 7;
    RenderTexture* shadow = MakeTexture(RenderTextureShadowFormat);
    shadow->SetFilterMode(2);
    RenderTexture* target = MakeTexture();
    RenderSurface* before = nullptr;
    device->GetActiveColorSurface(&before, 0);

    ASSERT_TRUE(buffer->SetTargetSamplingMode(Object(shadow), 1));
    ASSERT_TRUE(buffer->SetRenderTarget(Object(target), 0, -1, 0));
    ASSERT_TRUE(buffer->DrawRenderer(MakeRenderer(), material, 0, 0));
    ASSERT_TRUE(buffer->ClearRenderTarget(1, ColorRGBAf{}, 1.0f));
    ASSERT_TRUE(buffer->DeviceCallbackEvent(11, 12));
    // Runs in the middle of the replay and changes the view matrix behind the buffer's back. The
    // buffer must therefore put back the matrix it saved at the start, whatever the draws did.
    FixtureRenderer::onDraw = [] {
        Matrix4x4f changed;
        changed.Get(1, 3) = 5.0f;
        GetThreadGraphicsDevice()->SetViewMatrix(changed);
        // While executing, the new target is active.
        EXPECT_NE(RenderTexture::GetActive(0), nullptr);
    };

    RenderNodeQueue queue;
    buffer->Prepare(globals, queue);
    buffer->Execute(globals, queue);
    ASSERT_EQ(FixtureRenderer::draws.size(), 1u);
    EXPECT_EQ(FixtureRenderer::draws[0].executingFlag, 1);
    EXPECT_EQ(globals.flags[1], 7);
    // The saved view has 3 at row 0 and the renderer's has 5 at row 1. Checking both entries tells
    // a full restore from a partial one.
    EXPECT_EQ(device->GetViewMatrix().Get(0, 3), 3.0f);
    EXPECT_EQ(device->GetViewMatrix().Get(1, 3), 0.0f);
    RenderSurface* after = nullptr;
    device->GetActiveColorSurface(&after, 0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // The sampling mode set on the shadow texture lasts for this execution only. The texture is
    // shared with other users, so its depth sampling and filter mode return to their earlier
    // values.
    EXPECT_EQ(shadow->depthSampleMode, 0);
    EXPECT_EQ(shadow->GetSettings().filterMode, 2);
    EXPECT_EQ(device->CountOf(SlotClear), 1u);
    EXPECT_EQ(device->CountOf(SlotDeviceCallbackEvent), 1u);
    buffer->FinishExecution();
}

TEST_F(CommandBufferTest, FinishExecutionReleasesEachHeldMaterialDataOnce)
{
    MaterialSharedData* data = material->AcquireSharedData();
    const int32_t base = data->GetRefCount();
    FixtureRenderer* renderer = MakeRenderer();
    ASSERT_TRUE(buffer->DrawRenderer(renderer, material, 0, 0));
    ASSERT_TRUE(buffer->DrawProcedural(Matrix4x4f(), material, 0, 0, 3, 1, nullptr));
    ASSERT_TRUE(buffer->Blit(CameraTarget, CameraTarget, material, 0));
    RenderNodeQueue queue;
    buffer->Prepare(globals, queue);
    // The renderer draw, the procedural draw and the blit each take their own reference, even
    // though they share one material. The matching release must therefore happen three times.
    EXPECT_EQ(data->GetRefCount(), base + 3);
    buffer->Execute(globals, queue);
    buffer->FinishExecution();
    EXPECT_EQ(data->GetRefCount(), base);
    EXPECT_EQ(buffer->GetHeldMaterialDataCount(), 0u);
    // A second finish finds nothing held and must not release again, as that would drop references
    // owned by others.
    buffer->FinishExecution();
    EXPECT_EQ(data->GetRefCount(), base);
    data->Release();
}

TEST_F(CommandBufferTest, CopiesAreDeepAndImmediateExecutionFinishes)
{
    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    ASSERT_TRUE(buffer->DrawProcedural(Matrix4x4f(), material, 0, 0, 3, 1, sheet));
    ASSERT_TRUE(buffer->GetTemporaryTarget(1, 4, 4, 0, 0, 0, 0, 1));
    sheet->Release();
    buffer->SetName("copied");
    CommandBuffer* copy = CommandBuffer::CopyConstruct(*buffer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSizeInBytes(), buffer->GetSizeInBytes());
    // Compared before the copy runs, because Prepare writes into the recorded payloads and the two
    // streams would no longer have to match.
    EXPECT_EQ(std::memcmp(copy->GetStream().Data(), buffer->GetStream().Data(), buffer->GetSizeInBytes()), 0);
    EXPECT_EQ(copy->GetSheetCount(), 1u);
    EXPECT_STREQ(copy->GetName(), "copied");
    // Emptying the source first shows that the copy owns its stream and its sheet and does not
    // share them.
    buffer->Clear();
    copy->ExecuteImmediately(globals);
    EXPECT_EQ(device->CountOf(SlotDrawProcedural), 1u);
    // ExecuteImmediately covers the whole cycle of prepare, execute and finish, so no temporary is
    // left for the caller to give back.
    EXPECT_EQ(copy->GetTemporaryCount(), 0u);
    EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 0u);
    copy->Release();
}

}  // namespace
