// The seeds of the realtime lighting files' fuzz target: an options byte and a data file of the
// kind the GI fixture writes. The test reads each seed as the target does and checks that it
// reads; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/realtime_lighting_files_corpus) it
// also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "render/lighting/realtime/gi_data_file_readers.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"

namespace {

using namespace gi_fixture;

// Keeps one named input for each of the eight readers and runs it through the reader that its
// options byte selects. The low three bits of that byte choose the reader and the upper five go on
// to the typed record reader. A written seed file is that options byte followed by the data, so
// the byte and the data have to be changed together.
struct Seed {
    std::string name;
    uint8_t options;
    Bytes bytes;
};

std::vector<Seed> Seeds()
{
    const Hash128 id = HashOf(0x0F, 1);
    return {
        {"layout", 0x00, FullRecord(GIRecordType::SystemLayout)},
        {"system_record", 0xF9, FullRecord(GIRecordType::SystemRecord)},
        {"descriptor", 0x02 | (0x04 << 3), FullRecord(GIRecordType::SystemDescriptor, DescriptorHeader(id, 4, 2))},
        {"probe_set", 0xFB, FullRecord(GIRecordType::ProbeSetRecord, ProbeSetHeader(id, 3))},
        {"blob", 0x04, Blob({1, 2, 3})},
        {"grid", 0x05, Grid(2, 1, {0.5f, 1.5f})},
        {"probe_records", 0x06, ProbeRecords(3, 3)},
        {"image", 0x07, Image(4, 2, 0x80)},
    };
}

bool ReadsAsTheTargetDoes(const Seed& seed)
{
    MemoryStream stream(seed.bytes);
    // The position in this array is the reader number, so the order has to match the low bits used
    // in Seeds.
    const GIRecordType types[4] = {GIRecordType::SystemLayout, GIRecordType::SystemRecord,
                                   GIRecordType::SystemDescriptor, GIRecordType::ProbeSetRecord};
    // For the descriptor seed 0x02 | (0x04 << 3) is 0x22: the low bits give reader 2 and the shift
    // below gives 4.
    const uint32_t reader = seed.options & 7u;
    bool read = false;
    if (reader < 4) {
        void* record = ReadGITypedRecord(stream, types[reader], uint32_t(seed.options) >> 3);
        read = record != nullptr;
        GIDestroyRecord(types[reader], record);
    } else if (reader == 4) {
        void* block = ReadGIBlob(stream);
        read = block != nullptr;
        FreeGIBlob(block);
    } else if (reader == 5) {
        // This reader fills a grid that already exists and reports by its result, so an empty one
        // is made first and destroyed whether or not the read worked.
        GIFloatGrid* grid = GIFloatGrid::Create(0, 0);
        read = GIFloatGrid::Read(*grid, stream);
        GIFloatGrid::Destroy(grid);
    } else if (reader == 6) {
        ProbeRecordArray* array = ReadProbeRecordFile(stream);
        read = array != nullptr;
        DestroyProbeRecordArray(array);
    } else {
        GIImage* image = GIReadImage(stream);
        read = image != nullptr;
        GIDestroyImage(image);
    }
    return read;
}

TEST(RealtimeLightingFilesFuzzSeedsTest, EverySeedReadsAndIsWrittenWhenAsked)
{
    // Without the variable the pointer is null and the loop only checks that the seeds read.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : Seeds()) {
        EXPECT_TRUE(ReadsAsTheTargetDoes(seed)) << seed.name;
        if (folder == nullptr)
            continue;
        // The stream does not create the folder, so it must exist. Binary mode keeps bytes that
        // equal a line feed from being rewritten on platforms that translate them.
        std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
        out.put(char(seed.options));
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    }
}

}  // namespace
