// The splat maps: alphamap textures as layers come and go, weights written and read back, and
// the base maps blended from the layers (integer and linear paths, saturation, tiling guards,
// wrapping of widths that are not powers of two, rebuild on a colour-space change).

#include "modules/terrain/data/splat_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"
#include "math/color_space.h"
#include "modules/terrain/data/base_map_blend.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/instance_id_map.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Tests here often write the fields of the splat maps straight instead of calling the setters, to
// put the asset in a state the setters would not leave. Whoever changes a setter must check that
// these direct writes still produce the mismatches the tests need.
class SplatMapsTest : public TextureTest {
protected:
    void RegisterTestClasses() override { TerrainData::RegisterClass(); }
    void SetUp() override
    {
        TextureTest::SetUp();
        data = static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        data->heightmap.SetResolution(33);
        data->heightmap.SetSize(Vector3f(100.0f, 10.0f, 100.0f));
        // No layer exists yet, so there is no alphamap that a plain write could leave at the wrong
        // size. At 16 x 16 the expected bytes can be worked out by hand.
        maps().alphamapResolution = 16;
        maps().baseMapResolution = 16;
    }
    void TearDown() override
    {
        // The asset goes first, while what the base fixture set up still stands.
        NativeObject::Destroy(data);
        TextureTest::TearDown();
    }
    SplatMaps& maps() { return data->splatMaps; }

    // A 4 x 4 layer texture of one colour, sampled as sRGB when asked.
    static Texture2D* SolidTexture(ColorRGBA32 colour, int32_t srgb = 0, int32_t width = 4)
    {
        Texture2D* texture = MakeTexture();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, so it does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, 4, 4, 0, 1, 1));
        uint8_t* bytes = texture->GetPixelData()->GetData();
        // The height is fixed at 4, so width * 4 is the texel count, with four bytes for each
        // texel: the default width fills 16 texels, 64 bytes. Because all texels are equal, a
        // blended result does not depend on tiling or on where the layer is sampled.
        for (int32_t p = 0; p < width * 4; ++p) {
            bytes[4 * p] = colour.r;
            bytes[4 * p + 1] = colour.g;
            bytes[4 * p + 2] = colour.b;
            bytes[4 * p + 3] = colour.a;
        }
        texture->SetSRGBWord(srgb);
        return texture;
    }
    static SplatPrototype Layer(Texture2D* texture)
    {
        SplatPrototype layer;
        // A layer names its texture by instance id, not by pointer. Null becomes id 0, which names
        // no texture.
        layer.texture.instanceId = texture != nullptr ? texture->GetInstanceId() : 0;
        return layer;
    }
    // Every alphamap texel gets the same weights, one per layer.
    void PaintEverywhere(const std::vector<float>& weights)
    {
        // The floats are interleaved, all layers of one texel before the next texel, so five
        // layers at 16 x 16 make 1280 floats. The list must hold one weight for each layer,
        // because the setter gets a bare pointer and takes the layer count from the asset.
        const int32_t side = maps().alphamapResolution;
        std::vector<float> all;
        for (int32_t t = 0; t < side * side; ++t)
            all.insert(all.end(), weights.begin(), weights.end());
        maps().SetAlphamaps(0, 0, side, side, all.data());
    }
    // Reads the first mip in row order, so index 17 of a 16-wide map is the second texel of the
    // second row. A base map must exist. The request can itself cause a rebuild when the active
    // colour space has changed, which SwitchingTheColourSpaceRebuildsAtTheNextRequest depends on.
    ColorRGBA32 BaseTexel(int32_t index = 0)
    {
        const uint8_t* bytes = maps().GetBaseMap()->GetPixelData()->GetData() + 4 * index;
        return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    }

    // Owned by the fixture from SetUp to TearDown; tests must not destroy it.
    TerrainData* data = nullptr;
};

