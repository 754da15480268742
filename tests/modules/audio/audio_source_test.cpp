// Audio sources and the listener on entities: deferred starts, pause, stop and one-shots, the
// setters' ranges, the spatial update (attenuation, reverb send, routing, doppler), the
// listener's attributes, and the mix heard end to end on the memory output.

#include <gtest/gtest.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/low_pass_filter.h"
#include "platform/audio/audio_voice.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/stream_read_transfer.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// This differs from the mixing rate of 48000, so clips are resampled on the way out: 8820 frames
// become 8820 x 48000 / 44100 = 9600.
constexpr int32_t ClipRate = 44100;
constexpr uint32_t ClipFrames = 8820;  // 0.2 s

class AudioSourceTest : public SoundFixture {
protected:
    // The clips belong to no entity, so the fixture destroys them itself, while the engine is
    // still up.
    void TearDown() override
    {
        for (AudioClip* clip : clips)
            NativeObject::Destroy(clip);
        SoundFixture::TearDown();
    }
    // Makes a clip over a written wave file whose fields agree with that file; the default of 8820
    // frames gives a length of 0.2 s. The fixture owns it.
    AudioClip& Clip(const char* stem = "clip", uint32_t frames = ClipFrames)
    {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        clip->Reset();
        clip->resource.path = Wav(stem, frames, ClipRate).c_str();
        clip->channels = 1;
        clip->frequency = ClipRate;
        clip->length = float(frames) / float(ClipRate);
        // Load type 0 is decompressed on load, which also allows a negative pitch.
        clip->loadType = 0;
        clips.push_back(clip);
        return *clip;
    }
    // The clip may be null, which the tests of pure calculations and of silent play make use of.
    AudioSource& Source(const Vector3f& position, AudioClip* clip)
    {
        Entity* entity = MakeEntity("source", position, {"AudioSource"});
        AudioSource& source = *Get<AudioSource>(entity);
        source.SetClip(clip);
        return source;
    }
    AudioListener& Listener(const Vector3f& position)
    {
        return *Get<AudioListener>(MakeEntity("listener", position, {"AudioListener"}));
    }
    // The clock tick at which the main channel is set to start, where 0 means that no start time
    // was set. A missing channel also gives 0, but fails the test first.
    uint64_t StartTick(AudioSource& source)
    {
        uint32_t high = 0, low = 0;
        EXPECT_NE(source.GetMainChannel(), nullptr);
        if (source.GetMainChannel() == nullptr || source.GetMainChannel()->channel == nullptr)
            return 0;
        EXPECT_EQ(source.GetMainChannel()->channel->GetDelay(DelayType::ClockStart, &high, &low), Result::Ok);
        // The layer gives the tick in two 32-bit halves. The high one is widened before the shift,
        // or its bits would be lost: high 1 and low 5 make 4294967301.
        return uint64_t(high) << 32 | low;
    }
    std::vector<AudioClip*> clips;
};

TEST_F(AudioSourceTest, PlayStartsAtOnceAtAClockTimeOrAfterADelay)
{
    AudioClip& clip = Clip();
    struct Case {
        double time;
        bool fromOrigin;
        uint64_t frames;
    };
    // Zero starts at once, a positive time is a point on the clock counted from its origin (2 x
    // 48000 = 96000), and a negative one is a delay from now (0.5 x 48000 = 24000).
    const Case cases[] = {{0.0, false, 0}, {2.0, true, 96000}, {-0.5, false, 24000}};
    Mix(1000);  // the clock moves on: "now" is no longer the origin
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        AudioSource& source = Source({0.0f, 0.0f, 0.0f}, &clip);
        source.Play(c.time);
        EXPECT_TRUE(source.IsPlaying()) << "playing before the manager starts it";
        // Nothing is mixed between Play and Update, so the clock reads the same at both and the
        // delay can be checked to the frame.
        const uint64_t now = manager->GetDSPClock();
        manager->Update();
        // Set to true first, so a call that writes nothing isn't taken for a playing channel.
        bool paused = true;
        ASSERT_NE(source.GetMainChannel(), nullptr);
        EXPECT_EQ(source.GetMainChannel()->channel->GetPaused(&paused), Result::Ok);
        EXPECT_FALSE(paused);
        // A start at once leaves the tick at 0; it is not set to the current clock.
        const uint64_t expected = c.time == 0.0 ? 0 : (c.fromOrigin ? manager->GetClockOrigin() : now) + c.frames;
        EXPECT_EQ(StartTick(source), expected);
        source.Stop(true);
    }
}

