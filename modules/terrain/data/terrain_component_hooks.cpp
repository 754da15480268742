/*
 * Keeps one process-wide copy of the hooks; setting replaces the whole set, empty members
 * included.
 */
#include "modules/terrain/data/terrain_component_hooks.h"

namespace {

TerrainComponentHooks installedHooks;

}  // namespace

void SetTerrainComponentHooks(const TerrainComponentHooks& hooks) { installedHooks = hooks; }

const TerrainComponentHooks& GetTerrainComponentHooks() { return installedHooks; }
