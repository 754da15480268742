// The channel wrapper: settings kept while its sound opens and given to the layer in a fixed
// order, the limits and products it passes on, position retries and its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/modules/audio/sound_test_support.h"

namespace {

using namespace AudioEngine;

// Drives AudioChannel wrappers against a layer whose calls are logged by name, whose answers can
// be set in advance and whose opens can be held back. A wrapper is either attached, so that its
// setters reach the layer at once, or waiting for its sound, so that they are kept with pending
// bits until the open is done. Tests of the waiting state release log.holdOpens and then call
// UpdateWhenOpened, which attaches the wrapper and hands over what was kept. The checks compare
// the logged calls, or read values back from the layer's channel to see what really arrived.
constexpr uint32_t SampleMode = Mode::CreateSample | Mode::Software | Mode::ThreeD | Mode::LoopOff;

class AudioChannelTest : public SoundFixture {
protected:
    // A wrapper on a sound of path, attached (ready sound) or waiting (held non-blocking open).
    AudioChannelHandle Channel(const std::string& path, bool waiting)
    {
        // Set before the sound is requested, because GetOrCreate starts the open that is to be
        // held.
        log.holdOpens = waiting;
        Sounds().GetOrCreate(clip, Resource(path), -1, SampleMode | (waiting ? Mode::NonBlocking : 0u), 0, nullptr,
                             false);
        AudioChannelHandle handle;
        // The handle is filled even while the sound is still opening, which is what lets a test
        // make settings on a waiting wrapper.
        SoundHandle::CreateChannel(clip, handle, true);
        EXPECT_FALSE(handle.IsEmpty());
        return handle;
    }
    // A member, so that the sound stays referenced after Channel() returns and a test can pass its
    // entry to UpdateWhenOpened.
    SoundHandle clip;
};

TEST_F(AudioChannelTest, SettingsMadeWhileTheSoundOpensReachTheLayerInTheFixedOrderWhenItIsReady)
{
    AudioChannelHandle channel = Channel(Wav("deferred"), true);
    AudioChannel& wrapper = *channel.Get();
    const float position[3] = {1.0f, 2.0f, 3.0f};
    const float velocity[3] = {0.5f, 0.0f, 0.0f};
    const float orientation[3] = {0.0f, 0.0f, 1.0f};
    const int32_t reverb[3] = {0, -500, 0};
    // Given in an order of their own: the layer sees the fixed one.
    EXPECT_EQ(wrapper.SetSpread(90.0f), 0);
    EXPECT_EQ(wrapper.SetPanLevel(0.5f), 0);
    EXPECT_EQ(wrapper.SetMinMaxDistance(2.0f, 50.0f), 0);
    EXPECT_EQ(wrapper.SetDopplerLevel(0.7f), 0);
    EXPECT_EQ(wrapper.SetConeSettings(90.0f, 180.0f, 0.5f), 0);
    EXPECT_EQ(wrapper.SetConeOrientation(orientation), 0);
    EXPECT_EQ(wrapper.Set3DAttributes(position, velocity), 0);
    EXPECT_EQ(wrapper.SetPan(-0.25f), 0);
    // Four types are accepted here, but the expected calls below hold only three SetDelay, so an
    // accepted type need not become a call to the layer.
    for (int32_t type = 3; type >= 0; --type)
        EXPECT_EQ(wrapper.SetDelay(type, 0, 0), 0);
    EXPECT_EQ(wrapper.SetReverbProperties(reverb), 0);
    EXPECT_EQ(wrapper.SetPriority(64), 0);
    EXPECT_EQ(wrapper.SetChannelGroup(manager->GetMainGroup()), 0);
    EXPECT_EQ(wrapper.SetPositionSamples(100), 0);
    // The position in samples and the one in milliseconds are kept apart: the second does not
    // replace the first, and the layer gets two SetPosition calls.
    EXPECT_EQ(wrapper.SetPositionMs(5), 0);
    EXPECT_EQ(wrapper.SetLoop(true), 0);
    EXPECT_EQ(wrapper.SetEndCallback(&AudioChannel::EndCallback), 0);
    EXPECT_EQ(wrapper.SetMute(true), 0);
    // Nothing has played yet, so the Ok answers above mean that the values were kept, not that the
    // layer took them.
    EXPECT_EQ(log.Count("System::PlaySound"), 0);

    log.Clear();
    log.holdOpens = false;
    UpdateWhenOpened(clip.Entry());
    // The first four calls attach the layer's channel, and the rest hand over the settings.
    // SetCallback appears twice, once for attaching and once for the kept end callback. SetVolume
    // and SetFrequency come although no volume or pitch was set. SetPaused is last, so the other
    // settings are in place before the pause state is given.
    const std::vector<std::string> expected = {
        "System::PlaySound", "Channel::SetUserData", "Channel::SetCallback",
        "Channel::GetFrequency",
        // first the channel's own state, then its 3D settings, then the mix
        "Channel::SetMute", "Channel::SetCallback", "Channel::SetMode", "Channel::SetPosition", "Channel::SetPosition",
        "Channel::SetChannelGroup", "Channel::SetPriority", "Channel::SetReverbProperties", "Channel::SetDelay",
        "Channel::SetDelay", "Channel::SetDelay", "Channel::SetPan", "Channel::Set3DAttributes",
        "Channel::Set3DConeOrientation", "Channel::Set3DConeSettings", "Channel::Set3DDopplerLevel",
        "Channel::Set3DMinMaxDistance", "Channel::Set3DPanLevel", "Channel::Set3DSpread", "Channel::SetVolume",
        "Channel::SetFrequency", "Channel::SetPaused"};
    // From the play on: the waits for the open before it are the test's own.
    const auto played = std::find(log.calls.begin(), log.calls.end(), "System::PlaySound");
    // If the play was never logged, played is the end of the log and the range is empty, so the
    // comparison fails without reading past the end.
    EXPECT_EQ(std::vector<std::string>(played, log.calls.end()), expected);
    // A bit left set would mean a setting still owed to the layer after the handover.
    EXPECT_EQ(wrapper.pendingFirst | wrapper.pendingSecond | wrapper.pendingThird | wrapper.pendingDelays, 0);
    float minimum = 0.0f, maximum = 0.0f;
    ASSERT_NE(wrapper.channel, nullptr);
    EXPECT_EQ(wrapper.channel->Get3DMinMaxDistance(&minimum, &maximum), Result::Ok);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 50.0f);
}

