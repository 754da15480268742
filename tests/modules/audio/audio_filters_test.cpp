// The filter components: their clamps and parameter pushes, the low-pass curve, the reverb
// filter's presets and the reverb record, and where the units go: the listener's into the
// effects group (also for a filter added at run time), a source's into its effect group.

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/labelled_new.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/reverb_filter.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;
namespace C = AudioFilterConstant;

class AudioFiltersTest : public SoundFixture {
protected:
    template <class T>
    T& Filter(const char* className)
    {
        // A filter needs a listener or a source on its entity.
        Entity* entity = MakeEntity("filtered", {0.0f, 0.0f, 0.0f}, {"AudioSource", className});
        // Every call makes a new entity, so filters of one test do not share a source or a chain.
        T* filter = Get<T>(entity);
        EXPECT_NE(filter, nullptr);
        return *filter;
    }
    // Reads a value back from the unit, not from the component's field, so it shows what was
    // really pushed. A missing unit fails the test and gives -1 instead of a crash.
    static float Parameter(AudioFilterBase& filter, int32_t index)
    {
        float value = -1.0f;
        EXPECT_NE(filter.GetUnit(), nullptr);
        if (filter.GetUnit() != nullptr)
            filter.GetUnit()->GetParameter(index, &value, nullptr);
        return value;
    }
};

TEST_F(AudioFiltersTest, LoadedValuesAreClampedAndPushedToTheUnit)
{
    EchoFilter& echo = Filter<EchoFilter>("EchoFilter");
    ASSERT_NE(echo.GetUnit(), nullptr) << "an enabled filter on an active entity makes its unit";
    // Two steps are tested here. AfterFieldsRead clamps the field, so 3 becomes 10, and Update
    // then copies the field to the unit. Setting the field alone changes nothing that is heard.
    echo.delay = 3;
    echo.AfterFieldsRead();
    echo.Update();
    EXPECT_EQ(echo.delay, 10);
    EXPECT_EQ(Parameter(echo, EchoParameter::Delay), 10.0f);
    // The upper end: 9000 comes down to 5000, in the field and in the unit.
    echo.delay = 9000;
    echo.AfterFieldsRead();
    echo.Update();
    EXPECT_EQ(echo.delay, 5000);
    EXPECT_EQ(Parameter(echo, EchoParameter::Delay), 5000.0f);

    HighPassFilter& highPass = Filter<HighPassFilter>("HighPassFilter");
    // Both values lie below their lower limits and are raised to them. Only the fields are
    // checked, so no Update is needed.
    highPass.resonance = 0.0f;
    highPass.cutoffFrequency = 1.0f;
    highPass.AfterFieldsRead();
    EXPECT_EQ(highPass.resonance, C::Unit);
    EXPECT_EQ(highPass.cutoffFrequency, C::Ten);

    ChorusFilter& chorus = Filter<ChorusFilter>("ChorusFilter");
    chorus.delay = 0.099999f;  // below 0.1 only in double precision... and as a float
    // Every comparison with NaN is false, so neither limit takes hold and the value comes out as
    // it went in.
    chorus.rate = std::nanf("");
    chorus.AfterFieldsRead();
    EXPECT_EQ(chorus.delay, 0.1f);
    EXPECT_TRUE(std::isnan(chorus.rate)) << "a NaN passes the clamp unchanged";
    // The NaN is replaced before the push, so the unit is given an ordinary number that can be
    // compared.
    chorus.rate = 2.0f;
    chorus.Update();
    EXPECT_FLOAT_EQ(Parameter(chorus, ChorusParameter::Rate), 2.0f);

    DistortionFilter& distortion = Filter<DistortionFilter>("DistortionFilter");
    // Only the unit is asked here: 3 must have been brought down to 1 on its way there.
    distortion.level = 3.0f;
    distortion.AfterFieldsRead();
    distortion.Update();
    EXPECT_EQ(Parameter(distortion, DistortionParameter::Level), 1.0f);

    // A disabled filter's unit is bypassed, and enabling it again clears the bypass.
    bool bypass = false;
    // Disabling keeps the unit, which is why GetUnit can be used straight away. Only the bypass
    // flag changes, so enabling again does not have to build a new unit.
    distortion.SetEnabled(false);
    distortion.GetUnit()->GetBypass(&bypass);
    EXPECT_TRUE(bypass);
    distortion.SetEnabled(true);
    distortion.GetUnit()->GetBypass(&bypass);
    EXPECT_FALSE(bypass);
}

