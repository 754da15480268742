// Object references in JSON: as instance ids with transfer flag 1 clear, and as file
// references of the object store (here the fake store) with it set.

#include <gtest/gtest.h>

#include <string>

#include "tests/objects/object_test_support.h"
#include "tests/serialize/json_test_support.h"

namespace {

using JsonObjectRefTest = ObjectSystemTest;

// The expected numbers are the fake store's own: file index 1, and a local id ten times the
// instance id, so that reading local id 50 must give instance 5.
TEST_F(JsonObjectRefTest, FileFormCarriesTheStoresReferenceAndResolvesThroughIt)
{
    // The store has to be in place for the writes and the reads alike; the last test of this group
    // shows that the file form gives zeros without one.
    FakeStoreScope store;
    Widget* widget = MakeWidget();
    const ObjectRef reference{widget->GetInstanceId()};

    JsonWrite writer(JsonTransferFlag::FileReferences);
    writer.TransferObjectRef(reference, "r");
    writer.TransferObjectRef(ObjectRef{}, "null");
    // An id without an object ends up like the null reference, with both numbers 0.
    writer.TransferObjectRef(ObjectRef{12345}, "gone");  // no such object in memory
    const JsonValue& root = writer.Root();
    EXPECT_EQ(root["r"]["file_index"].GetInt(), 1);
    EXPECT_EQ(root["r"]["local_id"].GetInt64(), int64_t(widget->GetInstanceId()) * 10);
    // Comparing from the null member onwards keeps the widget's id out of the expected text and
    // still pins the order of the members.
    EXPECT_EQ(CompactText(writer).substr(CompactText(writer).find("\"null\"")),
              R"("null":{"file_index":0,"local_id":0},"gone":{"file_index":0,"local_id":0}})");

    const std::string text = CompactText(writer);
    JsonRead reader(text.c_str(), JsonTransferFlag::FileReferences, Label68);
    ObjectRef read{77};
    reader.TransferObjectRef(read, "r");
    EXPECT_EQ(read.instanceId, widget->GetInstanceId());

    // A missing member counts as 0 on the resolving path.
    JsonRead partial(R"({"r":{"local_id":50}})", JsonTransferFlag::FileReferences, Label68);
    // The start value 77 is no valid outcome here, so a field left alone would show.
    ObjectRef partialRead{77};
    partial.TransferObjectRef(partialRead, "r");
    EXPECT_EQ(partialRead.instanceId, 5);
}

TEST_F(JsonObjectRefTest, WithoutFileFormTheInstanceIdTravelsAsItStands)
{
    // A store is present on purpose: it is the clear flag, not a missing store, that selects this
    // form.
    FakeStoreScope store;
    Widget* widget = MakeWidget();
    JsonWrite writer(0);
    writer.TransferObjectRef(ObjectRef{widget->GetInstanceId()}, "r");
    EXPECT_EQ(CompactText(writer), "{\"r\":{\"file_index\":" + std::to_string(widget->GetInstanceId()) +
                                       ",\"local_id\":0}}");

    // The index alone becomes the instance id, negative ones included; the local id 99 is ignored.
    JsonRead reader(R"({"r":{"file_index":-8,"local_id":99},"noIndex":{"local_id":3}})", 0, Label68);
    ObjectRef read{77};
    reader.TransferObjectRef(read, "r");
    EXPECT_EQ(read.instanceId, -8);
    // Without an index the field keeps its value, unlike in the file form, where a missing number
    // counts as 0. DidRead is still true, because the member itself was found.
    ObjectRef unchanged{77};
    reader.TransferObjectRef(unchanged, "noIndex");
    EXPECT_EQ(unchanged.instanceId, 77);
    EXPECT_TRUE(reader.DidRead());
}

TEST_F(JsonObjectRefTest, FileFormWithoutAStoreGivesZeros)
{
    // The widget exists, so only the absent store can explain the zeros.
    Widget* widget = MakeWidget();
    JsonWrite writer(JsonTransferFlag::FileReferences);
    writer.TransferObjectRef(ObjectRef{widget->GetInstanceId()}, "r");
    EXPECT_EQ(CompactText(writer), R"({"r":{"file_index":0,"local_id":0}})");

    JsonRead reader(R"({"r":{"file_index":1,"local_id":50}})", JsonTransferFlag::FileReferences, Label68);
    // A reference that cannot be resolved overwrites the field with 0 instead of leaving the 77.
    ObjectRef read{77};
    reader.TransferObjectRef(read, "r");
    EXPECT_EQ(read.instanceId, 0);
}

}  // namespace
