/*
 * Exercises a table that numbers paths from 0 in the order they are added and keeps a slot and two
 * reference maps for each index. FileIndexForPath adds or finds a path. RegisterFileReferences
 * then fills a file's two maps from the indices of its externals, and ClearFileReferences empties
 * them while path and index stay. MayOpen checks the roots and remaps for a path that only
 * references have named, so which call added a path matters later.
 */
#include "serialize/object_store_file_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serialize/object_store_path_remap_table.h"
#include "tests/support/report_capture.h"

namespace {

// Copies the entries out in map order, so one comparison with a vector literal checks content,
// order and count together.
std::vector<FileRefMap::Entry> EntriesOf(const FileRefMap* map)
{
    return std::vector<FileRefMap::Entry>(map->Entries().begin(), map->Entries().end());
}

}  // namespace

// ---- Paths and indices --------------------------------------------------------------------------------

TEST(ObjectStoreFileTableTest, PathsMatchWithoutAsciiCaseAndKeepTheFormGivenFirst)
{
    ObjectStoreFileTable table;
    EXPECT_EQ(table.FileIndexForPath("Assets/Level.File", false), -1);
    EXPECT_EQ(table.FileCount(), 0);

    EXPECT_EQ(table.FileIndexForPath("Assets/Level.File", true), 0);
    EXPECT_EQ(table.FileIndexForPath("assets/level.file", true), 0);
    EXPECT_EQ(table.FileIndexForPath("ASSETS/LEVEL.FILE", false), 0);
    EXPECT_EQ(table.PathForFileIndex(0), "Assets/Level.File");
    // Folding is ASCII only: other letters keep their case.
    EXPECT_EQ(table.FileIndexForPath("Caf\xc3\xa9.file", true), 1);
    // The two names differ only in the second UTF-8 byte of one letter, a9 against 89. Neither
    // byte is ASCII, so folding leaves both alone and the names get separate indices.
    EXPECT_EQ(table.FileIndexForPath("Caf\xc3\x89.file", true), 2);
    EXPECT_EQ(table.FileCount(), 3);

    // Three files make 0 to 2 the valid indices, so -1 and 3 are the nearest values outside on
    // either side. The accessors answer these with an empty path or null.
    for (int32_t outside : {-1, 3, 1000})
        EXPECT_EQ(table.PathForFileIndex(outside), "") << outside;
    EXPECT_EQ(table.Slot(3), nullptr);
    EXPECT_EQ(table.Slot(-1), nullptr);
    EXPECT_EQ(table.GlobalToReference(3), nullptr);
    EXPECT_EQ(table.ReferenceToGlobal(-1), nullptr);
}

TEST(ObjectStoreFileTableTest, IndicesAndSlotContentsStayWhileTheSlotListGrows)
{
    ObjectStoreFileTable table;
    const int32_t first = table.FileIndexForPath("first.file", true);
    FileSlot* slot = table.Slot(first);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->HasDeletions());
    // One positive and one negative id are marked, so local ids have to be handled as signed. The
    // unmarked 13 further down shows that a neighbouring id is not caught as well.
    ASSERT_TRUE(slot->MarkDeleted(12));
    ASSERT_TRUE(slot->MarkDeleted(-3));
    slot->openResult = ObjectFileOpenResult::NotValid;

    // "first.file" already holds index 0, so "file0" gets 1 and "file299" gets 300. That makes 300
    // the last valid index and 301 the first one without a slot.
    for (int index = 0; index < 300; ++index)
        ASSERT_EQ(table.FileIndexForPath("file" + std::to_string(index), true), index + 1);

    // The slot is fetched again by index instead of reusing the pointer from before the growth.
    // What is checked is that the contents survive, not that the address does.
    const FileSlot* again = table.Slot(first);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->HasDeletions());
    EXPECT_TRUE(again->IsDeleted(12));
    EXPECT_TRUE(again->IsDeleted(-3));
    EXPECT_FALSE(again->IsDeleted(13));
    EXPECT_EQ(again->openResult, ObjectFileOpenResult::NotValid);
    EXPECT_EQ(table.FileIndexForPath("FIRST.file", false), first);
    EXPECT_EQ(table.FileIndexForPath("file150", false), 151);
    // One slot and two reference maps per index, empty when new.
    EXPECT_NE(table.GlobalToReference(300), nullptr);
    EXPECT_TRUE(table.ReferenceToGlobal(300)->Empty());
    EXPECT_EQ(table.Slot(301), nullptr);
    EXPECT_FALSE(table.Slot(300)->HasDeletions());

    // Releasing the list also drops its marks: id 12 reads as not deleted afterwards.
    table.Slot(first)->ReleaseDeletedList();
    EXPECT_FALSE(table.Slot(first)->IsDeleted(12));
}

