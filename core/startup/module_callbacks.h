#pragma once
// ModuleCallbacks: the four lists through which modules plug into start-up and shut-down.
//
// List 0 (module initialise) runs at engine core start-up after all classes are
// registered; list 1 (native-binding registration) when the script runtime registers
// its native calls; list 2 (module shut-down) at engine shut-down after the class
// clean-ups; list 3 right after the module static initialisers, with the ModuleCallbacks
// object as argument. The object is created on the first Get and never destroyed; its
// lists are filled once and never emptied. Main thread only.

#include <cstdint>

#include "core/containers/callback_array.h"

struct ModuleCallbacks {
    static constexpr int32_t ModuleInitialise = 0;
    static constexpr int32_t NativeBindingRegistration = 1;
    static constexpr int32_t ModuleShutdown = 2;
    static constexpr int32_t AfterStaticInitialisers = 3;
    using AfterStaticInitialisersCallback = void (*)(ModuleCallbacks* moduleCallbacks);

    // The object, created zero-initialised on the first call; null only when that
    // allocation failed.
    static ModuleCallbacks* Get();

    // Whichever of core start-up, script runtime start and shut-down comes first does the
    // work: the module static initialisers in their fixed order, the pending start-up
    // entries of the PriorityInitTable, then list 3. Later calls return at once.
    static void RunStaticInitialisersOnce(ModuleCallbacks* moduleCallbacks);

    CallbackArray64 lists[4];
    uint8_t staticInitDone;
};