TEST_F(AudioChannelTest, AWaitingWrapperKeepsWhatItIsNotGivenAndAnswersVirtualAndNotPlaying)
{
    AudioChannelHandle channel = Channel(Wav("waiting"), true);
    AudioChannel& wrapper = *channel.Get();
    const float position[3] = {4.0f, 5.0f, 6.0f};
    const float velocity[3] = {1.0f, 0.0f, 0.0f};
    wrapper.Set3DAttributes(position, nullptr);
    // Cleared by hand, so that the check below sees only the bits of the second call.
    wrapper.pendingSecond = 0;
    wrapper.Set3DAttributes(nullptr, velocity);
    // A null argument means "not given": it sets no pending bit and leaves the stored value alone,
    // so the position from the first call survives a call that brings only a velocity.
    EXPECT_EQ(wrapper.pendingSecond, ChannelPending::Velocity3D);
    EXPECT_EQ(wrapper.position[0], 4.0f);
    EXPECT_EQ(wrapper.velocity[0], 1.0f);
    // There is no layer channel to ask while the sound opens, so the wrapper answers by itself.
    EXPECT_TRUE(wrapper.IsVirtual());
    EXPECT_FALSE(wrapper.IsPlaying());
}

TEST_F(AudioChannelTest, DistancesSpreadAndPanLevelReachTheLayerWithinItsLimits)
{
    AudioChannelHandle channel = Channel(Wav("limits"), false);
    AudioChannel& wrapper = *channel.Get();
    ASSERT_NE(wrapper.channel, nullptr);
    struct Case {
        float minimum, maximum;
        float layerMinimum, layerMaximum;
    };
    // Each row gives the pair asked for, then the pair the layer must hold. In the third, the
    // maximum of 2 lies below the minimum of 3 and is raised to it, giving 3 and 3; the minimum
    // wins.
    const Case cases[] = {
        {AudioChannel::MinimumDistanceLimit, 5.0f, 0.0f, 5.0f},  // at the limit: 0
        {1e-9f, 5.0f, 0.0f, 5.0f},                               // below it: 0
        {3.0f, 2.0f, 3.0f, 3.0f},                                // a maximum below the minimum
        {1.5f, 20.0f, 1.5f, 20.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper.SetMinMaxDistance(c.minimum, c.maximum), Result::Ok);
        // Neither value can be a valid distance, so a getter that wrote nothing would show up in
        // the comparison.
        float minimum = -1.0f, maximum = -1.0f;
        EXPECT_EQ(wrapper.channel->Get3DMinMaxDistance(&minimum, &maximum), Result::Ok);
        EXPECT_EQ(minimum, c.layerMinimum) << c.minimum << " " << c.maximum;
        EXPECT_EQ(maximum, c.layerMaximum) << c.minimum << " " << c.maximum;
    }
    EXPECT_EQ(wrapper.SetPanLevel(3.0f), Result::Ok);
    float level = 0.0f;
    EXPECT_EQ(wrapper.channel->Get3DPanLevel(&level), Result::Ok);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(wrapper.SetSpread(720.0f), Result::Ok) << "clamped to the widest angle, not refused";
}

