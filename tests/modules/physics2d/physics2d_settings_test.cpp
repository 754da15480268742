/*
 * Checks that values given to the settings object arrive where they are used: in its own getters,
 * in the global Physics2DTuning values and in the engine world's gravity. The tests work on the
 * settings object their shared fixture provides and capture reports where a call must either
 * complain or stay quiet. The last test needs a second settings object, because it writes one to a
 * byte buffer and reads it into the other, first whole and then with a shortened mask array.
 */
#include "modules/physics2d/physics2d_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "modules/physics2d/engine/physics2d_tuning.h"
#include "serialize/object_copy.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Physics2DSettingsTest = Physics2DComponentsTest;

// A layer's mask has 32 bits, and a set bit means the two layers collide. Ignoring the pair 3 and
// 5 therefore has to clear bit 5 of mask 3 and bit 3 of mask 5.
TEST_F(Physics2DSettingsTest, TheLayerMatrixStaysSymmetricAndRefusesLayersOutsideZeroToThirtyOne)
{
    ReportCapture reports;
    settings->SetIgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(settings->GetLayerCollisionMask(3) & (1u << 5), 0u);
    EXPECT_EQ(settings->GetLayerCollisionMask(5) & (1u << 3), 0u);
    EXPECT_EQ(reports.Count(), 0u);

    // Layer 32 is one past the end. The call must leave a report naming the limit 31 and must not
    // touch layer 0, the valid half of the pair.
    settings->SetIgnoreLayerCollision(32, 0, true);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("31"), std::string::npos);
    EXPECT_EQ(settings->GetLayerCollisionMask(0), 0xFFFFFFFFu);

    for (int32_t layer : {40, -1}) {
        EXPECT_EQ(settings->GetLayerCollisionMask(layer), 0xFFFFFFFFu) << layer;
    }
    // One report from the setter plus one from each of the two mask queries. The query with layer
    // 99 comes after this count, so only its answer is pinned.
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 99));

    settings->SetIgnoreLayerCollision(5, 3, false);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 5));
}

TEST_F(Physics2DSettingsTest, SettersClampSilently)
{
    ReportCapture reports;
    struct Case {
        int32_t given;
        int32_t stored;
    };
    // The lowest iteration count is 1: 0 and -5 are both raised to it, while 2 passes unchanged.
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{2, 2}}) {
        settings->SetVelocitySolverIterations(c.given);
        settings->SetPositionSolverIterations(c.given);
        EXPECT_EQ(settings->GetVelocitySolverIterations(), c.stored) << c.given;
        EXPECT_EQ(settings->GetPositionSolverIterations(), c.stored) << c.given;
    }
    // 3 is cut to 1, and the clamped value, not the given one, has to reach the engine's
    // contactOffset.
    settings->SetTuningValue(Physics2DSettings::Tuning::PolygonSkinRadius, 3.0f);
    EXPECT_EQ(settings->GetPolygonSkinRadius(), 1.0f);
    EXPECT_EQ(Physics2DTuning::contactOffset, 1.0f);
    settings->SetTuningValue(Physics2DSettings::Tuning::SleepDelay, -4.0f);
    EXPECT_GT(settings->GetTuningValue(Physics2DSettings::Tuning::SleepDelay), 0.0f);
    // Angular settings are given in degrees and reach the engine in radians: 2 * pi / 180 is about
    // 0.0349.
    settings->SetTuningValue(Physics2DSettings::Tuning::AngularSleepSpeed, 2.0f);
    EXPECT_NEAR(Physics2DTuning::angularRestSpeed, 0.0349f, 0.0001f);
    // 90 degrees is 1.5708 radians. The engine keeps the square, about 2.467, as a value of its
    // own, so both must change together.
    settings->SetTuningValue(Physics2DSettings::Tuning::RotationLimitPerStep, 90.0f);
    EXPECT_NEAR(Physics2DTuning::stepRotationLimit, 1.5708f, 0.0001f);
    EXPECT_NEAR(Physics2DTuning::stepRotationLimitSquared, 1.5708f * 1.5708f, 0.001f);
    settings->SetDisplayScalar(0.0f);
    EXPECT_GT(settings->GetDisplayScalar(), 0.0f);
    settings->SetDisplayScalar(5.0f);
    EXPECT_EQ(settings->GetDisplayScalar(), 1.0f);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(Physics2DSettingsTest, NonZeroGravityWakesSleepingDynamicBodiesThatFeelIt)
{
    Entity* falling = Make("falling", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Entity* floating = Make("floating", {5, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Get<RigidBody2D>(floating)->SetGravityScale(0.0f);
    Body2D* a = Get<RigidBody2D>(falling)->GetBody();
    Body2D* b = Get<RigidBody2D>(floating)->GetBody();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both bodies are put to sleep again before a gravity change that should wake one, or an
    // earlier wake would hide the result.
    const auto sleepBoth = [&] {
        a->SetAwakeState(false);
        b->SetAwakeState(false);
    };

    // Zero gravity still reaches the engine world but wakes nobody.
    sleepBoth();
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(a->IsAwake());
    EXPECT_EQ(Engine().gravity, Vector2f(0.0f, 0.0f));

    // The floating body has a gravity scale of 0, so the new gravity cannot move it and it stays
    // asleep.
    settings->SetGravity(Vector2f(0.0f, -1.0f));
    EXPECT_TRUE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());

    // The same gravity again still wakes.
    sleepBoth();
    settings->SetGravity(Vector2f(0.0f, -1.0f));
    EXPECT_TRUE(a->IsAwake());
}

TEST_F(Physics2DSettingsTest, ResetGivesTheDefaultsAndThirtyTwoOpenMasks)
{
    // Values away from the defaults are set first, so the checks below prove that Reset restores
    // them.
    settings->SetGravity(Vector2f(1.0f, 2.0f));
    settings->SetIgnoreLayerCollision(0, 1, true);
    settings->Reset();
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, DefaultGravityY2D));
    EXPECT_EQ(settings->GetVelocitySolverIterations(), 8);
    EXPECT_EQ(settings->GetPositionSolverIterations(), 3);
    EXPECT_TRUE(settings->GetQueriesIncludeTriggers());
    EXPECT_TRUE(settings->GetQueriesDetectStartInside());
    EXPECT_FALSE(settings->GetStopCallbacksOnPairChange());
    EXPECT_TRUE(settings->GetDisplayFlag(1));
    EXPECT_FALSE(settings->GetDisplayFlag(0));
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(settings->GetLayerCollisionMask(layer), 0xFFFFFFFFu) << layer;
    // The second display colour is the first with an alpha of 92 / 255.
    EXPECT_NEAR(settings->GetDisplayColor(1).a, 92.0f / 255.0f, 1e-6f);
    // The tolerance is one step of an 8-bit colour channel.
    EXPECT_NEAR(settings->GetDisplayColor(1).r, settings->GetDisplayColor(0).r, 1.0f / 255.0f);
}

}  // namespace

