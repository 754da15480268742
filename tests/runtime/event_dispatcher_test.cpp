/*
 * Drives EventDispatcher from posting to delivery and checks what its listeners record. Post
 * queues an event, and ProcessQueue hands it to the listeners whose key matches, then to that
 * key's handler. The tests build recording listeners that append to the fixture's log, so the
 * log's order is the delivery order they compare against. Later cases overfill the ring, from the
 * draining thread, from inside a listener and from a second thread, and check that no event is
 * lost, reordered or damaged. The last tests cover refused input, the built-in virtual operations
 * and the process-wide dispatcher reached through the plugin registry.
 */
#include "runtime/event_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "objects/native_object.h"
#include "tests/support/report_capture.h"

namespace {

// The dispatcher's listener and the object's listener record are two types that one unit can
// name side by side (one program links both libraries).
static_assert(!std::is_same_v<EventListener, NativeObject::EventListener>);

// KeyA and KeyB differ only in their last word, so a lookup that compared fewer than four words
// would mix up their events.
constexpr EventKey KeyA{{1, 2, 3, 4}};
constexpr EventKey KeyB{{1, 2, 3, 5}};

// Owns a copy of the payload, so it can be checked after the dispatcher has reused its buffer.
struct Delivery {
    std::string listener;
    std::vector<uint8_t> payload;
};

// Records each event it receives into a shared log, then runs an optional action.
class RecordingListener : public EventListener {
public:
    // The log is held by reference and must outlive the listener. The fixture owns it, and the
    // listeners are locals of the test bodies, which end first.
    RecordingListener(std::vector<Delivery>& log, std::string name, EventKey key = KeyA)
        : log(log), name(std::move(name)), key(key)
    {
    }
    void OnEvent(const EventKey& eventKey, const void* payload, uint32_t size) override
    {
        EXPECT_EQ(eventKey, key);
        const uint8_t* bytes = static_cast<const uint8_t*>(payload);
        // Recorded before the action runs, so events delivered from inside the action land after
        // this one in the log. An empty event may come with a null pointer, and the range is then
        // simply empty.
        log.push_back({name, std::vector<uint8_t>(bytes, bytes + size)});
        // Calling an empty std::function throws, so a listener without an action stops here.
        if (action)
            action(payload, size);
    }
    void GetKey(EventKey& outKey) const override { outKey = key; }
    uint32_t GetRegistrationValue() const override { return registrationValue; }

    std::vector<Delivery>& log;
    std::string name;
    EventKey key;
    // Zero means nothing to announce: adding such a listener makes no built-in call.
    uint32_t registrationValue = 0;
    std::function<void(const void*, uint32_t)> action;
};

std::vector<std::string> Names(const std::vector<Delivery>& log)
{
    std::vector<std::string> names;
    for (const Delivery& delivery : log)
        names.push_back(delivery.listener);
    return names;
}

// A payload of size bytes that tells events apart: every byte is (index + i) mod 251.
std::vector<uint8_t> Payload(uint32_t index, uint32_t size)
{
    // Payload(1000, n) starts with 247, since 1000 mod 251 is 247, then runs up to 250 and wraps
    // to 0. Because 251 is odd, the pattern does not line up with power-of-two boundaries, so
    // bytes shifted by such a distance show up. Indexes 251 apart give equal payloads.
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((index + i) % 251);
    return bytes;
}

// More maximum-size events than the ring holds at once.
constexpr uint32_t OverfillCount = EventDispatcher::RingSize / EventDispatcher::ReceiveBufferSize + 40;

class EventDispatcherTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a registry.
    void SetUp() override { ASSERT_TRUE(PluginInterfaceRegistry::Init()); }
    void TearDown() override
    {
        // The dispatcher goes before the registry it registers with. This also runs after tests
        // that only made a local dispatcher, so Destroy has to accept that there is none to
        // destroy.
        EventDispatcher::Destroy();
        PluginInterfaceRegistry::Shutdown();
    }

    std::vector<Delivery> log;
};

// ---- Routing ----------------------------------------------------------------------------

