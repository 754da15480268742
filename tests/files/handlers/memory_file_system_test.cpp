/*
 * Drives a MemoryFileSystem whose paths begin with "mem:/", partly through FileHandles opened on
 * attached entries and partly by direct calls. The fixture helpers build entries, write or read
 * whole files and turn listings into strings, so many checks come down to comparing text.
 * Googletest builds a new fixture for each test, which means that each one starts with an empty
 * system.
 */
#include "files/handlers/memory_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_handle.h"

namespace {

class MemoryFileSystemTest : public ::testing::Test {
protected:
    // An empty path gives "mem:/", the root. Tests use it to list everything and to try operations
    // that the root must refuse.
    FileEntry Entry(const std::string& path)
    {
        FileEntry entry;
        std::strncpy(entry.path, ("mem:/" + path).c_str(), FileEntryPathMaxLength);
        system.AttachEntry(entry);
        return entry;
    }

    // False stands for a refused open, a short write or a failed close alike.
    bool WriteText(const std::string& path, const std::string& text, FileOpenMode mode = FileOpenMode::Write)
    {
        FileHandle handle;
        if (!handle.Open(Entry(path), mode, 0))
            return false;
        uint64_t written = 0;
        const bool ok = handle.Write(text.size(), text.data(), written) && written == text.size();
        // Close stands on the left so that it runs even after a failed write. With the operands
        // swapped, && would skip it.
        return handle.Close() && ok;
    }

    std::string ReadText(const std::string& path)
    {
        FileHandle handle;
        // The marker keeps a refused open apart from an empty file, which yields an empty string.
        if (!handle.Open(Entry(path), FileOpenMode::Read, 0))
            return "<closed>";
        std::string text(handle.GetSize(), '\0');
        uint64_t read = 0;
        handle.ReadAt(0, text.size(), text.data(), read);
        // Cut to the number of bytes really delivered, so a short read shows up as missing text
        // and not as trailing zeros.
        return text.substr(0, read);
    }

    // Directories get a trailing "/" to tell them from files. A refused listing comes back as
    // "<false>", which an empty directory does not produce.
    std::vector<std::string> Listing(const std::string& path, bool recursive)
    {
        FileEntry entry = Entry(path);
        DynamicArray<EnumeratedEntry> list(LabelTempArray);
        if (!system.Enumerate(entry, list, recursive, 0, 0))
            return {"<false>"};
        std::vector<std::string> paths;
        for (const EnumeratedEntry& record : list)
            paths.push_back(std::string(record.path) + (record.isDirectory ? "/" : ""));
        return paths;
    }

    MemoryFileSystem system{"mem:/"};
};

}  // namespace

TEST_F(MemoryFileSystemTest, LookupsIgnoreCaseAndListingsKeepIt)
{
    ASSERT_TRUE(WriteText("Docs/ReadMe.TXT", "hello"));
    EXPECT_EQ(ReadText("docs/readme.txt"), "hello");
    FileEntry directory = Entry("Docs");
    EXPECT_FALSE(system.Exists(directory));  // only the file was made: parents are not nodes
    ASSERT_TRUE(system.CreateDirectory(directory));
    EXPECT_TRUE(system.IsDirectory(directory));
    EXPECT_FALSE(system.CreateDirectory(directory));
    // Docs is listed because it was created explicitly above. Both names keep the case they were
    // written with, although the lookup used lower case.
    EXPECT_EQ(Listing("", true), (std::vector<std::string>{"mem:/Docs/", "mem:/Docs/ReadMe.TXT"}));
    // Everything up to and including the prefix is dropped, then the separators at both ends:
    // "x/mem:/\a/b/" leaves "a/b".
    EXPECT_EQ(system.RelativePath("x/mem:/\\a/b/"), "a/b");
}

TEST_F(MemoryFileSystemTest, WritingExcludesOtherOpensAndModesTruncateOverwriteOrAppend)
{
    ASSERT_TRUE(WriteText("f", "0123456789"));
    FileHandle writer;
    ASSERT_TRUE(writer.Open(Entry("f"), FileOpenMode::ReadWrite, 0));
    FileHandle second;
    // An open writer shuts out a second writer as well as a reader.
    EXPECT_FALSE(second.Open(Entry("f"), FileOpenMode::Write, 0));
    EXPECT_FALSE(second.Open(Entry("f"), FileOpenMode::Read, 0));
    // True while the file is open for writing, and false again after the close below.
    EXPECT_TRUE(system.DeleteGuard(writer.entry));
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(system.DeleteGuard(writer.entry));

    struct Case {
        FileOpenMode mode;
        const char* written;
        const char* result;
    };
    // Starting from ten digits, Write empties the file first, ReadWrite replaces the first two
    // characters and keeps the other eight, and Append puts its text behind the old contents.
    const Case cases[] = {
        {FileOpenMode::Write, "ab", "ab"},
        {FileOpenMode::ReadWrite, "XY", "XY23456789"},
        {FileOpenMode::Append, "!", "0123456789!"},
    };
    for (const Case& c : cases) {
        // Restores the ten digits, since the row before has changed the file.
        ASSERT_TRUE(WriteText("f", "0123456789"));
        ASSERT_TRUE(WriteText("f", c.written, c.mode)) << int32_t(c.mode);
        EXPECT_EQ(ReadText("f"), c.result) << int32_t(c.mode);
    }
    EXPECT_FALSE(system.Open(writer.entry, FileOpenMode(7), 0));  // no such mode
    EXPECT_FALSE(WriteText("", "root is a directory"));
}

