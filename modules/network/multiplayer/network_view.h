#pragma once
// NetworkView (persistent id 148, base EnabledComponent): an entity's identity on the network.
// It carries a view id, a group, a state-synchronisation mode, the component whose state it
// synchronises and the address of the peer that owns it, with per-player scope bits. The
// network manager keeps every view in its lists: while enabled, the synchronised list (mode
// not 0) or the unsynchronised one; from its load on, the all-views list.
//
// Stored form, after the EnabledComponent fields: stateSynchronization (i32), observed
// (reference), the view id's number and scene flag (two i32). The level prefix is not stored.
//
// Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/dynamic_bit_array.h"
#include "modules/network/multiplayer/network_view_id.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "modules/network/multiplayer/network_player_record.h"
#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/peer_address.h"
#include "platform/packet/packet_record.h"
#include "platform/script_runtime/script_runtime_api.h"

class NetworkManager;
class StateSyncSerializer;

// The call mode: bits 0-1 the target, bit 2 kept for players who join later (on the server).
namespace CallTarget {
constexpr int32_t Server = 0;
constexpr int32_t Others = 1;
constexpr int32_t All = 2;
constexpr int32_t OnePlayer = 3;
constexpr int32_t Buffered = 4;
// The target bits, and every bit a mode carries on the wire.
constexpr int32_t TargetMask = 3;
constexpr uint32_t ModeMask = 7;

constexpr int32_t Of(int32_t mode) { return mode & TargetMask; }
}  // namespace CallTarget

class NetworkView : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 148;
    static constexpr const char* ObservedReferenceType = "ObjectRef<Component>";

    enum class StateSynchronization : int32_t {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    NetworkView(MemoryLabel label, CreateMode mode);
    ~NetworkView() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Int32("m_StateSynchronization", stateSynchronization);
        visitor.Ref("m_Observed", ObservedReferenceType, observed);
        visitor.Int32("m_ViewIDNumber", viewId.number);
        visitor.Int32("m_ViewIDSceneFlag", viewId.sceneFlag);
    }

    NetworkViewId GetViewId() const { return viewId; }
    // Logs the change, takes the owner address the id's owner has, sizes the scope bits to
    // the manager's slots (new bits in scope) and stores the id.
    void SetViewId(const NetworkViewId& id);
    PeerAddress GetOwnerAddress() const { return ownerAddress; }
    int32_t GetGroup() const { return group; }
    // Groups are 0 to 31; another value is reported and ignored.
    void SetGroup(int32_t value);
    int32_t GetStateSynchronization() const { return stateSynchronization; }
    void SetStateSynchronization(int32_t mode);
    ObjectRef GetObserved() const { return observed; }
    void SetObserved(ObjectRef reference) { observed = reference; }

    bool SetScope(int32_t playerId, bool inScope);
    void SetScopeSlot(uint32_t slot, bool inScope);
    bool IsInScope(uint32_t slot) const { return inScope[slot]; }
    uint32_t ScopeSlotCount() const { return inScope.BitCount(); }
    void SetInitialStateSent(uint32_t slot, bool sent);
    bool InitialStateSent(uint32_t slot) const { return initialStateSent[slot]; }
    void ResetForDisconnect();

    // What a state message carries besides the state.
    struct MessageInfo {
        double timestamp = 0.0;  // seconds
        int32_t sender = -1;
        NetworkViewId viewId;
    };
    // Writes a state message (127 update, 128 full state): the relay wrapper on a client that
    // uses the relay, the timestamp, the id, the view id, then the observed component's state.
    // Answers whether anything changed; false for an observed object no serializer knows.
    bool PackState(PacketBitStream& stream, const std::vector<uint8_t>* previous, std::vector<uint8_t>& newState,
                   uint8_t messageId);
    // Reads a state message's state after its view id: a full state (128) marks the view, a
    // delta (127) in mode 1 needs one first.
    void UnpackState(PacketBitStream& stream, uint8_t messageId, const MessageInfo& info);
    bool InitialStateReceived() const { return initialStateReceived != 0; }
    // The tolerances below which a changed value counts as unchanged.
    static constexpr float LinearTolerance = 0.001f;
    static constexpr float RotationTolerance = 0.0001f;
    static constexpr float AnimationTolerance = 0.001f;
    // A behaviour observed by a view serializes its state in the script method of this name,
    // which takes the bit stream and the message info. Sent states give it NoTimestamp and
    // sender -1.
    static constexpr const char* SerializeCallbackName = "OnSerializeNetworkView";
    static constexpr double NoTimestamp = -1.0;
    // Sends the observed component's state (network_view_state.cpp): with others to every
    // player but the one at the address, else only to it (every player on a client). A player
    // that has had no full state gets one (128); the others a delta (127: reliable against the
    // last sent state in mode 1, unreliable sequenced and whole in mode 2), and nothing when
    // nothing changed. Players out of scope get nothing.
    void SendState(const PeerAddress& address, bool others);
    // The manager's state sender: (owner address, others) on a server, (server, only it) on a
    // client.
    static void SendStateAtRate(NetworkManager& manager, NetworkView& view, const PeerAddress& target);
    const std::vector<uint8_t>& LastReceivedState() const { return lastReceivedState; }

    // ---- Remote calls (network_view_calls.cpp) ----------------------------------------------
    // Calls the method of the name on the script behaviours of this view's entity on the peers
    // the mode names, with the script's argument array; target All runs it here first. Nothing
    // is sent when the arguments do not fit the method's signature (reported).
    bool SendCall(const std::string& name, int32_t mode, ScriptArrayPtr arguments);
    // The same for one player; a client reaches a player other than the server through it.
    bool SendCallToPlayer(const std::string& name, int32_t playerId, ScriptArrayPtr arguments);
    // The procedure handler of every remote-call name.
    static void OnRemoteCall(const RemoteCallRecord& record);
    // Makes the name a procedure of the manager's peer, now and for every manager made later:
    // the script bridge calls it for each method with the remote-call attribute.
    static void RegisterCallName(const char* name);
    static void RegisterKnownCallNames(NetworkManager& manager);

    // Gives the view its scene id, or makes a stored one unique; nothing while the engine's
    // global flag is set.
    void AssignViewId();

    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Reset() override;

private:
    bool CanSendCall(const NetworkManager& manager) const;
    bool ObservesKnownKind() const;
    bool SerializeObserved(StateSyncSerializer& serializer, const MessageInfo& info);
    void SendStateTo(NetworkManager& manager, const std::vector<const NetworkPlayerRecord*>& players,
                     const PacketBitStream& stream, PacketReliability reliability);
    // Takes the state just sent as the last sent one, giving back the buffer of the one before.
    void KeepSentState(std::vector<uint8_t>& sent);

    NetworkViewId viewId;
    ObjectRef observed;
    PeerAddress ownerAddress = PeerAddress::FromHostOrder(0, 0);
    int32_t group = 0;
    int32_t stateSynchronization = static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed);
    std::vector<uint8_t> lastSentState;
    std::vector<uint8_t> lastReceivedState;
    DynamicBitArray initialStateSent{LabelCoreRecords};
    DynamicBitArray inScope{LabelCoreRecords};
    uint8_t initialStateReceived = 0;
};