TEST_F(EventDispatcherTest, ListenersRunMostRecentFirstThenHandlerAndUnknownKeysDrop)
{
    EventDispatcher dispatcher;
    RecordingListener first(log, "first");
    RecordingListener second(log, "second");
    RecordingListener oldHandler(log, "oldHandler");
    RecordingListener handler(log, "handler");
    RecordingListener other(log, "other", KeyB);
    dispatcher.AddListener(&first);
    dispatcher.AddListener(&second);
    dispatcher.AddListener(&other);
    dispatcher.SetHandler(&oldHandler);
    // The second handler replaces the first, so oldHandler must not appear in the log.
    dispatcher.SetHandler(&handler);

    const uint8_t bytes[] = {9, 8, 7};
    // An event whose key has no listener is still accepted; it is dropped at the drain, not
    // refused at the post.
    EXPECT_TRUE(dispatcher.Post(EventKey{{4, 3, 2, 1}}, bytes, sizeof(bytes)));
    EXPECT_TRUE(dispatcher.Post(KeyA, bytes, sizeof(bytes)));
    EXPECT_TRUE(dispatcher.Post(KeyB, nullptr, 0));
    EXPECT_TRUE(log.empty()) << "nothing is delivered before the drain";
    dispatcher.ProcessQueue();

    // The KeyA event yields the first three names, the later addition leading and the handler
    // last. The KeyB event, posted after it, yields "other".
    EXPECT_EQ(Names(log), (std::vector<std::string>{"second", "first", "handler", "other"}));
    EXPECT_EQ(log[0].payload, std::vector<uint8_t>(bytes, bytes + 3));
    EXPECT_TRUE(log[3].payload.empty());

    log.clear();
    dispatcher.ProcessQueue();
    EXPECT_TRUE(log.empty()) << "each event is delivered once";
}

TEST_F(EventDispatcherTest, ListenerAddedTwiceRunsTwiceAndRemovalUnlinksOneOccurrence)
{
    EventDispatcher dispatcher;
    RecordingListener twice(log, "twice");
    RecordingListener once(log, "once");
    dispatcher.AddListener(&twice);
    dispatcher.AddListener(&once);
    dispatcher.AddListener(&twice);

    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"twice", "once", "twice"}));

    log.clear();
    // Removes the most recent occurrence. From twice, once, twice this leaves once, twice;
    // removing the oldest would leave twice, once.
    dispatcher.RemoveListener(&twice);
    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"once", "twice"}));

    log.clear();
    dispatcher.RemoveListener(&twice);
    dispatcher.RemoveListener(&twice);  // no occurrence left: nothing
    dispatcher.RemoveListener(&once);
    // Its key has never been used with this dispatcher, so the removal finds no list at all,
    // unlike the repeated removal above.
    RecordingListener neverAdded(log, "neverAdded", EventKey{{7, 7, 7, 7}});
    dispatcher.RemoveListener(&neverAdded);
    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.ProcessQueue();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDeliveryIsSkippedAndMayBeFreed)
{
    EventDispatcher dispatcher;
    auto later = std::make_unique<RecordingListener>(log, "later");
    RecordingListener remover(log, "remover");
    dispatcher.AddListener(later.get());
    dispatcher.AddListener(&remover);  // runs first
    remover.action = [&](const void*, uint32_t) {
        // The listener is destroyed while the dispatcher is still walking the list that held it,
        // so the walk must not use a next pointer saved before this call.
        if (later) {
            dispatcher.RemoveListener(later.get());
            later.reset();
        }
        // The running listener unlinks itself as well, which is why the second queued event finds
        // nobody and the log holds one entry for two posts.
        dispatcher.RemoveListener(&remover);
    };

    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"remover"}));
}

// ---- Posting while draining -------------------------------------------------------------

TEST_F(EventDispatcherTest, EventPostedByListenerArrivesInTheSameDrain)
{
    EventDispatcher dispatcher;
    RecordingListener poster(log, "poster");
    RecordingListener receiver(log, "receiver", KeyB);
    dispatcher.AddListener(&poster);
    dispatcher.AddListener(&receiver);
    poster.action = [&](const void*, uint32_t) {
        // This byte is gone once the action returns, yet the receiver reads 5 later in the drain,
        // so Post must copy the payload before it returns.
        const uint8_t byte = 5;
        dispatcher.Post(KeyB, &byte, 1);
    };

    dispatcher.Post(KeyA, nullptr, 0);
    dispatcher.ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"poster", "receiver"}));
    EXPECT_EQ(log[1].payload, std::vector<uint8_t>{5});
}

TEST_F(EventDispatcherTest, OwnerDrainsInPlaceWhenTheRingIsFull)
{
    EventDispatcher dispatcher;
    RecordingListener listener(log, "listener");
    dispatcher.AddListener(&listener);

    for (uint32_t i = 0; i < OverfillCount; ++i)
        ASSERT_TRUE(dispatcher.Post(KeyA, Payload(i, EventDispatcher::MaxPayloadSize).data(),
                                    EventDispatcher::MaxPayloadSize));
    // The two bounds together show a partial drain: some events were delivered by the posts, and
    // some still wait for the call below.
    EXPECT_GT(log.size(), 0u) << "a post into the full ring delivered the queued events";
    EXPECT_LT(log.size(), size_t(OverfillCount));
    dispatcher.ProcessQueue();

    ASSERT_EQ(log.size(), size_t(OverfillCount));
    // Order has to hold across the in-place drains as well as the final one.
    for (uint32_t i = 0; i < OverfillCount; ++i)
        ASSERT_EQ(log[i].payload, Payload(i, EventDispatcher::MaxPayloadSize)) << i;
}

