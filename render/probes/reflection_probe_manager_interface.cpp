/*
 * Holds one process-wide pointer without owning it: setting replaces it and deletes nothing.
 */
#include "render/probes/reflection_probe_manager_interface.h"

namespace {
ReflectionProbeManagerInterface* manager = nullptr;
}  // namespace

ReflectionProbeManagerInterface* GetReflectionProbeManager() { return manager; }

void SetReflectionProbeManager(ReflectionProbeManagerInterface* value) { manager = value; }
