#pragma once
// The module's Physics3DModuleInterface, published from start-up to shut-down: meshes cook and
// release their physics shapes through it, and other modules read body state and gravity.
// A shape handle is the SDK mesh itself (convex or triangle, as the release names it).
//
// Threads: main thread, except GetGravity, which particle jobs read while the main thread
// waits on them.

namespace Physics3D {

void CreateModuleServices();
void DestroyModuleServices();

}  // namespace Physics3D
