// The wind manager and the renderers' wind: asset winds, instances inside spherical zones,
// phase records, the frame step, targets from wind vectors, and the wind shader sheets.

#include "modules/terrain/wind/wind_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/shaders/property_sheet.h"
#include "runtime/frame_hook_table.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "tests/modules/terrain/wind/wind_test_support.h"

namespace {

using WindManagerTest = WindTest;

// Every oscillator turns at one phase unit a second, whatever the strength.
void TurnOscillators(WindState& state)
{
    // The 100 values are ten curves of ten samples. With the samples of a curve all equal,
    // interpolating between them gives 1 at any strength, so a step of 0.5 s adds exactly 0.5 to
    // each phase.
    for (int32_t index = 0; index < 100; ++index)
        state.parameters.p[WindParameters::OscillatorRateCurves + index] = 1.0f;
}

// Tests compare whole records with memcmp, so each record starts from Clear and not from whatever
// its memory held.
WindPhaseRecord ClearedRecord()
{
    WindPhaseRecord record;
    record.Clear();
    return record;
}

// The result starts with the single float, followed by the vectors: component c of vector v stands
// at 1 + 4 * v + c.
std::vector<float> SheetValues(const PropertySheet& sheet)
{
    std::vector<float> values(sheet.ValueByteCount() / sizeof(float));
    std::memcpy(values.data(), sheet.Values(), values.size() * sizeof(float));
    return values;
}

TEST_F(WindManagerTest, TwoQueriesInOneFrameAdvanceARenderersPhasesOnce)
{
    PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
    WindData* asset = MakeAsset();
    TurnOscillators(asset->GetState());
    WindInstance* slot = nullptr;
    WindPhaseRecord record = ClearedRecord();
    const AABB box = Box(Vector3f(1.0f, 0.0f, 1.0f));
    float t = 0.0f;
    // Each step's increments reach the record at the next query, so the second query of a frame
    // must find them already taken. Counted per query, the record would run ahead of the state.
    for (int frame = 0; frame < 4; ++frame) {
        for (int query = 0; query < 2; ++query)
            ASSERT_EQ(Manager().UpdateRendererWind(record, slot, box, asset), &asset->GetState());
        t += 0.5f;
        Manager().Update(t);
    }
    EXPECT_EQ(slot, nullptr) << "no spherical wind, no instance";
    // Four steps of 0.5 (registration set the state's last time to 0); the record took each
    // step's increments once, however many queries the frame had.
    ASSERT_EQ(Manager().UpdateRendererWind(record, slot, box, asset), &asset->GetState());
    EXPECT_FLOAT_EQ(asset->GetState().phases[0], 2.0f);
    EXPECT_FLOAT_EQ(record.phases[0], 2.0f);
    EXPECT_FLOAT_EQ(record.phases[9], 2.0f);
    EXPECT_EQ(record.time, 2.0f);

    // A resynchronising record takes the state's phases instead.
    record.resynchronise = 1;
    Manager().Update(2.5f);
    Manager().UpdateRendererWind(record, slot, box, asset);
    EXPECT_EQ(record.phases[0], asset->GetState().phases[0]);
    EXPECT_EQ(record.resynchronise, 0);
}

TEST_F(WindManagerTest, ASettledStillAssetGivesNoWindAndTheRendererClearsItsRecordAndSheet)
{
    // No zone is placed, so the asset has neither wind nor a transition under way, and the query
    // returns null. The record is made dirty first to show that the query itself clears it.
    WindData* asset = MakeAsset();
    WindInstance* slot = nullptr;
    WindPhaseRecord record = ClearedRecord();
    record.time = 3.0f;
    record.phases[4] = 2.0f;
    PropertySheet sheet;
    WindShaderProperties::Setup(sheet, false);
    const float live[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    sheet.SetVector(WindShaderProperties::WindVectorId(3), live);
    // The hash must describe the live values before Fill runs. Fill trusts the stored hash to tell
    // whether a sheet is already zero, as the second half of this test shows.
    sheet.ComputeHash();

    const WindState* state = Manager().UpdateRendererWind(record, slot, Box(Vector3f()), asset);
    EXPECT_EQ(state, nullptr);
    const WindPhaseRecord cleared = ClearedRecord();
    EXPECT_EQ(std::memcmp(&record, &cleared, sizeof(record)), 0);
    WindShaderProperties::Fill(sheet, false, state, record);
    EXPECT_EQ(SheetValues(sheet), std::vector<float>(WindShaderProperties::FullFloatCount, 0.0f));
    EXPECT_EQ(sheet.GetFullHash(), WindManager::ZeroSheetHash(false));

    // A sheet whose hash already says zeros is left alone.
    sheet.SetVector(WindShaderProperties::WindVectorId(3), live);
    WindShaderProperties::Fill(sheet, false, nullptr, record);
    EXPECT_EQ(SheetValues(sheet)[1 + 4 * 3], 1.0f);

    // Directional wind wakes the asset up.
    PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
    Manager().Update(1.0f);
    EXPECT_EQ(Manager().UpdateRendererWind(record, slot, Box(Vector3f()), asset), &asset->GetState());
}

TEST_F(WindManagerTest, ARendererInASphericalZoneHasAnInstanceUntilTheLocalWindHasSettledAway)
{
    WindZone* directional = PlaceZone(Vector3f(), WindZoneRecord::Directional, 0.5f);
    // The zone reaches from x = 90 to x = 110, so the box at 102 lies inside and the one at the
    // origin far outside. Both renderers use the same asset.
    WindZone* local = PlaceZone(Vector3f(100.0f, 0.0f, 0.0f), WindZoneRecord::Spherical, 1.0f, 10.0f);
    (void)directional;
    WindData* asset = MakeAsset();
    // With both change times at one second, the settling time counted further down follows from
    // these numbers and not from the defaults.
    asset->GetState().parameters.p[WindParameters::StrengthChangeTime] = 1.0f;
    asset->GetState().parameters.p[WindParameters::DirectionChangeTime] = 1.0f;
    WindInstance* outside = nullptr;
    WindInstance* inside = nullptr;
    WindPhaseRecord outsideRecord = ClearedRecord();
    WindPhaseRecord insideRecord = ClearedRecord();
    const AABB far = Box(Vector3f(0.0f, 0.0f, 0.0f));
    const AABB near = Box(Vector3f(102.0f, 0.0f, 0.0f));

    // Outside local zones a renderer shares the asset's own state and its slot stays null.
    EXPECT_EQ(Manager().UpdateRendererWind(outsideRecord, outside, far, asset), &asset->GetState());
    EXPECT_EQ(outside, nullptr);
    // The query fills the slot through the reference and returns the instance's state in place of
    // the asset's. The slot has to be passed in again on later queries, as it is what ties the
    // renderer to its instance.
    const WindState* state = Manager().UpdateRendererWind(insideRecord, inside, near, asset);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(state, &inside->state);
    EXPECT_EQ(Manager().InstanceCount(), 1u);
    EXPECT_EQ(inside->bounds.center.x, 102.0f);
    // Aimed at local + global: (1, 0, 0) + (0, 0, 0.5).
    EXPECT_FLOAT_EQ(inside->state.targetStrength, std::sqrt(1.25f));

    // The zone goes; the instance keeps being stepped until it has settled at the global wind.
    local->SetEnabled(false);
    float t = 0.0f;
    int queries = 0;
    // The query that finds the instance settled frees it and sets the slot back to null, which
    // ends the loop. The limit of 100 keeps a state that never settles from hanging the test.
    while (inside != nullptr && queries < 100) {
        t += 0.25f;
        Manager().Update(t);
        Manager().UpdateRendererWind(insideRecord, inside, near, asset);
        ++queries;
    }
    EXPECT_EQ(inside, nullptr);
    EXPECT_EQ(queries, 3) << "the turn and the fall to 0.5 take 0.75 s";
    EXPECT_EQ(Manager().InstanceCount(), 0u);

    // A renderer that goes away gives its instance back; null is ignored.
    local->SetEnabled(true);
    Manager().UpdateRendererWind(insideRecord, inside, near, asset);
    ASSERT_NE(inside, nullptr);
    Manager().ReleaseInstance(inside);
    Manager().ReleaseInstance(nullptr);
    EXPECT_EQ(Manager().InstanceCount(), 0u);
}

// A query marks a state as wanted for the next step. Unwanted states have only their last time
// moved on, which saves the work and also keeps the first real step after a pause from covering
// the whole gap.
TEST_F(WindManagerTest, TheFrameStepMovesOnlyTheLastTimeOfWhatNobodyAskedFor)
{
    PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
    WindData* asked = MakeAsset();
    WindData* ignored = MakeAsset();
    TurnOscillators(asked->GetState());
    TurnOscillators(ignored->GetState());
    WindInstance* slot = nullptr;
    WindPhaseRecord record = ClearedRecord();
    // No query has come before this step, so it adds nothing. If it counted, the phase at the end
    // would be 3 and not 2.
    Manager().Update(1.0f);
    Manager().UpdateRendererWind(record, slot, Box(Vector3f()), asked);
    Manager().Update(2.0f);
    Manager().UpdateRendererWind(record, slot, Box(Vector3f()), asked);
    Manager().Update(3.0f);
    // Stepped at 2 and 3, each after a query; the step at 1 only moved its last time.
    EXPECT_FLOAT_EQ(asked->GetState().phases[0], 2.0f);
    EXPECT_FLOAT_EQ(asked->GetState().targetStrength, 1.0f);
    EXPECT_EQ(ignored->GetState().phases[0], 0.0f);
    // The wind is looked up for assets that are asked for, so this target stays 0 although a
    // directional zone is blowing.
    EXPECT_EQ(ignored->GetState().targetStrength, 0.0f);
    EXPECT_EQ(ignored->GetState().lastTime, 3.0);
    EXPECT_EQ(Manager().GetTime(), 3.0f);
}

TEST_F(WindManagerTest, TargetsComeFromWindVectorsAndNonFiniteOnesChangeNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WindState state;
    state.Construct();
    // A first update gives the state its starting time before a target is set, as transitions are
    // timed from the last update.
    state.Update(true, 0.0);
    // The length of (0, 3, 4) is 5, which becomes the strength, and dividing by it gives the
    // direction (0, 0.6, 0.8).
    WindManagerTarget::Aim(state, Vector3f(0.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(state.targetStrength, 5.0f);
    EXPECT_FLOAT_EQ(state.targetDirection.y, 0.6f);
    const WindState aimed = state;
    // In the third vector each component is finite, but the squares overflow a float and the
    // length becomes infinite. Checking the components alone would let it through.
    for (const Vector3f& broken : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, inf, 0.0f), Vector3f(3e38f, 3e38f, 0.0f)}) {
        WindManagerTarget::Aim(state, broken);
        EXPECT_EQ(std::memcmp(&state, &aimed, sizeof(state)), 0);
    }
    // Within the tolerance of 0: strength 0 along the direction already aimed at.
    WindManagerTarget::Aim(state, Vector3f(0.0f, 0.0f, 1e-6f));
    EXPECT_EQ(state.targetStrength, 0.0f);
    EXPECT_FLOAT_EQ(state.targetDirection.y, 0.6f);
}

TEST_F(WindManagerTest, SheetsHoldTheStateInTheirLayoutsWithTheRecordsPhases)
{
    WindState state;
    state.Construct();
    // Outputs count up from 100 and the record's phases are negative, so each value in a sheet
    // shows which of the two it came from.
    for (int32_t index = 0; index < WindState::OutputCount; ++index)
        state.outputs[index] = float(100 + index);
    WindPhaseRecord record = ClearedRecord();
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
        record.phases[oscillator] = -float(oscillator + 1);

    PropertySheet full;
    WindShaderProperties::Fill(full, false, &state, record);
    ASSERT_EQ(full.ValueByteCount(), WindShaderProperties::FullFloatCount * sizeof(float));
    // One float and the vectors 0 to 14.
    EXPECT_EQ(full.EntryCount(), 16u);
    std::vector<float> expected(WindShaderProperties::FullFloatCount);
    expected[0] = WindShaderProperties::LiveStateMarker;
    for (int32_t index = 0; index < WindState::OutputCount; ++index)
        expected[size_t(1 + index)] = float(100 + index);
    // The phases of 1.x, 2.x, 2.z, 8.x, 9.x, 10.z, 11.x, 12.x, 13.z and 14.x come from the record.
    const int32_t phaseValues[] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};
    for (int32_t oscillator = 0; oscillator < WindState::OscillatorCount; ++oscillator)
        expected[size_t(phaseValues[oscillator])] = -float(oscillator + 1);
    EXPECT_EQ(SheetValues(full), expected);
    // Read before ComputeHash is called, as that call refreshes the stored hash and would make the
    // comparison pass whatever Fill had done.
    const uint32_t hash = full.GetFullHash();
    EXPECT_EQ(hash, full.ComputeHash()) << "the hash was recomputed";

    PropertySheet simple;
    WindShaderProperties::Fill(simple, true, &state, record);
    ASSERT_EQ(simple.ValueByteCount(), WindShaderProperties::SimpleFloatCount * sizeof(float));
    // The simple layout keeps 1 + 3 * 4 = 13 floats: the marker, vectors 0 and 1, and vector 6
    // with the outputs 24 to 27. Vector 1.x would hold a phase and is written as 0.
    EXPECT_EQ(SheetValues(simple), (std::vector<float>{1.0f, 100, 101, 102, 103, 0, 105, 106, 107, 124, 125, 126, 127}));

    // The simple copy of a full sheet: the float, vector 0, vector 1 with x 0, and s[25..28].
    PropertySheet copy;
    // Copying from a full sheet has to give what filling from the state gives, so the phase -1 in
    // the full sheet's 1.x must become 0 here too.
    WindShaderProperties::CopySimple(copy, full);
    EXPECT_EQ(SheetValues(copy), (std::vector<float>{1.0f, 100, 101, 102, 103, 0, 105, 106, 107, 124, 125, 126, 127}));
    EXPECT_EQ(copy.GetFullHash(), copy.ComputeHash());

    // A sheet laid out for the other variant is laid out again.
    WindShaderProperties::Fill(full, true, nullptr, record);
    EXPECT_EQ(full.ValueByteCount(), WindShaderProperties::SimpleFloatCount * sizeof(float));
    EXPECT_EQ(full.GetFullHash(), WindManager::ZeroSheetHash(true));
}

}  // namespace

