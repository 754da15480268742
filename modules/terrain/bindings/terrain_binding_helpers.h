#pragma once
// What the terrain binding files share: the receiver of the terrain data calls. Inside native
// calls only (it raises).

#include "modules/terrain/data/terrain_data.h"
#include "platform/script_runtime/script_runtime_handles.h"

namespace TerrainBindingHelpers {

// The terrain data behind the wrapper; the null-reference exception without a message for a
// null wrapper or a destroyed asset.
TerrainData& DataOf(ScriptObjectPtr self);

}  // namespace TerrainBindingHelpers
