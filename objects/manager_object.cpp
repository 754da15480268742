#include "objects/manager_object.h"

#include "objects/abstract_class_registration.h"

void ManagerObject::RegisterClass()
{
    RegisterAbstractClass(typeRecord, NativeObject::typeRecord, "ManagerObject", PersistentId, sizeof(ManagerObject));
}

void GlobalManager::RegisterClass()
{
    RegisterAbstractClass(typeRecord, ManagerObject::typeRecord, "GlobalManager", PersistentId, sizeof(GlobalManager));
}

void PerSceneManager::RegisterClass()
{
    RegisterAbstractClass(typeRecord, ManagerObject::typeRecord, "PerSceneManager", PersistentId,
                          sizeof(PerSceneManager));
}
