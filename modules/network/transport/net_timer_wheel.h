#pragma once
// NetTimerWheel: the per-host wheel that drives connect retries, pings and resends. Buckets of
// `granularity` ms cover the host's longest timer; each bucket holds three intrusive lists
// (resend, update, connect). An entry sits on at most one list at a time. Worker thread only.
//
// Run processes one bucket per loop while the clock is past the next due time, so a worker
// that comes late catches up bucket by bucket; every comparison is wrap-safe.

#include <cstdint>

enum class NetTimerList : uint8_t { Resend = 0, Update = 1, Connect = 2 };
constexpr uint32_t NetTimerListCount = 3;

struct NetTimerEntry {
    NetTimerEntry* prev = nullptr;
    NetTimerEntry* next = nullptr;
    uint32_t due = 0;  // ms on the transport clock
    bool IsScheduled() const { return next != nullptr; }
};

class NetTimerWheel {
public:
    // Entries in the order the bucket processes them: connect, update, resend.
    using Handler = void (*)(void* context, NetTimerList list, NetTimerEntry* entry);

    NetTimerWheel(uint32_t granularity, uint32_t span, uint32_t now);
    ~NetTimerWheel();
    NetTimerWheel(const NetTimerWheel&) = delete;
    NetTimerWheel& operator=(const NetTimerWheel&) = delete;

    // Appends the entry to the list of the bucket delay / granularity (at least 1) ahead; due =
    // now + delay. An entry already on the wheel is refused with a log line and keeps its due
    // time (false). A delay beyond the span lands, with a log line, in the bucket just behind
    // the current one, one full turn later (false).
    bool Schedule(NetTimerEntry& entry, NetTimerList list, uint32_t delay, uint32_t now);
    // Takes the entry off its list; nothing when it is not scheduled.
    static void Cancel(NetTimerEntry& entry);

    // Processes every bucket that is due at now; each entry is unlinked before the handler
    // sees it, so the handler may schedule it again (a null handler only unlinks). Answers
    // the buckets processed.
    uint32_t Run(uint32_t now, Handler handler, void* context);

    uint32_t Granularity() const { return granularity; }
    uint32_t BucketCount() const { return bucketCount; }
    uint32_t CurrentBucket() const { return current; }
    uint32_t NextDue() const { return nextDue; }
    // The bucket an entry is linked into, or -1 (a linear search: for tests).
    int32_t BucketOf(const NetTimerEntry& entry) const;

private:
    NetTimerEntry& Head(uint32_t bucket, NetTimerList list)
    {
        return heads[bucket * NetTimerListCount + static_cast<uint32_t>(list)];
    }
    static void Append(NetTimerEntry& head, NetTimerEntry& entry);

    uint32_t granularity;  // ms
    uint32_t bucketCount;
    uint32_t current = 0;
    uint32_t nextDue;
    NetTimerEntry* heads;  // circular sentinels, bucketCount x 3
};