// ---- Reference maps -------------------------------------------------------------------------------------

TEST(ObjectStoreFileTableTest, RegisteredReferencesFillBothMapsAndRebuildIdenticallyAfterAClear)
{
    ObjectStoreFileTable table;
    const int32_t file = table.FileIndexForPath("scene.file", true);
    // The file's externals name files not yet known: their indices are made during the open,
    // and the slot list grows meanwhile.
    std::vector<int32_t> externals;
    // "SCENE.file" folds to the file being opened and so yields its index 0, while the other two
    // paths get 1 and 2. The third argument names the file that makes the reference.
    for (const char* path : {"z.file", "a.file", "SCENE.file"})
        externals.push_back(table.FileIndexForPath(path, true, file));
    EXPECT_EQ(externals, (std::vector<int32_t>{1, 2, 0}));

    // The slot keeps the larger of its own value and the registered one: registering 25 leaves 40
    // in place, and registering 90 further down raises it to 90.
    table.Slot(file)->highestLocalId = 40;
    table.RegisterFileReferences(file, 25, externals.data(), static_cast<uint32_t>(externals.size()));
    EXPECT_EQ(table.Slot(file)->highestLocalId, 40);
    // The file names itself through its third external, but index 0 stays the file itself.
    EXPECT_EQ(EntriesOf(table.GlobalToReference(file)), (std::vector<FileRefMap::Entry>{{0, 0}, {1, 1}, {2, 2}}));
    // Reference index 0 stands for the file itself and external n of the array, counted from zero,
    // gets n + 1. The third external therefore appears as {3, 0}. The opposite map has one entry
    // per global index, which is why it keeps {0, 0} and gains no {0, 3}.
    EXPECT_EQ(EntriesOf(table.ReferenceToGlobal(file)),
              (std::vector<FileRefMap::Entry>{{0, 0}, {1, 1}, {2, 2}, {3, 0}}));
    // These are copies and not pointers, because the clear below empties the maps in the table and
    // the comparison afterwards needs the old contents.
    const FileRefMap toReference = *table.GlobalToReference(file);
    const FileRefMap toGlobal = *table.ReferenceToGlobal(file);

    table.ClearFileReferences(file);
    EXPECT_TRUE(table.GlobalToReference(file)->Empty());
    EXPECT_TRUE(table.ReferenceToGlobal(file)->Empty());
    EXPECT_EQ(table.PathForFileIndex(file), "scene.file");

    table.RegisterFileReferences(file, 90, externals.data(), static_cast<uint32_t>(externals.size()));
    EXPECT_EQ(*table.GlobalToReference(file), toReference);
    EXPECT_EQ(*table.ReferenceToGlobal(file), toGlobal);
    EXPECT_EQ(table.Slot(file)->highestLocalId, 90);

    table.RegisterFileReferences(7, 1, externals.data(), 1);  // no such index: ignored
    table.ClearFileReferences(-1);
    EXPECT_EQ(table.FileCount(), 3);
}

// ---- Describing open failures ---------------------------------------------------------------------------

