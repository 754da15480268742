/*
 * Runs small native functions through ScriptNativeCall<&F>::Call and checks what a raise becomes
 * at that boundary: the C++ stack unwinds, the caller gets a zero or null result, and the fake
 * runtime holds a pending exception. The raise helpers throw ScriptRaise, the boundary catches it,
 * and the test takes the exception from the fake to compare class and message. Because the callee
 * is a template argument, tests steer it through file-level variables that must be set before the
 * call. One test raises with no boundary around it and catches the ScriptRaise itself.
 */
#include "platform/script_runtime/script_native_call.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_fake/script_fake_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "tests/support/report_capture.h"

namespace {

// Outlives each test, so SetUp and every loop pass reset it. A count of exactly 1 after a call
// shows that the raise unwound the frame instead of jumping over it.
int destroyedGuards = 0;

struct Guard {
    ~Guard() { ++destroyedGuards; }
};

struct RaiseCase {
    ScriptRaiseKind kind;
    const char* expectedClass;
};

// Read by RaiseHoldingResources at the moment it raises, so a case sets it before making the call.
ScriptRaiseKind raiseKind = ScriptRaiseKind::OutOfRange;

// Raises for zero and above, returns 7 below zero. Index 3 formats as "index 3 is out of range
// (200)", where 200 is the length of the string still held at that point.
int32_t RaiseHoldingResources(int32_t index)
{
    Guard guard;
    // A heap text alive across the raise: LeakSanitizer fails the test when it is abandoned.
    std::string held(200, 'x');
    if (index >= 0)
        ScriptRaiseFormat(raiseKind, "index %d is out of range (%zu)", index, held.size());
    return 7;
}

// No return follows the raise: the function counts on ScriptRaiseText never coming back, since
// running off the end of a non-void function is undefined.
void* RaiseReturningPointer()
{
    ScriptRaiseText(ScriptRaiseKind::NullReference, "");
}

void RaiseWithoutResult() { ScriptRaiseArgumentNull("target"); }

class ScriptNativeCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        destroyedGuards = 0;
        ASSERT_TRUE(fake.Install());
    }

    // Declared before fake, so it is constructed first and destroyed last, and covers the fake's
    // whole lifetime.
    ReportCapture reports;
    ScriptFakeRuntime fake;
};

}  // namespace

TEST_F(ScriptNativeCallTest, BoundaryCatchesRaiseRunsDestructorsAndSetsPendingException)
{
    const RaiseCase cases[] = {
        {ScriptRaiseKind::OutOfRange, "IndexOutOfRangeException"},
        {ScriptRaiseKind::NullReference, "NullReferenceException"},
        {ScriptRaiseKind::InvalidArgument, "ArgumentException"},
        {ScriptRaiseKind::InvalidOperation, "InvalidOperationException"},
        {ScriptRaiseKind::InstanceRefused, "MemberAccessException"},
    };
    for (const RaiseCase& item : cases) {
        SCOPED_TRACE(item.expectedClass);
        raiseKind = item.kind;
        destroyedGuards = 0;
        EXPECT_EQ(ScriptNativeCall<&RaiseHoldingResources>::Call(3), 0);
        EXPECT_EQ(destroyedGuards, 1);
        EXPECT_EQ(ScriptNativeCallDepth(), 0u);
        // Taking also clears the exception. The null check after the loop depends on that, and so
        // does the next case, which must find its own exception here.
        ScriptExceptionPtr pending = fake.TakePendingException();
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(fake.ClassNameOf(pending), item.expectedClass);
        EXPECT_EQ(fake.ExceptionMessage(pending), "index 3 is out of range (200)");
    }
    EXPECT_EQ(reports.Count(), 0u);

    // Without a raise the result passes through and nothing is pending.
    EXPECT_EQ(ScriptNativeCall<&RaiseHoldingResources>::Call(-1), 7);
    EXPECT_EQ(fake.PendingException(), nullptr);
}

TEST_F(ScriptNativeCallTest, PointerAndVoidCallsRaiseThroughTheirOwnRuntimeExceptions)
{
    EXPECT_EQ(ScriptNativeCall<&RaiseReturningPointer>::Call(), nullptr);
    ScriptExceptionPtr nullReference = fake.TakePendingException();
    EXPECT_EQ(fake.ClassNameOf(nullReference), "NullReferenceException");
    EXPECT_EQ(fake.ExceptionMessage(nullReference), "");

    ScriptNativeCall<&RaiseWithoutResult>::Call();
    ScriptExceptionPtr argumentNull = fake.TakePendingException();
    EXPECT_EQ(fake.ClassNameOf(argumentNull), "ArgumentNullException");
    EXPECT_NE(fake.ExceptionMessage(argumentNull).find("target"), std::string::npos);
    // The fake is new for each test, so the counts cover just the two calls above: one went
    // through the ArgumentNullException entry, and both ended in SetPendingException.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::ArgumentNullException), 1u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::SetPendingException), 2u);
}

