// Built-in textures: their contents (dither masks, ramp, falloff), the creation order and its
// once-per-process guard, the per-dimension defaults and the 20 device slots they are bound to.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/texture3d.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the built-in textures through a device that records its calls. CreateAll generates the
// textures and binds them, the getters hand them out, and the tests compare pixels, instance ids,
// upload calls and the device's value block. The built-ins live in static state that outlasts one
// test, and CreateAll does nothing while they exist, so BeforeStop releases them. Device answers
// and service slots therefore have to be set before CreateAll, and changed answers published with
// ReportCapabilities first.
class BuiltinTexturesTest : public TextureTest {
protected:
    void BeforeStop() override { BuiltinTextures::ReleaseAll(); }
    static const uint8_t* Pixels(const Texture2D* texture) { return texture->GetPixelData()->GetData(); }
};

}  // namespace

TEST_F(BuiltinTexturesTest, GeneratedContents)
{
    // The falloffs are generated inside CreateAll, so the attenuation has to be in place first.
    // With a constant 1 the first texel must come out full, and the zero in the last one cannot
    // come from the attenuation itself.
    GetTextureServiceSlots().LightAttenuation = [](float) { return 1.0f; };
    BuiltinTextures::CreateAll();

    const Texture2D* dither = BuiltinTextures::GetDither2D();
    ASSERT_NE(dither, nullptr);
    ASSERT_EQ(dither->GetDataWidth(), 4);
    ASSERT_EQ(dither->GetDataHeight(), 64);
    EXPECT_EQ(dither->GetSettings().filterMode, TextureSettings::FilterPoint);
    // Both bounds are inclusive. The mask is 4 bytes wide, so rows 28 to 31 are bytes 112 to 127,
    // which is one 4 x 4 layer.
    auto setInRows = [&](int32_t first, int32_t last) {
        int32_t count = 0;
        for (int32_t i = first * 4; i < (last + 1) * 4; ++i)
            count += Pixels(dither)[i] == 0xFF ? 1 : 0;
        return count;
    };
    EXPECT_EQ(setInRows(0, 3), 0);
    EXPECT_EQ(setInRows(60, 63), 16);
    EXPECT_EQ(setInRows(28, 31), 7);
    EXPECT_EQ(setInRows(32, 35), 9);
    // No layer has exactly 8 pixels set. Layers 0 to 7 have as many as their index, and from layer
    // 8 on the expression comes to layer + 1, so layer 7 has 7, layer 8 has 9 and layer 15 has all
    // 16.
    for (int32_t layer = 0; layer < 16; ++layer)
        EXPECT_EQ(setInRows(layer * 4, layer * 4 + 3), layer < 8 ? layer : 16 - (15 - layer)) << "layer " << layer;

    const Texture2D* ramp = BuiltinTextures::GetRamp();
    ASSERT_EQ(ramp->GetDataWidth(), 256);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x : {0, 1, 127, 255}) {
            // Four bytes a pixel and 256 pixels a row: x 127 in row 1 starts at byte (256 + 127) *
            // 4 = 1532. All four channels must equal x, in both rows.
            const uint8_t* pixel = Pixels(ramp) + (y * 256 + x) * 4;
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(4, uint8_t(x)));
        }
    EXPECT_EQ(ramp->GetSettings().wrapMode, TextureSettings::WrapClamp);

    // Format 9 where the device takes it: a 16-bit value at the start of each pixel; the last
    // texel is the offset alone.
    const Texture2D* falloff = BuiltinTextures::GetFalloff1D();
    ASSERT_EQ(falloff->GetPixelData()->GetFormat(), 9);
    // Clearing the low bit keeps the step even, so each 16-bit value starts at an even offset.
    const uint32_t step = TextureFormat::BytesPerPixel(9) & ~1u;
    auto word = [&](int32_t x) {
        uint16_t value = 0;
        // Copying the bytes avoids reading a uint16_t through a uint8_t pointer.
        std::memcpy(&value, Pixels(falloff) + size_t(x) * step, sizeof(value));
        return value;
    };
    EXPECT_EQ(word(0), 65535);
    EXPECT_EQ(word(1023), 0);

    const Texture2D* radial = BuiltinTextures::GetRadialFalloff();
    // The index assumes one byte per texel and rows of 64, so the centre is byte 32 * 64 + 32 =
    // 2080.
    EXPECT_EQ(Pixels(radial)[32 * 64 + 32], 255) << "full at the centre";
    EXPECT_EQ(Pixels(radial)[0], 0) << "none at the corner";
}

