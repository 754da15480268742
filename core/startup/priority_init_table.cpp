/*
 * Holds pairs of start-up and clean-up functions in a static array and runs them by priority on
 * the way up and backwards on the way down. The first entryCount elements are the live ones. The
 * done mark links the two runs: RunInits sets it after a call, RunCleanups clears it.
 */
#include "core/startup/priority_init_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constinit PriorityInitEntry entries[PriorityInitTable::Capacity]{};
constinit int32_t entryCount = 0;
}  // namespace

void PriorityInitTable::Register(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, int32_t order,
                                 void* userData)
{
    if (entryCount >= Capacity) {
        // The process cannot go on without the entry; say why before ending it (no
        // report: the log may itself depend on the table).
        std::fputs("PriorityInitTable: more than 400 registrations; the table holds 400 entries\n", stderr);
        std::fflush(stderr);
        std::_Exit(-1);
    }
    entries[entryCount] = PriorityInitEntry{order, userData, initFn, cleanupFn, 0};
    ++entryCount;
}

void PriorityInitTable::RunInits()
{
    // Orders 5, 1, 3 run as 1, 3, 5. An entry added during the walk runs last even with order 0,
    // because sorting happens only here.
    std::sort(entries, entries + entryCount,
              [](const PriorityInitEntry& a, const PriorityInitEntry& b) { return a.order < b.order; });
    // Count is read again after every call: start-up functions may register more.
    for (int32_t i = 0; i < entryCount; ++i) {
        PriorityInitEntry& entry = entries[i];
        if (entry.initFn == nullptr || entry.done != 0)
            continue;
        entry.initFn(entry.userData);
        entries[i].done = 1;
    }
}

void PriorityInitTable::RunCleanups()
{
    // An entry that was appended during the start-up walk is therefore cleaned up first.
    for (int32_t i = entryCount - 1; i >= 0; --i) {
        if (entries[i].cleanupFn != nullptr)
            entries[i].cleanupFn(entries[i].userData);
        entries[i].done = 0;
    }
}

void PriorityInitTable::Unregister(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, void* userData)
{
    // Compacts in place: kept never passes i, so an entry is copied only onto itself or into an
    // earlier slot, and the remaining ones keep their relative order.
    int32_t kept = 0;
    for (int32_t i = 0; i < entryCount; ++i) {
        const PriorityInitEntry& entry = entries[i];
        if (entry.initFn == initFn && entry.cleanupFn == cleanupFn && entry.userData == userData)
            continue;
        entries[kept++] = entry;
    }
    for (int32_t i = kept; i < entryCount; ++i)
        entries[i] = PriorityInitEntry{};
    entryCount = kept;
}

int32_t PriorityInitTable::Count() { return entryCount; }
