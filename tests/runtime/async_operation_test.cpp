// The operation base: its completion hook against a live and a destroyed object, the
// cancellation, the timing report and the immediate completion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/entity.h"
#include "objects/native_object.h"
#include "runtime/async_operation.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Both hooks write to this one list, so a comparison checks their order as well as their number.
// SetUp empties it, and the test empties it again between its parts.
std::vector<std::string> calls;

void OnObject(NativeObject* object, void* userData)
{
    // The user data must point to a terminated string, here and in OnCleanup.
    calls.push_back("object " + std::to_string(object->GetInstanceId()) + " " + static_cast<const char*>(userData));
}
void OnCleanup(void* userData) { calls.push_back(std::string("cleanup ") + static_cast<const char*>(userData)); }

struct Timing {
    float worker, activation, mainThread, total;
    // A copy of the listener's text, so the record does not depend on how long the passed pointer
    // stays valid.
    std::string text;
};
std::vector<Timing> timings;
void OnTiming(float worker, float activation, float mainThread, float total, const char* text)
{
    timings.push_back({worker, activation, mainThread, total, text});
}

class NamedOperation : public AsyncOperation {
public:
    CoreString Describe() const override { return CoreString("named operation"); }
};

class AsyncOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        calls.clear();
        timings.clear();
    }
    void TearDown() override { startup.Stop(); }
    EngineTestStartup startup;
};

// A writable array, because the hooks take their user data as a plain void pointer and a string
// literal would need a cast.
char userText[] = "user";

}  // namespace

TEST_F(AsyncOperationTest, CompletionReachesOnlyALiveObjectAndAlwaysCleansUp)
{
    NativeObject* entity = ProduceObject(&Entity::typeRecord, 0, Label50, CreateMode::Normal);
    ASSERT_NE(entity, nullptr);
    const int32_t liveId = entity->GetInstanceId();

    auto* live = AsyncOperation::Create<NamedOperation>();
    // The hook is given the object's id and not its pointer, which lets the operation find out at
    // completion whether the object still exists.
    live->SetCompletion(&OnObject, &OnCleanup, userText, liveId);
    live->InvokeCompletion();
    live->InvokeCompletion();  // the hook runs once
    EXPECT_EQ(calls, (std::vector<std::string>{"object " + std::to_string(liveId) + " user", "cleanup user"}));

    calls.clear();
    auto* gone = AsyncOperation::Create<NamedOperation>();
    gone->SetCompletion(&OnObject, &OnCleanup, userText, liveId);
    // The object is destroyed after the hook was set and before it runs, so the look-up has to
    // happen in InvokeCompletion. The object call is left out and the cleanup still comes.
    NativeObject::DestroyWithoutStore(entity);
    gone->InvokeCompletion();
    EXPECT_EQ(calls, std::vector<std::string>{"cleanup user"});

    calls.clear();
    auto* cancelled = AsyncOperation::Create<NamedOperation>();
    cancelled->SetCompletion(&OnObject, &OnCleanup, userText, liveId);
    cancelled->CancelCompletion();
    cancelled->InvokeCompletion();
    // The list is compared after both the cancel and the invoke, so the two together may give only
    // one cleanup.
    EXPECT_EQ(calls, std::vector<std::string>{"cleanup user"});

    live->Release();
    gone->Release();
    cancelled->Release();
}

TEST_F(AsyncOperationTest, TimingsReachTheListenersWithTheOperationsText)
{
    AsyncOperation::TimingListeners().Register(&OnTiming);
    auto* operation = AsyncOperation::Create<NamedOperation>();
    // Four different values, so that two swapped arguments would show. They are exact in binary,
    // which allows the plain equality checks below.
    operation->ReportTimings(1.5f, 2.5f, 3.5f, 7.5f);
    // Unregistered before the first assertion, since a failing ASSERT leaves the test at once and
    // the listener would stay registered for later tests.
    AsyncOperation::TimingListeners().Unregister(&OnTiming);
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].worker, 1.5f);
    EXPECT_EQ(timings[0].activation, 2.5f);
    EXPECT_EQ(timings[0].mainThread, 3.5f);
    EXPECT_EQ(timings[0].total, 7.5f);
    EXPECT_EQ(timings[0].text, "named operation");
    operation->Release();
}

TEST_F(AsyncOperationTest, ImmediateCompletionIsDoneWithFullProgress)
{
    auto* operation = AsyncOperation::Create<NamedOperation>();
    EXPECT_EQ(operation->GetState(), AsyncOperationState::Queued);
    // No worker takes part: the operation goes straight from queued to done on the calling thread.
    operation->CompleteImmediately();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();
}
