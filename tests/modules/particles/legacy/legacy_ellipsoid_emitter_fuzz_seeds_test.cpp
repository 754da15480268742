// The seeds of the legacy ellipsoid emitter's fuzz target: an options byte and a stored emitter
// made by the emitter's own write, in this machine's byte order and swapped, for the native
// and the byte-swapped stream reads and for the read by name in either byte order. The test
// reads each seed as the target does and checks a value; with ENGINE_WRITE_FUZZ_SEEDS set to a
// folder (fuzz/legacy_ellipsoid_emitter_corpus) it also writes them.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "serialize/field_tree.h"
#include "tests/modules/particles/legacy/legacy_emitter_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    float minEmitterRange;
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

TEST_F(LegacyEmitterTest, FuzzSeedsReadBackInTheirContexts)
{
    LegacyEllipsoidEmitter* source = MakeEmitter();
    source->ellipsoid = Vector3f(2.0f, 0.5f, 3.0f);
    source->tangentVelocity = Vector3f(1.0f, 0.5f, -1.0f);
    source->randomVelocity = Vector3f(0.25f, 0.25f, 0.25f);
    source->randomRotation = 1;
    source->randomAngularVelocity = 30.0f;
    source->minSize = 0.2f;
    source->maxSize = 0.8f;
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    std::vector<Seed> seeds;
    source->minEmitterRange = 0.0f;
    const std::vector<uint8_t> filled = Write(*source);
    seeds.push_back({"filled_native", 0, filled, 0.0f});
    seeds.push_back({"filled_swapped", 1, StoredFormWalk::Swapped(tree, filled), 0.0f});
    source->minEmitterRange = 1.0f;
    const std::vector<uint8_t> surface = Write(*source);
    seeds.push_back({"surface_by_name", 2, surface, 1.0f});
    seeds.push_back({"surface_by_name_swapped", 0x82, StoredFormWalk::Swapped(tree, surface), 1.0f});

    for (const Seed& seed : seeds) {
        WriteSeed(seed);
        LegacyEllipsoidEmitter* read = MakeEmitter();
        read->minEmitterRange = 0.5f;
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &tree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        EXPECT_EQ(read->minEmitterRange, seed.minEmitterRange) << seed.name;
        EXPECT_EQ(read->ellipsoid, Vector3f(2.0f, 0.5f, 3.0f)) << seed.name;
        EXPECT_EQ(read->maxSize, 0.8f) << seed.name;
    }
}

}  // namespace
