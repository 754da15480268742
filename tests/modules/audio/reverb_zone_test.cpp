// Reverb zones: their clamps and presets, the record built from their own values, and the
// layer's 3D reverb they drive, which hears the playing sources at their room level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/reverb_zone.h"
#include "platform/audio/builtin_units.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;
namespace C = AudioFilterConstant;

// These tests drive reverb zones at two depths: the component's fields and the record it sends,
// then the layer's sound as the shared unit mixes it. The first three tests work on one zone,
// writing fields directly and then calling AfterFieldsRead, Apply, Properties or SetPreset to see
// what comes out. The last test adds a listener and a playing source, and moves state along with
// manager->Update before it reads the reverb's position or the shared unit's room level. Expected
// preset values come from ReverbPresetTable, so the tests follow the table and don't repeat its
// numbers.
class ReverbZoneTest : public SoundFixture {
protected:
    ReverbZone& Zone(const Vector3f& position = {0.0f, 0.0f, 0.0f})
    {
        return *Get<ReverbZone>(MakeEntity("zone", position, {"ReverbZone"}));
    }
};

TEST_F(ReverbZoneTest, LoadedValuesAreClampedAndTheMaximumDistanceIsAtLeastTheMinimum)
{
    ReverbZone& zone = Zone();
    zone.room = -20000;
    zone.reverb = 5000;
    zone.reflections = 3000;
    // The minimum of 20 stands above the maximum of 5. The minimum wins: the maximum is raised to
    // 20 and the minimum isn't lowered.
    zone.minDistance = 20.0f;
    zone.maxDistance = 5.0f;
    // Just under the lower limit of 0.1, so the exact comparison below passes only if the value is
    // really replaced by the limit.
    zone.decayTime = 0.0999999f;
    zone.hfReference = 10.0f;
    zone.AfterFieldsRead();
    EXPECT_EQ(zone.room, -10000);
    EXPECT_EQ(zone.reverb, 2000);
    EXPECT_EQ(zone.reflections, 1000);
    EXPECT_EQ(zone.maxDistance, 20.0f);
    EXPECT_EQ(zone.decayTime, 0.1f);
    EXPECT_EQ(zone.hfReference, C::Thousand);
    zone.minDistance = -1.0f;
    zone.AfterFieldsRead();
    EXPECT_EQ(zone.minDistance, 0.0f);
    // Distances that are not finite take their defaults: such a sphere cannot be placed.
    zone.minDistance = std::nanf("");
    zone.maxDistance = std::numeric_limits<float>::infinity();
    zone.AfterFieldsRead();
    EXPECT_EQ(zone.minDistance, C::Ten);
    EXPECT_EQ(zone.maxDistance, C::ZoneMaxDistanceDefault);
}

TEST_F(ReverbZoneTest, TheUserPresetSendsTheZonesOwnValuesInTheRecord)
{
    ReverbZone& zone = Zone();
    zone.preset = int32_t(ReverbPreset::User);
    zone.room = -1234;
    zone.roomHF = -200;
    zone.roomLF = -300;
    zone.decayTime = 2.5f;
    zone.reflections = -400;
    zone.reverbDelay = 0.05f;
    zone.density = 50.0f;
    // Apply carries the fields to the layer's reverb. The checks below read the record back from
    // that reverb, not from the zone.
    zone.Apply();
    ASSERT_NE(zone.GetReverb(), nullptr);
    ReverbProperties sent;
    ASSERT_EQ(zone.GetReverb()->GetProperties(&sent), Result::Ok);
    // The test sets none of these six values on the zone; they are fixed parts of the record
    // whatever the zone holds.
    EXPECT_EQ(sent.instance, 0);
    EXPECT_EQ(sent.environment, -1);
    EXPECT_EQ(sent.environmentDiffusion, C::Unit);
    EXPECT_EQ(sent.decayLFRatio, C::Unit);
    EXPECT_EQ(sent.modulationTime, C::ModulationTime);
    EXPECT_EQ(sent.modulationDepth, 0.0f);
    EXPECT_EQ(sent.room, -1234);
    EXPECT_EQ(sent.roomHF, -200);
    EXPECT_EQ(sent.roomLF, -300);
    EXPECT_EQ(sent.decayTime, 2.5f);
    EXPECT_EQ(sent.reflections, -400);
    EXPECT_EQ(sent.reverbDelay, 0.05f);
    EXPECT_EQ(sent.density, 50.0f);
    uint8_t bytes[ReverbProperties::StoredSize] = {};
    sent.WriteTo(bytes);
    uint32_t flags = 0;
    // The flags are copied out with memcpy because a byte array has no alignment promise for a
    // 32-bit read.
    std::memcpy(&flags, bytes + 76, 4);
    EXPECT_EQ(flags, 831u);

    // Any number outside the rows is the zone's own values too; a row is sent as it stands.
    zone.preset = 40;
    // Properties builds the record from the fields as they are now, so no Apply is needed between
    // the two preset numbers.
    EXPECT_EQ(zone.Properties().room, -1234);
    zone.preset = 3;
    // The preset was assigned directly, which leaves zone.room at -1234. The row's value therefore
    // comes from the record being chosen by number, not from the fields being overwritten.
    EXPECT_EQ(zone.Properties().room, ReverbPresetTable::Row(3).room);
}

