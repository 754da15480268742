/*
 * Runs the store against real files in the fixture's folder, from giving a path an index through
 * opening, closing and reopening to listing its objects. Opening a file gives its externals
 * indices and fills the reference maps, and references read or written later resolve through those
 * maps. Closing empties the maps but keeps the indices, which is why a reopened file ends up with
 * equal maps. Records are written as local id and value, optionally followed by a reference and a
 * class id.
 */
#include <gtest/gtest.h>

#include "files/streams/whole_file_buffer.h"
#include "objects/object_ref.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/report_capture.h"

namespace {

TEST_F(ObjectStoreTest, PathsDifferingOnlyInAsciiCaseShareAnIndexAndKeepTheFirstForm)
{
    const int32_t index = store->FileIndexForPath("Assets/Level.bin", true);
    EXPECT_EQ(store->FileIndexForPath("assets/LEVEL.BIN", true), index);
    EXPECT_EQ(store->FileIndexForPath("ASSETS/level.bin", false), index);
    EXPECT_EQ(store->PathForFileIndex(index), CoreString("Assets/Level.bin"));
    EXPECT_EQ(store->FileIndexForPath("other.bin", false), -1);
}

TEST_F(ObjectStoreTest, OpeningAFileGivesItsExternalReferencesIndicesAndResolvesReferencesThroughThem)
{
    // The fillers take indices 0 to 6, so the file under test gets 7. Its reference indices 1 to 3
    // then differ from the global indices 8 to 10, and mixing up the two numberings would show.
    for (int32_t index = 0; index < 7; ++index)
        store->FileIndexForPath(folder + "/filler" + std::to_string(index), true);
    const std::string path = WriteRecords("seven.bin", {{1, 11}}, {folder + "/x.bin", folder + "/y.bin", folder + "/z.bin"});
    const int32_t seven = store->FileIndexForPath(path, true);
    ASSERT_EQ(seven, 7);
    // Asking for an index only adds the path itself. The externals get theirs when the file is
    // opened here, which brings the count from 8 to 11.
    ASSERT_NE(store->FileForPath(path), nullptr);
    ASSERT_EQ(store->Files().FileCount(), 11);  // the three referenced files got 8, 9 and 10
    const int32_t y = store->FileIndexForPath(folder + "/y.bin", false);
    EXPECT_EQ(y, 9);

    struct Case {
        FileReference reference;
        ObjectLocation expected;  // file index -1: resolves to 0
    };
    // Reference index 0 is the file itself and 2 is its second external, y.bin, with global index
    // 9. Reference index 9 gives nothing although a file with global index 9 exists, because the
    // file has only three externals. Local id 0 names no object.
    const Case cases[] = {
        {{0, 5}, {seven, 5}},
        {{2, 5}, {y, 5}},
        {{9, 5}, {-1, 0}},
        {{1, 0}, {-1, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.reference.fileIndex << "," << test.reference.localId);
        const int32_t id = store->ReferenceToInstanceId(seven, test.reference);
        if (test.expected.fileIndex == -1) {
            EXPECT_EQ(id, 0);
            continue;
        }
        ObjectLocation location{-1, 0};
        // The id is turned back into a location, so the check does not depend on which number the
        // id happens to have.
        ASSERT_TRUE(store->Remapper().Lookup(id, location));
        EXPECT_EQ(location, test.expected);
    }
}

TEST_F(ObjectStoreTest, APathRemapKeepsItsFirstReplacementUntilRemoved)
{
    store->SetPathRemap("resources/builtin", folder + "/first.bin");
    // The key matches without ASCII case, so this call meets the existing entry and changes
    // nothing.
    store->SetPathRemap("RESOURCES/builtin", folder + "/second.bin");
    EXPECT_EQ(store->RemapPath("resources/builtin"), CoreString(folder + "/first.bin"));
    // An empty replacement removes the entry. Without this step the next call would be ignored
    // like the one above.
    store->SetPathRemap("resources/builtin", "");
    store->SetPathRemap("resources/builtin", folder + "/second.bin");
    EXPECT_EQ(store->RemapPath("resources/builtin"), CoreString(folder + "/second.bin"));
    // The remapped file is what opens.
    WriteRecords("second.bin", {{4, 44}});
    // Local id 4 is written only to second.bin, so finding it under the remapped name shows which
    // file was opened.
    EXPECT_TRUE(store->HasObject(store->InstanceIdOf("resources/builtin", 4)));
}

TEST_F(ObjectStoreTest, CloseUnusedFilesKeepsFilesWithDeletionsAndExplicitLocationsAndReopensWithIdenticalMaps)
{
    const std::string plain = WriteRecords("plain.bin", {{1, 11}}, {folder + "/x.bin", folder + "/y.bin"});
    const std::string deleted = WriteRecords("deleted.bin", {{1, 11}, {2, 22}});
    const std::string archived = WriteRecords("archive_member.bin", {{1, 11}});
    ASSERT_NE(store->FileForPath(plain), nullptr);
    const int32_t plainIndex = store->FileIndexForPath(plain, false);
    // Both maps are copied because closing the file empties the ones in the table.
    const FileRefMap toReference = *store->Files().GlobalToReference(plainIndex);
    const FileRefMap toGlobal = *store->Files().ReferenceToGlobal(plainIndex);
    StoreRecord* doomed = Load(store->InstanceIdOf(deleted, 2));
    // Forgetting with deletion marks local id 2 in the slot of deleted.bin. That mark keeps the
    // file open below, while plain.bin has none and is closed.
    store->ForgetObject(doomed->GetInstanceId(), true);
    // The store path and the real path differ here. No object is loaded from this file, so its
    // explicit location alone has to keep it open.
    ASSERT_TRUE(store->OpenFileAt("archive:/member", archived, 0, 0, -1));
    EXPECT_TRUE(store->IsOpenedAtLocation("archive:/member"));

    store->CloseUnusedFiles();
    EXPECT_FALSE(store->IsFileOpen(plain));
    EXPECT_TRUE(store->Files().GlobalToReference(plainIndex)->Empty());
    EXPECT_TRUE(store->IsFileOpen(deleted));
    EXPECT_TRUE(store->IsFileOpen("archive:/member"));

    // The closed file keeps its index and ids and reopens with the same maps.
    const int32_t id = store->InstanceIdOf(plain, 1);
    // Loading by id is what reopens the file. Its externals still hold their old indices, so the
    // maps come out equal to the copies.
    EXPECT_NE(Load(id), nullptr);
    EXPECT_EQ(store->FileIndexForPath(plain, false), plainIndex);
    EXPECT_EQ(*store->Files().GlobalToReference(plainIndex), toReference);
    EXPECT_EQ(*store->Files().ReferenceToGlobal(plainIndex), toGlobal);

    // Closing an explicit location ends it.
    store->CloseFile("archive:/member", true);
    EXPECT_FALSE(store->IsOpenedAtLocation("archive:/member"));
}

TEST_F(ObjectStoreTest, OpenFileAtRefusesAFileAlreadyOpenAndMissingRealPathsSilently)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    ASSERT_NE(store->FileForPath(path), nullptr);
    ReportCapture reports;
    EXPECT_FALSE(store->OpenFileAt(path, path, 0, 0, -1));
    EXPECT_EQ(reports.CountContaining({"already loaded"}), 1u);
    // A real path that does not exist is refused without a report, so the count stays at the one
    // from the file already open. No location is left behind either.
    EXPECT_FALSE(store->OpenFileAt("archive:/gone", folder + "/gone.bin", 0, 0, -1));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_FALSE(store->IsOpenedAtLocation("archive:/gone"));
}

TEST_F(ObjectStoreTest, DescribeFileErrorNamesTooNewAndInvalidFilesAndAFailedOpenIsTriedAgain)
{
    ObjectFileImage tooNew(18, false);
    const std::string newer = Write("newer.bin", tooNew.Build());
    const std::string garbage = Write("garbage.bin", std::vector<uint8_t>(10, 0));  // shorter than a header
    const std::string missing = folder + "/missing.bin";
    // Nothing has opened the file before this call, so the description has to come from an attempt
    // to open it that the call makes itself.
    EXPECT_NE(store->DescribeFileError(newer).find("newer version"), std::string::npos);
    EXPECT_NE(store->DescribeFileError(newer).find(newer), std::string::npos);
    EXPECT_NE(store->DescribeFileError(garbage).find("not a valid object file"), std::string::npos);
    // A file that does not exist counts as neither too new nor invalid, so its text is empty.
    EXPECT_EQ(store->DescribeFileError(missing), CoreString());
    EXPECT_EQ(store->FileForPath(garbage), nullptr);

    // The next access tries again.
    WriteRecords("garbage.bin", {{1, 11}});
    // The file was rewritten under the same path. The earlier NotValid outcome does not block this
    // open, and success clears the error text.
    EXPECT_NE(store->FileForPath(garbage), nullptr);
    EXPECT_EQ(store->DescribeFileError(garbage), CoreString());
}

TEST_F(ObjectStoreTest, ReferencedFilesOutsideTheDataFolderOrWithParentSegmentsStayUnopened)
{
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char outsideBuffer[] = "/tmp/object_store_outside_XXXXXX";
    ASSERT_NE(mkdtemp(outsideBuffer), nullptr);
    const std::string outside = std::string(outsideBuffer) + "/secret.bin";
    // The contents are a valid object file, so a refusal can only be due to the path.
    const std::vector<uint8_t> bytes = StoreFileBytes({{1, 11}});
    ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), outside.c_str()));
    WriteRecords("inside.bin", {{1, 11}});
    ASSERT_TRUE(FileSystem::CreateDirectory((folder + "/sub").c_str()));
    // This leads to a file inside the data folder that exists and may be opened directly. It is
    // refused for its '..' segment, not for where it ends up.
    const std::string sneaky = folder + "/sub/../inside.bin";
    // The order of the externals sets the reference indices used below: 1 is the outside file, 2
    // the path with '..' and 3 the direct path.
    const std::string referrer =
        WriteRecords("referrer.bin", {{1, 11}}, {outside, sneaky, folder + "/inside.bin"});
    ASSERT_NE(store->FileForPath(referrer), nullptr);

    ReportCapture reports;
    const int32_t referrerIndex = store->FileIndexForPath(referrer, false);
    // Reference 1 is followed twice on purpose: both loads give null, yet only one report may name
    // the path.
    EXPECT_EQ(Load(store->ReferenceToInstanceId(referrerIndex, {1, 1})), nullptr);
    EXPECT_EQ(Load(store->ReferenceToInstanceId(referrerIndex, {1, 1})), nullptr);
    EXPECT_EQ(Load(store->ReferenceToInstanceId(referrerIndex, {2, 1})), nullptr);
    EXPECT_NE(Load(store->ReferenceToInstanceId(referrerIndex, {3, 1})), nullptr);
    EXPECT_EQ(reports.CountContaining({outside.c_str(), referrer.c_str()}), 1u);
    EXPECT_EQ(reports.CountContaining({sneaky.c_str(), ".."}), 1u);
    EXPECT_EQ(reports.Count(), 2u);
    // The engine itself may open the same file.
    EXPECT_NE(store->FileForPath(outside), nullptr);
    // The folder was made by this test outside the fixture's folder, so it is removed here.
    FileSystem::DeleteRecursive(outsideBuffer);
}

