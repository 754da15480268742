// The graphics utilities on the recording device: which clears go native and which draw the
// clear shader's quad (and that a quad clear leaves the matrices as they were),
// the textured quad's coordinates, the global setters' fast paths into the device's built-ins,
// and the stage buffer whose pointers are taken after every stage is written.

#include "graphics/graphics_utilities.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/builtin_property_tables.h"
#include "graphics/immediate_state.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_program.h"
#include "tests/graphics/shaders/stored_shader_support.h"

namespace {

// Runs the Graphics helper functions against a recording device and reads the result from its call
// counts, its captured vertex data and its built-in values. The fixture builds on the stored
// shader support and adds plain shader passes that share one parameter stage, from which a test
// can register a clear shader of a chosen size. The global property sheet and the shader name
// registry belong to the process, so the fixture creates the sheet only when there is none, and
// the clear tests register their shader by name. Base set-up comes first and base tear-down last.
class GraphicsUtilitiesTest : public StoredShaderTest {
protected:
    void SetUp() override
    {
        StoredShaderTest::SetUp();
        // Finalized before the passes take its address; all nine share this one stage.
        stage.Finalize();
        for (ShaderPass& pass : passes)
            pass.stages[0] = &stage;
        // Remembers who owns the global properties, so that TearDown destroys them only if this
        // fixture created them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
    }
    void TearDown() override
    {
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        StoredShaderTest::TearDown();
    }
    // The clear shader with the first passCount plain passes, known by its name.
    void RegisterClearShader(uint32_t passCount)
    {
        // Expects passCount to be at most 9, the size of the pass array. The shader is given
        // pointers to the fixture's passes, not copies.
        Shader* shader = MakeShader(ClearShaderName, {});
        for (uint32_t index = 0; index < passCount; ++index)
            shader->AddPass(&passes[index]);
        // The clear code finds the shader by name, so without this entry it behaves as if there
        // were none.
        MakeRegistry()->Add(shader->GetInstanceId(), ClearShaderName);
    }
    // Adds up bytes / stride over the recorded draws. A draw with stride 0 counts as no vertices,
    // which also avoids dividing by zero.
    size_t QuadVertices() const
    {
        size_t vertices = 0;
        for (const auto& draw : device->draws)
            vertices += draw.stride != 0 ? draw.bytes.size() / draw.stride : 0;
        return vertices;
    }
    // Reads the bytes of the last draw as immediate vertices, so there must be a draw and the
    // index must lie within it; callers check QuadVertices first.
    const ImmediateVertexData& Vertex(size_t index) const
    {
        return reinterpret_cast<const ImmediateVertexData*>(device->draws.back().bytes.data())[index];
    }

