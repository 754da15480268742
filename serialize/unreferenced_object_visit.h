#pragma once
// The generic reference walk of the unreferenced-object collection: each object's
// reference-remapping entry point (NativeObject::TransferRemap) runs with a RemapTransfer of
// options 0x2002000 that only observes, and every instance id it visits is handed to the
// collection's mark operation. InstallUnreferencedObjectVisit fills the object model's slot
// at start-up.

#include <cstdint>

constexpr uint32_t UnreferencedVisitTransferOptions = 0x2002000;

// The serialization library's fill of ObjectReferenceVisitSlots: RuntimeStartup installs it,
// the engine's shut-down uninstalls it.
void InstallUnreferencedObjectVisit();
void UninstallUnreferencedObjectVisit();
