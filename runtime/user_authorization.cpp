/*
 * Tracks one request at a time in a file-wide state. Request stores the asked bits and a pending
 * operation, and Complete turns those bits into grants or drops them, then finishes the operation.
 */
#include "runtime/user_authorization.h"

#include "core/log/report.h"
#include "runtime/async_operation.h"

namespace {

constexpr const char* PendingText = "A user authorization request is already pending";

struct AuthorizationState {
    uint32_t granted = 0;
    uint32_t requested = 0;
    AsyncOperation* pending = nullptr;
};

AuthorizationState state;

AsyncOperation* NewCompletedOperation()
{
    AsyncOperation* operation = AsyncOperation::Create<AsyncOperation>();
    operation->CompleteImmediately();
    return operation;
}

}  // namespace

namespace UserAuthorization {

// With granted 1, Has(3) is false because 1 & 3 is 1, not 3. Has(0) is true, so an empty request
// completes at once.
bool Has(uint32_t modeBits) { return (state.granted & modeBits) == modeBits; }
uint32_t GrantedBits() { return state.granted; }
uint32_t RequestedBits() { return state.requested; }

AsyncOperation* Request(uint32_t modeBits)
{
    if (state.pending != nullptr) {
        ReportAt(PendingText, ReportMode::Error);
        return NewCompletedOperation();
    }
    if (Has(modeBits))
        return NewCompletedOperation();
    state.requested = modeBits;
    state.pending = AsyncOperation::Create<AsyncOperation>();
    state.pending->AddReference();
    return state.pending;
}

void Complete(bool granted)
{
    if (granted)
        state.granted |= state.requested;
    state.requested = 0;
    if (AsyncOperation* operation = state.pending) {
        // The slot is emptied before the operation completes, so a Request made during the
        // completion finds nothing pending.
        state.pending = nullptr;
        operation->CompleteImmediately();
        operation->Release();
    }
}

void Reset()
{
    Complete(false);
    state.granted = 0;
}

}  // namespace UserAuthorization
