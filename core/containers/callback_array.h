#pragma once
// CallbackArray64: a fixed list of up to 64 callbacks, called in registration order.
//
// The list is a plain block that lives inside its owner; registering, removing and
// raising never allocate. An all-zero block is an empty list, so lists in static storage
// work before any constructor has run. None of the operations lock: lists belong to the
// thread that raises them (see each list's owner for exceptions).
//
// Functions are stored type-erased. Every entry of one list takes the same arguments, the
// list's signature void(Args...) (preceded by `void*` user data for entries registered with
// it); the list is only reached through its signature (CallbackListOf), which is the one place
// that turns a stored function back into a callable one. A list of its own is a
// CallbackList<Signature>; the numbered lists of GlobalCallbacks and ModuleCallbacks check
// their signatures in their own Register and Invoke.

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

    uint32_t Count() const { return count; }
    const Entry& operator[](uint32_t index) const { return entries[index]; }

    // The stored form of a function, to compare with an entry's.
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

private:
    template <class Signature>
    friend struct CallbackListOf;

    // plainFn set: the entry calls plainFn without user data; otherwise it calls
    // userDataFn (userData, ...). A full list reports (mode 0x11) and stores nothing.
    void Register(Function plainFn, Function userDataFn, void* userData);
    // Removes the first entry with this function that either ignores user data or holds
    // the same userData; later entries move down in order. Absent entries are ignored.
    void Unregister(Function fn, void* userData);
};

static_assert(std::is_trivially_default_constructible_v<CallbackArray64>);

// The operations of a list whose signature is void(Args...).
template <class Signature>
struct CallbackListOf;

template <class... Args>
struct CallbackListOf<void(Args...)> {
    using PlainFunction = void (*)(Args...);
    using UserDataFunction = void (*)(void*, Args...);

    // A plain entry ignores the user data stored with it.
    static void Register(CallbackArray64& list, PlainFunction fn, void* userData)
    {
        list.Register(CallbackArray64::Erase(fn), nullptr, userData);
    }
    static void RegisterWithUserData(CallbackArray64& list, UserDataFunction fn, void* userData)
    {
        list.Register(nullptr, CallbackArray64::Erase(fn), userData);
    }
    static void Unregister(CallbackArray64& list, PlainFunction fn, void* userData)
    {
        list.Unregister(CallbackArray64::Erase(fn), userData);
    }
    static void Unregister(CallbackArray64& list, UserDataFunction fn, void* userData)
    {
        list.Unregister(CallbackArray64::Erase(fn), userData);
    }

    // Calls entry i for i below count, reading count again before every entry: a callback
    // registered during the pass runs in the same pass. A callback that unregisters itself or an
    // earlier entry moves the later entries down one place; the pass then stays on the place it
    // just called, so the entry that moved into it still runs. Every entry was stored from a
    // function of exactly this signature, so the call is through its own type.
    static void Invoke(const CallbackArray64& list, Args... args)
    {
        uint32_t i = 0;
        while (i < list.count) {
            const CallbackArray64::Entry entry = list.entries[i];  // the callback may move the entries
            if (entry.withUserData)
                reinterpret_cast<UserDataFunction>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<PlainFunction>(entry.function)(args...);
            if (i < list.count && SameEntry(list.entries[i], entry))
                ++i;
        }
    }

private:
    static bool SameEntry(const CallbackArray64::Entry& a, const CallbackArray64::Entry& b)
    {
        return a.function == b.function && a.userData == b.userData && a.withUserData == b.withUserData;
    }
};

// A list of its own, every entry of the signature void(Args...).
template <class Signature>
class CallbackList {
    using Of = CallbackListOf<Signature>;

public:
    using PlainFunction = typename Of::PlainFunction;
    using UserDataFunction = typename Of::UserDataFunction;

    void Register(PlainFunction fn, void* userData = nullptr) { Of::Register(entries, fn, userData); }
    void RegisterWithUserData(UserDataFunction fn, void* userData) { Of::RegisterWithUserData(entries, fn, userData); }
    void Unregister(PlainFunction fn, void* userData = nullptr) { Of::Unregister(entries, fn, userData); }
    void Unregister(UserDataFunction fn, void* userData) { Of::Unregister(entries, fn, userData); }
    template <class... Args>
    void Invoke(Args&&... args) const
    {
        Of::Invoke(entries, static_cast<Args&&>(args)...);
    }

    uint32_t Count() const { return entries.Count(); }
    const CallbackArray64::Entry& operator[](uint32_t index) const { return entries[index]; }

    CallbackArray64 entries;
};

static_assert(std::is_trivially_default_constructible_v<CallbackList<void()>>);
