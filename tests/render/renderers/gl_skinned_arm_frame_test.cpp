// Skinned arms drawn on the OpenGL device: a two-bone arm mesh with vertex colours and one
// blend-shape channel is written to an object file and read back through the object store; two
// skinned mesh renderers share it under one fake animator whose lower bone turns 45 degrees about
// the elbow. The left arm has its blend shape at 0, the right one at weight 100, which thickens the
// forearm upwards. The frame step deforms both on CPU jobs, node preparation builds their nodes,
// and each node's draw callback draws its deformed buffer through a program that outputs the
// vertex colour. The second frame adds a row of four tinted sprite renderers, one flipped, drawn
// as one batch from a sprite whose 4 x 4 checker texture is read from an object file. Each
// 128 x 64 frame equals its golden image. The tests skip, naming the step, only when no OpenGL
// context can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/texture/texture2d.h"
#include "objects/instance_id_map.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_renderer.h"
#include "serialize/object_store.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/render/renderers/gl_frame_device.h"
#include "tests/render/renderers/gl_frame_drawing.h"
#include "tests/render/renderers/mesh_scene_file.h"
#include "tests/render/renderers/skinned_mesh_renderer_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr int32_t FrameWidth = 128;
constexpr int32_t FrameHeight = 64;
// The arm: columns of two vertices along x from 0 to ArmLength, ArmWidth across; the elbow at
// x = 1 blends the two bones over ElbowBlend either side.
constexpr int32_t ArmColumns = 9;
constexpr uint32_t ArmVertices = 2 * ArmColumns;
constexpr float ArmLength = 2.0f;
constexpr float ArmWidth = 0.3f;
constexpr float Elbow = 1.0f;
constexpr float ElbowBlend = 0.25f;
constexpr float BendDegrees = 45.0f;
// The blend shape lifts the forearm's upper edge by this much at full weight.
constexpr float ThickenBy = 0.25f;
constexpr float FullWeight = 100.0f;

const char* const SpriteVertexProgram =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec4 tint;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    tint = inColor;\n"
    "    uv = inTexCoord;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";
const char* const SpriteFragmentProgram =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "in vec4 tint;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(texture(mainTexture, uv).rgb * tint.rgb, 1.0); }\n";

// The sprites' program: the texture's texel times the vertex colour.
std::vector<uint8_t> SpriteProgramBlob()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(SpriteVertexProgram, SpriteFragmentProgram);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    CompiledConstantBufferSpec globals{"$Globals", 0, {}};
    globals.parameters.push_back({"eg_MatrixMVP", 0, 4, 4, 1, 0, 0});
    program.constantBuffers = {globals};
    program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteCompiledProgram(program);
}

// The skin matrix of the lower bone: a turn about z through the elbow.
Matrix4x4f BentElbow()
{
    const float radians = BendDegrees * 3.14159265f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Matrix4x4f m;
    m.Get(0, 0) = c;
    m.Get(0, 1) = -s;
    m.Get(1, 0) = s;
    m.Get(1, 1) = c;
    m.Get(0, 3) = Elbow - c * Elbow;
    m.Get(1, 3) = -s * Elbow;
    return m;
}

