/*
 * Runs real NetworkView and NetworkManager objects on a recording packet peer, so a test plays the
 * remote side by queueing raw packets and calling the manager's Update to have them handled. The
 * fixture makes the manager, puts it in its global slot and lists the views it creates; the tests
 * then check ids, groups, scopes and owners, the stored forms, the checks a received state must
 * pass, sending, remapping and the service slots. The peer maker has to be in place before the
 * manager is produced, and the views go before the manager does.
 */
#include "modules/network/multiplayer/network_view.h"

#include <gtest/gtest.h>

#include <map>

#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/network/multiplayer/network_manager.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "runtime/application_lifecycle.h"
#include "serialize/remap_transfer.h"
#include "runtime/frame_service_slots.h"
#include "tests/modules/network/support/recording_packet_peer.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// A view stored before the view id was: its mode only.
struct OlderView {
    // Zero differs from the mode 1 of a fresh view, so reading 0 back shows that the value came
    // from the record.
    int32_t stateSynchronization = 0;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("m_StateSynchronization", stateSynchronization);
    }
};

class NetworkViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestLibrary library;
        library.registerClasses = &MultiplayerModule::RegisterClasses;
        library.registerTransfers = &MultiplayerModule::RegisterTransfers;
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), library};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        // The cast to RecordingPacketPeer below holds because this maker is already set when the
        // manager gets its peer.
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        manager = static_cast<NetworkManager*>(
            ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        peer = static_cast<RecordingPacketPeer*>(&manager->Peer());
    }
    void TearDown() override
    {
        // A view takes itself out of the manager's lists when destroyed, so the manager must still
        // be alive here.
        for (NetworkView* view : views)
            NativeObject::Destroy(view);
        NativeObject::Destroy(manager);
        // These hooks are static and would outlive the test, so they are cleared even where a test
        // never set them. The peer maker goes after the manager, whose peer came from it.
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        NetworkManager::SetEventSink(nullptr);
        NetworkManager::SetStateSender(nullptr);
        NetworkManager::SetRealTimeSource(nullptr);
        MultiplayerModule::RemoveServiceSlots();
        startup.Stop();
    }
    // An id is the level prefix, the number and a last word that is 1 for a scene id and 0 for an
    // allocated one. The fixture destroys what is in views, so a test that destroys a view itself
    // must also take it out of there.
    NetworkView* MakeView(NetworkViewId id, bool synchronised = true)
    {
        views.push_back(static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal)));
        NetworkView* view = views.back();
        view->SetViewId(id);
        manager->AddToAllViews(view);
        manager->ListView(view, synchronised);
        return view;
    }

    EngineTestStartup startup;
    NetworkManager* manager = nullptr;
    RecordingPacketPeer* peer = nullptr;
    std::vector<NetworkView*> views;
};

TEST_F(NetworkViewTest, ListsFindAndSceneIdsStayUnique)
{
    ReportCapture reports;
    NetworkView* a = MakeView({0, 4, 1});
    NetworkView* b = MakeView({0, 9, 1}, false);
    NetworkView* c = MakeView({0, 60, 0});
    EXPECT_EQ(manager->FindView({0, 9, 1}), b);
    EXPECT_EQ(manager->FindView({0, 60, 0}), c);
    EXPECT_EQ(manager->FindView({0, 5, 1}), nullptr);
    EXPECT_EQ(reports.CountContaining({"No network view has the id", "SceneID: 5"}), 1u);
    // One above the highest scene id, 9, which belongs to a view on the unsynchronised list; the
    // allocated 60 does not count, or this would be 61.
    EXPECT_EQ(manager->NextSceneViewId(), (NetworkViewId{0, 10, 1}));

    // A duplicate scene id and an allocated id are replaced; a free scene id stays.
    manager->MakeViewIdUnique(*a, {0, 9, 1});
    EXPECT_EQ(a->GetViewId(), (NetworkViewId{0, 10, 1}));
    manager->MakeViewIdUnique(*c, {0, 77, 0});
    // a's new 10 counts by now, so this is 11. 77 is refused although no view has it, because its
    // last word is 0.
    EXPECT_EQ(c->GetViewId(), (NetworkViewId{0, 11, 1}));
    manager->MakeViewIdUnique(*b, {0, 30, 1});
    EXPECT_EQ(b->GetViewId(), (NetworkViewId{0, 30, 1}));

    // A view without an id gets the next scene id.
    NetworkView* fresh = MakeView({});
    fresh->AssignViewId();
    EXPECT_EQ(fresh->GetViewId(), (NetworkViewId{0, 31, 1}));

    // Moving between lists: the view leaves one and is appended to the other, once.
    manager->ListView(a, false);
    manager->ListView(a, false);
    EXPECT_EQ(manager->UnsynchronisedViews().back(), a);
    EXPECT_EQ(std::count(manager->UnsynchronisedViews().begin(), manager->UnsynchronisedViews().end(), a), 1);
    EXPECT_EQ(std::count(manager->SynchronisedViews().begin(), manager->SynchronisedViews().end(), a), 0);
    NativeObject::Destroy(fresh);
    // Without this TearDown would destroy the view a second time. The three views left are a, b
    // and c.
    views.pop_back();
    EXPECT_EQ(manager->AllViews().size(), 3u);
}

