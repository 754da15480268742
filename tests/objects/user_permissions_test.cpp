/*
 * Follows permission requests from the call that opens them to the user's answer, a refusal, an
 * immediate completion or shutdown. A request for bits not yet granted becomes the pending
 * operation; fetching the prompt component stands for the GUI's dispatch and creates the prompt,
 * and answering it updates the granted mask, runs the callbacks and drops the state's reference.
 * The caller holds a reference of its own, so the tests release each operation they receive. The
 * state is shared and static, so the order of requests, dispatches and answers within a test
 * matters.
 */
#include "objects/user_permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/report.h"
#include "objects/object_destruction.h"
#include "objects/permission_prompt.h"
#include "objects/permission_request_operation.h"
#include "tests/objects/entity_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Records the callbacks of an operation in the order they ran.
struct CallbackLog {
    std::vector<std::string> calls;
    // Starts as a non-null marker that is never dereferenced, so a callback that received null can
    // be told from one that did not run.
    NativeObject* scriptTarget = reinterpret_cast<NativeObject*>(1);

    static void Script(NativeObject* target, void* data)
    {
        auto& log = *static_cast<CallbackLog*>(data);
        log.scriptTarget = target;
        log.calls.push_back("script");
    }
    static void Native(PermissionRequestOperation& operation, void* data)
    {
        auto& log = *static_cast<CallbackLog*>(data);
        // Stores whether the operation was already done at the moment of the call, which could not
        // be seen once the answer has returned.
        log.calls.push_back(operation.IsDone() ? "native after done" : "native before done");
    }
    void Attach(PermissionRequestOperation& operation, int32_t targetId)
    {
        // The target is given as an id and looked up when the callback runs, so it may be
        // destroyed in between. The log itself is passed as a raw pointer and must outlive the
        // completion.
        operation.SetScriptCallback(&Script, targetId, this);
        operation.SetNativeCallback(&Native, this);
    }
};

// Granting trusts its caller, so it is reachable through the prompt's answer alone.
template <class T>
concept GrantsFromOutside = requires { T::Complete(true); };
// Inside a concept an inaccessible member makes the expression unsatisfied rather than ill-formed,
// so the check can test for access and still compile.
static_assert(!GrantsFromOutside<UserPermissions>, "only the prompt component may end a request");

class UserPermissionsTest : public EntityTest {
protected:
    // The GUI's dispatch followed by the user's answer.
    static void Answer(bool granted)
    {
        PermissionPrompt* prompt = UserPermissions::GetPromptComponent();
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the request still open.
        ASSERT_NE(prompt, nullptr);
        prompt->OnUserAnswer(granted);
    }
    static uint32_t CountPrompts()
    {
        // Searches by type instead of reading the id in the state, so a surplus prompt that the
        // state has lost track of would be counted too.
        DynamicArray<int32_t> ids(Label68);
        FindObjectIdsOfType(PermissionPrompt::typeRecord, ids, false);
        return ids.Size();
    }
};

}  // namespace

// ============================================================================
// A request from start to answer
// ============================================================================

TEST_F(UserPermissionsTest, AGrantedRequestShowsOneHiddenPromptUntilTheAnswerAndThenGrantsItsBits)
{
    Entity* target = MakeEntity("Caller");
    PermissionRequestOperation* operation = UserPermissions::Request(0x6);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetKind(), PermissionRequestOperation::Kind::Pending);
    EXPECT_FALSE(operation->IsDone());
    // One reference belongs to the caller and one to the state for as long as the request is open.
    // The answer drops the second, leaving 1.
    EXPECT_EQ(operation->References(), 2);
    EXPECT_EQ(UserPermissions::GetState().pendingOperation, operation);
    EXPECT_EQ(UserPermissions::GetState().requestedMask, 0x6u);
    EXPECT_FALSE(UserPermissions::IsIdle());
    CallbackLog log;
    // Attaching after the request was made is early enough, since a pending operation runs its
    // callbacks only on the answer.
    log.Attach(*operation, target->GetInstanceId());

    // Every dispatch while the request is open answers the same prompt.
    PermissionPrompt* prompt = UserPermissions::GetPromptComponent();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(UserPermissions::GetPromptComponent(), prompt);
    EXPECT_EQ(CountPrompts(), 1u);
    Entity* promptEntity = prompt->GetEntity();
    ASSERT_NE(promptEntity, nullptr);
    EXPECT_EQ(UserPermissions::GetState().promptObject.instanceId, promptEntity->GetInstanceId());
    EXPECT_STREQ(promptEntity->GetName(), "");
    EXPECT_EQ(promptEntity->GetHandlingFlags(), 1u);
    EXPECT_EQ(prompt->GetHandlingFlags(), 1u);
    EXPECT_EQ(prompt->RequestedMask(), 0x6u);
    EXPECT_TRUE(log.calls.empty());

    prompt->OnUserAnswer(true);
    EXPECT_EQ(UserPermissions::GetState().grantedMask, 0x6u);
    EXPECT_TRUE(UserPermissions::IsIdle());
    EXPECT_EQ(UserPermissions::GetState().pendingOperation, nullptr);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->References(), 1);
    // The script callback comes first, and the native one already sees the operation as done.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"script", "native after done"}));
    EXPECT_EQ(log.scriptTarget, target);

    // The prompt stays until the next dispatch, which destroys it.
    const int32_t promptId = promptEntity->GetInstanceId();
    EXPECT_EQ(InstanceIdMap::Get()->Find(promptId), promptEntity);
    // With no request open, a dispatch returns null and clears away the answered prompt.
    EXPECT_EQ(UserPermissions::GetPromptComponent(), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(promptId), nullptr);
    EXPECT_EQ(UserPermissions::GetState().promptObject.instanceId, 0);
    EXPECT_EQ(CountPrompts(), 0u);
    operation->Release();
}

