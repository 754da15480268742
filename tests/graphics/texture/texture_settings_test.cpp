// Sampler settings as the device receives them (the recording device's log of
// SetTextureParams), the anisotropic state and the global passes of Texture.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "graphics/texture/texture.h"
#include "objects/object_ref.h"
#include "runtime/runtime_service_slots.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<std::string>& PassLog()
{
    static std::vector<std::string> log;
    return log;
}

// A texture kind of the test: its dimension, device size and reloadability are set by the
// test; unload and reload are logged with the instance id.
template <int32_t Id>
class StandInTexture : public Texture {
public:
    static constexpr int32_t PersistentId = Id;
    // Each Id makes a separate class with its own record, so the two kinds can be registered side
    // by side.
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        ClassDescriptor descriptor;
        descriptor.base = &Texture::typeRecord;
        descriptor.factory = &ConstructObject<StandInTexture>;
        descriptor.name = Id == GeneratedTexturePersistentId ? "GeneratedStandIn" : "VolumeStandIn";
        descriptor.persistentId = Id;
        descriptor.size = sizeof(StandInTexture);
        descriptor.record = &typeRecord;
        TypeRegistry::RegisterClass(descriptor);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    StandInTexture(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

    uint32_t GetUnscaledTextureId() const override { return textureId; }
    // Neither 100 nor 60 is a power of two. Together with the 3D dimension this shows that the
    // wrap clamp depends on the dimension as well as the size.
    int32_t GetGLWidth() const override { return 100; }
    int32_t GetGLHeight() const override { return 60; }
    bool IsReloadable() const override { return reloadable; }
    int32_t GetDataWidth() const override { return 100; }
    int32_t GetDataHeight() const override { return 60; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex3D; }
    // Only writes to the log and leaves the device alone, so a pass over the textures can be read
    // back as a list of steps.
    void UnloadFromGfxDevice(bool force) override
    {
        PassLog().push_back("unload " + std::to_string(GetInstanceId()) + (force ? " forced" : ""));
    }
    void ReloadToGfxDevice() override { PassLog().push_back("reload " + std::to_string(GetInstanceId())); }

    // Set to false by a test that needs a texture the reload passes leave out.
    bool reloadable = true;
};

using VolumeStandIn = StandInTexture<5001>;
using GeneratedStandIn = StandInTexture<Texture::GeneratedTexturePersistentId>;

// One SetTextureParams call: (id, dimension, filter, wrap, aniso, bias, hasMips, sRGB, hint).
std::vector<std::string> Arguments(const RecordingGraphicsDevice::Call& call)
{
    std::vector<std::string> out;
    std::stringstream stream(call.arguments);
    std::string item;
    // Splits at the commas and drops the leading spaces, so "7, 2, 0" gives "7", "2" and "0". An
    // item must contain something besides spaces, as substr throws when no such character is
    // found.
    while (std::getline(stream, item, ','))
        out.push_back(item.substr(item.find_first_not_of(' ')));
    return out;
}

class TextureSettingsTest : public TextureTest {
protected:
    void RegisterTestClasses() override
    {
        VolumeStandIn::RegisterClass();
        GeneratedStandIn::RegisterClass();
    }
    void TearDown() override
    {
        PassLog().clear();
        TextureTest::TearDown();
    }
    // The arguments of the last SetTextureParams call.
    std::vector<std::string> LastParams()
    {
        const std::vector<RecordingGraphicsDevice::Call> calls = CallsOf(SlotSetTextureParams);
        EXPECT_FALSE(calls.empty());
        // When nothing was logged the expectation has already failed; nine empty strings keep the
        // callers' indexing within bounds.
        return calls.empty() ? std::vector<std::string>(9) : Arguments(calls.back());
    }
    // Positions in the list that Arguments returns, counted from the texture id at 0.
    static constexpr size_t Filter = 2, Wrap = 3, Aniso = 4, SRGB = 7;
};

}  // namespace

