// The seeds of the animation clip fuzz target (fuzz/animation_clip_fuzz.cpp): a compressed
// clip in each context, version-4 and version-5 trees, a blob of runtime size 0, a huge runtime
// size, a looping clip of length 0 and a read that leaves out optional data. The test checks
// that every seed's data reads back whole in its context; with ENGINE_WRITE_FUZZ_SEEDS set to
// a folder (fuzz/animation_clip_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// Turns clips into named byte strings, each paired with an option byte that says how the bytes are
// to be read. FillClip gives the source clips the same contents, and MakeSeeds derives variants
// from them by changing the context, the write flags, the blob's times or a single stored word.
// The test decodes the option byte, reads each seed into a new clip and then writes the files if
// asked to. The option bits belong to the fuzz target as well, so both sides have to change
// together.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> data;
};

// Options of the target: context (0 native, 1 swapped, 2 by name), tree version choice << 2,
// 0x40 leave out optional data, 0x80 by-name data in the other byte order.
constexpr uint8_t Native = 0;
constexpr uint8_t Swapped = 1;
constexpr uint8_t ByName = 2;
// The version choice sits above the two context bits. ByName | Version5 is 2 | 4 = 6, and masking
// with 3 gives back the context 2.
constexpr uint8_t Version5 = 1 << 2;
constexpr uint8_t Version4 = 2 << 2;
constexpr uint8_t LeaveOut = 0x40;
constexpr uint8_t BigEndian = 0x80;

class AnimationClipFuzzSeedsTest : public ClipTest {
protected:
    void FillClip(AnimationClip& clip)
    {
        clip.SetName("seed");
        clip.sampleRate = 30.0f;
        QuaternionCurveRecord rotation;
        rotation.path = "Hips";
        KeyframeQuaternion keys[2];
        keys[0].value = Quaternionf(0, 0, 0, 1);
        keys[1].time = 1.0f;
        keys[1].value = Quaternionf(0, 1, 0, 0);
        rotation.curve.Assign(keys, keys + 2);
        clip.rotationCurves.push_back(rotation);
        FloatCurveRecord root;
        root.classId = 95;
        // An old attribute name of class 95, which a read by name of version-4 data renames. It
        // gives the version-4 seed something to convert.
        root.attribute = "RootPos.x";
        root.curve.AddKey(Keyframe(0.5f, 1.0f, 0.0f, 0.0f));
        clip.floatCurves.push_back(root);
        ObjectRefCurveRecord sprite;
        sprite.classId = 212;
        sprite.curve.PushBack(ObjectRefKey{0.25f, ObjectRef{0}});
        clip.objectRefCurves.push_back(sprite);
        for (const float time : {0.0f, 0.5f, 2.0f}) {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnStep";
            clip.events.push_back(event);
        }
        clip.bindings.curveBindings.PushBack(CurveBindingRecord{1, 20, ObjectRef{0}, 95, 8, 0});
    }

    std::vector<Seed> MakeSeeds()
    {
        std::vector<Seed> seeds;
        AnimationClip* clip = MakeClip();
        FillClip(*clip);
        clip->compressed = 1;
        // Besides making the blob count as present, 2048 is the value the search below looks for
        // in the bytes, so the two have to stay equal.
        clip->runtimeSize = 2048;
        const std::vector<uint8_t> compressed = Write(*clip);
        StoredForm stored;
        StoreObject(stored, *clip);
        // Reversing the bytes needs the width of each stored value, since strings and single bytes
        // must stay as they are. The field tree of the same clip supplies it.
        const std::vector<uint8_t> foreign = StoredFormWalk::Swapped(stored.tree, compressed);
        seeds.push_back({"compressed_native", Native, compressed});
        seeds.push_back({"compressed_swapped", Swapped, foreign});
        seeds.push_back({"compressed_by_name", ByName, compressed});
        seeds.push_back({"compressed_by_name_big", ByName | BigEndian, foreign});
        seeds.push_back({"compressed_left_out", Native | LeaveOut, Write(*clip, ClipConstants::LeaveOutOptionalData)});

        // Neither the compressed flag nor the runtime size is set on this clip, so the same bytes
        // also serve as the seed with runtime size 0.
        AnimationClip* plain = MakeClip();
        FillClip(*plain);
        const std::vector<uint8_t> uncompressed = Write(*plain);
        seeds.push_back({"version5_tree", ByName | Version5, uncompressed});
        seeds.push_back({"version4_tree", ByName | Version4, uncompressed});
        seeds.push_back({"runtime_size_0", Native, uncompressed});

        std::vector<uint8_t> huge = compressed;
        size_t at = 0;
        // Goes in steps of 4 and takes the first word equal to 2048 as the runtime size. This
        // works as long as that field is stored at a multiple of 4 and nothing before it holds the
        // same word.
        while (at + 4 <= huge.size()) {
            uint32_t word = 0;
            std::memcpy(&word, huge.data() + at, 4);
            if (word == 2048u)
                break;
            at += 4;
        }
        EXPECT_LT(at, huge.size());
        const uint32_t hugeSize = 0xFFFFFFF0u;
        std::memcpy(huge.data() + at, &hugeSize, 4);
        seeds.push_back({"huge_runtime_size", Native, huge});

        AnimationClip* looping = MakeClip();
        FillClip(*looping);
        looping->runtimeSize = 1024;
        // The first write makes the blob. Its times and loop flag can be set only after that, and
        // the write below stores them.
        Write(*looping);
        looping->runtime->startTime = 0.0f;
        looping->runtime->stopTime = 0.0f;
        looping->runtime->runtimeFlags[1] = 1;
        seeds.push_back({"looping_length_0", Native, Write(*looping)});
        return seeds;
    }
};

}  // namespace

TEST_F(AnimationClipFuzzSeedsTest, EverySeedReadsBackWhole)
{
    const std::vector<Seed> seeds = MakeSeeds();
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const uint8_t context = seed.options & 3u;
        const uint32_t flags = (seed.options & LeaveOut) != 0 ? ClipConstants::LeaveOutOptionalData : 0u;
        AnimationClip* clip = MakeClip();
        if (context == ByName) {
            // This clip is here only for its field tree. Its bytes are replaced by the seed's, and
            // the stored size is set to match them.
            AnimationClip* fresh = MakeClip();
            StoredForm stored;
            StoreObject(stored, *fresh, flags);
            stored.size = uint32_t(seed.data.size());
            ASSERT_TRUE(stored.bytes.ResizeZeroFilled(stored.size + StoredForm::TrailingBytes, LabelTempThread));
            std::copy(seed.data.begin(), seed.data.end(), stored.bytes.begin());
            BoundByName reader(stored, (seed.options & BigEndian) != 0 ? FlagBits(TransferFlags::SwapStoredData) : 0);
            clip->TransferByName(reader.transfer);
            EXPECT_EQ(reader.transfer.OpenFieldCount(), 0u);
        } else {
            Read(*clip, seed.data, context == Swapped, flags);
        }
        // The events are the last field of a stored clip. Finding all three shows that the read
        // did not fall out of step in the curves, the blob or the bindings before them.
        EXPECT_EQ(clip->events.size(), 3u);
    }

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
        // The option byte comes first and the clip's bytes follow directly, with no length in
        // between.
        file.put(char(seed.options));
        file.write(reinterpret_cast<const char*>(seed.data.data()), std::streamsize(seed.data.size()));
        ASSERT_TRUE(file.good()) << seed.name;
    }
}
