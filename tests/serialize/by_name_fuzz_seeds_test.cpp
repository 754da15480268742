// The seeds of the field-tree fuzz target's by-name half: the fixture class's field tree as a
// flat blob in both byte orders and as a recursive blob, each followed by the fixture's
// stream. The test checks that each seed reads the fixture back by name; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/field_tree_blob_corpus) it also writes them
// there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/by_name_fuzz_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/field_tree_test_support.h"

namespace {

ByNameFuzzFixture SampleFixture()
{
    ByNameFuzzFixture fixture;
    fixture.count = 42;
    fixture.position = Vector3f(1.0f, 2.0f, 3.0f);
    fixture.name = "seed";
    for (const int32_t value : {7, -8, 9})
        fixture.values.PushBack(value);
    for (const uint8_t value : {1, 2, 3, 4, 5})
        fixture.bytes.PushBack(value);
    fixture.labels = {"first", "", "third label"};
    fixture.reference = 0;
    fixture.flag = 1;
    return fixture;
}

struct Seed {
    const char* fileName;
    uint8_t form;  // bit 0: other byte order; bits 1-7: the index of the file version
    bool flat;
    bool bigEndian;
};

TEST_F(FieldTreeTest, ByNameSeedsReadTheFixtureBack)
{
    ByNameFuzzFixture written = SampleFixture();
    StoredForm stored;
    StoreRecord(stored, written, ByNameFuzzFixture::TypeName);
    const std::vector<uint8_t> stream(stored.bytes.begin(), stored.bytes.begin() + stored.size);

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed seed : {Seed{"by_name_flat_little", 0x00, true, false}, Seed{"by_name_flat_big", 0x01, true, true},
                            Seed{"by_name_recursive_little", 0x04, false, false}}) {
        std::vector<uint8_t> bytes{seed.form};
        const std::vector<uint8_t> blob =
            seed.flat ? WriteFlatBlob(stored.tree, seed.bigEndian) : WriteRecursiveBlob(stored.tree, seed.bigEndian);
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        if (folder != nullptr) {
            std::ofstream file(std::string(folder) + "/" + seed.fileName, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        if (seed.bigEndian)
            continue;  // the stream is little-endian: only the tree reads back

        StoredForm reread;
        const uint8_t* cursor = bytes.data() + 1;
        ASSERT_TRUE(FieldTree::ReadBlob(reread.tree, cursor, bytes.data() + bytes.size(), seed.flat ? 22 : 9, false))
            << seed.fileName;
        ASSERT_TRUE(reread.bytes.Resize(uint32_t(stream.size())));
        std::memcpy(reread.bytes.Data(), cursor, stream.size());
        reread.EndObject();
        ByNameFuzzFixture read;
        BoundByName context(reread);
        context.Read(read, ByNameFuzzFixture::TypeName);
        EXPECT_EQ(read.count, 42) << seed.fileName;
        EXPECT_EQ(read.position, written.position) << seed.fileName;
        EXPECT_EQ(read.name, "seed") << seed.fileName;
        ASSERT_EQ(read.values.Size(), 3u) << seed.fileName;
        EXPECT_EQ(read.values[1], -8);
        ASSERT_EQ(read.bytes.Size(), 5u) << seed.fileName;
        EXPECT_EQ(read.bytes[4], 5);
        ASSERT_EQ(read.labels.size(), 3u) << seed.fileName;
        EXPECT_EQ(read.labels[2], "third label");
        EXPECT_EQ(read.labels[1], "");
        EXPECT_EQ(read.flag, 1);
        EXPECT_FALSE(context.transfer.reader.HasError()) << seed.fileName;
    }
}

}  // namespace