TEST_F(AudioSourceTest, PauseResumesTheSameChannelAndASecondPlayRestartsWhileOneShotsGoOn)
{
    AudioClip& clip = Clip();
    AudioClip& shot = Clip("shot");
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, &clip);
    source.Play();
    manager->Update();
    AudioChannel* first = source.GetMainChannel();
    ASSERT_NE(first, nullptr);
    source.Pause();
    // A paused source keeps its channel but doesn't count as playing.
    EXPECT_FALSE(source.IsPlaying());
    // This play finds a paused channel and resumes it. The one further down finds a playing
    // channel and restarts the clip, leaving the one-shot alone.
    source.Play();
    EXPECT_EQ(source.GetMainChannel(), first) << "a paused source resumes";
    EXPECT_TRUE(source.IsPlaying());
    source.PlayOneShot(&shot, 0.5f);
    EXPECT_EQ(source.OneShotCount(), 1u);
    source.Play();
    EXPECT_NE(source.GetMainChannel(), nullptr);
    EXPECT_EQ(source.OneShotCount(), 1u) << "the one-shot keeps playing";
    EXPECT_EQ(clip.playingCount.load(), 2u);
    EXPECT_EQ(shot.playingCount.load(), 1u);
}

TEST_F(AudioSourceTest, StopKeepsOrEndsTheOneShotsAndLeavesTheManagerOnlyWhenNoneIsLeft)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, &clip);
    source.Play();
    manager->Update();
    source.PlayOneShot(&clip, 1.0f);
    // Ends only the main channel. The one-shot uses the same clip, so the two have to be told
    // apart by channel and not by clip.
    source.Stop(false);
    EXPECT_EQ(source.GetMainChannel(), nullptr);
    EXPECT_EQ(source.OneShotCount(), 1u);
    // The source must stay in the manager's active list while a one-shot plays, or nobody would
    // update it or notice its end.
    EXPECT_TRUE(source.activeNode.IsLinked());
    source.Stop(true);
    EXPECT_EQ(source.OneShotCount(), 0u) << "stopping ends the channels, which leave at once";
    // This stop runs with no channel left, and after it neither of the manager's lists may hold
    // the source.
    source.Stop(true);
    EXPECT_FALSE(source.activeNode.IsLinked());
    EXPECT_FALSE(source.pendingNode.IsLinked());
    EXPECT_FALSE(source.IsPlaying());
}

// The entity's filters are in the source's chain while something plays through it: a second
// play and a stop that leaves a one-shot keep them, the stop that ends the last one-shot takes
// them out, and the next play puts them back. Deactivating the source releases their units.
TEST_F(AudioSourceTest, TheLastStopTakesTheFiltersOutOfTheChainDeactivationReleasesThemAndPlayBringsThemBack)
{
    AudioClip& clip = Clip();
    Entity* entity = MakeEntity("filtered", {0.0f, 0.0f, 0.0f}, {"AudioSource", "LowPassFilter"});
    AudioSource& source = *Get<AudioSource>(entity);
    source.SetClip(&clip);
    source.Play();
    manager->Update();
    // The unit is asked for after the first play, which puts the filter into the chain.
    Unit* unit = Get<LowPassFilter>(entity)->GetUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit));
    source.Play();  // stops the main channel and plays a new one
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit)) << "a replay keeps the filters";
    source.PlayOneShot(&clip, 1.0f);
    source.Stop(false);
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit)) << "the one-shot still plays through them";
    source.Stop(true);
    EXPECT_FALSE(InChain(source.GetEffectGroup(), unit));
    // Starts at -1, so the 0 checked below can only come from the call.
    int32_t connections = -1;
    EXPECT_EQ(unit->GetNumOutputs(&connections), Result::Ok);
    // The walk above covers the effect group alone; no outputs at all means that the unit isn't
    // left connected elsewhere.
    EXPECT_EQ(connections, 0) << "out of every chain";
    source.Play();
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit));
    // The filters have to be out of the chain again, so that the one-shot alone is what puts them
    // back.
    source.Stop(true);
    source.PlayOneShot(&clip, 1.0f);
    EXPECT_TRUE(InChain(source.GetEffectGroup(), unit)) << "a one-shot alone puts them back too";

    // Deactivation releases the filter's unit; the next play makes it again.
    LowPassFilter& lowPass = *Get<LowPassFilter>(entity);
    // Disabling ends the one-shot as well and releases the unit, so the pointer kept above must
    // not be used from here on.
    source.SetEnabled(false);
    EXPECT_EQ(lowPass.GetUnit(), nullptr);
    EXPECT_EQ(source.OneShotCount(), 0u);
    source.SetEnabled(true);
    source.Play();
    // Asked for again, because the next play makes a new unit.
    ASSERT_NE(lowPass.GetUnit(), nullptr);
    EXPECT_TRUE(InChain(source.GetEffectGroup(), lowPass.GetUnit()));
}

