#pragma once
// Test helper: one callback list (a GlobalCallbacks list, a module list) as it was when the
// snapshot was made, put back when it goes. The lists live for the whole process, so a test
// whose code registers into one (a plugin's device-event callback, a listener of its own)
// keeps one of these in its fixture. Main thread.

#include "core/containers/callback_array.h"

class CallbackListSnapshot {
public:
    explicit CallbackListSnapshot(CallbackArray64& list) : list(list), saved(list) {}
    // A typed list: its entries.
    template <class Signature>
    explicit CallbackListSnapshot(CallbackList<Signature>& typed) : CallbackListSnapshot(typed.entries)
    {
    }
    ~CallbackListSnapshot() { list = saved; }
    CallbackListSnapshot(const CallbackListSnapshot&) = delete;
    CallbackListSnapshot& operator=(const CallbackListSnapshot&) = delete;

private:
    CallbackArray64& list;
    CallbackArray64 saved;
};
