#pragma once
// PriorityInitTable: start-up and shut-down function pairs run in order of a priority.
//
// The table is a fixed array of 400 entries in static storage, zero at process start, so
// registrations work from static initialisers before any allocator exists; it never uses
// heap memory. Start-up functions run in ascending order, each at most once, however
// often RunInits is called, until the clean-ups: they run at shut-down in reverse table
// order and leave every entry pending again, so that an engine started again in the same
// process runs the start-up functions again.
// No lock: registration and both runs belong to the main thread, before worker threads
// exist and after they have stopped.

#include <cstdint>

using PriorityInitFunction = void (*)(void* userData);

struct PriorityInitEntry {
    int32_t order;  // smaller runs earlier
    void* userData;  // pointer-sized: passed to both functions
    PriorityInitFunction initFn;
    PriorityInitFunction cleanupFn;
    uint8_t done;  // 1 once initFn has run
};

class PriorityInitTable {
public:
    static constexpr int32_t Capacity = 400;

    // Appends an entry. The 401st registration ends the process (status -1) after one
    // line on standard error naming the limit.
    static void Register(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, int32_t order,
                         void* userData);
    // Sorts the table by order (not stable) and runs every pending start-up function.
    // Entries registered by a start-up function are appended unsorted and run in the
    // same walk.
    static void RunInits();
    // Runs every clean-up function from the last entry to the first, whether or not its
    // start-up function ran; then every start-up function is pending again.
    static void RunCleanups();
    // Removes every entry of the pair and user data, without running either function: for
    // one that registered for a while (a test) and is going away.
    static void Unregister(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, void* userData);

    static int32_t Count();
};

// A static registration object: constructing it registers the pair.
struct PriorityInitRegistration {
    PriorityInitRegistration(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, int32_t order,
                             void* userData)
    {
        PriorityInitTable::Register(initFn, cleanupFn, order, userData);
    }
};