TEST_F(AudioSourceTest, SettersKeepTheirRangesAndRefuseWhatCannotBeStored)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, &clip);
    // Priorities are held to 0..256, so 300 becomes 256 and -5 becomes 0.
    source.SetPriority(300);
    EXPECT_EQ(source.GetPriority(), 256);
    source.SetPriority(-5);
    EXPECT_EQ(source.GetPriority(), 0);
    source.SetMinDistance(4.0f);
    // The maximum can't go below the minimum: asked for 2 with a minimum of 4, it becomes 4.
    source.SetMaxDistance(2.0f);
    EXPECT_EQ(source.GetMaxDistance(), 4.0f);
    // A valid value that differs from the usual 1, so each refusal below can be seen to keep it.
    source.SetPitch(1.5f);
    {
        ReportCapture reports;
        source.SetPitch(std::numeric_limits<float>::quiet_NaN());
        source.SetPitch(std::numeric_limits<float>::infinity());
        // One warning for each of the two values that are not finite.
        EXPECT_EQ(CountMode(reports, ReportMode::Warning), 2u);
        EXPECT_EQ(source.GetPitch(), 1.5f);
        // Load type 1 with this format keeps the clip compressed, so it can't be played backwards:
        // the pitch stays and a third warning follows. Load type 0 then accepts the same value.
        clip.compressionFormat = 2;
        clip.loadType = 1;
        source.SetPitch(-1.0f);
        EXPECT_EQ(source.GetPitch(), 1.5f);
        EXPECT_EQ(CountMode(reports, ReportMode::Warning), 3u);
        clip.loadType = 0;
        source.SetPitch(-1.0f);
        EXPECT_EQ(source.GetPitch(), -1.0f) << "decompressed on load: backwards is fine";
    }
    // Made without an entity, to look at the values a source has before and after Reset.
    AudioSource& fresh = *static_cast<AudioSource*>(
        ProduceObject(&AudioSource::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The two differ: an object just produced has a blend of 1, and Reset brings it to 0.
    EXPECT_EQ(fresh.GetSpatialBlend(), 1.0f);
    fresh.Reset();
    EXPECT_EQ(fresh.GetSpatialBlend(), 0.0f);
    EXPECT_EQ(fresh.GetReverbZoneMix(), 1.0f);
    EXPECT_EQ(fresh.GetRolloffCurve().keys.Size(), 2u);
    NativeObject::Destroy(&fresh);
}

TEST_F(AudioSourceTest, ASourceWithoutClipPlaysNothingAndSaysNothing)
{
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, nullptr);
    // The capture starts after the source is made, so it counts only what Play and Update report.
    ReportCapture reports;
    source.Play();
    manager->Update();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(reports.Count(), 0u);
    // The layer was never asked to play; a sound that started and ended at once would show here.
    EXPECT_EQ(log.Count("System::PlaySound"), 0);
}

TEST_F(AudioSourceTest, DistanceAttenuationOfEveryModeAtItsEdges)
{
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, nullptr);
    struct Case {
        const char* name;
        int32_t mode;
        float minimum, maximum, distance;
        float expected;
    };
    // Linear halfway is 1 - 5 / 10 = 0.5. The custom curve is read at distance over maximum, 5 /
    // 10, and the minimum of 1 plays no part. Logarithmic is minimum over distance, 2 / 4 = 0.5,
    // and stays at 1 within the minimum. An empty range, a maximum of 0 and an unknown mode give
    // full volume without dividing by zero.
    const Case cases[] = {
        {"linear, max = min", AudioRolloffMode::Linear, 2.0f, 2.0f, 5.0f, 1.0f},
        {"linear halfway", AudioRolloffMode::Linear, 0.0f, 10.0f, 5.0f, 0.5f},
        {"custom, maximum 0", AudioRolloffMode::Custom, 0.0f, 0.0f, 3.0f, 1.0f},
        {"custom default curve halfway", AudioRolloffMode::Custom, 1.0f, 10.0f, 5.0f, 0.5f},
        {"unknown mode", 7, 1.0f, 10.0f, 5.0f, 1.0f},
        {"logarithmic below the minimum", AudioRolloffMode::Logarithmic, 2.0f, 10.0f, 1.0f, 1.0f},
        {"logarithmic at twice the minimum", AudioRolloffMode::Logarithmic, 2.0f, 10.0f, 4.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are written directly, since a setter may adjust what it is given, as
        // SetMaxDistance does.
        source.rolloffMode = c.mode;
        source.minDistance = c.minimum;
        source.maxDistance = c.maximum;
        EXPECT_NEAR(source.CalculateDistanceAttenuation(c.distance), c.expected, 1e-5f);
    }
}

