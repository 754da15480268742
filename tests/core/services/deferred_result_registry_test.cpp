/*
 * Tests a registry that keeps one result and passes it to its listeners. StoreResult only records;
 * the dispatch happens inside AddNativeListener, which calls the waiting listeners and then the
 * new one, or lets the new one wait when there is no fresh result. Recording listeners append to
 * the global `calls`, so the tests can compare both content and order. The fixture creates the
 * registry through its holder and destroys it after each test.
 */
#include "core/services/deferred_result_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    std::string listener;
    std::string first;
    int32_t value;
    std::string second;
    // Compares all four fields, which lets EXPECT_EQ compare whole vectors of calls.
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

class RecordingListener : public DeferredResultListener {
public:
    explicit RecordingListener(const char* name) : name(name) {}
    void OnResult(const char* firstText, int32_t value, const char* secondText) override
    {
        // Call copies the texts into strings, so the record does not depend on the pointers after
        // the call returns.
        calls.push_back(Call{name, firstText, value, secondText});
    }
    const char* name;
};

class DeferredResultRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        DeferredResultRegistryHolder().EnsureCreated();
        registry = GetDeferredResultRegistry();
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override
    {
        // One test has already destroyed the registry when this runs, so a second Destroy must be
        // harmless.
        DeferredResultRegistryHolder().Destroy();
        EXPECT_EQ(GetDeferredResultRegistry(), nullptr);
    }
    DeferredResultRegistry* registry = nullptr;
};

TEST_F(DeferredResultRegistryTest, StartsWithoutAResultAndGetCreatesNothing)
{
    EXPECT_EQ(registry->resultValid, 0);
    EXPECT_EQ(registry->status, 0);
    EXPECT_EQ(registry->value, 0);
    EXPECT_TRUE(registry->firstText.empty());
    DeferredResultRegistryHolder().Destroy();
    EXPECT_EQ(GetDeferredResultRegistry(), nullptr);
}

TEST_F(DeferredResultRegistryTest, WaitingListenersAreDispatchedOnceInOrderByTheNextAdd)
{
    RecordingListener a("a");
    RecordingListener b("b");
    RecordingListener c("c");
    EXPECT_EQ(registry->AddNativeListener(&a), 0);
    EXPECT_EQ(registry->AddNativeListener(&b), 0);
    // With listeners waiting and no result yet, the status moves from 0 to 1.
    EXPECT_EQ(registry->status, 1);
    EXPECT_TRUE(calls.empty());

    registry->StoreResult("id-123", 1, "", DeferredResultRegistry::ClockSeconds());
    EXPECT_TRUE(calls.empty());  // storing dispatches nothing by itself
    EXPECT_EQ(registry->AddNativeListener(&c), 0);  // someone had waited: answer 0
    EXPECT_EQ(calls, (std::vector<Call>{{"a", "id-123", 1, ""}, {"b", "id-123", 1, ""}, {"c", "id-123", 1, ""}}));
    EXPECT_TRUE(registry->nativeListeners.empty());
}

TEST_F(DeferredResultRegistryTest, FreshResultWithNoOneWaitingAnswersOneAtOnce)
{
    RecordingListener a("a");
    registry->StoreResult("first", 7, "second", DeferredResultRegistry::ClockSeconds());
    // The answer 1 tells the caller that its listener has already been called; it is not kept in
    // the list.
    EXPECT_EQ(registry->AddNativeListener(&a), 1);
    EXPECT_EQ(calls, (std::vector<Call>{{"a", "first", 7, "second"}}));
    EXPECT_TRUE(registry->nativeListeners.empty());
}

TEST_F(DeferredResultRegistryTest, ResultOlderThanTheMaximumAgeIsClearedAndTheListenerWaits)
{
    RecordingListener a("a");
    // The time stamp is passed in, so a result 10 seconds past the maximum age can be made without
    // waiting.
    const float old = DeferredResultRegistry::ClockSeconds() - DeferredResultRegistry::MaxResultAgeSeconds - 10.0f;
    registry->StoreResult("stale", 1, "", old);
    EXPECT_EQ(registry->AddNativeListener(&a), 0);
    // The stale result is dropped by the add itself, and the listener is then treated as if
    // nothing had been stored.
    EXPECT_EQ(registry->resultValid, 0);
    EXPECT_EQ(registry->status, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(registry->nativeListeners.size(), 1u);
}

// Checks from another thread that the registry's mutex is held during the call.
class LockProbeListener : public DeferredResultListener {
public:
    explicit LockProbeListener(DeferredResultRegistry* registry) : registry(registry) {}
    void OnResult(const char*, int32_t, const char*) override
    {
        // The attempt needs a second thread: on the calling thread it would prove nothing if the
        // mutex lets its holder in again. TryLock matters too, because a blocking lock would never
        // return while this thread waits in join.
        std::thread probe([this] {
            lockedDuringCall = !registry->mutex.TryLock();
            // If the attempt succeeded, the lock belongs to the probe thread, which has to release
            // it before it ends.
            if (!lockedDuringCall)
                registry->mutex.Unlock();
        });
        probe.join();
    }
    DeferredResultRegistry* registry;
    bool lockedDuringCall = false;
};

TEST_F(DeferredResultRegistryTest, NativeListenersAreCalledUnderTheRegistryMutex)
{
    LockProbeListener probe(registry);
    registry->StoreResult("x", 0, "y", DeferredResultRegistry::ClockSeconds());
    registry->AddNativeListener(&probe);
    EXPECT_TRUE(probe.lockedDuringCall);
}

// A listener that adds another listener from its call.
class ChainingListener : public DeferredResultListener {
public:
    ChainingListener(DeferredResultRegistry* registry, DeferredResultListener* next) : registry(registry), next(next) {}
    void OnResult(const char* firstText, int32_t value, const char* secondText) override
    {
        calls.push_back(Call{"chain", firstText, value, secondText});
        // Enters the registry again while its dispatch is still running.
        registry->AddNativeListener(next);
    }
    DeferredResultRegistry* registry;
    DeferredResultListener* next;
};

TEST_F(DeferredResultRegistryTest, ListenerAddedFromAListenerCallIsDispatchedOnce)
{
    RecordingListener waiting("waiting");
    RecordingListener added("added");
    ChainingListener chain(registry, &added);
    registry->AddNativeListener(&chain);
    registry->AddNativeListener(&waiting);
    registry->StoreResult("r", 2, "", DeferredResultRegistry::ClockSeconds());
    RecordingListener trigger("trigger");
    registry->AddNativeListener(&trigger);
    // Adding `trigger` starts the dispatch. `chain` is called first, and its nested add serves
    // `added` on the spot, ahead of `waiting`; `trigger`, the newest, comes last. `added` must not
    // turn up a second time when the outer dispatch goes on.
    EXPECT_EQ(calls, (std::vector<Call>{
                         {"chain", "r", 2, ""}, {"added", "r", 2, ""}, {"waiting", "r", 2, ""}, {"trigger", "r", 2, ""}}));
    EXPECT_TRUE(registry->nativeListeners.empty());
}

}  // namespace
