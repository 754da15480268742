#pragma once
// What the terrain binding files share: the receivers of the terrain data calls and the
// element classes of the number arrays they make. Inside native calls only (they raise).

#include "modules/terrain/data/terrain_data.h"
#include "platform/script_runtime/script_runtime_handles.h"

namespace TerrainBindingHelpers {

// The terrain data behind the wrapper; the null-reference exception without a message for a
// null wrapper or a destroyed asset.
TerrainData& DataOf(ScriptObjectPtr self);

// The core library's float and int classes; the engine exception before the core assembly
// loaded.
ScriptClassPtr FloatClass();
ScriptClassPtr Int32Class();

}  // namespace TerrainBindingHelpers
