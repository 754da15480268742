#pragma once
// One ICMP echo measurement, shared by the script object that asked for it and the network
// manager's ping thread. Time, done and the address are touched only under the request's
// lock; the reference count is atomic, so either side may release last.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class PingRequest {
public:
    static constexpr uint32_t PayloadBytes = 56;
    static constexpr uint8_t PayloadByte = 88;
    static constexpr uint32_t TimeoutMs = 1000;

    // With one reference.
    static PingRequest* Create(const std::string& address) { return new PingRequest(address); }
    void AddReference();
    void Release();

    int32_t Time();
    void SetTime(int32_t milliseconds);
    bool Done();
    void SetDone(bool done);
    std::string Address();
    // The worker's two writes, each under one hold of the lock: back to (-1, not done), and
    // a reply's (time, done).
    void Reset();
    void SetReply(int32_t milliseconds);
    int32_t References() const { return references.load(); }

private:
    explicit PingRequest(const std::string& target) : address(target) {}
    ~PingRequest() = default;

    int32_t time = -1;
    bool done = false;
    std::string address;
    std::atomic<int32_t> references{1};
    std::mutex lock;
};

// The ping thread's procedure: one echo of the request's address, then the thread's reference
// is released.
void PingWorker(PingRequest* request);