// Having nothing to blend is a valid state, not an error: both base maps are still built and the
// dirty mark is cleared.
TEST_F(SplatMapsTest, NoLayersGiveAnOpaqueWhiteBaseMapAndNoAlphamaps)
{
    maps().RebuildBaseMaps();
    Texture2D* base = maps().GetBaseMap();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetDataWidth(), 16);
    EXPECT_TRUE(base->HasMipMap());
    EXPECT_EQ(base->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    const uint8_t* bytes = base->GetPixelData()->GetData();
    // 1024 bytes of the first mip, alpha included. ASSERT stops at the first wrong byte instead of
    // reporting them all.
    for (int32_t i = 0; i < 16 * 16 * 4; ++i)
        ASSERT_EQ(bytes[i], 0xFF) << i;
    ASSERT_NE(maps().GetSpecularBaseMap(), nullptr);
    EXPECT_EQ(maps().GetSpecularBaseMap()->GetDataWidth(), 4);  // min(16, 16 / 4)
    EXPECT_EQ(maps().alphamapTextures.Size(), 0u);
    EXPECT_EQ(maps().baseMapsDirty, 0);
}

TEST_F(SplatMapsTest, LayerCountsDecideTheAlphamapTextures)
{
    Texture2D* grey = SolidTexture(ColorRGBA32(128, 128, 128, 255));
    std::vector<SplatPrototype> five(5, Layer(grey));
    maps().SetPrototypes(five.data(), 5);
    // A texture carries four layers, one to a channel, so five layers need a second texture for
    // the one left over.
    ASSERT_EQ(maps().alphamapTextures.Size(), 2u);
    Texture2D* first = maps().GetAlphamapTexture(0);
    Texture2D* second = maps().GetAlphamapTexture(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetFormat(), 5);
    EXPECT_EQ(first->GetDataWidth(), 16);
    EXPECT_EQ(first->GetMipmapCount(), 1);
    EXPECT_STREQ(first->GetName(), "SplatAlpha 0");
    EXPECT_STREQ(second->GetName(), "SplatAlpha 1");
    // The first texture starts with layer 0 full, the second with nothing.
    EXPECT_EQ(first->GetPixel(0, 3, 3).r, 1.0f);
    EXPECT_EQ(second->GetPixel(0, 3, 3).r, 0.0f);

    // Channels 1 to 3 of the second texture carry no layer: written as 0.
    PaintEverywhere({0.5f, 0.5f, 0.5f, 0.5f, 1.0f});
    // Layer 4 lands in texture 4 / 4 = 1, channel 4 % 4 = 0, which is red.
    ColorRGBAf fifth = second->GetPixel(0, 5, 5);
    EXPECT_EQ(fifth.r, 1.0f);
    EXPECT_EQ(fifth.g, 0.0f);
    EXPECT_EQ(fifth.b, 0.0f);
    EXPECT_EQ(fifth.a, 0.0f);
    // Two by three texels of five layers are 30 floats. They start at -1, which is no valid
    // weight, so a float the call leaves unwritten shows up.
    std::vector<float> back(2 * 3 * 5, -1.0f);
    maps().GetAlphamaps(4, 4, 2, 3, back.data());
    for (size_t t = 0; t < 6; ++t) {
        // Weights are kept as bytes. 0.5 x 255 is 127.5, so the value read back is 127 / 255 or
        // 128 / 255, within one step of 0.5, while 0 and 1 survive exactly.
        EXPECT_NEAR(back[t * 5], 0.5f, 1.0f / 255.0f);
        EXPECT_EQ(back[t * 5 + 4], 1.0f);
    }
    // Writing weights just marks the base maps dirty. The blend waits for UpdateBaseMapsIfDirty,
    // so several edits can share one rebuild.
    EXPECT_EQ(maps().baseMapsDirty, 1);

    // Four layers keep the first texture, stale channel and all, and destroy the second.
    const int32_t secondId = second->GetInstanceId();
    maps().SetPrototypes(five.data(), 4);
    EXPECT_EQ(maps().alphamapTextures.Size(), 1u);
    EXPECT_EQ(InstanceIdMap::Get()->Find(secondId), nullptr);
    EXPECT_EQ(maps().GetAlphamapTexture(0), first);
}

