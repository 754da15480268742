// The project settings through the real transfer contexts: the stream form in stored order
// with its alignments (ending unaligned), both byte orders, the field tree read back by name,
// the seven former names, and the remap with its two repairs.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "runtime/project_settings.h"
#include "serialize/remap_transfer.h"
#include "tests/runtime/settings_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/listed_record_store.h"

namespace {

// Adds no members of its own: settings, MarkSettings and Produce, used by the tests below, come
// from the inherited fixture, and the separate type gives these tests their own suite name.
class ProjectSettingsTransferTest : public ProjectSettingsObjectTest {};

// Lets a float pass through U32, so its bytes take the image's byte order like those of an
// integer; 3.0f goes in as 0x40400000.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The stream form of MarkSettings, field by field in stored order, outside file form.
std::vector<uint8_t> MarkedImage(bool bigEndian)
{
    // The byte order matters only for multi-byte numbers. Single flags, text and zero padding are
    // the same in both images, so one list of fields serves both reads.
    ByteImage bytes(bigEndian);
    // A reference takes 12 bytes: the instance id in 4, then 8 zero bytes. A negative id is stored
    // as its two's complement, so -8 becomes 0xFFFFFFF8.
    const auto reference = [&bytes](int32_t id) { bytes.U32(uint32_t(id)).U64(0); };
    bytes.Zeros(16);                                  // projectGuid
    bytes.U8(0).Zeros(3);                             // settingsFlag01, aligned
    bytes.U32(4).U32(2);                              // settingsValue01, 02
    bytes.U8(0).Zeros(3);                             // settingsFlag02, aligned
    bytes.U32(60);                                    // settingsValue03
    // The length counts the characters without the padding: 2 is stored, then two letters and two
    // zeros to reach the next multiple of 4.
    bytes.U32(2).Text("ab").Zeros(2);                 // companyName, aligned
    bytes.U32(0);                                     // productName
    reference(0);                                     // defaultCursor
    bytes.U32(Bits(3.0f)).U32(0);                     // cursorHotspot
    // splashSettings
    bytes.U32(Bits(0.1f)).U32(Bits(0.1f)).U32(Bits(0.12f)).U32(Bits(1.0f));
    bytes.U8(1).U8(1).Zeros(2);
    bytes.U32(Bits(1.0f)).U32(1).U32(1).U32(0);
    for (int index = 0; index < 4; ++index)
        bytes.U32(Bits(1.0f));                        // zoom speeds and zooms
    for (int index = 0; index < 2; ++index)
        bytes.U32(0).U32(0).U32(Bits(1.0f)).U32(Bits(1.0f));  // the two UV rectangles
    // The logo count comes before the entries, and each entry is a 12-byte reference followed by a
    // 4-byte duration.
    bytes.U32(1);
    reference(-8);
    bytes.U32(Bits(2.5f));                            // one logo
    reference(0), reference(0), reference(0);         // backgrounds, stereo object
    reference(0);                                     // settingsObject
    bytes.U32(1024).U32(768).U32(960).U32(600).U32(0).U32(0);
    bytes.U8(1).U8(0).Zeros(2);                       // settingsFlag03, 04
    bytes.U32(6);
    for (int index = 0; index < 6; ++index)
        bytes.U32(1);                                 // globalOptionValues
    // The all-ones words read back as -1 in signed fields, which the read test checks through
    // settingsValue08.
    bytes.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0).U32(1);
    for (int index = 0; index < 7; ++index)
        bytes.U8(1);                                  // settingsFlag05 .. 11
    // This is the eighth flag byte in a row, so the offset is a multiple of 4 again and no padding
    // follows.
    bytes.U8(0);                                      // settingsFlag12, aligned already
    // defaultIsFullScreen .. settingsFlag27: 21 bytes, aligned
    for (const uint8_t flag : {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
        bytes.U8(flag);
    // The 21 flags above end one byte past a multiple of 4, so three zeros bring the run to 24.
    bytes.Zeros(3);
    bytes.U32(0).U32(2).U32(1).U32(1);                // settingsValue11 .. 14
    bytes.U32(0);                                     // settingsValue15
    // Aligning after each flag makes these three take 12 bytes, while the five flags after them
    // share one alignment and take 8. Moving a flag between the groups shifts everything behind
    // it.
    bytes.U8(0).Zeros(3).U8(0).Zeros(3).U8(0).Zeros(3);  // settingsFlag28 .. 30, each aligned
    bytes.U8(0).U8(1).U8(0).U8(0).U8(0).Zeros(3);     // settingsFlag31 .. 35
    bytes.U32(0).U32(0).U32(1).U32(0).U32(0);         // settingsValue16 .. 20
    bytes.U8(1).Zeros(3);                             // settingsFlag36
    bytes.U32(0).U32(1);                              // settingsValue21, 22
    bytes.U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).Zeros(2);  // settingsFlag37 .. 42
    bytes.U32(0);                                     // settingsValue23
    // Element 0 is stored last, so the bytes 1, 0, 1, 1, 0 mean aspectRatios[1] = 1, [2] = 0, [3]
    // = 1, [4] = 1 and [0] = 0.
    bytes.U8(1).U8(0).U8(1).U8(1).U8(0).Zeros(3);     // aspectRatios 1, 2, 3, 4, then 0
    // The length 23 and the single padding byte are written out by hand here, as are the 3 and its
    // padding below. A default text of another length needs both numbers changed.
    bytes.U32(23).Text(ProjectSettingsFields::DefaultSettingsText1).Zeros(1);
    bytes.U32(3).Text(ProjectSettingsFields::DefaultSettingsText2).Zeros(1);
    bytes.U32(0);                                     // referencedObjects
    bytes.U32(0);                                     // settingsValue24
    bytes.U8(1).U8(0).Zeros(2);                       // settingsFlag43, 44
    bytes.U8(0).Zeros(3).U8(0).Zeros(3);              // settingsFlag45, 46
    bytes.U32(0).U32(0).U32(0);                       // identifierText1 .. 3
    // Everything before this byte ends on a multiple of 4, so the whole image has a size of 4n +
    // 1.
    bytes.U8(1);                                      // settingsFlag47, not aligned
    return bytes.bytes;
}

}  // namespace