TEST_F(AudioChannelTest, VolumeAndFrequencyAreTheProductsOfTheirFactors)
{
    AudioChannelHandle channel = Channel(Wav("products"), false);
    AudioChannel& wrapper = *channel.Get();
    ASSERT_NE(wrapper.channel, nullptr);
    // The sound's own rate, read when the channel is attached; pitch and Doppler multiply it.
    EXPECT_EQ(wrapper.baseFrequency, 44100.0f);
    wrapper.SetVolumeFactor(0, 0.5f);
    wrapper.SetVolumeFactor(1, 0.8f);
    wrapper.SetSourceVolume(0.5f);
    float volume = 0.0f;
    EXPECT_EQ(wrapper.channel->GetVolume(&volume), Result::Ok);
    // 0.5 * 0.8 * 0.5 is 0.2. The one-shot scale of 0.25 below brings it to 0.05 without replacing
    // the earlier factors.
    EXPECT_FLOAT_EQ(volume, 0.5f * 0.8f * 0.5f);
    wrapper.SetOneShotScale(0.25f);
    EXPECT_EQ(wrapper.channel->GetVolume(&volume), Result::Ok);
    EXPECT_FLOAT_EQ(volume, 0.5f * 0.8f * 0.5f * 0.25f);
    wrapper.SetPitch(2.0f);
    wrapper.SetDopplerFactor(0.75f);
    float frequency = 0.0f;
    EXPECT_EQ(wrapper.channel->GetFrequency(&frequency), Result::Ok);
    // 0.75 * 2 * 44100 is 66150. The two factors are kept separately, so setting the Doppler
    // factor does not undo the pitch.
    EXPECT_FLOAT_EQ(frequency, 0.75f * 2.0f * 44100.0f);
}

