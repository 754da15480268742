#pragma once
// Shared by the memory tests: start-up of the main thread's memory as the engine does it,
// and a capture of the reports the memory manager and its allocators raise.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/allocator_base.h"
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

// Installs itself as the memory report sink for its lifetime. Named apart from the log's
// ReportCapture (tests/support/report_capture.h): both live in one test executable.
class MemoryReportCapture {
public:
    MemoryReportCapture()
    {
        Reports().clear();
        SetMemoryReportSink(&Record);
    }
    ~MemoryReportCapture() { SetMemoryReportSink(nullptr); }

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

// A run-time label whose allocator refuses every request of at least smallestRefused bytes
// and serves the rest from the system heap, for its lifetime. Unlike SystemAllocRefusal it
// refuses in every build: the shared allocators serve small blocks from memory they reserved
// long before, where a system heap filter never sees the request.
class RefusingLabel final : public AllocatorBase {
public:
    explicit RefusingLabel(size_t smallestRefused)
        : AllocatorBase("RefusingLabel"), threshold(smallestRefused),
          label(MemoryManager::Get().RegisterRuntimeAllocator(this))
    {
    }
    ~RefusingLabel() override
    {
        MemoryManager::Get().UnregisterRuntimeAllocator(label);
        for (const auto& [block, size] : blocks)
            SystemFree(block, size);
    }

    MemoryLabel Label() const { return label; }

    void* Allocate(size_t size, size_t) override
    {
        if (size >= threshold)
            return nullptr;
        void* block = SystemAlloc(size);
        if (block != nullptr) {
            std::lock_guard<std::mutex> lock(mutex);
            blocks[block] = size;
            RecordAllocation(size, 0);
        }
        return block;
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* pointer) override { TryDeallocate(pointer); }
    bool TryDeallocate(void* pointer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = blocks.find(pointer);
        if (found == blocks.end())
            return false;
        RecordDeallocation(found->second, 0);
        SystemFree(found->first, found->second);
        blocks.erase(found);
        return true;
    }
    bool Contains(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.count(const_cast<void*>(pointer)) != 0;
    }
    size_t GetPtrSize(const void* pointer) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = blocks.find(const_cast<void*>(pointer));
        return found != blocks.end() ? found->second : 0;
    }

private:
    const size_t threshold;
    const MemoryLabel label;
    mutable std::mutex mutex;
    std::map<void*, size_t> blocks;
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
