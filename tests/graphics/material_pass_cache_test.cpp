// A material's pass binding through the pass cache of its block, on the recording device with
// state capture: one binding per (pass, active keyword set) and then the captured state again,
// the cases that bind every time, the least recently used of four slots replaced, a property
// change emptying the cache, and the global keywords as they were after every binding.

#include "graphics/materials/material.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/materials/material_pass_binding.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/texture_classes.h"
#include "tests/graphics/shaders/shader_program_test_support.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Binds pass 0 of a small material again and again and reads from the recording device what each
// call cost. The fixture builds a shader with one float property and one pass, makes a material
// from it and turns state capture on. Tests change the global keywords, the material or the cache
// settings and then compare three counters: real binds, captured states and replays. A real bind
// is recognised by a call in the slot below. The counters grow through a whole test, so expected
// totals include the earlier calls.
constexpr int32_t SlotBeforePassBind = 78;

class MaterialPassCacheTest : public ShaderProgramDeviceTest {
protected:
    // The order counts: the base sets up first, the class registration runs before a shader is
    // produced, and the runtime is attached before the material is made from the shader.
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        EngineTestStartupOptions options;
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        options.libraries.push_back(graphics);
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        // Capturing has to be on for the cache to store anything; one of the tests turns it off
        // and expects no captures.
        device->captureParameterStates = true;

        shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        ShaderDescription description;
        description.name = "Cached";
        ShaderPropertyDeclaration gloss;
        // The property exists so that a test can change a value on the material and watch the
        // cache being emptied.
        gloss.name = "_Gloss";
        gloss.type = ShaderPropertyType::Float;
        description.propertyBlock.properties.push_back(gloss);
        ShaderPassDescription pass;
        // One mask bit per stage slot. The mask has to agree with the two slots filled just below.
        pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        pass.programs[VertexStageSlot].subPrograms = {Description({})};
        pass.programs[FragmentStageSlot].subPrograms = {Description({})};
        pass.state.name = "Only";
        SubShaderDescription subShader;
        subShader.passes = {pass};
        description.subShaders = {subShader};
        std::unique_ptr<ShaderRuntime> runtime = ShaderRuntime::Create(description, shader);
        ASSERT_NE(runtime, nullptr);
        // release() hands the runtime to the shader. Passing get() instead would leave two owners
        // for one object.
        shader->SetRuntime(runtime.release());
        material = Material::CreateWithShader(shader);
        ASSERT_NE(material, nullptr);
    }
    // Undoes the set-up in reverse: the startup stops before the base takes down what it made
    // first.
    void TearDown() override
    {
        startup.Stop();
        ShaderProgramDeviceTest::TearDown();
    }

    // Binds pass 0 with the fixture's globals, so two calls differ just by what the test changed
    // in between.
    bool Bind(bool useCache = true) { return material->BindPassParameters(0, globals, -1, useCache); }
    size_t Binds() const { return device->CountOf(SlotBeforePassBind); }
    size_t Captures() const { return device->CountOf(RecordingGraphicsDevice::CaptureParameterStateSlot); }
    size_t Replays() const { return device->CountOf(RecordingGraphicsDevice::ApplyParameterStateSlot); }
    // Clears first, so exactly one global keyword is on afterwards. Without that the sets would
    // pile up and a return to an earlier name would give a different key.
    void UseGlobalKeyword(const char* name)
    {
        globals.keywords.Clear();
        globals.keywords.Enable(uint32_t(ShaderNameTable::Lookup(name)));
    }

    EngineTestStartup startup;
    GlobalShaderProperties globals;
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// The first bind costs one real bind and one capture. The second finds the same pass and keywords,
// so the bind count stays at 1 and a replay is recorded.
TEST_F(MaterialPassCacheTest, TheSameKeywordsBindOnceAndThenReplayTheCapturedState)
{
    EXPECT_TRUE(Bind());
    EXPECT_EQ(Binds(), 1u);
    EXPECT_EQ(Captures(), 1u);
    EXPECT_TRUE(Bind());
    EXPECT_EQ(Binds(), 1u);
    EXPECT_EQ(Replays(), 1u);
    EXPECT_EQ(device->calls.back().arguments, "1");
}

