/*
 * Binds the VR runtime library's entries into one RuntimeDeviceState, starts the runtime and
 * collects its interfaces. The constructor leaves the pose records neutral; Load then runs in
 * stages: bind, start, fetch interfaces. The loaded flag separates those stages: once it is set, a
 * failure in Load goes through Shutdown, while before that there is nothing to stop. Shutdown
 * keeps the bound entries but drops the interface pointers.
 */
#include "modules/vr/runtime_device_state.h"

#include <cstring>
#include <initializer_list>

#include "core/base/library_symbols.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "runtime/native_plugins.h"

RuntimeDeviceState::RuntimeDeviceState()
{
    // A zeroed rotation is no rotation at all, so the fourth component is set to 1, giving the
    // identity quaternion (0, 0, 0, 1) for nodes read before the first pose arrives.
    for (VRNodeRecord* records : {nodes, renderNodes, updateNodes}) {
        std::memset(records, 0, sizeof(VRNodeRecord) * NodeCount);
        for (int32_t index = 0; index < NodeCount; ++index)
            records[index].rotation[3] = 1.0f;
    }
}

namespace {

// Writes the entry even when the lookup fails, so a missing symbol leaves it null.
template <class Entry>
bool Bind(void* library, const char* name, Entry& entry)
{
    entry = reinterpret_cast<Entry>(FindLibrarySymbol(library, name));
    if (entry != nullptr)
        return true;
    ReportAt(FormatString("The VR runtime library has no entry %s", name).c_str(), ReportMode::Error);
    return false;
}

// Calls two bound entries without testing them, so it may only be used once Load has bound the
// whole table. A null text is replaced because %s must not be given a null pointer.
void ReportRuntimeError(const RuntimeDeviceState& state, const char* step, int32_t error)
{
    const char* description = state.entries.errorDescription(error);
    const char* symbol = state.entries.errorSymbol(error);
    ReportAt(FormatString("The VR runtime failed to %s: %s (%s)", step, description != nullptr ? description : "",
                          symbol != nullptr ? symbol : "")
                 .c_str(),
             ReportMode::Error);
}

}  // namespace

namespace RuntimeLibrary {

bool Load(const char* libraryName, RuntimeDeviceState& state)
{
    void* library = nullptr;
    FindOrLoadPlugin(libraryName, &library);
    if (library == nullptr)
        return false;
    RuntimeDeviceState::Entries& entries = state.entries;
    // Every missing entry is named, not only the first.
    bool bound = Bind(library, VR_RUNTIME_INIT_EXPORT, entries.init);
    // Bind stands left of && so that it still runs when bound is already false; the other way
    // round, the first failure would skip the remaining lookups.
    bound = Bind(library, VR_RUNTIME_SHUTDOWN_EXPORT, entries.shutdown) && bound;
    bound = Bind(library, VR_RUNTIME_IS_HEADSET_PRESENT_EXPORT, entries.isHeadsetPresent) && bound;
    bound = Bind(library, VR_RUNTIME_GET_INTERFACE_EXPORT, entries.getInterface) && bound;
    bound = Bind(library, VR_RUNTIME_ERROR_DESCRIPTION_EXPORT, entries.errorDescription) && bound;
    bound = Bind(library, VR_RUNTIME_ERROR_SYMBOL_EXPORT, entries.errorSymbol) && bound;
    if (!bound) {
        // A partly bound table is emptied, so no caller can mistake one found entry for a usable
        // library.
        entries = RuntimeDeviceState::Entries{};
        return false;
    }
    // Set before init is called, because Shutdown only calls the runtime's shutdown entry while
    // this is set, and the failure paths below rely on that.
    state.loaded = 1;

    int32_t error = 0;
    state.system = entries.init(&error, VR_RUNTIME_APPLICATION_SCENE);
    // init may return no system; the interface is then asked for by version, and that call can
    // overwrite the error that gets reported.
    if (state.system == nullptr)
        state.system = static_cast<VRRuntimeSystem*>(entries.getInterface(VR_RUNTIME_SYSTEM_VERSION, &error));
    if (state.system == nullptr) {
        ReportRuntimeError(state, "start", error);
        Shutdown(state);
        return false;
    }
    error = 0;
    state.optionalInterface = entries.getInterface(VR_RUNTIME_OPTIONAL_VERSION, &error);
    // Not fatal: Load goes on with a null optionalInterface, which users of the field must test
    // for.
    if (state.optionalInterface == nullptr)
        ReportAt(FormatString("The VR runtime offers no %s interface", VR_RUNTIME_OPTIONAL_VERSION).c_str(),
                 ReportMode::Warning);
    // Cleared so that an error left by the optional interface is not reported as the compositor's.
    error = 0;
    state.compositor = static_cast<VRRuntimeCompositor*>(entries.getInterface(VR_RUNTIME_COMPOSITOR_VERSION, &error));
    if (state.compositor == nullptr) {
        // The error texts are fetched before Shutdown, while the runtime is still started.
        ReportRuntimeError(state, "give its compositor", error);
        Shutdown(state);
        return false;
    }
    return true;
}

void Shutdown(RuntimeDeviceState& state)
{
    if (state.loaded != 0 && state.entries.shutdown != nullptr)
        state.entries.shutdown();
    // The entries stay bound, but the runtime is not started any more: a second shutdown (the
    // teardown after the graphics side's) calls nothing.
    state.loaded = 0;
    state.system = nullptr;
    state.optionalInterface = nullptr;
    state.compositor = nullptr;
}

}  // namespace RuntimeLibrary
