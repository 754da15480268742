// The cube-map passes on the recording device: which faces and levels each call draws into,
// the missing-shader and null-texture answers, the result bit, and the back buffer after every
// call; and a realtime probe's eight slices, which draw into every mip level.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "objects/global_manager_table.h"
#include "render/effects/cube_map_filtering.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "runtime/quality_settings.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

// A mip and face pair read back from a recorded bind call. The defaulted equality lets a test
// compare whole draw lists, order included.
struct Target {
    int32_t mip;
    int32_t face;
    bool operator<(const Target& other) const { return std::pair(mip, face) < std::pair(other.mip, other.face); }
    bool operator==(const Target&) const = default;
};

class CubeMapFilteringTest : public SkyTest {
protected:
    // The probe fixture derived from this one produces a QualitySettings, so its class is
    // registered here for both.
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }

    void SetUp() override
    {
        SkyTest::SetUp();
        // The registry goes in empty, so a test can run the passes without shaders first and add
        // them later.
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
    }
    void TearDown() override
    {
        // The registry leaves the table before the base teardown, while the object it points to
        // still exists.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        SkyTest::TearDown();
    }

    // The passes look shaders up by name, so making a shader is not enough: its instance id has to
    // be entered under the name as well.
    void AddShader(const char* name) { names->Add(MakeShader(1, name)->GetInstanceId(), name); }
    void AddAllShaders()
    {
        AddShader(CubeMapFiltering::BlendShaderName);
        AddShader(CubeMapFiltering::ConvolutionShaderName);
        AddShader(CubeMapFiltering::CopyShaderName);
    }

    RenderTexture* MakeCube(int32_t size, bool mips)
    {
        auto* texture = Produce<RenderTexture>();
        texture->Reset();
        texture->SetDimension(int32_t(TextureDimension::Cube));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetMipMap(mips);
        // With automatic mip generation off, the levels of the chain are left to the passes under
        // test.
        texture->SetAutoGenerateMips(false);
        return texture;
    }

    // The targets bound from call index from on that had a quad drawn into them.
    std::vector<Target> DrawnTargets(size_t from) const
    {
        std::vector<Target> drawn;
        // Replays the recorded calls as a small state machine: a bind replaces the current target,
        // and the end of a quad records it. A bind without a quad adds nothing, two quads after
        // one bind add the target twice, and a quad before the first bind shows up as {-1, -1}.
        Target bound{-1, -1};
        for (size_t i = from; i < device->calls.size(); ++i) {
            const std::string name = device->calls[i].name;
            if (name == "BindRenderTargets") {
                const std::string& a = device->calls[i].arguments;
                int colors = 0, mip = 0, face = 0, slice = 0;
                // The pattern has to match the text the recording device writes for a bind; a
                // change to that text must be made here too.
                std::sscanf(a.c_str(), "{colors %d mip %d face %d slice %d}", &colors, &mip, &face, &slice);
                bound = Target{mip, face};
            } else if (name == "ImmediateEnd") {
                drawn.push_back(bound);
            }
        }
        return drawn;
    }
    // The last target bound from index from on is the back buffer (no cube face).
    void ExpectBackBufferLast(size_t from) const
    {
        // With no bind in the range the string stays empty and both checks fail, so a call that
        // never restores the back buffer cannot pass unnoticed.
        std::string last;
        for (size_t i = from; i < device->calls.size(); ++i)
            if (std::string(device->calls[i].name) == "BindRenderTargets")
                last = device->calls[i].arguments;
        EXPECT_NE(last.find("face -1"), std::string::npos) << last;
        EXPECT_NE(last.find("mip 0"), std::string::npos) << last;
    }

    ShaderNameRegistry* names = nullptr;
};

TEST_F(CubeMapFilteringTest, MissingShadersAndNullTexturesDrawNothingAndTheLookupIsTriedAgain)
{
    RenderTexture* t0 = MakeCube(16, true);
    RenderTexture* t1 = MakeCube(16, true);
    const size_t start = device->calls.size();
    // The shaders are still missing here, yet the answer is 0 and not -1, so a null texture is
    // answered ahead of the shader lookup.
    EXPECT_EQ(ConvolveCubeMapMips(nullptr, t1, false, 63, 1, -1, true), 0);
    EXPECT_EQ(ConvolveCubeMapMips(t0, t1, false, 63, 1, -1, true), -1);
    EXPECT_FALSE(BlendCubeMaps(nullptr, nullptr, 0.5f, *t0));
    EXPECT_TRUE(DrawnTargets(start).empty());

    // A failed lookup must not be remembered: the same arguments that gave -1 above give 1 once
    // the names are registered.
    AddAllShaders();
    EXPECT_EQ(ConvolveCubeMapMips(t0, t1, false, 63, 1, -1, true), 1) << "the shaders are found on the next call";
    // Two null sources and a blend factor far above 1 are still accepted; with the shaders present
    // the call draws and answers true.
    EXPECT_TRUE(BlendCubeMaps(nullptr, nullptr, 7.0f, *t0));
    ExpectBackBufferLast(start);
}

