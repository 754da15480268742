// The draws after the eyes rendered, on the recording device: the mirror's fit of an eye to its
// part of the window, its flipped and double-wide sources, the copy of the extra set into the
// ring set of the frame, and the occlusion mesh masked only before a whole-eye camera. The draws
// go to the real device: the fixture leaves the thread without a device of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_eye_textures.h"
#include "modules/vr/vr_mirror_drawing.h"
#include "render/effects/blit.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

// One vertex of an immediate draw: its position in the target and the texture coordinate it reads.
struct Corner {
    float x, y, u, v;
};

// Draws with hand-made shaders on the recording device and reads the geometry back out of the
// recorded calls. The blit and clear shaders are looked up by name, so both must be registered
// before anything is drawn.
class VRMirrorTest : public VRTest {
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // The global properties may already exist when the test starts. They are destroyed at the
        // end only if they were created here, so that another owner does not lose them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        AddShader(BlitCopyShaderName, 1);
        // The clear shader gets its full number of passes, since a clear picks a pass by index.
        AddShader(ClearShaderName, int32_t(ClearShaderPassCount));
    }
    void TearDown() override
    {
        // Emptied first, so that the slot does not go on pointing at this test's registry during
        // and after the base tear-down.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        VRTest::TearDown();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
    }

    // Makes a shader of empty passes. The shader gets only raw pointers to them, so the arrays are
    // kept in shaderPasses. They are allocated on the heap and keep their addresses when that
    // vector grows with the next shader.
    void AddShader(const char* name, int32_t passCount)
    {
        auto& passes = shaderPasses.emplace_back(std::make_unique<PlainPasses>());
        passes->stages = std::make_unique<ShaderProgramParameters[]>(size_t(passCount));
        passes->passes = std::make_unique<ShaderPass[]>(size_t(passCount));
        Shader* shader = Produce<Shader>();
        shader->SetName(name);
        for (int32_t pass = 0; pass < passCount; ++pass) {
            // The parameters are finalised before a pass points at them and before the pass is
            // handed to the shader.
            passes->stages[size_t(pass)].Finalize();
            passes->passes[size_t(pass)].stages[0] = &passes->stages[size_t(pass)];
            shader->AddPass(&passes->passes[size_t(pass)]);
        }
        names->Add(shader->GetInstanceId(), name);
    }

    static void UseWindow(int32_t width, int32_t height)
    {
        // The old screen manager has to go before one of the new size is created.
        ScreenManager::Destroy();
        ScreenManager::Create(width, height);
    }

    static VRDeviceInterface Table(int32_t layouts, int32_t width, int32_t height)
    {
        VRDeviceInterface table{};
        table.textureLayouts = layouts;
        // A ring of one set, so whatever the frame counter is, set 0 is the one drawn from or
        // copied into.
        table.textureSetCount = 1;
        table.eyeTextureWidth = width;
        table.eyeTextureHeight = height;
        return table;
    }

    // The corners of every immediate quad or triangle list since call index from, each vertex
    // with the texture coordinate set before it.
    std::vector<std::vector<Corner>> Primitives(size_t from = 0) const
    {
        std::vector<std::vector<Corner>> out;
        // Kept from one vertex to the next, as in immediate drawing: a vertex without a new
        // texture coordinate repeats the last one.
        Corner pending{};
        for (size_t index = from; index < realDevice->calls.size(); ++index) {
            const std::string name = realDevice->calls[index].name;
            const char* arguments = realDevice->calls[index].arguments.c_str();
            float z = 0.0f;
            if (name == "ImmediateBegin")
                out.emplace_back();
            else if (name == "ImmediateTexCoordAll")
                std::sscanf(arguments, "%f, %f, %f", &pending.u, &pending.v, &z);
            else if (name == "ImmediateVertex" && !out.empty()) {
                // The depth is read but not kept. A vertex recorded before the first begin is
                // passed over, since there is no primitive to put it in.
                std::sscanf(arguments, "%f, %f, %f", &pending.x, &pending.y, &z);
                out.back().push_back(pending);
            }
        }
        return out;
    }

    // The arguments of the calls with this name, compared as text, in the order they were made.
    std::vector<std::string> CallsNamed(const char* wanted, size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t index = from; index < realDevice->calls.size(); ++index)
            if (std::string(realDevice->calls[index].name) == wanted)
                out.push_back(realDevice->calls[index].arguments);
        return out;
    }

    // The main texture's scale and offset of every applied sheet that had one, in order.
    std::vector<std::vector<float>> MainTextureScaleOffsets() const
    {
        // A texture's scale and offset are a property of their own, whose name is the texture's
        // name with a suffix. The four numbers are scale x, scale y, offset x and offset y.
        const ShaderPropertyId id = ShaderPropertyNameToID(
            std::string("mainTexture") + TextureAuxiliarySuffixes[TextureAuxiliary::ScaleOffset]);
        std::vector<std::vector<float>> out;
        for (const auto& vectors : realDevice->appliedSheetVectors)
            for (const RecordingGraphicsDevice::AppliedVector& vector : vectors)
                if (vector.id == id)
                    out.emplace_back(vector.value, vector.value + 4);
        return out;
    }

    // The passes point at the stages. Members are destroyed in reverse order, so with the stages
    // declared first the passes go before what they point at.
    struct PlainPasses {
        std::unique_ptr<ShaderProgramParameters[]> stages;
        std::unique_ptr<ShaderPass[]> passes;
    };
    // Owns what the shaders point at and lives until the fixture itself is destroyed, which is
    // after TearDown.
    std::vector<std::unique_ptr<PlainPasses>> shaderPasses;
    ShaderNameRegistry* names = nullptr;
    bool hadGlobals = false;
};

