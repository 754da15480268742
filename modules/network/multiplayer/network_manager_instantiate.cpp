// The network manager's instantiation: a registered prefab is copied on every peer, its
// network views get the same view ids everywhere, and the copy's behaviours hear who made it.

#include <cstring>
#include <vector>

#include "core/text/format_string.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "serialize/clone_map.h"
#include "serialize/object_cloning.h"

namespace {

// The index travels as one byte: 255 says the caller passed the entity itself, and another value
// is the position of the wanted component among the entity's components.
constexpr uint8_t WholeEntity = 255;
// Used both when the call is sent and when a received one goes on to OnCallReceived, so a change
// here reaches both paths.
constexpr int32_t InstantiateMode = CallTarget::All | CallTarget::Buffered;

// Depth first: an entity's components in order, then its children in order.
template <class Visit>
void WalkHierarchy(Entity& entity, const Visit& visit)
{
    for (uint32_t i = 0; i < entity.GetComponentCount(); ++i)
        visit(*entity.GetComponentAtIndex(i));
    // Children hang on the transform, so an entity without one ends the walk after its own
    // components.
    Transform* transform = entity.GetTransform();
    if (transform == nullptr)
        return;
    for (uint32_t i = 0; i < transform->GetChildCount(); ++i) {
        if (Entity* child = transform->GetChild(i)->GetEntity())
            WalkHierarchy(*child, visit);
    }
}

// The order of this list is part of the protocol. Instantiate allocates one id per entry from the
// prefab, and BuildInstance hands the ids out by position in the copy, so a changed walk order on
// one peer would give its views other ids than elsewhere.
std::vector<NetworkView*> ViewsOf(Entity& entity)
{
    std::vector<NetworkView*> views;
    WalkHierarchy(entity, [&](Component& component) {
        if (component.IsDerivedFrom(NetworkView::typeRecord))
            views.push_back(static_cast<NetworkView*>(&component));
    });
    return views;
}

// The instantiate call's arguments, in their order on the wire.
struct InstantiateArguments {
    // Has to stay the first field: OnInstantiateCall reads it alone from the front of the stream
    // before it parses the rest.
    uint32_t group = 0;
    uint32_t key[4] = {};
    uint8_t componentIndex = WholeEntity;
    float position[3] = {};
    float rotation[4] = {0, 0, 0, 1};
    std::vector<NetworkViewId> viewIds;

    // False when the stream holds too little, a count that lies included.
    bool Serialize(StateSyncSerializer& serializer)
    {
        // One routine serves both directions: a writing serializer takes the fields' values, a
        // reading one overwrites them, so the two sides cannot drift apart in order.
        serializer.Serialize(group);
        for (uint32_t& word : key)
            serializer.Serialize(word);
        serializer.Serialize(componentIndex);
        serializer.SerializeFloats(position, 3);
        serializer.SerializeFloats(rotation, 4);
        uint32_t count = static_cast<uint32_t>(viewIds.size());
        serializer.Serialize(count);
        // A view id takes at least 16 bits.
        if (!serializer.IsOk() || (serializer.IsReading() && count > serializer.Stream().BitsLeft() / 16))
            return false;
        // Reading gets here only with a count the remaining bits could hold: with 64 bits left a
        // count of 4 passes and 5 has been refused, so a false count cannot force a huge
        // allocation. Writing leaves the size as it is.
        viewIds.resize(count);
        for (NetworkViewId& id : viewIds)
            serializer.Serialize(id);
        return serializer.IsOk();
    }
};

}  // namespace

