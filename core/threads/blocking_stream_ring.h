#pragma once
// BlockingStreamRing: a byte stream from one writer thread to one reader thread.
//
// Modes (BlockingStreamRingMode): TwoThreads, writer and reader on two threads (the two
// semaphores exist); CallersBuffer, a caller's buffer read by one thread (AttachForReading);
// Growable, a buffer that grows, written and then read by one thread. Only TwoThreads ever
// waits.
//
// Positions: each side keeps its offset in the buffer, the limit up to which it may go, and
// the running total of bytes at the start of its current pass over the buffer. A span that
// does not fit before the end of the buffer starts the next pass at offset 0; both sides make
// the same sequence of requests, so they wrap at the same places. A span must not be larger
// than the capacity (modes TwoThreads and CallersBuffer).
//
// Publishing: the only shared data are the two running totals (publishedWrite,
// publishedRead), each on a cache line of its own. They are 64-bit here, so that a ring that
// runs for the whole process never wraps its totals (32-bit totals would overflow after
// 4 GiB of traffic and make the signed difference of the two undefined).
//
// Waiting (TwoThreads): a side spins spinCount times (CpuRelax, or the reader's poll function)
// and then sleeps on its semaphore. Its waiting flag guarantees that the other side's next
// publish wakes it; a publish that raced with the decision to sleep releases the sleeper's
// semaphore at once, so no wake-up is lost.

#include <atomic>
#include <cstdint>

class Semaphore;

enum class BlockingStreamRingMode : int32_t {
    TwoThreads = 0,
    CallersBuffer = 1,
    Growable = 2,
};

class BlockingStreamRing {
public:
    static constexpr uint32_t DefaultGrowStep = 8192;
    static constexpr uint32_t DefaultSpinCount = 10000;
    static constexpr uint32_t ChunkMarker = 1234;

    using WaitNotify = void (*)(int32_t sleeping);  // 1 before the side sleeps, 0 after
    using ReaderPoll = bool (*)();                  // true restarts the reader's spin

    // Construct (mode, capacity): the defaults, then Init.
    BlockingStreamRing(BlockingStreamRingMode mode, uint32_t capacity);
    // ConstructEmpty: the defaults only (CallersBuffer, no buffer).
    BlockingStreamRing();
    ~BlockingStreamRing() { Destroy(); }
    BlockingStreamRing(const BlockingStreamRing&) = delete;
    BlockingStreamRing& operator=(const BlockingStreamRing&) = delete;

    // Stores the mode; capacity > 0 allocates the buffer (alignment 64, label 70); with
    // TwoThreads creates the semaphores (each in a heap cell of its own, label 8).
    void Init(BlockingStreamRingMode mode, uint32_t capacity);
    // CallersBuffer over the caller's bytes, all of them readable at once. The caller keeps them.
    void AttachForReading(const void* bytes, uint32_t size);
    // Both sides back to the start of the buffer.
    void ResetPositions();
    // Frees an own buffer and the semaphores; back to the defaults.
    void Destroy();

    // The writer: stores size, then each chunk of at most chunkSize bytes (0: one chunk),
    // aligned to alignment when above 4 and padded to max(alignment, 4), each followed by
    // the marker 1234 and published; publishes once more at the end.
    void Write(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // The reader's mirror of Write; destination may be null to skip the bytes. The size word
    // and the markers are skipped, not checked. False when single-threaded data runs out.
    bool Read(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Make [begin, end) of the buffer readable or writable; both may move to the buffer
    // start (a new pass). TwoThreads waits; Growable grows the buffer for the writer;
    // otherwise a span that is not there answers false.
    bool WaitForData(uint32_t& begin, uint32_t& end);
    bool WaitForSpace(uint32_t& begin, uint32_t& end);
    // Publish the reader's or the writer's position and wake the other side when it sleeps.
    void PublishRead();
    void PublishWrite();
    void WakeReader();

    // The reader's and the writer's raw access for callers that inline their own framing
    // (the object deletion thread): the address of a span made available at the current
    // position, which then advances past it; null when a single-threaded ring has no such
    // span.
    uint8_t* AcquireRead(uint32_t bytes);
    uint8_t* AcquireWrite(uint32_t bytes);

    uint32_t SizeOrCapacity() const { return mode == BlockingStreamRingMode::Growable ? writeOffset : capacity; }
    uint32_t HalfCapacity() const { return capacity / 2; }
    BlockingStreamRingMode Mode() const { return mode; }
    uint32_t Capacity() const { return capacity; }
    const uint8_t* Buffer() const { return buffer; }
    double ReaderBlockedTime() const { return readerBlockedTime; }
    double WriterBlockedTime() const { return writerBlockedTime; }

    uint32_t growStep = DefaultGrowStep;
    uint32_t spinCount = DefaultSpinCount;
    WaitNotify readerWaitNotify = nullptr;
    WaitNotify writerWaitNotify = nullptr;
    ReaderPoll readerPoll = nullptr;

private:
    void SetDefaults();
    void Sleep(std::atomic<uint32_t>& waiting, std::atomic<uint64_t>& otherTotal, uint64_t seenTotal,
               Semaphore* own, std::atomic<uint32_t>& otherWaiting, Semaphore* other, WaitNotify notify,
               double& blockedTime);
    static void WakeIfWaiting(std::atomic<uint32_t>& waiting, Semaphore* semaphore);

    BlockingStreamRingMode mode = BlockingStreamRingMode::CallersBuffer;
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    Semaphore* spaceSemaphore = nullptr;
    Semaphore* dataSemaphore = nullptr;
    std::atomic<uint32_t> writerWaiting{0};
    std::atomic<uint32_t> readerWaiting{0};
    double readerBlockedTime = 0;
    double writerBlockedTime = 0;
    alignas(64) std::atomic<uint64_t> publishedRead{0};
    alignas(64) std::atomic<uint64_t> publishedWrite{0};
    alignas(64) uint32_t readOffset = 0;
    uint32_t readLimit = 0;
    uint64_t readBase = 0;
    alignas(64) uint32_t writeOffset = 0;
    uint32_t writeLimit = 0;
    uint64_t writeBase = 0;
};
