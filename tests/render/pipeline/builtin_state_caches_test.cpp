// The per-draw state caches: lightmap scale-offsets applied per lightmapped node and once for a
// run of unlit ones, LOD fades applied only across sign changes and steps, the fade sign bits,
// the harmonics applied only when they change, and each cache drawing the open batch before it
// writes a new value.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/render_pass_context.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/pipeline/shader_sh_cache.h"
#include "tests/render/pipeline/pass_context_fixture.h"

namespace {

// The caches write a value to two places: the device's built-in block, which the tests read
// through pointers, and the context's pending properties, which show whether an update applied
// anything.
class StateCacheTest : public PassContextFixture {
protected:
    // Whether the pending values hold the vector; they are emptied for the next step.
    static bool TakeApplied(RenderPassContext& context, uint32_t number)
    {
        // This is a reference to the context's own sheet, so clearing it below empties what the
        // next update adds to.
        DeferredPropertySheet& pending = context.GetPendingProperties();
        // The sheet is searched by property id, so the bare number is turned into one first; a
        // negative result means that the vector is absent.
        const bool found = pending.Find(PropertyKind::Vector, BuiltinVectorId(number)) >= 0;
        pending.ClearKeepingStorage();
        return found;
    }
};

// A lightmapped node applies its vector even when it equals the last one, while unlit nodes share
// the identity and need it only once after a lightmapped node.
TEST_F(StateCacheTest, LightmappedNodesApplyEveryTimeAndUnlitOnesOnce)
{
    RenderNodeQueue queue;
    RenderPassContext context(nullptr, queue, false, false);
    LightmapSTCache cache(context, nullptr);
    // The pointer goes into the live block, so the later checks through it see each new write
    // without fetching it again.
    const float* baked = device->GetBuiltinValues().vectors[BuiltinVectorNumber::LightmapScaleOffset];
    EXPECT_EQ(std::vector<float>(baked, baked + 4), (std::vector<float>{1, 1, 0, 0}));

    RenderNode lit;
    lit.lightmapIndices[0] = 2;
    lit.lightmapScaleOffsets[0] = Vector4f(0.5f, 0.5f, 0.25f, 0);
    RenderNode unlit;
    // The cache takes this index as no lightmap: the first step expects nothing to be applied for
    // it.
    unlit.lightmapIndices[0] = 0xFFFE;
    // The copy keeps lightmap index 2 and the 0.5 scale, yet the last step expects the identity.
    // Belonging to a static batch therefore outweighs the node's own scale-offset.
    RenderNode staticBatched = lit;
    staticBatched.staticBatch.submeshCount = 2;
    struct Step {
        const RenderNode* node;
        bool applies;
        float bakedX;
    };
    const Step steps[] = {
        {&unlit, false, 1.0f},  // the identity is in place from the start
        {&lit, true, 0.5f},        {&lit, true, 0.5f},     {&unlit, true, 1.0f},
        {&unlit, false, 1.0f},     {&staticBatched, false, 1.0f},
    };
    for (const Step& step : steps) {
        cache.Update(*step.node);
        // Taking the result also empties the sheet; otherwise an earlier step's vector would make
        // the second unlit node look applied.
        EXPECT_EQ(TakeApplied(context, BuiltinVectorNumber::LightmapScaleOffset), step.applies);
        EXPECT_EQ(baked[0], step.bakedX);
    }
}

// The fade is compared by sign and by sixteenth, so small changes within one step do not break up
// batches.
TEST_F(StateCacheTest, LodFadesApplyAcrossSignsAndStepsOnly)
{
    RenderNodeQueue queue;
    RenderPassContext context(nullptr, queue, false, false);
    LodFadeCache cache(context);
    struct Step {
        float fade;
        bool applies;
    };
    // 0.30 and 0.31 share step floor(x 16) = 4; 0.33 is step 5.
    const Step steps[] = {
        {0.0f, false}, {0.30f, true},  {0.31f, false}, {0.33f, true},   {-0.5f, true},
        {-0.5f, false}, {-0.501f, false}, {-0.6f, true}, {0.0f, true},  {0.0f, false},
    };
    // Negative fades are stepped by their size: -0.5 and -0.501 both give floor(8.0) =
    // floor(8.016) = 8, while -0.6 gives floor(9.6) = 9 and applies. Going from -0.6 to 0 counts
    // as a change of sign, and a repeated 0 does nothing.
    for (const Step& step : steps) {
        cache.Update(step.fade);
        EXPECT_EQ(TakeApplied(context, BuiltinVectorNumber::LodFade), step.applies) << step.fade;
    }
    // The vector of the last applied fade: (|f|, step / 16, 0, 0).
    cache.Update(0.99f);
    // For 0.99 the step is floor(15.84) = 15, so the second component is 15 / 16 = 0.9375 while
    // the first keeps the exact fade.
    const float* vector = device->GetBuiltinValues().vectors[BuiltinVectorNumber::LodFade];
    EXPECT_EQ(std::vector<float>(vector, vector + 4), (std::vector<float>{0.99f, 15.0f / 16.0f, 0, 0}));
}

// Nodes already gathered must be drawn with the values they were added under, so a cache flushes
// the batch before it changes anything.
TEST_F(StateCacheTest, AChangedValueDrawsTheOpenBatchFirst)
{
    RenderNodeQueue queue;
    AddNode(queue, &BatchedA, 1, 0);
    AddNode(queue, &BatchedA, 1, 0);
    RenderPassContext context(nullptr, queue, false, false);
    // Both caches are made before any node is added, so the values written by their constructors
    // have no open batch to flush.
    LodFadeCache fades(context);
    ShaderSHCache harmonics(context, nullptr);
    context.BeginPass(globals, *material, shader, 0, 1, false, RenderPassTraits{});
    context.AddNode(BatchItem{0, 0});
    context.AddNode(BatchItem{1, 0});
    // The fade starts at 0, so -0.5 changes the sign; the two gathered nodes are drawn together,
    // logged as A2.
    fades.Update(-0.5f);
    EXPECT_EQ(draws, std::vector<std::string>{"A2"}) << "a sign change always flushes";
    EXPECT_FALSE(context.HasPendingBatch());

    // A fresh batch is opened, because the harmonics update can show its flush only while a node
    // is waiting. A lone node is logged as draw0 and not as a batch.
    context.AddNode(BatchItem{0, 0});
    SphericalHarmonicsL2 lit{};
    lit.sh[0] = 1.0f;
    harmonics.Update(lit);
    EXPECT_EQ(draws, (std::vector<std::string>{"A2", "draw0"}));
}

TEST_F(StateCacheTest, HarmonicsApplyOnlyWhenTheCoefficientsChange)
{
    RenderNodeQueue queue;
    RenderPassContext context(nullptr, queue, false, false);
    ShaderSHCache cache(context, nullptr);
    // Seven vectors hold the set, so offset 6 is the last one. Its w is 1 even for all-zero
    // coefficients.
    const float* seventh = device->GetBuiltinValues().vectors[FirstShaderSHVector + 6];
    EXPECT_EQ(seventh[3], 1.0f) << "the zero set is in the device block from the start";
    EXPECT_EQ(context.GetPendingProperties().EntryCount(), 0u);

    SphericalHarmonicsL2 lit{};
    lit.Coefficient(0, 0) = 2.0f;
    // The third channel's last coefficient is the one expected in the z of the seventh vector, and
    // the first channel's coefficient 0 in the w of the first vector; the checks at the end rely
    // on this placing.
    lit.Coefficient(2, 8) = 0.5f;
    struct Step {
        const char* name;
        bool lit;
        uint32_t vectorsApplied;
    };
    const Step steps[] = {
        {"unlit after construction", false, 0},
        {"lit", true, 7},
        {"lit again", true, 0},
        {"unlit", false, 7},
    };
    // The first unlit step applies nothing because the constructor left the zero set in place.
    // After lit, going back to unlit must apply all seven vectors again.
    for (const Step& step : steps) {
        if (step.lit)
            cache.Update(lit);
        else
            cache.UpdateUnlit();
        EXPECT_EQ(context.GetPendingProperties().EntryCount(), step.vectorsApplied) << step.name;
        context.GetPendingProperties().ClearKeepingStorage();
    }
    // The last step left the zero set in the block, so the lit set is put back before its values
    // are read.
    cache.Update(lit);
    const float* red = device->GetBuiltinValues().vectors[FirstShaderSHVector];
    EXPECT_EQ(red[3], 2.0f);
    EXPECT_EQ(seventh[2], 0.5f);
    EXPECT_EQ(seventh[3], 1.0f);
}

TEST_F(StateCacheTest, ProbeCachesApplyOnlyWhenTheRecordOrTheVolumeIndexChanges)
{
    RenderNodeQueue queue;
    RenderPassContext context(nullptr, queue, false, false);
    ReflectionProbeCache reflections(context, nullptr);
    ProbeVolumeCache volume(context, nullptr);
    BuiltinValueBlock& block = device->GetBuiltinValues();
    EXPECT_EQ(context.GetPendingProperties().EntryCount(), 0u) << "construction writes the device block only";
    EXPECT_EQ(block.vectors[BuiltinVectorNumber::ProbeVolumeSettings][0], 0.0f);

    // Box centre (1, 2, 3) with extents 1 gives the maximum (2, 3, 4) and the minimum (0, 1, 2)
    // that are checked below.
    ReflectionProbeData sky;
    sky.entries[0].bounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    sky.entries[0].textureId = 7;
    sky.entries[0].decodeValues = TextureDecodeValues{5, 6, 7, 8};
    sky.entries[1].textureId = 8;
    sky.blendFactor = 0.25f;
    // Only the second probe's texture differs, which must be enough to apply the whole record of
    // ten entries again.
    ReflectionProbeData other = sky;
    other.entries[1].textureId = 9;
    struct Step {
        const ReflectionProbeData* record;
        uint32_t entries;  // eight vectors and two textures when it applies
    };
    const Step steps[] = {{&sky, 10}, {&sky, 0}, {&other, 10}, {&other, 0}};
    for (const Step& step : steps) {
        reflections.Update(*step.record);
        EXPECT_EQ(context.GetPendingProperties().EntryCount(), step.entries);
        context.GetPendingProperties().ClearKeepingStorage();
    }
    // Each probe takes four vectors in a row: decode values at offset 0, maximum at 1, minimum at
    // 2. The second probe starts at offset 4, so its minimum is at 6. The blend factor 0.25
    // travels in the w of the first probe's minimum.
    const float* decode = block.vectors[BuiltinVectorNumber::FirstReflectionProbe];
    EXPECT_EQ(std::vector<float>(decode, decode + 4), (std::vector<float>{5, 6, 7, 8}));
    const float* maximum = block.vectors[BuiltinVectorNumber::FirstReflectionProbe + 1];
    const float* minimum = block.vectors[BuiltinVectorNumber::FirstReflectionProbe + 2];
    EXPECT_EQ(std::vector<float>(maximum, maximum + 4), (std::vector<float>{2, 3, 4, 1}));
    EXPECT_EQ(std::vector<float>(minimum, minimum + 4), (std::vector<float>{0, 1, 2, 0.25f}));
    EXPECT_EQ(block.vectors[BuiltinVectorNumber::FirstReflectionProbe + 6][3], 1.0f) << "probe 1's minimum w";
    EXPECT_EQ(block.textures[BuiltinTextureNumber::ReflectionProbe1].words[0], 9);

    DynamicArray<ProbeVolumeRenderData> table(LabelTempThread);
    ProbeVolumeRenderData box = LightProbeVolumeManager::EmptyRenderData();
    // The size is twice the extents, (4, 2, 1), so its inverse is (0.25, 0.5, 1). The minimum
    // corner is centre minus extents, (2, 3, 3.5).
    box.center = Vector3f(4, 4, 4);
    box.extents = Vector3f(2, 1, 0.5f);
    box.texelWidth = 0.125f;
    table.PushBack(box);
    struct VolumeStep {
        int32_t index;
        bool applies;
        float enabled;
    };
    // An index the table does not hold counts as none.
    const VolumeStep volumeSteps[] = {{-1, false, 0}, {0, true, 1}, {0, false, 1}, {-1, true, 0}, {5, false, 0}};
    // Index 5 follows -1, and since both count as no volume, nothing is applied the second time.
    for (const VolumeStep& step : volumeSteps) {
        SCOPED_TRACE(step.index);
        volume.Update(&table, step.index);
        EXPECT_EQ(context.GetPendingProperties().EntryCount() != 0, step.applies);
        EXPECT_EQ(block.vectors[BuiltinVectorNumber::ProbeVolumeSettings][0], step.enabled);
        context.GetPendingProperties().ClearKeepingStorage();
    }
    volume.Update(&table, 0);
    const float* inverse = block.vectors[BuiltinVectorNumber::ProbeVolumeInverseSize];
    EXPECT_EQ(std::vector<float>(inverse, inverse + 4), (std::vector<float>{0.25f, 0.5f, 1.0f, 0.0f}));
    // Turning the volume off resets the inverse size but leaves the minimum corner of the box in
    // the block, as the checks below expect.
    volume.Update(&table, -1);
    EXPECT_EQ(std::vector<float>(inverse, inverse + 4), (std::vector<float>{1, 1, 1, 0})) << "disabled: the unit size";
    const float* corner = block.vectors[BuiltinVectorNumber::ProbeVolumeMinimum];
    EXPECT_EQ(std::vector<float>(corner, corner + 3), (std::vector<float>{2, 3, 3.5f})) << "the record last taken";
    EXPECT_EQ(corner[3], 0.0f);
}

TEST(LodFadeSignBits, SelectTheFadeVariant)
{
    struct Case {
        int32_t sign;
        uint32_t bits;
    };
    const Case cases[] = {{-1, LodFadeNegativeBit}, {1, LodFadePositiveBit}, {0, 0}};
    for (const Case& test : cases) {
        ShaderKeywordSet keywords;
        // Both fade bits and one unrelated bit are set beforehand, so the test shows that the bit
        // of the other sign is cleared, that sign 0 clears both, and that other keywords are left
        // alone.
        keywords.words[0] = LodFadeNegativeBit | LodFadePositiveBit | 1u;
        SetLodFadeSignBits(keywords, test.sign);
        EXPECT_EQ(keywords.words[0], test.bits | 1u) << test.sign;
    }
}

}  // namespace