// Sends the call, then builds the local copy from the same stream through BuildInstance, which
// also handles received calls. The failures checked here return null before anything is sent;
// BuildInstance can still return null afterwards.
NativeObject* NetworkManager::Instantiate(NativeObject* prefab, const Vector3f& position, const Quaternionf& rotation,
                                          int32_t group)
{
    if (!IsServer() && !IsClient()) {
        NetworkLogError("Instantiate needs a connection: the peer is neither a server nor a client");
        return nullptr;
    }
    Entity* entity = nullptr;
    uint8_t componentIndex = WholeEntity;
    if (prefab != nullptr && prefab->IsDerivedFrom(Entity::typeRecord)) {
        entity = static_cast<Entity*>(prefab);
    } else if (prefab != nullptr && prefab->IsDerivedFrom(Component::typeRecord)) {
        entity = static_cast<Component*>(prefab)->GetEntity();
        // A pointer means nothing to another peer, so the component is turned into its position:
        // the third component of the entity travels as 2.
        for (uint32_t i = 0; entity != nullptr && i < entity->GetComponentCount(); ++i) {
            if (entity->GetComponentAtIndex(i) == prefab)
                componentIndex = static_cast<uint8_t>(i);
        }
    }
    // Catches three cases: a null prefab, an object that is neither entity nor component, and a
    // component without an entity.
    if (entity == nullptr) {
        NetworkLogError("Instantiate takes an entity or a component of one, not %s", prefab != nullptr ? prefab->GetName() : "null");
        return nullptr;
    }
    // The key goes on the wire in place of the instance id, and each receiver looks it up in its
    // own prefabKeys.
    const Hash128* key = FindPrefabKey(entity->GetInstanceId());
    if (key == nullptr) {
        NetworkLogError("%s is not among the network manager's prefabs: it cannot be instantiated", entity->GetName());
        return nullptr;
    }
    InstantiateArguments arguments;
    arguments.group = static_cast<uint32_t>(group);
    std::memcpy(arguments.key, key->bytes, sizeof(arguments.key));
    arguments.componentIndex = componentIndex;
    std::memcpy(arguments.position, &position, sizeof(arguments.position));
    std::memcpy(arguments.rotation, &rotation, sizeof(arguments.rotation));
    // Counted on the prefab, since no copy exists yet. The calling peer picks the ids for
    // everyone; receivers only apply them.
    const size_t viewCount = ViewsOf(*entity).size();
    for (size_t i = 0; i < viewCount; ++i)
        arguments.viewIds.push_back(AllocateViewId());
    PacketBitStream stream;
    StateSyncSerializer writer(stream, false);
    if (!arguments.Serialize(writer)) {
        NetworkLogError("The instantiate call of %s cannot be written", entity->GetName());
        return nullptr;
    }
    SendCall(InstantiateProcedure, InstantiateMode, stream, viewCount > 0 ? arguments.viewIds[0] : NetworkViewId{},
             group);
    // BuildInstance parses from the group field on, so the read position must be at the start.
    // Passing the own bound address as sender makes the callbacks see this peer's player id.
    stream.ResetReadOffset();
    return BuildInstance(stream, peer->BoundAddress(), NetworkTime());
}