TEST_F(SplatMapsTest, ANewAlphamapResolutionResetsEveryWeight)
{
    Texture2D* grey = SolidTexture(ColorRGBA32(128, 128, 128, 255));
    std::vector<SplatPrototype> six(6, Layer(grey));
    maps().SetPrototypes(six.data(), 6);
    PaintEverywhere({0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f});
    // The setter starts the weights over rather than resampling them: none of the painted values
    // may survive, in either texture.
    maps().SetAlphamapResolution(8);
    EXPECT_EQ(maps().GetAlphamapTexture(0)->GetDataWidth(), 8);
    EXPECT_EQ(maps().GetAlphamapTexture(1)->GetDataWidth(), 8);
    std::vector<float> weights(8 * 8 * 6, -1.0f);
    maps().GetAlphamaps(0, 0, 8, 8, weights.data());
    // Layer 4 is the red channel of the second texture, so it would read 1 if that texture were
    // filled like the first. Just the first texture starts with a full channel.
    for (size_t t = 0; t < 64; ++t)
        for (size_t l = 0; l < 6; ++l)
            ASSERT_EQ(weights[t * 6 + l], l == 0 ? 1.0f : 0.0f) << t << " " << l;
}

TEST_F(SplatMapsTest, AnAlphamapOfAnotherSizeIsAdoptedWithOneWarning)
{
    Texture2D* grey = SolidTexture(ColorRGBA32(128, 128, 128, 255));
    SplatPrototype layer = Layer(grey);
    maps().SetPrototypes(&layer, 1);
    // A plain write leaves a 16 x 16 texture beside a recorded 32. The rebuild must believe the
    // texture, since blending by the recorded size would read past its texels.
    maps().alphamapResolution = 32;
    // Opened after the layers are set, so the count covers the rebuild alone.
    ReportCapture reports;
    maps().RebuildBaseMaps();
    EXPECT_EQ(maps().alphamapResolution, 16);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, data->GetInstanceId());
    // A full weight keeps the high byte of colour x 255.
    EXPECT_EQ(BaseTexel(), ColorRGBA32(127, 127, 127, 254));
}

TEST_F(SplatMapsTest, MissingAlphamapsAreMadeAgain)
{
    // Resizing the list directly skips the making of alphamaps, as if an asset had been stored
    // with six layers and too few textures.
    maps().splatPrototypes.resize(6);
    maps().alphamapTextures.PushBack(ObjectRef{});  // one id of the two, and that one missing
    // Cleared so that the 1 checked below can come from nothing but the call under test.
    maps().baseMapsDirty = 0;
    maps().RecreateMissingAlphamaps();
    ASSERT_EQ(maps().alphamapTextures.Size(), 2u);
    ASSERT_NE(maps().GetAlphamapTexture(0), nullptr);
    ASSERT_NE(maps().GetAlphamapTexture(1), nullptr);
    EXPECT_EQ(maps().GetAlphamapTexture(0)->GetPixel(0, 0, 0).r, 1.0f);
    EXPECT_EQ(maps().GetAlphamapTexture(1)->GetPixel(0, 0, 0).r, 0.0f);
    EXPECT_EQ(maps().baseMapsDirty, 1);
}

