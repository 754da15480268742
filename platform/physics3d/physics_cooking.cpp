// The cooking object: what start-up makes and shut-down releases, before the mesh shapes that
// use it.

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

Cooking* CreateCooking(Foundation* foundation, const CookingParameters& parameters)
{
    if (foundation == nullptr)
        return nullptr;
    Cooking* cooking = NewLabelled<Cooking>(LabelPhysics3D);
    cooking->foundation = foundation;
    cooking->parameters = parameters;
    return cooking;
}

void ReleaseCooking(Cooking* cooking)
{
    if (cooking != nullptr)
        DeleteLabelled(cooking, LabelPhysics3D);
}

CookingParameters GetCookingParameters(const Cooking* cooking) { return cooking->parameters; }
void SetCookingParameters(Cooking* cooking, const CookingParameters& parameters) { cooking->parameters = parameters; }

}  // namespace PhysicsSdk