TEST_F(UserPermissionsTest, ARefusedRequestKeepsTheGrantedBitsAndStillCompletes)
{
    PermissionRequestOperation* first = UserPermissions::Request(0x1);
    Answer(true);
    first->Release();

    Entity* target = MakeEntity("Caller");
    // Bit 0x1 is already granted but 0x2 is not, so the request for 0x3 still has to ask the user.
    PermissionRequestOperation* refused = UserPermissions::Request(0x3);
    CallbackLog log;
    log.Attach(*refused, target->GetInstanceId());
    // The operation keeps only the id, so destroying the target here does not cancel the request
    // or its callbacks.
    DestroyObjectById(target->GetInstanceId());
    Answer(false);

    // A refusal adds nothing and takes nothing back: 0x2 stays out, and 0x1 stays granted although
    // it was part of the refused mask.
    EXPECT_EQ(UserPermissions::GetState().grantedMask, 0x1u);
    EXPECT_EQ(UserPermissions::GetState().requestedMask, 0u);
    EXPECT_TRUE(refused->IsDone());
    // The target is gone by the answer: the script callback receives null.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"script", "native after done"}));
    EXPECT_EQ(log.scriptTarget, nullptr);
    refused->Release();
}

// ============================================================================
// Requests answered at once
// ============================================================================

TEST_F(UserPermissionsTest, RequestsForGrantedBitsCompleteAtOnceWithoutAPrompt)
{
    PermissionRequestOperation* grant = UserPermissions::Request(0x5);
    Answer(true);
    grant->Release();
    // This dispatch removes the prompt left over from the answer, so the counts of zero below
    // speak for the new requests alone.
    EXPECT_EQ(UserPermissions::GetPromptComponent(), nullptr);

    // No mask has a bit outside the granted 0x5: the whole set, each bit alone, and 0x0, which
    // asks for nothing and so has nothing missing.
    for (const uint32_t mask : {0x5u, 0x4u, 0x1u, 0x0u}) {
        SCOPED_TRACE(mask);
        PermissionRequestOperation* operation = UserPermissions::Request(mask);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(operation->GetKind(), PermissionRequestOperation::Kind::CompletedAtOnce);
        EXPECT_TRUE(operation->IsDone());
        // The operation was never pending, so the state holds no reference and the caller's is the
        // only one.
        EXPECT_EQ(operation->References(), 1);
        EXPECT_TRUE(UserPermissions::IsIdle());
        EXPECT_EQ(UserPermissions::GetState().pendingOperation, nullptr);
        EXPECT_EQ(UserPermissions::GetPromptComponent(), nullptr);
        EXPECT_EQ(CountPrompts(), 0u);
        operation->Release();
    }
}

TEST_F(UserPermissionsTest, ASecondRequestWhileOneIsOpenIsReportedAndLeavesTheOpenOneAlone)
{
    PermissionRequestOperation* open = UserPermissions::Request(0x2);
    PermissionPrompt* prompt = UserPermissions::GetPromptComponent();
    // Created after the first request, so the single report counted below belongs to the second.
    ReportCapture reports;
    PermissionRequestOperation* second = UserPermissions::Request(0x8);

    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.CountContaining({"already in progress"}), 1u);
    ASSERT_NE(second, nullptr);
    // Done does not mean granted. The rejected operation completes at once, yet 0x8 never enters
    // the granted mask, which ends as 0x2. A caller has to look at the mask for the outcome.
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(second->References(), 1);
    EXPECT_EQ(UserPermissions::GetState().requestedMask, 0x2u);
    EXPECT_EQ(UserPermissions::GetState().pendingOperation, open);
    EXPECT_EQ(open->References(), 2);
    EXPECT_EQ(UserPermissions::GetPromptComponent(), prompt);
    second->Release();

    prompt->OnUserAnswer(true);
    EXPECT_EQ(UserPermissions::GetState().grantedMask, 0x2u);
    EXPECT_TRUE(open->IsDone());
    open->Release();
}

