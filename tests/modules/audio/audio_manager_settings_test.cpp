// The audio manager's stored settings: the clamps, the defaults and the stored form.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "serialize/field_meta_flags.h"
#include "serialize/field_tree.h"
#include "tests/modules/audio/audio_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

class AudioManagerSettingsTest : public AudioManagerFixture {};

TEST_F(AudioManagerSettingsTest, CheckConsistencyClampsEveryNumberIntoItsRange)
{
    // A row holds eight inputs followed by the eight values expected for them, in the same member
    // order. The rows pin these limits: volume 0 to 1, rolloff and doppler 0 to 10, speaker mode 1
    // to 7, sample rate 0 to 96000, buffer size 0 to 8192, virtual voices 1 to 4095 and real
    // voices 1 to 255.
    struct Case {
        const char* name;
        float volume, rolloff, doppler;
        int32_t speakerMode, sampleRate, dspBufferSize, virtualVoices, realVoices;
        float wantVolume, wantRolloff, wantDoppler;
        int32_t wantSpeakerMode, wantSampleRate, wantDspBufferSize, wantVirtualVoices, wantRealVoices;
    };
    // The third row still crosses one limit: 256 real voices come back as 255. In the last row the
    // three floats are NaN, for which both a "less than" and a "greater than" test are false, so a
    // plain clamp could let it through. The expected result is 1.0, neither end of the rolloff and
    // doppler range.
    const Case cases[] = {
        {"too high", 2.0f, 50.0f, 11.0f, 9, 200000, 10000, 5000, 300, 1.0f, 10.0f, 10.0f, 7, 96000, 8192, 4095, 255},
        {"too low", -1.0f, -1.0f, -1.0f, 0, -5, -1, 0, 0, 0.0f, 0.0f, 0.0f, 1, 0, 0, 1, 1},
        {"in range", 0.5f, 2.0f, 3.0f, 5, 44100, 1024, 100, 256, 0.5f, 2.0f, 3.0f, 5, 44100, 1024, 100, 255},
        {"not a number", NAN, NAN, NAN, 2, 0, 0, 512, 32, 1.0f, 1.0f, 1.0f, 2, 0, 0, 512, 32},
    };
    // One manager serves all the rows. That works because each pass writes all eight numbers
    // before the check, so nothing clamped in an earlier row carries over.
    AudioManager& audio = Make();
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        audio.volume = entry.volume;
        audio.rolloffScale = entry.rolloff;
        audio.dopplerFactor = entry.doppler;
        audio.speakerMode = entry.speakerMode;
        audio.sampleRate = entry.sampleRate;
        audio.dspBufferSize = entry.dspBufferSize;
        audio.virtualVoiceCount = entry.virtualVoices;
        audio.realVoiceCount = entry.realVoices;
        audio.CheckConsistency();
        // Exact float comparison is enough here, since a value either passes through unchanged or
        // becomes a limit or the NaN replacement. A NaN left in place would fail too, because it
        // equals nothing.
        EXPECT_EQ(audio.volume, entry.wantVolume);
        EXPECT_EQ(audio.rolloffScale, entry.wantRolloff);
        EXPECT_EQ(audio.dopplerFactor, entry.wantDoppler);
        EXPECT_EQ(audio.speakerMode, entry.wantSpeakerMode);
        EXPECT_EQ(audio.sampleRate, entry.wantSampleRate);
        EXPECT_EQ(audio.dspBufferSize, entry.wantDspBufferSize);
        EXPECT_EQ(audio.virtualVoiceCount, entry.wantVirtualVoices);
        EXPECT_EQ(audio.realVoiceCount, entry.wantRealVoices);
    }
}

