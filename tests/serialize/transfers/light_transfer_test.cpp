// The light's stored form through the real contexts: the field tree, a stream round trip, a
// read past the end, and the reads by name of the older forms (no cookie size, the baked flag,
// half the intensity in gamma) and of the last field under its earlier name.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "math/color_space.h"
#include "render/lighting/light.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_rename.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// The fixture builds a light with known values, sends it through the field tree, a stream or a
// read by name, and checks the fields that come out. MakeStoredLight and ExpectStoredFields are a
// pair: a value changed in one has to be changed in the other. ReadByName takes a form written by
// hand, with a class version of the test's choosing, and reads it into a light, which is how the
// conversions of older versions are reached. The active colour space is global state that the
// conversion test changes, so TearDown puts it back.
class LightTransferTest : public RenderTest {
protected:
    void TearDown() override
    {
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
        RenderTest::TearDown();
    }

    static Light* MakeStoredLight()
    {
        Light* light = Produce<Light>();
        light->Reset();
        // Most fields live in a data block that lights can share, so they are written through
        // UnshareData, which keeps the changes out of other holders' blocks. The flare and
        // auxiliaryScale are set on the light itself.
        LightSharedData& data = *light->UnshareData();
        data.type = static_cast<int32_t>(LightType::Spot);
        data.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        data.intensity = 1.5f;
        data.range = 12.0f;
        data.spotAngle = 45.0f;
        data.cookieSize = 3.0f;
        data.shadows.shadowType = 2;
        data.shadows.bias = 0.5f;
        data.shadows.nearPlane = 0.3f;
        data.cookie.instanceId = 77;
        data.drawHalo = 1;
        data.bakeResultIndex = 5;
        light->flare.instanceId = 88;
        data.renderMode = 1;
        data.cullingMask.bits = 0x00F0F0F0u;
        data.bakeMode = 2;
        data.areaSize = Vector2f(2.0f, 3.0f);
        light->auxiliaryScale = 2.5f;
        return light;
    }

    static void ExpectStoredFields(const Light& light)
    {
        const LightSharedData& data = *light.GetSharedData();
        // MakeStoredLight stores LightType::Spot, so comparing with a literal 0 also fixes the
        // stored number of that enumerator.
        EXPECT_EQ(data.type, 0);
        EXPECT_EQ(data.color.a, 0.4f);
        EXPECT_EQ(data.intensity, 1.5f);
        EXPECT_EQ(data.range, 12.0f);
        EXPECT_EQ(data.spotAngle, 45.0f);
        EXPECT_EQ(data.cookieSize, 3.0f);
        EXPECT_EQ(data.shadows.shadowType, 2);
        EXPECT_EQ(data.shadows.bias, 0.5f);
        EXPECT_EQ(data.shadows.nearPlane, 0.3f);
        EXPECT_EQ(data.cookie.instanceId, 77);
        EXPECT_EQ(data.drawHalo, 1);
        EXPECT_EQ(data.bakeResultIndex, 5);
        EXPECT_EQ(light.flare.instanceId, 88);
        EXPECT_EQ(data.renderMode, 1);
        EXPECT_EQ(data.cullingMask.bits, 0x00F0F0F0u);
        EXPECT_EQ(data.bakeMode, 2);
        EXPECT_EQ(data.areaSize.y, 3.0f);
        EXPECT_EQ(light.auxiliaryScale, 2.5f);
    }

    static uint32_t ReadByName(Light& light, StoredFormWriter& form)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        EXPECT_TRUE(bytes.Resize(uint32_t(form.bytes.size())));
        // The form collects its bytes in another container, so they are copied into the array the
        // provider is built on; the resize has to come first to make room for them.
        std::memcpy(bytes.Data(), form.bytes.data(), form.bytes.size());
        ByteArrayReadProvider provider(bytes);
        const uint32_t end = ReadObjectByName(light, form.tree, provider, 0, form.size, 0);
        // The array is freed only after the read, because the provider was constructed over it.
        bytes.ClearAndFree();
        return end;
    }
};

TEST_F(LightTransferTest, TheFieldTreeListsTheSixteenFieldsAfterTheBase)
{
    Light* light = MakeStoredLight();
    FieldTree tree(Label75);
    FieldTree::BuildForObject(*light, tree, 0);
    const FieldTreeIterator root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "Light");
    EXPECT_EQ(root.Node().version, Light::ClassVersion);
    std::vector<std::string> names;
    // Only the direct children of the root are visited, so fields nested in shadows or cullingMask
    // do not appear in the list.
    for (FieldTreeIterator field = root.FirstChild(); !field.IsEnd(); field = field.NextSibling())
        names.push_back(field.FieldName());
    const std::vector<std::string> expected = {
        "ownerEntity", "enabled", "type", "color", "intensity", "range", "spotAngle", "cookieSize", "shadows",
        "cookie", "drawHalo", "bakeResultIndex", "flare", "renderMode", "cullingMask", "bakeMode", "areaSize",
        "auxiliaryScale"};
    // The expected list has 18 names, but only the last 16 are compared, so the base class's
    // fields at the front may differ. The size is asserted first because stepping back 16 from the
    // end of a shorter vector is undefined.
    ASSERT_GE(names.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 16, names.end()),
              std::vector<std::string>(expected.end() - 16, expected.end()));

    const FieldTreeIterator halo = FieldTree::FindByPath(root, "drawHalo");
    EXPECT_EQ(halo.Node().byteSize, 1);
    EXPECT_NE(halo.Node().metaFlags & 0x4000u, 0u);
    const FieldTreeIterator baked = FieldTree::FindByPath(root, "bakeResultIndex");
    // Comparing the masked value with the mask demands both bits; a test for non-zero would pass
    // with only one of them.
    EXPECT_EQ(baked.Node().metaFlags & 0x800001u, 0x800001u);
    EXPECT_NE(baked.Node().metaFlags & 0x4000u, 0u);
    const FieldTreeIterator mask = FieldTree::FindByPath(root, "cullingMask");
    EXPECT_STREQ(mask.TypeName(), "LayerMask");
    EXPECT_EQ(mask.Node().version, 2);
    // The flags are compared whole here, without a mask, so an extra bit on this field also fails
    // the test.
    EXPECT_EQ(FieldTree::FindByPath(root, "cullingMask.bits").Node().metaFlags, 0x400001u);
    // The member is called shadowType in code, but its stored name is "type".
    EXPECT_STREQ(FieldTree::FindByPath(root, "shadows").FirstChild().FieldName(), "type");
}

