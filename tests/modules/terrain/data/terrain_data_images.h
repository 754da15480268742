/*
 * Builds stored terrain bytes without using the asset's own writer, so that a fault shared by its
 * reader and writer cannot hide. Image appends values in a chosen byte order; Fresh uses it for an
 * asset with nothing in it, and Hills replaces the heightmap at the end of those bytes with a real
 * one. Fill and ExpectFilled work on a live asset instead and belong together: a value changed in
 * one must be changed in the other. The order of the calls in the builders is the stored order, so
 * a change of layout has to be repeated here.
 */
#pragma once
// Terrain data assets for the tests and the fuzz seeds: the stream image of a fresh asset laid
// out by hand in either byte order, and an asset with every stored field set.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "modules/terrain/data/terrain_data.h"

namespace TerrainDataImages {

// Calls chain, since they return the image itself. Numbers are appended without padding, so the
// caller must call Align after bytes or 16-bit values.
class Image {
public:
    explicit Image(bool bigEndian) : bigEndian(bigEndian) {}
    Image& U8(uint8_t value) { return Wide(value, 1); }
    Image& U16(uint16_t value) { return Wide(value, 2); }
    Image& U32(uint32_t value) { return Wide(value, 4); }
    Image& I32(int32_t value) { return Wide(uint32_t(value), 4); }
    Image& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // The length leaves out the terminating zero, which is not stored. "t" takes 4 + 1 bytes and 3
    // of padding, 8 in all.
    Image& Text(const char* text)
    {
        uint32_t length = 0;
        while (text[length] != 0)
            ++length;
        U32(length);
        for (uint32_t i = 0; i < length; ++i)
            bytes.push_back(uint8_t(text[i]));
        return Align();
    }
    // Padding is measured from the start of the image, so bytes appended to a copied prefix still
    // line up.
    Image& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    // For the 16-bit value 0x1234, big-endian order shifts by 8 and then 0 and gives 12 34;
    // little-endian order shifts by 0 and then 8 and gives 34 12.
    Image& Wide(uint64_t value, int width)
    {
        for (int index = 0; index < width; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (width - 1 - index) : 8 * index)));
        return *this;
    }
    bool bigEndian;
};

// A new asset's stream form: the splat maps, the detail node with the tree vectors inside it
// (instances first), then the heightmap.
inline std::vector<uint8_t> Fresh(bool bigEndian, const char* name)
{
    Image image(bigEndian);
    image.Text(name);
    // Two empty lists, the alphamap and base map resolutions, the colour space (-1, none built
    // yet), then the metallic and smoothness flags as single bytes with two bytes of padding.
    image.U32(0).U32(0).I32(512).I32(512).I32(-1).U8(1).U8(1).Align();
    image.U32(0).U32(0).I32(0).I32(8).U32(0);
    image.F(0.7f).F(0.6f).F(0.5f).F(0.0f).F(0.5f).F(0.5f).F(0.5f);
    image.U32(0).U32(0).U32(0);
    // The heightmap: three empty lists, width, height, thickness, levels and three scales. Hills
    // cuts off exactly these ten 4-byte fields, so a field added here changes its count too.
    image.U32(0).U32(0).U32(0).I32(0).I32(0).F(1.0f).I32(0).F(1.0f).F(1.0f).F(1.0f);
    return image.bytes;
}

// The sample of the hills asset at (x, z).
inline int16_t HillSample(int32_t x, int32_t z) { return int16_t((x * 37 + z * 11) % 3000); }

// An asset named "hills" with a 33 x 33 heightmap (levels 1, scale (2, 10, 2)) of HillSample,
// its patches left for the read's check to compute.
inline std::vector<uint8_t> Hills(bool bigEndian)
{
    std::vector<uint8_t> fresh = Fresh(bigEndian, "hills");
    fresh.erase(fresh.end() - 10 * 4, fresh.end());  // the fresh heightmap
    Image image(bigEndian);
    image.bytes = fresh;
    image.U32(33 * 33);
    // x is the outer loop: the sample at (x, z) is stored at x * 33 + z.
    for (int32_t x = 0; x < 33; ++x)
        for (int32_t z = 0; z < 33; ++z)
            image.U16(uint16_t(HillSample(x, z)));
    // 1089 samples of two bytes are 2178 bytes, so two bytes of padding follow.
    image.Align();
    image.U32(0).U32(0).I32(33).I32(33).F(1.0f).I32(1).F(2.0f).F(10.0f).F(2.0f);
    return image.bytes;
}