TEST_F(AudioManagerSettingsTest, ResetGivesTheDefaults)
{
    AudioManager& audio = Make();
    // Seven of the eleven settings are moved off their defaults first, including both flags, so
    // the checks below show that Reset writes them. The rolloff, doppler, sample rate and buffer
    // size are not changed here, so for them only the final value is checked.
    audio.volume = 0.1f;
    audio.speakerMode = 5;
    audio.virtualVoiceCount = 3;
    audio.realVoiceCount = 4;
    audio.spatializerPluginName = "Spatial";
    audio.disableAudio = 1;
    audio.deactivateVirtualEffects = 0;
    audio.Reset();
    EXPECT_EQ(audio.volume, AudioManager::UnitLevel);
    EXPECT_EQ(audio.rolloffScale, AudioManager::UnitLevel);
    EXPECT_EQ(audio.dopplerFactor, AudioManager::UnitLevel);
    EXPECT_EQ(audio.speakerMode, 2);
    EXPECT_EQ(audio.sampleRate, 0);
    EXPECT_EQ(audio.dspBufferSize, 0);
    EXPECT_EQ(audio.virtualVoiceCount, 512);
    EXPECT_EQ(audio.realVoiceCount, 32);
    EXPECT_STREQ(audio.spatializerPluginName.c_str(), "");
    EXPECT_EQ(audio.disableAudio, 0);
    EXPECT_EQ(audio.deactivateVirtualEffects, 1);
}