TEST_F(NetworkViewTest, GroupsScopesAndOwners)
{
    ReportCapture reports;
    NetworkView* view = MakeView({0, 1, 1});
    view->SetGroup(31);
    view->SetGroup(32);
    EXPECT_EQ(view->GetGroup(), 31);
    EXPECT_EQ(reports.CountContaining({"group 32"}), 1u);

    manager->StartServer(4, 25000, false);
    const std::vector<uint8_t> hello = {MultiplayerMessageId::Hello, 0, 0, 0, 1};
    peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 30001), hello);
    peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 30002), hello);
    manager->Update();
    EXPECT_TRUE(view->IsInScope(0));
    EXPECT_TRUE(view->IsInScope(1));
    // SetScope takes a player's id and IsInScope an index: the second player to join has id 2 and
    // index 1.
    EXPECT_TRUE(view->SetScope(2, false));
    EXPECT_FALSE(view->IsInScope(1));
    EXPECT_FALSE(view->SetScope(9, true));
    // The sent flags go by index and ask for no player there: 5 takes the flag though two players
    // have joined.
    view->SetInitialStateSent(5, true);
    EXPECT_TRUE(view->InitialStateSent(5));
    view->SetInitialStateSent(9, false);
    EXPECT_FALSE(view->InitialStateSent(9));

    // The server's own batch makes it the owner; a client's batch names that client's address.
    view->SetViewId({0, 10, 0});
    EXPECT_EQ(view->GetOwnerAddress(), peer->BoundAddress());
    view->SetViewId({0, 60, 0});
    EXPECT_EQ(view->GetOwnerAddress(), PeerAddress::FromHostOrder(0x7F000001, 30001));

    // Without a connection no batch has an owner, so 60 gives the zero address, and the flag set
    // for 5 is cleared as well.
    manager->Disconnect(0, true);
    EXPECT_EQ(view->GetOwnerAddress().HostOrderIp(), 0u);
    EXPECT_FALSE(view->InitialStateSent(5));
}

TEST_F(NetworkViewTest, StoredFieldsRoundTripAndAnOlderTreeKeepsTheDefaultId)
{
    // The prefix 3 is there to be lost: after reading, it must come back as 0.
    NetworkView* source = MakeView({3, 21, 1});
    source->SetStateSynchronization(2);
    source->SetObserved(ObjectRef{});
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> image = writer.Complete();
    ASSERT_GE(image.size(), 12u);
    NetworkView* read = MakeView({});
    BoundReader reader(image);
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reader.End(), image.size());
    EXPECT_EQ(read->GetStateSynchronization(), 2);
    EXPECT_EQ(read->GetViewId(), (NetworkViewId{0, 21, 1})) << "the level prefix is not stored";

    // The same by hand in both byte orders: the entity reference, the enabled byte, the mode,
    // the observed reference and the two id words.
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "swapped" : "native");
        ByteImage stored(bigEndian);
        // 12 bytes of entity reference, the enabled byte with 3 of padding, 4 of mode, 12 of
        // observed reference and 8 of id make 40.
        stored.U32(0).U64(0).U8(1).Zeros(3).U32(2).U32(0).U64(0).U32(21).U32(1);
        if (!bigEndian) {
            EXPECT_EQ(stored.bytes, image);
        }
        NetworkView* swapped = MakeView({});
        BoundReader storedReader(stored.bytes);
        if (bigEndian)
            swapped->TransferReadSwapped(storedReader.transfer);
        else
            swapped->TransferRead(storedReader.transfer);
        EXPECT_EQ(storedReader.End(), stored.bytes.size());
        EXPECT_EQ(swapped->GetStateSynchronization(), 2);
        EXPECT_EQ(swapped->GetViewId(), (NetworkViewId{0, 21, 1}));
    }

    StoredForm stored;
    StoreObject(stored, *source);
    NetworkView* byName = MakeView({});
    {
        BoundByName reader(stored);
        byName->TransferByName(reader.transfer);
    }
    EXPECT_EQ(byName->GetStateSynchronization(), 2);
    EXPECT_EQ(byName->GetViewId(), (NetworkViewId{0, 21, 1}));

    OlderView older;
    StoredForm olderStored;
    StoreListedRecord(olderStored, older, "NetworkView");
    NetworkView* fromOlder = MakeView({});
    {
        BoundByName reader(olderStored);
        fromOlder->TransferByName(reader.transfer);
    }
    EXPECT_EQ(fromOlder->GetStateSynchronization(), 0);
    // The record holds no id, so the view keeps the zero id that MakeView gave it.
    EXPECT_TRUE(fromOlder->GetViewId().IsZero());
}