// The arm in memory: upper-arm vertices follow bone 0, forearm ones bone 1, blended across the
// elbow; coloured from orange at the shoulder to teal at the hand.
Mesh* MakeArm()
{
    auto* mesh = MeshSceneFile::Produce<Mesh>();
    std::vector<Vector3f> positions;
    std::vector<ColorRGBAf> colors;
    std::vector<BoneWeights4> weights;
    std::vector<Vector3f> thicken(ArmVertices);
    for (int32_t column = 0; column < ArmColumns; ++column) {
        const float x = ArmLength * float(column) / float(ArmColumns - 1);
        const float lower = std::fmin(std::fmax((x - (Elbow - ElbowBlend)) / (2 * ElbowBlend), 0.0f), 1.0f);
        for (int32_t edge = 0; edge < 2; ++edge) {
            positions.push_back({x, edge == 0 ? -ArmWidth / 2 : ArmWidth / 2, 0});
            colors.push_back({0.95f - 0.8f * lower, 0.55f + 0.25f * lower, 0.15f + 0.7f * lower, 1.0f});
            BoneWeights4 record;
            record.weight[0] = 1.0f - lower;
            record.weight[1] = lower;
            record.boneIndex[1] = 1;
            weights.push_back(record);
            if (edge == 1 && x > Elbow)
                thicken[positions.size() - 1] = Vector3f(0, ThickenBy, 0);
        }
    }
    std::vector<uint16_t> indices;
    for (uint16_t column = 0; column + 1 < ArmColumns; ++column) {
        const uint16_t a = uint16_t(2 * column);
        indices.insert(indices.end(), {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2),
                                       uint16_t(a + 3)});
    }
    EXPECT_TRUE(mesh->SetVertices(positions.data(), ArmVertices));
    EXPECT_TRUE(mesh->SetColors(colors.data(), ArmVertices));
    EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, MeshTopology::Triangles,
                                 Mesh::SetIndicesOptions::Indices16));
    EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), ArmVertices));
    const Matrix4x4f bindPoses[2];
    mesh->SetBindPoses(bindPoses, 2);
    mesh->bonePathHashes.PushBack(Crc32OfCString("Upper"));
    mesh->bonePathHashes.PushBack(Crc32OfCString("Upper/Lower"));
    mesh->rootBonePathHash = Crc32OfCString("Body");
    BlendShapeFrame frame;
    EXPECT_TRUE(BlendShapes::AddFrameDeltas(thicken.data(), nullptr, nullptr, mesh->blendShapes.deltaVertices, frame,
                                            ArmVertices));
    mesh->blendShapes.frames.PushBack(frame);
    mesh->blendShapes.frameWeights.PushBack(FullWeight);
    BlendShapeChannel channel;
    BlendShapes::MakeChannel("thicken", 0, 1, channel);
    mesh->blendShapes.channels.push_back(channel);
    mesh->RecalculateBounds();
    return mesh;
}

