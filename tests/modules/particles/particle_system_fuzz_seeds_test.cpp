// The seeds of the particle system's fuzz target: an options byte and a stored component,
// made by the component's own write (in this machine's byte order, and swapped for the
// byte-swapped read). The test reads each seed as the target does and checks a value; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/particle_system_corpus) it also writes them.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "serialize/field_tree.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    int32_t keys;  // keys of the start delay's max curve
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

TEST_F(ParticleSystemTest, FuzzSeedsReadBackInTheirContexts)
{
    std::vector<Seed> seeds;
    ParticleSystem* source = MakeSystem("seed");
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    const std::vector<uint8_t> defaults = Write(*source);
    seeds.push_back({"default_native", 0, defaults, 2});
    seeds.push_back({"default_swapped", 1, StoredFormWalk::Swapped(tree, defaults), 2});
    seeds.push_back({"default_by_name", 2, defaults, 2});
    for (int32_t keys : {1, 3, 9}) {
        MinMaxCurve& delay = source->GetMain().startDelay;
        delay.maxCurve.keys.Resize(0);
        for (int32_t k = 0; k < keys; ++k)
            delay.maxCurve.keys.PushBack(Keyframe(keys == 1 ? 0.0f : float(k) / float(keys - 1), 0.5f + float(k)));
        delay.mode = MinMaxCurve::TwoCurves;
        delay.SetScalar(2.0f);
        source->force->enabled = 1;
        seeds.push_back({"curve_keys_" + std::to_string(keys), 0, Write(*source), keys});
    }
    for (const Seed& seed : seeds) {
        WriteSeed(seed);
        ParticleSystem* read = MakeSystem("read");
        if (seed.options == 2) {
            DynamicArray<uint8_t> stored(LabelTempThread);
            ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(seed.bytes.size()), LabelTempThread));
            std::copy(seed.bytes.begin(), seed.bytes.end(), stored.begin());
            ByteArrayReadProvider provider(stored);
            ReadObjectByName(*read, tree, provider, 0, uint32_t(seed.bytes.size()), 0);
        } else {
            ASSERT_TRUE(ReadStream(*read, seed.bytes, seed.options == 1)) << seed.name;
        }
        MinMaxCurve& delay = read->GetMain().startDelay;
        EXPECT_EQ(int32_t(delay.maxCurve.keys.Size()), seed.keys)
            << seed.name;
        EXPECT_EQ(delay.isOptimized, delay.RebuildOptimized()) << seed.name;
    }
}

}  // namespace
