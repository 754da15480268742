// The seeds of the clip sampling fuzz target (fuzz/clip_sampling_fuzz.cpp): clips with only
// streamed, only dense or only constant curves and with all three, the looping humanoid clip
// in both byte orders and by name, and a stream without its terminating frame. The test reads every seed back in its context and
// checks what the clip data check says; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/clip_sampling_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "tests/modules/animation/runtime/clip_data_fixture.h"
#include "tests/modules/animation/runtime/humanoid_clip_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

class ClipSamplingFuzzSeedsTest : public RecordTransferTest {};

// BigEndian is added to ByName instead of standing alone: 2 + 3 gives 5, which ReadSeed takes
// apart again as 5 % 3 == 2 for a read by name and 5 >= 3 for swapped bytes.
constexpr uint8_t Native = 0, Swapped = 1, ByName = 2, BigEndian = 3;
constexpr uint8_t Humanoid = 1, Mirror = 2, AccumulateCycles = 4;

// The context picks the way ReadSeed reads the bytes, while the flags are only passed on to the
// corpus file. The accepted member is the answer ClipData::Validate has to give, not whether the
// bytes can be read.
struct Seed {
    std::string name;
    uint8_t context;
    uint8_t flags;
    std::vector<uint8_t> data;
    bool accepted;
};

// Empty words leave the streamed part out. With all three parts the clip has 2 streamed, 3 dense
// and 2 constant curves, 7 in all. The clip and its parts live in the arena, so the arena has to
// outlive them.
ClipRuntimeDefinition* NewClip(BlobArena& arena, const std::vector<uint32_t>& words, uint32_t streamed, bool dense,
                               bool constants)
{
    auto* clip = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    ClipData* data = ClipDataFixture::NewClipData(arena);
    if (!words.empty())
        ClipDataFixture::SetStreamed(*data, arena, words, streamed);
    if (dense)
        ClipDataFixture::SetDense(*data, arena, {{0.0f, 1.0f, 2.0f}, {1.0f, 2.0f, 3.0f}}, 10.0f, 0.0f);
    if (constants)
        ClipDataFixture::SetConstants(*data, arena, {5.0f, 6.0f});
    clip->clipData.Set(data);
    return clip;
}

std::vector<Seed> MakeSeeds(BlobArena& arena)
{
    using Key = ClipDataFixture::CubicKey;
    const ClipDataFixture::StreamedCurves curves = {{Key{0.0f, 0, 0, 1.0f, 0}, Key{0.5f, 1.0f, 0, 0, 0.5f}},
                                                    {Key{0.25f, 0, 2.0f, 0, -1.0f}}};
    const std::vector<uint32_t> words = ClipDataFixture::StreamWords(curves);
    std::vector<Seed> seeds;
    // The record is written at once, so a clip has to be complete when it is passed in; a later
    // change would not reach the seed. The tree and the bytes come from the same clip because
    // BigEndian() works on the pair.
    const auto add = [&](const std::string& name, uint8_t context, uint8_t flags, ClipRuntimeDefinition& clip,
                         bool accepted) {
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(clip, stored.tree);
        stored.bytes = BlobTest::Write(clip, &arena);
        const bool swapped = context == Swapped || context == ByName + BigEndian;
        seeds.push_back({name, context, flags, swapped ? stored.BigEndian() : stored.bytes, accepted});
    };
    add("streamed", Native, 0, *NewClip(arena, words, 2, false, false), true);
    add("dense", Native, 0, *NewClip(arena, {}, 0, true, false), true);
    add("constant", Native, 0, *NewClip(arena, {}, 0, false, true), true);
    ClipRuntimeDefinition* all = NewClip(arena, words, 2, true, true);
    all->runtimeFlags[1] = 1;
    add("all_three", Native, AccumulateCycles, *all, true);
    // One clip is stored four times, so these seeds differ in encoding and flags but not in
    // content.
    ClipRuntimeDefinition* humanoid = HumanoidClipFixture::Build(arena);
    add("humanoid_loop_native", Native, Humanoid, *humanoid, true);
    add("humanoid_loop_swapped", Swapped, Humanoid | Mirror, *humanoid, true);
    add("humanoid_loop_by_name", ByName, Humanoid, *humanoid, true);
    add("humanoid_loop_by_name_big", ByName + BigEndian, Humanoid | Mirror, *humanoid, true);
    // This seed still has to read back without failure; it is the clip data check that refuses it.
    add("stream_without_terminating_frame", Native, 0,
        *NewClip(arena, ClipDataFixture::StreamWords(curves, false), 2, false, false), false);
    return seeds;
}

ClipRuntimeDefinition* ReadSeed(const Seed& seed, BlobArena& arena)
{
    auto* clip = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    bool failed = false;
    if (seed.context % 3 == ByName) {
        // A seed keeps its bytes but not its tree, so the tree that a read by name needs is built
        // again, here from an empty clip.
        auto* scratch = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
        RecordTransfers::Stored stored;
        RecordTransfers::BuildTree(*scratch, stored.tree);
        failed = BlobTest::ReadByName(*clip, stored.tree, seed.data, &arena, seed.context >= BigEndian);
    } else {
        failed = BlobTest::Read(*clip, seed.data, seed.context == Swapped, &arena);
    }
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // recorded and the clip is returned all the same.
    EXPECT_FALSE(failed) << seed.name;
    return clip;
}

TEST_F(ClipSamplingFuzzSeedsTest, EverySeedReadsBackAndMeetsTheClipDataCheck)
{
    BlobArena arena;
    const std::vector<Seed> seeds = MakeSeeds(arena);
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        ReportCapture capture;
        const ClipRuntimeDefinition* clip = ReadSeed(seed, arena);
        // The next check dereferences the pointer, so a null one has to end the test here.
        ASSERT_FALSE(clip->clipData.IsNull());
        EXPECT_EQ(ClipData::Validate(*clip->clipData, "seed"), seed.accepted);
        // rfind with position 0 tests for a prefix: "humanoid_loop_native" gives 0, "streamed"
        // gives npos.
        if (seed.name.rfind("humanoid", 0) == 0) {
            EXPECT_EQ(ClipData::CurveCount(*clip), HumanoidClipFixture::CurveCount);
        }
    }

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        // The folder has to exist, since a stream does not create it. A file of the same name is
        // replaced.
        std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
        // The context, the flags, previous and current normalised time (across one loop
        // boundary), speed 1 and cycle offset 0, the stored record.
        const float playback[4] = {0.9f, 1.2f, 1.0f, 0.0f};
        // The record starts at byte 18, after two single bytes and four floats. The floats stay in
        // the machine's own byte order, in the swapped seeds too.
        file.put(char(seed.context));
        file.put(char(seed.flags));
        file.write(reinterpret_cast<const char*>(playback), sizeof(playback));
        file.write(reinterpret_cast<const char*>(seed.data.data()), std::streamsize(seed.data.size()));
    }
}

}  // namespace