// The corners are expected in drawing order: bottom left, top left, top right, bottom right. A
// flipped source exchanges only the top and bottom texture coordinates; the positions stay the
// same.
void ExpectRect(const std::vector<Corner>& quad, const Rectf& destination, const Rectf& source, bool flipped,
                const char* what)
{
    // Ends only this helper and not the calling test, but keeps the loop below from reading past
    // the end of the quad.
    ASSERT_EQ(quad.size(), 4u) << what;
    const float sourceBottom = flipped ? source.y + source.height : source.y;
    const float sourceTop = flipped ? source.y : source.y + source.height;
    const Corner expected[4] = {{destination.x, destination.y, source.x, sourceBottom},
                                {destination.x, destination.y + destination.height, source.x, sourceTop},
                                {destination.x + destination.width, destination.y + destination.height,
                                 source.x + source.width, sourceTop},
                                {destination.x + destination.width, destination.y, source.x + source.width,
                                 sourceBottom}};
    for (int32_t corner = 0; corner < 4; ++corner) {
        // The numbers were read back from recorded text, so they are compared with a tolerance and
        // not bit for bit.
        EXPECT_NEAR(quad[size_t(corner)].x, expected[corner].x, 1e-4f) << what << " corner " << corner;
        EXPECT_NEAR(quad[size_t(corner)].y, expected[corner].y, 1e-4f) << what << " corner " << corner;
        EXPECT_NEAR(quad[size_t(corner)].u, expected[corner].u, 1e-4f) << what << " corner " << corner;
        EXPECT_NEAR(quad[size_t(corner)].v, expected[corner].v, 1e-4f) << what << " corner " << corner;
    }
}

// The fit divides the shape of the source by the shape of the destination. Above 1 the width is
// cut, below 1 the height. The wide window gives 1 / 2, so the height halves and starts at 0.25.
// The crop covers 600 x 600 pixels for a window twice as wide as high: its height goes from 0.6 to
// 0.3, and y moves by 0.15 to 0.35. A window of no size has no shape, and the source comes back
// unchanged.
TEST(VRMirrorFitTest, TheSourceIsNarrowedOrShortenedAboutItsCentreToKeepItsAspect)
{
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf leftHalf(0.0f, 0.0f, 0.5f, 1.0f);
    const struct {
        const char* what;
        float sourceWidth, sourceHeight;
        Rectf source;
        float destinationWidth, destinationHeight;
        Rectf destination;
        Rectf fitted;
    } cases[] = {
        // r = 1 / (960 / 1080) = 1.125: the width goes to 1 / 1.125.
        {"square eye into half of 1920 x 1080", 1000, 1000, whole, 1920, 1080, leftHalf,
         Rectf(0.0555556f, 0.0f, 0.8888889f, 1.0f)},
        {"square eye into a wide window", 1000, 1000, whole, 2000, 1000, whole, Rectf(0.0f, 0.25f, 1.0f, 0.5f)},
        {"same shape", 800, 600, whole, 1600, 1200, whole, whole},
        {"a crop keeps its centre", 1000, 1000, Rectf(0.2f, 0.2f, 0.6f, 0.6f), 1000, 500, whole,
         Rectf(0.2f, 0.35f, 0.6f, 0.3f)},
        {"a window of no size", 1000, 1000, whole, 0, 0, whole, whole},
    };
    for (const auto& c : cases) {
        const Rectf fitted = VRMirrorDrawing::FitSource(c.sourceWidth, c.sourceHeight, c.source, c.destinationWidth,
                                                        c.destinationHeight, c.destination);
        EXPECT_NEAR(fitted.x, c.fitted.x, 1e-5f) << c.what;
        EXPECT_NEAR(fitted.y, c.fitted.y, 1e-5f) << c.what;
        EXPECT_NEAR(fitted.width, c.fitted.width, 1e-5f) << c.what;
        EXPECT_NEAR(fitted.height, c.fitted.height, 1e-5f) << c.what;
    }
}

