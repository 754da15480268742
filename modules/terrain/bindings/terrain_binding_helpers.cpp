/*
 * Turns a script wrapper into its live terrain data, raising when there is none.
 */
#include "modules/terrain/bindings/terrain_binding_helpers.h"

#include "scripting/bindings/binding_glue.h"

namespace TerrainBindingHelpers {

TerrainData& DataOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<TerrainData>(self); }

}  // namespace TerrainBindingHelpers
