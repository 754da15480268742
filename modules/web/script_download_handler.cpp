/*
 * Carries the response body from the job thread to a script's callbacks through a ring buffer of
 * fixed size. ReceiveData copies bytes in and waits while the ring is full; Pump passes them on in
 * place and then frees their space. Only the producer advances writeCount and only Pump advances
 * readCount; neither is wrapped, so their difference is the number of bytes held. Complete waits
 * until its callback has run, and Stop ends both sides through the finished flag.
 */
#include "modules/web/script_download_handler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "modules/web/web_module.h"

ScriptDownloadHandler* ScriptDownloadHandler::Create()
{
    void* storage = MemAlloc(sizeof(ScriptDownloadHandler), alignof(ScriptDownloadHandler), Label86, 0);
    return new (storage) ScriptDownloadHandler();
}

ScriptDownloadHandler::ScriptDownloadHandler()
{
    // A power of two lets capacity - 1 act as a mask: in a ring of 8, count 13 falls on 13 & 7 =
    // 5.
    capacity = 1;
    while (capacity < RequestedRingSize)
        capacity <<= 1;
    ring = static_cast<uint8_t*>(MemAlloc(capacity, 16, Label86, 0));
}

ScriptDownloadHandler::~ScriptDownloadHandler()
{
    Detach();
    MemFree(ring, Label86);
}

void ScriptDownloadHandler::AttachDelivery(const Delivery& overrides)
{
    if (delivery.release != nullptr)
        delivery.release(delivery.target);
    delivery = overrides;
    WebModule::AddScriptHandler(this);
}

void ScriptDownloadHandler::Stop()
{
    finished.store(1);
    // A producer waiting for space sees the stop.
    spaceFreed.Release();
}

void ScriptDownloadHandler::Detach()
{
    // The callbacks are cleared before release runs, so a second Detach, such as the destructor's,
    // does not release the target again.
    const Delivery was = delivery;
    delivery = Delivery{};
    if (was.release != nullptr)
        was.release(was.target);
    Stop();
    WebModule::RemoveScriptHandler(this);
}

size_t ScriptDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    size_t written = 0;
    while (written < length) {
        // Tested again after every wait, so Stop frees a blocked producer; the short count then
        // makes libcurl end the transfer.
        if (finished.load() != 0)
            return 0;
        const uint64_t write = writeCount.load(std::memory_order_relaxed);
        const uint64_t read = readCount.load(std::memory_order_acquire);
        const uint64_t space = capacity - (write - read);
        if (space == 0) {
            WaitForEventAlertable(spaceFreed);
            continue;
        }
        const uint32_t position = uint32_t(write & (capacity - 1));
        // Stops at the ring's end: in a ring of 8 with write 13, read 10 and 4 bytes left, 3 go to
        // position 5 and the next round puts 1 at position 0.
        const size_t chunk = size_t(std::min<uint64_t>({space, capacity - position, length - written}));
        std::memcpy(ring + position, data + written, chunk);
        // Pairs with Pump's acquire load: whoever sees the new count also sees the copied bytes.
        writeCount.store(write + chunk, std::memory_order_release);
        written += chunk;
    }
    return length;
}

void ScriptDownloadHandler::ReceiveContentLength(uint64_t length) { pendingContentLength.exchange(length); }

bool ScriptDownloadHandler::HasUndeliveredData() const
{
    if (finished.load() != 0)
        return false;
    return writeCount.load(std::memory_order_acquire) != readCount.load(std::memory_order_acquire);
}

void ScriptDownloadHandler::CompleteOnMainThread(void* userData)
{
    auto* handler = static_cast<ScriptDownloadHandler*>(userData);
    // Without the override the handler stays pumped until it is detached or stopped.
    if (handler->delivery.completeContent != nullptr) {
        handler->delivery.completeContent(handler->delivery.target);
        handler->completeDelivered.store(1);
    }
    // Stays last, because it lets Complete return on the waiting thread.
    handler->completeDone.Release();
}

void ScriptDownloadHandler::Complete()
{
    JobQueue* main = JobQueue::Get();
    if (main == nullptr) {
        // No main queue (tools and tests): nothing runs the script elsewhere.
        CompleteOnMainThread(this);
    } else {
        main->ScheduleOnMainThread(&ScriptDownloadHandler::CompleteOnMainThread, this, JobFence());
    }
    WaitForEventAlertable(completeDone);
    done.store(1);
}

float ScriptDownloadHandler::Progress() const
{
    if (delivery.progress == nullptr)
        return 0.0f;
    return std::clamp(delivery.progress(delivery.target), 0.0f, 1.0f);
}

bool ScriptDownloadHandler::Pump()
{
    if (finished.load() != 0 || completeDelivered.exchange(0) != 0)
        return true;
    // The exchange takes the length out, so it is delivered once; 0 means none is waiting.
    const uint64_t length = pendingContentLength.exchange(0);
    if (length != 0 && delivery.contentLength != nullptr && !delivery.contentLength(delivery.target, length)) {
        Stop();
        return true;
    }
    uint64_t read = readCount.load(std::memory_order_relaxed);
    // Read once, so bytes that arrive during the callbacks wait for the next Pump and cannot
    // prolong this loop.
    uint64_t available = writeCount.load(std::memory_order_acquire) - read;
    while (available > 0) {
        const uint32_t position = uint32_t(read & (capacity - 1));
        // In a ring of 8 with read 6 and 5 available, 2 bytes go first and then 3 from the start;
        // a chunkLength of 2 splits those into 2 and 1.
        uint64_t copy = std::min<uint64_t>(capacity - position, available);
        if (chunkLength != 0)
            copy = std::min<uint64_t>(copy, chunkLength);
        const uint8_t* bytes = ring + position;
        // The override reads the bytes before they are handed back to the producer.
        bool keep = true;
        if (delivery.receiveData != nullptr) {
            receivedBytes.fetch_add(copy, std::memory_order_relaxed);
            keep = delivery.receiveData(delivery.target, bytes, uint32_t(copy));
        }
        read += copy;
        readCount.store(read, std::memory_order_release);
        spaceFreed.Release();
        available -= copy;
        if (!keep) {
            Stop();
            return true;
        }
    }
    return false;
}
