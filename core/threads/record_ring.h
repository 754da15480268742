#pragma once
// RecordRing: variable-size records from any number of producer threads to one consumer,
// without locks.
//
// Layout: a power-of-two byte buffer (alignment 16, LabelJobs). A record is a 32-bit header
// holding the payload length n, then the payload padded to a multiple of 4 bytes; records
// start at multiples of 4, so a header never straddles the end, while a payload may continue
// at the start of the buffer. The ring is empty when readOffset equals commitOffset; a
// record that would make the reserve offset reach the read offset is refused, so a full
// ring never looks empty.
//
// Protocol: a producer reserves (compare-and-swap on reserveOffset), fills the payload and
// commits; commits publish strictly in reservation order (a later record's commit waits,
// yielding, for the earlier ones). Only the consumer writes readOffset.

#include <atomic>
#include <cstdint>

class RecordRing {
public:
    RecordRing() = default;
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;
    ~RecordRing() { Destroy(); }

    // size: a power of two of at least 8 bytes. False, with no buffer, otherwise or when the
    // allocation fails.
    bool Construct(uint32_t size);
    void Destroy();

    // The record's header (already holding n), or null when the record does not fit now
    // (or could never fit: 4 + n rounded up must stay below the size).
    uint32_t* Reserve(uint32_t n);
    // Copies n bytes into the record's payload from offset on, continuing at the buffer
    // start past the end.
    void WritePayload(uint32_t* record, const void* source, uint32_t offset, uint32_t n);
    // With a source and n > 0, WritePayload first; then publishes the record after every
    // record reserved before it.
    void Commit(uint32_t* record, const void* source, uint32_t offset, uint32_t n);
    // The consumer: false when empty; otherwise the payload, rounded up to 4 bytes, into
    // destination (which must hold that much), and the record is consumed.
    bool Read(void* destination);
    // The payload length of the next record, or -1 when empty (the consumer).
    int64_t PeekLength() const;

    uint32_t Size() const { return size; }

private:
    static uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }
    uint32_t OffsetOf(const uint32_t* record) const
    {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(record) - data);
    }
    void CopyIn(uint32_t offset, const void* source, uint32_t n);
    void CopyOut(uint32_t offset, void* destination, uint32_t n) const;

    uint8_t* data = nullptr;
    uint8_t* end = nullptr;
    uint32_t size = 0;
    std::atomic<uint32_t> readOffset{0};
    std::atomic<uint32_t> commitOffset{0};
    std::atomic<uint32_t> reserveOffset{0};
};