TEST_F(ObjectStoreTest, SideFilesBesideTheRealPathAreReadWholeIntoTheSlot)
{
    const std::string path = WriteRecords("a.bin", {{1, 11}});
    Write("a.bin.streamdata", std::vector<uint8_t>(10, 7));
    // The side file has to be written before this call, because opening the file is what reads it
    // into the slot. Entry 0 stays null as no matching file was written, and entry 1 holds the ten
    // bytes of the .streamdata file.
    const FileSlot* slot = store->FileForIndex(store->FileIndexForPath(path, true));
    ASSERT_NE(slot->file, nullptr);
    EXPECT_EQ(slot->sideFiles[0], nullptr);
    ASSERT_NE(slot->sideFiles[1], nullptr);
    EXPECT_EQ(slot->sideFiles[1]->size, 10u);
}

TEST_F(ObjectStoreTest, WrittenReferencesGoThroughTheWrittenFilesMapsAndAreZeroWhileNoFileIsWritten)
{
    const std::string written = WriteRecords("written.bin", {{1, 11}}, {folder + "/b.bin"});
    const std::string b = WriteRecords("b.bin", {{4, 44}});
    const std::string c = WriteRecords("c.bin", {{6, 66}});
    StoreRecord* own = Load(store->InstanceIdOf(written, 1));
    StoreRecord* inB = Load(store->InstanceIdOf(b, 4));
    StoreRecord* inC = Load(store->InstanceIdOf(c, 6));
    ASSERT_TRUE(own != nullptr && inB != nullptr && inC != nullptr);
    // Starting from 7, 7 shows that the call itself writes the zeros and does not just leave the
    // reference alone.
    FileReference reference{7, 7};
    ObjectRef::ToFileReference(inB, reference);
    EXPECT_EQ(reference.fileIndex, 0);
    EXPECT_EQ(reference.localId, 0);

    store->SetWritingFileIndex(store->FileIndexForPath(written, false));
    struct Case {
        NativeObject* object;
        FileReference expected;
    };
    // The written file is its own reference 0, and b.bin is already its external 1. c.bin is not
    // an external yet, so the first conversion appends it as 2 and the second one finds it there.
    const Case cases[] = {{own, {0, 1}}, {inB, {1, 4}}, {inC, {2, 6}}, {inC, {2, 6}}};
    for (const Case& test : cases) {
        ObjectRef::ToFileReference(test.object, reference);
        EXPECT_EQ(reference.fileIndex, test.expected.fileIndex);
        EXPECT_EQ(reference.localId, test.expected.localId);
    }
    EXPECT_EQ(store->FileForPath(written)->ExternalCount(), 2u);  // c.bin was added once
    // External() counts from zero while reference indices start at 1 for externals, so reference
    // index 2 is External(1).
    EXPECT_EQ(store->FileForPath(written)->External(1).path, CoreString(c));
    // Back to -1, the state in which no file is written and conversions give zero.
    store->SetWritingFileIndex(-1);
}