namespace {

using Physics2DSettingsStoredTest = Physics2DComponentsTest;

// The stream form ends with the mask array: a count and the words.
constexpr uint32_t MaskArrayBytes = 4 + 32 * 4;

TEST_F(Physics2DSettingsStoredTest, TheStreamFormRoundTripsAndAShortMaskArrayIsFilledToThirtyTwo)
{
    settings->SetGravity(Vector2f(1.5f, -3.0f));
    settings->SetVelocitySolverIterations(12);
    settings->SetIgnoreLayerCollision(2, 9, true);
    settings->SetStopCallbacksOnPairChange(true);
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *settings, 0));

    auto* copy = static_cast<Physics2DSettings*>(ProduceObject(&Physics2DSettings::typeRecord, 0, Label50, CreateMode::Normal));
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, 0));
    EXPECT_EQ(copy->GetGravity(), Vector2f(1.5f, -3.0f));
    EXPECT_EQ(copy->GetVelocitySolverIterations(), 12);
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(9, 2));
    EXPECT_TRUE(copy->GetStopCallbacksOnPairChange());

    // Ten stored masks: the first ten come back, the rest collide with everything.
    const uint32_t start = bytes.Size() - MaskArrayBytes;
    // The count word is overwritten and the buffer cut to match: the array shrinks from 132 bytes
    // to 4 + 10 * 4 = 44.
    const uint32_t ten = 10;
    std::memcpy(bytes.Data() + start, &ten, 4);
    ASSERT_TRUE(bytes.Resize(start + 4 + 10 * 4));
    // Reset opens the masks again, so the ignored pair checked below can only have come from the
    // bytes. Layers 2 and 9 both lie within the ten stored masks.
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, 0));
    copy->AfterRead();
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(2, 9));
    for (int32_t layer = 10; layer < 32; ++layer)
        EXPECT_EQ(copy->GetLayerCollisionMask(layer), 0xFFFFFFFFu) << layer;
    // Using the two highest layers shows that the masks beyond the stored ten can be written as
    // well as read.
    copy->SetIgnoreLayerCollision(31, 30, true);
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(30, 31));
    NativeObject::Destroy(copy);
}

}  // namespace