TEST_F(TextureSettingsTest, AnisotropyFollowsTheModeTheLimitsAndTheFilter)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t filter;
        int32_t anisoLevel;
        const char* applied;
    };
    // The limits in force are a forced minimum of 9 and a maximum of 16. Mode 2 lifts level 3 to 9
    // but treats level 0 as switched off, and mode 1 cuts 40 down to 16. Filter 0 gives 1 in
    // whatever mode, while 4 under mode 1 needs no change.
    const Case cases[] = {
        {"mode 0 ignores the level", 0, 1, 5, "1"},
        {"mode 2 raises to the forced minimum", 2, 1, 3, "9"},
        {"mode 2 leaves level 0 off", 2, 1, 0, "1"},
        {"mode 1 caps at the maximum", 1, 1, 40, "16"},
        {"point sampling never filters anisotropically", 2, 0, 12, "1"},
        {"mode 1 passes a level within the limits", 1, 2, 4, "4"},
    };
    Texture2D* texture = MakeFilled(64, 64, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changing the mode may itself send settings to the device. That does no harm here,
        // because only the last call, the one from ApplySettings, is read.
        Texture::SetAnisotropicFilteringMode(c.mode);
        // Written straight into the settings, so nothing is sent until ApplySettings runs with
        // both values in place.
        texture->GetSettings().filterMode = c.filter;
        texture->GetSettings().anisoLevel = c.anisoLevel;
        texture->ApplySettings();
        EXPECT_EQ(LastParams()[Aniso], c.applied);
    }
}

TEST_F(TextureSettingsTest, RestrictedDevicesClampTheWrapOfNonPowerOfTwo2DTexturesOnly)
{
    device->answers.npotLevel = 1;
    // New answers take effect only once the device reports its capabilities, so this call has to
    // follow each change to them.
    device->ReportCapabilities();
    Texture2D* texture = MakeFilled(100, 60, 4);
    // Repeat is stored as 0 and sent as 1 on the restricted device, because 100 x 60 is not a
    // power of two.
    texture->GetSettings().wrapMode = TextureSettings::WrapRepeat;
    texture->ApplySettings();
    EXPECT_EQ(LastParams()[Wrap], "1");
    EXPECT_EQ(texture->GetSettings().wrapMode, 0) << "the stored setting stays";

    Texture* volume = static_cast<Texture*>(ProduceObject(&VolumeStandIn::typeRecord, 0, LabelCoreRecords,
                                                          CreateMode::Normal));
    volume->ApplySettings();
    // Dimension 3 proves that the last call came from the volume. Its size is just as irregular,
    // yet its repeat mode passes through as 0.
    EXPECT_EQ(LastParams()[1], "3");
    EXPECT_EQ(LastParams()[Wrap], "0");

    device->answers.npotLevel = 2;
    device->ReportCapabilities();
    // The clamp was never written into the stored setting, so applying it again is enough to get
    // repeat back once the restriction is lifted.
    texture->ApplySettings();
    EXPECT_EQ(LastParams()[Wrap], "0");
}

TEST_F(TextureSettingsTest, SRGBReachesTheDeviceOnlyInLinearSpaceAndHalfFormatsLoseFilteringWhereUnsupported)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    // The setter sends the parameters at once, but the flag goes out as 0 because the colour space
    // is not linear yet.
    texture->SetSRGBSampling(1);
    EXPECT_EQ(LastParams()[SRGB], "0");
    ColorSpace::SetActive(ColorSpace::Linear);
    // The same stored flag now arrives as 1; it is combined with the active colour space each time
    // the settings are applied.
    texture->ApplySettings();
    EXPECT_EQ(LastParams()[SRGB], "1");

    device->answers.supportsHalfFiltering = false;
    device->ReportCapabilities();
    Texture2D* half = MakeFilled(4, 4, 17);
    half->ApplySettings();
    EXPECT_EQ(LastParams()[Filter], "0");
    // Unlike the wrap clamp, the loss of filtering is written back: the stored mode itself becomes
    // 0.
    EXPECT_EQ(half->GetSettings().filterMode, 0);
    Texture2D* floats = MakeFilled(4, 4, 20);
    floats->ApplySettings();
    EXPECT_EQ(LastParams()[Filter], "1") << "float filtering is still supported";
}

