/*
 * Checks how a HandlerStack divides calls between two scripted handlers by comparing the log both
 * write into with the expected order. Entries are attached to the stack first, so their calls
 * enter there and are passed on to a handler. A successful open rebinds the entry to the handler
 * that opened it, and later reads and the close go straight to that one.
 */
#include "files/handlers/handler_stack.h"

#include <gtest/gtest.h>

#include "files/file_handle.h"
#include "tests/files/handlers/recording_handler.h"

namespace {

class HandlerStackTest : public ::testing::Test {
protected:
    // The order matters: the handler added last is asked first, so top can hide what bottom holds.
    HandlerStackTest()
    {
        stack.Add(&bottom);
        stack.Add(&top);
    }
    // An entry attached to the stack, as the manager attaches one when the stack is its
    // default handler.
    FileEntry StackEntry(const char* path)
    {
        FileEntry entry;
        std::snprintf(entry.path, sizeof(entry.path), "%s", path);
        stack.AttachEntry(entry);
        return entry;
    }

    // Declared ahead of the handlers, which keep a reference to it. The stack comes last and is
    // therefore destroyed before the handlers whose addresses it was given.
    std::vector<std::string> log;
    RecordingHandler bottom{"bottom", log};
    RecordingHandler top{"top", log};
    HandlerStack stack;
};

TEST_F(HandlerStackTest, AsksFromTheLastAddedAndTheFirstTrueAnswerDecides)
{
    bottom.existing = {"/b"};
    top.existing = {"/t"};
    FileEntry inBottom = StackEntry("/b");
    EXPECT_TRUE(stack.Exists(inBottom));
    EXPECT_EQ(log, (std::vector<std::string>{"top.Exists", "bottom.Exists"}));

    log.clear();
    FileEntry inTop = StackEntry("/t");
    EXPECT_TRUE(stack.Exists(inTop));
    EXPECT_EQ(log, (std::vector<std::string>{"top.Exists"}));

    log.clear();
    // With creates off, top refuses and the stack goes on to bottom, which records the new path as
    // existing.
    top.creates = false;
    FileEntry fresh = StackEntry("/new");
    EXPECT_TRUE(stack.CreateFile(fresh));
    EXPECT_EQ(log, (std::vector<std::string>{"top.CreateFile", "bottom.CreateFile"}));
    EXPECT_EQ(bottom.existing.count("/new"), 1u);

    FileEntry missing = StackEntry("/missing");
    EXPECT_FALSE(stack.Exists(missing));
    EXPECT_FALSE(stack.OwnsPath("/missing"));
}

TEST_F(HandlerStackTest, OpenBindsTheEntryToTheOpenerSoReadsAndCloseBypassTheStack)
{
    bottom.existing = {"/file"};
    bottom.contents = "bytes";
    FileHandle handle;
    ASSERT_TRUE(handle.Open(StackEntry("/file"), FileOpenMode::Read, 0));
    EXPECT_EQ(handle.entry.handler, &bottom);
    EXPECT_EQ(handle.entry.accessor, &bottom);

    // Drops the calls made while opening, so that the log compared below holds only what happened
    // after the rebinding.
    log.clear();
    char buffer[8] = {};
    uint64_t read = 0;
    EXPECT_TRUE(handle.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(std::string(buffer, read), "bytes");
    EXPECT_TRUE(handle.Close());
    EXPECT_EQ(log, (std::vector<std::string>{"bottom.Read", "bottom.Close"}));

    FileHandle none;
    EXPECT_FALSE(none.Open(StackEntry("/absent"), FileOpenMode::Read, 0));
    // A failed open leaves the entry attached to the stack, not to a handler that refused it.
    EXPECT_EQ(none.entry.accessor, &stack);
}

TEST_F(HandlerStackTest, QueriesOnEntriesGoToTheFirstHandlerHoldingThem)
{
    bottom.existing = {"/shared", "/dir"};
    bottom.directories = {"/dir"};
    bottom.time = 7;
    bottom.contents = "four";
    top.existing = {"/shared"};
    top.time = 9;
    // The handlers differ in time and length so that an answer reveals its source: 9 ticks and 11
    // bytes come from top, 7 ticks and 4 bytes from bottom.
    top.contents = "topcontents";

    FileEntry shared = StackEntry("/shared");
    EXPECT_EQ(stack.GetTime(shared).ticks, 9u);
    EXPECT_EQ(stack.GetSize(shared), 11u);
    FileEntry directory = StackEntry("/dir");
    EXPECT_TRUE(stack.IsDirectory(directory));
    EXPECT_EQ(stack.GetTime(directory).ticks, 7u);
    EXPECT_EQ(stack.GetSize(directory), 4u);

    log.clear();
    FileEntry missing = StackEntry("/missing");
    EXPECT_FALSE(stack.IsDirectory(missing));
    EXPECT_EQ(stack.GetTime(missing).ticks, 0u);
    EXPECT_EQ(stack.GetSize(missing), 0u);
    // For a path that neither holds, the stack may ask about existence but has to answer false or
    // zero itself.
    for (const std::string& call : log)
        EXPECT_NE(call.find(".Exists"), std::string::npos) << call;  // nobody else was asked
}

TEST_F(HandlerStackTest, EnumerateGathersEveryListingIntoOneList)
{
    bottom.existing = {"/a"};
    top.existing = {"/b", "/c"};
    DynamicArray<EnumeratedEntry> list(LabelTempArray);
    FileEntry directory = StackEntry("/");
    EXPECT_TRUE(stack.Enumerate(directory, list, false, 0, 0));
    ASSERT_EQ(list.Size(), 3u);
    // The listing of top comes first, sorted because the paths sit in a std::set: /b, /c, then /a
    // from bottom.
    EXPECT_STREQ(list[0].path, "/b");
    EXPECT_STREQ(list[2].path, "/a");

    top.existing.clear();
    bottom.existing.clear();
    list.Resize(0);
    // With both listings empty, both handlers answer false, and so does the stack.
    EXPECT_FALSE(stack.Enumerate(directory, list, false, 0, 0));
}

TEST_F(HandlerStackTest, ToFullPathTakesTheFirstAnswerThatDiffers)
{
    CoreString full;
    // A handler without a prefix hands the path back unchanged, which the stack takes as no
    // answer. Once bottom has a prefix its result is used, until top has one as well and is asked
    // earlier.
    stack.ToFullPath(full, "name");
    EXPECT_EQ(full, "name");
    bottom.fullPathPrefix = "/bottom/";
    stack.ToFullPath(full, "name");
    EXPECT_EQ(full, "/bottom/name");
    top.fullPathPrefix = "/top/";
    stack.ToFullPath(full, "name");
    EXPECT_EQ(full, "/top/name");
}

}  // namespace
