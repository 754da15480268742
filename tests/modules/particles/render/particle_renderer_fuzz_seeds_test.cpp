// The seeds of the particle renderer's fuzz target: an options byte and a stored renderer made
// by the renderer's own write (in this machine's byte order, and swapped for the byte-swapped
// read). The test reads each seed as the target does and checks a value; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/particle_renderer_corpus) it also writes them.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "serialize/field_tree.h"
#include "tests/modules/particles/render/particle_render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    uint16_t renderMode;
    uint8_t customStreams;
};

void WriteSeed(const Seed& seed)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
    file.put(char(seed.options));
    file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
}

TEST_F(ParticleRendererTest, FuzzSeedsReadBackInTheirContexts)
{
    ParticleSystem* system = nullptr;
    ParticleRenderer* source = MakeRenderer(system, "seed");
    source->settings.sortMode = ParticleRenderSettings::ByDepth;
    source->settings.pivot = Vector3f(0.25f, 0.0f, 0.0f);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    std::vector<Seed> seeds;
    const std::vector<uint8_t> billboards = Write(*source);
    seeds.push_back({"billboard_native", 0, billboards, ParticleRenderSettings::Billboard, 0});
    seeds.push_back({"billboard_swapped", 1, StoredFormWalk::Swapped(tree, billboards), ParticleRenderSettings::Billboard, 0});
    // A version-1 tree whose mask is not the default: the read turns the custom streams on.
    source->settings.vertexStreamMask = 0x3f;
    seeds.push_back({"version1_by_name", 3, Write(*source), ParticleRenderSettings::Billboard, 1});
    source->settings.vertexStreamMask = 27;
    source->settings.renderMode = ParticleRenderSettings::Meshes;
    source->settings.sortMode = ParticleRenderSettings::Unsorted;
    seeds.push_back({"meshes_native", 0, Write(*source), ParticleRenderSettings::Meshes, 0});

    FieldTree versionOne = tree;
    versionOne.Root().Node().version = 1;
    for (const Seed& seed : seeds) {
        WriteSeed(seed);
        ParticleSystem* other = nullptr;
        ParticleRenderer* read = MakeRenderer(other, "read");
        const int32_t context = seed.options % 4;
        const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                     : context == 1 ? FuzzReadContext::Swapped
                                                    : FuzzReadContext::Native;
        ReadObjectFromFuzzInput(*read, kind, context == 3 ? &versionOne : &tree, false, seed.bytes.data(),
                                seed.bytes.size());
        EXPECT_EQ(read->settings.renderMode, seed.renderMode) << seed.name;
        EXPECT_EQ(read->settings.useCustomVertexStreams, seed.customStreams) << seed.name;
    }
}

}  // namespace
