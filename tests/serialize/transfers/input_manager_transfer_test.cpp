// The input manager's stored form through the real transfer contexts: the stream form with
// key codes as key names, both byte orders, the field tree, the read by name of version-1 and
// version-2 data, and the reference-remap context's hash recomputation.

#include "runtime/input_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/hash/hash_functions.h"
#include "serialize/remap_transfer.h"
#include "tests/runtime/input_manager_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Input managers are written and read as a stream, by name and through the remap context, with
// SampleAxis as the common axis. SampleAxis, AppendSampleAxis and ExpectSample state the same
// values as fields, as bytes and as checks, so a change to one must be made in the others.
// ProduceWith gives a manager with the listed axes, Produce one with 18 default axes, which lets a
// test tell replaced axes from kept ones. The name hash isn't stored but worked out again from the
// name.
class InputManagerTransferTest : public InputManagerTest {
protected:
    static InputAxis SampleAxis()
    {
        InputAxis axis;
        axis.SetName("Fire");
        axis.negativeLabel = "neg";
        axis.negativeKey = 'n';
        axis.positiveKey = 'p';
        axis.altPositiveKey = 32;
        axis.gravity = 2.5f;
        axis.deadZone = 0.125f;
        axis.sensitivity = 4.0f;
        axis.snap = 1;
        axis.kind = AxisKind::JoystickAxis;
        axis.axisIndex = 5;
        axis.joystickIndex = 3;
        axis.value = 0.5f;  // not stored
        return axis;
    }

    // SampleAxis's stream form: keys as names, each string aligned.
    static void AppendSampleAxis(ByteImage& image)
    {
        // A text is a 4-byte count, its characters and zeros up to a multiple of 4: "Fire" needs
        // none, "neg" needs one. The whole axis comes to 80 bytes.
        image.U32(4).Text("Fire");
        image.U32(0);
        image.U32(3).Text("neg").Zeros(1);
        image.U32(1).Text("n").Zeros(3);
        image.U32(1).Text("p").Zeros(3);
        // altNegativeKey has code 0, no key, and is stored as an empty name, which is a zero count
        // alone.
        image.U32(0);
        image.U32(5).Text("space").Zeros(3);
        // The bits go through U32 so that the image can swap floats as it does integers.
        for (const float value : {2.5f, 0.125f, 4.0f})
            image.U32(std::bit_cast<uint32_t>(value));
        image.U8(1).U8(0).Zeros(2);
        image.U32(2).U32(5).U32(3);
    }

    static std::vector<uint8_t> SampleImage(bool bigEndian)
    {
        ByteImage image(bigEndian);
        // The image is 4 + 2 * 80 = 164 bytes. With two axes, a wrong length read for the first
        // would spoil the second.
        image.U32(2);
        AppendSampleAxis(image);
        AppendSampleAxis(image);
        return image.bytes;
    }

    // The axis's value is not checked, because the 0.5 set in SampleAxis is not stored.
    static void ExpectSample(const InputAxis& axis)
    {
        InputAxis expected = SampleAxis();
        EXPECT_EQ(axis.name, expected.name);
        EXPECT_EQ(axis.nameHash, HashStringFNV1a("Fire"));
        EXPECT_EQ(axis.positiveLabel, "");
        EXPECT_EQ(axis.negativeLabel, "neg");
        EXPECT_EQ(axis.negativeKey, 'n');
        EXPECT_EQ(axis.positiveKey, 'p');
        EXPECT_EQ(axis.altNegativeKey, 0);
        EXPECT_EQ(axis.altPositiveKey, 32);
        EXPECT_EQ(axis.gravity, 2.5f);
        EXPECT_EQ(axis.deadZone, 0.125f);
        EXPECT_EQ(axis.sensitivity, 4.0f);
        EXPECT_EQ(axis.snap, 1);
        EXPECT_EQ(axis.invert, 0);
        EXPECT_EQ(axis.kind, AxisKind::JoystickAxis);
        EXPECT_EQ(axis.axisIndex, 5);
        EXPECT_EQ(axis.joystickIndex, 3);
    }
};

}  // namespace

