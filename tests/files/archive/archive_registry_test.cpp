/*
 * Tests the registry that merges the nodes of several mounted archives into one tree of paths
 * under a prefix. Archives are written to disk, mounted and added; a path is the archive's mount
 * prefix followed by the node's path, and the archive added last wins a shared one. Entries
 * attached to the registry can be opened, measured and enumerated like files, but not written.
 * Open streams keep working after their archive has been removed.
 */
#include "files/archive/archive_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_support.h"
#include "files/archive/archive_writer.h"
#include "files/file_handle.h"
#include "tests/files/file_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// One node to write. The path is relative to the archive, without the mount prefix.
struct ArchiveFile {
    std::string path;
    std::string contents;  // ignored for directories
    bool directory = false;
};

// Adds archive writing, mounting and lookup helpers to the file system fixture. It keeps the
// mounted archives in a list and releases them itself, so tests do not release what MountFile
// returns.
class ArchiveRegistryTest : public FileSystemTest {
protected:
    // Writes an archive of the files (LZ4 blocks) at the relative path.
    std::string WriteArchive(const std::string& relative, const std::vector<ArchiveFile>& files)
    {
        const std::string path = Path(relative);
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Begin(path.c_str(), false));
        EXPECT_TRUE(writer.SetBlockMode(CodecLz4, 1, 64));
        // Runs over the uncompressed contents in the order given. A directory adds nothing, so the
        // file after it gets the same offset. For "abcdef" followed by "0123456789" the nodes
        // start at 0 and 6.
        uint64_t offset = 0;
        for (const ArchiveFile& file : files) {
            const uint64_t size = file.directory ? 0 : file.contents.size();
            EXPECT_TRUE(writer.Write(file.contents.data(), size));
            EXPECT_TRUE(writer.AddNode(file.path.c_str(), file.directory ? NodeFlagDirectory : 0, offset, size));
            offset += size;
        }
        uint32_t crc = 0;
        EXPECT_TRUE(writer.Finish(crc));
        return path;
    }

    ArchiveFileSystem* MountFile(const std::string& path, const char* mountPrefix)
    {
        ArchiveFileSystem* archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
        EXPECT_EQ(archive->Mount(path.c_str(), 0), 0);
        archive->SetMountPrefix(mountPrefix);
        // The file is closed once the directory has been read, so later reads start from an
        // archive with a closed file.
        archive->CloseFile();
        mounted.push_back(archive);
        return archive;
    }

    void TearDown() override
    {
        // Runs after the test body, when the registries declared there are already destroyed, and
        // gives back the references created in MountFile.
        for (ArchiveFileSystem* archive : mounted)
            archive->Release();
        FileSystemTest::TearDown();
    }

    static std::string ServedText(MountedArchiveRegistry& registry, const char* path)
    {
        FileEntry entry;
        entry.SetPath(path);
        // Binds the entry straight to the given registry, so these tests need no handler mounted
        // for the prefix.
        registry.AttachEntry(entry);
        FileHandle handle;
        if (!handle.Open(entry, FileOpenMode::Read, 0))
            return "<none>";
        std::string text(handle.GetSize(), '\0');
        uint64_t read = 0;
        handle.ReadAt(0, text.size(), text.data(), read);
        // Trims the buffer to what was read, so a short read shows up as a shorter text and not as
        // trailing zeros.
        text.resize(read);
        return text;
    }

    static std::vector<std::string> Listing(MountedArchiveRegistry& registry, const char* path, bool recursive,
                                            bool* answered = nullptr, uint32_t filter = 0)
    {
        FileEntry entry;
        entry.SetPath(path);
        DynamicArray<EnumeratedEntry> list(LabelTempArray);
        // The result is kept apart from the list, since a directory that does not exist and one
        // without entries both give an empty list.
        const bool ok = registry.Enumerate(entry, list, recursive, 0, filter);
        if (answered != nullptr)
            *answered = ok;
        std::vector<std::string> paths;
        // Directories are marked with a trailing slash, so expected lists check the type along
        // with the path.
        for (const EnumeratedEntry& record : list)
            paths.push_back(std::string(record.path) + (record.isDirectory ? "/" : ""));
        return paths;
    }

    std::vector<ArchiveFileSystem*> mounted;
};

}  // namespace