TEST_F(NetworkViewTest, StateUpdatesAreCheckedBeforeAViewReadsThem)
{
    ReportCapture reports;
    NetworkView* view = MakeView({0, 5, 0});
    const PeerAddress server = PeerAddress::FromHostOrder(0x7F000001, 25000);
    const PeerAddress stranger = PeerAddress::FromHostOrder(0x7F000001, 31337);
    manager->Connect("127.0.0.1", 25000, 0, "");
    peer->Queue(server, {14});
    WelcomeMessage welcome;
    welcome.newPlayerId = 1;
    welcome.batchSize = 50;
    PacketBitStream stream;
    welcome.Write(stream);
    peer->Queue(server, std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed()));
    manager->Update();
    ASSERT_TRUE(manager->IsClient());
    // Puts the view back to having no full state, which the second queued update relies on.
    view->ResetForDisconnect();

    PacketBitStream state;
    state.WriteUnsigned(MultiplayerMessageId::StateUpdate, 8);
    // The packet stops after the view id: the update has to be turned away before state is read
    // from it.
    NetworkViewId{0, 5, 0}.Write(state);
    const std::vector<uint8_t> update(state.Data(), state.Data() + state.BytesUsed());
    peer->Queue(stranger, update);
    peer->Queue(server, update);
    PacketBitStream unknown;
    unknown.WriteUnsigned(MultiplayerMessageId::StateUpdate, 8);
    NetworkViewId{0, 6, 0}.Write(unknown);
    peer->Queue(server, std::vector<uint8_t>(unknown.Data(), unknown.Data() + unknown.BytesUsed()));
    manager->SetDebugLogLevel(2);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"is not received"}), 1u) << "the stranger is no player";
    EXPECT_EQ(reports.CountContaining({"before its full state"}), 1u) << "a mode-1 view needs its full state first";
    EXPECT_EQ(reports.CountContaining({"No network view has the id", "AllocatedID: 6"}), 1u);
}

// The manager gets Keep as a plain function with no context, so the list it fills is static. It
// outlives a test and has to be cleared before use.
struct SentState {
    static inline std::vector<std::pair<NetworkView*, PeerAddress>> sent;
    static void Keep(NetworkManager&, NetworkView& view, const PeerAddress& target) { sent.emplace_back(&view, target); }
};

// At the send rate, with players, the views of the groups that send go to the state sender:
// all of them from a server, only its own from a client.
TEST_F(NetworkViewTest, TheUpdateSendsStateOfSynchronisedViewsInSendingGroups)
{
    SentState::sent.clear();
    NetworkManager::SetStateSender(&SentState::Keep);
    // Static so that the lambda can read it without a capture. It stays at 10.0, so once state is
    // sent the send interval cannot pass again.
    static double now = 10.0;
    NetworkManager::SetRealTimeSource([] { return now; });
    NetworkView* sending = MakeView({0, 1, 1});
    NetworkView* muted = MakeView({0, 2, 1});
    muted->SetGroup(3);
    MakeView({0, 3, 1}, false);
    manager->StartServer(4, 25000, false);
    manager->SetGroupSend(3, false);
    manager->Update();
    // This Update must not use up the send interval either: the next one sends at the same time
    // 10.0.
    EXPECT_TRUE(SentState::sent.empty()) << "no players yet";
    peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 30001), {MultiplayerMessageId::Hello, 0, 0, 0, 1});
    // The hello is handled and the state sent within this one Update, so receiving comes before
    // sending.
    manager->Update();
    ASSERT_EQ(SentState::sent.size(), 1u);
    EXPECT_EQ(SentState::sent[0].first, sending);
    EXPECT_TRUE(SentState::sent[0].second.IsUnassigned());
    manager->Update();
    EXPECT_EQ(SentState::sent.size(), 1u) << "the interval has not passed";
}