namespace {
// Belongs to the fake of the running test, so it has to be assigned again before any call that
// raises through it.
ScriptImagePtr engineImage = nullptr;
int32_t RaiseInEngineClass(const char* className)
{
    ScriptRaiseInClass(engineImage, "Engine.Core", className, "repeat rate %d is below the minimum", 3);
}
}  // namespace

TEST_F(ScriptNativeCallTest, RaiseInClassUsesTheNamedClassAndReportsAMissingOne)
{
    engineImage = fake.AddImage("Engine.Core");
    fake.AddClass(engineImage, "Engine.Core", "EngineException", fake.CoreClass("Exception"));

    EXPECT_EQ(ScriptNativeCall<&RaiseInEngineClass>::Call("EngineException"), 0);
    ScriptExceptionPtr pending = fake.TakePendingException();
    EXPECT_EQ(fake.ClassNameOf(pending), "EngineException");
    EXPECT_EQ(fake.ExceptionMessage(pending), "repeat rate 3 is below the minimum");

    // A class the image lacks: one error, nothing pending, the call still returns zero.
    EXPECT_EQ(ScriptNativeCall<&RaiseInEngineClass>::Call("NoSuchException"), 0);
    EXPECT_EQ(fake.PendingException(), nullptr);
    EXPECT_EQ(reports.CountContaining({"NoSuchException", "cannot be made"}), 1u);
}

namespace {
int32_t RaiseLongMessage()
{
    // Must stay longer than ScriptRaise::MessageCapacity, or the test no longer reaches the cut.
    const std::string longText(6000, 'm');
    ScriptRaiseFormat(ScriptRaiseKind::OutOfRange, "%s", longText.c_str());
}
}  // namespace

TEST_F(ScriptNativeCallTest, LongMessageIsCutToTheBufferAndStillRaised)
{
    EXPECT_EQ(ScriptNativeCall<&RaiseLongMessage>::Call(), 0);
    const std::string message = fake.ExceptionMessage(fake.TakePendingException());
    EXPECT_EQ(message, std::string(ScriptRaise::MessageCapacity - 1, 'm'));
}

namespace {
ScriptFakeRuntime* nestedFake = nullptr;
// Written from inside the inner call, because the depth has fallen back by the time the test can
// look.
uint32_t depthInside = 0;
int32_t InnerRaise()
{
    depthInside = ScriptNativeCallDepth();
    ScriptRaiseText(ScriptRaiseKind::InvalidOperation, "inner");
}
int32_t OuterCallsInner()
{
    // The inner native call raises; its own boundary catches it and the outer one goes on.
    const int32_t inner = ScriptNativeCall<&InnerRaise>::Call();
    // Takes the inner exception here so that the outer call ends with nothing pending. The result
    // 11 needs all three conditions, and -1 keeps a failed check apart from the 0 that a caught
    // raise would give.
    const bool innerPending = nestedFake->TakePendingException() != nullptr;
    return inner == 0 && innerPending && ScriptNativeCallDepth() == 1 ? 11 : -1;
}
}  // namespace

TEST_F(ScriptNativeCallTest, NestedBoundariesEachCatchTheirOwnRaise)
{
    nestedFake = &fake;
    EXPECT_EQ(ScriptNativeCall<&OuterCallsInner>::Call(), 11);
    EXPECT_EQ(depthInside, 2u);
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
    EXPECT_EQ(fake.PendingException(), nullptr);
}

TEST_F(ScriptNativeCallTest, RaiseOutsideAnyBoundaryIsReportedAndStillThrown)
{
    bool caught = false;
    try {
        // With no boundary on the stack there is nobody to turn the raise into a pending
        // exception, so it travels on as a C++ exception to the handler below.
        ScriptRaiseText(ScriptRaiseKind::InvalidArgument, "stray raise");
    } catch (const ScriptRaise& raise) {
        caught = raise.Kind() == ScriptRaiseKind::InvalidArgument;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(reports.CountContaining({"outside any native call", "stray raise"}), 1u);
    EXPECT_EQ(fake.PendingException(), nullptr);
}