namespace {

TEST_F(WindManagerTest, TheManagerStepsFromFrameHook50WhileItLives)
{
    // The test shuts the manager down and starts it again, which it may do only with a manager
    // that this fixture owns.
    ASSERT_TRUE(ownsManager) << "this fixture starts the manager itself";
    FrameHookTable& hooks = FrameHookTable::Get();
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::Wind), &WindManager::FrameHook);
    // Sets a time of its own first, so that the check after the hook call shows the time was taken
    // from the time manager.
    Manager().Update(5.0f);
    hooks.Call(FrameHookSlot::Wind);
    EXPECT_EQ(Manager().GetTime(), float(time->GetActiveTime()));
    // The hashes differ between the layouts, so a zero hash also tells which variant a sheet is
    // laid out for.
    EXPECT_NE(WindManager::ZeroSheetHash(false), WindManager::ZeroSheetHash(true));

    WindManager::Shutdown();
    EXPECT_EQ(WindManager::Get(), nullptr);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::Wind), nullptr);
    // Calling the slot once it is empty must do nothing; a hook left behind would run without a
    // manager.
    hooks.Call(FrameHookSlot::Wind);
    // The fixture still counts itself as the owner and shuts the manager down in TearDown, so one
    // has to exist again.
    WindManager::Initialise();
    ASSERT_NE(WindManager::Get(), nullptr);
}

}  // namespace