TEST_F(BuiltinTexturesTest, WithoutFormat9TheFalloffsAreBytes)
{
    // Bit n of the mask stands for format n. The cast makes the shift 64 bits wide, so the same
    // pattern works for formats above 31.
    device->answers.unsupportedTextureFormats = uint64_t(1) << 9;
    device->ReportCapabilities();
    BuiltinTextures::CreateAll();
    EXPECT_EQ(BuiltinTextures::GetFalloff1D()->GetPixelData()->GetFormat(), 1);
    EXPECT_EQ(BuiltinTextures::GetFalloff2D()->GetPixelData()->GetFormat(), 1);
    // Format 1 takes one byte per texel, so the texel number is the byte offset here, with no step
    // as in GeneratedContents.
    EXPECT_EQ(Pixels(BuiltinTextures::GetFalloff1D())[1023], 0);
}

TEST_F(BuiltinTexturesTest, CreationFollowsThePipelineOrderOncePerProcess)
{
    BuiltinTextures::CreateAll();
    // Textures without a getter of their own are fetched through the slot or the dimension default
    // that holds them. The list must follow the order inside CreateAll, so moving a creation there
    // means moving its entry here.
    const std::vector<const Texture*> order = {
        BuiltinTextures::GetBoundTexture(7),  // flat normal
        BuiltinTextures::GetDefault2D(),     // white
        BuiltinTextures::GetBlack2D(),
        BuiltinTextures::GetRandomRotation(),
        BuiltinTextures::GetBoundTexture(2),  // red
        BuiltinTextures::GetBoundTexture(3),  // grey
        BuiltinTextures::GetRamp(),
        BuiltinTextures::GetRadialFalloff(),
        BuiltinTextures::GetFalloff1D(),
        BuiltinTextures::GetBlackCube(),
        Texture::FindById(BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex2D)),
        Texture::FindById(BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Cube)),
        BuiltinTextures::GetDither2D(),
        BuiltinTextures::GetFalloff2D(),
    };
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(order[i], nullptr) << i;
        EXPECT_EQ(order[i]->GetHideFlags() != 0, true);
        if (i > 0) {
            // Each object made at run time gets a lower id than the one before, so strictly
            // falling ids prove the order and also that no two entries are the same texture.
            EXPECT_LT(order[i]->GetInstanceId(), order[i - 1]->GetInstanceId()) << "run-time ids count down: " << i;
        }
    }
    EXPECT_TRUE(BuiltinTextures::GetRandomRotation()->GetHideFlags() == BuiltinTextures::PixelTextureHideFlags);
    EXPECT_TRUE(BuiltinTextures::GetBlackCube()->GetHideFlags() == BuiltinTextures::SolidTextureHideFlags);

    const Texture2D* white = BuiltinTextures::GetDefault2D();
    // An unchanged white pointer alone would not show whether another texture was made again, so
    // the number of uploads is compared as well.
    const size_t uploads = CallsOf(SlotUploadTexture).size();
    BuiltinTextures::CreateAll();
    EXPECT_EQ(BuiltinTextures::GetDefault2D(), white);
    EXPECT_EQ(CallsOf(SlotUploadTexture).size(), uploads) << "the second call makes nothing";
}

