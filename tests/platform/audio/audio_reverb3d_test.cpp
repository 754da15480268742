/*
 * Checks two things about 3D reverbs: how one reverb's weight depends on distance, and how the
 * system's shared reverb unit takes its settings from the reverb that weighs most at the listener.
 * The fixture gives each test a system of its own on the memory output. The second test moves the
 * listener, calls Update and then reads the unit's parameters, so every expected value belongs to
 * the latest listener position.
 */
#include "platform/audio/audio_reverb3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/audio/audio_system.h"
#include "platform/audio/builtin_units.h"
#include "platform/audio/scripted_output.h"

namespace {

using namespace AudioEngine;

class AudioReverb3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default output type is set outside any system, so it has to be chosen before Create,
        // and TearDown puts it back for whatever runs next in the process.
        SetDefaultOutputType(OutputType::Memory);
        ASSERT_EQ(System::Create(&system), Result::Ok);
        ASSERT_EQ(system->Init(32, 0, nullptr), Result::Ok);
    }
    void TearDown() override
    {
        system->Release();
        SetDefaultOutputType(OutputType::AutoDetect);
    }
    System* system = nullptr;
};

TEST_F(AudioReverb3DTest, TheWeightIsWholeInsideTheMinimumAndFallsLinearlyToTheMaximum)
{
    Reverb3D* reverb = nullptr;
    ASSERT_EQ(system->CreateReverb3D(&reverb), Result::Ok);
    const float centre[3] = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(reverb->Set3DAttributes(centre, 2.0f, 6.0f), Result::Ok);
    struct Case {
        float x;
        float weight;
    };
    // The centre is at x = 1. At x = 5 the distance is 4, so the weight is (6 - 4) / (6 - 2) =
    // 0.5. The points x = 3 and x = 7 lie exactly on the two limits.
    for (const Case& c : {Case{1.0f, 1.0f}, Case{3.0f, 1.0f}, Case{5.0f, 0.5f}, Case{7.0f, 0.0f}, Case{50.0f, 0.0f}}) {
        const float point[3] = {c.x, 0.0f, 0.0f};
        EXPECT_FLOAT_EQ(reverb->WeightAt(point), c.weight) << c.x;
    }
    // A maximum under the minimum is raised to it; bad numbers are refused and change nothing.
    ASSERT_EQ(reverb->Set3DAttributes(nullptr, 4.0f, 1.0f), Result::Ok);
    float minimum = 0.0f, maximum = 0.0f;
    reverb->Get3DAttributes(nullptr, &minimum, &maximum);
    EXPECT_EQ(maximum, 4.0f);
    EXPECT_EQ(reverb->Set3DAttributes(nullptr, -1.0f, 1.0f), Result::InvalidParameter);
    const float bad[3] = {std::nanf(""), 0.0f, 0.0f};
    EXPECT_EQ(reverb->Set3DAttributes(bad, 1.0f, 2.0f), Result::InvalidParameter);
    // The point is well inside the minimum of 4, so a zero here comes from the switch and not from
    // the distance.
    reverb->SetActive(false);
    EXPECT_EQ(reverb->WeightAt(centre), 0.0f);
    EXPECT_EQ(reverb->Release(), Result::Ok);
}

TEST_F(AudioReverb3DTest, TheSharedUnitTakesTheHeaviestReverbAndGoesWithTheLast)
{
    Reverb3D* near = nullptr;
    Reverb3D* far = nullptr;
    ASSERT_EQ(system->CreateReverb3D(&near), Result::Ok);
    ASSERT_EQ(system->CreateReverb3D(&far), Result::Ok);
    Unit* shared = system->GetReverb3DUnit();
    ASSERT_NE(shared, nullptr);
    char name[32] = {};
    shared->GetInfo(name, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(name, Reverb3DUnitName, sizeof(Reverb3DUnitName)), 0);

    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float away[3] = {100.0f, 0.0f, 0.0f};
    ReverbProperties hall;
    hall.room = -100;
    hall.decayTime = 3.0f;
    ReverbProperties cell;
    cell.room = -3000;
    near->Set3DAttributes(origin, 1.0f, 10.0f);
    near->SetProperties(&hall);
    far->Set3DAttributes(away, 1.0f, 10.0f);
    far->SetProperties(&cell);
    system->Set3DListenerAttributes(0, origin, nullptr, nullptr, nullptr);
    ASSERT_EQ(system->Update(), Result::Ok);
    float room = 0.0f, decay = 0.0f, dry = 0.0f;
    shared->GetParameter(ReverbParameter::Room, &room, nullptr);
    shared->GetParameter(ReverbParameter::DecayTime, &decay, nullptr);
    shared->GetParameter(ReverbParameter::DryLevel, &dry, nullptr);
    EXPECT_EQ(room, -100.0f);
    EXPECT_EQ(decay, 3.0f);
    EXPECT_EQ(dry, -10000.0f) << "the reverb adds only its wet sound";

    // Halfway out of the near sphere its room level falls by the weight.
    const float halfway[3] = {5.5f, 0.0f, 0.0f};
    system->Set3DListenerAttributes(0, halfway, nullptr, nullptr, nullptr);
    system->Update();
    shared->GetParameter(ReverbParameter::Room, &room, nullptr);
    // At 5.5 the weight is (10 - 5.5) / (10 - 1) = 0.5, and 2000 * log10(0.5) is about -602, so
    // the room level is near -702.
    EXPECT_NEAR(room, -100.0f + 2000.0f * std::log10(0.5f), 0.5f);

    system->Set3DListenerAttributes(0, away, nullptr, nullptr, nullptr);
    system->Update();
    shared->GetParameter(ReverbParameter::Room, &room, nullptr);
    EXPECT_EQ(room, -3000.0f);

    near->Release();
    EXPECT_NE(system->GetReverb3DUnit(), nullptr);
    far->Release();
    EXPECT_EQ(system->GetReverb3DUnit(), nullptr);
}

}  // namespace
