/*
 * Tests the conversion between file references and instance ids in both directions. Reading takes
 * the reference index through the file's map to a global index, then asks the remapper for the id
 * of that location. Writing starts from the id's location and uses the opposite map, calling an
 * appender when the written file does not reference the target yet. Both directions share one
 * table and one remapper, so a written reference can be read back.
 */
#include "serialize/object_store_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serialize/instance_id_remapper.h"
#include "serialize/object_store_file_table.h"

namespace {

// Files 0 to 7, where file 7 references "ext-a", "ext-b" and "ext-c" (indices 8 to 10, made
// while it opens) and file 3 references nothing.
class ObjectStoreReferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int index = 0; index < 8; ++index)
            ASSERT_EQ(files.FileIndexForPath("file" + std::to_string(index), true), index);
        Open(7, {"ext-a", "ext-b", "ext-c"});
        Open(3, {});
    }

    // What the store's open step does with a file's external references.
    void Open(int32_t index, const std::vector<const char*>& externalPaths)
    {
        std::vector<int32_t> externals;
        for (const char* path : externalPaths)
            externals.push_back(files.FileIndexForPath(path, true, index));
        // The order of the paths sets the reference indices: the first external becomes 1, as 0 is
        // the file itself.
        files.RegisterFileReferences(index, 0, externals.data(), static_cast<uint32_t>(externals.size()));
    }

    int32_t Read(int32_t fileIndex, FileReference reference)
    {
        return ReferenceToInstanceId(files, remapper, fileIndex, reference);
    }

    ObjectStoreFileTable files;
    InstanceIdRemapper remapper;
};

// Appends to a pretend object file that already has a number of externals.
struct FakeWrittenFile {
    int32_t externalCount = 0;
    std::vector<int32_t> appended;
    bool fails = false;

    // Returns the reference index of the new external, which equals the count after appending:
    // with 3 externals the next one is 4. 0 signals failure and cannot be mistaken for an
    // external, since it means the file itself.
    static int32_t Append(void* userData, int32_t globalFileIndex)
    {
        auto* file = static_cast<FakeWrittenFile*>(userData);
        if (file->fails)
            return 0;
        file->appended.push_back(globalFileIndex);
        return ++file->externalCount;
    }
    // The appender holds a plain pointer to this object, so the object has to outlive every use of
    // it.
    ExternalReferenceAppender Appender() { return ExternalReferenceAppender{&Append, this}; }
};

}  // namespace

// ---- Reading ---------------------------------------------------------------------------------------------

TEST_F(ObjectStoreReferencesTest, ReadReferencesResolveThroughTheFilesReferenceMap)
{
    const int32_t ownFile = Read(7, {0, 5});
    EXPECT_NE(ownFile, 0);
    EXPECT_EQ(ownFile, remapper.InstanceIdFor({7, 5}));
    const int32_t second = Read(7, {2, 5});
    EXPECT_EQ(second, remapper.InstanceIdFor({files.FileIndexForPath("ext-b", false), 5}));
    EXPECT_EQ(Read(7, {3, 1}), remapper.InstanceIdFor({10, 1}));
    EXPECT_EQ(Read(7, {2, 5}), second);

    const struct {
        int32_t fileIndex;
        FileReference reference;
    } nulls[] = {
        {7, {9, 5}},   // past the file's three externals
        {7, {4, 5}},
        {7, {-1, 5}},
        {7, {2, 0}},   // local id 0 is no object
        {3, {1, 5}},   // a file without externals
        {-1, {0, 5}},  // no file is being read
        {99, {0, 5}},
    };
    // Taken before the loop to show that references resolving to 0 add no mapping to the remapper
    // either.
    const uint32_t mapped = remapper.MappedCount();
    for (const auto& c : nulls)
        EXPECT_EQ(Read(c.fileIndex, c.reference), 0) << c.fileIndex << ": {" << c.reference.fileIndex << ", "
                                                     << c.reference.localId << "}";
    EXPECT_EQ(remapper.MappedCount(), mapped);
}

// ---- Writing ---------------------------------------------------------------------------------------------

TEST_F(ObjectStoreReferencesTest, WrittenIdsTakeTheFilesReferenceIndexAndAppendNewExternalsOnce)
{
    // The count of 3 matches the externals file 7 was opened with. With another number the
    // appended index would not follow on from the map.
    FakeWrittenFile written{3};
    const int32_t own = remapper.InstanceIdFor({7, 11});
    const int32_t inExtB = remapper.InstanceIdFor({9, 12});
    const int32_t inFile2 = remapper.InstanceIdFor({2, 13});
    const int32_t alsoInFile2 = remapper.InstanceIdFor({2, 14});

    auto write = [&](int32_t writing, int32_t id) {
        return InstanceIdToReference(files, remapper, writing, id, written.Appender());
    };
    auto same = [](FileReference a, FileReference b) { return a.fileIndex == b.fileIndex && a.localId == b.localId; };

    EXPECT_TRUE(same(write(7, own), {0, 11}));
    EXPECT_TRUE(same(write(7, inExtB), {2, 12}));
    EXPECT_TRUE(written.appended.empty());

    // File 2 is not referenced by file 7 yet, so the appender raises the count from 3 to 4 and the
    // result is {4, 13}. The next id in file 2 finds that entry and appends nothing.
    EXPECT_TRUE(same(write(7, inFile2), {4, 13}));
    EXPECT_TRUE(same(write(7, alsoInFile2), {4, 14}));
    EXPECT_EQ(written.appended, (std::vector<int32_t>{2}));
    EXPECT_EQ(*files.ReferenceToGlobal(7)->Find(4), 2);
    EXPECT_EQ(Read(7, {4, 13}), inFile2);  // and back

    // Nothing to convert: {0, 0}, and no external is added.
    for (const auto& [writing, id] : std::vector<std::pair<int32_t, int32_t>>{{-1, own}, {7, 0}, {7, 1000}, {7, -8}, {42, own}})
        EXPECT_TRUE(same(write(writing, id), {0, 0})) << writing << ", " << id;
    EXPECT_EQ(written.appended.size(), 1u);

    written.fails = true;
    EXPECT_TRUE(same(write(7, remapper.InstanceIdFor({5, 1})), {0, 0}));
    // A failed append must leave no entry, or a later write would use a reference index that the
    // file does not have.
    EXPECT_EQ(files.GlobalToReference(7)->Find(5), nullptr);
    // An appender without a function is enough here, because file 2 is already in the map as 4.
    EXPECT_TRUE(same(InstanceIdToReference(files, remapper, 7, inFile2, ExternalReferenceAppender{nullptr, nullptr}), {4, 13}));
}
