// The seeds of the render settings' fuzz target: an options byte and a stored settings object,
// made by the class's own write (in this machine's byte order, and swapped for the byte-swapped
// reads). The test reads each seed as the target does, repairs included, and checks what the
// read must give; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/render_settings_corpus) it
// also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_settings_fuzz_trees.h"
#include "math/color_space.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// One source object is changed in stages and written after each stage, so the bytes of a seed
// depend on where in the test they are taken: first the defaults, then out-of-range values, then
// the same values with flat ambient for the older versions. Each seed carries the results expected
// of it, and a final loop replays them all. The options byte alone steers a replay: its low six
// bits pick the read context, 0x40 picks the linear colour space and 0x80 is handed to the reader
// as its swap argument. Contexts from 3 up index the older trees, so those trees and the seeds
// must be made in the same order.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    int32_t bounces;  // what reflectionBounces reads as
    int32_t ambientMode;
};

// The options byte goes first and the object follows with no length or separator, so the object is
// simply the rest of the seed.
void WriteSeed(const Seed& seed)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
    file.put(char(seed.options));
    file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
}

class RenderSettingsFuzzSeedsTest : public RenderTest {
protected:
    void TearDown() override
    {
        // The replay loop leaves the active colour space at the last seed's choice; resetting it
        // keeps that from reaching other tests.
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
        RenderTest::TearDown();
    }

    static RenderSettings* Make()
    {
        RenderSettings* settings = Produce<RenderSettings>();
        settings->Reset();
        return settings;
    }
    static std::vector<uint8_t> Write(RenderSettings& settings)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, settings, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
};

TEST_F(RenderSettingsFuzzSeedsTest, SeedsReadBackInTheirContextsWithTheRepairs)
{
    RenderSettings* source = Make();
    FieldTree tree(LabelTempThread);
    // Built once from the defaults, this tree stays valid after the source's values change,
    // because it describes the layout and not the values.
    FieldTree::BuildForObject(*source, tree, 0);
    std::vector<Seed> seeds;
    const std::vector<uint8_t> defaults = Write(*source);
    const std::vector<uint8_t> swappedDefaults = StoredFormWalk::Swapped(tree, defaults);
    seeds.push_back({"default_native", 0, defaults, 1, RenderSettings::AmbientSkybox});
    seeds.push_back({"default_swapped", 1, swappedDefaults, 1, RenderSettings::AmbientSkybox});
    seeds.push_back({"default_by_name", 2, defaults, 1, RenderSettings::AmbientSkybox});
    // 0x82 is 0x80 | 2: a by-name read of swapped bytes.
    seeds.push_back({"default_by_name_swapped", 0x82, swappedDefaults, 1, RenderSettings::AmbientSkybox});

    // Out-of-range values the repairs bring back, with linear fog on.
    source->reflectionBounces = 200;
    // Traced through the repairs: 200 bounces become 5, resolution 1 rises to at least the
    // minimum, density 7 drops to at most 1, and a fog end equal to the start at 40 moves up by at
    // least the epsilon.
    source->defaultReflectionResolution = 1;
    source->fogEnabled = 1;
    source->fogMode = RenderSettings::FogLinear;
    source->linearFogStart = 40.0f;
    source->linearFogEnd = 40.0f;
    source->fogDensity = 7.0f;
    source->ambientMode = RenderSettings::AmbientThreeColor;
    source->ambientIntensity = 0.5f;
    source->reflectionIntensity = 0.25f;
    const std::vector<uint8_t> repaired = Write(*source);
    seeds.push_back({"bounces_200_native", 0, repaired, 5, RenderSettings::AmbientThreeColor});
    seeds.push_back({"bounces_200_swapped", 1, StoredFormWalk::Swapped(tree, repaired), 5,
                     RenderSettings::AmbientThreeColor});
    seeds.push_back({"bounces_200_by_name", 2, repaired, 5, RenderSettings::AmbientThreeColor});
    // The colour stored last takes 16 bytes, so losing 10 cuts into that colour alone. The bounces
    // and the ambient mode lie before the cut and are still expected in full.
    std::vector<uint8_t> truncated(repaired.begin(), repaired.end() - 10);
    seeds.push_back({"truncated_native", 0, truncated, 5, RenderSettings::AmbientThreeColor});

    // The older versions by name; version 1 always means flat ambient.
    source->ambientMode = RenderSettings::AmbientFlat;
    // Only the ambient mode changed since the previous write, so the bounces are still stored as
    // 200 and still read back as 5.
    const std::vector<uint8_t> older = Write(*source);
    std::vector<FieldTree> olderTrees;
    for (int32_t i = 0; i < RenderSettingsFuzzTrees::OlderCount; ++i) {
        olderTrees.emplace_back(LabelTempThread);
        const int32_t version = RenderSettingsFuzzTrees::OlderVersions[i];
        // The older tree is derived from the current one and paired with the same bytes for each
        // version.
        RenderSettingsFuzzTrees::MakeOlder(tree, version, olderTrees.back());
        // Version 5 is the one replayed in linear space, where its intensities are converted.
        const uint8_t linear = version == 5 ? 0x40 : 0;
        // The first older version gets context 3, the next 4 and so on; the loop below subtracts 3
        // again to find the tree.
        seeds.push_back({"older_version_" + std::to_string(version) + (linear != 0 ? "_linear" : ""),
                         uint8_t((3 + i) | linear), older, 5, RenderSettings::AmbientFlat});
    }

    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        // The colour space must be active before the read, since the conversion of older data
        // depends on it.
        ColorSpace::SetActive((seed.options & 0x40) != 0 ? ColorSpace::Linear : ColorSpace::Gamma);
        RenderSettings* read = Make();
        // Masking removes the two flag bits, so 0x82 gives context 2; the remainder keeps any
        // other value within the known contexts.
        const int32_t context = (seed.options & 0x3F) % RenderSettingsFuzzTrees::ContextCount;
        FieldTree& storedTree = context >= 3 ? olderTrees[size_t(context - 3)] : tree;
        const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                     : context == 1 ? FuzzReadContext::Swapped
                                                    : FuzzReadContext::Native;
        ReadObjectFromFuzzInput(*read, kind, &storedTree, (seed.options & 0x80) != 0, seed.bytes.data(),
                                seed.bytes.size());
        read->AfterRead();
        EXPECT_EQ(read->reflectionBounces, seed.bounces);
        EXPECT_EQ(read->ambientMode, seed.ambientMode);
        // These are bounds rather than exact values, so they hold for the default seeds and the
        // repaired ones alike.
        EXPECT_GE(read->defaultReflectionResolution, RenderSettings::MinimumReflectionResolution);
        EXPECT_LE(read->fogDensity, 1.0f);
        EXPECT_GE(read->linearFogEnd, read->linearFogStart + RenderSettings::FogEndEpsilon);
    }
}

}  // namespace