TEST_F(AudioSourceTest, ReverbZoneMixBecomesARoomLevel)
{
    struct Case {
        float mix;
        int32_t level;
    };
    // Up to 1 the level is 2000 x log10(mix), so 0.1 gives -2000, with a floor of -10000 for zero
    // and below. Above 1 it rises in a straight line, (1.1 - 1) x 1000 = 100, and a mix of 5 is
    // held to the maximum.
    const Case cases[] = {{-1.0f, -10000}, {0.0f, -10000}, {1.0f, 0},
                          {0.1f, -2000},   {1.1f, 100},    {5.0f, int32_t((AudioSource::MaximumReverbZoneMix - 1.0f) * 1000.0f)}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioSource::RoomLevelOfMix(c.mix), c.level) << c.mix;
}

TEST_F(AudioSourceTest, RoutingFollowsTheBypassFlagsIntoTheManagersFourGroups)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, &clip);
    // Playing makes the source's groups, whose parents are checked below.
    source.Play();
    struct Case {
        bool bypassListenerEffects, ignoreListenerVolume;
        ChannelGroup* target;
    };
    const Case cases[] = {{false, false, manager->GetMainGroup()},
                          {false, true, manager->GetEffectsGroup()},
                          {true, false, manager->GetBypassVolumeGroup()},
                          {true, true, manager->GetBypassGroup()}};
    for (const Case& c : cases) {
        // The setters move the groups at once; no manager update comes before the parents are
        // read.
        source.SetBypassListenerEffects(c.bypassListenerEffects);
        source.SetIgnoreListenerVolume(c.ignoreListenerVolume);
        ChannelGroup* parent = nullptr;
        EXPECT_EQ(source.GetEffectGroup()->GetParent(&parent), Result::Ok);
        EXPECT_EQ(parent, c.target) << c.bypassListenerEffects << c.ignoreListenerVolume;
        EXPECT_EQ(source.GetSourceGroup()->GetParent(&parent), Result::Ok);
        // The source group stays under the effect group in each case, so only the effect group
        // changes its parent.
        EXPECT_EQ(parent, source.GetEffectGroup());
    }
    // Both listener flags are still set from the last case, so the target here is the bypass
    // group.
    source.SetBypassEffects(true);
    ChannelGroup* parent = nullptr;
    EXPECT_EQ(source.GetSourceGroup()->GetParent(&parent), Result::Ok);
    EXPECT_EQ(parent, manager->GetBypassGroup()) << "bypassing effects: straight under the target";
    ChannelGroup* played = nullptr;
    EXPECT_EQ(source.GetMainChannel()->channel->GetChannelGroup(&played), Result::Ok);
    // The channel itself stays in the source group; bypassing moves groups and not channels.
    EXPECT_EQ(played, source.GetSourceGroup());
}

TEST_F(AudioSourceTest, AClosingSourceIsHeardHigherByTheDopplerFactor)
{
    Listener({0.0f, 0.0f, 0.0f});
    AudioClip& clip = Clip();
    AudioSource& source = Source({10.0f, 0.0f, 0.0f}, &clip);
    source.SetSpatialBlend(1.0f);
    source.Play();
    // This update records the position at x = 10, from which the next one measures the move.
    manager->Update();
    // Moving 0.2 toward the listener in one step of the active time set.
    const float inverse = time->GetActiveSet().inverseDelta;
    source.GetEntity()->GetTransform()->SetPosition({9.8f, 0.0f, 0.0f});
    // Called directly, so that exactly one update sees the move. A second would find the source at
    // rest.
    source.UpdateChannels();
    // Distance over one step as a speed: with an inverse delta of 50 it would be 0.2 x 50 = 10
    // units a second.
    const float speed = 0.2f * inverse;
    float frequency = 0.0f;
    ASSERT_EQ(source.GetMainChannel()->channel->GetFrequency(&frequency), Result::Ok);
    const float c = AudioSource::SpeedOfSound;
    // The speed counts as negative when closing, so the factor is (c + speed) / c. At a tenth of
    // the speed of sound, 44100 would become 48510.
    EXPECT_NEAR(frequency, float(ClipRate) * (c - (-speed)) / c, 0.05f);
}

