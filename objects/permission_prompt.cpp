#include "objects/permission_prompt.h"

#include "objects/type_registry.h"
#include "objects/user_permissions.h"

void PermissionPrompt::RegisterClass()
{
    ClassDescriptor descriptor;
    descriptor.base = &Component::typeRecord;
    descriptor.factory = &ConstructObject<PermissionPrompt>;
    descriptor.name = ClassName;
    descriptor.persistentId = PersistentId;
    descriptor.size = sizeof(PermissionPrompt);
    descriptor.record = &typeRecord;
    descriptor.cleanup = &UserPermissions::Shutdown;
    TypeRegistry::RegisterClass(descriptor);
}

uint32_t PermissionPrompt::RequestedMask() const { return UserPermissions::GetState().requestedMask; }

void PermissionPrompt::OnUserAnswer(bool granted) { UserPermissions::Complete(granted); }