    // Declared before the passes that point to it, so it is destroyed after them.
    ShaderProgramParameters stage;
    // One more than the eight passes a usable clear shader has, so that the case with too many can
    // be built.
    ShaderPass passes[9];
    bool hadGlobals = false;
};

TEST_F(GraphicsUtilitiesTest, ClearTargetGoesNativeOrDrawsTheClearShadersPass)
{
    struct Case {
        const char* name;
        bool quadClears;
        bool partialClears;
        RectInt viewport;
        uint32_t shaderPasses;  // 0: no clear shader
        bool native;
        bool quad;
    };
    const RectInt whole{0, 0, 640, 480};
    const RectInt half{0, 0, 320, 480};
    // A native clear needs a device that does not ask for quads, and either a viewport over the
    // whole target or support for partial clears. Otherwise the quad is drawn, but only with a
    // shader of exactly 8 passes: with none, 7 or 9, nothing is cleared at all.
    const Case cases[] = {
        {"whole target", false, false, whole, 8, true, false},
        {"half target, partial clears", false, true, half, 8, true, false},
        {"half target, no partial clears", false, false, half, 8, false, true},
        {"device asks for quads", true, true, whole, 8, false, true},
        {"no clear shader", true, true, whole, 0, false, false},
        {"seven passes", true, true, whole, 7, false, false},
        {"nine passes", true, true, whole, 9, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts on a new device, so the counts of clears and vertices below belong to
        // that case alone.
        UseDevice(GraphicsDeviceType::OpenGLCore);
        if (test.shaderPasses != 0)
            RegisterClearShader(test.shaderPasses);
        // The passes are shared by all cases, so a binding left by the previous one has to be
        // wiped; -1 means not bound.
        for (ShaderPass& pass : passes)
            pass.boundState.passIndex = -1;
        GetGraphicsCaps().renderTextures.needsQuadClear = test.quadClears ? 1 : 0;
        GetGraphicsCaps().renderTextures.clearsPartialViewport = test.partialClears ? 1 : 0;
        device->SetViewport(test.viewport);
        Matrix4x4f projection;
        // A projection unlike any a flat quad would use, so a matrix left behind by the quad shows
        // in the byte comparison below.
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        device->SetProjectionMatrix(projection);
        const size_t before = device->calls.size();

        const uint32_t flags = 5;  // colour and stencil
        Graphics::ClearTarget(flags, ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f}, 1.0f, 3, nullptr);

        EXPECT_EQ(device->CountOf(7), test.native ? 1u : 0u);
        EXPECT_EQ(QuadVertices(), test.quad ? 4u : 0u);
        // The low three bits of the flags select the pass: 5 & 7 = 5. This also explains the eight
        // passes, one for each value from 0 to 7.
        EXPECT_EQ(passes[5].boundState.passIndex, test.quad ? 5 : -1) << "pass flags & 7";
        for (int32_t other : {0, 1, 7})
            EXPECT_EQ(passes[other].boundState.passIndex, -1);
        if (test.quad) {
            EXPECT_EQ(Vertex(0).color[1], 0.5f);
            // Vertex 2 is the corner (1, 1), so the quad spans the unit square.
            EXPECT_EQ(Vertex(2).position[0], 1.0f);
            EXPECT_EQ(Vertex(2).position[1], 1.0f);
        }
        // Checked in the native cases too: no path may leave the projection changed, not even by a
        // rounded bit.
        EXPECT_EQ(std::memcmp(&device->GetProjectionMatrix(), &projection, sizeof(projection)), 0);
        if (test.native) {
            EXPECT_NE(device->Trace(before).find("7 Clear(5"), std::string::npos) << device->Trace(before);
        }
        // Empties the registry slot, so the next case cannot find this case's shader; the case
        // without a clear shader relies on that.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
    }
}

TEST_F(GraphicsUtilitiesTest, TheMipLevelSizesTheWholeTarget)
{
    RegisterClearShader(8);
    // With partial clears off, a native clear is possible only if the viewport counts as the whole
    // target.
    GetGraphicsCaps().renderTextures.clearsPartialViewport = 0;
    // The back buffer has no levels: level 2 of a 640 x 480 target is 160 x 120.
    RenderTargetSetup setup;
    device->GetBackBufferColorSurface(&setup.colorSurfaces[0]);
    setup.colorCount = 1;
    setup.mipLevel = 2;
    device->SetActiveRenderTargets(setup);
    // 640 >> 2 is 160 and 480 >> 2 is 120. Compared with the size of level 0, this viewport would
    // look partial and a quad would be drawn instead.
    device->SetViewport(RectInt{0, 0, 160, 120});
    Graphics::ClearTarget(1, ColorRGBAf{}, 1.0f, 0, nullptr);
    EXPECT_EQ(device->CountOf(7), 1u);
    EXPECT_EQ(QuadVertices(), 0u);
}

TEST_F(GraphicsUtilitiesTest, TexturedQuadsRunOverTheSourceRectangleFlippedOrNot)
{
    for (const bool flip : {false, true}) {
        // Drops the quad of the previous pass through the loop, so the count of 4 stands for one
        // call.
        device->draws.clear();
        Graphics::DrawTexturedQuad(*device, flip, Rectf(0.25f, 0.5f, 0.5f, 0.25f));
        ASSERT_EQ(QuadVertices(), 4u);
        // Corners (0, 0), (0, 1), (1, 1), (1, 0).
        const float expectedU[4] = {0.25f, 0.25f, 0.75f, 0.75f};
        // The source rectangle runs from v = 0.5 to 0.5 + 0.25 = 0.75, and flipping swaps those
        // two ends. The u range, 0.25 to 0.75, stays the same.
        const float low = flip ? 0.75f : 0.5f;
        const float high = flip ? 0.5f : 0.75f;
        const float expectedV[4] = {low, high, high, low};
        for (size_t corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(Vertex(corner).texCoords[0][0], expectedU[corner]) << flip << corner;
            EXPECT_EQ(Vertex(corner).texCoords[0][1], expectedV[corner]) << flip << corner;
            EXPECT_EQ(Vertex(corner).color[0], 1.0f);
        }
    }
}

TEST_F(GraphicsUtilitiesTest, BuiltInVectorsAndMatricesGoToTheDeviceAndOtherIdsToTheSheet)
{
    PropertySheet& sheet = GlobalShaderProperties::Get()->sheet;
    const float value[4] = {1, 2, 3, 4};
    // A built-in id carries its kind in the tag bits and its table index in the rest: here the
    // vector tag with index 7.
    const ShaderPropertyId builtinVector = ShaderPropertyId(ShaderPropertyTag::Vector | 7u);
    Graphics::SetGlobalVector(builtinVector, value);
    // Component 2 of entry 7 is the third value passed, 3.
    EXPECT_EQ(device->GetBuiltinValues().vectors[7][2], 3.0f);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(5, 6, 7));
    const ShaderPropertyId builtinMatrix = ShaderPropertyId(ShaderPropertyTag::Matrix | 3u);
    Graphics::SetGlobalMatrix(builtinMatrix, matrix);
    EXPECT_EQ(std::memcmp(&device->GetBuiltinValues().matrices[3], &matrix, sizeof(matrix)), 0);
    // An index past the tables writes nothing anywhere.
    Graphics::SetGlobalVector(ShaderPropertyId(ShaderPropertyTag::Vector | uint32_t(BuiltinVectorCount)), value);
    Graphics::SetGlobalMatrix(ShaderPropertyId(ShaderPropertyTag::Matrix | uint32_t(BuiltinMatrixCount)), matrix);
    // Covers the valid ids as well as the two past the end: neither kind may fall through to the
    // sheet. The check relies on the sheet being empty on entry.
    EXPECT_EQ(sheet.EntryCount(), 0u);