TEST_F(AudioFiltersTest, TheLowPassCurveMapsToHertzAndStretchesCustomCurvesOntoTheUnitRange)
{
    LowPassFilter& lowPass = Filter<LowPassFilter>("LowPassFilter");
    ASSERT_EQ(lowPass.GetCurve().keys.Size(), 1u) << "a keyless curve gets the default key";
    EXPECT_EQ(lowPass.GetCurve().keys[0].time, 0.0f);
    EXPECT_EQ(lowPass.GetCurve().keys[0].value, C::LowPassNormalizedDefault);

    // The curve stores cutoff as a share of the frequency range. The lowest frequency maps to 0,
    // and 100 above the highest is held at 1 instead of going past it.
    lowPass.SetCutoffFrequency(C::LowPassLowestFrequency);
    EXPECT_EQ(lowPass.GetCurve().keys[0].value, 0.0f);
    lowPass.SetCutoffFrequency(C::LowPassLowestFrequency + C::LowPassFrequencyRange + 100.0f);
    EXPECT_EQ(lowPass.GetCurve().keys[0].value, C::Unit);
    lowPass.SetCutoffFrequency(2000.0f);
    // Converting to the stored share and back loses a little float precision, so the result is
    // compared within 0.01.
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 2000.0f, 1e-2f);

    // The keys run from time 0 to 10. Storing divides the times by the last one, so 5 becomes 0.5
    // and 10 becomes 1, while the values stay as they are.
    AnimationCurve custom;
    custom.AddKey(Keyframe(0.0f, 1.0f, 0.0f, -0.1f));
    custom.AddKey(Keyframe(5.0f, 0.5f, -0.1f, -0.1f));
    custom.AddKey(Keyframe(10.0f, 0.0f, -0.1f, 0.0f));
    lowPass.SetCustomCutoffCurve(custom);
    const AnimationCurve& stored = lowPass.GetCurve();
    ASSERT_EQ(stored.keys.Size(), 3u);
    EXPECT_EQ(stored.keys[0].time, 0.0f);
    EXPECT_EQ(stored.keys[1].time, C::Unit / 2.0f);
    EXPECT_EQ(stored.keys[2].time, C::Unit);
    // When time shrinks by 10, a slope must grow by 10 to keep the curve's shape: -0.1 becomes -1.
    // Without that the curve would bend between the keys.
    EXPECT_FLOAT_EQ(stored.keys[1].inSlope, -1.0f) << "slopes scale the other way";
    // The middle key now sits at 0.5 and holds 0.5, so reading the curve there gives the key's own
    // value.
    EXPECT_FLOAT_EQ(lowPass.NormalizedCutoffAt(0.5f), 0.5f);

    // A curve whose keys all sit at time 0 is kept as given instead of scaled by infinity.
    AnimationCurve flat;
    flat.AddKey(Keyframe(0.0f, 0.25f, 0.0f, 0.0f));
    lowPass.SetCustomCutoffCurve(flat);
    EXPECT_EQ(lowPass.GetCurve().keys[0].time, 0.0f);
    EXPECT_EQ(lowPass.GetCurve().keys[0].value, 0.25f);

    // The getter returns a new curve that the caller owns. It has to be freed through the labelled
    // delete with the module's label, not with a plain delete.
    AnimationCurve* copy = lowPass.GetCustomCutoffCurve();
    EXPECT_EQ(copy->keys.Size(), 1u);
    DeleteLabelled(copy, AudioLabels::Module);
}