TEST_F(TextureSettingsTest, SettersApplyOnlyChangedValuesAndDoNotClamp)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    const size_t before = CallsOf(SlotSetTextureParams).size();
    texture->SetFilterMode(2);
    // Repeats the value just set, so it must add no call.
    texture->SetFilterMode(2);
    EXPECT_EQ(CallsOf(SlotSetTextureParams).size(), before + 1);
    texture->SetMipMapBias(-0.0f);
    EXPECT_EQ(CallsOf(SlotSetTextureParams).size(), before + 1) << "-0 equals 0 exactly";
    // Tiny, but different from 0, so it is sent: the comparison has no tolerance. With the wrap
    // mode and the anisotropic level this makes three more calls, four in all since the start.
    texture->SetMipMapBias(1e-7f);
    texture->SetWrapMode(5);
    texture->SetAnisoLevel(-3);
    EXPECT_EQ(CallsOf(SlotSetTextureParams).size(), before + 4);
    EXPECT_EQ(LastParams()[Wrap], "5") << "a value that bypassed CheckConsistency passes unchanged";

    texture->GetSettings().filterMode = 7;
    // The filter mode is brought into 0 to 2 and the wrap mode into 0 to 1, so 7 becomes 2 and the
    // earlier 5 becomes 1. The anisotropic level and the bias are left as they are, even at -3.
    texture->CheckConsistency();
    const TextureSettings& settings = texture->GetSettings();
    EXPECT_EQ(settings.filterMode, 2);
    EXPECT_EQ(settings.wrapMode, 1);
    EXPECT_EQ(settings.anisoLevel, -3);
    EXPECT_EQ(settings.mipMapBias, 1e-7f);
    TextureSettings low;
    low.filterMode = -4;
    low.wrapMode = -1;
    low.CheckConsistency();
    EXPECT_EQ(low.filterMode, 0);
    EXPECT_EQ(low.wrapMode, 0);
}

TEST_F(TextureSettingsTest, GlobalAnisoLimitsAreReportedAndStoredWithinOneToSixteen)
{
    struct Case {
        int32_t minimum;
        int32_t maximum;
        size_t reports;
        int32_t storedMinimum;
        int32_t storedMaximum;
    };
    // With 0 and 20 both values are out of range and each is reported. With 12 and 4 both are in
    // range, so nothing is reported and the minimum is lowered to the maximum. With 3 and 0 the
    // maximum is raised to 1 without a report, and the minimum follows it down.
    const Case cases[] = {
        {1, 16, 0, 1, 16}, {0, 20, 2, 1, 16}, {-5, 8, 1, 1, 8}, {12, 4, 0, 4, 4}, {3, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ", " << c.maximum);
        ReportCapture reports;
        TextureSettings::SetGlobalAnisoLimits(c.minimum, c.maximum);
        EXPECT_EQ(reports.Count(), c.reports);
        int32_t minimum = 0;
        int32_t maximum = 0;
        TextureSettings::GetGlobalAnisoLimits(minimum, maximum);
        EXPECT_EQ(minimum, c.storedMinimum);
        EXPECT_EQ(maximum, c.storedMaximum);
    }
}

TEST_F(TextureSettingsTest, AnisotropicLimitsAndModeChangesReapplyEveryLiveTextureOnce)
{
    Texture2D* first = MakeFilled(4, 4, 4);
    Texture2D* second = MakeFilled(8, 8, 4);
    // Moves the limits away from their defaults so that the next call has something to change.
    Texture::SetAnisotropicLimits(3, 10);
    int32_t forced = 0;
    int32_t maximum = 0;
    size_t before = CallsOf(SlotSetTextureParams).size();
    // A -1 stands for the default of that limit, 9 for the forced minimum and 16 for the maximum.
    // Two textures are alive, so the change costs two parameter calls.
    Texture::SetAnisotropicLimits(-1, -1);
    Texture::GetAnisotropicLimits(forced, maximum);
    EXPECT_EQ(forced, 9);
    EXPECT_EQ(maximum, 16);
    EXPECT_EQ(CallsOf(SlotSetTextureParams).size(), before + 2);
    // The defaults are filled in before the comparison with the current limits, so -1 and the
    // explicit 9 and 16 both count as no change.
    Texture::SetAnisotropicLimits(-1, -1);
    Texture::SetAnisotropicLimits(9, 16);
    EXPECT_EQ(CallsOf(SlotSetTextureParams).size(), before + 2) << "the same limits do nothing";

    before = CallsOf(SlotSetTextureParams).size();
    Texture::SetAnisotropicFilteringMode(2);
    Texture::SetAnisotropicFilteringMode(2);
    const std::vector<RecordingGraphicsDevice::Call> calls = CallsOf(SlotSetTextureParams, 0);
    // The entries at before and before + 1 are read next, so the log has to be exactly this long;
    // it also shows that setting mode 2 again sent nothing.
    ASSERT_EQ(calls.size(), before + 2);
    std::vector<std::string> ids = {Arguments(calls[before])[0], Arguments(calls[before + 1])[0]};
    // Both id lists are sorted because this test asks that each texture is reached once, not in
    // which order.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected = {std::to_string(first->GetTextureId()),
                                         std::to_string(second->GetTextureId())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(Arguments(calls.back())[Aniso], "9");
}