TEST(ObjectStoreFileTableTest, DescribeFileErrorNamesThePathForTheTwoFailedOpenResults)
{
    ObjectStoreFileTable table;
    const int32_t index = table.FileIndexForPath("Data/level3.file", true);
    // Only the two failures produce text. Success and the cast value 2 both expect an empty
    // string, so an empty description does not by itself tell that a file was opened.
    const struct {
        ObjectFileOpenResult result;
        const char* fragment;  // null: empty text
    } cases[] = {
        {ObjectFileOpenResult::TooNew, "newer version of the engine"},
        {ObjectFileOpenResult::NotValid, "not a valid object file"},
        {ObjectFileOpenResult::Success, nullptr},
        {static_cast<ObjectFileOpenResult>(2), nullptr},
    };
    for (const auto& c : cases) {
        // The result is put straight into the slot, so the description can be checked without a
        // file on disk.
        table.Slot(index)->openResult = c.result;
        const CoreString text = table.DescribeFileError(index);
        if (c.fragment == nullptr) {
            EXPECT_EQ(text, "") << static_cast<int>(c.result);
        } else {
            EXPECT_NE(text.find(c.fragment), CoreString::npos) << text;
            EXPECT_NE(text.find("'Data/level3.file'"), CoreString::npos) << text;
        }
    }
    EXPECT_EQ(table.DescribeFileError(5), "");
}

// ---- Opening referenced paths ---------------------------------------------------------------------------

TEST(ObjectStoreFileTableTest, APathKnownOnlyFromReferencesOpensOnlyInsideTheRootsOrWhenRemapped)
{
    ObjectStoreFileTable table;
    PathRemapTable remaps;
    remaps.SetPathRemap("builtin/extra.file", "/opt/engine/extra.file");
    const ReferencedPathRoots roots{CoreString("/game/data"), CoreString("archive:/")};
    const int32_t scene = table.FileIndexForPath("level.file", true);
    // Added without a referring file, so this path counts as given by the engine and the roots do
    // not restrict it. The third argument in the loop below is what makes the other paths mere
    // references.
    const int32_t engineGiven = table.FileIndexForPath("/anywhere/else.file", true);

    // The caller supplies the real path, and both paths are judged. "../secrets.file" comes with a
    // real path free of '..', so its report about '..' has to come from the referenced path.
    const struct {
        const char* path;
        const char* realPath;
        bool opens;
    } cases[] = {
        {"shared.file", "/game/data/shared.file", true},
        {"archive:/CAB-1/shared.file", "archive:/CAB-1/shared.file", true},
        {"Builtin/Extra.file", "/opt/engine/extra.file", true},  // remapped by the engine
        {"/etc/passwd", "/etc/passwd", false},
        {"../secrets.file", "/game/secrets.file", false},
        {"sub/../../x.file", "/game/data/sub/../../x.file", false},
    };
    ReportCapture reports;
    for (const auto& c : cases) {
        const int32_t index = table.FileIndexForPath(c.path, true, scene);
        EXPECT_EQ(table.MayOpen(index, c.realPath, remaps, roots), c.opens) << c.path;
        // A refusal is repeated but not reported again: three refused paths asked twice each give
        // three reports, not six.
        EXPECT_EQ(table.MayOpen(index, c.realPath, remaps, roots), c.opens) << c.path;  // asked again
    }
    // One report per refused path, naming it and the referring file.
    ASSERT_EQ(reports.Count(), 3u);
    EXPECT_EQ(reports.CountContaining({"'/etc/passwd'", "'level.file'"}), 1u);
    EXPECT_EQ(reports.CountContaining({"'../secrets.file'", "'level.file'", "'..'"}), 1u);
    EXPECT_EQ(reports.CountContaining({"'sub/../../x.file'", "'level.file'"}), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);

    // Paths the engine gives are not restricted, also when a reference named them first.
    EXPECT_TRUE(table.MayOpen(engineGiven, "/anywhere/else.file", remaps, roots));
    // Neither a lookup that adds nothing nor a further reference lifts the restriction. Only the
    // adding call without a referring file does, and it finds the same entry in other letter case.
    const int32_t named = table.FileIndexForPath("/etc/passwd", false);
    EXPECT_EQ(table.FileIndexForPath("/etc/passwd", true, scene), named);  // another reference
    EXPECT_FALSE(table.MayOpen(named, "/etc/passwd", remaps, roots));
    EXPECT_EQ(table.FileIndexForPath("/ETC/passwd", true), named);  // now the engine asks for it
    EXPECT_TRUE(table.MayOpen(named, "/etc/passwd", remaps, roots));
    // An index without a file is refused even though the real path lies inside the data folder,
    // and it adds no report.
    EXPECT_FALSE(table.MayOpen(99, "/game/data/x", remaps, roots));
    EXPECT_EQ(reports.Count(), 3u);
}