TEST_F(ArchiveRegistryTest, FindTakesThePathWithOrWithoutPrefixAndLeadingSlash)
{
    MountedArchiveRegistry registry("reg:/");
    // The trailing slash is not part of the stored prefix, so paths match with or without a slash
    // after the colon.
    EXPECT_EQ(registry.Prefix(), "reg:");
    ArchiveFileSystem* archive = MountFile(WriteArchive("one.archive", {{"a/b.txt", "bee"}}), "cab/");
    registry.AddArchive(archive);
    ArchiveRegistryEntry found;
    for (const char* path : {"reg:/cab/a/b.txt", "reg:cab/a/b.txt", "/cab/a/b.txt", "cab/a/b.txt"}) {
        ASSERT_TRUE(registry.Find(path, found)) << path;
        EXPECT_EQ(found.archive, archive);
        // The node keeps its path inside the archive; the mount prefix "cab/" belongs to the
        // lookup key.
        EXPECT_EQ(found.node->path, "a/b.txt");
    }
    // One leading slash is dropped, not a run of them, unlike in the mount point's RelativePath.
    // The next lookup fails because it lacks the mount prefix.
    EXPECT_FALSE(registry.Find("//cab/a/b.txt", found));
    EXPECT_FALSE(registry.Find("a/b.txt", found));
    EXPECT_TRUE(registry.OwnsPath("reg:/x"));
    EXPECT_FALSE(registry.OwnsPath("re"));
}

TEST_F(ArchiveRegistryTest, TheNewestArchiveServesAPathAndRemovalHandsItBack)
{
    MountedArchiveRegistry registry("reg:");
    ArchiveFileSystem* older = MountFile(WriteArchive("older.archive", {{"shared", "older"}, {"mine", "old only"}}), "");
    ArchiveFileSystem* newer = MountFile(WriteArchive("newer.archive", {{"shared", "newer"}}), "");
    registry.AddArchive(older);
    registry.AddArchive(newer);
    EXPECT_EQ(ServedText(registry, "reg:/shared"), "newer");

    // Removing the archive that serves the path gives it back to the other one.
    registry.RemoveArchive(newer);
    EXPECT_EQ(ServedText(registry, "reg:/shared"), "older");
    // Adding it again makes it the newest once more, so it takes the path back.
    registry.AddArchive(newer);
    EXPECT_EQ(ServedText(registry, "reg:/shared"), "newer");
    // Removing the one that no longer serves it leaves the survivor's files alone.
    registry.RemoveArchive(older);
    EXPECT_EQ(ServedText(registry, "reg:/shared"), "newer");
    // This file existed just in the removed archive, so nothing can take over.
    EXPECT_EQ(ServedText(registry, "reg:/mine"), "<none>");
    EXPECT_TRUE(registry.HasArchives());
    registry.RemoveArchive(newer);
    EXPECT_FALSE(registry.HasArchives());
    EXPECT_EQ(ServedText(registry, "reg:/shared"), "<none>");
    EXPECT_TRUE(registry.RemoveArchive(newer));  // not in the list: nothing changes
}

TEST_F(ArchiveRegistryTest, EnumerationListsChildrenOrTheSubtreeAndNotLookalikeSiblings)
{
    MountedArchiveRegistry registry("reg:");
    registry.AddArchive(MountFile(WriteArchive("tree.archive", {{"a", "", true},
                                                                {"a/one.txt", "1"},
                                                                {"a/sub", "", true},
                                                                {"a/sub/deep.txt", "2"},
                                                                {"a.txt", "3"},
                                                                {"a2", "", true},
                                                                {"a2/other.txt", "4"}}),
                                  ""));
    // The names "a.txt" and "a2" also begin with "a" and sort around "a/". Matching on the bare
    // text would list them, so a child must have a slash right after the directory's name.
    EXPECT_EQ(Listing(registry, "reg:/a", false), (std::vector<std::string>{"reg:/a/one.txt", "reg:/a/sub/"}));
    // Results keep the spelling of the query: no prefix here, and a trailing slash is not doubled.
    // The bare "reg:" below gets a slash put in.
    EXPECT_EQ(Listing(registry, "a/", true), (std::vector<std::string>{"a/one.txt", "a/sub/", "a/sub/deep.txt"}));
    EXPECT_EQ(Listing(registry, "reg:", false), (std::vector<std::string>{"reg:/a/", "reg:/a.txt", "reg:/a2/"}));
    // This filter drops the subdirectory and leaves the file.
    EXPECT_EQ(Listing(registry, "a", false, nullptr, EnumerateFilterUnflaggedDirectories),
              (std::vector<std::string>{"a/one.txt"}));
    bool answered = true;
    EXPECT_TRUE(Listing(registry, "reg:/missing", false, &answered).empty());
    EXPECT_FALSE(answered);
}