// Maps ids through a table; unlisted ids stay.
class TableRemap : public RemapFunctor {
public:
    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        const auto found = table.find(instanceId);
        return found != table.end() ? found->second : instanceId;
    }
    std::map<int32_t, int32_t> table;
};

TEST_F(NetworkViewTest, ARemapChangesOnlyTheReferences)
{
    NetworkView* view = MakeView({0, 12, 1});
    view->SetObserved(ObjectRef{55});
    view->SetStateSynchronization(2);
    manager->AddPrefabKey(Hash128{}, ObjectRef{55});
    RemapTransfer transfer(0, true);
    TableRemap remap;
    // 55 is the one real reference. 12 and 2 repeat the view's id number and mode, so a remap that
    // touched plain integers would show as 99 or 98.
    remap.table = {{55, 66}, {12, 99}, {2, 98}};
    transfer.SetFunctor(&remap);
    view->TransferRemap(transfer);
    manager->TransferRemap(transfer);
    EXPECT_EQ(view->GetObserved().instanceId, 66);
    EXPECT_EQ(view->GetViewId(), (NetworkViewId{0, 12, 1}));
    EXPECT_EQ(view->GetStateSynchronization(), 2);
    EXPECT_EQ(manager->PrefabKeys()[0].prefab.instanceId, 66);
}

TEST_F(NetworkViewTest, StatesWithoutAnObservedSerializer)
{
    ReportCapture reports;
    NetworkView* view = MakeView({0, 7, 0});
    manager->StartServer(4, 25000, false);
    PacketBitStream stream;
    // Filled beforehand so that the clearing is visible.
    std::vector<uint8_t> state = {1, 2};
    // PackState returns false with the header already in the stream, so a caller has to go by the
    // result and not by the stream's length.
    EXPECT_FALSE(view->PackState(stream, nullptr, state, MultiplayerMessageId::InitialState));
    EXPECT_TRUE(state.empty());
    // Nine bytes come before the message id, which puts it at index 9; with 1 for it and 2 after
    // it the packet is 12 bytes and holds no state.
    ASSERT_EQ(stream.BytesUsed(), 9u + 1 + 2);
    EXPECT_EQ(stream.Data()[0], 27);
    EXPECT_EQ(stream.Data()[9], MultiplayerMessageId::InitialState);
    EXPECT_EQ(reports.CountContaining({"cannot be synchronised"}), 1u);

    PacketBitStream empty;
    view->UnpackState(empty, MultiplayerMessageId::StateUpdate, {});
    EXPECT_EQ(reports.CountContaining({"before its full state"}), 1u);
    // An initial state counts as received even when its stream is empty and nothing is observed.
    view->UnpackState(empty, MultiplayerMessageId::InitialState, {});
    EXPECT_TRUE(view->InitialStateReceived());
    view->UnpackState(empty, MultiplayerMessageId::StateUpdate, {});
    // Still the one report from above: with the initial state in, the same update is no longer
    // refused.
    EXPECT_EQ(reports.CountContaining({"before its full state"}), 1u);
}

// The module's slots reach the manager in slot 13: the frame service updates it, quitting
// disconnects it, and removing the slots empties them.
TEST_F(NetworkViewTest, TheModuleSlotsDriveTheManagerInItsSlot)
{
    MultiplayerModule::InstallServiceSlots();
    manager->StartServer(4, 25000, false);
    const uint32_t frames = peer->frames;
    GetFrameServiceSlots().NetworkManagerFrame();
    EXPECT_EQ(peer->frames, frames + 1);
    GetApplicationShellSlots().QuitNetworkManagers();
    EXPECT_EQ(manager->PeerType(), NetworkPeerType::NotConnected);
    EXPECT_EQ(peer->shutdowns, 1u);
    // TearDown removes the slots once more, so removal has to bear being repeated.
    MultiplayerModule::RemoveServiceSlots();
    EXPECT_EQ(GetFrameServiceSlots().NetworkManagerFrame, nullptr);
    EXPECT_EQ(GetApplicationShellSlots().QuitNetworkManagers, nullptr);
}

}  // namespace
