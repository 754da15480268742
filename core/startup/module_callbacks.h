#pragma once
// ModuleCallbacks: the four lists through which modules plug into start-up and shut-down.
//
// List 0 (module initialise) runs at engine core start-up after all classes are
// registered; list 1 (native-binding registration) when the script runtime registers
// its native calls; list 2 (module shut-down) at engine shut-down after the class
// clean-ups; list 3 right after the module static initialisers, with the ModuleCallbacks
// object as argument (core/startup/callback_lists.h). The object is created on the first Get;
// the module static initialisers fill its lists once per engine start, and the object
// system's teardown destroys it (ForgetAfterShutDown) with the type registry the initialisers
// registered their classes into, so that a second start in the same process runs them again.
// Main thread only.

#include <cstdint>
#include <type_traits>

#include "core/containers/callback_array.h"
#include "core/startup/callback_lists.h"

struct ModuleCallbacks {
    template <ModuleList list>
    using Of = CallbackListOf<typename ModuleListSignature<list>::Type>;

    // The object, created zero-initialised on the first call; null only when that
    // allocation failed.
    static ModuleCallbacks* Get();

    // Whichever of core start-up, script runtime start and shut-down comes first does the
    // work: the module static initialisers in their fixed order, the pending start-up
    // entries of the PriorityInitTable, then list 3. Later calls return at once.
    static void RunStaticInitialisersOnce(ModuleCallbacks* moduleCallbacks);
    // At the object system's teardown, after the module shut-down list ran: the lists and the
    // done flag go, and the next Get makes them afresh.
    static void ForgetAfterShutDown();

    template <ModuleList list, class Function>
    void Register(Function function)
    {
        static_assert(std::is_convertible_v<Function, typename Of<list>::PlainFunction>,
                      "the callback does not take this list's arguments (core/startup/callback_lists.h)");
        Of<list>::Register(lists[Index(list)], function, nullptr);
    }
    template <ModuleList list, class Function>
    void Unregister(Function function)
    {
        static_assert(std::is_convertible_v<Function, typename Of<list>::PlainFunction>,
                      "the callback does not take this list's arguments (core/startup/callback_lists.h)");
        Of<list>::Unregister(lists[Index(list)], function, nullptr);
    }
    template <ModuleList list, class... Args>
    void Invoke(Args&&... args) const
    {
        static_assert(std::is_invocable_v<typename Of<list>::PlainFunction, Args...>,
                      "the arguments are not this list's (core/startup/callback_lists.h)");
        Of<list>::Invoke(lists[Index(list)], static_cast<Args&&>(args)...);
    }

    // The entries of a list, to read.
    const CallbackArray64& operator[](ModuleList list) const { return lists[Index(list)]; }

    static constexpr int32_t Index(ModuleList list) { return static_cast<int32_t>(list); }

    CallbackArray64 lists[ModuleListCount];
    uint8_t staticInitDone;
};