TEST_F(ObjectStoreTest, ListingAFileLeavesOutDeletedAbstractAndUnregisteredObjects)
{
    // Record 3 carries the id of an abstract class and record 4 an id that is not registered.
    // Record 2 is deleted next, which leaves 1 and 5.
    const std::string path = WriteRecords(
        "a.bin", {{1, 11}, {2, 22}, {3, 0, {0, 0}, AbstractStoreRecord::PersistentId}, {4, 0, {0, 0}, 999}, {5, 55}});
    store->ForgetObject(Load(store->InstanceIdOf(path, 2))->GetInstanceId(), true);
    DynamicArray<int64_t> localIds(LabelTempArray);
    store->ListObjectsOfFile(path, localIds);
    EXPECT_EQ(std::vector<int64_t>(localIds.begin(), localIds.end()), (std::vector<int64_t>{1, 5}));
    DynamicArray<int64_t> typedIds(LabelTempArray);
    DynamicArray<const TypeRecord*> types(LabelTempArray);
    // The two arrays run in parallel: types[1] is the class of typedIds[1], which is local id 5.
    store->ListObjectsAndTypesOfFile(path, typedIds, types);
    EXPECT_EQ(std::vector<int64_t>(typedIds.begin(), typedIds.end()), (std::vector<int64_t>{1, 5}));
    ASSERT_EQ(types.Size(), 2u);
    EXPECT_EQ(types[1], &StoreRecord::typeRecord);

    // Forgetting a file's ids gives its locations new ids; a path without an index is refused.
    const int32_t before = store->InstanceIdOf(path, 5);
    // The location itself stays usable. It gets a larger id when asked for again, so an id held
    // from before no longer matches it.
    EXPECT_TRUE(store->ForgetFileIds(path));
    EXPECT_GT(store->InstanceIdOf(path, 5), before);
    EXPECT_FALSE(store->ForgetFileIds(folder + "/unknown.bin"));
}

}  // namespace