TEST_F(MemoryFileSystemTest, DeleteNeedsRecursiveForEntriesAndSparesLookalikeSiblings)
{
    FileEntry a = Entry("a");
    ASSERT_TRUE(system.CreateDirectory(a));
    ASSERT_TRUE(WriteText("a/inner.txt", "1"));
    // "a.txt" and "a2" begin with the same letter as the directory "a" but do not lie below it. A
    // deletion that compared only the beginning of the path, without the separator, would take
    // them along.
    ASSERT_TRUE(WriteText("a.txt", "2"));
    FileEntry a2 = Entry("a2");
    ASSERT_TRUE(system.CreateDirectory(a2));
    ASSERT_TRUE(WriteText("a2/x", "3"));
    // The directory still holds inner.txt, so it is refused unless the recursive flag is set.
    EXPECT_FALSE(system.Delete(a, false));
    EXPECT_TRUE(system.Delete(a, true));
    EXPECT_EQ(Listing("", true), (std::vector<std::string>{"mem:/a.txt", "mem:/a2/", "mem:/a2/x"}));
    FileEntry root = Entry("");
    // The root can be neither deleted nor renamed, not even with the recursive flag.
    EXPECT_FALSE(system.Delete(root, true));
    FileEntry moved = Entry("elsewhere");
    EXPECT_FALSE(system.Rename(root, moved));
    EXPECT_EQ(Listing("missing", false), (std::vector<std::string>{"<false>"}));
}

TEST_F(MemoryFileSystemTest, RenameMovesASubtreeAndRefusesATargetBeingWritten)
{
    FileEntry from = Entry("From");
    ASSERT_TRUE(system.CreateDirectory(from));
    ASSERT_TRUE(WriteText("From/One.txt", "one"));
    // "From/sub" is not created as a directory. The file below it must still move with the
    // subtree, and the listing afterwards shows no entry for "sub" either.
    ASSERT_TRUE(WriteText("From/sub/two", "two"));
    FileEntry to = Entry("To");
    ASSERT_TRUE(system.Rename(from, to));
    EXPECT_EQ(Listing("", true),
              (std::vector<std::string>{"mem:/To/", "mem:/To/One.txt", "mem:/To/sub/two"}));
    EXPECT_EQ(ReadText("to/sub/two"), "two");

    ASSERT_TRUE(WriteText("target", "kept"));
    FileHandle writing;
    // ReadWrite keeps the contents, so the open target is locked without being emptied.
    ASSERT_TRUE(writing.Open(Entry("target"), FileOpenMode::ReadWrite, 0));
    FileEntry file = Entry("To/One.txt");
    FileEntry target = Entry("target");
    EXPECT_FALSE(system.Rename(file, target));
    ASSERT_TRUE(writing.Close());
    // The same rename goes through once the writer is closed, and it replaces the existing target:
    // "kept" becomes "one".
    EXPECT_TRUE(system.Rename(file, target));
    EXPECT_EQ(ReadText("target"), "one");
}

TEST_F(MemoryFileSystemTest, CopiesShareBytesUntilEitherSideWrites)
{
    ASSERT_TRUE(WriteText("source", "original"));
    FileEntry source = Entry("source");
    FileEntry target = Entry("target");
    ASSERT_TRUE(system.Copy(source, target));
    EXPECT_EQ(ReadText("target"), "original");
    // Writing the source first no longer changes what the target reads.
    ASSERT_TRUE(WriteText("source", "changed"));
    EXPECT_EQ(ReadText("target"), "original");
    // Now the other direction: a write to the copy must leave the source at "changed".
    ASSERT_TRUE(WriteText("target", "target's own"));
    EXPECT_EQ(ReadText("source"), "changed");
    EXPECT_EQ(ReadText("target"), "target's own");

    FileEntry directory = Entry("dir");
    ASSERT_TRUE(system.CreateDirectory(directory));
    // A directory is refused both as the source and as the target of a copy.
    EXPECT_FALSE(system.Copy(directory, target));
    EXPECT_FALSE(system.Copy(source, directory));
}

TEST_F(MemoryFileSystemTest, AttributesAndSizes)
{
    ASSERT_TRUE(WriteText("file", "12345"));
    FileEntry entry = Entry("file");
    EXPECT_EQ(system.GetSize(entry), 5u);
    EXPECT_FALSE(system.IsSystemEntry(entry));
    // The second argument is a mask and the third holds the new values of the masked bits. Here
    // both attributes are set; the next call masks only the system attribute and clears it.
    ASSERT_TRUE(system.SetAttributes(entry, 0xFF, FileAttributeSystem | FileAttributeHidden));
    EXPECT_TRUE(system.IsSystemEntry(entry));
    ASSERT_TRUE(system.SetAttributes(entry, FileAttributeSystem, 0));
    EXPECT_FALSE(system.IsSystemEntry(entry));
    FileEntry missing = Entry("missing");
    EXPECT_FALSE(system.SetAttributes(missing, 1, 1));
    // A missing file also has size 0, so the size alone does not prove that a file exists.
    EXPECT_EQ(system.GetSize(missing), 0u);
    CoreString directory;
    EXPECT_TRUE(system.GetDirectoryOf(entry, directory));
    EXPECT_TRUE(system.OwnsPath("mem:/anything"));
    // "me" is only the beginning of the prefix. The whole of "mem:/" has to match before a path is
    // owned.
    EXPECT_FALSE(system.OwnsPath("me"));
}
