#pragma once
// The 3D physics module's native calls, registered with the script runtime from the module's
// native-binding registration callback. Each file of bindings/ registers its own table.

namespace Physics3DBindings {

// Engine.Core.Physics: the ray queries in their test, closest, all and into-array forms.
void RegisterQueries();
void RegisterAll();

}  // namespace Physics3DBindings
