/*
 * Tests the FileReadThread, which takes submitted requests in order, keeps a small set of files
 * open and signals an event when a waited-for request completes. Plain files cover the cached
 * slots and the failures. For questions of timing, a read on a "gate:" path holds the thread
 * inside one request while the test queues others behind it, then opens the gate and looks at the
 * request states. The fixture creates the thread after mounting the gate and destroys it before
 * the file system goes.
 */
#include "files/file_read_thread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "core/threads/thread_identity.h"
#include "tests/core/threads/thread_test_support.h"
#include "tests/files/file_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Serves "gate:" paths whose reads block until the test opens the gate, so that the
// thread can be held inside one request while others queue up.
class GateHandler : public FileSystemHandler {
public:
    bool OwnsPath(const char* path) override { return std::strncmp(path, "gate:", 5) == 0; }
    bool IsFullPath(const char* path) override { return OwnsPath(path); }
    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return true; }
    bool Close(FileEntry&) override { return true; }
    bool ReadAt(FileEntry& entry, uint64_t, uint64_t size, void* destination, uint64_t& read) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Announced before the wait, so the test learns of the arrival while the read is still
        // blocked.
        inside = entry.path;
        changed.notify_all();
        // The wait gives up the mutex, so Open can get in. Opened paths stay in the set, and a
        // later read of the same path passes straight through.
        changed.wait(lock, [&] { return open.count(entry.path) != 0; });
        std::memset(destination, 'g', size);
        read = size;
        return true;
    }
    // Returns once the thread reads the path.
    void WaitInside(const std::string& path)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The inside member remembers just the latest gated path. Wait for a path before letting
        // the thread go on to another gated one, or the match can be missed and the wait won't
        // end.
        changed.wait(lock, [&] { return inside == path; });
    }
    void Open(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open.insert(path);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string inside;
    std::set<std::string> open;
};

// A request with its own event, reading the whole of a small buffer.
struct OwnedRequest {
    // The request points into this object's own buffer and event, so the object must not be copied
    // and must stay alive until the request has completed. A size above 16 would overrun the
    // buffer.
    explicit OwnedRequest(const std::string& path, uint32_t size = 4, uint32_t kind = FileReadKindRead)
    {
        request.path = path.c_str();
        request.buffer = buffer;
        request.size = size;
        request.kind = kind;
        request.event = &event;
    }
    AutoResetEvent event;
    char buffer[16] = {};
    FileReadRequest request;
};

class FileReadThreadTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        FileSystem::Get().Mount(&gate);
        FileReadThread::Create();
    }
    void TearDown() override
    {
        // Stops the thread before the file system is taken down and before the gate member is
        // destroyed, so no read can still be using them.
        FileReadThread::Destroy();
        FileSystemTest::TearDown();
    }
    GateHandler gate;
    // Reads the first four bytes of the file through the thread; the final state.
    uint32_t ReadFile(const std::string& path)
    {
        OwnedRequest read(path);
        reader().Submit(read.request);
        reader().Wait(read.request);
        // The state is read directly because the request has completed by now. Tests that look at
        // a request still in flight go through StateOf.
        return read.request.state;
    }
    std::vector<std::string> Slots()
    {
        std::vector<std::string> slots;
        for (uint32_t slot = 0; slot < FileReadCachedFiles; ++slot)
            slots.push_back(Text(reader().CachedPath(slot)));
        return slots;
    }
    static FileReadThread& reader() { return FileReadThread::Get(); }
};

TEST_F(FileReadThreadTest, TheLeastRecentlyUsedSlotIsReplacedAndCaseMatters)
{
    for (int index = 0; index < 6; ++index)
        WriteFile("f" + std::to_string(index), "data");
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(ReadFile(Path("f" + std::to_string(index))), FileReadStateDone);
    // Six files compete for five slots. f5 takes slot 0 from f0, the one unused for longest, and
    // the others stay where they are.
    EXPECT_EQ(Slots(), (std::vector<std::string>{Path("f5"), Path("f1"), Path("f2"), Path("f3"), Path("f4")}));
    EXPECT_EQ(ReadFile(Path("f0")), FileReadStateDone);
    // By now f1 is the least recently used, so f0 comes back into slot 1 and not into its former
    // place.
    EXPECT_EQ(Slots(), (std::vector<std::string>{Path("f5"), Path("f0"), Path("f2"), Path("f3"), Path("f4")}));

    // Closing everything is itself a queued request, so it takes its turn behind the reads
    // submitted before it. It needs neither a path nor bytes.
    OwnedRequest closeAll("", 0, FileReadKindCloseAll);
    reader().Submit(closeAll.request);
    reader().Wait(closeAll.request);
    EXPECT_EQ(closeAll.request.state, FileReadStateDone);
    EXPECT_EQ(Slots(), std::vector<std::string>(5));

    WriteFile("Case", "data");
    WriteFile("case", "data");
    EXPECT_EQ(ReadFile(Path("Case")), FileReadStateDone);
    EXPECT_EQ(ReadFile(Path("case")), FileReadStateDone);
    // Two paths that differ only in case fill two slots. A comparison that ignored case would have
    // served the second read from the first file.
    EXPECT_EQ(Slots(), (std::vector<std::string>{Path("Case"), Path("case"), "", "", ""}));
}