TEST_F(InputManagerTransferTest, TheWriteStoresKeyNamesAndBothByteOrdersReadBack)
{
    InputManager* source = ProduceWith({SampleAxis(), SampleAxis()});
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // Comparing with the hand-laid image pins the format itself, which a round trip alone wouldn't
    // do.
    EXPECT_EQ(bytes, SampleImage(false));

    for (const bool swapped : {false, true}) {
        // Starts with the default axes, so a count of 2 after the read shows that the stored list
        // replaced them.
        InputManager* read = Produce();
        const std::vector<uint8_t> image = SampleImage(swapped);
        BoundReader reader(image, 0, LabelCoreRecords);
        ReportCapture reports;
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), uint32_t(image.size()));
        EXPECT_EQ(reports.Count(), 0u);
        ASSERT_EQ(read->axes.size(), 2u) << "swapped " << swapped;
        ExpectSample(read->axes[0]);
        ExpectSample(read->axes[1]);
    }
}

// A stored key name the map does not know reads as code 0.
TEST_F(InputManagerTransferTest, UnknownKeyNamesReadAsNoKey)
{
    // One axis named "a", without labels, whose negative key is stored as "no key!".
    ByteImage axis;
    axis.U32(1);
    axis.U32(1).Text("a").Zeros(3);
    for (int32_t text = 0; text < 2; ++text)
        axis.U32(0);
    axis.U32(7).Text("no key!").Zeros(1);
    for (int32_t text = 0; text < 3; ++text)
        axis.U32(0);
    // Three floats, the two flags with their padding, and the kind with the two indices.
    axis.Zeros(12 + 4 + 12);
    InputManager* read = Produce();
    BoundReader reader(axis.bytes, 0, LabelCoreRecords);
    ReportCapture reports;
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reports.Count(), 0u);
    // The unknown name is passed over at its full length, so the fields after it are still read
    // from the right place.
    EXPECT_EQ(reader.End(), uint32_t(axis.bytes.size()));
    ASSERT_EQ(read->axes.size(), 1u);
    EXPECT_EQ(read->axes[0].negativeKey, 0);
    EXPECT_EQ(read->axes[0].name, "a");
}

TEST_F(InputManagerTransferTest, AnAxisCountThatCannotFitIsRefusedWithTheAxesKept)
{
    ByteImage image;
    // The count asks for 1000 axes, while the zeros leave room for two of the smallest size.
    image.U32(1000).Zeros(InputAxis::MinimumStreamSize * 2);
    InputManager* read = Produce();
    BoundReader reader(image.bytes, 0, LabelCoreRecords);
    ReportCapture reports;
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reports.Count(), 1u);
    // The default axes are still there, so the refusal has to come before the list is resized.
    EXPECT_EQ(read->axes.size(), 18u);
}

TEST_F(InputManagerTransferTest, TheFieldTreeHasTheManagerAndAxisVersionsAndTheStoredOrder)
{
    InputManager* source = ProduceWith({SampleAxis()});
    StoredForm stored;
    StoreObject(stored, *source);
    FieldTreeIterator root = stored.tree.Root();
    // Manager and axis are versioned apart: 2 here and 3 on the element.
    EXPECT_EQ(root.Node().version, 2);
    EXPECT_STREQ(root.TypeName(), "InputManager");
    FieldTreeIterator element = FieldTree::FindByPath(root, "axes.array.data");
    ASSERT_FALSE(element.IsEnd());
    EXPECT_STREQ(element.TypeName(), "InputAxis");
    EXPECT_EQ(element.Node().version, 3);
    std::vector<std::string> names;
    // nameHash and value must not turn up among these names, as neither is stored.
    for (FieldTreeIterator child = element.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.FieldName());
    const std::vector<std::string> expected = {
        "name",    "positiveLabel", "negativeLabel", "negativeKey", "positiveKey", "altNegativeKey",
        "altPositiveKey", "gravity", "deadZone", "sensitivity", "snap", "invert", "kind", "axisIndex",
        "joystickIndex"};
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(FieldTree::FindByPath(element, "positiveKey").TypeName(), "string");
}

