#pragma once
// CallbackArray64: a fixed list of up to 64 callbacks, called in registration order.
//
// The list is a plain block that lives inside its owner; registering, removing and
// raising never allocate. An all-zero block is an empty list, so lists in static storage
// work before any constructor has run. None of the operations lock: lists belong to the
// thread that raises them (see each list's owner for exceptions).
//
// Functions are stored type-erased as `Function`; the raising site passes the arguments
// and every entry must have been registered with a function of exactly that signature
// (preceded by `void*` user data for entries registered through userDataFn).

#include <cstdint>
#include <type_traits>

class CallbackArray64 {
public:
    using Function = void (*)();
    static constexpr uint32_t Capacity = 64;

    struct Entry {
        Function function;
        void* userData;
        uint8_t withUserData;  // clear: called without userData even when some is stored
    };

    // plainFn set: the entry calls plainFn without user data; otherwise it calls
    // userDataFn (userData, ...). A full list reports (mode 0x11) and stores nothing.
    void Register(Function plainFn, Function userDataFn, void* userData);
    // Removes the first entry with this function that either ignores user data or holds
    // the same userData; later entries move down in order. Absent entries are ignored.
    void Unregister(Function fn, void* userData);

    template <class PlainFn, class UserDataFn>
    void Register(PlainFn plainFn, UserDataFn userDataFn, void* userData)
    {
        Register(Erase(plainFn), Erase(userDataFn), userData);
    }
    template <class Fn>
    void Unregister(Fn fn, void* userData)
    {
        Unregister(Erase(fn), userData);
    }

    void InvokeAll() { InvokeWith<>(); }

    // Calls entry i for i below count, reading count again before every entry: a callback
    // registered during the pass runs in the same pass.
    template <class... Args>
    void InvokeWith(Args... args)
    {
        for (uint32_t i = 0; i < count; ++i) {
            const Entry entry = entries[i];  // the callback may move the entries
            if (entry.withUserData)
                reinterpret_cast<void (*)(void*, Args...)>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<void (*)(Args...)>(entry.function)(args...);
        }
    }

    uint32_t Count() const { return count; }
    const Entry& operator[](uint32_t index) const { return entries[index]; }

    template <class Fn>
    static Function Erase(Fn fn)
    {
        if constexpr (std::is_null_pointer_v<Fn>)
            return nullptr;
        else
            return reinterpret_cast<Function>(fn);
    }

    Entry entries[Capacity];  // entries at and beyond count are all zero
    uint32_t count;
};

static_assert(std::is_trivially_default_constructible_v<CallbackArray64>);
