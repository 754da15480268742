// The generator archive: its named blocks keep the first of a name, and its package reads the
// same from the machine's and the other byte order and by name.

#include "graphics/generated/generator_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "tests/graphics/generated/generated_test_files.h"
#include "graphics/texture/texture_classes.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/graphics/materials_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The graphics classes and their transfers, with the shader tables the material class's start
// fills and the teardown that empties them again.
class GeneratorArchiveTest : public MaterialWorld {
protected:
    GeneratorArchive* Make()
    {
        return static_cast<GeneratorArchive*>(ProduceObject(&GeneratorArchive::typeRecord, 0, Label50, CreateMode::Normal));
    }
    static Bytes PackageOf(const GeneratorArchive& archive)
    {
        const DynamicArray<uint8_t>& package = archive.Content()->Package();
        return Bytes(package.begin(), package.end());
    }
};

using GeneratedTestFiles::StoredArchive;

void StreamRead(NativeObject& object, const Bytes& bytes, bool swapped)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ASSERT_TRUE(stored.Resize(uint32_t(bytes.size())));
    std::memcpy(stored.Data(), bytes.data(), bytes.size());
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, object.GetMemoryLabel());
    transfer.reader.Init(&provider, 0, stored.Size());
    if (swapped)
        object.TransferReadSwapped(transfer);
    else
        object.TransferRead(transfer);
    EXPECT_FALSE(transfer.reader.HasError());
    EXPECT_EQ(transfer.reader.End(), stored.Size());
}

TEST_F(GeneratorArchiveTest, ASecondBlockOfANameIsRefusedAndTheFirstStays)
{
    GeneratorArchive* archive = Make();
    GeneratorArchiveContent& content = *archive->Content();
    const uint8_t first[3] = {1, 2, 3};
    const uint8_t second[2] = {9, 9};
    EXPECT_FALSE(content.HasBlock("graph"));
    EXPECT_EQ(content.FindBlock("graph"), nullptr);
    ASSERT_TRUE(content.AddBlock("graph", first, sizeof(first)));
    ReportCapture reports;
    EXPECT_FALSE(content.AddBlock("graph", second, sizeof(second)));
    EXPECT_EQ(reports.Count(), 1u);
    ASSERT_TRUE(content.HasBlock("graph"));
    EXPECT_EQ(content.BlockSize("graph"), 3u);
    EXPECT_EQ(std::memcmp(content.FindBlock("graph"), first, 3), 0);
    // Names compare as whole byte strings.
    EXPECT_FALSE(content.HasBlock("grap"));
    EXPECT_TRUE(content.AddBlock("graph2", second, sizeof(second)));
    NativeObject::Destroy(archive);
}

TEST_F(GeneratorArchiveTest, ThePackageReadsTheSameInEitherByteOrderAndByName)
{
    const Bytes package = {0x47, 0x50, 0x4E, 0x4B, 1, 0, 0, 0, 5};
    GeneratorArchive* native = Make();
    StreamRead(*native, StoredArchive("Woods", package, false), false);
    GeneratorArchive* swapped = Make();
    StreamRead(*swapped, StoredArchive("Woods", package, true), true);
    EXPECT_EQ(PackageOf(*native), package);
    EXPECT_EQ(PackageOf(*swapped), package);
    EXPECT_STREQ(swapped->GetName(), "Woods");

    // A write reads back in the machine's order, and by name against the class's tree.
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *native, 0));
    EXPECT_EQ(Bytes(written.begin(), written.end()), StoredArchive("Woods", package, false));
    GeneratorArchive* byName = Make();
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*native, tree, 0);
    ByteArrayReadProvider provider(written);
    EXPECT_LE(ReadObjectByName(*byName, tree, provider, 0, written.Size(), 0), written.Size());
    EXPECT_EQ(PackageOf(*byName), package);

    // The content outlives the archive for a holder that retained it.
    GeneratorArchiveContent* content = native->Content();
    content->Retain();
    native->OnLoaded(LoadMode::MadeByCode);
    EXPECT_EQ(content->OwnerId(), uint32_t(native->GetInstanceId()));
    NativeObject::Destroy(native);
    EXPECT_EQ(Bytes(content->Package().begin(), content->Package().end()), package);
    content->Release();
    NativeObject::Destroy(swapped);
    NativeObject::Destroy(byName);
}

}  // namespace