TEST_F(FileReadThreadTest, AMissingFileFailsWithOneReportPerAttemptAndAShortReadKeepsTheFile)
{
    ReportCapture reports;
    const std::string missing = Path("missing");
    EXPECT_EQ(ReadFile(missing), FileReadStateFailed);
    // The failure isn't remembered: the second attempt tries to open the file again and reports
    // again.
    EXPECT_EQ(ReadFile(missing), FileReadStateFailed);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({missing.c_str()}), 2u);
    // A file that could not be opened takes up no slot.
    EXPECT_EQ(Slots(), std::vector<std::string>(5));

    WriteFile("short", "ab");
    // The file holds 2 of the 4 bytes asked for, so the request fails. Opening it did work, which
    // is why it stays in slot 0 and no report is added.
    EXPECT_EQ(ReadFile(Path("short")), FileReadStateFailed);
    EXPECT_EQ(Slots()[0], Path("short"));
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(FileReadThreadTest, CloseFileReleasesOnlyThatPathAndAnUncachedPathCompletesAtOnce)
{
    WriteFile("a", "data");
    WriteFile("b", "data");
    EXPECT_EQ(ReadFile(Path("a")), FileReadStateDone);
    EXPECT_EQ(ReadFile(Path("b")), FileReadStateDone);
    reader().CloseFile(Path("a").c_str());
    // Slot 0 becomes empty and b stays in slot 1; the slots are not moved together. The check
    // needs no wait after CloseFile, so the close has taken effect when the call returns.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"", Path("b"), "", "", ""}));
    reader().CloseFile(Path("never-read").c_str());
    EXPECT_EQ(Slots(), (std::vector<std::string>{"", Path("b"), "", "", ""}));
}

TEST_F(FileReadThreadTest, WaitReturnsAtOnceUnlessQueuedAndOnlyAWaiterIsSignalled)
{
    FileReadRequest idle;  // no event: a wait that blocked would crash
    reader().Wait(idle);
    EXPECT_EQ(idle.state, FileReadStateIdle);

    WriteFile("file", "data");
    OwnedRequest unwaited(Path("file"));
    OwnedRequest waited(Path("file"));
    reader().Submit(unwaited.request);
    reader().Submit(waited.request);
    // Waiting for the second request is enough, because the first one, submitted earlier, must be
    // complete by then.
    reader().Wait(waited.request);
    // Completed in order: the first is done, and nobody waited, so nothing was signalled.
    EXPECT_EQ(reader().StateOf(unwaited.request), FileReadStateDone);
    EXPECT_FALSE(unwaited.event.IsSignalled());
    EXPECT_FALSE(waited.event.IsSignalled());  // the one signal was taken by the wait
    // The mark that somebody waits is back to 0, so a later completion wouldn't signal for a
    // waiter that has already gone.
    EXPECT_EQ(waited.request.waiting, 0);
    EXPECT_EQ(std::string(waited.buffer, 4), "data");
    reader().Wait(waited.request);  // completed: returns at once
}

TEST_F(FileReadThreadTest, RequestsOfOneBatchCompleteInSubmissionOrder)
{
    WriteFile("file", "data");
    OwnedRequest blocker("gate:first");
    reader().Submit(blocker.request);
    gate.WaitInside("gate:first");  // the next three queue up as one batch

    OwnedRequest a(Path("file"));
    OwnedRequest b("gate:second");
    OwnedRequest c(Path("file"));
    reader().Submit(a.request);
    reader().Submit(b.request);
    reader().Submit(c.request);
    gate.Open("gate:first");
    // Once the thread is held in the second request, the first must be done and the third can't
    // have started, which makes both state checks below free of races.
    gate.WaitInside("gate:second");
    EXPECT_EQ(reader().StateOf(a.request), FileReadStateDone);
    EXPECT_EQ(reader().StateOf(c.request), FileReadStateQueued);
    gate.Open("gate:second");
    reader().Wait(c.request);
    EXPECT_EQ(c.request.state, FileReadStateDone);
    // The test never waited for b; its completion follows from c being done after it.
    EXPECT_EQ(reader().StateOf(b.request), FileReadStateDone);
    EXPECT_EQ(std::string(b.buffer, 4), "gggg");
}

TEST_F(FileReadThreadTest, DestroyFailsTheRequestsStillPendingAndWakesTheirWaiters)
{
    WriteFile("file", "data");
    OwnedRequest blocker("gate:hold");
    reader().Submit(blocker.request);
    gate.WaitInside("gate:hold");

    OwnedRequest left(Path("file"));
    reader().Submit(left.request);
    // The id serves two purposes: nonzero tells that the waiter has started, and its value tells
    // WaitUntilAsleep which thread to watch.
    std::atomic<uint32_t> waiterId{0};
    std::thread waiter([&] {
        waiterId = GetCurrentThreadIdentity();
        FileReadThread::Get().Wait(left.request);
    });
    WaitUntil([&] { return waiterId.load() != 0; });
    WaitUntilAsleep(waiterId.load());  // blocked on the request's event
    std::atomic<uint32_t> destroyerId{0};
    std::thread destroyer([&] {
        destroyerId = GetCurrentThreadIdentity();
        FileReadThread::Destroy();
    });
    WaitUntil([&] { return destroyerId.load() != 0; });
    WaitUntilAsleep(destroyerId.load());  // quit requested, joining the held thread
    // Opened only now that the quit request is in. If the gate opened earlier, the thread could go
    // on and serve the second request normally.
    gate.Open("gate:hold");
    destroyer.join();
    waiter.join();
    // The request already being read is finished and counts as done, while the one still queued is
    // failed and not read. Its waiter is woken, otherwise the join above would hang.
    EXPECT_EQ(blocker.request.state, FileReadStateDone);
    EXPECT_EQ(left.request.state, FileReadStateFailed);
    EXPECT_FALSE(FileReadThread::IsCreated());
    FileReadThread::Create();  // for TearDown
}

}  // namespace