TEST_F(EventDispatcherTest, NestedDrainLeavesThePayloadOfTheOuterEventIntact)
{
    // The first listener fills the ring from inside the drain, so its last posts drain in
    // place; the outer event's payload must still read the same afterwards, for it and for
    // the listener after it.
    EventDispatcher dispatcher;
    RecordingListener filler(log, "filler");
    RecordingListener after(log, "after");
    RecordingListener sink(log, "sink", KeyB);
    dispatcher.AddListener(&after);
    // Added after "after", so it runs before it for the same event.
    dispatcher.AddListener(&filler);
    dispatcher.AddListener(&sink);
    const std::vector<uint8_t> outer = Payload(1000, EventDispatcher::MaxPayloadSize);
    bool payloadKept = false;
    filler.action = [&](const void* payload, uint32_t size) {
        for (uint32_t i = 0; i < OverfillCount; ++i)
            dispatcher.Post(KeyB, Payload(i, EventDispatcher::MaxPayloadSize).data(), EventDispatcher::MaxPayloadSize);
        // Compares through the pointer the dispatcher passed in, after the nested drains have run.
        // A receive buffer shared between drain levels would fail here.
        payloadKept = size == outer.size() && std::memcmp(payload, outer.data(), size) == 0;
    };

    dispatcher.Post(KeyA, outer.data(), uint32_t(outer.size()));
    dispatcher.ProcessQueue();
    EXPECT_TRUE(payloadKept);
    // One entry for each post to the sink, plus one each for "filler" and "after".
    ASSERT_EQ(log.size(), size_t(OverfillCount) + 2);
    size_t sinkCount = 0;
    for (const Delivery& delivery : log) {
        if (delivery.listener == "after") {
            EXPECT_EQ(delivery.payload, outer);
        } else if (delivery.listener == "sink") {
            // The running count doubles as the expected index, so a lost, repeated or swapped
            // event fails the comparison.
            EXPECT_EQ(delivery.payload, Payload(uint32_t(sinkCount++), EventDispatcher::MaxPayloadSize));
        }
    }
    EXPECT_EQ(sinkCount, size_t(OverfillCount));
}

TEST_F(EventDispatcherTest, PosterOnAnotherThreadWaitsForTheOwnersDrain)
{
    EventDispatcher dispatcher;
    RecordingListener listener(log, "listener");
    dispatcher.AddListener(&listener);

    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (uint32_t i = 0; i < OverfillCount; ++i)
            dispatcher.Post(KeyA, Payload(i, EventDispatcher::MaxPayloadSize).data(), EventDispatcher::MaxPayloadSize);
        done.store(true);
    });
    // Draining has to go on while the poster runs. Joining first would hang, because the poster
    // waits for room that only this thread can make. The log has no lock and relies on listeners
    // running on this thread.
    while (!done.load())
        dispatcher.ProcessQueue();
    poster.join();
    // Events posted after the loop's last drain but before the flag was seen are still queued.
    dispatcher.ProcessQueue();

    ASSERT_EQ(log.size(), size_t(OverfillCount));
    for (uint32_t i = 0; i < OverfillCount; ++i)
        ASSERT_EQ(log[i].payload, Payload(i, EventDispatcher::MaxPayloadSize)) << i;
}

// ---- Refused posts ----------------------------------------------------------------------

TEST_F(EventDispatcherTest, PayloadOverTheReceiveBufferIsRefusedWithOneReport)
{
    EventDispatcher dispatcher;
    RecordingListener listener(log, "listener");
    dispatcher.AddListener(&listener);
    const std::vector<uint8_t> bytes = Payload(3, EventDispatcher::MaxPayloadSize + 1);

    ReportCapture reports;
    EXPECT_FALSE(dispatcher.Post(KeyA, bytes.data(), EventDispatcher::MaxPayloadSize + 1));
    EXPECT_EQ(reports.CountContaining({"8197", "8196"}), 1u);
    // A null payload is accepted only with size 0; with 4 bytes claimed it is refused and brings
    // the second report.
    EXPECT_FALSE(dispatcher.Post(KeyA, nullptr, 4));
    EXPECT_EQ(reports.Count(), 2u);
    // The limit is inclusive: exactly MaxPayloadSize bytes pass.
    EXPECT_TRUE(dispatcher.Post(KeyA, bytes.data(), EventDispatcher::MaxPayloadSize));
    dispatcher.ProcessQueue();

    ASSERT_EQ(log.size(), 1u) << "only the event that fits was queued";
    EXPECT_EQ(log[0].payload, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
}

TEST_F(EventDispatcherTest, NullListenersAndHandlersAreRefusedWithAReportAndChangeNothing)
{
    EventDispatcher dispatcher;
    RecordingListener listener(log, "listener");
    RecordingListener handler(log, "handler");
    dispatcher.AddListener(&listener);
    dispatcher.SetHandler(&handler);

    ReportCapture reports;
    dispatcher.SetHandler(nullptr);
    dispatcher.AddListener(nullptr);
    dispatcher.RemoveListener(nullptr);
    ASSERT_EQ(reports.Count(), 3u);
    for (const char* operation : {"SetHandler", "AddListener", "RemoveListener"})
        EXPECT_EQ(reports.CountContaining({operation, "no listener"}), 1u) << operation;
    for (const ReportCapture::Entry& entry : reports.Reports())
        EXPECT_EQ(entry.mode, ReportMode::Error);

    // A null handler does not clear the slot, so the earlier handler still runs after the
    // listener.
    EXPECT_TRUE(dispatcher.Post(KeyA, nullptr, 0));
    dispatcher.ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"listener", "handler"}));
}

