#pragma once
// ScriptDownloadHandler: hands the response body to a script class in chunks on the main
// thread. Bytes arrive on the request's job thread and pass through a single-producer,
// single-consumer ring (65536 bytes) to the main thread, where the module's frame hook pumps
// them to the script's receive-data override, at most one chunk array's length at a time.
//
// The script's overrides are reached through a Delivery record: the script glue fills it with
// calls into the script object (WebScriptMethods), tests with native recorders. An empty entry
// is a method the script class did not override.
//
// Threads and order: the job thread only advances writeCount, the main thread only
// readCount, both with release order, each read with acquire. While the ring is full the
// producer waits on a semaphore that the pump posts after it freed space, and that the stop
// (finished) posts too, so a full ring never burns a core. Complete waits on a semaphore
// that the main-thread job running the complete-content override releases.

#include <atomic>
#include <cstdint>

#include "core/base/semaphore.h"
#include "modules/web/download_handler.h"

class ScriptDownloadHandler final : public DownloadHandler {
public:
    static constexpr uint32_t RequestedRingSize = 65536;

    // The script object's overrides. receiveData answers false to stop the download; an
    // exception in a script method is a false (receiveData, contentLength: stop) or 0
    // (progress).
    struct Delivery {
        void* target = nullptr;
        bool (*receiveData)(void* target, const uint8_t* data, uint32_t count) = nullptr;
        bool (*contentLength)(void* target, uint64_t length) = nullptr;
        void (*completeContent)(void* target) = nullptr;
        float (*progress)(void* target) = nullptr;
        // Frees the target once the handler lets go of it (detach or destruction).
        void (*release)(void* target) = nullptr;
    };

    // One reference; not yet in the pump list.
    static ScriptDownloadHandler* Create();

    // Installs the overrides and joins the module's pump list.
    void AttachDelivery(const Delivery& overrides);
    // The chunk limit of a delivery; 0 for none (every available byte at once).
    void SetChunkLength(uint32_t length) { chunkLength = length; }
    // Empties the overrides (releasing their target), stops the handler and leaves the pump
    // list.
    void Detach() override;

    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void Complete() override;
    float Progress() const override;
    void Failure() override { Stop(); }
    bool HasUndeliveredData() const override;

    // Main thread, once per frame: delivers what arrived; true when the handler is finished
    // (and leaves the pump list).
    bool Pump();

    bool Finished() const { return finished.load() != 0; }
    // The target of the installed overrides; null without any.
    void* DeliveryTarget() const { return delivery.target; }
    uint32_t Capacity() const { return capacity; }

private:
    ScriptDownloadHandler();
    ~ScriptDownloadHandler() override;
    void Stop();
    static void CompleteOnMainThread(void* handler);

    Delivery delivery;
    uint32_t chunkLength = 0;
    uint8_t* ring = nullptr;  // label 86
    uint32_t capacity = 0;
    std::atomic<uint64_t> readCount{0};
    std::atomic<uint64_t> writeCount{0};
    Semaphore spaceFreed;
    Semaphore completeDone;
    std::atomic<uint64_t> pendingContentLength{0};
    std::atomic<int32_t> completeDelivered{0};
    std::atomic<int32_t> finished{0};
};
