// The bursts through their registered calls: the written count over the array's length and the
// four stored entries, the 16-bit counts both ways, reads into a shorter array, and a missing
// system left alone without a raise.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scripting/script_api.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

struct Burst {
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};

class EmissionModuleBindingsTest : public ModuleBindingsTest {
protected:
    void SetUp() override
    {
        ModuleBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        burstClass = EngineClass("ParticleBurst", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(Burst)});
    }

    // An array of n bursts: burst i at time i + 0.5 with counts 10 + i and 20 + i.
    ScriptArrayPtr Bursts(uint32_t n)
    {
        ScriptArrayPtr array = ScriptArray::New(burstClass, sizeof(Burst), n);
        for (uint32_t i = 0; i < n; ++i)
            At(array, i) = Burst{float(i) + 0.5f, uint16_t(10 + i), uint16_t(20 + i)};
        return array;
    }
    static Burst& At(ScriptArrayPtr array, uint32_t index)
    {
        return *reinterpret_cast<Burst*>(ScriptArray::ElementAddress(array, index, sizeof(Burst)));
    }
    // Stored entries 0..3 all set apart from what Bursts writes.
    static void FillStored(EmissionModule& emission)
    {
        for (int32_t i = 0; i < EmissionModule::MaxBursts; ++i) {
            emission.burstTime[i] = -1.0f;
            emission.burstMinCount[i] = 99;
            emission.burstMaxCount[i] = 99;
        }
        emission.burstCount = 0;
    }

    ScriptClassPtr burstClass = nullptr;
};

TEST_F(EmissionModuleBindingsTest, AWriteStoresTheCountedBurstsUpToFourAndLeavesTheOtherEntries)
{
    EmissionModule& emission = system->emission;
    struct Case {
        uint32_t length;
        int32_t count;
        int32_t stored;
    };
    // A negative count, or one past the array, takes the whole array; at most four are kept.
    const Case cases[] = {{6, -1, 4}, {6, 2, 2}, {3, 7, 3}, {3, 0, 0}, {0, -1, 0}, {2, 4, 2}};
    for (const Case& test : cases) {
        FillStored(emission);
        Property<void>("SetEmissionBursts", self, Bursts(test.length), test.count);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(emission.burstCount, test.stored) << test.length << " " << test.count;
        EXPECT_EQ(Property<int32_t>("GetEmissionBurstCount", self), test.stored);
        for (int32_t i = 0; i < EmissionModule::MaxBursts; ++i) {
            const bool written = i < test.stored;
            EXPECT_EQ(emission.burstTime[i], written ? float(i) + 0.5f : -1.0f) << i;
            EXPECT_EQ(emission.burstMinCount[i], written ? 10 + i : 99) << i;
            EXPECT_EQ(emission.burstMaxCount[i], written ? 20 + i : 99) << i;
        }
    }
    // A null array counts as empty.
    Property<void>("SetEmissionBursts", self, ScriptArrayPtr(nullptr), int32_t(3));
    EXPECT_EQ(emission.burstCount, 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(EmissionModuleBindingsTest, CountsPassAsUnsigned16BitsBothWays)
{
    EmissionModule& emission = system->emission;
    ScriptArrayPtr written = Bursts(1);
    At(written, 0).minCount = 65535;
    Property<void>("SetEmissionBursts", self, written, int32_t(1));
    EXPECT_EQ(emission.burstMinCount[0], 65535);

    emission.burstMinCount[0] = 70000;
    emission.burstMaxCount[0] = 65536 + 65535;
    ScriptArrayPtr read = Bursts(1);
    EXPECT_EQ(Property<int32_t>("GetEmissionBursts", self, read), 1);
    EXPECT_EQ(At(read, 0).minCount, 70000 - 65536);
    EXPECT_EQ(At(read, 0).maxCount, 65535);
    EXPECT_EQ(At(read, 0).time, 0.5f);
}

TEST_F(EmissionModuleBindingsTest, AReadFillsAsManyAsBothTheArrayAndTheSystemHold)
{
    Property<void>("SetEmissionBursts", self, Bursts(4), int32_t(-1));
    struct Case {
        uint32_t length;
        int32_t read;
    };
    for (const Case& test : {Case{2, 2}, Case{6, 4}, Case{0, 0}}) {
        ScriptArrayPtr out = ScriptArray::New(burstClass, sizeof(Burst), test.length);
        for (uint32_t i = 0; i < test.length; ++i)
            At(out, i) = Burst{-7.0f, 1, 1};
        EXPECT_EQ(Property<int32_t>("GetEmissionBursts", self, out), test.read) << test.length;
        for (uint32_t i = 0; i < test.length; ++i) {
            const bool filled = int32_t(i) < test.read;
            EXPECT_EQ(At(out, i).time, filled ? float(i) + 0.5f : -7.0f) << i;
            EXPECT_EQ(At(out, i).minCount, filled ? 10 + i : 1u) << i;
        }
    }
    EXPECT_EQ(Property<int32_t>("GetEmissionBursts", self, ScriptArrayPtr(nullptr)), 0);
    // An animated count past the four entries reads no further than the fourth.
    system->emission.burstCount = 9;
    EXPECT_EQ(Property<int32_t>("GetEmissionBursts", self, Bursts(6)), 4);
    EXPECT_EQ(Raised(), "");
}

TEST_F(EmissionModuleBindingsTest, AMissingSystemTakesNoBurstsAndRaisesNothing)
{
    ScriptObjectPtr stale = self;
    DestroySystem(system);
    for (ScriptObjectPtr missing : {ScriptObjectPtr(nullptr), stale, dead}) {
        Property<void>("SetEmissionBursts", missing, Bursts(2), int32_t(-1));
        EXPECT_EQ(Raised(), "");
        ScriptArrayPtr out = Bursts(2);
        EXPECT_EQ(Property<int32_t>("GetEmissionBursts", missing, out), 0);
        EXPECT_EQ(At(out, 1).time, 1.5f);
        EXPECT_EQ(Property<int32_t>("GetEmissionBurstCount", missing), 0);
        EXPECT_EQ(Raised(), "");
    }
    // A live system beside it keeps its bursts.
    ParticleSystem* other = MakeSystem();
    FillStored(other->emission);
    Property<void>("SetEmissionBursts", dead, Bursts(2), int32_t(-1));
    EXPECT_EQ(other->emission.burstCount, 0);
    EXPECT_EQ(other->emission.burstMinCount[0], 99);
}

}  // namespace