TEST_F(VRMirrorTest, BothEyesFillOneHalfOfTheWindowEachAndFlippedEyesSwapTheirRows)
{
    UseWindow(1920, 1080);
    // Half the window is 960 x 1080, narrower than the square eye, so 1 / 1.125 = 0.8889 of the
    // width is shown. The rest is cut equally from both sides, 0.0556 each.
    const float narrowed = 1.0f / 1.125f;
    const Rectf source((1.0f - narrowed) * 0.5f, 0.0f, narrowed, 1.0f);
    for (const bool flipped : {false, true}) {
        VREyeTextures textures;
        textures.Configure(VR_LAYOUT_SEPARATE, false, 1);
        VRDeviceInterface table = Table(VR_LAYOUT_SEPARATE, 1000, 1000);
        table.flipped = flipped ? 1 : 0;
        textures.SetSizes(table);
        ASSERT_TRUE(textures.Create(1.0f));
        // The mirror reads the set of the current frame, so one has to be selected before it is
        // drawn.
        textures.SelectSet(0);
        realDevice->calls.clear();

        // Mode 3 draws both eyes, the left one first.
        textures.DrawMirror(3, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, nullptr);

        const auto quads = Primitives();
        ASSERT_EQ(quads.size(), 2u) << (flipped ? "flipped" : "upright");
        ExpectRect(quads[0], Rectf(0.0f, 0.0f, 0.5f, 1.0f), source, flipped, "left eye");
        ExpectRect(quads[1], Rectf(0.5f, 0.0f, 0.5f, 1.0f), source, flipped, "right eye");
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the window stays the target";
    }
}

TEST_F(VRMirrorTest, OneEyeOfADoubleWideTextureReadsItsHalfAtTheViewportScale)
{
    UseWindow(1000, 1000);
    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
    VRDeviceInterface table = Table(VR_LAYOUT_DOUBLE_WIDE, 1000, 1000);
    // Without this the eyes would be widened from 1000 to 1024 pixels and would no longer be
    // square, and the fit would trim them.
    table.keepExactWidth = 1;
    textures.SetSizes(table);
    ASSERT_TRUE(textures.Create(1.0f));
    textures.SelectSet(0);
    // Each eye owns half of the texture, and at viewport scale 0.5 only half of that is filled in
    // each direction: 0.25 wide and 0.5 high, with the right eye starting at 0.5. That is 500 x
    // 500 pixels, the window's own shape, so nothing is trimmed.
    const struct {
        int32_t mode;
        Rectf source;
    } cases[] = {{1, Rectf(0.0f, 0.0f, 0.25f, 0.5f)}, {2, Rectf(0.5f, 0.0f, 0.25f, 0.5f)}};
    for (const auto& c : cases) {
        realDevice->calls.clear();
        textures.DrawMirror(c.mode, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0.5f, nullptr);
        const auto quads = Primitives();
        ASSERT_EQ(quads.size(), 1u) << "mode " << c.mode;
        ExpectRect(quads[0], Rectf(0.0f, 0.0f, 1.0f, 1.0f), c.source, false, c.mode == 1 ? "left" : "right");
    }
    // Both eyes of it go to their halves, each from its own half of the texture.
    realDevice->calls.clear();
    // At full scale each eye is 1000 x 1000 and its half of the window 500 x 1000. The width shown
    // halves from 0.5 to 0.25, and the start moves in by 0.125, to 0.125 and 0.625.
    textures.DrawMirror(3, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, nullptr);
    const auto quads = Primitives();
    ASSERT_EQ(quads.size(), 2u);
    // Each eye is twice as tall as its half of the window is wide: narrowed to its middle half.
    ExpectRect(quads[0], Rectf(0.0f, 0.0f, 0.5f, 1.0f), Rectf(0.125f, 0.0f, 0.25f, 1.0f), false, "left half");
    ExpectRect(quads[1], Rectf(0.5f, 0.0f, 0.5f, 1.0f), Rectf(0.625f, 0.0f, 0.25f, 1.0f), false, "right half");
}