class GLSkinnedArmFrameTest : public SkinnedMeshRendererTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
        SkinnedMeshRendererTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!frameDevice.Start(FrameWidth, FrameHeight))
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        gl = frameDevice.gl;
    }
    void TearDown() override
    {
        // The renderers' deformed buffers and the mesh's buffers go while the device that made
        // them exists; then everything the store loaded goes before the store.
        queue.Clear();
        std::vector<NativeObject*> objects;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
        frameDevice.Stop(device);
        ObjectStore::Destroy();
        SkinnedMeshRendererTest::TearDown();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }

    // The arm written to an object file, then read back through the store.
    Mesh* LoadArm()
    {
        MeshSceneFile::SceneObjects scene;
        MeshSceneFile::Keep(scene, MakeArm(), Mesh::PersistentId);
        const std::string path = folder + "/skinned_arm.bin";
        MeshSceneFile::WriteScene(path, scene);
        NativeObject* loaded = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
        return loaded != nullptr && loaded->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(loaded) : nullptr;
    }

    // A renderer of the arm on its own entity under the character, at position.
    SkinnedMeshRenderer* MakeArmRenderer(Mesh* mesh, Entity* character, const Vector3f& position)
    {
        SkinnedMeshRenderer* renderer = MakeRenderer(mesh, false);
        Transform::SetParent(rendererEntity->GetTransform(), character->GetTransform(), 0);
        rendererEntity->GetTransform()->SetPosition(position);
        renderer->SetUpdateWhenOffscreen(true);
        return renderer;
    }

    // The two arms under one animator, the lower bone bent; the second at full blend weight.
    void MakeArms(Mesh* arm, const Vector3f& plainAt, const Vector3f& thickenedAt, SkinnedMeshRenderer*& plain,
                  SkinnedMeshRenderer*& thickened)
    {
        callbacks.skeleton = {{Crc32OfCString("Upper"), 0}, {Crc32OfCString("Upper/Lower"), 1},
                              {arm->rootBonePathHash, 2}};
        callbacks.matrices = {Matrix4x4f(), BentElbow(), Matrix4x4f()};
        Entity* character = MakeEntity("Character");
        Add(character, "FakeAnimator");
        plain = MakeArmRenderer(arm, character, plainAt);
        thickened = MakeArmRenderer(arm, character, thickenedAt);
        thickened->SetBlendShapeWeight(0, FullWeight);
    }

    // A 4 x 4 checker of point-filtered texels written to an object file and read back.
    Texture2D* LoadChecker()
    {
        StoredTexture texture;
        texture.name = "Checker";
        texture.filterMode = 0;
        texture.anisoLevel = 1;
        texture.mipMapBias = 0.0f;
        texture.wrapMode = 0;
        texture.colorSpace = 0;
        for (int32_t index = 0; index < 16; ++index) {
            const uint8_t light = ((index % 4) + (index / 4)) % 2 == 0 ? 255 : 110;
            texture.pixels.insert(texture.pixels.end(), {light, light, light, 255});
        }
        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = Texture2D::PersistentId;
        layout.types = {type};
        layout.AddObject(1, 0, texture.Build(false));
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/checker.bin";
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        NativeObject* loaded = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
        return loaded != nullptr && loaded->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(loaded)
                                                                                 : nullptr;
    }

    SpriteRenderer* MakeSprite(Sprite* sprite, const Vector3f& position, const ColorRGBAf& tint, bool flipX)
    {
        Entity* entity = MakeEntity("Sprite");
        entity->GetTransform()->SetPosition(position);
        SpriteRenderer* renderer = Produce<SpriteRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        renderer->SetSprite(sprite->GetInstanceId());
        renderer->SetColor(tint);
        renderer->SetFlipX(flipX);
        return renderer;
    }

    void BeginFrame()
    {
        gl->BeginFrameRendering();
        const ColorRGBAf background{0.08f, 0.08f, 0.12f, 1.0f};
        gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
        gl->SetViewMatrix(Matrix4x4f{});
        Matrix4x4f projection;
        projection.SetPerspective(30.0f, 2.0f, 0.5f, 50.0f);
        gl->SetProjectionMatrix(projection);
    }

    // Each arm node's draw callback at its world matrix.
    void DrawArms(ShaderPassRuntime& pass, Shader& shader)
    {
        ShaderPassBoundState bound;
        bound.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Color);
        for (uint32_t index = 0; index < uint32_t(queue.GetPreparedCount()); ++index) {
            const RenderNode& node = queue.Node(index);
            ASSERT_NE(node.draw, nullptr);
            gl->SetWorldMatrix(node.worldMatrix);
            ASSERT_TRUE(ShaderParameters::BindPass(*gl, pass, 0, nullptr, nullptr, &shader, nullptr, nullptr));
            node.draw(queue.Nodes(), index, &bound, 0);
        }
    }

    char folderBuffer[64] = "/tmp/skinned_arm_test_XXXXXX";
    std::string folder;
    ObjectStore* store = nullptr;
    GLFrameDevice frameDevice;
    GraphicsDevice* gl = nullptr;
    RenderNodeQueue queue;
};