// Each case switches off one of the three conditions for caching and leaves the other two on,
// which shows that one missing condition is enough.
TEST_F(MaterialPassCacheTest, WithoutTheCacheEveryBindBindsAndNothingIsStored)
{
    struct Case {
        const char* what;
        bool useCache;
        uint8_t disabled;
        bool deviceCaptures;
    };
    for (const Case& c : {Case{"use-cache false", false, 0, true}, Case{"disabled globally", true, 1, true},
                          Case{"a device that cannot capture", true, 0, false}}) {
        SCOPED_TRACE(c.what);
        // Both settings are written for each case, so nothing carries over from the case before.
        globals.passCacheDisabled = c.disabled;
        device->captureParameterStates = c.deviceCaptures;
        // The device keeps its calls between cases, so the binds are measured as a difference.
        // Captures and replays can be compared with 0 because no case may add one.
        const size_t binds = Binds();
        Bind(c.useCache);
        Bind(c.useCache);
        EXPECT_EQ(Binds() - binds, 2u);
        EXPECT_EQ(Captures(), 0u);
        EXPECT_EQ(Replays(), 0u);
    }
}

// The cache holds four entries. After KA to KD fill it, KA is used again, so the fifth set KE must
// push out KB and not KA, the oldest entry.
TEST_F(MaterialPassCacheTest, AFifthKeywordSetReplacesTheLeastRecentlyUsedOne)
{
    for (const char* name : {"KA", "KB", "KC", "KD"}) {
        UseGlobalKeyword(name);
        Bind();
    }
    EXPECT_EQ(Captures(), 4u);
    UseGlobalKeyword("KA");  // found again: now the most recent
    Bind();
    EXPECT_EQ(Replays(), 1u);
    UseGlobalKeyword("KE");  // replaces KB, the least recently used
    Bind();
    EXPECT_EQ(Captures(), 5u);
    // Four binds without a new capture: the replays go from 1 to 5 while the captures stay at 5.
    for (const char* kept : {"KA", "KC", "KD", "KE"}) {
        UseGlobalKeyword(kept);
        Bind();
    }
    EXPECT_EQ(Captures(), 5u);
    EXPECT_EQ(Replays(), 5u);
    // A sixth capture shows that KB really was the one replaced.
    UseGlobalKeyword("KB");
    Bind();
    EXPECT_EQ(Captures(), 6u);
}

TEST_F(MaterialPassCacheTest, APropertyChangeEmptiesTheCache)
{
    Bind();
    material->SetFloat(ShaderPropertyNameToID("_Gloss"), 0.5f);
    // The entry goes at the moment of the change, before another bind is made.
    EXPECT_EQ(material->PeekSharedData()->passCache.EntryCount(), 0u);
    Bind();
    EXPECT_EQ(Binds(), 2u);
    EXPECT_EQ(Captures(), 2u);
    // A keyword change keeps the cache: its keys hold the keyword bits.
    material->EnableKeyword("MATERIAL_KEY");
    // The one entry is that of the second bind.
    EXPECT_EQ(material->PeekSharedData()->passCache.EntryCount(), 1u);
}

// A bind adds the material's keywords to the global ones for a while. They must be taken out again
// whether the pass was bound, captured or replayed.
TEST_F(MaterialPassCacheTest, TheGlobalKeywordsAfterABindAreThoseBefore)
{
    UseGlobalKeyword("GLOBAL_KEY");
    const ShaderKeywordSet before = globals.keywords;
    material->EnableKeyword("MATERIAL_KEY");
    // The three rounds take different paths: bind and capture, replay, then a bind past the cache.
    // That leaves one replay in total.
    for (bool useCache : {true, true, false}) {
        Bind(useCache);
        EXPECT_EQ(globals.keywords, before);
    }
    EXPECT_EQ(Replays(), 1u);

    // The block form binds with the block's keywords in the key too.
    MaterialSharedData* block = material->AcquireSharedData();
    ShaderPassRuntime& pass = *shader->GetRuntime()->GetActiveSubShader()->passes[0];
    MaterialPassBinding binding;
    EXPECT_TRUE(MaterialPassBinder::BindProgramParameters(*device, *block, globals, shader, pass, true, &binding));
    EXPECT_NE(binding.programs.programs[VertexStageSlot], nullptr);
    EXPECT_EQ(globals.keywords, before);
    // Gives back the reference taken by AcquireSharedData.
    block->Release();
}

}  // namespace
