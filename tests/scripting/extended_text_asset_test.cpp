// The extended text asset: class 109 over the text asset, its two further texts empty when made
// and kept through a write and a read.

#include "scripting/extended_text_asset.h"

#include <gtest/gtest.h>

#include "scripting/scripting_classes.h"
#include "serialize/object_copy.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Starts an engine whose one library registers the scripting classes and their transfers, then
// writes an extended text asset to a byte buffer and reads it into a second one. The class's id
// and base are checked first, then the empty texts of a new asset, then the texts that came
// through.
TEST(ExtendedTextAssetTest, ItsTwoTextsStartEmptyAndRoundTrip)
{
    EngineTestStartup startup;
    EngineTestStartupOptions options;
    EngineTestLibrary scripting;
    scripting.registerClasses = &RegisterScriptingClasses;
    scripting.registerTransfers = &RegisterScriptingClassTransfers;
    options.libraries = {scripting};
    startup.Start(EngineTestStage::ClassTransfers, options);
    EXPECT_EQ(ExtendedTextAsset::typeRecord.persistentId, 109);
    EXPECT_EQ(ExtendedTextAsset::typeRecord.base, &TextAsset::typeRecord);

    auto* asset = static_cast<ExtendedTextAsset*>(
        ProduceObject(&ExtendedTextAsset::typeRecord, 0, Label50, CreateMode::Normal));
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->FirstExtension().empty());
    EXPECT_TRUE(asset->SecondExtension().empty());
    // All three texts differ, so two members swapped between write and read would show.
    asset->SetText("body", 1);
    asset->SetExtensions("first", "second text");

    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *asset, 0));
    // A second, new asset starts with empty extensions, so the texts found in it after the read
    // come from the buffer.
    auto* read = static_cast<ExtendedTextAsset*>(
        ProduceObject(&ExtendedTextAsset::typeRecord, 0, Label50, CreateMode::Normal));
    ReadObjectFromBuffer(*read, written, 0);
    EXPECT_EQ(read->Text(), "body");
    EXPECT_EQ(read->FirstExtension(), "first");
    EXPECT_EQ(read->SecondExtension(), "second text");
}

}  // namespace