TEST_F(AudioSourceTest, TheListenerReportsItsVelocityAndTheLastEnabledOneIsHeard)
{
    AudioListener& first = Listener({0.0f, 0.0f, 0.0f});
    // There is no earlier position to measure from, so appearing somewhere must not count as a
    // jump.
    EXPECT_EQ(first.GetVelocity().x, 0.0f) << "the first update after enabling is at rest";
    first.GetEntity()->GetTransform()->SetPosition({0.1f, 0.0f, 0.0f});
    first.FrameUpdate();
    const float inverse = time->GetActiveSet().inverseDelta;
    EXPECT_NEAR(first.GetVelocity().x, 0.1f * inverse, 1e-4f);
    EXPECT_EQ(first.GetVelocity().y, 0.0f);

    AudioListener& second = Listener({5.0f, 0.0f, 0.0f});
    // A listener enabled later goes to the front, and the front one is heard.
    EXPECT_EQ(manager->GetFirstListener(), &second);
    manager->Update();
    AudioClip& clip = Clip();
    AudioSource& source = Source({5.0f, 0.0f, 0.0f}, &clip);
    source.minDistance = 1.0f;
    // The source stands on the second listener, so the distance of 0 lies within the minimum and
    // nothing is taken away. From the first it would be far below 1.
    EXPECT_EQ(source.ComputeSpatializerAttenuation(), 1.0f) << "measured from the second listener";
    second.SetEnabled(false);
    EXPECT_EQ(manager->GetFirstListener(), &first);
    // The first listener was moved to x = 0.1, so the distance is 5 - 0.1 = 4.9 and the result is
    // minimum over distance, 1 / 4.9, about 0.204.
    EXPECT_NEAR(source.ComputeSpatializerAttenuation(), 1.0f / 4.9f, 1e-4f);
}

TEST_F(AudioSourceTest, AForwardVectorTooShortToNormaliseIsTheFallback)
{
    AudioListener& listener = Listener({0.0f, 0.0f, 0.0f});
    // A zero rotation maps every vector to zero.
    listener.GetEntity()->GetTransform()->SetRotation(Quaternionf{0.0f, 0.0f, 0.0f, 0.0f});
    // Called directly, so that the forward vector of zero length is handled before a sound plays.
    listener.UpdateListener();
    // The layer received the fallback: a source straight ahead pans to the middle.
    AudioClip& clip = Clip();
    // The source lies on +z, so it pans to the middle only if the listener faces +z in spite of
    // its zero rotation.
    AudioSource& source = Source({0.0f, 0.0f, 2.0f}, &clip);
    source.SetSpatialBlend(1.0f);
    source.Play();
    manager->Update();
    const std::vector<float> mixed = Mix(2048);
    float left = 0.0f, right = 0.0f;
    for (size_t frame = 0; frame < 2048; ++frame) {
        left += std::fabs(mixed[2 * frame]);
        right += std::fabs(mixed[2 * frame + 1]);
    }
    EXPECT_GT(left, 0.0f);
    // The tolerance grows with the level, and the check above rules out that two silent sides pass
    // as equal.
    EXPECT_NEAR(left, right, left * 1e-4f);
}