TEST_F(AudioFiltersTest, AReverbFilterPresetOverwritesItsRowOnEveryUpdateButKeepsItsOwnDryLevelAndDelay)
{
    ReverbFilter& reverb = Filter<ReverbFilter>("ReverbFilter");
    // These two values are set before the preset is chosen, so the checks can tell that applying
    // the preset row leaves them alone.
    reverb.dryLevel = -500.0f;
    reverb.reflectionsDelay = 0.05f;
    reverb.SetPreset(3);
    const ReverbProperties& row = ReverbPresetTable::Row(3);
    // The first pass checks what SetPreset wrote. Its last lines change the room and call Update,
    // and the second pass finds the row's value back in the field and in the unit.
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The row stores the room level as an integer while the filter keeps a float, hence the
        // conversion.
        EXPECT_EQ(reverb.room, float(row.room));
        EXPECT_EQ(reverb.decayTime, row.decayTime);
        EXPECT_EQ(reverb.hfReference, row.hfReference);
        EXPECT_EQ(reverb.lfReference, row.lfReference);
        EXPECT_EQ(reverb.dryLevel, -500.0f);
        EXPECT_EQ(reverb.reflectionsDelay, 0.05f);
        EXPECT_EQ(Parameter(reverb, ReverbParameter::Room), float(row.room));
        EXPECT_FLOAT_EQ(Parameter(reverb, ReverbParameter::DecayTime), row.decayTime);
        EXPECT_EQ(Parameter(reverb, ReverbParameter::DryLevel), -500.0f);
        reverb.room = -2000.0f;  // a hand edit the next update overwrites
        reverb.Update();
    }
    // The user preset, and any number outside the rows, keep hand edits.
    for (int32_t preset : {27, -1, 99}) {
        // The field is written directly, as loading would do it. Numbers such as -1 and 99 must
        // not be used as an index into the preset rows; they act like the user preset, and the
        // room stays at -2000.
        reverb.preset = preset;
        reverb.room = -2000.0f;
        reverb.Update();
        EXPECT_EQ(reverb.room, -2000.0f) << preset;
    }
}

TEST(ReverbPropertiesTest, TheRecordIsTwentyLittleEndianWordsAndEveryRowIsInTheZoneRanges)
{
    ReverbProperties record;
    // Four different bytes make the order visible: little-endian storage puts 0x04 first and 0x01
    // last. The -1 that follows starts with 0xFF at offset 4.
    record.instance = 0x01020304;
    record.environment = -1;
    record.decayTime = 1.5f;
    record.flags = ReverbProperties::DefaultFlags;
    uint8_t bytes[ReverbProperties::StoredSize] = {};
    record.WriteTo(bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[4], 0xFF);
    uint32_t decay = 0;
    // Copied with memcpy because the byte array need not be aligned for a word. Offset 24 is the
    // seventh word, and 1.5 as a float has the bits 0x3FC00000.
    std::memcpy(&decay, bytes + 24, 4);
    EXPECT_EQ(decay, 0x3FC00000u);
    // Offset 76 is the last of the 20 words, since 19 times 4 is 76. It holds the flags, low byte
    // first.
    EXPECT_EQ(bytes[76], 0x3F);
    EXPECT_EQ(bytes[77], 0x03);
    const ReverbProperties back = ReverbProperties::ReadFrom(bytes);
    // Compares whole records, so fields this test never sets must survive the round trip as well.
    // This works because the record is made of four-byte values with no padding between them.
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);

    // Guards the table against typing errors: each row must carry its own number as environment
    // and stay inside the limits below.
    for (int32_t preset = 0; preset < ReverbPresetTable::RowCount; ++preset) {
        SCOPED_TRACE(ReverbPresetTable::Name(preset));
        const ReverbProperties& row = ReverbPresetTable::Row(preset);
        EXPECT_EQ(row.environment, preset);
        EXPECT_GE(row.room, -10000);
        EXPECT_LE(row.reflections, 1000);
        EXPECT_LE(row.reverb, 2000);
        EXPECT_GE(row.decayTime, 0.1f);
        EXPECT_LE(row.decayTime, 20.0f);
        EXPECT_LE(row.reflectionsDelay, 0.3f);
        EXPECT_LE(row.reverbDelay, 0.1f);
        EXPECT_EQ(row.flags, ReverbProperties::DefaultFlags);
    }
    EXPECT_STREQ(ReverbPresetTable::Name(27), "User");
}