// Every stored field set to a value that is not its default. The first detail prototype names
// the asset itself (an object that resolves), the second names nothing.
inline void Fill(TerrainData& data)
{
    data.SetName("filled");
    SplatPrototype layer;
    layer.texture.instanceId = 11;
    layer.normalMap.instanceId = 12;
    layer.tileSize = Vector2f(3.0f, 4.0f);
    layer.tileOffset = Vector2f(0.5f, 0.25f);
    layer.specularMetallic[0] = 0.1f;
    layer.specularMetallic[3] = 0.9f;
    layer.smoothness = 0.3f;
    data.splatMaps.splatPrototypes.push_back(layer);
    data.splatMaps.alphamapTextures.PushBack(ObjectRef{13});
    data.splatMaps.alphamapResolution = 256;
    data.splatMaps.baseMapResolution = 128;
    data.splatMaps.baseMapColorSpace = 1;
    data.splatMaps.hasMetallic = 0;
    data.splatMaps.hasSmoothness = 1;

    DetailPrototype prototypes[2];
    prototypes[0].prototypeObject.instanceId = data.GetInstanceId();
    prototypes[0].usePrototypeMesh = 0;
    prototypes[1].prototypeTexture.instanceId = 14;
    prototypes[1].renderMode = 0;
    prototypes[1].noiseSpread = 0.7f;
    data.detailDatabase.SetPrototypes(prototypes, 2);
    data.detailDatabase.SetResolution(2, 4);
    // One row of 8 cells across a grid of 2 x 2 patches of 4 x 4 cells. It crosses patches 0 and
    // 1, which get layer 0 with 16 densities each.
    std::vector<int32_t> values(8, 3);
    data.detailDatabase.SetDensities(0, 0, 8, 1, 0, values.data());
    data.detailDatabase.storedPoints.PushBack(Vector3f(1, 2, 3));
    data.detailDatabase.preloadedTextures.PushBack(ObjectRef{15});
    data.detailDatabase.wavingTint = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    data.detailDatabase.wavingSpeed = 0.25f;

    TreeSpecies species[2];
    species[0].templateObject.instanceId = 16;
    species[1].bendFactor = 0.5f;
    // Two species, because the trees below name prototypes 0 and 1 and a read drops trees that
    // name one that does not exist.
    data.treeDatabase.SetPrototypes(species, 2);
    for (int32_t i = 0; i < 2; ++i) {
        TreePlacement tree;
        tree.position[0] = 0.25f * float(i + 1);
        tree.position[2] = 0.5f;
        tree.widthScale = 1.5f;
        tree.heightScale = 2.0f;
        tree.rotation = 0.75f;
        tree.color[0] = 200;
        tree.color[3] = 255;
        tree.lightmapColor[1] = 100;
        tree.prototypeIndex = i;
        data.treeDatabase.Instances().PushBack(tree);
    }

    data.heightmap.SetResolution(33);
    data.heightmap.SetSize(Vector3f(64.0f, 20.0f, 32.0f));
    data.heightmap.SetThickness(2.0f);
    std::vector<float> heights(33 * 33);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = float(i % 17) / 16.0f;
    data.heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);
}

// An ASSERT in here returns from this function alone; the calling test goes on.
inline void ExpectFilled(const TerrainData& data)
{
    EXPECT_STREQ(data.GetName(), "filled");
    ASSERT_EQ(data.splatMaps.splatPrototypes.size(), 1u);
    const SplatPrototype& layer = data.splatMaps.splatPrototypes[0];
    EXPECT_EQ(layer.normalMap.instanceId, 12);
    EXPECT_EQ(layer.tileSize.y, 4.0f);
    EXPECT_EQ(layer.specularMetallic[3], 0.9f);
    EXPECT_EQ(data.splatMaps.hasMetallic, 0);
    EXPECT_EQ(data.splatMaps.hasSmoothness, 1);
    EXPECT_EQ(data.splatMaps.baseMapColorSpace, 1);
    ASSERT_EQ(data.detailDatabase.patches.size(), 4u);
    EXPECT_EQ(data.detailDatabase.patches[1].densities.Size(), 16u);
    EXPECT_EQ(data.detailDatabase.Prototypes()[1].noiseSpread, 0.7f);
    EXPECT_EQ(data.detailDatabase.wavingTint.a, 0.4f);
    ASSERT_EQ(data.treeDatabase.Instances().Size(), 2u);
    const TreePlacement& tree = data.treeDatabase.Instances()[1];
    EXPECT_EQ(tree.position[0], 0.5f);
    EXPECT_EQ(tree.color[0], 200);
    EXPECT_EQ(tree.lightmapColor[1], 100);
    EXPECT_EQ(tree.prototypeIndex, 1);
    EXPECT_EQ(data.treeDatabase.Prototypes()[1].bendFactor, 0.5f);
    EXPECT_EQ(data.heightmap.GetWidth(), 33);
    EXPECT_EQ(data.heightmap.GetThickness(), 2.0f);
    EXPECT_EQ(data.heightmap.GetScale().x, 2.0f);
    // Sample 5 is x = 0, z = 5, while SetHeights took rows of x, so its height is entry 5 * 33 =
    // 165. 165 % 17 = 12 gives 0.75, stored as 24575.
    EXPECT_EQ(data.heightmap.Samples()[5], int16_t(std::floor(float((5 * 33) % 17) / 16.0f * 32766.0f + 0.5f)));
}

}  // namespace TerrainDataImages
