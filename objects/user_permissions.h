#pragma once
// UserPermissions: scripts ask the user for permission bits (device access); a request shows
// a prompt through a hidden prompt entity and completes when the user answers; granted bits
// stay granted for the rest of the run.
//
// One request at a time: a request while another is open is reported and answered with an
// operation that is complete from the start, leaving the open one as it was. States: idle
// (requestedMask 0, no prompt) -> requested (the next GUI dispatch creates the prompt) ->
// answered (Complete: bits granted or not) -> idle (the next dispatch destroys the prompt).
//
// Granting is internal: Complete trusts its caller, so only the prompt component, answering
// for the user, may call it. No script binding or other outside path reaches it; otherwise a
// script could grant itself any bit.
//
// Main thread only. At shut-down (the prompt class's clean-up) an open request is dropped
// without completing: its callbacks never run.

#include <cstdint>

#include "objects/object_ref.h"

class PermissionPrompt;
class PermissionRequestOperation;

// The one permission record; other subsystems read grantedMask.
struct UserPermissionState {
    uint32_t grantedMask = 0;
    uint32_t requestedMask = 0;  // the bits of the open request, 0 when none
    PermissionRequestOperation* pendingOperation = nullptr;  // holds one reference
    ObjectRef promptObject;  // the hidden prompt entity, 0 when none
};

class UserPermissions {
public:
    // The operation of the request for mask; the caller owns one reference and releases it.
    // Null only when memory for the operation ran out.
    static PermissionRequestOperation* Request(uint32_t mask);
    static bool IsIdle();
    static const UserPermissionState& GetState();

    // Called by the immediate-mode GUI at each dispatch: with a request open, the prompt
    // component (its entity created with handling flags 1 on the first call); otherwise
    // destroys the prompt entity if one exists and answers null.
    static PermissionPrompt* GetPromptComponent();

    // Shut-down, after every object is destroyed: drops the open request's reference without
    // completing it and clears the record.
    static void Shutdown();

private:
    friend class PermissionPrompt;

    // The user's answer: granted adds the requested bits; the request ends either way and the
    // pending operation completes.
    static void Complete(bool granted);
};