TEST_F(AudioFiltersTest, ListenerFiltersGoIntoTheEffectsGroupAlsoWhenAddedAtRunTime)
{
    Entity* entity = MakeEntity("ears", {0.0f, 0.0f, 0.0f}, {"AudioListener", "EchoFilter"});
    EchoFilter* echo = Get<EchoFilter>(entity);
    ASSERT_NE(echo->GetUnit(), nullptr);
    // The unit must be in the group's chain, not merely exist; outside the chain it would change
    // nothing that is heard.
    EXPECT_TRUE(InChain(manager->GetEffectsGroup(), echo->GetUnit()));

    // The listener is already active here, so the new filter has to find its group by itself and
    // not wait for the listener to be enabled.
    Entity::AddComponentsByName(entity, {"LowPassFilter"});
    LowPassFilter* lowPass = Get<LowPassFilter>(entity);
    ASSERT_NE(lowPass->GetUnit(), nullptr);
    EXPECT_TRUE(InChain(manager->GetEffectsGroup(), lowPass->GetUnit()));
    lowPass->SetCutoffFrequency(3000.0f);
    // Setting the cutoff changes the curve's key. The value reaches the unit when the listener
    // updates, so this call must come before the check.
    Get<AudioListener>(entity)->UpdateListener();
    EXPECT_NEAR(Parameter(*lowPass, BiquadParameter::Cutoff), 3000.0f, 1e-2f) << "the listener applies the first key";

    // The system's release takes every filter's unit; they are made again on demand.
    manager->Reload();
    // The component survives the reload and only its unit is replaced, so the echo pointer is
    // still good. The unit has to be asked for again and must be back in the new effects group.
    EXPECT_NE(echo->GetUnit(), nullptr);
    EXPECT_TRUE(InChain(manager->GetEffectsGroup(), echo->GetUnit()));
}

TEST_F(AudioFiltersTest, ASourceFilterGoesIntoItsEffectGroupAndFollowsTheCurveOverDistance)
{
    MakeEntity("ears", {0.0f, 0.0f, 0.0f}, {"AudioListener"});
    // The source stands 250 away from the listener at the origin, though the cutoff below is
    // computed from the distance passed in.
    Entity* entity = MakeEntity("voice", {0.0f, 0.0f, 250.0f}, {"AudioSource", "LowPassFilter"});
    AudioSource* source = Get<AudioSource>(entity);
    LowPassFilter* lowPass = Get<LowPassFilter>(entity);
    // The source's groups must exist before its effect group can be looked at or hold a unit.
    source->EnsureChannelGroups();
    ASSERT_NE(lowPass->GetUnit(), nullptr);
    EXPECT_TRUE(InChain(source->GetEffectGroup(), lowPass->GetUnit()));

    // A straight line from 1 down to 0: both slopes are -1, so the curve has at any time the value
    // 1 minus that time.
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f, -1.0f, -1.0f));
    curve.AddKey(Keyframe(1.0f, 0.0f, -1.0f, -1.0f));
    lowPass->SetCustomCutoffCurve(curve);
    // Distance is divided by the maximum before the curve is read. 250 of 500 gives time 0.5, the
    // line gives 0.5 there, and the unit must get the frequency that belongs to this share.
    source->ApplyLowPassCutoff(250.0f);  // half the default maximum distance
    EXPECT_NEAR(Parameter(*lowPass, BiquadParameter::Cutoff), LowPassFilter::FrequencyOf(0.5f), 1.0f);

    // As with the listener, a filter added while the source is running has to join the existing
    // chain by itself.
    Entity::AddComponentsByName(entity, {"DistortionFilter"});
    DistortionFilter* distortion = Get<DistortionFilter>(entity);
    ASSERT_NE(distortion->GetUnit(), nullptr);
    EXPECT_TRUE(InChain(source->GetEffectGroup(), distortion->GetUnit()));
}

}  // namespace
