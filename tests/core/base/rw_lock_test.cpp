/*
 * Runs real threads against one RWLock and checks who gets in, using the counts packed into its
 * state word. A Contender owns one thread that takes the lock, reports its progress through atomic
 * flags and holds the lock until the test lets it go. Before checking that a thread is kept out, a
 * test waits until the state word counts it and it is asleep, so the check needs no fixed delay.
 * The lock is declared before its contenders and so outlives their threads.
 */
#include "core/base/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/threads/thread_identity.h"
#include "tests/core/threads/thread_test_support.h"

namespace {

// A thread that takes (and later gives back) the lock in one way; the test steers it.
class Contender {
public:
    Contender(RWLock& lock, bool writer) : lock(lock), writer(writer)
    {
        // Inside the lambda the plain names would mean the constructor's parameters, which are not
        // captured, so the members are reached through this.
        thread = std::thread([this] {
            identity = GetCurrentThreadIdentity();
            if (this->writer)
                this->lock.LockWrite();
            else
                this->lock.LockRead();
            entered = true;
            WaitUntil([this] { return leave.load(); });
            if (this->writer)
                this->lock.UnlockWrite();
            else
                this->lock.UnlockRead();
            // Set after the unlock call has returned, so a state word read after Leave() already
            // shows this thread's release.
            left = true;
        });
    }
    ~Contender()
    {
        leave = true;
        // Destroying a std::thread that is still joinable ends the process. Setting leave first
        // lets a thread that holds the lock run to its end, so the join can return.
        thread.join();
    }

