/*
 * Hands the module's binding tables to the script runtime. RegisterAll walks six tables in the
 * order listed, while terrain collider, wheel collider and cloth each have a call of their own and
 * are not covered by it.
 */
#include "modules/physics3d/bindings/physics3d_bindings.h"

#include <initializer_list>

void Physics3DBindings::RegisterAll()
{
    for (auto table : {QueryEntries(), SettingEntries(), RigidBodyEntries(), ColliderEntries(),
                       ControllerAndMaterialEntries(), JointEntries()})
        RegisterNativeCallTable(table);
}

void Physics3DBindings::RegisterTerrainCollider() { RegisterNativeCallTable(TerrainColliderEntries()); }

void Physics3DBindings::RegisterWheelCollider() { RegisterNativeCallTable(WheelColliderEntries()); }

void Physics3DBindings::RegisterCloth() { RegisterNativeCallTable(ClothEntries()); }
