#pragma once
// PreferencesClearedEvent: the process-wide list of listeners told around every deletion of all
// preferences, with 0 just before the keys go and 1 just after (a module that keeps values of
// its own in the store carries them across). The list is made on first use (Ensure) and lives
// for the rest of the process.
//
// Threads: main thread, as the deletion and the listeners' registration run there.

#include <cstdint>

#include "core/containers/callback_array.h"
#include "core/memory/memory_label.h"

namespace PreferencesClearedEvent {
using Listeners = CallbackList<void(int32_t)>;

constexpr int32_t BeforeDeletion = 0;
constexpr int32_t AfterDeletion = 1;
// The list's block: one allocation site, with failure allowed.
constexpr MemoryLabel ListLabel = LabelCoreRecords;
constexpr uint32_t ListAlignment = 16;

// The list; null until it is made, and after a failed allocation.
Listeners* Get();
// Makes the list when there is none; the list, or null when its allocation failed (the next
// Ensure tries again).
Listeners* Ensure();
// Calls every listener with the stage; nothing without a list.
void Raise(int32_t stage);
}  // namespace PreferencesClearedEvent
