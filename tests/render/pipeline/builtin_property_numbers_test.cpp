// The numbers the render jobs, the light set-up, the render settings and the time values write
// into the device's built-in block must be the numbers the name tables give the names programs
// read; a program reading eg_LodFade would otherwise read another value.

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_time_values.h"
#include "render/lighting/light_shader_setup.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/render_settings.h"

namespace {

// The name lookups below read process-wide tables, so the tables have to exist before a test body
// runs. Each test gets a fresh fixture object, so the note of who built them is kept per test.
class BuiltinNumbersTest : public ::testing::Test {
protected:
    // The tables are process-wide: tables that an earlier test or start-up made stay theirs.
    void SetUp() override
    {
        // This has to be asked before Build, because afterwards the answer no longer tells who
        // made the tables.
        builtHere = !BuiltinPropertyTables::IsBuilt();
        BuiltinPropertyTables::Build();
    }
    void TearDown() override
    {
        // Destroying tables made elsewhere would take them from later tests in the same process
        // that still count on them.
        if (builtHere)
            BuiltinPropertyTables::Destroy();
    }

    bool builtHere = false;
};

// Some constants are whole property ids, which carry tag bits next to the index. Clearing the mask
// bits leaves the bare index, so an id made of the tag and 5 gives 5, the form in which the
// lookups answer.
uint32_t IndexOf(ShaderPropertyId id) { return uint32_t(id) & ~ShaderPropertyTag::Mask; }

TEST_F(BuiltinNumbersTest, WrittenNumbersAreTheNumbersOfTheNamesProgramsRead)
{
    using Find = bool (*)(std::string_view, int32_t&);
    // Vectors, matrices and textures have separate lookups, so a row carries the one that its name
    // belongs to.
    struct Case {
        Find find;
        const char* name;
        // The constants come from several enums and plain integers; one unsigned type lets a
        // single comparison serve every row.
        uint32_t number;
    };
    // Runs of consecutive vectors are pinned at both ends. The harmonics start at eg_ShArray and
    // eg_ShC must be 6 further on, the seventh vector; the reflection probe run starts at
    // eg_ReflectionProbeHdr0 and ends at eg_ReflectionProbePosition1, which is first plus count
    // minus 1.
    const Case cases[] = {
        {&FindBuiltinVector, "eg_SceneTime", uint32_t(ShaderTimeVector::Wrapped)},
        {&FindBuiltinVector, "eg_AmbientSky", uint32_t(AmbientBuiltin::Sky)},
        {&FindBuiltinVector, "eg_AmbientLight", uint32_t(AmbientBuiltin::Value)},
        {&FindBuiltinVector, "eg_LightAtten0", uint32_t(LightBuiltins::LightAttenuation0)},
        {&FindBuiltinVector, "eg_LightColor0", uint32_t(LightBuiltins::LightColor0)},
        {&FindBuiltinVector, "eg_LightPosition0", uint32_t(LightBuiltins::LightPosition0)},
        {&FindBuiltinVector, "eg_SpotDirection0", uint32_t(LightBuiltins::SpotDirection0)},
        {&FindBuiltinVector, "eg_MainLightPosition", uint32_t(LightBuiltins::LightPosition)},
        {&FindBuiltinVector, "eg_MainLightColor", uint32_t(LightBuiltins::LightColor)},
        {&FindBuiltinVector, "eg_VertexLightPosX", uint32_t(LightBuiltins::VertexLightPositionX)},
        {&FindBuiltinVector, "eg_VertexLightPosY", uint32_t(LightBuiltins::VertexLightPositionY)},
        {&FindBuiltinVector, "eg_VertexLightPosZ", uint32_t(LightBuiltins::VertexLightPositionZ)},
        {&FindBuiltinVector, "eg_VertexLightAtten", uint32_t(LightBuiltins::VertexLightAttenuation)},
        {&FindBuiltinVector, "eg_LodFade", BuiltinVectorNumber::LodFade},
        {&FindBuiltinVector, "eg_LightmapScaleOffset", BuiltinVectorNumber::LightmapScaleOffset},
        {&FindBuiltinVector, "eg_DynamicLightmapScaleOffset", BuiltinVectorNumber::RealtimeLightmapScaleOffset},
        {&FindBuiltinVector, "eg_LightmapParams", IndexOf(LightmapVectorId::First)},
        {&FindBuiltinVector, "eg_DynamicLightmapParams", IndexOf(LightmapVectorId::Second)},
        {&FindBuiltinVector, "eg_ShArray", uint32_t(FirstShaderSHVector)},
        {&FindBuiltinVector, "eg_ShC", uint32_t(FirstShaderSHVector) + 6},
        {&FindBuiltinVector, "eg_ReflectionProbeHdr0", BuiltinVectorNumber::FirstReflectionProbe},
        {&FindBuiltinVector, "eg_ReflectionProbePosition1",
         BuiltinVectorNumber::FirstReflectionProbe + BuiltinVectorNumber::ReflectionProbeVectorCount - 1},
        {&FindBuiltinVector, "eg_ProbeVolumeMin", BuiltinVectorNumber::ProbeVolumeMinimum},
        {&FindBuiltinVector, "eg_ProbeVolumeSizeInv", BuiltinVectorNumber::ProbeVolumeInverseSize},
        {&FindBuiltinVector, "eg_ProbeVolumeParams", BuiltinVectorNumber::ProbeVolumeSettings},
        {&FindBuiltinMatrix, "eg_ProbeVolumeWorldToVolume", BuiltinMatrixNumber::ProbeVolumeWorldToVolume},
        {&FindBuiltinTexture, "eg_LightTexture0", uint32_t(LightBuiltins::LightTexture)},
        {&FindBuiltinTexture, "eg_Lightmap", IndexOf(LightmapTextureId::BakedColor)},
        {&FindBuiltinTexture, "eg_LightmapDirection", IndexOf(LightmapTextureId::BakedDirectional)},
        {&FindBuiltinTexture, "eg_DynamicLightmap", IndexOf(LightmapTextureId::RealtimeColor)},
        {&FindBuiltinTexture, "eg_DynamicDirectionality", IndexOf(LightmapTextureId::RealtimeDirectional)},
        {&FindBuiltinTexture, "eg_DynamicLightmapExtra", IndexOf(LightmapTextureId::RealtimeThird)},
        {&FindBuiltinTexture, "eg_ReflectionProbe0", BuiltinTextureNumber::ReflectionProbe0},
        {&FindBuiltinTexture, "eg_ReflectionProbe1", BuiltinTextureNumber::ReflectionProbe1},
        {&FindBuiltinTexture, "eg_ProbeVolumeSH", BuiltinTextureNumber::ProbeVolume},
    };
    for (const Case& test : cases) {
        // The start value -1 becomes 0xFFFFFFFF in the comparison, so a lookup that succeeds
        // without writing an index does not pass as number 0.
        int32_t index = -1;
        // An unknown name ends the test here, since its index would mean nothing.
        ASSERT_TRUE(test.find(test.name, index)) << test.name;
        // A wrong number does not end the loop, so one run lists all rows that differ up to the
        // first unknown name.
        EXPECT_EQ(uint32_t(index), test.number) << test.name;
    }
    int32_t sh = -1;
    ASSERT_TRUE(FindBuiltinVector("eg_ShArray", sh));
    // The count is asked by index, not by name, which is why the lookup above must succeed first.
    EXPECT_EQ(GetBuiltinVectorCount(sh), 7) << "the seven harmonics vectors are one array";
    // Two constants name the start of the lightmap textures, one as a tagged id and one as a bare
    // number, and they must stay equal.
    EXPECT_EQ(IndexOf(LightmapTextureId::BakedColor), BuiltinTextureNumber::FirstLightmap);
}

}  // namespace
