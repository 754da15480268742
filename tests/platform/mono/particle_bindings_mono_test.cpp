// The particle module's script calls on the installed Mono: every internal call of the core
// assembly's particle classes has exactly one registered name and every name its method, the
// script structs have the layouts the engine reads in place, and whole curves round trip.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_table.h"
#include "modules/particles/scripting/particle_script_classes.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/particle_mono_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Binds the cases to one managed class, so Run needs only the method's name and its arguments.
class ParticleBindingsMonoTest : public ParticleMonoTest {
protected:
    ParticleBindingsMonoTest()
        : ParticleMonoTest("EngineTestParticles.dll", "EngineTests.Particles", "ParticleBindingCases",
                           ParticleMonoClock::TimeManager)
    {
    }
};

// The part before the separator: "A.B::C" gives "A.B". A name without "::" comes back whole,
// because substr then runs to the end.
std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }

TEST_F(ParticleBindingsMonoTest, EveryParticleInternalCallHasExactlyOneNameAndEveryNameAMethod)
{
    // Counts over all tables together, so a name that stands in two different tables shows up as 2
    // just like one listed twice in the same table.
    std::map<std::string, int> registered;
    for (const ParticleBindingTable::Table& table : ParticleBindingTable::All())
        for (const NativeCallBinding& entry : table)
            ++registered[entry.Name()];
    std::set<std::string> methods;
    std::istringstream lines(Run("InternalCalls"));
    for (std::string line; std::getline(lines, line);)
        methods.insert(line);
    // With an empty set the loop below would check nothing and pass.
    ASSERT_FALSE(methods.empty());
    for (const std::string& method : methods) {
        const std::string owner = ClassOf(method);
        // Only these two classes must have all their calls registered. The opposite check below
        // has no such filter: a registered name of any class must be among the listed methods.
        if (owner == "Engine.Core.ParticleSystem" || owner == "Engine.Core.ParticleRenderer") {
            EXPECT_EQ(registered.count(method), 1u) << method << " has no registered name";
        }
    }
    for (const auto& [name, count] : registered) {
        EXPECT_EQ(count, 1) << name << " is registered more than once";
        EXPECT_EQ(methods.count(name), 1u) << name << " names no internal call";
    }
}

TEST_F(ParticleBindingsMonoTest, TheScriptStructsHaveTheLayoutsTheEngineReadsInPlace)
{
    // The capture starts before the classes are dropped and fetched again, so reports made by that
    // lookup are counted.
    ReportCapture reports;
    ParticleScriptClasses::Drop();
    const ParticleScriptClasses* classes = ParticleScriptClasses::Get();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(classes->particleClass, nullptr);
    EXPECT_NE(classes->collisionEventClass, nullptr);
    EXPECT_TRUE(classes->layoutsMatch);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ParticleBindingsMonoTest, WholeCurvesRoundTripThroughTheComponent)
{
    ParticleSystem* system = MakeSystem("particles");
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Run("CurveRoundTrips", {wrapper}),
              "3 -1 1 5 null null"
              " | 1 2.5 -1 -1 null [0:1;]"
              " | 2 3 -1 -1 [0:0;1:2;] [0:0;1:2;] True");
    // Reads the native component itself, so the case passes only if the script's write reached it.
    EXPECT_EQ(system->emission.rateOverTime.maxCurve.keys.Size(), 1u);
    EXPECT_EQ(Run("NullComponent"), "NullReferenceException: The particle system is null or has been destroyed");
}

TEST_F(ParticleBindingsMonoTest, WholeGradientsRoundTripThroughTheComponent)
{
    ParticleSystem* system = MakeSystem("particles");
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    // The channels come back as steps of 1/255: 0.2 is 51/255 and 0.5019608 is 128/255. The native
    // check below sees the same 51 as a byte.
    EXPECT_EQ(Run("GradientRoundTrips", {wrapper}),
              "2 0,0.2,1,1 0,0.5019608,1,1 True"
              " | 1 True 3 0,1,0,0.5019608");
    EXPECT_EQ(system->colorOverLifetime->gradient.minColor, (ColorRGBA32{0, 51, 255, 255}));
}

TEST_F(ParticleBindingsMonoTest, ScriptsGetAtMostTheMaximumCountAndArraysAndListsByTheirRealLength)
{
    ParticleSystem* system = MakeSystem("particles");
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(system);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Run("EmitTheLargestCount", {wrapper}), "30 30");
    // Removes what the first run emitted, so the particle counts of the next run start from none.
    system->Clear();
    // One text for all steps, split by " | ", with exceptions caught in the script and written as
    // type and message. The highest allowed index is the length less one, so 1 belongs to two
    // elements and 0 to a single one.
    EXPECT_EQ(Run("ParticlesArraysAndLists", {wrapper}),
              "4 4 2 1 5"
              " | 4 4 4 0"
              " | IndexOutOfRangeException: Index 2 is out of range: the highest allowed index is 1"
              " | NullReferenceException: The list is null"
              " | 0 0 0"
              " | NullReferenceException: The list is null"
              " | IndexOutOfRangeException: Index -1 is out of range: the highest allowed index is 0");
}

}  // namespace