TEST_F(VRMirrorTest, TheExtraSetReachesTheRingSetInTheFormTheHeadsetTakes)
{
    // A double-wide picture into two textures: half by half, the right eye from the middle.
    {
        VREyeTextures textures;
        textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
        textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 64, 32));
        ASSERT_TRUE(textures.Create(1.0f));
        textures.SelectSet(0);
        realDevice->calls.clear();
        // The applied sheets are recorded apart from the calls, so clearing the calls alone would
        // leave older sheets in the comparison.
        realDevice->appliedSheetVectors.clear();
        textures.CopyForSubmit();
        // Each row is scale and offset. Both copies read half the width of the extra texture, the
        // first from 0 and the second from 0.5.
        EXPECT_EQ(MainTextureScaleOffsets(),
                  (std::vector<std::vector<float>>{{0.5f, 1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.5f, 0.0f}}));
        EXPECT_EQ(Primitives().size(), 2u);
    }
    // Two textures into one double-wide texture: side by side.
    {
        VREyeTextures textures;
        textures.Configure(VR_LAYOUT_SEPARATE, false, 1);
        // The opposite mismatch: the cameras use two textures and the headset takes one.
        textures.SetSizes(Table(VR_LAYOUT_DOUBLE_WIDE, 64, 32));
        ASSERT_TRUE(textures.Create(1.0f));
        textures.SelectSet(0);
        realDevice->calls.clear();
        textures.CopyForSubmit();
        const auto quads = Primitives();
        ASSERT_EQ(quads.size(), 2u);
        // Here the halves are in the target and not in the source: each whole eye texture is drawn
        // into its own side of the wide one.
        ExpectRect(quads[0], Rectf(0.0f, 0.0f, 0.5f, 1.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, "left eye");
        ExpectRect(quads[1], Rectf(0.5f, 0.0f, 0.5f, 1.0f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), false, "right eye");
    }
    // Without the extra set there is nothing to copy.
    {
        VREyeTextures textures;
        textures.Configure(VR_LAYOUT_SEPARATE, false, 1);
        textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 64, 32));
        ASSERT_TRUE(textures.Create(1.0f));
        textures.SelectSet(0);
        realDevice->calls.clear();
        textures.CopyForSubmit();
        // Not even a change of target or state is made when the cameras already rendered into the
        // ring set.
        EXPECT_TRUE(realDevice->calls.empty());
    }
}

// ---- The occlusion mesh ------------------------------------------------------------------------

const float MeshPoints[] = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f};
// One triangle in the lower left corner of the eye.
const int32_t MeshIndices[] = {0, 1, 2};
// The provider's callbacks are plain functions without a context argument, so what they record and
// what they answer is held in globals, which the fixture sets back before each test.
std::vector<int32_t> maskedEyes;
int32_t meshIndexCount = 3;

// Hands out pointers to constant arrays of this program, which stay valid after the call returns.
// The same mesh serves both eyes, and a test can make it empty through the index count.
void OcclusionMesh(int32_t eye, const float** points, const int32_t** indices, int32_t* count)
{
    (void)eye;
    *points = MeshPoints;
    *indices = MeshIndices;
    *count = meshIndexCount;
}

// Logs the eye it was called for, so a test can tell both which eye was masked and how often.
void OcclusionDraw(int32_t eye) { maskedEyes.push_back(eye); }

// Adds a loaded device whose provider supplies an occlusion mesh to the drawing set-up of its
// base.
class VROcclusionMeshTest : public VRMirrorTest {
protected:
    void SetUp() override
    {
        VRMirrorTest::SetUp();
        // Globals left over from the test before: a short index count or an old eye in the list
        // would spoil this one.
        maskedEyes.clear();
        meshIndexCount = 3;
        // Both callbacks go into the provider's settings before the load, since initialise copies
        // them into the device's table.
        RecordingVRProvider::Of(0).table.occlusionMesh = &OcclusionMesh;
        RecordingVRProvider::Of(0).table.occlusionDraw = &OcclusionDraw;
        Configure({"Rec"});
        StartManager({RecordingVRProvider::Record("Rec")});
        VRManager::EnsureDeviceLoaded();
        vr = VRManager::GetCurrentDevice();
    }
    void TearDown() override
    {
        // The single-pass test leaves the device in stereo mode 1; the mode is put back before the
        // base takes the device down.
        realDevice->SetStereoRenderingMode(0);
        VRMirrorTest::TearDown();
    }

