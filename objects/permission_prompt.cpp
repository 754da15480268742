/*
 * Connects the prompt component to UserPermissions, which holds the request: the mask is read from
 * its state at each call and the answer goes straight to it.
 */
#include "objects/permission_prompt.h"

#include "objects/native_class_registration.h"
#include "objects/user_permissions.h"

void PermissionPrompt::RegisterClass()
{
    RegisterNativeClass<PermissionPrompt, Component>(ClassName, {.cleanup = &UserPermissions::Shutdown});
}

uint32_t PermissionPrompt::RequestedMask() const { return UserPermissions::GetState().requestedMask; }

void PermissionPrompt::OnUserAnswer(bool granted) { UserPermissions::Complete(granted); }
