#pragma once
// EngineTestStartup: the engine core start-up as the tests run it. It takes the engine's steps
// in the engine's order up to a named stage, on the null back ends, and undoes what it did in
// the order of the engine's shut-down. Every fixture that needs classes, message ids, manager
// slots or class transfers starts them here, so that no test depends on an order of its own.
//
// Stages, in start-up order; each includes every earlier one:
//   ObjectSystem           the common-string set, then the object system (type registry,
//                          instance-id map, NativeObject); the run-time id counter as a fresh
//                          process has it
//   ClassesRegistered      the core classes (which end with the module static initialisers),
//                          each library's classes in layer order, then the test's own classes
//   TypeRegistryFinalised  class indices numbered depth first
//   MessageIds             the message ids numbered by name
//   GlobalManagerSlots     the class of each global manager slot
//   ClassesInitialised     the module static initialisers once, the module initialise list and
//                          every class Initialise callback; then the test's handlers
//   ClassTransfers         each library's class transfers, before anything is read
//   MessageMatrix          start-up phase 2: the class PostInitialise callbacks and the message
//                          matrix; then each library's start (the renderer scene)
//
// Stop, for the stages reached: every live object is destroyed, the libraries stop in reverse,
// the message table is cleared, the class Cleanup callbacks and the module shut-down list run,
// the libraries shut down in reverse (the class transfers leave), the manager slots and their
// types are emptied, then the object system and the common-string set go. A fixture that
// destroys objects of its own (or holds them outside the instance-id map) does so before Stop.
//
// Left to the fixture, because each belongs to a library the fixture owns: the file system and
// the file read thread, the object store and its stored-type conversions, graphics devices,
// fakes in the interface slots. The object deletion thread is not started: without it every
// destruction runs at once on the calling thread, which is what the tests observe; a test of
// deferred destruction starts it itself.
//
// Higher libraries enter through EngineTestLibrary records (tests/support/
// engine_test_libraries.h), so that a test executable links only the libraries it names.
// One start-up at a time per process; main thread.

#include <cstdint>
#include <functional>
#include <vector>

enum class EngineTestStage : int32_t {
    ObjectSystem = 0,
    ClassesRegistered = 1,
    TypeRegistryFinalised = 2,
    MessageIds = 3,
    GlobalManagerSlots = 4,
    ClassesInitialised = 5,
    ClassTransfers = 6,
    MessageMatrix = 7,
};

// One library's part in the start-up; an empty slot is skipped.
struct EngineTestLibrary {
    void (*registerClasses)() = nullptr;    // ClassesRegistered
    void (*registerTransfers)() = nullptr;  // ClassTransfers
    void (*start)() = nullptr;              // MessageMatrix, after the matrix
    void (*stop)() = nullptr;               // Stop, right after the objects are gone
    // Stop, after the class Cleanup callbacks and the module shut-down list, whenever the class
    // Initialise callbacks ran: what the library keeps of them and of the class transfers.
    void (*shutdown)() = nullptr;
};

struct EngineTestStartupOptions {
    // RegisterCoreClasses; off only for a fixture whose classes stand in for core classes
    // under their names or ids (its hooks then register whatever bases it needs).
    bool coreClasses = true;
    // In layer order.
    std::vector<EngineTestLibrary> libraries;
    // The test's own classes, after the libraries' and before the numbering.
    std::function<void()> registerClasses;
    // After the manager slots, before the module initialise list and the class callbacks
    // (interface slots the Initialise callbacks read).
    std::function<void()> beforeClassInitialise;
    // After the class Initialise callbacks: the test's message handlers.
    std::function<void()> registerHandlers;
};

class EngineTestStartup {
public:
    EngineTestStartup() = default;
    ~EngineTestStartup() { Stop(); }
    EngineTestStartup(const EngineTestStartup&) = delete;
    EngineTestStartup& operator=(const EngineTestStartup&) = delete;

    // Runs the stages up to and including `last`. Starting again without Stop is a mistake of
    // the test (asserted).
    void Start(EngineTestStage last, EngineTestStartupOptions options = {});
    // Undoes the stages reached; nothing when none was.
    void Stop();

    bool Reached(EngineTestStage stage) const { return static_cast<int32_t>(stage) <= reached; }

private:
    int32_t reached = -1;  // the last stage done; -1 before the first
    EngineTestStartupOptions options;
};
