#pragma once
// The two start-up loads of the global managers into GlobalManagerTable's slots. The object
// of slot N is the one with local file id N + 1 in the global managers file.
//
// LoadCoreGlobalManagers (start-up phase 1) resolves the core slots 0, 1, 10, 6, 11 and 19
// in that order and stops at the first one that ends up without an object of its slot's
// class: the error text names the slot and its class, and the slots after it stay
// untouched. A slot whose class this build does not register fails the same way, with a
// text saying so. A slot-10 build configuration refused for its version fails with a text
// naming the version.
//
// LoadRemainingGlobalManagers (start-up phase 2) resolves each slot 0 to 23 whose bit is set
// in the mask and whose class is registered, without any check (a missing manager leaves
// its slot empty); then it loads, in one batch, the assets listed by the start-up preload
// object (object 1 of the second start-up file), and then the rest of that file.
//
// Both need the process ObjectStore; without one no object resolves. An empty error text is
// success. Main thread.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

class NativeObject;

namespace GlobalManagerLoading {

inline constexpr int32_t CoreSlots[] = {0, 1, 10, 6, 11, 19};
// Slots 0 to 23 come from the global managers file.
inline constexpr int32_t FileSlotCount = 24;
// The two fixed texts of LoadRemainingGlobalManagers (50 and 60 characters).
inline constexpr const char* MissingPreloadText = "The second start-up file has no preload data entry";
inline constexpr const char* SecondFileFailedText = "The rest of the second start-up file could not be loaded now";

// The object with the local id in the file: the live one, else loaded now; null when the
// file has no such object or it does not load.
NativeObject* ResolveFileObject(std::string_view path, int64_t localId);

}  // namespace GlobalManagerLoading

void LoadCoreGlobalManagers(CoreString& error, std::string_view path);
void LoadRemainingGlobalManagers(CoreString& error, std::string_view path, std::string_view secondPath,
                                 uint32_t slotMask);
