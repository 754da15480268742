#pragma once
// The 2D module's native calls for scripts, registered by the module's native-binding callback:
// the static calls of Engine.Core.Physics2D (settings, the layer matrix, collider pairs and the
// queries) and the instance calls of the module's components. Every instance call raises the
// null-reference exception for a null receiver or one whose native object is gone, before
// anything else; other refusals and clamps are those of the called operation. The managed side
// is scripting/csharp/Physics2D.cs.
//
// Main thread, the script runtime's.

namespace Physics2DBindings {
void RegisterQueries();
void RegisterComponents();
void RegisterKindFields();
void RegisterMore();
void RegisterBodies();
void RegisterColliders();
void RegisterSettings();
void RegisterShapeQueries();
void RegisterJointRecords();
inline void RegisterAll()
{
    RegisterQueries();
    RegisterComponents();
    RegisterKindFields();
    RegisterMore();
    RegisterBodies();
    RegisterColliders();
    RegisterSettings();
    RegisterShapeQueries();
    RegisterJointRecords();
}
}  // namespace Physics2DBindings
