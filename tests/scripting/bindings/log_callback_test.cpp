/*
 * Follows log messages from Log::Write through LogMessageForwarder to a script handler, which here
 * is a fake method that records its arguments and thread. Enabling the callback puts the forwarder
 * into the global list of log callbacks. Messages from the main thread or an attached worker reach
 * the handler at once, while those of an unattached worker wait in a bounded queue until the frame
 * hook runs. The fixture must add the handler before the core classes are built, and needs a
 * domain and the runtime slots before messages can flow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log.h"
#include "core/startup/global_callbacks.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/log_message_forwarder.h"
#include "scripting/script_runtime_slots.h"
#include "scripting/script_thread.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Application's log handler on the fake core assembly, recording what reaches it and on which
// thread.
class LogCallbackTest : public BindingTest {
protected:
    // loggedOnMainThread is what the handler was told about the writer, and thread is where the
    // handler ran. They differ for a queued message: it is handled on the main thread with the
    // flag false.
    struct Received {
        std::string message;
        std::string stackTrace;
        int32_t kind;
        bool loggedOnMainThread;
        std::thread::id thread;
    };

    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        // Saved before a test can enable the forwarder, so that TearDown can put the whole list
        // back.
        savedList = GlobalCallbacks::Get()[GlobalList::LogMessageDispatched];
        const ScriptClassPtr application = EngineClass("Application", root);
        ScriptFakeMethodDeclaration handler;
        handler.isStatic = true;
        const auto typeOf = [this](const char* name) { return ScriptFakeRuntime::TypeOf(fake.CoreClass(name)); };
        handler.parameters = {typeOf("String"), typeOf("String"), typeOf("Int32"), typeOf("Boolean")};
        // Texts arrive as the object pointers themselves, the number and the bool as pointers to
        // their values; hence the plain casts for the first two and the reads through a pointer
        // for the others. The parameter types declared above must keep this order.
        handler.body = [this](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            received.push_back(Received{TextOf(static_cast<ScriptStringPtr>(arguments[0])),
                                        TextOf(static_cast<ScriptStringPtr>(arguments[1])),
                                        *static_cast<const int32_t*>(arguments[2]),
                                        *static_cast<const uint8_t*>(arguments[3]) != 0, std::this_thread::get_id()});
            return nullptr;
        };
        // The method has to be on the class before Build, because the record that Build makes is
        // asked for the handler below.
        fake.AddMethod(application, "CallLogCallback", handler);
        CoreScriptClasses::Build();
        // The handler is called only while the runtime has a domain.
        ASSERT_NE(fake.Api().CreateRootDomain("EngineTest", "v4.0"), nullptr);
        ASSERT_FALSE(CoreScriptClasses::Current()->LogHandlerMethod().IsEmpty());
        // The slots may already be installed. Remembering who installed them keeps TearDown from
        // removing slots that this fixture did not add.
        if (GetRuntimeScriptSlots().InvokeCoreScriptFrameMethod == nullptr) {
            InstallScriptRuntimeSlots();
            installedSlots = true;
        }
        reports.Clear();
    }
    void TearDown() override
    {
        // The forwarder is switched off while the slots and the fake runtime still stand; the base
        // tear-down comes last.
        LogMessageForwarder::SetEnabled(false);
        GlobalCallbacks::Get()[GlobalList::LogMessageDispatched] = savedList;
        if (installedSlots)
            UninstallScriptRuntimeSlots();
        BindingTest::TearDown();
    }

    // Takes the full word and not a bool, so a test can pass values such as 0x100 whose low byte
    // is zero.
    void SetEnabled(int32_t word) { Call<void>("Engine.Core.ApplicationInfo::SetLogCallbackEnabled", word); }

    // Counts the list entries whose function is the forwarder, ignoring other callbacks, so a
    // double registration shows as 2.
    static uint32_t ForwarderEntries()
    {
        const CallbackArray64& list = GlobalCallbacks::Get()[GlobalList::LogMessageDispatched];
        uint32_t count = 0;
        for (uint32_t index = 0; index < list.Count(); ++index)
            count += list[index].function == CallbackArray64::Erase(&LogMessageForwarder::Forward);
        return count;
    }

    // A record with its own trace, as script exceptions bring theirs; no trace is captured, so
    // a worker thread's message asks nothing of the runtime on its way.
    static void Log(const char* message, const char* stackTrace, uint32_t mode)
    {
        Log::Write(LogRecord{message, stackTrace, stackTrace, 0, "", 0, mode, 0, 0, 0});
    }

    // Joins before returning, so what the worker logged or recorded can be read afterwards without
    // a lock.
    static void OnWorker(const std::function<void()>& work)
    {
        std::thread worker(work);
        worker.join();
    }

    // Runs the slot that empties the queue, which lets a test choose when the next frame comes.
    static void FrameHook() { GetRuntimeScriptSlots().InvokeCoreScriptFrameMethod(1); }

    std::vector<Received> received;
    CallbackArray64 savedList{};
    bool installedSlots = false;
};

TEST_F(LogCallbackTest, EnablingTwiceRegistersTheForwarderOnceAndDisablingRemovesIt)
{
    SetEnabled(1);
    SetEnabled(1);
    EXPECT_EQ(ForwarderEntries(), 1u);
    // Only the low byte of a script bool counts.
    SetEnabled(0x100);
    EXPECT_EQ(ForwarderEntries(), 0u);
    // Disabling again with no entry left must change nothing, and enabling must still work after
    // it.
    SetEnabled(0);
    EXPECT_EQ(ForwarderEntries(), 0u);
    SetEnabled(1);
    EXPECT_EQ(ForwarderEntries(), 1u);
}

TEST_F(LogCallbackTest, AMainThreadMessageReachesTheHandlerAtOnceWithItsTextTraceKindAndBool)
{
    // Logged before the callback is enabled, so it must never arrive: the first message received
    // is "a warning".
    Log("before", "", ReportMode::Warning);
    SetEnabled(1);
    Log("a warning", "at Game.Update ()", ReportMode::Warning);
    Log("an error", "", ReportMode::Error);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, "a warning");
    EXPECT_EQ(received[0].stackTrace, "at Game.Update ()");
    EXPECT_EQ(received[0].kind, static_cast<int32_t>(LogType::Warning));
    EXPECT_TRUE(received[0].loggedOnMainThread);
    EXPECT_EQ(received[1].message, "an error");
    EXPECT_EQ(received[1].stackTrace, "");
    EXPECT_EQ(received[1].kind, static_cast<int32_t>(LogType::Error));
    // Main thread messages go straight to the handler and leave nothing behind for the frame hook.
    EXPECT_EQ(LogMessageForwarder::QueuedCount(), 0u);

    // Without the core record (between assembly loads) nothing is called.
    CoreScriptClasses::Drop();
    Log("between loads", "", ReportMode::Warning);
    SetEnabled(0);
    Log("after", "", ReportMode::Warning);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(LogCallbackTest, AnUnattachedWorkersMessagesWaitForTheNextFramesScriptHook)
{
    SetEnabled(1);
    // Earlier calls are forgotten, so the unattached count below covers the worker alone.
    fake.ClearCalls();
    OnWorker([] {
        Log("first", "trace 1", ReportMode::Warning);
        Log("second", "trace 2", ReportMode::Error);
    });
    // The worker may not call into the runtime, so its texts and traces have to be kept until the
    // main thread takes them.
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(fake.UnattachedCalls(), 0u);
    EXPECT_EQ(LogMessageForwarder::QueuedCount(), 2u);
    // Cleared here so that the later count of 0 shows that delivering the queue reports nothing by
    // itself.
    reports.Clear();

    FrameHook();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, "first");
    EXPECT_EQ(received[0].stackTrace, "trace 1");
    EXPECT_EQ(received[0].kind, static_cast<int32_t>(LogType::Warning));
    EXPECT_FALSE(received[0].loggedOnMainThread);
    EXPECT_EQ(received[1].message, "second");
    EXPECT_EQ(received[1].kind, static_cast<int32_t>(LogType::Error));
    for (const Received& message : received)
        EXPECT_EQ(message.thread, std::this_thread::get_id());
    EXPECT_EQ(reports.Count(), 0u);

    // A second frame finds the queue empty, so no message is delivered twice.
    FrameHook();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(LogCallbackTest, AFullQueueDropsTheOldestAndTheCountIsReportedOnce)
{
    SetEnabled(1);
    // With five messages too many, m0 to m4 are dropped. The oldest one left is m5 and the newest
    // is numbered QueueCapacity + 4.
    constexpr uint32_t Extra = 5;
    OnWorker([] {
        for (uint32_t index = 0; index < LogMessageForwarder::QueueCapacity + Extra; ++index)
            Log(("m" + std::to_string(index)).c_str(), "", ReportMode::Log);
    });
    EXPECT_EQ(LogMessageForwarder::QueuedCount(), LogMessageForwarder::QueueCapacity);
    reports.Clear();

    FrameHook();
    // The warning, logged on the main thread, reaches the handler first.
    ASSERT_EQ(received.size(), LogMessageForwarder::QueueCapacity + 1);
    EXPECT_EQ(received[0].kind, static_cast<int32_t>(LogType::Warning));
    EXPECT_TRUE(received[0].loggedOnMainThread);
    EXPECT_NE(received[0].message.find("5 log messages"), std::string::npos) << received[0].message;
    EXPECT_EQ(received[1].message, "m5");
    EXPECT_EQ(received.back().message, "m" + std::to_string(LogMessageForwarder::QueueCapacity + Extra - 1));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);

    // The dropped count starts again once reported, so the next frame brings neither a second
    // warning nor old messages.
    FrameHook();
    EXPECT_EQ(received.size(), LogMessageForwarder::QueueCapacity + 1);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(LogCallbackTest, AnAttachedWorkerCallsInDirectlyUntilItDetaches)
{
    SetEnabled(1);
    std::thread::id workerId;
    OnWorker([&] {
        workerId = std::this_thread::get_id();
        // Attaching nests: after two attaches, one detach leaves the thread attached and its next
        // message still goes in directly. The second detach ends that, and "detached" is queued.
        ScriptThread::Attach(ScriptApi::GetDomain());
        ScriptThread::Attach(ScriptApi::GetDomain());
        Log("attached twice", "", ReportMode::Log);
        ScriptThread::Detach();
        Log("attached once", "", ReportMode::Log);
        ScriptThread::Detach();
        Log("detached", "", ReportMode::Log);
    });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, "attached twice");
    EXPECT_EQ(received[1].message, "attached once");
    EXPECT_EQ(received[1].thread, workerId);
    EXPECT_FALSE(received[1].loggedOnMainThread);
    EXPECT_EQ(LogMessageForwarder::QueuedCount(), 1u);

    FrameHook();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].message, "detached");
    EXPECT_EQ(received[2].thread, std::this_thread::get_id());
}

TEST_F(LogCallbackTest, DisablingForgetsTheQueuedMessages)
{
    SetEnabled(1);
    OnWorker([] {
        // One message more than fits leaves both a full queue and a dropped count. Disabling has
        // to clear both, or the frame hook would still deliver messages or warn about the lost
        // one.
        for (uint32_t index = 0; index < LogMessageForwarder::QueueCapacity + 1; ++index)
            Log("queued", "", ReportMode::Log);
    });
    SetEnabled(0);
    SetEnabled(1);
    reports.Clear();
    FrameHook();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
