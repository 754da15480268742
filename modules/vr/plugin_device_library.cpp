/*
 * Decides whether a vendor library may be loaded and fills the entry table from it. LoadLibrary
 * goes through fixed stages, which are resolving the path, verifying the signature, loading and
 * binding, and a failed stage ends the attempt before the next begins. The trust it checks against
 * is one shared value that SetTrust replaces, so it has to be set before the first load.
 */
#include <iterator>
#include <utility>

#include "core/base/library_symbols.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/vr/plugin_device.h"
#include "runtime/native_plugins.h"

namespace {

PluginDevice::Trust& CurrentTrust()
{
    // Built on first use, so SetTrust also works when called during static initialisation.
    // GetTrust returns this same object, and a reference kept from it sees later changes.
    static PluginDevice::Trust trust;
    return trust;
}

struct RequiredExport {
    int32_t slot;
    const char* name;
};
#define VR_VENDOR_EXPORT_ROW(slot, name) RequiredExport{slot, name},
constexpr RequiredExport RequiredExports[] = {VR_VENDOR_REQUIRED_EXPORTS(VR_VENDOR_EXPORT_ROW)};
#undef VR_VENDOR_EXPORT_ROW
static_assert(std::size(RequiredExports) == VR_VENDOR_REQUIRED_COUNT);

}  // namespace

namespace PluginDevice {

void SetTrust(Trust trust) { CurrentTrust() = std::move(trust); }

const Trust& GetTrust() { return CurrentTrust(); }

bool VerifySignature(const char* path)
{
    const Trust& trust = CurrentTrust();
    const LibrarySignatureStatus status = VerifyLibrarySignature(path, trust.anchorPem, trust.signers);
    if (status == LibrarySignatureStatus::Accepted)
        return true;
    ReportAt(FormatString("The VR vendor library %s is not signed by an accepted vendor (%s)", path,
                          LibrarySignatureStatusName(status))
                 .c_str(),
             ReportMode::Error);
    return false;
}

bool LoadLibrary(PluginDeviceEntries& table, const char* libraryName)
{
    // A table already bound skips the signature check too, so a later change of trust does not
    // affect it.
    if (table.loaded != 0)
        return true;
    // The file is checked before the loader opens it: opening runs the library's constructors,
    // which is already its code. The loader then opens the file whose place it checks again,
    // and it must be the one that was verified.
    const CoreString path = ResolvePluginPath(libraryName);
    if (path.empty()) {
        ReportAt(FormatString("The VR vendor library %s is not in the plugin folder", libraryName).c_str(),
                 ReportMode::Warning);
        return false;
    }
    if (!VerifySignature(path.c_str()))
        return false;
    void* library = nullptr;
    const CoreString loaded = FindOrLoadPlugin(libraryName, &library);
    if (library == nullptr || loaded != path) {
        ReportAt(FormatString("The VR vendor library %s did not load", libraryName).c_str(), ReportMode::Warning);
        return false;
    }
    bool bound = true;
    for (const RequiredExport& required : RequiredExports) {
        table.entry[required.slot] = FindLibrarySymbol(library, required.name);
        if (table.entry[required.slot] != nullptr)
            continue;
        ReportAt(FormatString("The VR vendor library %s has no entry %s", libraryName, required.name).c_str(),
                 ReportMode::Warning);
        bound = false;
    }
    // Left out of bound: a library without this export still loads, and its entry must be tested
    // for null before a call.
    table.entry[VR_VENDOR_SPLASH_LAYER] = FindLibrarySymbol(library, VR_VENDOR_OPTIONAL_EXPORT);
    // After a failed bind the table may hold some valid entries, so loaded, not a single entry,
    // tells whether it can be used. The next call then starts over.
    table.loaded = bound ? 1 : 0;
    return bound;
}

}  // namespace PluginDevice
