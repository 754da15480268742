#pragma once
// A stand-in archive stream that records what a web request gives it: the creation
// parameters, the bytes in order, the pieces, the final flag, the thread it is destroyed
// on; it can be told to fail with a text and to announce an expected size.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "core/memory/labelled_new.h"
#include "runtime/archive_stream.h"

struct ArchiveStreamRecord {
    std::mutex lock;
    // Polled by tests without the lock while a download thread makes and destroys streams.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    std::string url;
    bool cacheFlag = false;
    uint32_t crc = 0;
    int32_t priority = -1;
    bool started = false;
    std::string bytes;
    int pieces = 0;
    int finals = 0;
    bool fedAfterFinal = false;
    std::thread::id destroyedOn;
    // Set by a test before the stream is made.
    bool failing = false;
    std::string failureText = "the stream broke";
    uint64_t expectedSize = 0;

    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        created = 0;
        destroyed = 0;
        pieces = finals = 0;
        url.clear();
        bytes.clear();
        cacheFlag = started = fedAfterFinal = failing = false;
        crc = 0;
        priority = -1;
        destroyedOn = std::thread::id();
        failureText = "the stream broke";
        expectedSize = 0;
    }
};

class RecordingArchiveStream final : public ArchiveStream {
public:
    static ArchiveStreamRecord& Record()
    {
        static ArchiveStreamRecord record;
        return record;
    }
    static ArchiveStream* Make(const char* url, const Hash128&, uint32_t crc, bool cacheFlag)
    {
        return NewLabelled<RecordingArchiveStream>(Label54, url, crc, cacheFlag);
    }

    RecordingArchiveStream(const char* url, uint32_t crc, bool cacheFlag)
    {
        ArchiveStreamRecord& record = Record();
        std::lock_guard<std::mutex> hold(record.lock);
        ++record.created;
        record.url = url != nullptr ? url : "";
        record.crc = crc;
        record.cacheFlag = cacheFlag;
    }
    ~RecordingArchiveStream() override
    {
        ArchiveStreamRecord& record = Record();
        std::lock_guard<std::mutex> hold(record.lock);
        // The thread first: a test that saw the count reads it without the lock.
        record.destroyedOn = std::this_thread::get_id();
        ++record.destroyed;
    }

    void SetPriority(int32_t priority) override
    {
        std::lock_guard<std::mutex> hold(Record().lock);
        Record().priority = priority;
    }
    void Start() override
    {
        std::lock_guard<std::mutex> hold(Record().lock);
        Record().started = true;
    }
    void Feed(const void* data, uint64_t size, bool final) override
    {
        ArchiveStreamRecord& record = Record();
        std::lock_guard<std::mutex> hold(record.lock);
        record.fedAfterFinal = record.fedAfterFinal || record.finals != 0;
        record.bytes.append(static_cast<const char*>(data), size);
        ++record.pieces;
        record.finals += final ? 1 : 0;
    }
    void Wait() override {}
    bool Failed() const override
    {
        std::lock_guard<std::mutex> hold(Record().lock);
        return Record().failing;
    }
    CoreString ErrorText() const override
    {
        std::lock_guard<std::mutex> hold(Record().lock);
        return CoreString(Record().failureText.c_str());
    }
    uint64_t ExpectedSize() const override
    {
        std::lock_guard<std::mutex> hold(Record().lock);
        return Record().expectedSize;
    }
    bool IsCachedToDisk() const override { return false; }
    int32_t ArchiveObjectId() const override { return 0; }
};