TEST_F(AudioSourceTest, TheStoredFormRoundTripsInBothByteOrders)
{
    AudioClip& clip = Clip();
    AudioSource& written = Source({0.0f, 0.0f, 0.0f}, &clip);
    // The values are unlike each other, so a field that is lost or swapped with a neighbour shows
    // up when read back.
    written.SetVolume(0.25f);
    written.SetPitch(-0.5f);
    written.SetPriority(17);
    written.SetMinDistance(3.0f);
    written.SetMaxDistance(42.0f);
    written.SetPanStereo(-0.75f);
    written.SetRolloffMode(AudioRolloffMode::Linear);
    written.SetLoop(true);
    written.SetBypassReverbZones(true);
    written.SetSpatialBlend(0.6f);
    written.SetSpread(90.0f);
    DynamicArray<uint8_t> buffer(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(buffer, written, 0));
    const std::vector<uint8_t> bytes(buffer.begin(), buffer.end());
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(written, tree, 0);
    // Swapping needs the width of each field, which the tree describes; turning the buffer around
    // as a whole would not do.
    const std::vector<uint8_t> swappedBytes = StoredFormWalk::Swapped(tree, bytes);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        auto& read = *static_cast<AudioSource*>(
            ProduceObject(&AudioSource::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        const std::vector<uint8_t>& input = swapped ? swappedBytes : bytes;
        DynamicArray<uint8_t> stored(LabelTempThread);
        ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(input.size()), LabelTempThread));
        std::copy(input.begin(), input.end(), stored.begin());
        ByteArrayReadProvider provider(stored);
        StreamReadTransfer transfer(0, 0, LabelCoreRecords);
        transfer.reader.Init(&provider, 0, uint32_t(input.size()));
        // Each byte order has its own read method, and both must give the same object.
        if (swapped)
            read.TransferReadSwapped(transfer);
        else
            read.TransferRead(transfer);
        EXPECT_FALSE(transfer.reader.HasError());
        // Ending exactly at the input's size shows that no field was skipped or read too wide.
        EXPECT_EQ(transfer.reader.End(), uint32_t(input.size()));
        EXPECT_EQ(read.GetVolume(), 0.25f);
        EXPECT_EQ(read.GetPitch(), -0.5f);
        EXPECT_EQ(read.GetPriority(), 17);
        EXPECT_EQ(read.GetMaxDistance(), 42.0f);
        EXPECT_EQ(read.GetPanStereo(), -0.75f);
        EXPECT_EQ(read.GetRolloffMode(), AudioRolloffMode::Linear);
        EXPECT_TRUE(read.GetLoop());
        EXPECT_EQ(read.bypassReverbZones, 1);
        EXPECT_FLOAT_EQ(read.GetSpatialBlend(), 0.6f);
        EXPECT_FLOAT_EQ(read.GetSpread(), 90.0f);
        // Data in today's layout must not be taken for an older one, or its curves would be
        // converted again.
        EXPECT_FALSE(read.IsLegacyData());
        DynamicArray<uint8_t> again(LabelTempThread);
        ASSERT_TRUE(WriteObjectToBuffer(again, read, 0));
        // The copy is written in native order in both rounds, so equal bytes also cover the fields
        // not checked one by one.
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), bytes);
        NativeObject::Destroy(&read);
    }
}

// The first stored layout: a volume window and a rolloff factor in place of the curves.
struct FirstSourceLayout {
    float volume = 0.8f, pitch = 1.5f, minimumVolume = 0.1f, maximumVolume = 0.9f, rolloffFactor = 0.5f;
    uint8_t loop = 1;

    // Names the fields in stored order under their old names. The loop flag takes one byte, so the
    // record is aligned after it.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("m_Volume", volume);
        visitor.Float("m_Pitch", pitch);
        visitor.Float("m_MinVolume", minimumVolume);
        visitor.Float("m_MaxVolume", maximumVolume);
        visitor.Float("m_RolloffFactor", rolloffFactor);
        visitor.Bool("m_Loop", loop);
        visitor.Align();
    }
};

// The second stored layout: today's names, with curves whose times are distances.
struct SecondSourceLayout {
    // With this maximum, a key at distance 50 belongs at 50 / 200 = 0.25 after conversion.
    float maxDistance = 200.0f;
    AnimationCurve rolloff, blend, spread, reverbMix;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("MaxDistance", maxDistance);
        visitor.Record("rolloffCustomCurve", rolloff);
        visitor.Record("panLevelCustomCurve", blend);
        visitor.Record("spreadCustomCurve", spread);
        visitor.Record("reverbZoneMixCustomCurve", reverbMix);
    }
};