TEST_F(BuiltinTexturesTest, DefaultsByDimensionAndTheTwentyBoundSlots)
{
    BuiltinTextures::CreateAll();
    const uint32_t default2D = BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Tex2D);
    ASSERT_NE(default2D, 0u);
    // The default for 2D is a grey texture, separate from the white one GetDefault2D returns.
    const Texture2D* grey16 = static_cast<const Texture2D*>(Texture::FindById(default2D));
    EXPECT_EQ(grey16->GetDataWidth(), 16);
    EXPECT_EQ(Pixels(grey16)[0], 128);
    struct Expected {
        TextureDimension dimension;
        bool hasTexture;
    };
    for (const Expected& item : {Expected{TextureDimension::None, false}, Expected{TextureDimension::Any, true},
                                 Expected{TextureDimension::Tex2D, true}, Expected{TextureDimension::Tex3D, true},
                                 Expected{TextureDimension::Cube, true}, Expected{TextureDimension::Tex2DArray, true},
                                 Expected{TextureDimension::CubeArray, true}}) {
        // None still gets an entry that carries its own dimension, but with id 0. Any has no
        // texture of its own and shares the 2D one.
        const PropertyTextureEntry& entry = BuiltinTextures::GetDefaultEntryForDimension(item.dimension);
        SCOPED_TRACE(int32_t(item.dimension));
        EXPECT_EQ(entry.dimension, int32_t(item.dimension));
        EXPECT_EQ(entry.textureId != 0, item.hasTexture);
        EXPECT_EQ(entry.bindingWord, 0u);
    }
    EXPECT_EQ(BuiltinTextures::GetDefaultEntryForDimension(TextureDimension::Any).textureId, default2D);
    // What an unset shader texture of each dimension samples.
    for (int32_t dimension = 0; dimension < DefaultTextures::DimensionCount; ++dimension)
        EXPECT_EQ(DefaultTextures::GetId(dimension),
                  BuiltinTextures::GetDefaultIdForDimension(TextureDimension(dimension)))
            << dimension;

    const BuiltinValueBlock& values = device->GetBuiltinValues();
    // The value is the dimension each slot is bound with: cubes (4) in slots 8 and 19, the 3D
    // dither (3) in slot 15, and 2D elsewhere.
    const int32_t expectedDimensions[BuiltinTextures::BoundSlotCount] = {2, 2, 2, 2, 2, 2, 2, 2, 4, 2,
                                                                         2, 2, 2, 2, 2, 3, 2, 2, 2, 4};
    for (int32_t index = 0; index < BuiltinTextures::BoundSlotCount; ++index) {
        SCOPED_TRACE(index);
        const Texture* texture = BuiltinTextures::GetBoundTexture(index);
        // A slot without a texture must hold id 0.
        EXPECT_EQ(values.textures[index].words[0], int32_t(texture != nullptr ? texture->GetTextureId() : 0));
        EXPECT_EQ(values.textures[index].words[1], expectedDimensions[index]);
        EXPECT_EQ(values.textures[index].words[3], 0);
    }
    // The dither 3D texture holds the 2D masks one layer per slice.
    const Texture3D* dither3D = BuiltinTextures::GetDither3D();
    ASSERT_NE(dither3D, nullptr);
    EXPECT_EQ(values.textures[15].words[0], int32_t(dither3D->GetTextureId()));
    // The 2D mask stacks its 4 x 4 layers downwards, so its memory layout equals that of a volume
    // with 16 slices, and one comparison of 256 bytes covers them all.
    EXPECT_EQ(std::memcmp(dither3D->GetData(), Pixels(BuiltinTextures::GetDither2D()), 4 * 64), 0);
    EXPECT_EQ(BuiltinTextures::GetBoundTexture(9), BuiltinTextures::GetBlack2D());
    EXPECT_EQ(BuiltinTextures::GetBoundTexture(19), BuiltinTextures::GetBlackCube());

    // A slot that expects another dimension is told so, and still takes the texture.
    device->GetBuiltinValues().textures[8].words[2] = 2;
    ReportCapture reports;
    BuiltinTextures::BindDefaults();
    // Exactly one report is expected: slot 19 holds a cube too, but its expected dimension was not
    // changed.
    EXPECT_EQ(reports.CountContaining({"dimension Cube", "dimension 2D is expected"}), 1u);
    EXPECT_EQ(values.textures[8].words[0], int32_t(BuiltinTextures::GetBlackCubeId()));
}