// ---- Built-in operations ----------------------------------------------------------------

class RecordingDispatcher : public EventDispatcher {
public:
    void OnFirstBuiltIn(uint32_t value) override { calls.push_back("first:" + std::to_string(value)); }
    void OnSecondBuiltIn(uint32_t value) override { calls.push_back("second:" + std::to_string(value)); }
    std::vector<std::string> calls;
};

// Built-in keys reach the virtual operations with no listener added by the test. Only the first
// word counts, so {42, 99} gives "first:42". A nonzero registration value is passed on by
// AddListener itself, so "first:11" appears without another drain.
TEST_F(EventDispatcherTest, BuiltInListenersAndRegistrationValuesReachTheVirtualOperations)
{
    RecordingDispatcher dispatcher;
    const uint32_t firstWords[] = {42, 99};
    const uint32_t secondWord = 7;
    const uint8_t shortPayload[] = {1, 2, 3};
    dispatcher.Post(EventDispatcher::FirstBuiltInKey, firstWords, sizeof(firstWords));
    dispatcher.Post(EventDispatcher::SecondBuiltInKey, &secondWord, sizeof(secondWord));
    dispatcher.Post(EventDispatcher::SecondBuiltInKey, shortPayload, sizeof(shortPayload));  // no word: ignored
    dispatcher.ProcessQueue();

    RecordingListener plain(log, "plain");
    RecordingListener valued(log, "valued");
    valued.registrationValue = 11;
    dispatcher.AddListener(&plain);
    dispatcher.AddListener(&valued);
    EXPECT_EQ(dispatcher.calls, (std::vector<std::string>{"first:42", "second:7", "first:11"}));
}

// ---- Process dispatcher -----------------------------------------------------------------

TEST_F(EventDispatcherTest, CreateRegistersThePluginInterfaceUnderItsIdentifier)
{
    const PluginInterfaceGuid id{0x9959C347F5AE374D, 0x9BADE6FC8EF49E7F};
    ASSERT_EQ(EventDispatcher::PluginInterfaceId, id);
    // Nothing is registered until a dispatcher is created.
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), nullptr);

    EventDispatcher* dispatcher = EventDispatcher::EnsureCreated();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(dispatcher->Label(), Label6);
    EXPECT_EQ(EventDispatcher::EnsureCreated(), dispatcher);
    EXPECT_EQ(EventDispatcher::Create(Label7), dispatcher) << "a second dispatcher is never created";

    // The cast is unchecked; it relies on the identifier naming this interface type.
    auto* plugin = static_cast<EventDispatcherPluginInterface*>(GetPluginInterfaceRegistry()->GetInterface(id));
    ASSERT_NE(plugin, nullptr);
    RecordingListener listener(log, "listener");
    plugin->AddListener(&listener);
    const uint8_t byte = 3;
    EXPECT_TRUE(plugin->Post(&KeyA, &byte, 1));
    dispatcher->ProcessQueue();
    EXPECT_EQ(Names(log), (std::vector<std::string>{"listener"}));
    plugin->RemoveListener(&listener);

    // The registered table outlives the dispatcher and answers without one.
    EventDispatcher::Destroy();
    EXPECT_EQ(EventDispatcher::Get(), nullptr);
    EXPECT_FALSE(plugin->Post(&KeyA, &byte, 1));
    plugin->AddListener(&listener);

    EventDispatcher* again = EventDispatcher::Create(Label7);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Label(), Label7);
    // The second creation registers the same table again, so a pointer a plugin kept stays valid.
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(id), plugin);
    // The old pointer reaches the new dispatcher, so the table finds the current one at each call.
    // The event is never drained, and TearDown destroys the dispatcher with it still queued.
    EXPECT_TRUE(plugin->Post(&KeyA, &byte, 1));
}

}  // namespace