TEST_F(ProjectSettingsTransferTest, TheWriteFollowsTheStoredOrderAndEndsWithTheLastFlagUnaligned)
{
    MarkSettings();
    BoundWriter writer;
    settings->TransferWrite(writer.transfer);
    const std::vector<uint8_t> written = writer.Complete();
    EXPECT_EQ(written, MarkedImage(false));
    // The remainder of 1 is the last flag alone; an alignment added after it would make this 0.
    EXPECT_EQ(written.size() % 4, 1u);
}

TEST_F(ProjectSettingsTransferTest, BothByteOrdersReadTheStreamForm)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // A new object for each byte order keeps values from the native pass from satisfying the
        // swapped one.
        auto* read = Produce<ProjectSettings>();
        const std::vector<uint8_t> image = MarkedImage(swapped);
        BoundReader reader(image);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // Ending exactly at the image's size shows that the last flag was consumed and that no
        // field was skipped or read twice.
        EXPECT_EQ(reader.End(), image.size());
        EXPECT_EQ(read->companyName, "ab");
        // These three elements tell the stored order from plain index order: reading the same
        // bytes from index 0 up would give aspectRatios[0] = 1 and aspectRatios[1] = 0.
        EXPECT_EQ(read->aspectRatios[0], 0);
        EXPECT_EQ(read->aspectRatios[2], 0);
        EXPECT_EQ(read->aspectRatios[1], 1);
        EXPECT_EQ(read->cursorHotspot[0], 3.0f);
        ASSERT_EQ(read->splashSettings.logos.size(), 1u);
        EXPECT_EQ(read->splashSettings.logos[0].sprite.instanceId, -8);
        EXPECT_EQ(read->splashSettings.logos[0].duration, 2.5f);
        EXPECT_EQ(read->settingsValue08, -1);
        EXPECT_EQ(read->settingsFlag47, 1);
        EXPECT_EQ(read->settingsText1, ProjectSettingsFields::DefaultSettingsText1);
    }
}

