/*
 * Keeps a fixed table packed: registering writes at count, and removal closes the gap, so a walk
 * over the first count entries meets no holes.
 */
#include "core/containers/callback_array.h"

#include "core/log/report.h"

void CallbackArray64::Register(Function plainFn, Function userDataFn, void* userData)
{
    if (count >= Capacity) {
        ReportAt("Callback list is full (64 entries); the registration is refused", ReportMode::ErrorAlt);
        return;
    }
    Entry& entry = entries[count];
    if (plainFn != nullptr) {
        entry.function = plainFn;
        entry.withUserData = 0;
    } else {
        entry.function = userDataFn;
        entry.withUserData = 1;
    }
    entry.userData = userData;
    ++count;
}

void CallbackArray64::Unregister(Function fn, void* userData)
{
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        if (entry.function != fn || (entry.withUserData && entry.userData != userData))
            continue;
        for (uint32_t next = i + 1; next < count; ++next)
            entries[next - 1] = entries[next];
        --count;
        // Clearing the vacated slot keeps the tail zero: removing entry 1 of 3 copies entry 2 into
        // slot 1, then zeroes slot 2.
        entries[count] = Entry{};
        return;
    }
}
