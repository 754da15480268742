// Fuzz target of the state messages of network views: the bodies of received full states
// (128) and deltas (127) into NetworkView::UnpackState of views that observe a transform, in
// the reliable delta mode and the unreliable whole mode, one input after another so that deltas
// read against what earlier inputs left.
//
// Input: a selector byte (bit 0 the message id, 128 or 127; bit 1 the view, mode 1 or 2),
// then the state bits after the view id. Checked: nothing is read past the input (the
// sanitizers), a delta before any full state in mode 1 changes nothing, and a view's last
// received state never grows beyond the transform's values.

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
#include "tests/modules/network/support/recording_packet_peer.h"

namespace {

// Ten floats of four bytes: position, rotation and scale.
constexpr size_t TransformStateBytes = 40;

struct World {
    NetworkView* views[2] = {};
};

NetworkView* ObservingView(NetworkManager& manager, int32_t number, int32_t mode)
{
    auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    entity->AddComponentInternal(transform);
    auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    entity->AddComponentInternal(view);
    view->SetViewId(NetworkViewId{0, number, 1});
    view->SetStateSynchronization(mode);
    view->SetObserved(ObjectRef{transform->GetInstanceId()});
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
        made->views[0] = ObservingView(*manager, 1, 1);
        made->views[1] = ObservingView(*manager, 2, 2);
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
    NetworkView& view = *world.views[(data[0] >> 1) & 1];
    const bool waiting = view.GetStateSynchronization() == 1 && !view.InitialStateReceived();
    const std::vector<uint8_t> before = view.LastReceivedState();
    PacketBitStream stream(data + 1, size - 1);
    view.UnpackState(stream, messageId, NetworkView::MessageInfo{});
    if (waiting && messageId == MultiplayerMessageId::StateUpdate && view.LastReceivedState() != before)
        __builtin_trap();
    if (view.LastReceivedState().size() > TransformStateBytes)
        __builtin_trap();
    return 0;
}