TEST_F(AudioSourceTest, TheFirstStoredLayoutBecomesACustomCurveOfItsVolumeWindow)
{
    FirstSourceLayout older;
    StoredForm stored;
    // Stored as version 1, which is what sends the reader down the conversion path.
    StoreListedRecord(stored, older, "AudioSource", 1);
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, nullptr);
    BoundByName reader(stored);
    source.TransferByName(reader.transfer);
    EXPECT_TRUE(source.IsLegacyData());
    EXPECT_EQ(source.GetRolloffMode(), AudioRolloffMode::Custom);
    EXPECT_EQ(source.GetVolume(), 0.8f);
    EXPECT_TRUE(source.GetLoop());
    // The keys sample the old law 0.8 / (1 + (d - 1) x 0.5) within the window, at distances
    // 0, 1, 2, 4, ... below the maximum and at the maximum, in times scaled to 0..1.
    const float maximum = source.GetMaxDistance();
    // At d = 1 this gives 0.8 and at d = 3 it gives 0.8 / 2 = 0.4. At d = 0 the divisor is 0.5 and
    // the raw 1.6 is cut to 0.9. From d = 15 on the divisor is 8 or more and the floor of 0.1
    // holds. A divisor of zero or less would mean the plain volume.
    auto law = [&](float d) {
        const float divisor = 1.0f + (d - 1.0f) * 0.5f;
        return std::clamp(divisor > 0.0f ? 0.8f / divisor : 0.8f, 0.1f, 0.9f);
    };
    const auto& keys = source.rolloffCurve.keys;
    // Fatal on failure, because the lines below index the first and the last key.
    ASSERT_GE(keys.Size(), 3u);
    EXPECT_EQ(keys[0].time, 0.0f);
    EXPECT_EQ(keys[keys.Size() - 1].time, 1.0f);
    // One key at 0, one at the maximum and one for each power of two below it. A maximum of 500
    // would have the nine powers 1 to 256, so 11 keys.
    EXPECT_EQ(keys.Size(), 2u + uint32_t(std::ceil(std::log2(maximum))));
    // Key times run from 0 to 1, so each is multiplied by the maximum to get back the distance the
    // law takes.
    for (uint32_t index = 0; index < keys.Size(); ++index)
        EXPECT_NEAR(keys[index].value, law(keys[index].time * maximum), 1e-6f) << "key " << index;
    EXPECT_NEAR(source.CalculateDistanceAttenuation(maximum), 0.1f, 1e-6f) << "the window's floor far away";
}

TEST_F(AudioSourceTest, TheSecondStoredLayoutHasItsDistanceCurvesRescaledToTheMaximum)
{
    SecondSourceLayout older;
    // All four curves get the same keys, so a different result can only come from how each one is
    // treated.
    for (AnimationCurve* curve : {&older.rolloff, &older.blend, &older.spread, &older.reverbMix}) {
        curve->AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        curve->AddKey(Keyframe(50.0f, 0.5f, 0.0f, 0.0f));
    }
    StoredForm stored;
    // Version 2 already has today's names, so only the times of its curves need converting.
    StoreListedRecord(stored, older, "AudioSource", 2);
    AudioSource& source = Source({0.0f, 0.0f, 0.0f}, nullptr);
    BoundByName reader(stored);
    source.TransferByName(reader.transfer);
    EXPECT_TRUE(source.IsLegacyData());
    EXPECT_EQ(source.GetMaxDistance(), 200.0f);
    for (const AnimationCurve* curve : {&source.rolloffCurve, &source.spatialBlendCurve, &source.spreadCurve}) {
        ASSERT_EQ(curve->keys.Size(), 2u);
        // 50 / 200 = 0.25, with the value left as it was.
        EXPECT_FLOAT_EQ(curve->keys[1].time, 0.25f);
        EXPECT_EQ(curve->keys[1].value, 0.5f);
    }
    // This curve is the exception and isn't divided by the maximum.
    ASSERT_EQ(source.reverbZoneMixCurve.keys.Size(), 2u);
    EXPECT_EQ(source.reverbZoneMixCurve.keys[1].time, 50.0f) << "the reverb mix curve keeps its times";
}

// ---- Heard end to end --------------------------------------------------------------------

class AudioHeardSourceTest : public AudioSourceTest {
protected:
    // The listener at the origin, a source at twice its minimum distance on x with
    // logarithmic rolloff and spatial blend 1.
    AudioSource& Scene(AudioClip& clip)
    {
        Listener({0.0f, 0.0f, 0.0f});
        AudioSource& source = Source({2.0f, 0.0f, 0.0f}, &clip);
        // The source is at distance 2, so logarithmic rolloff gives 1 / 2. This is the factor of
        // 0.5 in the tests below.
        source.SetMinDistance(1.0f);
        source.SetMaxDistance(100.0f);
        source.SetRolloffMode(AudioRolloffMode::Logarithmic);
        source.SetSpatialBlend(1.0f);
        // With no doppler, the pitch heard is exactly the pitch set, and the resampled clip can be
        // compared sample by sample.
        source.SetDopplerLevel(0.0f);
        return source;
    }
    // The clip as libsamplerate resamples it to the mixing rate with the voices' converter.
    std::vector<float> Expected(double pitch)
    {
        const std::vector<float> clip = SineSweep(ClipFrames, ClipRate);
        // Room for the resampled length and 64 frames to spare: 9600 + 64 at pitch 1 and 4800 + 64
        // at pitch 2.
        std::vector<float> out(size_t(double(ClipFrames) * 48000.0 / ClipRate / pitch) + 64);
        SRC_DATA data{};
        data.data_in = clip.data();
        data.input_frames = long(clip.size());
        data.data_out = out.data();
        data.output_frames = long(out.size());
        // Output frames per input frame: a higher pitch makes the ratio smaller and the result
        // shorter.
        data.src_ratio = 48000.0 / (ClipRate * pitch);
        EXPECT_EQ(src_simple(&data, VoiceConverterType(), 1), 0);
        // Cut to the frames really written, so that the spare room isn't compared as if it were
        // sound.
        out.resize(size_t(data.output_frames_gen));
        return out;
    }
    // Looks at the right side only, where the source of Scene is heard. A silent mix gives 0.
    static size_t LastHeardFrame(const std::vector<float>& mixed)
    {
        size_t last = 0;
        for (size_t frame = 0; frame < mixed.size() / 2; ++frame)
            if (std::fabs(mixed[2 * frame + 1]) > 1e-6f)
                last = frame;
        return last;
    }
};