TEST_F(BuiltinTexturesTest, WithoutVolumeAndArrayTexturesTheirDefaultsAndTheDither3DAreNone)
{
    device->answers.supports3DTextures = false;
    device->answers.supports2DArrayTextures = false;
    device->answers.supportsCubeArrayTextures = false;
    device->ReportCapabilities();
    ReportCapture reports;
    BuiltinTextures::CreateAll();
    // Lacking support is a normal case for CreateAll, which must skip these textures without
    // reporting anything.
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    for (const TextureDimension dimension :
         {TextureDimension::Tex3D, TextureDimension::Tex2DArray, TextureDimension::CubeArray}) {
        SCOPED_TRACE(int32_t(dimension));
        EXPECT_EQ(BuiltinTextures::GetDefaultIdForDimension(dimension), 0u);
        EXPECT_EQ(BuiltinTextures::GetDefaultEntryForDimension(dimension).textureId, 0u);
    }
    EXPECT_EQ(BuiltinTextures::GetDither3D(), nullptr);
    const BuiltinValueBlock& values = device->GetBuiltinValues();
    EXPECT_EQ(values.textures[15].words[0], 0) << "entry 15 is id 0 with dimension 0";
    // With no texture the dimension word drops to 0 as well, instead of the 3 that slot 15 has
    // when volumes are supported.
    EXPECT_EQ(values.textures[15].words[1], 0);
    EXPECT_NE(BuiltinTextures::GetDefaultIdForDimension(TextureDimension::Cube), 0u);
}

TEST_F(BuiltinTexturesTest, ReleasingAfterShutDownDestroyedThemClearsEverythingAndTheNextStartMakesThemAgain)
{
    BuiltinTextures::CreateAll();
    const size_t uploads = CallsOf(SlotUploadTexture).size();
    // Shut-down destroys every object before the class clean-up releases the built-ins.
    std::vector<NativeObject*> live;
    // The pointers are copied out first, so the destroying loop does not walk the map while
    // objects leave it.
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        live.push_back(object);
    for (NativeObject* object : live)
        NativeObject::DestroyWithoutStore(object);
    // The textures are already gone here, so ReleaseAll has to reset its state without relying on
    // them. The default ids must fall to 0 too, or unset shader textures would refer to destroyed
    // objects.
    BuiltinTextures::ReleaseAll();
    EXPECT_FALSE(BuiltinTextures::AreCreated());
    EXPECT_EQ(BuiltinTextures::GetDefault2D(), nullptr);
    for (int32_t dimension = 0; dimension < DefaultTextures::DimensionCount; ++dimension)
        EXPECT_EQ(DefaultTextures::GetId(dimension), 0u) << dimension;

    BuiltinTextures::CreateAll();
    // The count runs from the start of the test, so a complete second creation exactly doubles it.
    EXPECT_EQ(CallsOf(SlotUploadTexture).size(), 2 * uploads);
    ASSERT_NE(BuiltinTextures::GetDefault2D(), nullptr);
    // Finding the new texture under its id shows that the getter returns a registered object and
    // not a pointer left from the first creation.
    EXPECT_EQ(InstanceIdMap::Get()->Find(BuiltinTextures::GetDefault2D()->GetInstanceId()),
              BuiltinTextures::GetDefault2D());
}
