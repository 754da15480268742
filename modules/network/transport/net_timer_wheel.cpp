/*
 * Keeps timer entries in a ring of buckets and hands them to a handler as the clock passes each
 * bucket. Schedule picks a bucket relative to `current`, the one that comes due at `nextDue`; Run
 * moves both forward together and empties the buckets it passes. Run and the destructor unlink
 * entries through Cancel, whose null links are what IsScheduled tests.
 */
#include "modules/network/transport/net_timer_wheel.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"

// The extra bucket lets a delay of the whole span fit: granularity 10 and span 100 give 11
// buckets, and a delay of 100 lands 10 ahead. A granularity of 0 becomes 1, which keeps the
// divisions defined.
NetTimerWheel::NetTimerWheel(uint32_t granularity, uint32_t span, uint32_t now)
    : granularity(granularity == 0 ? 1 : granularity), bucketCount(span / this->granularity + 1), nextDue(now)
{
    const uint32_t total = bucketCount * NetTimerListCount;
    heads = static_cast<NetTimerEntry*>(MemAlloc(sizeof(NetTimerEntry) * total, 16, Label80, 0));
    for (uint32_t i = 0; i < total; ++i) {
        NetTimerEntry* head = new (&heads[i]) NetTimerEntry;
        // An empty list points at itself, so Append and Cancel need no null checks.
        head->prev = head;
        head->next = head;
    }
}

NetTimerWheel::~NetTimerWheel()
{
    // Entries still linked belong to their owners: detach them so none points into freed heads.
    for (uint32_t i = 0; i < bucketCount * NetTimerListCount; ++i) {
        NetTimerEntry& head = heads[i];
        while (head.next != &head)
            Cancel(*head.next);
    }
    MemFree(heads, Label80);
}

void NetTimerWheel::Append(NetTimerEntry& head, NetTimerEntry& entry)
{
    entry.prev = head.prev;
    entry.next = &head;
    head.prev->next = &entry;
    head.prev = &entry;
}

void NetTimerWheel::Cancel(NetTimerEntry& entry)
{
    if (!entry.IsScheduled())
        return;
    entry.prev->next = entry.next;
    entry.next->prev = entry.prev;
    entry.prev = nullptr;
    entry.next = nullptr;
}

bool NetTimerWheel::Schedule(NetTimerEntry& entry, NetTimerList list, uint32_t delay, uint32_t now)
{
    if (entry.IsScheduled()) {
        ReportAt("A timer entry that is already on the wheel was scheduled again; it keeps its due time",
                 ReportMode::Log);
        return false;
    }
    bool fits = true;
    uint32_t ahead = delay / granularity;
    if (ahead == 0)
        ahead = 1;
    uint32_t bucket;
    if (ahead >= bucketCount) {
        ReportAt(FormatString("A timer delay of %u ms exceeds the wheel's span of %u ms", delay,
                              (bucketCount - 1) * granularity)
                     .c_str(),
                 ReportMode::Log);
        bucket = (current + bucketCount - 1) % bucketCount;
        fits = false;
    } else {
        // The delay rounds down to whole buckets: at granularity 10 a delay of 25 goes 2 ahead and
        // runs once the clock passes nextDue + 20.
        bucket = (current + ahead) % bucketCount;
    }
    Append(Head(bucket, list), entry);
    entry.due = now + delay;
    return fits;
}

uint32_t NetTimerWheel::Run(uint32_t now, Handler handler, void* context)
{
    uint32_t processed = 0;
    while (NetTimeAfter(now, nextDue)) {
        const uint32_t bucket = current;
        // Moved on before the handlers run, so what they schedule is counted from the next bucket.
        current = (current + 1) % bucketCount;
        nextDue += granularity;
        ++processed;
        for (NetTimerList list : {NetTimerList::Connect, NetTimerList::Update, NetTimerList::Resend}) {
            NetTimerEntry& head = Head(bucket, list);
            // Entries the handler schedules again into this bucket wait a full turn: detach the
            // list before walking it.
            NetTimerEntry pending;
            pending.prev = &pending;
            pending.next = &pending;
            if (head.next != &head) {
                pending.next = head.next;
                pending.prev = head.prev;
                pending.next->prev = &pending;
                pending.prev->next = &pending;
                head.next = &head;
                head.prev = &head;
            }
            // Taking the first entry afresh each time lets a handler cancel other pending entries,
            // which are linked to this local head.
            while (pending.next != &pending) {
                NetTimerEntry* entry = pending.next;
                Cancel(*entry);
                if (handler != nullptr)
                    handler(context, list, entry);
            }
        }
    }
    return processed;
}

int32_t NetTimerWheel::BucketOf(const NetTimerEntry& entry) const
{
    for (uint32_t i = 0; i < bucketCount * NetTimerListCount; ++i) {
        const NetTimerEntry& head = heads[i];
        for (const NetTimerEntry* node = head.next; node != &head; node = node->next) {
            // Heads lie three to a bucket, so index 7 is bucket 2.
            if (node == &entry)
                return static_cast<int32_t>(i / NetTimerListCount);
        }
    }
    return -1;
}