TEST_F(LightTransferTest, AStreamWriteReadsBackAndATruncatedOneFails)
{
    Light* source = MakeStoredLight();
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, 0));
    Light* read = Produce<Light>();
    read->Reset();
    LightSharedData* held = read->GetSharedData();
    // The extra reference keeps the old block alive after the light moves to another one, so its
    // contents can still be checked below. It is given back by the Release after the last use.
    held->Retain();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, 0));
    ExpectStoredFields(*read);
    // The read unshared first: the held block keeps its defaults.
    EXPECT_NE(read->GetSharedData(), held);
    EXPECT_EQ(held->range, LightConstants::DefaultRange);
    held->Release();

    // The last two fields are a Vector2f of 8 bytes and a float of 4, so cutting 6 bytes removes
    // the whole float and the final 2 bytes of the vector.
    std::vector<uint8_t> truncated(bytes.Data(), bytes.Data() + bytes.Size() - 6);
    Light* partial = Produce<Light>();
    partial->Reset();
    // The capture has to exist before the read, since the report it counts is raised during it.
    ReportCapture reports;
    BoundReader reader(truncated, 0, LabelCoreRecords);
    partial->TransferRead(reader.transfer);
    EXPECT_TRUE(reader.transfer.Failed());
    EXPECT_GE(reports.CountContaining({"outside its data"}), 1u);
    bytes.ClearAndFree();
}

// The older forms, written field by field as the earlier versions stored them.
TEST_F(LightTransferTest, OlderVersionsConvertByName)
{
    struct Case {
        const char* what;
        int32_t version;
        int32_t colorSpace;
        float intensity;
        int bakedFlag;  // -1: not stored (the flag then keeps "has a baked result", false here)
        float expectedIntensity;
        float expectedCookieSize;
        int32_t expectedBakeIndex;
    };
    const Case cases[] = {
        {"version 2: cookie size from the spot angle, no flag", 2, ColorSpace::Gamma, 0.5f, -1, 1.0f, 80.0f, -2},
        {"version 6, flag set", 6, ColorSpace::Gamma, 1.0f, 1, 1.0f, 7.0f, -1},
        {"version 6, flag clear", 6, ColorSpace::Gamma, 1.0f, 0, 1.0f, 7.0f, -2},
        {"version 5, gamma", 5, ColorSpace::Gamma, 0.6f, 1, 1.2f, 7.0f, -1},
        {"version 5, linear", 5, ColorSpace::Linear, 0.3f, 1, LinearToGamma(0.6f), 7.0f, -1},
        {"version 7", 7, ColorSpace::Linear, 0.3f, -1, 0.3f, 7.0f, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This must precede the read, because the intensity conversion depends on the active
        // colour space.
        ColorSpace::SetActive(c.colorSpace);
        StoredFormWriter form("Light", c.version, LabelTempThread);
        form.Int("type", 0);
        form.Float("intensity", c.intensity);
        form.Float("spotAngle", 40.0f);
        form.Float("cookieSize", 7.0f);
        if (c.bakedFlag >= 0) {
            form.Bool(Light::OlderBakedFlagFieldName, uint8_t(c.bakedFlag));
            // The flag takes one byte, so padding is needed before the integer that follows.
            form.Align();
        }
        form.Int("bakeResultIndex", 9);
        form.Finish();
        Light* light = Produce<Light>();
        light->Reset();
        ReadByName(*light, form);
        const LightSharedData& data = *light->GetSharedData();
        EXPECT_FLOAT_EQ(data.intensity, c.expectedIntensity);
        EXPECT_FLOAT_EQ(data.cookieSize, c.expectedCookieSize);
        EXPECT_EQ(data.bakeResultIndex, c.expectedBakeIndex);
        EXPECT_EQ(data.spotAngle, 40.0f);
    }
}

TEST_F(LightTransferTest, TheLastFieldReadsUnderItsEarlierName)
{
    // The rename has to be registered for the read below to find the field, so a missing
    // registration stops the test here with a clear cause.
    ASSERT_TRUE(TransferRename::Global()->IsFormerName("Light", Light::AuxiliaryScaleFieldName,
                                                        Light::OlderAuxiliaryScaleFieldName));
    // Using the current version keeps the upgrade steps of older versions out of this test,
    // leaving the rename as the only difference.
    StoredFormWriter form("Light", Light::ClassVersion, LabelTempThread);
    form.Float(Light::OlderAuxiliaryScaleFieldName, 2.5f);
    form.Finish();
    Light* light = Produce<Light>();
    light->Reset();
    ReportCapture reports;
    ReadByName(*light, form);
    EXPECT_EQ(light->auxiliaryScale, 2.5f);
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
