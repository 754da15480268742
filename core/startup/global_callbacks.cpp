#include "core/startup/global_callbacks.h"

namespace {
// Zero-filled before any code runs; never constructed or destroyed beyond that.
constinit GlobalCallbacks globalCallbacks{};
}  // namespace

GlobalCallbacks& GlobalCallbacks::Get() { return globalCallbacks; }
