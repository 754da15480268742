// The by-name seeds of the object-file fuzz target: object files whose one type stores the
// by-name fixture class's tree, over one object of the fixture's stream, so that the target's
// by-name read finds every field. The test checks that each seed opens and reads the fixture
// back by name over the object's range; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/object_file_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/by_name_fuzz_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_file_test_support.h"

namespace {

TEST_F(ObjectFileTest, ByNameSeedsOpenAndReadTheFixtureBackOverTheObjectsRange)
{
    ByNameFuzzFixture written;
    written.count = -3;
    written.name = "object file seed";
    for (const int32_t value : {5, 6})
        written.values.PushBack(value);
    written.labels = {"only"};
    written.flag = 1;
    StoredForm stored;
    StoreRecord(stored, written, ByNameFuzzFixture::TypeName);

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const uint32_t version : {17u, 11u}) {
        ObjectFileImage image(version, false);
        image.types[0].tree = image.Blob(stored.tree);
        image.data.assign(stored.bytes.begin(), stored.bytes.begin() + stored.size);
        ObjectSpec object;
        object.size = stored.size;
        image.objects.push_back(object);
        const std::vector<uint8_t> bytes = image.Build();
        const std::string fileName = "v" + std::to_string(version) + "_little_by_name";
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + fileName, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }

        ASSERT_EQ(OpenImage(bytes), ObjectFileOpened) << fileName;
        const ObjectEntry& entry = file->Objects()[0];
        TransferByName transfer(file->Flags(), 0, LabelTempThread);
        transfer.Init(*file->Types()[0].tree, store.get(), entry.start, entry.size);
        ByNameFuzzFixture read;
        transfer.FindField(CommonString::Root, ByNameFuzzFixture::TypeName, nullptr, true);
        read.TransferByName(transfer);
        transfer.EndField();
        EXPECT_LE(transfer.End(), entry.start + entry.size) << fileName;
        EXPECT_FALSE(transfer.reader.HasError()) << fileName;
        EXPECT_EQ(read.count, -3) << fileName;
        EXPECT_EQ(read.name, "object file seed") << fileName;
        ASSERT_EQ(read.values.Size(), 2u) << fileName;
        EXPECT_EQ(read.values[1], 6);
        ASSERT_EQ(read.labels.size(), 1u) << fileName;
        EXPECT_EQ(read.labels[0], "only");
        EXPECT_EQ(read.flag, 1);
    }
}

}  // namespace