    // Returns once the thread is inside, or asleep waiting to get in (the caller has seen the
    // state word count it first).
    void WaitInsideOrBlocked()
    {
        // The identity stays zero until the thread has started, and before that there is no thread
        // to ask about sleeping.
        WaitUntil([this] { return identity.load() != 0; });
        WaitUntil([this] { return entered.load() || ThreadIsAsleep(identity.load()); });
    }
    void WaitEntered() { WaitUntil([this] { return entered.load(); }); }
    void Leave()
    {
        leave = true;
        WaitUntil([this] { return left.load(); });
    }
    bool Entered() const { return entered.load(); }

private:
    RWLock& lock;
    bool writer;
    std::atomic<uint32_t> identity{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> left{false};
    std::thread thread;
};

// No release is left over, so each release went to exactly one waiter that needed it.
void ExpectNoPendingReleases(RWLock& lock)
{
    EXPECT_EQ(lock.PendingReadReleases(), 0u);
    EXPECT_EQ(lock.PendingWriteReleases(), 0u);
}

void WaitForState(const RWLock& lock, uint32_t readers, uint32_t waitingReaders, uint32_t writers)
{
    WaitUntil([&] {
        // The word is read once per try, so the three counts belong to the same moment.
        const uint32_t word = lock.StateWord();
        return RWLock::Readers(word) == readers && RWLock::WaitingReaders(word) == waitingReaders &&
               RWLock::Writers(word) == writers;
    });
}

}  // namespace

TEST(RWLock, ReadersShareTheLockAndTheLastOneReleasesNoWriter)
{
    RWLock lock;
    {
        Contender first(lock, false);
        Contender second(lock, false);
        first.WaitEntered();
        second.WaitEntered();
        EXPECT_EQ(RWLock::Readers(lock.StateWord()), 2u);
        first.Leave();
        second.Leave();
    }
    EXPECT_EQ(lock.StateWord(), 0u);
    ExpectNoPendingReleases(lock);

    // No stray release is left behind: a second writer must still wait for the first.
    lock.LockWrite();
    Contender writer(lock, true);
    // The writer count includes the holder: one inside plus one waiting gives 2.
    WaitForState(lock, 0, 0, 2);
    writer.WaitInsideOrBlocked();
    EXPECT_FALSE(writer.Entered());
    lock.UnlockWrite();
    writer.WaitEntered();
    writer.Leave();
    EXPECT_EQ(lock.StateWord(), 0u);
}

TEST(RWLock, AWriterWaitsForTheReaderInside)
{
    RWLock lock;
    lock.LockRead();
    Contender writer(lock, true);
    WaitForState(lock, 1, 0, 1);
    writer.WaitInsideOrBlocked();
    EXPECT_FALSE(writer.Entered());
    lock.UnlockRead();
    writer.WaitEntered();
    // Comparing the whole word also shows that the reader count and the waiting count are back to
    // zero.
    EXPECT_EQ(lock.StateWord(), 1u << RWLock::WriterShift);
    ExpectNoPendingReleases(lock);
    writer.Leave();
    EXPECT_EQ(lock.StateWord(), 0u);
}

TEST(RWLock, QueuedReadersEnterTogetherBeforeTheNextWriter)
{
    RWLock lock;
    lock.LockWrite();
    std::vector<std::unique_ptr<Contender>> readers;
    // Readers start one at a time, and the waiting count must reach 1, 2 and then 3, so all of
    // them are queued before the second writer arrives.
    for (uint32_t index = 0; index < 3; ++index) {
        readers.push_back(std::make_unique<Contender>(lock, false));
        WaitForState(lock, 0, index + 1, 1);
        readers.back()->WaitInsideOrBlocked();
    }
    Contender secondWriter(lock, true);
    WaitForState(lock, 0, 3, 2);
    secondWriter.WaitInsideOrBlocked();

    lock.UnlockWrite();
    for (auto& reader : readers)
        reader->WaitEntered();
    EXPECT_EQ(RWLock::Readers(lock.StateWord()), 3u);
    EXPECT_EQ(RWLock::WaitingReaders(lock.StateWord()), 0u);
    // The unlock moved three readers from waiting to inside. The one writer still counted is the
    // second, which waits for them.
    EXPECT_EQ(RWLock::Writers(lock.StateWord()), 1u);
    EXPECT_FALSE(secondWriter.Entered());
    ExpectNoPendingReleases(lock);  // exactly three read releases, no write release

    readers[0]->Leave();
    readers[1]->Leave();
    // Two of the three readers are gone, and the writer must wait for the last one.
    EXPECT_FALSE(secondWriter.Entered());
    readers[2]->Leave();
    secondWriter.WaitEntered();
    ExpectNoPendingReleases(lock);
    secondWriter.Leave();
    EXPECT_EQ(lock.StateWord(), 0u);
}

TEST(RWLock, AReaderQueuesBehindAWaitingWriter)
{
    RWLock lock;
    lock.LockRead();
    Contender writer(lock, true);
    WaitForState(lock, 1, 0, 1);
    Contender reader(lock, false);
    // With a writer waiting, a new reader adds to the waiting count and not to the readers inside,
    // although a reader holds the lock.
    WaitForState(lock, 1, 1, 1);
    reader.WaitInsideOrBlocked();
    EXPECT_FALSE(reader.Entered());

    lock.UnlockRead();
    writer.WaitEntered();
    EXPECT_FALSE(reader.Entered());
    writer.Leave();
    reader.WaitEntered();
    reader.Leave();
    EXPECT_EQ(lock.StateWord(), 0u);
}

TEST(RWLock, ScopesLockAndUnlockWithoutTouchingTheSemaphores)
{
    RWLock lock;
    {
        RWLockReadScope reading(lock);
        // One reader inside adds exactly 1 to the word, while one writer adds 1 shifted by
        // WriterShift.
        EXPECT_EQ(lock.StateWord(), 1u);
    }
    {
        RWLockWriteScope writing(lock);
        EXPECT_EQ(lock.StateWord(), 1u << RWLock::WriterShift);
    }
    EXPECT_EQ(lock.StateWord(), 0u);
    ExpectNoPendingReleases(lock);
}