// The stream form of the settings, laid out by hand in the machine's byte order.
std::vector<uint8_t> StreamOf(const AudioManager& audio)
{
    std::vector<uint8_t> bytes;
    // Appends four bytes with the lowest first: 44100 is 0xAC44 and goes out as 44 AC 00 00.
    auto word = [&bytes](uint32_t value) {
        for (int32_t shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    };
    // The floats are stored as their bit patterns, not converted to integers: 0.75f is 0x3F400000
    // and goes out as 00 00 40 3F.
    word(std::bit_cast<uint32_t>(audio.volume));
    word(std::bit_cast<uint32_t>(audio.rolloffScale));
    word(std::bit_cast<uint32_t>(audio.dopplerFactor));
    for (int32_t value : {audio.speakerMode, audio.sampleRate, audio.dspBufferSize, audio.virtualVoiceCount,
                          audio.realVoiceCount})
        word(uint32_t(value));
    // The string is a byte count, then the characters without a terminator, then zeros up to a
    // multiple of four. With "Spatial" the numbers take 32 bytes, the count 4 and the characters
    // 7, which makes 43, so one zero follows. An empty name ends at 36 and needs none.
    const std::string name = audio.spatializerPluginName.c_str();
    word(uint32_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    // The flags take one byte each with no gap between them, and padding comes only after the
    // second. In the "Spatial" example they end at 46 and two zeros bring the stream to 48 bytes.
    bytes.push_back(audio.disableAudio);
    bytes.push_back(audio.deactivateVirtualEffects);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

TEST_F(AudioManagerSettingsTest, TheStoredFormIsTheTwelveStepsWithTheirFlags)
{
    AudioManager& audio = Make();
    audio.volume = 0.75f;
    audio.speakerMode = 5;
    audio.sampleRate = 44100;
    audio.spatializerPluginName = "Spatial";
    audio.disableAudio = 1;

    BoundWriter writer;
    audio.TransferWrite(writer.transfer);
    const std::vector<uint8_t> written = writer.Complete();
    EXPECT_EQ(written, StreamOf(audio));

    // This second manager is produced directly and not through Make, so the test has to destroy it
    // itself. Reset gives it known values before the read, which differ from the source in volume,
    // speaker mode, rate, name and the disable flag.
    AudioManager* copy = static_cast<AudioManager*>(
        ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    copy->Reset();
    BoundReader reader(written);
    copy->TransferRead(reader.transfer);
    // The reader has to stop exactly at the end, which shows that the closing padding is consumed
    // as well. Laying the copy out again then compares all eleven settings in one step.
    EXPECT_EQ(reader.End(), written.size());
    EXPECT_EQ(StreamOf(*copy), written);
    NativeObject::Destroy(copy);

    StoredForm stored;
    StoreObject(stored, audio);
    const FieldTree& tree = stored.tree;
    struct Node {
        const char* type;
        uint32_t meta;
    };
    // One entry for each stored field, in stream order: three floats, five integers, the string
    // and two bools. A field added to the manager needs an entry here and a matching step in
    // StreamOf.
    const Node expected[] = {{"float", 4}, {"float", 4}, {"float", 4}, {"int32", 4}, {"int32", 4}, {"int32", 4},
                             {"int32", 4}, {"int32", 4}, {"string", MetaBits(FieldMetaFlags::AlignsInside)}, {"bool", 1}, {"bool", 1}};
    uint32_t found = 0;
    // Only nodes at depth 1 are compared, as these are the manager's direct fields. Nodes at
    // another depth are passed over without advancing the expected entry.
    for (uint32_t index = 1; index < tree.nodes.Size(); ++index) {
        const FieldTreeNode& node = tree.nodes[index];
        if (node.depth != 1)
            continue;
        // Stops the test before a surplus field could index past the expected array. Too few
        // fields are caught by the count after the loop.
        ASSERT_LT(found, std::size(expected));
        EXPECT_STREQ(tree.ResolveName(node.typeName), expected[found].type) << tree.ResolveName(node.fieldName);
        // Without the align-after flag, which the string and the last bool carry.
        EXPECT_EQ(node.metaFlags & ~MetaBits(FieldMetaFlags::AlignAfter), expected[found].meta) << tree.ResolveName(node.fieldName);
        ++found;
    }
    EXPECT_EQ(found, std::size(expected));
}

// The settings of older data: the eight numbers and the plugin name, without the two flags.
struct OlderAudioSettings {
    // The integers all differ from what Reset gives (2, 0, 0, 512 and 32), so a value that was
    // read cannot be mistaken for a default that was left in place.
    float volume = 0.5f, rolloffScale = 2.0f, dopplerFactor = 3.0f;
    int32_t speakerMode = 5, sampleRate = 22050, dspBufferSize = 512, virtualVoiceCount = 64, realVoiceCount = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The names matter more than the order here, because the read under test finds its fields
        // by name.
        visitor.Float("volume", volume);
        visitor.Float("rolloffScale", rolloffScale);
        visitor.Float("dopplerFactor", dopplerFactor);
        visitor.Int32("speakerMode", speakerMode);
        visitor.Int32("sampleRate", sampleRate);
        visitor.Int32("dspBufferSize", dspBufferSize);
        visitor.Int32("virtualVoiceCount", virtualVoiceCount);
        visitor.Int32("realVoiceCount", realVoiceCount);
    }
};

TEST_F(AudioManagerSettingsTest, AReadByNameKeepsTheDefaultsOfMissingFields)
{
    OlderAudioSettings older;
    StoredForm stored;
    StoreListedRecord(stored, older, "AudioManager");
    AudioManager& audio = Make();
    // Neither the default nor a value from the record, so the check below tells a name left alone
    // from one that was reset or overwritten.
    audio.spatializerPluginName = "kept";
    BoundByName reader(stored);
    audio.TransferByName(reader.transfer);
    EXPECT_EQ(audio.volume, 0.5f);
    EXPECT_EQ(audio.dopplerFactor, 3.0f);
    EXPECT_EQ(audio.speakerMode, 5);
    EXPECT_EQ(audio.realVoiceCount, 16);
    EXPECT_STREQ(audio.spatializerPluginName.c_str(), "kept");
    // The record has no flags, so these must still be the defaults that the manager had before the
    // read: audio enabled and virtual effects deactivated.
    EXPECT_EQ(audio.disableAudio, 0);
    EXPECT_EQ(audio.deactivateVirtualEffects, 1);
}

}  // namespace