    const ShaderPropertyId user = ShaderPropertyNameToID("_UserVector");
    Graphics::SetGlobalVector(user, value);
    // As -1 this id has all its bits set, the tag bits included, so it must be told apart from the
    // built-ins before its index is used.
    Graphics::SetGlobalVector(NoShaderPropertyId, value);
    Graphics::SetGlobalMatrix(ShaderPropertyNameToID("_UserMatrix"), matrix);
    Graphics::SetGlobalFloat(ShaderPropertyNameToID("_UserFloat"), 0.5f);
    EXPECT_TRUE(sheet.HasProperty(user));
    EXPECT_TRUE(sheet.HasProperty(NoShaderPropertyId)) << "-1 is the sheet's, like any other id";
    EXPECT_TRUE(sheet.HasProperty(ShaderPropertyNameToID("_UserMatrix")));
    EXPECT_TRUE(sheet.HasProperty(ShaderPropertyNameToID("_UserFloat")));
    EXPECT_FALSE(sheet.HasProperty(builtinVector));
    EXPECT_FALSE(sheet.HasProperty(builtinMatrix));
    // Entry 0 was not written by any call above, so a value here would mean that an id without a
    // tag had been taken for an index.
    EXPECT_EQ(device->GetBuiltinValues().vectors[0][0], 0.0f) << "a user id never reaches the built-ins";
}

TEST_F(GraphicsUtilitiesTest, StagePointersAreTakenAfterEveryStageIsWritten)
{
    ShaderKeywordSet keywords;
    DynamicArray<uint8_t> code(LabelTempThread);
    ShaderProgram first("S", 2, code, nullptr, keywords);
    ShaderProgram second("S", 2, code, nullptr, keywords);
    // Only slots 0 and 3 are filled, with a gap between them, so the order of the blocks has to
    // follow the slots.
    const ShaderProgram* programs[AssembledStageCount] = {&first, nullptr, nullptr, &second, nullptr, nullptr};
    PropertySheet sheet;
    // The buffer starts with no room, so writing the second stage moves it.
    DynamicArray<uint8_t> buffer(LabelTempThread);
    // The three output arrays are left uninitialised, so the call has to write all their entries,
    // those of empty stages included.
    uint32_t words[AssembledStageCount];
    const GpuProgram* devicePrograms[AssembledStageCount];
    const uint8_t* pointers[AssembledStageCount];
    ASSERT_TRUE(AssembleStageParameters(buffer, words, devicePrograms, pointers, programs, sheet));
    // If either size were 0, the two pointers below could coincide and the offset check would
    // prove little.
    ASSERT_NE(words[0], 0u);
    ASSERT_NE(words[3], 0u);
    // The sizes add up to the whole buffer, so the blocks lie side by side without a gap or a
    // header.
    EXPECT_EQ(words[0] + words[3], buffer.Size());
    EXPECT_EQ(pointers[0], buffer.Data());
    // Stage 3 starts where stage 0 ends. Both pointers must refer to the final storage: one taken
    // before the buffer grew would point into released memory.
    EXPECT_EQ(pointers[3], buffer.Data() + words[0]);
    // An empty slot yields size 0 and two null pointers, so a consumer can tell it from a stage
    // that has parameters.
    for (int32_t empty : {1, 2, 4, 5}) {
        EXPECT_EQ(words[empty], 0u);
        EXPECT_EQ(pointers[empty], nullptr);
        EXPECT_EQ(devicePrograms[empty], nullptr);
    }
}

}  // namespace