TEST_F(AudioChannelTest, TheFramesSpatialStateReachesTheLayerInOneCallOnlyWhenSomethingChanged)
{
    AudioChannelHandle channel = Channel(Wav("spatial"), false);
    AudioChannel& wrapper = *channel.Get();
    ASSERT_NE(wrapper.channel, nullptr);
    const int32_t kept[3] = {7, -300, 9};
    // These single setters come before the log is cleared. They supply the parts that the update
    // does not carry: the outer reverb words, a volume factor and the pitch.
    wrapper.SetReverbProperties(kept);
    wrapper.SetVolumeFactor(0, 0.5f);
    wrapper.SetPitch(2.0f);
    AudioChannel::SpatialUpdate update;
    update.position[0] = 3.0f;
    update.velocity[2] = -1.0f;
    update.panLevel = 4.0f;  // clamped to 1
    update.spread = 90.0f;
    update.roomLevel = -1200;
    update.dopplerFactor = 0.75f;
    update.sourceVolume = 0.8f;
    log.Clear();
    EXPECT_EQ(wrapper.SetSpatialState(update), Result::Ok);
    // One call carries the position, velocity, pan level, reverb, volume and frequency together,
    // and no single setter is called beside it.
    EXPECT_EQ(log.calls, std::vector<std::string>{"Channel::SetSpatialState"});
    float position[3] = {}, velocity[3] = {}, level = 0.0f, volume = 0.0f, frequency = 0.0f;
    int32_t reverb[3] = {};
    EXPECT_EQ(wrapper.channel->Get3DAttributes(position, velocity), Result::Ok);
    EXPECT_EQ(wrapper.channel->Get3DPanLevel(&level), Result::Ok);
    EXPECT_EQ(wrapper.channel->GetReverbProperties(reverb), Result::Ok);
    EXPECT_EQ(wrapper.channel->GetVolume(&volume), Result::Ok);
    EXPECT_EQ(wrapper.channel->GetFrequency(&frequency), Result::Ok);
    EXPECT_EQ(position[0], 3.0f);
    EXPECT_EQ(velocity[2], -1.0f);
    EXPECT_EQ(level, 1.0f);
    // The room level replaces only the middle word: 7, -300, 9 becomes 7, -1200, 9.
    EXPECT_EQ(std::vector<int32_t>(reverb, reverb + 3), (std::vector<int32_t>{7, -1200, 9})) << "two words as kept";
    // The source volume is multiplied by the factor set earlier: 0.8 * 0.5 is 0.4.
    EXPECT_FLOAT_EQ(volume, 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(frequency, 0.75f * 2.0f * 44100.0f);

    log.Clear();
    // The update still asks for a pan level of 4 where the layer holds 1. The comparison has to
    // treat these as equal, or an unchanged source would cost a call each frame.
    EXPECT_EQ(wrapper.SetSpatialState(update), Result::Ok);
    EXPECT_TRUE(log.calls.empty()) << "nothing changed: nothing given";
    // A single setter that moves one value away makes the next frame give the state again.
    wrapper.SetPan(0.5f);
    // Cleared after SetPan, whose own call to the layer is not what is counted here.
    log.Clear();
    wrapper.SetSpatialState(update);
    EXPECT_EQ(log.Count("Channel::SetSpatialState"), 1);

    // A channel the layer no longer plays keeps nothing of the update; a refused one (a
    // frequency that is not finite) is given again the next frame.
    AudioChannel::SpatialUpdate moved = update;
    moved.position[0] = 8.0f;
    // The prepared answer serves one call only; the next SetSpatialState gets the layer's real
    // answer.
    log.answers = {{"Channel::SetSpatialState", Result::InvalidHandle}};
    EXPECT_EQ(wrapper.SetSpatialState(moved), Result::InvalidHandle);
    EXPECT_EQ(wrapper.position[0], 3.0f);
    // An infinite factor makes the frequency product infinite, which the layer refuses. The new
    // position travels in the same call, so it must not arrive either.
    moved.dopplerFactor = std::numeric_limits<float>::infinity();
    EXPECT_EQ(wrapper.SetSpatialState(moved), Result::InvalidParameter);
    EXPECT_EQ(wrapper.channel->Get3DAttributes(position, nullptr), Result::Ok);
    EXPECT_EQ(position[0], 3.0f) << "refused whole";
    moved.dopplerFactor = 1.0f;
    log.Clear();
    // The position of 8 was already part of the refused update. It reaches the layer now only if
    // the refusal did not count as delivered.
    EXPECT_EQ(wrapper.SetSpatialState(moved), Result::Ok);
    EXPECT_EQ(log.Count("Channel::SetSpatialState"), 1);
    EXPECT_EQ(wrapper.channel->Get3DAttributes(position, nullptr), Result::Ok);
    EXPECT_EQ(position[0], 8.0f);
}

TEST_F(AudioChannelTest, AWaitingWrapperKeepsTheSpatialStateForTheFixedOrder)
{
    AudioChannelHandle channel = Channel(Wav("spatial_waiting"), true);
    AudioChannel& wrapper = *channel.Get();
    AudioChannel::SpatialUpdate update;
    update.position[1] = 2.0f;
    update.panLevel = 0.25f;
    update.spread = 30.0f;
    update.pan = -0.5f;
    update.roomLevel = -600;
    update.sourceVolume = 0.5f;
    EXPECT_EQ(wrapper.SetSpatialState(update), Result::Ok);
    // The exact bits matter, since they choose what is handed over later. Any is set along with
    // the specific bits, and the source volume has none here.
    EXPECT_EQ(wrapper.pendingFirst, ChannelPending::Any | ChannelPending::Pan | ChannelPending::Reverb);
    EXPECT_EQ(wrapper.pendingSecond, ChannelPending::Position3D | ChannelPending::Velocity3D);
    EXPECT_EQ(wrapper.pendingThird, ChannelPending::PanLevel | ChannelPending::Spread);
    log.holdOpens = false;
    UpdateWhenOpened(clip.Entry());
    ASSERT_NE(wrapper.channel, nullptr);
    float position[3] = {}, level = 0.0f, volume = 0.0f;
    EXPECT_EQ(wrapper.channel->Get3DAttributes(position, nullptr), Result::Ok);
    EXPECT_EQ(wrapper.channel->Get3DPanLevel(&level), Result::Ok);
    EXPECT_EQ(wrapper.channel->GetVolume(&volume), Result::Ok);
    EXPECT_EQ(position[1], 2.0f);
    EXPECT_EQ(level, 0.25f);
    // The volume arrives without a pending bit because attaching gives the volume to the layer in
    // any case.
    EXPECT_EQ(volume, 0.5f);
}

TEST_F(AudioChannelTest, APositionTheLayerIsNotReadyForIsRetriedByEachUpdateUntilTaken)
{
    AudioChannelHandle channel = Channel(Wav("retry"), false);
    AudioChannel& wrapper = *channel.Get();
    // Two refusals are prepared: the direct call uses up the first and the first Update the
    // second. The second Update then gets the layer's real answer, which makes three calls in all.
    log.answers = {{"Channel::SetPosition", Result::NotReady}, {"Channel::SetPosition", Result::NotReady}};
    EXPECT_EQ(wrapper.SetPositionSamples(100), Result::NotReady);
    // The NotReady answer goes back to the caller, but the request is not lost: the bit stays set,
    // and this is what makes Update try again.
    EXPECT_NE(wrapper.pendingFirst & ChannelPending::PositionSamples, 0);
    Sounds().Update();
    EXPECT_NE(wrapper.pendingFirst & ChannelPending::PositionSamples, 0);
    Sounds().Update();
    EXPECT_EQ(wrapper.pendingFirst & ChannelPending::PositionSamples, 0);
    EXPECT_EQ(log.Count("Channel::SetPosition"), 3);
    uint32_t frames = 0;
    EXPECT_EQ(wrapper.channel->GetPosition(&frames, TimeUnit::Pcm), Result::Ok);
    EXPECT_EQ(frames, 100u);
    Sounds().Update();
    EXPECT_EQ(log.Count("Channel::SetPosition"), 3) << "taken: not asked again";
}

TEST_F(AudioChannelTest, TheEndOfTheLayerChannelDestroysTheWrapperAndEveryHandleReadsEmpty)
{
    // The sound is short enough to run out within the single Mix(2048) below.
    AudioChannelHandle channel = Channel(Wav("ends", 480, 48000), false);
    // A second handle to the same wrapper, to show that its destruction empties handles other than
    // the one used to work with it.
    AudioChannelHandle copy = channel;
    // The owner's pause is lifted first, so that mixing moves the sound on to its end.
    channel->SetOwnerPaused(false);
    Mix(2048);
    EXPECT_FALSE(channel.IsEmpty()) << "the end is told in the update, not while mixing";
    // The system's update delivers the end and destroys the wrapper, so a plain pointer or
    // reference to it taken earlier would dangle from here on. Handles can still be asked whether
    // they are empty.
    EXPECT_EQ(manager->GetSystem()->Update(), Result::Ok);
    EXPECT_TRUE(channel.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
    // The destroyed wrapper must also leave the manager's list, which Sounds().Update() would
    // otherwise still find it in.
    EXPECT_TRUE(Sounds().channelList.IsEmpty());
}

}  // namespace