    VRDevice* vr = nullptr;
};

TEST_F(VROcclusionMeshTest, OnlyAWholeEyeRectIsMaskedInTheClearColour)
{
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    Camera* camera = MakeCamera();
    // The right eye is begun so that the logged eye, 1, cannot be mistaken for a default of 0.
    VRManager::Instance()->BeginEye(*camera, 1, 0);
    // The rect is compared with the whole eye within a small tolerance: differences of 0.00005
    // still count as whole, while 0.001 is already too much. Position matters as well as size, so
    // a full-size rect starting at 0.1 is not masked.
    const struct {
        Rectf rect;
        bool masked;
    } cases[] = {{Rectf(0.0f, 0.0f, 1.0f, 1.0f), true},
                 {Rectf(0.00005f, 0.0f, 0.99995f, 1.00005f), true},
                 {Rectf(0.0f, 0.0f, 0.5f, 0.5f), false},
                 {Rectf(0.1f, 0.0f, 1.0f, 1.0f), false},
                 {Rectf(0.0f, 0.0f, 1.0f, 1.001f), false}};
    for (const auto& c : cases) {
        maskedEyes.clear();
        realDevice->calls.clear();
        vr->DrawOcclusionMesh(c.rect);
        const auto triangles = Primitives();
        EXPECT_EQ(triangles.size(), c.masked ? 1u : 0u) << c.rect.x << " " << c.rect.width << " " << c.rect.height;
        EXPECT_EQ(maskedEyes, c.masked ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        // The rows without a mask are finished here, and a missing triangle has already been
        // reported; without this the next lines would read an element that does not exist.
        if (!c.masked || triangles.empty())
            continue;
        ASSERT_EQ(triangles[0].size(), 3u);
        // The second and third points of the mesh, which shows that the points arrive through the
        // indices in their order.
        EXPECT_FLOAT_EQ(triangles[0][1].x, 0.25f);
        EXPECT_FLOAT_EQ(triangles[0][2].y, 0.25f);
        EXPECT_EQ(CallsNamed("ImmediateColor"), std::vector<std::string>{"0, 0, 0, 0"});
    }
    // At viewport scale 0.5 the whole eye is (0, 0, 0.5, 0.5).
    VRManager::Instance()->EndEye(*camera, 1);
    // The viewport scale can no longer be set once an eye has begun. This call opens the window
    // for it again, and without it the 0.5 below would be refused.
    vr->PreRender();
    vr->SetViewportScale(0.5f);
    VRManager::Instance()->BeginEye(*camera, 0, 0);
    realDevice->calls.clear();
    // The rect that was rejected at full scale is now the whole eye, since the comparison is made
    // with the scaled viewport.
    vr->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_EQ(Primitives().size(), 1u);
    // Outside an eye, and for a mesh of no indices, nothing is drawn.
    VRManager::Instance()->EndEye(*camera, 0);
    realDevice->calls.clear();
    // Two draws go into one log: this one after the eye has ended and the next inside an eye but
    // with an empty mesh. The single check at the end covers both.
    vr->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    VRManager::Instance()->BeginEye(*camera, 0, 0);
    meshIndexCount = 0;
    vr->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_TRUE(Primitives().empty());
}

TEST_F(VROcclusionMeshTest, ASinglePassEyeDrawsEachEyesMeshInItsOwnViewport)
{
    ASSERT_NE(vr, nullptr);
    Camera* camera = MakeCamera();
    // The last argument is 1 here, where the tests that render eye by eye pass 0. One begin then
    // stands for both eyes.
    VRManager::Instance()->BeginEye(*camera, 0, 1);
    realDevice->SetStereoRenderingMode(1);
    realDevice->calls.clear();
    vr->DrawOcclusionMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // One triangle for each eye, each after a viewport of its own, although the mesh was asked for
    // by a single call.
    EXPECT_EQ(Primitives().size(), 2u);
    EXPECT_EQ(CallsNamed("SetViewport").size(), 2u);
    EXPECT_EQ(maskedEyes, std::vector<int32_t>{0}) << "the provider masks the current eye once";
    EXPECT_EQ(realDevice->GetStereoRenderingMode(), 1) << "the single pass goes on as before";
}

}  // namespace
