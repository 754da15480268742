#pragma once
// PluginDevice: the built-in provider that drives a headset through its vendor's library. The
// library is a bare name the confined plugin loader resolves inside <data folder>/plug; its
// detached signature (<library>.sig) is checked against the trust anchor and the accepted
// signers before the library is loaded at all, so none of its code runs unchecked. Its 58
// required exports (and the optional splash export) are bound into a PluginDeviceEntries table;
// the provider's state (one instance, module-wide, label 87) translates between the library's
// conventions and the engine's and fills the device's interface with its adapters.
//
// Main thread, except the graphics-event adapter, which the graphics device calls on the
// calling thread in send order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/vr/abi/vr_vendor_api.h"
#include "platform/trust/library_signature.h"

struct VRDeviceInterface;

namespace PluginDevice {

// Who may sign a vendor library: a PEM root and the names of the chains it accepts. Empty by
// default: no vendor library is accepted until the project names its vendor's root.
struct Trust {
    std::string anchorPem;
    std::vector<AcceptedSigner> signers;
};
void SetTrust(Trust trust);
const Trust& GetTrust();

// Binds the library's exports into table; nothing to do once its loaded byte is set. False
// after a report: a warning when the library is missing or lacks a required export (each
// missing name is reported), an error when its signature is not accepted.
bool LoadLibrary(PluginDeviceEntries& table, const char* libraryName);
// Whether the signature beside the library file at path is accepted under the current trust;
// an error report names the failed check otherwise.
bool VerifySignature(const char* path);

// The provider record's entries.
int32_t Initialise(VRDeviceInterface* deviceInterface);
int32_t IsPresent();
const void* AdapterQuery();
const void* AudioOutputId();
const void* AudioInputId();

// The graphics API code the library is initialised with for a graphics device kind; 0 refuses.
int32_t GraphicsCode(int32_t deviceKind);

}  // namespace PluginDevice