TEST_F(TextureSettingsTest, TheGlobalMipLimitReloadsReloadableTexturesSkipsGeneratedOnesThenCallsTheSlots)
{
    // Logs the two flags as digits, so "generated 11" means that both unload and reload were asked
    // for.
    GetTextureServiceSlots().ReloadGeneratedTextures = [](bool unload, bool reload) {
        PassLog().push_back(std::string("generated ") + (unload ? "1" : "0") + (reload ? "1" : "0"));
    };
    GetTextureServiceSlots().MarkSpriteRenderDataDirty = [] { PassLog().push_back("sprites"); };
    auto* reloadable = static_cast<VolumeStandIn*>(
        ProduceObject(&VolumeStandIn::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    auto* fixed = static_cast<VolumeStandIn*>(
        ProduceObject(&VolumeStandIn::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // Leaves one texture that can be reloaded and one that cannot; only the first may appear in
    // the log.
    fixed->reloadable = false;
    // This one counts as reloadable too, so its absence from the log shows that the pass skips it
    // for its kind. Generated textures are left to the slot.
    ProduceObject(&GeneratedStandIn::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);

    Texture::SetGlobalMipLimit(0, true);
    EXPECT_TRUE(PassLog().empty()) << "the current limit does nothing, even with reupload";
    // Without reupload the limit is only stored and no texture is touched.
    Texture::SetGlobalMipLimit(2, false);
    EXPECT_TRUE(PassLog().empty());
    EXPECT_EQ(Texture::GetGlobalMipLimit(), 2);
    // Must differ from the 2 stored above, since setting the current limit again does nothing.
    Texture::SetGlobalMipLimit(3, true);
    const std::string id = std::to_string(reloadable->GetInstanceId());
    // The whole list is compared, which also fixes the order: textures first, then the generated
    // ones, then the sprites.
    EXPECT_EQ(PassLog(), (std::vector<std::string>{"unload " + id, "reload " + id, "generated 11", "sprites"}));
}

TEST_F(TextureSettingsTest, ReloadAllWalksTexturesInInstanceIdOrder)
{
    std::vector<int32_t> ids;
    for (int index = 0; index < 4; ++index)
        ids.push_back(ProduceObject(&VolumeStandIn::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)
                          ->GetInstanceId());
    // The ids need not rise in order of creation, so they are sorted before they serve as the
    // expected order.
    std::sort(ids.begin(), ids.end());
    // The arguments are unload, reload and force, so each texture logs one forced unload and no
    // reload.
    Texture::ReloadAll(true, false, true);
    std::vector<std::string> expected;
    for (const int32_t id : ids)
        expected.push_back("unload " + std::to_string(id) + " forced");
    EXPECT_EQ(PassLog(), expected);

    // The device's restore with bit 2 is ReloadAll (true, true, false).
    PassLog().clear();
    device->RestoreResources(4);
    // Four textures give an unload and a reload each. The first two entries share an id: a texture
    // is reloaded before the next one is unloaded.
    ASSERT_EQ(PassLog().size(), 8u);
    EXPECT_EQ(PassLog()[0], "unload " + std::to_string(ids[0]));
    EXPECT_EQ(PassLog()[1], "reload " + std::to_string(ids[0]));
}

TEST_F(TextureSettingsTest, QualitySettingsReachBothPassesThroughTheRuntimeSlots)
{
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    // The slots are called directly below, so an empty one has to end the test here.
    ASSERT_NE(slots.SetAnisotropicMode, nullptr);
    ASSERT_NE(slots.SetGlobalMipLimit, nullptr);
    ProduceObject(&VolumeStandIn::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    slots.SetAnisotropicMode(AnisotropicMode::Off);
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), 0);
    EXPECT_EQ(Arguments(CallsOf(SlotSetTextureParams).back())[Aniso], "1");
    slots.SetGlobalMipLimit(1, true);
    EXPECT_EQ(Texture::GetGlobalMipLimit(), 1);
    EXPECT_EQ(PassLog().size(), 2u);
}
