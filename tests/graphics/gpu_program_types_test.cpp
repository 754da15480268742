// GPU program objects by program type: one table over program types and device types gives both
// the usability check and the factory's maker, so the two always agree.

#include "graphics/gpu_program_types.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// Every maker counts its calls and answers a distinct non-null object.
struct MadeObject {
    int32_t programType;
};
// Indexed by maker number. Entry 0, the None maker, stays empty because RegisterAll gives it no
// function.
std::vector<int32_t> madeBy[GpuProgramMakerCount];
// Only the addresses of these objects matter: Make hands one out as a GpuProgram pointer and
// MadeOn compares it. No GpuProgram lives there, so a test must not call through the pointer or
// delete it.
MadeObject madeObjects[GpuProgramMakerCount];

// A maker is registered as a plain function pointer and cannot carry state, so the maker number is
// a template argument and each number gets a function of its own.
template <int32_t Maker>
GpuProgram* Make(int32_t programType, const void*, uint32_t, GpuProgramCreation*)
{
    // The log lets a test prove that a maker was not called, which a null result alone would not
    // show.
    madeBy[Maker].push_back(programType);
    return reinterpret_cast<GpuProgram*>(&madeObjects[Maker]);
}

// The fold over the comma operator makes one call per number, in rising order. Number 0 is
// registered with null, so None can make nothing.
template <int32_t... Makers>
void RegisterAll(std::integer_sequence<int32_t, Makers...>)
{
    (SetGpuProgramMakeFunction(static_cast<GpuProgramMaker>(Makers), Makers == 0 ? nullptr : &Make<Makers>), ...);
}

// The makers, the call lists and the capability record belong to the process, so the fixture sets
// them before a test and resets them afterwards.
class GpuProgramTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterAll(std::make_integer_sequence<int32_t, GpuProgramMakerCount>{});
        for (auto& list : madeBy)
            list.clear();
        // The table test overwrites the shader level row by row, so the value found here goes back
        // in TearDown. The program-type count is not saved; it is set to 0 instead.
        saved = GetGraphicsCaps().shaderLevel;
    }
    void TearDown() override
    {
        // Starts at 1 because entry 0 was registered as null already.
        for (int32_t maker = 1; maker < GpuProgramMakerCount; ++maker)
            SetGpuProgramMakeFunction(static_cast<GpuProgramMaker>(maker), nullptr);
        GetGraphicsCaps().shaderLevel = saved;
        GetGraphicsCaps().programTypeCount = 0;
    }
    // The maker that made an object of the type on a device of that type, or None.
    static GpuProgramMaker MadeOn(GraphicsDeviceType deviceType, int32_t programType, int32_t& usable)
    {
        // The check takes no device argument and goes by the current one, so the new device must
        // be in the real slot before the check is asked. The factory is then called on that same
        // device, which makes the two answers comparable.
        RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice(deviceType);
        SetRealGraphicsDevice(device);
        // The answer is 0 for usable and 1 for not usable, the reverse of a bool.
        usable = IsGpuProgramTypeUsable(programType);
        GpuProgram* object = device->CreateGpuProgram(programType, nullptr, 0, nullptr);
        // Stays None when the factory returned null, since no element of madeObjects has a null
        // address.
        GpuProgramMaker maker = GpuProgramMaker::None;
        for (int32_t index = 1; index < GpuProgramMakerCount; ++index)
            if (object == reinterpret_cast<GpuProgram*>(&madeObjects[index]))
                maker = static_cast<GpuProgramMaker>(index);
        // Both slots are emptied before the device is destroyed, so neither is left pointing at
        // it. Later checks in the same test then run without a device.
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        return maker;
    }
    int32_t saved = 0;
};