TEST_F(CubeMapFilteringTest, FilterCubeFacesDrawsEveryLevelOfAChainAndLevelZeroOtherwise)
{
    AddAllShaders();
    Material* material = Material::CreateWithShader(MakeShader(1, "Filter"));
    RenderTexture* plain = MakeCube(8, false);
    size_t start = device->calls.size();
    FilterCubeFaces(*material, 63, *plain);
    // Mask 63 has the six low bits set, one for each face. The vector comparison also fixes the
    // order, with faces going up from 0 to 5.
    const std::vector<Target> levelZero{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    EXPECT_EQ(DrawnTargets(start), levelZero);
    ExpectBackBufferLast(start);

    RenderTexture* chain = MakeCube(8, true);
    start = device->calls.size();
    // The mask has bit 2 alone, so just face 2 is drawn. A size of 8 gives levels of 8, 4, 2 and 1
    // texels, hence mips 0 to 3.
    FilterCubeFaces(*material, 1u << 2, *chain);
    EXPECT_EQ(DrawnTargets(start), (std::vector<Target>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST_F(CubeMapFilteringTest, TheConvolutionStepsDrawTheirLevelsAndAnswerWithTheLastFace)
{
    AddAllShaders();
    RenderTexture* t0 = MakeCube(16, true);  // levels 0 to 4
    RenderTexture* t1 = MakeCube(16, true);
    struct Case {
        const char* name;
        bool same;
        uint32_t mask;
        int32_t first;
        int32_t last;
        bool resolve;
        int32_t result;
        std::set<int32_t> levels;
    };
    // A last level of -1 means the end of the chain, level 4 for 16 texels. The result is 1 where
    // the mask holds bit 5 (63 does, 31 does not) and the resolve is asked for. In the fourth row
    // the range 2 to 1 is empty, yet level 1 is drawn by the copy between the two textures; the
    // fifth row uses one texture and draws exactly its range, 2 and 3.
    const Case cases[] = {
        {"through the last level, resolved", false, 63, 1, -1, true, 1, {0, 1, 2, 3, 4}},
        {"without the last face", false, 31, 1, -1, true, 0, {0, 1, 2, 3, 4}},
        {"one level, not resolved", false, 63, 1, 1, false, 0, {1}},
        {"first above last: copies only", false, 63, 2, 1, false, 0, {1}},
        {"one texture: no copies between them", true, 1, 2, 3, false, 0, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t start = device->calls.size();
        EXPECT_EQ(ConvolveCubeMapMips(t0, c.same ? t0 : t1, false, c.mask, c.first, c.last, c.resolve), c.result);
        // A set, because a level is drawn once for each face and may be drawn by several steps;
        // the table states which levels are touched, not how often.
        std::set<int32_t> levels;
        for (const Target& target : DrawnTargets(start))
            levels.insert(target.mip);
        EXPECT_EQ(levels, c.levels);
        ExpectBackBufferLast(start);
    }
}

// A running player, so that loading the probe queues nothing of its own, and quality settings
// with realtime probes on; both restored after the test.
class CubeMapProbeFilteringTest : public CubeMapFilteringTest {
protected:
    void SetUp() override
    {
        CubeMapFilteringTest::SetUp();
        // The flag is global to the process, so its value is kept before it is overwritten and put
        // back in TearDown for the tests that follow.
        savedRunFlag = GetGlobalFlag();
        SetGlobalFlag(true);
        auto* quality = Produce<QualitySettings>();
        quality->Reset();
        quality->SetRenderOptionC(true);
        SetGlobalManager(QualitySettings::Slot, quality);
        manager = ReflectionProbeManager::Get();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the base fixture last because it owns what
        // the rest was built on.
        SetGlobalManager(QualitySettings::Slot, nullptr);
        SetGlobalFlag(savedRunFlag);
        CubeMapFilteringTest::TearDown();
    }

    ReflectionProbeManager* manager = nullptr;
    bool savedRunFlag = false;
};

TEST_F(CubeMapProbeFilteringTest, AProbesEightSlicesDrawIntoEveryMipLevel)
{
    AddAllShaders();
    Entity* entity = Produce<Entity>();
    entity->SetActive(true);
    Transform* transform = Produce<Transform>();
    transform->Reset();
    entity->AddComponentInternal(transform);
    auto* probe = Produce<ReflectionProbe>();
    probe->Reset();
    probe->resolution = 64;
    probe->mode = int32_t(ReflectionProbe::Mode::Realtime);
    entity->AddComponentInternal(probe);
    probe->UpdateManagerState();
    probe->RequestRender(int32_t(ReflectionProbe::TimeSlicing::IndividualFaces), 0, false);

    // Taken after the request, so draws made while the probe was set up do not count.
    const size_t start = device->calls.size();
    // One slice runs per update, so the eight updates match the eight slices of individual-face
    // rendering; with fewer, the probe would not be finished and hasRendered would not hold.
    for (int32_t frame = 0; frame < 8; ++frame)
        manager->Update();
    EXPECT_TRUE(probe->hasRendered);
    std::set<int32_t> levels;
    for (const Target& target : DrawnTargets(start))
        levels.insert(target.mip);
    EXPECT_EQ(levels, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6})) << "64 has levels 0 to 6";
}

}  // namespace