TEST_F(ReverbZoneTest, SettingTheCurrentPresetKeepsHandEditsAndAnotherOverwritesThem)
{
    ReverbZone& zone = Zone();
    ASSERT_EQ(zone.preset, int32_t(ReverbPreset::Generic));
    EXPECT_EQ(zone.room, ReverbPresetTable::Row(1).room) << "a new zone starts as preset 1";
    zone.room = -5000;
    zone.roomRolloffFactor = 3.0f;
    // Generic is already the current preset, so this call must change nothing: -5000 and 3.0
    // survive it.
    zone.SetPreset(int32_t(ReverbPreset::Generic));
    EXPECT_EQ(zone.room, -5000);
    EXPECT_EQ(zone.roomRolloffFactor, 3.0f);
    zone.SetPreset(int32_t(ReverbPreset::Cave));
    EXPECT_EQ(zone.room, ReverbPresetTable::Row(9).room);
    EXPECT_EQ(zone.decayTime, ReverbPresetTable::Row(9).decayTime);
    // The rolloff factor goes back to 0 along with the row's values, so the hand-set 3.0 doesn't
    // carry over into the new preset.
    EXPECT_EQ(zone.roomRolloffFactor, 0.0f);
}

TEST_F(ReverbZoneTest, AnActiveZoneDrivesALayerReverbThatFollowsItsEntityAndHearsPlayingSources)
{
    ReverbZone& zone = Zone({10.0f, 0.0f, 0.0f});
    zone.SetMinDistance(2.0f);
    zone.SetMaxDistance(8.0f);
    Reverb3D* reverb = zone.GetReverb();
    ASSERT_NE(reverb, nullptr);
    float at[3] = {}, minimum = 0.0f, maximum = 0.0f;
    reverb->Get3DAttributes(at, &minimum, &maximum);
    EXPECT_EQ(at[0], 10.0f);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 8.0f);
    zone.GetEntity()->GetTransform()->SetPosition(Vector3f{0.0f, 0.0f, 5.0f});
    manager->Update();
    // Null stands for the two distances, which aren't wanted here; just the position is read.
    reverb->Get3DAttributes(at, nullptr, nullptr);
    EXPECT_EQ(at[2], 5.0f) << "the frame update moves the sphere";

    // The listener stands at the sphere's centre: the shared unit gets the row whole.
    MakeEntity("ears", {0.0f, 0.0f, 5.0f}, {"AudioListener"});
    auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    clip->Reset();
    clip->resource.path = Wav("voice", 44100).c_str();
    clip->channels = 1;
    clip->frequency = 44100;
    clip->length = 1.0f;
    clip->loadType = 0;
    // The source is one unit from the sphere's centre at z = 5, inside the minimum distance of 2.
    AudioSource& source = *Get<AudioSource>(MakeEntity("voice", {0.0f, 0.0f, 6.0f}, {"AudioSource"}));
    source.SetClip(clip);
    source.Play();
    manager->Update();
    manager->Update();
    Unit* shared = manager->GetSystem()->GetReverb3DUnit();
    ASSERT_NE(shared, nullptr);
    float room = 0.0f;
    shared->GetParameter(ReverbParameter::Room, &room, nullptr);
    // The listener's distance to the centre is 0, below the minimum of 2, so the room level
    // arrives without any fading.
    EXPECT_EQ(room, float(ReverbPresetTable::Row(1).room));
    int32_t sends = 0;
    shared->GetNumInputs(&sends);
    EXPECT_EQ(sends, 1) << "the playing source sends to the reverb";
    const std::vector<float> mixed = Mix(8192);
    double energy = 0.0;
    // Squares are summed so that positive and negative samples can't cancel out.
    for (float sample : mixed)
        energy += double(sample) * sample;
    EXPECT_GT(energy, 0.0);

    // Disabled, the zone's reverb weighs nothing and the unit falls silent.
    zone.SetEnabled(false);
    // Starts as true, so the check below fails if GetActive writes nothing.
    bool active = true;
    reverb->GetActive(&active);
    EXPECT_FALSE(active);
    // The zone's own reverb already reports itself inactive; the shared unit's level is read after
    // a frame update has gone by.
    manager->Update();
    shared->GetParameter(ReverbParameter::Room, &room, nullptr);
    EXPECT_EQ(room, -10000.0f);
    // The source is stopped before the clip it was playing is destroyed.
    source.Stop(true);
    NativeObject::Destroy(clip);
}

}  // namespace
