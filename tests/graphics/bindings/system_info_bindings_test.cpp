// The system information calls on the fake runtime: the bounds of the two format queries, the
// tier's default on first read, the device texts from the capabilities record, the machine's
// answers from the system information slots and the device interface's answer.

#include <gtest/gtest.h>

#include <string>

#include "core/services/system_info.h"
#include "graphics/graphics_caps.h"
#include "runtime/runtime_service_slots.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// The tests overwrite the capabilities record and two slot tables, which are shared by the whole
// process. Each is copied after the base SetUp and written back before the base TearDown, so that
// no test sees another's values.
class SystemInfoBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Taken by value: the getter gives access to the live record, which the tests go on to
        // change.
        savedCaps = GetGraphicsCaps();
        savedSlots = GetSystemInfoSlots();
        savedServiceSlots = GetRuntimeServiceSlots();
    }
    void TearDown() override
    {
        // Assigns through the getter, so the live record itself is restored.
        GetGraphicsCaps() = savedCaps;
        GetSystemInfoSlots() = savedSlots;
        GetRuntimeServiceSlots() = savedServiceSlots;
        GraphicsBindingsTest::TearDown();
    }

    GraphicsCaps savedCaps;
    SystemInfoSlots savedSlots;
    RuntimeServiceSlots savedServiceSlots;
};

TEST_F(SystemInfoBindingsTest, FormatCodesOutsideTheTablesRaiseAndTheEdgesRead)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The first and last valid codes of each table get opposite answers, 1 and 0, so a query that
    // is off by one or always gives the same answer is caught.
    caps.supportsTextureFormat[1] = 1;
    caps.supportsTextureFormat[61] = 0;
    caps.renderTextures.supportsFormat[0] = 1;
    caps.renderTextures.supportsFormat[22] = 0;
    // Texture formats are accepted from 1 to 61 and render texture formats from 0 to 22. Thus 0
    // raises in the first query but reads in the second.
    const struct {
        const char* entry;
        int32_t format;
        int32_t answer;  // -1: raises
    } cases[] = {
        {"Engine.Core.SystemInfo::SupportsTextureFormat", 0, -1},
        {"Engine.Core.SystemInfo::SupportsTextureFormat", 62, -1},
        {"Engine.Core.SystemInfo::SupportsTextureFormat", -5, -1},
        {"Engine.Core.SystemInfo::SupportsTextureFormat", 1, 1},
        {"Engine.Core.SystemInfo::SupportsTextureFormat", 61, 0},
        {"Engine.Core.SystemInfo::SupportsRenderTextureFormat", 23, -1},
        {"Engine.Core.SystemInfo::SupportsRenderTextureFormat", -1, -1},
        {"Engine.Core.SystemInfo::SupportsRenderTextureFormat", 0, 1},
        {"Engine.Core.SystemInfo::SupportsRenderTextureFormat", 22, 0},
    };
    for (const auto& c : cases) {
        // Adds the call and the code to any failure message, since all the rows share the checks
        // below.
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.format));
        const int32_t answer = Call<int32_t>(c.entry, c.format);
        if (c.answer < 0) {
            EXPECT_EQ(RaisedKind(), "ArgumentException");
        } else {
            EXPECT_EQ(Raised(), "");
            // The call returns a bool read here as a 32-bit integer, so only the low byte is
            // compared.
            EXPECT_EQ(answer & 0xFF, c.answer);
        }
    }
}

TEST_F(SystemInfoBindingsTest, AnUnsetTierReadsTwoFromItsFirstReadOnAndASetOneStays)
{
    // With -1 for unset, the first read answers 2 and also stores it, as the next check on the
    // record shows.
    GetGraphicsCaps().tier = -1;
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetGraphicsTier"), 2);
    EXPECT_EQ(GetGraphicsCaps().tier, 2);
    // A tier that is already set is returned as it is and not replaced by the default.
    GetGraphicsCaps().tier = 1;
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetGraphicsTier"), 1);
}

TEST_F(SystemInfoBindingsTest, TextsComeFromTheCapabilitiesRecordAndTheMachinesSlots)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceName = "llvmpipe";
    caps.vendorName = "Mesa";
    caps.versionText = "4.5 (Core Profile)";
    // A reference, so the assignments below change the live slots; TearDown puts the old ones
    // back.
    SystemInfoSlots& slots = GetSystemInfoSlots();
    slots.operatingSystem = [] { return CoreString("Linux 6.1"); };
    // Emptied on purpose, to reach the case of a slot without a function.
    slots.processorName = nullptr;
    slots.processorCount = [] { return int32_t(12); };
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetGraphicsDeviceName")), "llvmpipe");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetGraphicsDeviceVendor")), "Mesa");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetGraphicsDeviceVersion")), "4.5 (Core Profile)");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetOperatingSystem")), "Linux 6.1");
    // An empty slot answers the empty text, never null.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetProcessorType")), "");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SystemInfo::GetDeviceModel")), "PC");
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::GetProcessorCount"), 12);
    EXPECT_EQ(Raised(), "");
}

TEST_F(SystemInfoBindingsTest, TheDeviceInterfacesAnswerIsFalseWithoutOne)
{
    // Three cases in turn: no function gives false, and otherwise the function's own answer comes
    // through, true and then false. The last one shows that having a function does not by itself
    // mean true.
    GetRuntimeServiceSlots().QueryDeviceInterface = nullptr;
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::QueryDeviceInterface") & 0xFF, 0);
    GetRuntimeServiceSlots().QueryDeviceInterface = [] { return true; };
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::QueryDeviceInterface") & 0xFF, 1);
    GetRuntimeServiceSlots().QueryDeviceInterface = [] { return false; };
    EXPECT_EQ(Call<int32_t>("Engine.Core.SystemInfo::QueryDeviceInterface") & 0xFF, 0);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