TEST_F(ArchiveRegistryTest, EntryStreamsReadTheNodeAndRefuseWritingAndSeeksToTheEnd)
{
    MountedArchiveRegistry registry("reg:");
    registry.AddArchive(
        MountFile(WriteArchive("streams.archive", {{"second", "abcdef"}, {"first", "0123456789"}}), ""));
    FileEntry entry;
    entry.SetPath("reg:/second");
    registry.AttachEntry(entry);
    EXPECT_TRUE(registry.Exists(entry));
    EXPECT_FALSE(registry.IsDirectory(entry));
    EXPECT_EQ(registry.GetSize(entry), 6u);
    FileHandle writing;
    EXPECT_FALSE(writing.Open(entry, FileOpenMode::Write, 0));
    EXPECT_FALSE(writing.Open(entry, FileOpenMode::ReadWrite, 0));

    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    EXPECT_EQ(handle.GetSize(), 6u);
    FileStream* stream = static_cast<FileStream*>(handle.entry.openFile);
    // Seeking to the size itself is refused; offset 5 is the last valid position.
    EXPECT_FALSE(stream->Seek(6, FileSeekBegin));
    EXPECT_TRUE(stream->Seek(5, FileSeekBegin));
    char out[8] = {};
    // Starts from a value the read cannot return, so the check shows that the count was written.
    uint64_t read = 99;
    ASSERT_TRUE(stream->Read(8, out, read));
    EXPECT_EQ(std::string(out, read), "f");
    // The request is cut to the node's four remaining bytes and must not run on into the
    // neighbouring "0123".
    ASSERT_TRUE(stream->ReadAt(2, 100, out, read));
    EXPECT_EQ(std::string(out, read), "cdef");
    EXPECT_TRUE(stream->ReadAt(6, 4, out, read));  // the archive answers 0 bytes inside its data
    EXPECT_EQ(read, 0u);
    // One past the node's end fails, while the end itself succeeds with zero bytes.
    EXPECT_FALSE(stream->ReadAt(7, 4, out, read));
    uint64_t written = 0;
    EXPECT_FALSE(handle.Write(1, "x", written));
    EXPECT_TRUE(handle.Close());
}

TEST_F(ArchiveRegistryTest, MountArchiveRefusesASecondMountOfOnePathAndStreamsOutliveRemoval)
{
    ReportCapture capture;
    MountedArchiveRegistry registry("reg:");
    const std::string path = WriteArchive("mounted.archive", {{"file", "held"}});
    ASSERT_TRUE(registry.MountArchive(path.c_str(), "m/"));
    // The refused second mount leaves the first in place, as the read of "held" below shows.
    EXPECT_FALSE(registry.MountArchive(path.c_str(), "m/"));
    EXPECT_FALSE(registry.MountArchive(Path("absent.archive").c_str(), ""));
    EXPECT_EQ(capture.CountContaining({"absent.archive"}), 1u);
    EXPECT_EQ(ServedText(registry, "reg:/m/file"), "held");

    ArchiveRegistryEntry found;
    // MountArchive does not hand out the archive, so the lookup supplies the pointer needed to
    // remove it.
    ASSERT_TRUE(registry.Find("m/file", found));
    FileEntry entry;
    entry.SetPath("reg:/m/file");
    registry.AttachEntry(entry);
    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    // The handle is still open here. New lookups must fail at once, but the stream has to keep the
    // archive alive until it is closed.
    registry.RemoveArchive(found.archive);
    EXPECT_FALSE(registry.Find("m/file", found));
    char out[4];
    uint64_t read = 0;
    ASSERT_TRUE(handle.ReadAt(0, 4, out, read));
    EXPECT_EQ(std::string(out, read), "held");
}