TEST_F(GLSkinnedArmFrameTest, ABentArmAndABentThickenedArmMatchTheirGoldenFrame)
{
    Mesh* arm = LoadArm();
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->GetVertexCount(), ArmVertices);
    ASSERT_EQ(arm->blendShapes.channels.size(), 1u);
    SkinnedMeshRenderer* plain = nullptr;
    SkinnedMeshRenderer* thickened = nullptr;
    MakeArms(arm, {-1.75f, -0.5f, -4.0f}, {0.15f, -0.5f, -4.0f}, plain, thickened);
    ASSERT_TRUE(plain->UsesAnimatorBones());

    Shader shader;
    ReportCapture reports;
    ShaderPassRuntime* pass = frameDevice.MakePass(shader, "SkinnedArm", VertexColorProgramBlob());
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(pass->IsSupported("SkinnedArm"));

    UpdateSkinnedMeshes(true, nullptr);
    EXPECT_EQ(callbacks.jobsRun, 2) << "one bone-matrix job a renderer";
    PrepareVisibleNodes({plain, thickened}, queue);
    ASSERT_EQ(queue.GetPreparedCount(), 2);
    BeginFrame();
    DrawArms(*pass, shader);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
    const std::string mismatch = CompareWithGolden("skinned_arms", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

TEST_F(GLSkinnedArmFrameTest, TheArmsAndABatchOfTexturedSpritesMatchTheirGoldenFrame)
{
    Mesh* arm = LoadArm();
    ASSERT_NE(arm, nullptr);
    Texture2D* checker = LoadChecker();
    ASSERT_NE(checker, nullptr);
    SkinnedMeshRenderer* plain = nullptr;
    SkinnedMeshRenderer* thickened = nullptr;
    MakeArms(arm, {-1.75f, 0.05f, -4.0f}, {0.15f, 0.05f, -4.0f}, plain, thickened);

    // 4 x 4 texels at 12 a unit, pivot at the middle of the left edge.
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(checker, Rectf(0, 0, 4, 4), Vector2f(0.0f, 0.5f), 12.0f, 0, Sprite::MeshType::Quad, Vector4f(),
                       0.0f, false, nullptr);
    const std::vector<SpriteRenderer*> sprites = {
        MakeSprite(sprite, {-1.6f, -0.75f, -4.0f}, {1.0f, 0.3f, 0.3f, 1.0f}, false),
        MakeSprite(sprite, {-0.2f, -0.75f, -4.0f}, {0.3f, 1.0f, 0.3f, 1.0f}, true),
        MakeSprite(sprite, {0.2f, -0.75f, -4.0f}, {0.3f, 0.5f, 1.0f, 1.0f}, false),
        MakeSprite(sprite, {1.1f, -0.75f, -4.0f}, {1.0f, 1.0f, 0.4f, 1.0f}, false),
    };

    Shader armShader;
    Shader spriteShader;
    ReportCapture reports;
    ShaderPassRuntime* armPass = frameDevice.MakePass(armShader, "SkinnedArm", VertexColorProgramBlob());
    ASSERT_NE(armPass, nullptr);
    ShaderPassRuntime* spritePass = frameDevice.MakePass(spriteShader, "TexturedSprite", SpriteProgramBlob());
    ASSERT_NE(spritePass, nullptr);
    ASSERT_TRUE(spritePass->IsSupported("TexturedSprite"));

    UpdateSkinnedMeshes(true, nullptr);
    PrepareVisibleNodes({plain, thickened}, queue);
    ASSERT_EQ(queue.GetPreparedCount(), 2);
    RenderNodeQueue spriteQueue;
    PrepareVisibleNodes(std::vector<Renderer*>(sprites.begin(), sprites.end()), spriteQueue);
    ASSERT_EQ(spriteQueue.GetPreparedCount(), 4);

    BeginFrame();
    DrawArms(*armPass, armShader);
    std::vector<RenderNodeRunItem> items;
    for (uint32_t index = 0; index < 4; ++index) {
        ASSERT_NE(spriteQueue.Node(index).batchedDraw, nullptr);
        items.push_back({index, 0});
    }
    ASSERT_TRUE(ShaderParameters::BindPass(*gl, *spritePass, 0, nullptr, nullptr, &spriteShader, nullptr, nullptr));
    RenderNodeRun run;
    run.items = items.data();
    run.itemCount = uint32_t(items.size());
    InstancedPassState state;
    state.channelMask =
        (1u << VertexChannel::Position) | (1u << VertexChannel::Color) | (1u << VertexChannel::TexCoord0);
    spriteQueue.Node(0).batchedDraw(spriteQueue.Nodes(), run, state);
    gl->PresentFrame();
    spriteQueue.Clear();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
    const std::string mismatch = CompareWithGolden("skinned_arms_and_sprites", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
