// Fuzz target of the state messages of network views: the bodies of received full states
// (128) and deltas (127) into NetworkView::UnpackState of views that observe a transform, a
// rigid body or a legacy animation (the last two through stand-ins of the modules' network
// interfaces), in the reliable delta mode and the unreliable whole mode, one input after
// another so that deltas read against what earlier inputs left.
//
// Input: a selector byte (bit 0 the message id, 128 or 127; bit 1 the mode, 1 or 2; bits 2-3
// the observed kind: transform, rigid body, 3 animation states, 200 animation states), then the
// state bits after the view id. Checked: nothing is read past the input (the sanitizers), a
// delta before any full state in mode 1 changes nothing, a view's last received state never
// grows beyond its component's values, and an animation keeps its number of states.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "tests/modules/network/support/fake_network_state_interfaces.h"
#include "tests/modules/network/support/recording_packet_peer.h"

namespace {

// The state bytes of each kind: ten floats (transform), thirteen (rigid body), a byte and two
// floats per animation state.
constexpr size_t AnimationStateBytes = 9;
constexpr int32_t AnimationCounts[2] = {3, 200};
constexpr size_t StateBytes[4] = {40, 52, 3 * AnimationStateBytes, 200 * AnimationStateBytes};

struct World {
    NetworkView* views[4][2] = {};
    FakePhysicsNetwork physics;
    FakeAnimationNetwork animation;
};

NetworkView* ObservingView(NetworkManager& manager, int32_t number, int32_t mode, World& world, int32_t kind)
{
    auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    entity->AddComponentInternal(transform);
    auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    entity->AddComponentInternal(view);
    view->SetViewId(NetworkViewId{0, number, 1});
    view->SetStateSynchronization(mode);
    // The stand-ins claim the view component itself as the body or animation.
    if (kind == 0)
        view->SetObserved(ObjectRef{transform->GetInstanceId()});
    else
        view->SetObserved(ObjectRef{view->GetInstanceId()});
    if (kind == 1)
        world.physics.bodies[view] = RigidBodyNetworkState{};
    if (kind >= 2)
        world.animation.animations[view] = std::vector<AnimationNetworkState>(AnimationCounts[kind - 2]);
    manager.AddToAllViews(view);
    return view;
}

World& StartOnce()
{
    static World* world = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        NetworkManager::RegisterClass();
        NetworkView::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        auto* manager =
            static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        auto* made = new World();
        for (int32_t kind = 0; kind < 4; ++kind)
            for (int32_t mode = 1; mode <= 2; ++mode)
                made->views[kind][mode - 1] = ObservingView(*manager, 1 + kind * 2 + mode - 1, mode, *made, kind);
        return made;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& world = StartOnce();
    if (size == 0 || size > 4096)
        return 0;
    const uint8_t messageId =
        (data[0] & 1) != 0 ? MultiplayerMessageId::InitialState : MultiplayerMessageId::StateUpdate;
    const int32_t kind = (data[0] >> 2) & 3;
    NetworkView& view = *world.views[kind][(data[0] >> 1) & 1];
    const bool waiting = view.GetStateSynchronization() == 1 && !view.InitialStateReceived();
    const std::vector<uint8_t> before = view.LastReceivedState();
    PacketBitStream stream(data + 1, size - 1);
    view.UnpackState(stream, messageId, NetworkView::MessageInfo{});
    if (waiting && messageId == MultiplayerMessageId::StateUpdate && view.LastReceivedState() != before)
        __builtin_trap();
    if (view.LastReceivedState().size() > StateBytes[kind])
        __builtin_trap();
    if (kind >= 2 && world.animation.StateCount(view) != AnimationCounts[kind - 2])
        __builtin_trap();
    return 0;
}
