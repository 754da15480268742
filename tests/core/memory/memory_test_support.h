#pragma once
// Shared by the memory tests: start-up of the main thread's memory as the engine does it,
// and a capture of the reports the memory manager and its allocators raise.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/memory/memory_report.h"
#include "core/memory/system_heap.h"
#include "core/threads/thread_identity.h"
#include "tests/support/fresh_process.h"

struct CapturedReport {
    std::string message;
    uint32_t mode;
    std::string file;
    int32_t line;
};

// Installs itself as the memory report sink for its lifetime.
class ReportCapture {
public:
    ReportCapture()
    {
        Reports().clear();
        SetMemoryReportSink(&Record);
    }
    ~ReportCapture() { SetMemoryReportSink(nullptr); }

    std::vector<CapturedReport> Taken() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Reports();
    }
    size_t Count() const { return Taken().size(); }
    size_t CountWithMode(uint32_t mode) const
    {
        size_t count = 0;
        for (const CapturedReport& report : Taken())
            count += report.mode == mode ? 1 : 0;
        return count;
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<CapturedReport>& Reports()
    {
        static std::vector<CapturedReport> reports;
        return reports;
    }
    static void Record(const char* message, uint32_t mode, const char* file, int32_t line)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Reports().push_back({message, mode, file != nullptr ? file : "", line});
    }
};

// For its lifetime the system heap refuses every request of at least smallestRefused bytes
// (as if the platform had refused it) and records each request of 64 KB or more.
class SystemAllocRefusal {
public:
    static constexpr size_t RecordedFrom = 65536;

    explicit SystemAllocRefusal(size_t smallestRefused)
    {
        Threshold() = smallestRefused;
        Asked().clear();
        SetSystemAllocFilter(&Filter);
    }
    ~SystemAllocRefusal() { SetSystemAllocFilter(nullptr); }

    std::vector<size_t> AskedSizes() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Asked();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static size_t& Threshold()
    {
        static size_t threshold = 0;
        return threshold;
    }
    static std::vector<size_t>& Asked()
    {
        static std::vector<size_t> asked;
        return asked;
    }
    static bool Filter(size_t size)
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (size >= RecordedFrom)
            Asked().push_back(size);
        return size < Threshold();
    }
};

// Runs the call on a thread of its own (never the main thread) and waits for it.
template <class Call>
void OnWorkerThread(Call call)
{
    std::thread(call).join();
}

// The engine's first start-up step: record the main thread, then build its memory.
inline void StartMainThreadMemory()
{
    SetMainThreadIdentity(GetCurrentThreadIdentity());
    InitializeMainThreadMemory();
}