// Parsing, prefab lookup and the component index are settled before CloneObject, so a failure in
// them returns null with no copy made.
NativeObject* NetworkManager::BuildInstance(PacketBitStream& stream, const PeerAddress& sender, uint64_t time)
{
    InstantiateArguments arguments;
    StateSyncSerializer reader(stream, true);
    if (!arguments.Serialize(reader)) {
        NetworkLogError("Malformed instantiate call from %s", sender.ToText(true).c_str());
        return nullptr;
    }
    Hash128 key;
    std::memcpy(key.bytes, arguments.key, sizeof(arguments.key));
    NativeObject* prefab = nullptr;
    // The loop runs to the end, so of two pairs with the same key the later one decides.
    for (const NetworkPrefabKey& pair : prefabKeys) {
        if (pair.key == key)
            prefab = ObjectRef::FindOrLoad(pair.prefab.instanceId);
    }
    if (prefab == nullptr || !prefab->IsDerivedFrom(Entity::typeRecord)) {
        NetworkLogError("The prefab of an instantiate call from %s is not among the network manager's prefabs",
                        sender.ToText(true).c_str());
        return nullptr;
    }
    auto* source = static_cast<Entity*>(prefab);
    // Checked against the prefab: with 3 components, 0 to 2 and the whole-entity mark pass, 3 is
    // refused.
    if (arguments.componentIndex != WholeEntity && arguments.componentIndex >= source->GetComponentCount()) {
        NetworkLogError("Instantiate call from %s: component %u of %s is beyond its %u components",
                        sender.ToText(true).c_str(), arguments.componentIndex, source->GetName(),
                        source->GetComponentCount());
        return nullptr;
    }
    // Filled while cloning and needed again by FinishClones, so it has to live across the steps
    // between them.
    CloneMap map;
    auto* copy = static_cast<Entity*>(CloneObject(source, nullptr, map));
    if (copy == nullptr) {
        NetworkLogError("%s could not be copied", source->GetName());
        return nullptr;
    }
    // The copy is placed before the instantiate callbacks run, so scripts find it where the caller
    // wanted it.
    if (Transform* transform = copy->GetTransform()) {
        Vector3f position;
        Quaternionf rotation;
        std::memcpy(&position, arguments.position, sizeof(arguments.position));
        std::memcpy(&rotation, arguments.rotation, sizeof(arguments.rotation));
        transform->SetPositionAndRotation(position, rotation);
    }
    const std::vector<NetworkView*> views = ViewsOf(*copy);
    if (views.size() != arguments.viewIds.size())
        NetworkLogError("%s has %zu network views, but the instantiate call gives %zu view ids", source->GetName(),
                        views.size(), arguments.viewIds.size());
    // A mismatch is logged but does not stop the call: with 3 views and 2 ids the first two views
    // are set and the third is left alone.
    for (size_t i = 0; i < views.size() && i < arguments.viewIds.size(); ++i)
        views[i]->SetViewId(arguments.viewIds[i]);
    NativeObject* result = copy;
    if (arguments.componentIndex != WholeEntity && arguments.componentIndex < copy->GetComponentCount())
        result = copy->GetComponentAtIndex(arguments.componentIndex);
    result = FinishClones(result, map);

    RemoteCallInfo info;
    info.timestamp = static_cast<double>(time) / MultiplayerEncoding::ClockUnitsPerSecond;
    info.sender = peer->BoundAddress() == sender ? ownPlayerId : PlayerIdOf(sender);
    info.viewId = arguments.viewIds.empty() ? NetworkViewId{} : arguments.viewIds[0];
    // Collected before the first callback runs, because a script may add components or children
    // and so change the hierarchy during the walk.
    std::vector<Behaviour*> behaviours;
    WalkHierarchy(*copy, [&](Component& component) {
        if (Behaviour* behaviour = Behaviour::Cast(&component))
            behaviours.push_back(behaviour);
    });
    for (Behaviour* behaviour : behaviours) {
        if (behaviour->Instance() == nullptr) {
            NetworkLogError("A script behaviour of %s has no script instance", copy->GetName());
            continue;
        }
        const ScriptMethodHandle callback = behaviour->FindMethod(InstantiateCallbackName);
        // The callback is optional, so a behaviour without it is passed over silently.
        if (callback.method == nullptr)
            continue;
        // The callback has no arguments from the wire; what it can learn about the call is in
        // info.
        PacketBitStream empty;
        RemoteCallArguments::ReadCallArgumentsAndInvoke(*behaviour, callback.method, empty, info);
    }
    return result;
}

void NetworkManager::OnInstantiateCall(const RemoteCallRecord& call)
{
    // Rounds the bits up to whole bytes: 9 bits give (9 + 7) / 8 = 2 bytes.
    PacketBitStream stream(call.data, (call.bitCount + 7) / 8);
    uint32_t group = 0;
    if (!MultiplayerEncoding::ReadU32(stream, group) || group >= 32) {
        NetworkLogError("Malformed instantiate call from %s", call.sender.ToText(true).c_str());
        return;
    }
    // A refused group drops the call entirely: no copy is made and OnCallReceived does not hear of
    // it.
    if (!AcceptsGroupFrom(call.sender, static_cast<int32_t>(group))) {
        NetworkLog("An instantiate call in group %u from %s is not received", group, call.sender.ToText(true).c_str());
        return;
    }
    // The group has already been read, and BuildInstance reads it again as its first field.
    stream.ResetReadOffset();
    BuildInstance(stream, call.sender, call.senderTime);
    // BuildInstance has used up the stream, so it is rewound for OnCallReceived, which follows
    // even when no copy could be built.
    stream.ResetReadOffset();
    OnCallReceived(InstantiateProcedure, InstantiateMode, NetworkViewId{}, static_cast<int32_t>(group), call.sender,
                   stream, call.senderTime);
}