// Version-2 data is taken as stored; version-1 data gets the three version-2 axes after the
// stored ones. A key whose name field is absent keeps its code.
TEST_F(InputManagerTransferTest, ReadByNameAppendsTheVersionTwoAxesOnlyToOlderData)
{
    InputManager* source = ProduceWith({SampleAxis()});
    StoredForm stored;
    StoreObject(stored, *source);
    {
        InputManager* read = Produce();
        ByteArrayReadProvider provider(stored.bytes);
        ReportCapture reports;
        ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
        EXPECT_EQ(reports.Count(), 0u);
        ASSERT_EQ(read->axes.size(), 1u);
        ExpectSample(read->axes[0]);
    }

    // Only the version in the tree changes; the bytes still hold the one axis.
    stored.tree.Root().Node().version = 1;
    FieldTreeIterator positiveKey = FieldTree::FindByPath(stored.tree.Root(), "axes.array.data.positiveKey");
    ASSERT_FALSE(positiveKey.IsEnd());
    // With its node renamed, positiveKey counts as absent, though its bytes stay where they were.
    stored.tree.InternName("formerKey", positiveKey.Node().fieldName);
    InputManager* read = Produce();
    // A second untouched manager supplies the expected values, since the read overwrites the
    // first.
    const InputManager* defaults = Produce();
    ByteArrayReadProvider provider(stored.bytes);
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    ASSERT_EQ(read->axes.size(), 4u);
    EXPECT_EQ(read->axes[0].name, "Fire");
    EXPECT_EQ(read->axes[0].negativeKey, 'n');
    // The stored axis is read over default axis 0, so the key with no stored field keeps that
    // axis's code.
    EXPECT_EQ(read->axes[0].positiveKey, defaults->axes[0].positiveKey);
    for (size_t index = 1; index < 4; ++index) {
        // Indices 1 to 3 map to 15 to 17, the last three of the 18 default axes.
        EXPECT_EQ(read->axes[index].name, defaults->axes[index + 14].name);
        EXPECT_EQ(read->axes[index].positiveKey, defaults->axes[index + 14].positiveKey);
        EXPECT_EQ(read->axes[index].altPositiveKey, defaults->axes[index + 14].altPositiveKey);
    }
}

TEST_F(InputManagerTransferTest, TheRemapContextRecomputesTheNameHashes)
{
    InputManager* manager = Produce();
    // Zeroed first, so a right hash afterwards must come from the remap.
    for (InputAxis& axis : manager->axes)
        axis.nameHash = 0;
    RemapTransfer remap(0, false);
    manager->TransferRemap(remap);
    for (const InputAxis& axis : manager->axes)
        EXPECT_EQ(axis.nameHash, HashStringFNV1a(axis.name.c_str()));
}

// By name a key changes only when its field holds a string, and the texts are read character
// by character: a name whose stored string lacks its character array keeps the name it had.
TEST_F(InputManagerTransferTest, ByNameAKeyOfAnotherTypeAndANameWithoutCharactersKeepTheirValues)
{
    InputManager* source = ProduceWith({SampleAxis()});
    StoredForm stored;
    StoreObject(stored, *source);
    const FieldTreeIterator root = stored.tree.Root();
    FieldTreeIterator negativeKey = FieldTree::FindByPath(root, "axes.array.data.negativeKey");
    FieldTreeIterator nameCharacters = FieldTree::FindByPath(root, "axes.array.data.name.array");
    ASSERT_FALSE(negativeKey.IsEnd());
    ASSERT_FALSE(nameCharacters.IsEnd());
    // The field no longer counts as a string, so the read leaves the key's code alone and doesn't
    // try to convert it.
    stored.tree.InternName("int", negativeKey.Node().typeName);
    stored.tree.InternName("characters", nameCharacters.Node().fieldName);

    InputManager* read = ProduceWith({NamedAxis("Kept", AxisKind::KeyOrButton)});
    // Differs from the stored 'n', so a key that was read after all would show.
    read->axes[0].negativeKey = 'k';
    ByteArrayReadProvider provider(stored.bytes);
    ReportCapture reports;
    ReadObjectByName(*read, stored.tree, provider, 0, stored.size, 0);
    EXPECT_EQ(reports.Count(), 0u);
    ASSERT_EQ(read->axes.size(), 1u);
    const InputAxis& axis = read->axes[0];
    EXPECT_EQ(axis.negativeKey, 'k');
    // The fields after the altered ones are still found in their places.
    EXPECT_EQ(axis.positiveKey, 'p');
    EXPECT_EQ(axis.name, "Kept");
    // The hash follows the name the axis has after the read, not the stored "Fire".
    EXPECT_EQ(axis.nameHash, HashStringFNV1a("Kept"));
    EXPECT_EQ(axis.negativeLabel, "neg");
}
