#pragma once
// PermissionRequestOperation: the asynchronous result of a user permission request, shared
// by the permission state and the script that asked (objects/user_permissions.h).
//
// Ownership: reference counted; made with one reference (LabelNewDelete); Retain adds one and the
// last Release destructs and frees it. Two kinds: a pending operation, which the permission
// state completes when the user answers, and one that is complete from the start (a request
// refused at once or already granted). Completing runs the script callback (with the target
// object, null once it is gone, and the callback's data) and then the native callback; an
// operation complete from the start never runs callbacks, its caller reads IsDone instead.
// An operation still pending at shut-down is never completed.
//
// Main thread only; the count alone is atomic, so a holder on another thread may release.

#include <atomic>
#include <cstdint>

#include "objects/object_ref.h"

class NativeObject;

class PermissionRequestOperation {
public:
    using ScriptCallback = void (*)(NativeObject* target, void* data);
    using NativeCallback = void (*)(PermissionRequestOperation& operation, void* userData);

    enum class Kind : uint8_t {
        Pending = 0,
        CompletedAtOnce = 1,
    };

    // A new operation with one reference, under LabelNewDelete.
    static PermissionRequestOperation* Create(Kind kind);

    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destructs and frees the operation.
    void Release();
    int32_t References() const { return references.load(std::memory_order_acquire); }

    Kind GetKind() const { return kind; }
    bool IsDone() const { return done != 0; }

    // The callbacks completion runs; a later call replaces the earlier one.
    void SetScriptCallback(ScriptCallback callback, int32_t targetInstanceId, void* data);
    void SetNativeCallback(NativeCallback callback, void* userData);

    PermissionRequestOperation(const PermissionRequestOperation&) = delete;
    PermissionRequestOperation& operator=(const PermissionRequestOperation&) = delete;

private:
    friend class UserPermissions;

    explicit PermissionRequestOperation(Kind kind);
    ~PermissionRequestOperation() = default;

    // Marks the operation done and runs its callbacks; a done operation does nothing.
    void Complete();

    std::atomic<int32_t> references{1};
    Kind kind;
    uint8_t done;
    ObjectRef target;
    ScriptCallback scriptCallback = nullptr;
    void* scriptData = nullptr;
    NativeCallback nativeCallback = nullptr;
    void* nativeUserData = nullptr;
};