TEST_F(GpuProgramTypesTest, OneTableForTheCheckAndTheFactory)
{
    using T = GraphicsDeviceType;
    using M = GpuProgramMaker;
    struct Case {
        T device;
        int32_t shaderLevel;
        std::vector<int32_t> listed;  // the capability record's program types
        int32_t programType;
        M maker;
    };
    // The listed types count for the OpenGL devices here: type 2 with {2, 5} gives SharedBackend,
    // while Type2 with {2} gives None. Being listed is not enough for type 1, which gives None on
    // OpenGLCore although {1, 23} holds it.
    const Case cases[] = {
        {T::OpenGLCore, 30, {}, 2, M::None},  // an empty list: not usable, nothing made
        {T::OpenGLCore, 30, {2, 5}, 2, M::SharedBackend},
        {T::OpenGLFamilyLevel1, 30, {2, 5}, 5, M::SharedBackend},
        {T::OpenGLFamilyLevel2, 30, {2, 5}, 3, M::None},
        {T::Type2, 30, {2}, 2, M::None},
        {T::Type1, 20, {}, 9, M::Type1First},
        {T::Type1, 20, {}, 12, M::Type1Second},
        {T::Type2, 20, {}, 13, M::ClassC},  // shader level at most 2
        {T::Type2, 30, {}, 13, M::None},
        {T::Type2, 30, {}, 15, M::ClassC},
        {T::Type2, 20, {}, 15, M::None},
        {T::Type2, 30, {}, 17, M::ClassD},
        {T::Type14, 30, {}, 13, M::ClassC},  // usable now, since the factory makes it
        {T::Type14, 30, {}, 14, M::ClassD},
        {T::Type2, 20, {}, 19, M::ClassE},   // at any shader level
        {T::Type14, 30, {}, 21, M::ClassF},
        {T::Type2, 30, {}, 22, M::ClassG},
        {T::Type18, 30, {}, 13, M::Type18Factory},
        {T::Type18, 20, {}, 14, M::Type18Factory},
        {T::Type18, 30, {}, 22, M::Type18Factory},
        {T::Type18, 30, {}, 12, M::None},
        {T::Type21, 30, {}, 25, M::Type21Factory},
        {T::Type2, 30, {}, 25, M::None},
        {T::OpenGLCore, 30, {1, 23}, 1, M::None},
        {T::Type2, 30, {}, 23, M::None},
        {T::Type14, 30, {}, 24, M::None},
    };
    for (const Case& c : cases) {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderLevel = c.shaderLevel;
        // The count is set for each row, so entries left in the array by a longer list before it
        // are not read.
        caps.programTypeCount = static_cast<int32_t>(c.listed.size());
        for (size_t index = 0; index < c.listed.size(); ++index)
            caps.programTypes[index] = c.listed[index];
        // Neither 0 nor 1, so an answer that was not written fails the comparison below.
        int32_t usable = -1;
        const GpuProgramMaker made = MadeOn(c.device, c.programType, usable);
        const std::string name =
            "device " + std::to_string(int32_t(c.device)) + ", program type " + std::to_string(c.programType);
        EXPECT_EQ(made, c.maker) << name;
        // Asks the table directly with the record passed in, a third route that must agree with
        // the factory's result.
        EXPECT_EQ(GpuProgramMakerFor(c.programType, c.device, caps), c.maker) << name;
        EXPECT_EQ(usable, c.maker != M::None ? 0 : 1) << name;
    }
}

// On this device the two answers differ on purpose: the check says usable (0) while the factory
// returns null. The rule that ties them together in the table test does not hold for it.
TEST_F(GpuProgramTypesTest, TheNullDeviceUsesEveryTypeAndMakesNone)
{
    GetGraphicsCaps().programTypeCount = 0;
    for (int32_t programType = 1; programType <= GpuProgramTypeLast; ++programType) {
        int32_t usable = -1;
        EXPECT_EQ(MadeOn(GraphicsDeviceType::Null, programType, usable), GpuProgramMaker::None) << programType;
        EXPECT_EQ(usable, 0) << programType;
    }
}

TEST_F(GpuProgramTypesTest, UnknownTypesAndMissingMakers)
{
    // An unknown type: one warning naming it, no object, not usable.
    for (int32_t programType : {0, 26, -3}) {
        // Made anew for each type, so the count below covers one type's reports.
        ReportCapture capture;
        int32_t usable = -1;
        EXPECT_EQ(MadeOn(GraphicsDeviceType::Type2, programType, usable), GpuProgramMaker::None);
        EXPECT_EQ(usable, 1);
        // MadeOn runs both the check and the factory, so a count of one also means that the two
        // together warn once.
        ASSERT_EQ(capture.Count(), 1u) << programType;
        EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Warning);
        // The word after the number closes it: "type 26 is" would not match a text about type 260.
        const std::string named = "type " + std::to_string(programType) + " is";
        EXPECT_EQ(capture.CountContaining({named.c_str(), "not supported"}), 1u);
    }
    // A maker no back end registered makes nothing, and without a device nothing is usable.
    SetGpuProgramMakeFunction(GpuProgramMaker::ClassE, nullptr);
    int32_t usable = -1;
    // Type 19 on this device belongs to ClassE, as the table test shows, so the missing function
    // is the one thing that stops it.
    EXPECT_EQ(MadeOn(GraphicsDeviceType::Type2, 19, usable), GpuProgramMaker::None);
    EXPECT_TRUE(madeBy[int32_t(GpuProgramMaker::ClassE)].empty());
    // MadeOn left the real and thread slots empty, so these two calls run with no device.
    EXPECT_EQ(IsGpuProgramTypeUsable(2), 1);
    EXPECT_EQ(CreateGpuProgramObject(2, nullptr, 0), nullptr);
}

}  // namespace
