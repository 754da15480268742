// The eye textures: their sizes, the ring set a frame takes, and the extra set cameras render
// into when the headset does not take the layout the camera path needs.

#include "modules/vr/vr_eye_textures.h"

#include <gtest/gtest.h>

#include "graphics/texture/render_texture.h"
#include "modules/vr/vr_device.h"
#include "tests/modules/vr/vr_test_support.h"

namespace {

// Most tests here use the texture sets without a device, always in the order Configure, SetSizes,
// Create and then SelectSet. Comparing the layout given to Configure with the layouts in the table
// decides whether an extra set is made.
class VREyeTexturesTest : public VRTest {
protected:
    static VRDeviceInterface Table(int32_t layouts, int32_t setCount, int32_t width = 1000, int32_t height = 1000)
    {
        VRDeviceInterface table{};
        table.textureLayouts = layouts;
        table.textureSetCount = setCount;
        table.eyeTextureWidth = width;
        table.eyeTextureHeight = height;
        return table;
    }
};

TEST_F(VREyeTexturesTest, DoubleWideEyesWidenToTheGranuleUnlessTheHeadsetKeepsTheWidth)
{
    // A double-wide eye goes up to the next multiple of 128: 1000 becomes 8 x 128 = 1024, 1025
    // becomes 9 x 128 = 1152, and 1024 stays. Separate eyes are only scaled and rounded, 500.5 to
    // 501.
    const struct {
        int32_t width;
        float scale;
        bool doubleWide;
        bool keep;
        int32_t eyeWidth;
    } cases[] = {{1000, 1.0f, true, false, 1024}, {1000, 1.0f, true, true, 1000}, {1000, 1.0f, false, false, 1000},
                 {1001, 0.5f, false, false, 501}, {1025, 1.0f, true, false, 1152}, {1024, 1.0f, true, false, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(VREyeTextures::EyeWidth(c.width, c.scale, c.doubleWide, c.keep), c.eyeWidth)
            << c.width << " x " << c.scale << (c.doubleWide ? " double-wide" : "") << (c.keep ? " kept" : "");

    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
    textures.SetSizes(Table(VR_LAYOUT_DOUBLE_WIDE, 1));
    ASSERT_TRUE(textures.Create(1.0f));
    const VRTextureSet& set = textures.RingSet(0);
    EXPECT_EQ(set.layout, VR_LAYOUT_DOUBLE_WIDE);
    ASSERT_NE(set.left, nullptr);
    // The left entry holds the picture of both eyes, so a double-wide set has no right texture.
    // Its width is twice the widened 1024.
    EXPECT_EQ(set.right, nullptr);
    EXPECT_EQ(set.left->GetWidth(), 2048);
    EXPECT_EQ(set.left->GetHeight(), 1000);
    // The result tells whether there was anything to release, so a second call is allowed and
    // returns false.
    EXPECT_TRUE(textures.Release());
    EXPECT_FALSE(textures.Release());
}

TEST_F(VREyeTexturesTest, AFrameTakesTheRingSetOfItsCounter)
{
    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_SEPARATE, false, 1);
    textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 3, 64, 32));
    ASSERT_TRUE(textures.Create(1.0f));
    EXPECT_FALSE(textures.UsesExtraSet());
    // The counter wraps round the three sets of the ring: 7 mod 3 = 1.
    textures.SelectSet(7);
    EXPECT_EQ(textures.CurrentSet(), &textures.RingSet(1));
    // Without an extra set the cameras render straight into the ring set, so no separate set is to
    // be filled for the headset.
    EXPECT_EQ(textures.SubmitSet(), nullptr);
    EXPECT_EQ(textures.EyeTexture(0), textures.RingSet(1).left);
    EXPECT_EQ(textures.EyeTexture(1), textures.RingSet(1).right);
    EXPECT_NE(textures.EyeTexture(0), textures.EyeTexture(1));
}

TEST_F(VREyeTexturesTest, ALayoutTheHeadsetDoesNotTakeRendersIntoTheExtraSet)
{
    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_DOUBLE_WIDE, false, 1);
    // The headset takes only separate textures while the cameras need a double-wide one, and that
    // mismatch brings in the extra set.
    textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 2, 64, 32));
    ASSERT_TRUE(textures.Create(1.0f));
    EXPECT_TRUE(textures.UsesExtraSet());
    EXPECT_EQ(textures.ExtraSet().layout, VR_LAYOUT_DOUBLE_WIDE);
    EXPECT_EQ(textures.ExtraSet().left->GetWidth(), 256) << "64 widened to 128, twice";
    EXPECT_EQ(textures.RingSet(0).layout, VR_LAYOUT_SEPARATE);
    // The cameras always get the one extra set; the counter chooses only the ring set that is
    // filled from it, 3 mod 2 = 1.
    textures.SelectSet(3);
    EXPECT_EQ(textures.CurrentSet(), &textures.ExtraSet());
    EXPECT_EQ(textures.SubmitSet(), &textures.RingSet(1));
    EXPECT_EQ(textures.EyeTexture(1), textures.ExtraSet().left) << "one texture holds both eyes";
}

TEST_F(VREyeTexturesTest, TexturesOfNoSizeFailTheCreation)
{
    VREyeTextures textures;
    textures.Configure(VR_LAYOUT_SEPARATE, false, 1);
    textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 1, 1, 1));
    EXPECT_FALSE(textures.Create(0.1f)) << "a 1-pixel eye at the smallest scale rounds to nothing";
    // Without a size of its own each eye is half the screen.
    textures.SetSizes(Table(VR_LAYOUT_SEPARATE, 1, 0, 0));
    // The same object can be created again after the failure, once it has been given new sizes.
    ASSERT_TRUE(textures.Create(1.0f));
    EXPECT_EQ(textures.RingSet(0).left->GetWidth(), ScreenWidth / 2);
    EXPECT_EQ(textures.RingSet(0).left->GetHeight(), ScreenHeight);
}

TEST_F(VREyeTexturesTest, TheSplitScreenDeviceRendersEachEyeIntoItsTexture)
{
    // The test registers no provider of its own: the name is found among those the manager's own
    // start makes available.
    Configure({"Split"});
    VRManager::Create();
    VRManager::InitialiseDevices();
    VRManager::EnsureDeviceLoaded();
    VRDevice* device = VRManager::GetCurrentDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive()) << "its one texture set is made";
    ASSERT_NE(device->GetEyeTextures(), nullptr);
    Camera* camera = MakeCamera();
    VRManager::Instance()->BeginEye(*camera, 1, 0);
    EXPECT_EQ(camera->GetTargetTexture(), device->GetEyeTextures()->EyeTexture(1));
    // Two null pointers would also have passed the comparison above, so this check makes sure that
    // there is a texture.
    EXPECT_NE(camera->GetTargetTexture(), nullptr);
}

}  // namespace