TEST_F(SplatMapsTest, BlendsFollowTheColourSpaceAndSaturate)
{
    // One expected byte serves all four channels, since the layers are grey and their alpha equals
    // their colour.
    struct Case {
        const char* what;
        int32_t space;
        int32_t srgb;
        ColorRGBA32 first;
        ColorRGBA32 second;
        float firstWeight;
        float secondWeight;
        uint8_t expected;
    };
    // A weight of 0.5 is stored as 128. The integer path gives (255 * 128) >> 8 = 127. The linear
    // path is taken when the active space is linear and the layers are sRGB; linear space with
    // plain layers still gives 127.
    const Case cases[] = {
        // trunc(sqrt(128 / 255) x 255): the linear path does not give the mid byte.
        {"linear, sRGB layers, half and half", ColorSpace::Linear, 1, {0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f, 0.5f, 180},
        {"gamma, sRGB layers, half and half", ColorSpace::Gamma, 1, {0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f, 0.5f, 127},
        {"linear, plain layers, half and half", ColorSpace::Linear, 0, {0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f, 0.5f, 127},
        // Unnormalised weights: two full white layers would make 508.
        {"two full white layers", ColorSpace::Gamma, 0, {255, 255, 255, 255}, {255, 255, 255, 255}, 1.0f, 1.0f, 255},
        {"two full white sRGB layers, linear", ColorSpace::Linear, 1, {255, 255, 255, 255}, {255, 255, 255, 255}, 1.0f, 1.0f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The active space is shared by the whole process, so a case sets it before its layers go
        // in rather than inheriting the one before.
        ColorSpace::SetActive(c.space);
        SplatPrototype layers[2] = {Layer(SolidTexture(c.first, c.srgb)), Layer(SolidTexture(c.second, c.srgb))};
        maps().hasSmoothness = 0;
        maps().SetPrototypes(layers, 2);
        PaintEverywhere({c.firstWeight, c.secondWeight});
        maps().UpdateBaseMapsIfDirty();
        // Not the first texel, so that a blend which fills just the start of the map does not
        // pass.
        const ColorRGBA32 texel = BaseTexel(17);
        EXPECT_EQ(texel.r, c.expected);
        EXPECT_EQ(texel.g, c.expected);
        EXPECT_EQ(texel.b, c.expected);
        // Alpha goes through the same arithmetic as colour: in the first case it is 180 as well,
        // not 127.
        EXPECT_EQ(texel.a, c.expected);
        // The flag follows the layer textures, not the active space: sRGB layers blended in gamma
        // space still give an sRGB base map.
        EXPECT_EQ(maps().GetBaseMap()->GetSRGB(), c.srgb);
    }
}

TEST_F(SplatMapsTest, SmoothnessFillsTheAlphaOfLayersWithoutOne)
{
    Texture2D* rgb = MakeTexture();
    ASSERT_TRUE(rgb->InitTexture(4, 4, 3, 0, 1, 1));  // format 3: red, green, blue
    // 4 x 4 texels of three bytes are 48 bytes, with no room for an alpha.
    std::fill(rgb->GetPixelData()->GetData(), rgb->GetPixelData()->GetData() + 48, uint8_t(200));
    SplatPrototype layer = Layer(rgb);
    layer.smoothness = 0.5f;
    maps().SetPrototypes(&layer, 1);
    // trunc(0.5 x 255) = 127, then blended at full weight.
    EXPECT_EQ(BaseTexel(), ColorRGBA32(199, 199, 199, 126));
    // Without smoothness the absent alpha counts as 255, and (255 * 255) >> 8 gives the 254 below.
    // The switch itself only marks the maps dirty.
    maps().SetHasSmoothness(false);
    EXPECT_EQ(maps().baseMapsDirty, 1);
    maps().UpdateBaseMapsIfDirty();
    EXPECT_EQ(BaseTexel().a, 254);
}

TEST_F(SplatMapsTest, TheSpecularBaseMapBlendsMetallicOrSpecularValues)
{
    // None of these texture bytes may turn up in the specular map, which is built from the layer's
    // four values instead.
    SplatPrototype layer = Layer(SolidTexture(ColorRGBA32(1, 2, 3, 4)));
    layer.specularMetallic[0] = 1.0f;
    layer.specularMetallic[1] = 0.5f;
    layer.specularMetallic[2] = 0.0f;
    layer.specularMetallic[3] = 0.25f;
    maps().SetPrototypes(&layer, 1);
    // In metallic mode the fourth value fills the colour channels: 0.25 x 255 = 63.75 is rounded
    // to 64, then (64 * 255) >> 8 = 63. These values are rounded, while layer smoothness is
    // truncated.
    const uint8_t* metallic = maps().GetSpecularBaseMap()->GetPixelData()->GetData();
    // A full weight of 255 keeps (v x 255) >> 8 of each byte.
    EXPECT_EQ(metallic[0], (64 * 255) >> 8);
    EXPECT_EQ(metallic[1], (64 * 255) >> 8);
    EXPECT_EQ(metallic[3], 254);
    maps().SetHasMetallic(false);
    maps().UpdateBaseMapsIfDirty();
    // Fetched again after the rebuild, so the checks do not rest on the old buffer staying in
    // place. The first three values now appear as red, green and blue: 0.5 rounds to 128 and
    // blends to 127.
    const uint8_t* specular = maps().GetSpecularBaseMap()->GetPixelData()->GetData();
    EXPECT_EQ(specular[0], 254);
    EXPECT_EQ(specular[1], (128 * 255) >> 8);
    EXPECT_EQ(specular[2], 0);
}

TEST_F(SplatMapsTest, AMissingLayerTextureCountsAsWhite)
{
    SplatPrototype layer;  // no texture
    maps().SetPrototypes(&layer, 1);
    // Opened after SetPrototypes, so just the explicit rebuild's report is counted.
    ReportCapture reports;
    maps().RebuildBaseMaps();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("layer 0"), std::string::npos);
    EXPECT_EQ(BaseTexel(), ColorRGBA32(254, 254, 254, 254));
}

TEST_F(SplatMapsTest, SwitchingTheColourSpaceRebuildsAtTheNextRequest)
{
    ColorSpace::SetActive(ColorSpace::Gamma);
    SplatPrototype layers[2] = {Layer(SolidTexture({0, 0, 0, 0}, 1)), Layer(SolidTexture({255, 255, 255, 255}, 1))};
    maps().SetPrototypes(layers, 2);
    PaintEverywhere({0.5f, 0.5f});
    maps().UpdateBaseMapsIfDirty();
    EXPECT_EQ(maps().baseMapColorSpace, ColorSpace::Gamma);
    EXPECT_EQ(BaseTexel().r, 127);
    ColorSpace::SetActive(ColorSpace::Linear);
    // No weight was written and no update was asked for. The request for the base map alone must
    // notice that the active space differs from the recorded one and blend again, turning 127 into
    // 180.
    EXPECT_EQ(BaseTexel().r, 180);
    EXPECT_EQ(maps().baseMapColorSpace, ColorSpace::Linear);
}

TEST_F(SplatMapsTest, BadResolutionsAreReportedAndBuildNothing)
{
    maps().baseMapResolution = 0;
    ReportCapture reports;
    maps().RebuildBaseMaps();
    EXPECT_EQ(maps().GetBaseMap(), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    // The mark stays set, so a rebuild is still owed once the resolution is usable. The reports
    // are counted after GetBaseMap, which shows that a request for the absent map adds none.
    EXPECT_EQ(maps().baseMapsDirty, 1);
}

// ---- the blend alone

// Built after loading, possibly on a loading thread: nothing enters the instance-id map until
// the load callback registers the maps, which then hold what a normal rebuild gives.
TEST_F(SplatMapsTest, PreparedBaseMapsAreRegisteredByTheLoadCallback)
{
    Texture2D* red = SolidTexture(ColorRGBA32(200, 40, 10, 255));
    Texture2D* blue = SolidTexture(ColorRGBA32(0, 60, 250, 255));
    // Written directly, as a load would leave them. SetPrototypes would build registered base
    // maps, and then there would be nothing to prepare.
    maps().splatPrototypes = {Layer(red), Layer(blue)};
    maps().RecreateMissingAlphamaps();
    // Counted after the alphamaps are made, because they enter the map too and would otherwise
    // hide what preparation adds.
    const uint32_t objects = InstanceIdMap::Get()->Size();

    maps().PrepareBaseMaps();
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects);
    EXPECT_EQ(maps().GetBaseMap(), nullptr);
    EXPECT_EQ(maps().GetSpecularBaseMap(), nullptr);
    // Prepared pixels already count as up to date, although GetBaseMap still returns null until
    // the maps are registered.
    EXPECT_EQ(maps().baseMapsDirty, 0);

    maps().OnLoaded();
    Texture2D* base = maps().GetBaseMap();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(maps().GetSpecularBaseMap(), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects + 2);
    EXPECT_NE(base->GetInstanceId(), 0);
    EXPECT_EQ(base->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    EXPECT_EQ(base->GetSettings().wrapMode, 1);
    EXPECT_EQ(maps().GetSpecularBaseMap()->GetSettings().wrapMode, 1);
    const size_t bytes = size_t(16 * 16 * 4);
    // A copy, because the rebuild below writes into the same texture object. Comparing through a
    // kept pointer would compare the buffer with itself.
    const std::vector<uint8_t> prepared(base->GetPixelData()->GetData(), base->GetPixelData()->GetData() + bytes);
    EXPECT_EQ(BaseTexel(), ColorRGBA32(199, 39, 9, 254));  // layer 0 full: (c * 255) >> 8

    maps().RebuildBaseMaps();
    ASSERT_EQ(maps().GetBaseMap(), base);
    EXPECT_EQ(std::vector<uint8_t>(base->GetPixelData()->GetData(), base->GetPixelData()->GetData() + bytes), prepared);
}

TEST_F(SplatMapsTest, PreparationBuildsNothingUnlessEveryTextureIsInMemory)
{
    Texture2D* red = SolidTexture(ColorRGBA32(200, 40, 10, 255));
    // A texture of a file not loaded: preparation may not load it.
    SplatPrototype unloaded;
    unloaded.texture.instanceId = 4242;
    maps().splatPrototypes = {Layer(red), unloaded};
    maps().RecreateMissingAlphamaps();
    const uint32_t objects = InstanceIdMap::Get()->Size();
    {
        ReportCapture reports;
        maps().PrepareBaseMaps();
        // Preparation gives up silently and leaves the maps dirty. The report about the missing
        // layer comes once, from the load callback.
        EXPECT_EQ(reports.Count(), 0u);
    }
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects);
    EXPECT_EQ(maps().baseMapsDirty, 1);

    // The load callback then rebuilds as usual: the missing layer counts as white.
    {
        ReportCapture reports;
        maps().OnLoaded();
        EXPECT_EQ(reports.Count(), 1u);
    }
    ASSERT_NE(maps().GetBaseMap(), nullptr);
    EXPECT_EQ(maps().baseMapsDirty, 0);

    // With registered base maps, preparation leaves them to the main thread.
    Texture2D* base = maps().GetBaseMap();
    // The layers change while registered maps exist. Preparation must not touch objects that
    // others may already hold, so the dirty mark stays and the map remains the same.
    maps().splatPrototypes = {Layer(red)};
    maps().baseMapsDirty = 1;
    maps().PrepareBaseMaps();
    EXPECT_EQ(maps().baseMapsDirty, 1);
    EXPECT_EQ(maps().GetBaseMap(), base);
}

// Prepared maps that never get registered belong to the asset: destroying them, or the asset,
// frees them (the sanitizer build's leak checker sees any that stay), and the load callback
// then builds registered ones.
TEST_F(SplatMapsTest, PreparedBaseMapsDieWithTheAsset)
{
    // This asset never gets its load callback, so its destructor is the last chance to free the
    // prepared maps.
    auto* other = static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    other->splatMaps.baseMapResolution = 16;
    other->splatMaps.PrepareBaseMaps();
    NativeObject::Destroy(other);

    maps().PrepareBaseMaps();
    EXPECT_EQ(maps().GetBaseMap(), nullptr);
    // Drops maps that were prepared but not registered. OnLoaded must then build new ones rather
    // than register what was freed.
    maps().DestroyBaseMaps();
    maps().OnLoaded();
    ASSERT_NE(maps().GetBaseMap(), nullptr);
    EXPECT_NE(maps().GetBaseMap()->GetInstanceId(), 0);
}

TEST(BaseMapBlend, TheMipFollowsTheTexelDensityAndDegenerateTilingsTakeMipZero)
{
    struct Case {
        const char* what;
        LayerTiling tiling;
        int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // 10 repeats over 512 texels: 51 texels a tile; 1024^2 / 51^2 = 403, half of log2 is 4.
        {"ten repeats", {1000, 1000, 100, 100, 0, 0}, 4},
        // A tile larger than the terrain: still one tile's worth of base-map texels at most.
        {"tile past the terrain", {1000, 1000, 10000, 10000, 0, 0}, 1},
        {"zero tile", {1000, 1000, 0, 0, 0, 0}, 0},
        {"zero terrain", {0, 0, 15, 15, 0, 0}, 0},
        {"NaN tile", {1000, 1000, nan, nan, 0, 0}, 0},
        {"tiny tile: more repeats than texels", {1000, 1000, 0.001f, 0.001f, 0, 0}, 10},
    };
    // The base-map texels under one tile are held between 1 and the map's width. A tile past the
    // terrain gives 1024^2 / 512^2 = 4 and mip 1; the tiny tile gives 1024^2 / 1, whose half log2
    // is 10, the last of 11 mips.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLayerMip(c.tiling, 1024, 1024, 11, 512), c.expected) << c.what;
}

TEST(BaseMapBlend, WidthsThatAreNotPowersOfTwoWrapExactly)
{
    LayerSampler sampler;
    const ColorRGBA32 colours[3] = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}};
    for (const ColorRGBA32& colour : colours)
        sampler.pixels.PushBack(colour);
    sampler.width = 3;
    sampler.height = 1;
    // Twelve base-map texels over four repeats of a three-texel tile: one texel a step.
    PlaceLayerSampler(sampler, LayerTiling{12, 12, 3, 3, 0, 0}, 12);
    // Steps are 16.16 fixed point, so one texel is 65536: 4 repeats x 3 texels / 12 base-map
    // texels = 1.
    EXPECT_EQ(sampler.xStep, 65536u);
    std::vector<uint8_t> weights(12 * 12, 255);
    std::vector<ColorRGBA32> out(12 * 12);
    BlendBaseMap(&sampler, 1, weights.data(), 12, 12, false, out.data());
    // The columns run 9, 19, 29 and then 9 again. Wrapping by a bit mask, which suits powers of
    // two, would go wrong at a width of three.
    for (int32_t column = 0; column < 12; ++column)
        EXPECT_EQ(out[size_t(column)].r, (colours[column % 3].r * 255) >> 8) << column;
}

TEST(BaseMapBlend, NonFiniteOffsetsAndHugeStepsStayInsideTheLayer)
{
    LayerSampler sampler;
    sampler.pixels.PushBack(ColorRGBA32(9, 9, 9, 9));
    const float inf = std::numeric_limits<float>::infinity();
    PlaceLayerSampler(sampler, LayerTiling{1e30f, 1e30f, 1e-30f, 1e-30f, inf, -inf}, 4);
    // With the start and the step both below the period, a position after one step stays under two
    // periods, so a single subtraction brings it back inside the layer.
    EXPECT_LT(sampler.xStep, sampler.xPeriod);
    EXPECT_LT(sampler.zStep, sampler.zPeriod);
    EXPECT_LT(sampler.xStart, sampler.xPeriod);
    EXPECT_LT(sampler.z, sampler.zPeriod);
    std::vector<uint8_t> weights(4 * 4, 255);
    std::vector<ColorRGBA32> out(4 * 4);
    BlendBaseMap(&sampler, 1, weights.data(), 4, 4, false, out.data());
    // The last texel, reached after all the steps: (9 * 255) >> 8 = 8.
    EXPECT_EQ(out[15].r, (9 * 255) >> 8);
}

}  // namespace
