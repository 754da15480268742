#pragma once
// GlobalCallbacks: the process-wide table of 51 numbered event lists (0 to 50).
//
// The block lives in static storage for the whole process and is zero at start, so
// listeners may register before any constructor has run. Each list has one fixed argument
// list (core/startup/callback_lists.h); Register and Invoke name the list and check the
// listener's type and the raiser's arguments against it when they compile. Lists are raised
// on the main thread, except list 46, which Log::Write raises on whichever thread reports:
// its listeners must be thread-safe and registered before worker threads start.

#include <cstdint>
#include <type_traits>

#include "core/containers/callback_array.h"
#include "core/startup/callback_lists.h"

struct GlobalCallbacks {
    static constexpr int32_t ListCount = GlobalListCount;

    template <GlobalList list>
    using Of = CallbackListOf<typename GlobalListSignature<list>::Type>;

    static GlobalCallbacks& Get();

    // A listener without user data (any user data given is stored and ignored), and one that
    // takes its user data first.
    template <GlobalList list, class Function>
    void Register(Function function, void* userData = nullptr)
    {
        static_assert(std::is_convertible_v<Function, typename Of<list>::PlainFunction>,
                      "the listener does not take this list's arguments (core/startup/callback_lists.h)");
        Of<list>::Register(lists[Index(list)], function, userData);
    }
    template <GlobalList list, class Function>
    void RegisterWithUserData(Function function, void* userData)
    {
        static_assert(std::is_convertible_v<Function, typename Of<list>::UserDataFunction>,
                      "the listener does not take user data and this list's arguments (core/startup/callback_lists.h)");
        Of<list>::RegisterWithUserData(lists[Index(list)], function, userData);
    }
    template <GlobalList list, class Function>
    void Unregister(Function function, void* userData = nullptr)
    {
        if constexpr (std::is_convertible_v<Function, typename Of<list>::PlainFunction>) {
            Of<list>::Unregister(lists[Index(list)], typename Of<list>::PlainFunction(function), userData);
        } else {
            static_assert(std::is_convertible_v<Function, typename Of<list>::UserDataFunction>,
                          "the listener does not take this list's arguments (core/startup/callback_lists.h)");
            Of<list>::Unregister(lists[Index(list)], typename Of<list>::UserDataFunction(function), userData);
        }
    }

    // Calls every listener of the list in order with the arguments.
    template <GlobalList list, class... Args>
    void Invoke(Args&&... args) const
    {
        static_assert(std::is_invocable_v<typename Of<list>::PlainFunction, Args...>,
                      "the arguments are not this list's (core/startup/callback_lists.h)");
        Of<list>::Invoke(lists[Index(list)], static_cast<Args&&>(args)...);
    }

    // The entries of a list, to read; and the list whole, to save and put back (a test's
    // snapshot). Entries come in only through Register.
    const CallbackArray64& operator[](GlobalList list) const { return lists[Index(list)]; }
    CallbackArray64& operator[](GlobalList list) { return lists[Index(list)]; }

private:
    static constexpr int32_t Index(GlobalList list) { return static_cast<int32_t>(list); }

    CallbackArray64 lists[ListCount];
};