TEST_F(ProjectSettingsTransferTest, TheFieldTreeFormReadsBackByNameIntoEveryField)
{
    MarkSettings();
    // The marks are extended with values in places that are easily lost: the last element of an
    // array, the last component of a rectangle, and a number with both its top and bottom bits
    // set.
    settings->productName = "product";
    settings->globalOptionValues[5] = 2;
    settings->settingsValue15 = 0x80000001u;
    settings->splashSettings.portraitUvRect[3] = 0.5f;
    StoredForm stored;
    StoreObject(stored, *settings);
    auto* copy = Produce<ProjectSettings>();
    {
        BoundByName reader(stored);
        copy->TransferByName(reader.transfer);
    }
    BoundWriter original;
    settings->TransferWrite(original.transfer);
    BoundWriter reread;
    copy->TransferWrite(reread.transfer);
    // Comparing the two stream forms covers each field the write emits without naming it, so a
    // field the by-name read missed shows up as differing bytes wherever its value is not the
    // default.
    EXPECT_EQ(reread.Complete(), original.Complete());
}

namespace {

// Stored data that names two fields by their former names and has nothing else.
struct FormerNameData {
    int32_t width = 1280;
    CoreString text{"older"};
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // FormerNames is indexed by rename first; element 0 of an entry is the name used in older
        // data. Entry 0 leads to alternateScreenWidth and entry 5 to settingsText1, as the test
        // below expects.
        visitor.Int32(ProjectSettings::FormerNames[0][0], width);
        visitor.String(ProjectSettings::FormerNames[5][0], text);
        visitor.Align();
    }
};

}  // namespace

TEST_F(ProjectSettingsTransferTest, FormerNamesReadIntoTheirFieldsAndMissingFieldsKeepTheirValues)
{
    // Set to a value the stored data does not hold, so that finding 77 afterwards proves the read
    // left an absent field alone instead of resetting it.
    settings->defaultScreenWidth = 77;
    FormerNameData old;
    StoredForm stored;
    StoreListedRecord(stored, old, ProjectSettings::ClassName);
    {
        BoundByName reader(stored);
        reader.Read(*settings, ProjectSettings::ClassName);
    }
    EXPECT_EQ(settings->alternateScreenWidth, 1280);
    EXPECT_EQ(settings->settingsText1, "older");
    EXPECT_EQ(settings->defaultScreenWidth, 77);
    // The height stays at 600 although its width was replaced: each field is matched by itself,
    // not as a pair.
    EXPECT_EQ(settings->alternateScreenHeight, 600);
    EXPECT_EQ(settings->globalOptionValues.Size(), 6u);
}

TEST_F(ProjectSettingsTransferTest, TheRemapVisitsEveryReferenceAndRepairsTwoValues)
{
    struct Collect : RemapFunctor {
        std::vector<int32_t> seen;
        // Returning the id unchanged leaves the references as they were, so the functor only
        // records the order of the visits.
        int32_t Remap(int32_t instanceId, uint32_t) override
        {
            seen.push_back(instanceId);
            return instanceId;
        }
    } collect;
    // Each reference gets its own id, so the recorded list shows which field was visited and when.
    settings->defaultCursor.instanceId = -2;
    settings->splashSettings.logos.push_back(SplashSettings::Logo{ObjectRef{-4}, 1.0f});
    settings->splashSettings.landscapeBackground.instanceId = -6;
    settings->splashSettings.portraitBackground.instanceId = -8;
    settings->splashSettings.stereoSplashObject.instanceId = -10;
    settings->settingsObject.instanceId = -12;
    ASSERT_TRUE(settings->referencedObjects.PushBack(ObjectRef{-14}));
    settings->splashSettings.landscapeZoom = -1.0f;
    settings->settingsValue12 = 0;
    RemapTransfer remap(0, false);
    // The functor is handed over by address and has to be set before TransferRemap; collect is
    // declared before remap and so outlives it.
    remap.SetFunctor(&collect);
    settings->TransferRemap(remap);
    // The exact list fails on a skipped, repeated or reordered reference. The logo's sprite comes
    // between the cursor and the backgrounds, and the referencedObjects entry comes last.
    EXPECT_EQ(collect.seen, (std::vector<int32_t>{-2, -4, -6, -8, -10, -12, -14}));
    // The same pass changes two plain values: the zoom of -1 becomes 0, and the settingsValue12 of
    // 0 becomes 1.
    EXPECT_EQ(settings->splashSettings.landscapeZoom, 0.0f);
    EXPECT_EQ(settings->settingsValue12, 1);
}