// ============================================================================
// The prompt entity and the end of a request
// ============================================================================

TEST_F(UserPermissionsTest, APromptDestroyedWhileTheRequestIsOpenIsMadeAgainAtTheNextDispatch)
{
    PermissionRequestOperation* operation = UserPermissions::Request(0x1);
    PermissionPrompt* prompt = UserPermissions::GetPromptComponent();
    ASSERT_NE(prompt, nullptr);
    // The state still holds the id of the destroyed entity, and the request is still open. The
    // prompt pointer must not be used after this.
    DestroyObjectChecked(prompt->GetEntity(), false);

    PermissionPrompt* again = UserPermissions::GetPromptComponent();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountPrompts(), 1u);
    // The recorded id has to follow the replacement, or later dispatches would look for the
    // destroyed entity.
    EXPECT_EQ(UserPermissions::GetState().promptObject.instanceId, again->GetEntity()->GetInstanceId());
    again->OnUserAnswer(true);
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

// A completion callback that asks again opens a new request, which the end of the first one
// must neither release nor forget.
TEST_F(UserPermissionsTest, ARequestMadeFromACompletionCallbackStaysOpen)
{
    struct Reasker {
        PermissionRequestOperation* next = nullptr;
        static void Ask(PermissionRequestOperation&, void* data)
        {
            // Runs while the first request is being ended. The new request can open only if the
            // state no longer counts the first as pending by then.
            static_cast<Reasker*>(data)->next = UserPermissions::Request(0x10);
        }
    } reasker;
    PermissionRequestOperation* first = UserPermissions::Request(0x1);
    first->SetNativeCallback(&Reasker::Ask, &reasker);
    Answer(true);

    ASSERT_NE(reasker.next, nullptr);
    EXPECT_FALSE(reasker.next->IsDone());
    EXPECT_EQ(UserPermissions::GetState().pendingOperation, reasker.next);
    EXPECT_EQ(UserPermissions::GetState().requestedMask, 0x10u);
    // The new operation has both the caller's and the state's reference, while the first is down
    // to its caller's. Had the end of the first released whatever was pending after the callbacks,
    // these counts would be wrong.
    EXPECT_EQ(reasker.next->References(), 2);
    EXPECT_EQ(first->References(), 1);
    Answer(false);
    // The refusal applies to 0x10 only; 0x1 from the first answer remains.
    EXPECT_EQ(UserPermissions::GetState().grantedMask, 0x1u);
    EXPECT_EQ(reasker.next->References(), 1);
    reasker.next->Release();
    first->Release();
}

TEST_F(UserPermissionsTest, ShutdownDropsAnOpenRequestWithoutRunningItsCallbacks)
{
    PermissionRequestOperation* first = UserPermissions::Request(0x1);
    Answer(true);
    first->Release();
    PermissionRequestOperation* open = UserPermissions::Request(0x2);
    CallbackLog log;
    log.Attach(*open, 0);
    // Besides checking, this creates the prompt, so that shutdown has a recorded prompt id to
    // reset.
    ASSERT_NE(UserPermissions::GetPromptComponent(), nullptr);
    // Destroys the prompt entity first, so shutdown has to cope with a recorded id whose object no
    // longer exists.
    DestroyAllObjects();

    UserPermissions::Shutdown();
    EXPECT_TRUE(log.calls.empty());
    // The dropped operation never becomes done, so whoever waits on IsDone alone would wait
    // forever. Only the state's reference is given up; the caller's still has to be released.
    EXPECT_FALSE(open->IsDone());
    EXPECT_EQ(open->References(), 1);
    // Shutdown clears earlier grants as well: the 0x1 answered above is gone.
    EXPECT_EQ(UserPermissions::GetState().grantedMask, 0u);
    EXPECT_TRUE(UserPermissions::IsIdle());
    EXPECT_EQ(UserPermissions::GetState().pendingOperation, nullptr);
    EXPECT_EQ(UserPermissions::GetState().promptObject.instanceId, 0);
    open->Release();
}
