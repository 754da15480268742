#include "objects/user_permissions.h"

#include <utility>

#include "core/log/report.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/permission_prompt.h"
#include "objects/permission_request_operation.h"

namespace {

// The prompt entity is kept out of the scene's view: handling flags 1.
constexpr uint32_t PromptHandlingFlags = 1;

UserPermissionState state;

Entity* FindPromptEntity()
{
    NativeObject* object = state.promptObject.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(Entity::typeRecord))
        return nullptr;
    return static_cast<Entity*>(object);
}

void DestroyPrompt()
{
    if (Entity* prompt = FindPromptEntity())
        DestroyObjectChecked(prompt, true);
    // A refused destruction leaves the entity in the map: the next dispatch tries again.
    if (FindPromptEntity() == nullptr)
        state.promptObject.instanceId = 0;
}

}  // namespace

PermissionRequestOperation* UserPermissions::Request(uint32_t mask)
{
    if (state.requestedMask != 0) {
        ReportAt("A permission request is already in progress; only one request can be open at a time.",
                 ReportMode::Error);
        return PermissionRequestOperation::Create(PermissionRequestOperation::Kind::CompletedAtOnce);
    }
    if ((mask & ~state.grantedMask) == 0)
        return PermissionRequestOperation::Create(PermissionRequestOperation::Kind::CompletedAtOnce);

    PermissionRequestOperation* operation = PermissionRequestOperation::Create(PermissionRequestOperation::Kind::Pending);
    if (operation == nullptr)
        return nullptr;
    state.requestedMask = mask;
    state.pendingOperation = operation;
    operation->Retain();
    return operation;
}

void UserPermissions::Complete(bool granted)
{
    if (granted)
        state.grantedMask |= state.requestedMask;
    state.requestedMask = 0;
    // Taken out of the record before the callbacks run: a callback that asks again opens a
    // new request, which must not be the one released here.
    PermissionRequestOperation* operation = std::exchange(state.pendingOperation, nullptr);
    if (operation == nullptr)
        return;
    operation->Complete();
    operation->Release();
}

bool UserPermissions::IsIdle() { return state.requestedMask == 0; }

const UserPermissionState& UserPermissions::GetState() { return state; }

PermissionPrompt* UserPermissions::GetPromptComponent()
{
    if (IsIdle()) {
        DestroyPrompt();
        return nullptr;
    }
    Entity* prompt = FindPromptEntity();
    if (prompt == nullptr) {
        prompt = Entity::CreateWithComponents("", {PermissionPrompt::ClassName});
        if (prompt == nullptr)
            return nullptr;
        state.promptObject.instanceId = prompt->GetInstanceId();
        prompt->SetHandlingFlags(PromptHandlingFlags);
    }
    return static_cast<PermissionPrompt*>(prompt->QueryComponentByTypeRange(PermissionPrompt::typeRecord));
}

void UserPermissions::Shutdown()
{
    if (PermissionRequestOperation* operation = std::exchange(state.pendingOperation, nullptr))
        operation->Release();
    // Every object, the prompt entity among them, is destroyed before the class clean-ups.
    state = UserPermissionState{};
}