TEST_F(AudioHeardSourceTest, TheMixIsTheResampledClipAttenuatedAndPannedByTheLayersLaw)
{
    AudioClip& clip = Clip();
    AudioSource& source = Scene(clip);
    source.Play();
    manager->Update();
    // 9000 frames stay within the 9600 of the resampled clip, so the whole stretch compares sound
    // with sound.
    const std::vector<float> mixed = Mix(9000);
    const std::vector<float> expected = Expected(1.0);
    float left = 0.0f, right = 0.0f;
    PanGains(1.0f, &left, &right);  // straight to the right of a listener facing +z
    float worst = 0.0f;
    for (size_t frame = 0; frame < 9000; ++frame) {
        // The 0.5 is the rolloff at twice the minimum distance; past the clip's end silence is
        // expected.
        const float heard = frame < expected.size() ? expected[frame] * 0.5f : 0.0f;
        // Keeps the largest error of both sides, so a mismatch gives one failure and not
        // thousands.
        worst = std::max(worst, std::fabs(mixed[2 * frame] - heard * left));
        worst = std::max(worst, std::fabs(mixed[2 * frame + 1] - heard * right));
    }
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(AudioHeardSourceTest, AOneShotAtPitchTwoEndsInHalfTheFramesAndEndsOnce)
{
    AudioClip& clip = Clip();
    AudioSource& source = Scene(clip);
    source.SetPitch(2.0f);
    // The one-shot is heard without a manager update in between, unlike a deferred Play.
    source.PlayOneShot(&clip, 1.0f);
    const std::vector<float> mixed = Mix(9000);
    const size_t last = LastHeardFrame(mixed);
    const size_t full = size_t(double(ClipFrames) * 48000.0 / ClipRate);
    // The full clip is 9600 frames, so about 4800 are expected. The 64 frames of slack allow for a
    // quiet tail and the resampler's edge.
    EXPECT_NEAR(double(last), double(full) / 2.0, 64.0);
    // Cleared after the mix, so only calls made while tidying up the ended channel are counted.
    log.Clear();
    // The first update finds the ended channel and lets it go; the second must find nothing more
    // to stop.
    manager->Update();
    manager->Update();
    EXPECT_EQ(log.Count("Channel::Stop"), 1) << "the end is told once";
    EXPECT_EQ(source.OneShotCount(), 0u);
}

TEST_F(AudioHeardSourceTest, PlayWithAQuarterSecondDelayIsSilentForExactly12000Frames)
{
    AudioClip& clip = Clip();
    AudioSource& source = Scene(clip);
    // A negative time is a delay from now: 0.25 x 48000 = 12000 frames.
    source.Play(-0.25);
    manager->Update();
    const std::vector<float> mixed = Mix(12000 + 4096);
    for (size_t frame = 0; frame < 12000; ++frame)
        ASSERT_EQ(mixed[2 * frame + 1], 0.0f) << frame;
    const std::vector<float> expected = Expected(1.0);
    // Frame 12000 of the mix must be the clip's first, so the start is neither late nor cut. The
    // right side is taken at full gain, with just the rolloff of 0.5.
    for (size_t frame = 0; frame < 4096; ++frame)
        ASSERT_NEAR(mixed[2 * (12000 + frame) + 1], expected[frame] * 0.5f, 1e-5f) << frame;
}

}  // namespace
