// State sending: NetworkManager::Update on a server with 1000 views that observe their
// transforms (reliable deltas) and 32 players, 10% of the transforms moved per frame, into a
// peer that counts the packets and drops them; a frame where nothing moved sends nothing.
// Baseline: a loop that writes each moved view's header and its ten floats into one
// PacketBitStream per player. Target: at most 1.3 times the baseline's time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/containers/common_string_set.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "tests/modules/network/support/recording_packet_peer.h"

namespace {

constexpr int32_t ViewCount = 1000;
constexpr int32_t PlayerCount = 32;
constexpr int32_t MovedEvery = 10;

// Counts what the manager sends and keeps none of it.
class CountingPacketPeer final : public RecordingPacketPeer {
public:
    static PacketPeer* Make(const PacketPeerSettings&) { return new CountingPacketPeer(); }
    // Returning true tells the manager that the packet was sent, though only its size is kept.
    bool Send(const PacketBitStream& stream, int32_t, PacketReliability, uint8_t, const PacketTarget&, bool) override
    {
        ++packets;
        bytes += stream.BytesUsed();
        return true;
    }
    uint64_t packets = 0;
    uint64_t bytes = 0;
};

// The manager reads this in place of real time, so the time between frames does not depend on how
// fast the benchmark runs.
double clockSeconds = 100.0;

struct World {
    NetworkManager* manager = nullptr;
    CountingPacketPeer* peer = nullptr;
    std::vector<NetworkView*> views;

    World()
    {
        // The order matters: both sets of classes are registered before the type registry is
        // finalised, and objects are produced only after its initialisers have run.
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        MultiplayerModule::RegisterClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        MultiplayerModule::InstallServiceSlots();
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        NetworkManager::SetRealTimeSource([] { return clockSeconds; });
        // Must come before the manager is produced, because the cast of manager->Peer() below
        // relies on this maker having built the peer.
        NetworkManager::SetPeerMaker(&CountingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        manager = static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        peer = static_cast<CountingPacketPeer*>(&manager->Peer());
        if (manager->StartServer(PlayerCount + 1, 25000, false) != ConnectResult::Success)
            std::abort();
        for (int32_t i = 0; i < PlayerCount; ++i) {
            PacketBitStream hello;
            VersionMessage{MultiplayerMessageId::Hello, 1}.Write(hello);
            peer->Queue(PeerAddress::FromHostOrder(0x7F000001, static_cast<uint16_t>(30001 + i)),
                        std::vector<uint8_t>(hello.Data(), hello.Data() + hello.BytesUsed()));
        }
        // Handles the queued greetings while there are no views yet; the PlayerCount check below
        // confirms that all 32 were taken in.
        manager->Update();
        for (int32_t i = 0; i < ViewCount; ++i) {
            auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, Label50, CreateMode::Normal));
            // The transform is added first, since SetObserved below needs its instance id.
            entity->AddComponentInternal(
                static_cast<Component*>(ProduceObject(&Transform::typeRecord, 0, Label50, CreateMode::Normal)));
            auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal));
            entity->AddComponentInternal(view);
            // Ids run from 1 to 1000, the same ones the baseline loop writes.
            view->SetViewId(NetworkViewId{0, i + 1, 1});
            view->SetStateSynchronization(1);
            view->SetObserved(ObjectRef{entity->GetTransform()->GetInstanceId()});
            manager->AddToAllViews(view);
            manager->ListView(view, true);
            views.push_back(view);
        }
        // A wrong player count would make the timings meaningless, so the run stops here.
        if (manager->PlayerCount() != PlayerCount)
            std::abort();
        // Every player's first full states go out before anything is measured.
        Frame();
    }

    void Frame()
    {
        clockSeconds += 1.0;
        manager->Update();
    }
    void Move(int32_t frame)
    {
        // Steps through every tenth view from an offset that changes with the frame: frame 3 moves
        // views 3, 13, up to 993, which is 100 in all, and frame 10 starts again at 0. Each view
        // thus moves once in ten frames.
        for (int32_t i = frame % MovedEvery; i < ViewCount; i += MovedEvery) {
            Transform& transform = *views[static_cast<size_t>(i)]->GetEntity()->GetTransform();
            Vector3f position = transform.GetLocalPosition();
            position.x += 0.5f;
            transform.SetLocalPosition(position);
        }
    }
};

// The static is built on the first call and kept for the whole process, so its packet counter and
// positions carry over between runs.
World& TheWorld()
{
    static World world;
    return world;
}

void BM_StateSendUpdate(benchmark::State& state)
{
    World& world = TheWorld();
    int32_t frame = 0;
    // The counter already includes set-up and earlier runs, so only the growth from here is
    // reported.
    const uint64_t before = world.peer->packets;
    for (auto _ : state) {
        world.Move(frame++);
        world.Frame();
    }
    state.counters["packets/frame"] = static_cast<double>(world.peer->packets - before) / static_cast<double>(frame);
}
BENCHMARK(BM_StateSendUpdate)->Unit(benchmark::kMicrosecond);

void BM_StateSendUpdateNothingMoved(benchmark::State& state)
{
    World& world = TheWorld();
    // One untimed frame lets out anything still pending, so that a packet counted afterwards
    // really comes from an idle frame.
    world.Frame();
    const uint64_t before = world.peer->packets;
    for (auto _ : state)
        world.Frame();
    if (world.peer->packets != before)
        state.SkipWithError("a frame without movement sent packets");
}
BENCHMARK(BM_StateSendUpdateNothingMoved)->Unit(benchmark::kMicrosecond);

// Baseline: the moved views' headers and ten floats, one stream per player.
void BM_StateSendBaselineLoop(benchmark::State& state)
{
    std::vector<float> values(static_cast<size_t>(ViewCount) * 10, 1.0f);
    int32_t frame = 0;
    uint64_t packets = 0;
    for (auto _ : state) {
        const int32_t first = frame++ % MovedEvery;
        for (int32_t player = 0; player < PlayerCount; ++player) {
            // A stream is made for each pair of player and moved view, so a frame writes 32 x 100
            // = 3200 of them.
            for (int32_t i = first; i < ViewCount; i += MovedEvery) {
                PacketBitStream stream;
                stream.WriteUnsigned(MultiplayerMessageId::StateUpdate, 8);
                NetworkViewId{0, i + 1, 1}.Write(stream);
                // Ten change bits with only the first set and followed by its float, as for a
                // transform where just the x position moved.
                for (int32_t value = 0; value < 10; ++value) {
                    stream.WriteBit(value == 0);
                    if (value == 0)
                        MultiplayerEncoding::WriteF32(stream, values[static_cast<size_t>(i) * 10] += 0.5f);
                }
                benchmark::DoNotOptimize(stream.Data());
                ++packets;
            }
        }
    }
    benchmark::DoNotOptimize(packets);
}
BENCHMARK(BM_StateSendBaselineLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
