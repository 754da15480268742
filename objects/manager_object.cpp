/*
 * Registers each of the three manager bases as an abstract class, under its own name and with its
 * direct parent class.
 */
#include "objects/manager_object.h"

#include "objects/native_class_registration.h"

void ManagerObject::RegisterClass()
{
    RegisterAbstractClass<ManagerObject, NativeObject>("ManagerObject");
}

void GlobalManager::RegisterClass()
{
    RegisterAbstractClass<GlobalManager, ManagerObject>("GlobalManager");
}

void PerSceneManager::RegisterClass()
{
    RegisterAbstractClass<PerSceneManager, ManagerObject>("PerSceneManager");
}
