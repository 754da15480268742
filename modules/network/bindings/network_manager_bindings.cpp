// The static multiplayer calls (Engine.Core.Network): the network manager of slot 13 and the
// host-list client of slot 14. Almost every entry forwards to one manager operation or reads
// or writes one setting; failures are the manager's reports and come back as its results
// (-2 from the start and connect entries, null, port 0). Without a manager the entries answer
// their empty values. No entry raises.

#include <cstring>
#include <string>
#include <vector>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/bindings/network_int_field.h"
#include "modules/network/multiplayer/connection_tester.h"
#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/local_addresses.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_wrapper.h"

namespace {

constexpr int32_t StartFailed = -2;

NetworkManager* Manager() { return NetworkManager::Get(); }
HostListClient* HostList() { return HostListClient::Get(); }

ScriptStringPtr Text(const std::string& text)
{
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

// ---- Peer state ----------------------------------------------------------------------------

int32_t GetPeerType()
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? static_cast<int32_t>(manager->PeerType()) : 0;
}
bool IsServer() { return Manager() != nullptr && Manager()->IsServer(); }
bool IsClient() { return Manager() != nullptr && Manager()->IsClient(); }
int32_t GetLogLevel() { return Manager() != nullptr ? Manager()->DebugLogLevel() : 0; }
void SetLogLevel(int32_t level)
{
    if (NetworkManager* manager = Manager())
        manager->SetDebugLogLevel(level);
}
float GetSendRate() { return Manager() != nullptr ? Manager()->SendRate() : 0.0f; }
void SetSendRate(float rate)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendRate(rate);
}
bool GetMessageQueueRunning() { return Manager() != nullptr && Manager()->ReceivingEnabled(); }
void SetMessageQueueRunning(int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetReceivingEnabled(Binding::ToBool(on));
}
int32_t GetMinimumViewIds() { return Manager() != nullptr ? Manager()->MinimumViewIdsAhead() : 0; }
void SetMinimumViewIds(int32_t count)
{
    if (NetworkManager* manager = Manager())
        manager->SetMinimumViewIdsAhead(count);
}
// The level prefix that scene view ids take; a disconnect resets it.
void SetManagerWord(int32_t value)
{
    if (NetworkManager* manager = Manager())
        SetNetworkIntField(*manager, value);
}
int32_t GetMaxConnections() { return Manager() != nullptr ? Manager()->MaxConnections() : 0; }
void SetMaxConnections(int32_t count)
{
    if (NetworkManager* manager = Manager())
        manager->SetMaxConnections(count);
}
void GetTime(double* seconds) { *seconds = Manager() != nullptr ? Manager()->NetworkTimeSeconds() : 0.0; }
// Whether the manager's peer runs at all.
bool ExternalEntry() { return Manager() != nullptr && Manager()->Peer().IsActive(); }

// ---- Connections ---------------------------------------------------------------------------

int32_t InitializeServerWithNat(int32_t connections, int32_t port, int32_t useNat)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->StartServer(connections, static_cast<uint16_t>(port), Binding::ToBool(useNat))
                              : StartFailed;
}
int32_t InitializeServer(int32_t connections, int32_t port) { return InitializeServerWithNat(connections, port, 0); }
int32_t Connect(ScriptStringArg host, int32_t port, int32_t localPort, int32_t, ScriptStringArg password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return StartFailed;
    const std::string hostText = host.ToStdString();
    return manager->Connect(hostText.c_str(), static_cast<uint16_t>(port), static_cast<uint16_t>(localPort),
                            password.ToStdString());
}
int32_t ConnectByGuid(ScriptStringArg guid, ScriptStringArg password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return StartFailed;
    const std::string text = guid.ToStdString();
    PeerId target;
    char* end = nullptr;
    target.value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0')
        target = PeerId{};
    return manager->ConnectViaNat(target, 0, 0, password.ToStdString());
}
int32_t ConnectToAny(ScriptArrayPtr hosts, int32_t port, int32_t localPort, ScriptStringArg password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return StartFailed;
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < ScriptArray::Length(hosts); ++i)
        texts.push_back(ScriptString::ToStdString(reinterpret_cast<ScriptStringPtr>(ScriptArray::GetRef(hosts, i))));
    return manager->ConnectToHosts(texts, static_cast<uint16_t>(port), static_cast<uint16_t>(localPort),
                                   password.ToStdString());
}
void Disconnect(int32_t waitMs)
{
    if (NetworkManager* manager = Manager())
        manager->Disconnect(waitMs > 0 ? static_cast<uint32_t>(waitMs) : 0u, true);
}
void CloseConnection(const int32_t* player, int32_t notify)
{
    if (NetworkManager* manager = Manager())
        manager->DropPlayer(*player, Binding::ToBool(notify));
}
void InitializeSecurity()
{
    if (NetworkManager* manager = Manager())
        manager->EnableSecurity();
}
int32_t GetAveragePing(const int32_t* player) { return Manager() != nullptr ? Manager()->PingOfPlayer(*player) : -1; }
int32_t GetPlayerPort(const int32_t* player) { return Manager() != nullptr ? Manager()->PortOfPlayer(*player) : 0; }
int32_t GetInternalPort() { return Manager() != nullptr ? Manager()->OwnBoundPort() : 0; }
int32_t GetExternalPort()
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->Peer().IsActive() ? manager->Peer().ExternalAddress().port : 0;
}
ScriptStringPtr GetPlayerAddress(const int32_t* player)
{
    return Text(Manager() != nullptr ? Manager()->AddressTextOfPlayer(*player) : std::string());
}
ScriptStringPtr GetPlayerGuid(const int32_t* player)
{
    return Text(Manager() != nullptr ? Manager()->PeerIdTextOfPlayer(*player) : std::string());
}
ScriptStringPtr GetInternalAddress()
{
    NetworkManager* manager = Manager();
    return Text(manager != nullptr && manager->Peer().IsActive() ? manager->Peer().BoundAddress().ToText(false)
                                                                 : std::string(LocalAddresses::NoAddressText));
}
ScriptStringPtr GetOwnGuid() { return Text(Manager() != nullptr ? Manager()->OwnPeerIdText() : std::string()); }
ScriptStringPtr GetLocalAddress() { return Text(LocalAddresses::GetOutboundAddressText()); }
ScriptStringPtr GetIncomingPassword() { return Text(Manager() != nullptr ? Manager()->GetIncomingPassword() : std::string()); }
void SetIncomingPassword(ScriptStringArg password)
{
    if (NetworkManager* manager = Manager())
        manager->SetIncomingPassword(password.ToStdString());
}
// A new array of the player class, one element per connected player.
ScriptArrayPtr GetConnections()
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    const ScriptClassPtr playerClass = classes != nullptr ? classes->NetworkPlayerStruct() : nullptr;
    const std::vector<int32_t> ids = Manager() != nullptr ? Manager()->PlayerIds() : std::vector<int32_t>{};
    ScriptArrayPtr array = ScriptArray::New(playerClass, sizeof(int32_t), ids.size());
    for (size_t i = 0; array != nullptr && i < ids.size(); ++i)
        std::memcpy(ScriptArray::ElementAddress(array, i, sizeof(int32_t)), &ids[i], sizeof(int32_t));
    return array;
}

// ---- Groups --------------------------------------------------------------------------------

void SetSendingEnabled(int32_t group, int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetGroupSend(group, Binding::ToBool(on));
}
void SetPlayerSendingEnabled(const int32_t* player, int32_t group, int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetPlayerGroupSend(*player, group, Binding::ToBool(on));
}
void SetPlayerReceivingEnabled(const int32_t* player, int32_t group, int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetPlayerGroupReceive(*player, group, Binding::ToBool(on));
}

// ---- View ids and objects ------------------------------------------------------------------

void GetUnassignedViewId(NetworkViewId* id) { *id = NetworkViewId{}; }
int32_t GetViewIdOwner(const NetworkViewId* id, int32_t* owner)
{
    *owner = Manager() != nullptr ? Manager()->Allocator().OwnerOf(*id) : -1;
    return *owner;
}
bool IsViewIdMine(const NetworkViewId* id)
{
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->OwnPlayerId() != -1 && manager->Allocator().OwnerOf(*id) == manager->OwnPlayerId();
}
bool ViewIdEquals(const NetworkViewId* a, const NetworkViewId* b)
{
    return a->prefix == b->prefix && a->number == b->number && a->sceneFlag == b->sceneFlag;
}
ScriptStringPtr ViewIdToString(const NetworkViewId* id) { return Text(id->ToText()); }
void AllocateViewId(NetworkViewId* id) { *id = Manager() != nullptr ? Manager()->AllocateViewId() : NetworkViewId{}; }
void DestroyView(const NetworkViewId* id)
{
    if (NetworkManager* manager = Manager())
        manager->Destroy(*id);
}
void DestroyPlayerObjects(const int32_t* player)
{
    if (NetworkManager* manager = Manager())
        manager->DestroyObjectsOfPlayer(*player);
}
void RemoveRpcs(const int32_t* player, const NetworkViewId* id, uint32_t groupMask)
{
    if (NetworkManager* manager = Manager())
        manager->RemoveBufferedCalls(*player, *id, groupMask);
}
ScriptObjectPtr FindViewById(const NetworkViewId* id)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? Binding::WrapperOf(manager->FindView(*id)) : nullptr;
}
ScriptObjectPtr Instantiate(ScriptObjectPtr prefab, const Vector3f* position, const Quaternionf* rotation, int32_t group)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return nullptr;
    return Binding::WrapperOf(manager->Instantiate(ScriptWrapper::NativeObjectOf(prefab), *position, *rotation, group));
}
ScriptObjectPtr GetNullObject() { return nullptr; }

// ---- Connection test -----------------------------------------------------------------------

int32_t TestConnection(int32_t force)
{
    return Manager() != nullptr ? Manager()->TestConnection(Binding::ToBool(force)) : ConnectionTester::Error;
}
bool HavePublicAddress() { return ConnectionTester::MachineHasPublicAddress(); }
ScriptStringPtr GetTesterAddress() { return Text(Manager() != nullptr ? Manager()->TesterAddress().ToText(false) : std::string()); }
int32_t GetTesterPort() { return Manager() != nullptr ? Manager()->TesterAddress().port : 0; }
void SetTesterAddress(ScriptStringArg host)
{
    if (NetworkManager* manager = Manager())
        manager->SetTesterAddress(host.ToStdString().c_str(), manager->TesterAddress().port);
}
void SetTesterPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    const std::string host = manager->TesterAddress().ToText(false);
    manager->SetTesterAddress(manager->TesterAddress().HostOrderIp() != 0 ? host.c_str() : "", static_cast<uint16_t>(port));
}

// ---- NAT facilitator and relay -------------------------------------------------------------

bool GetNatEnabled() { return Manager() != nullptr && Manager()->NatEnabled(); }
void SetNatEnabled(int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseNat(Binding::ToBool(on));
}
ScriptStringPtr GetNatIntroducerAddress()
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return Text("");
    const PeerAddress& address = manager->FacilitatorAddress();
    return Text(address.HostOrderIp() != 0 ? address.ToText(false) : NetworkManager::DefaultServiceHosts().facilitator);
}
int32_t GetNatIntroducerPort() { return Manager() != nullptr ? Manager()->FacilitatorAddress().port : 0; }
void SetNatIntroducerAddress(ScriptStringArg host)
{
    if (NetworkManager* manager = Manager())
        manager->SetFacilitatorAddress(host.ToStdString().c_str(), manager->FacilitatorAddress().port);
}
void SetNatIntroducerPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    const PeerAddress address = manager->FacilitatorAddress();
    const std::string host = address.HostOrderIp() != 0 ? address.ToText(false) : std::string();
    manager->SetFacilitatorAddress(host.c_str(), static_cast<uint16_t>(port));
}
ScriptStringPtr GetProxyAddress() { return Text(Manager() != nullptr ? Manager()->RelayAddress().ToText(false) : std::string()); }
void SetProxyAddress(ScriptStringArg host)
{
    if (NetworkManager* manager = Manager())
        manager->SetRelayAddress(host.ToStdString().c_str(), manager->RelayAddress().port);
}
int32_t GetProxyPort() { return Manager() != nullptr ? Manager()->RelayAddress().port : 0; }
void SetProxyPort(int32_t port)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    const PeerAddress address = manager->RelayAddress();
    const std::string host = address.HostOrderIp() != 0 ? address.ToText(false) : std::string();
    manager->SetRelayAddress(host.c_str(), static_cast<uint16_t>(port));
}
ScriptStringPtr GetProxyPassword() { return Text(Manager() != nullptr ? Manager()->RelayPassword() : std::string()); }
void SetProxyPassword(ScriptStringArg password)
{
    if (NetworkManager* manager = Manager())
        manager->SetRelayPassword(password.ToStdString());
}
bool GetUseProxy() { return Manager() != nullptr && Manager()->UsesRelay(); }
void SetUseProxy(int32_t on)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseRelay(Binding::ToBool(on));
}

// ---- Host list -----------------------------------------------------------------------------

ScriptStringPtr GetHostListAddress() { return Text(HostList() != nullptr ? HostList()->ServerAddressText() : std::string()); }
void SetHostListAddress(ScriptStringArg host)
{
    if (HostListClient* client = HostList())
        client->SetServerAddress(host.ToStdString().c_str());
}
int32_t GetHostListPort() { return HostList() != nullptr ? HostList()->ServerPort() : 0; }
void SetHostListPort(int32_t port)
{
    if (HostListClient* client = HostList())
        client->SetServerPort(static_cast<uint16_t>(port));
}
int32_t GetHostListUpdateRate() { return HostList() != nullptr ? HostList()->UpdateInterval() : 0; }
void SetHostListUpdateRate(int32_t seconds)
{
    if (HostListClient* client = HostList())
        client->SetUpdateInterval(seconds);
}
bool GetDedicatedServer() { return HostList() != nullptr && HostList()->DedicatedServer(); }
void SetDedicatedServer(int32_t on)
{
    if (HostListClient* client = HostList())
        client->SetDedicatedServer(Binding::ToBool(on));
}
void RequestHostList(ScriptStringArg category)
{
    if (HostListClient* client = HostList())
        client->RequestHostList(category.ToStdString());
}
void RegisterHost(ScriptStringArg category, ScriptStringArg name, ScriptStringArg comment)
{
    if (HostListClient* client = HostList())
        client->RegisterHost(category.ToStdString(), name.ToStdString(), comment.ToStdString());
}
void UnregisterHost()
{
    if (HostListClient* client = HostList())
        client->Unregister();
}
void ClearHostList()
{
    if (HostListClient* client = HostList())
        client->ClearHostList();
}
ScriptArrayPtr PollHostList()
{
    HostListClient* client = HostList();
    return MultiplayerBindings::HostDataArray(client != nullptr ? client->CopyHostList() : std::vector<HostRecord>{});
}

char* FieldAddress(ScriptObjectPtr object, ScriptClassPtr klass, const char* name)
{
    const ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptField::Offset(field) : nullptr;
}
template <class T>
void SetValue(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, T value)
{
    if (char* address = FieldAddress(object, klass, name))
        std::memcpy(address, &value, sizeof(value));
}
void SetReference(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, ScriptObjectPtr value)
{
    if (char* address = FieldAddress(object, klass, name))
        GetScriptRuntimeApi().SetFieldRef(object, address, value);
}
ScriptObjectPtr TextObject(const std::string& text) { return reinterpret_cast<ScriptObjectPtr>(Text(text)); }

}  // namespace

std::span<const NativeCallBinding> MultiplayerBindings::ManagerEntries()
{
#define NETWORK_ENTRY(name) BindNativeCall<&name>("Engine.Core.Network::" #name)
    static const NativeCallBinding entries[] = {
        NETWORK_ENTRY(GetPeerType), NETWORK_ENTRY(IsServer), NETWORK_ENTRY(IsClient),
        NETWORK_ENTRY(GetLogLevel), NETWORK_ENTRY(SetLogLevel), NETWORK_ENTRY(GetSendRate),
        NETWORK_ENTRY(SetSendRate), NETWORK_ENTRY(GetMessageQueueRunning), NETWORK_ENTRY(SetMessageQueueRunning),
        NETWORK_ENTRY(GetMinimumViewIds), NETWORK_ENTRY(SetMinimumViewIds), NETWORK_ENTRY(SetManagerWord),
        NETWORK_ENTRY(GetMaxConnections), NETWORK_ENTRY(SetMaxConnections), NETWORK_ENTRY(GetTime),
        NETWORK_ENTRY(ExternalEntry),
        NETWORK_ENTRY(InitializeServer), NETWORK_ENTRY(InitializeServerWithNat), NETWORK_ENTRY(Connect),
        NETWORK_ENTRY(ConnectByGuid), NETWORK_ENTRY(ConnectToAny), NETWORK_ENTRY(Disconnect),
        NETWORK_ENTRY(CloseConnection), NETWORK_ENTRY(InitializeSecurity), NETWORK_ENTRY(GetAveragePing),
        NETWORK_ENTRY(GetPlayerPort), NETWORK_ENTRY(GetInternalPort), NETWORK_ENTRY(GetExternalPort),
        NETWORK_ENTRY(GetPlayerAddress), NETWORK_ENTRY(GetPlayerGuid), NETWORK_ENTRY(GetInternalAddress),
        NETWORK_ENTRY(GetOwnGuid), NETWORK_ENTRY(GetLocalAddress), NETWORK_ENTRY(GetIncomingPassword),
        NETWORK_ENTRY(SetIncomingPassword), NETWORK_ENTRY(GetConnections),
        NETWORK_ENTRY(SetSendingEnabled), NETWORK_ENTRY(SetPlayerSendingEnabled), NETWORK_ENTRY(SetPlayerReceivingEnabled),
        NETWORK_ENTRY(GetUnassignedViewId), NETWORK_ENTRY(GetViewIdOwner), NETWORK_ENTRY(IsViewIdMine),
        NETWORK_ENTRY(ViewIdEquals), NETWORK_ENTRY(ViewIdToString), NETWORK_ENTRY(AllocateViewId),
        NETWORK_ENTRY(DestroyView), NETWORK_ENTRY(DestroyPlayerObjects), NETWORK_ENTRY(RemoveRpcs),
        NETWORK_ENTRY(FindViewById), NETWORK_ENTRY(Instantiate), NETWORK_ENTRY(GetNullObject),
        NETWORK_ENTRY(TestConnection), BindNativeCall<&TestConnection>("Engine.Core.Network::TestConnectionNat"),
        NETWORK_ENTRY(HavePublicAddress), NETWORK_ENTRY(GetTesterAddress), NETWORK_ENTRY(GetTesterPort),
        NETWORK_ENTRY(SetTesterAddress), NETWORK_ENTRY(SetTesterPort),
        NETWORK_ENTRY(GetNatEnabled), NETWORK_ENTRY(SetNatEnabled), NETWORK_ENTRY(GetNatIntroducerAddress),
        NETWORK_ENTRY(GetNatIntroducerPort), NETWORK_ENTRY(SetNatIntroducerAddress), NETWORK_ENTRY(SetNatIntroducerPort),
        NETWORK_ENTRY(GetProxyAddress), NETWORK_ENTRY(SetProxyAddress), NETWORK_ENTRY(GetProxyPort),
        NETWORK_ENTRY(SetProxyPort), NETWORK_ENTRY(GetProxyPassword), NETWORK_ENTRY(SetProxyPassword),
        NETWORK_ENTRY(GetUseProxy), NETWORK_ENTRY(SetUseProxy),
        NETWORK_ENTRY(GetHostListAddress), NETWORK_ENTRY(SetHostListAddress), NETWORK_ENTRY(GetHostListPort),
        NETWORK_ENTRY(SetHostListPort), NETWORK_ENTRY(GetHostListUpdateRate), NETWORK_ENTRY(SetHostListUpdateRate),
        NETWORK_ENTRY(GetDedicatedServer), NETWORK_ENTRY(SetDedicatedServer), NETWORK_ENTRY(RequestHostList),
        NETWORK_ENTRY(RegisterHost), NETWORK_ENTRY(UnregisterHost), NETWORK_ENTRY(ClearHostList),
        NETWORK_ENTRY(PollHostList),
        NativeCallBinding::EndMark(),
    };
#undef NETWORK_ENTRY
    return entries;
}

ScriptArrayPtr MultiplayerBindings::HostDataArray(const std::vector<HostRecord>& records)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    const ScriptClassPtr hostClass = classes != nullptr ? classes->HostDataClass() : nullptr;
    if (hostClass == nullptr)
        return nullptr;
    const int32_t referenceSize = static_cast<int32_t>(GetScriptObjectLayout().referenceElementSize);
    ScriptArrayPtr array = ScriptArray::New(hostClass, referenceSize, records.size());
    for (size_t i = 0; array != nullptr && i < records.size(); ++i) {
        const HostRecord& record = records[i];
        ScriptObjectPtr host = ScriptObject::New(hostClass);
        if (host == nullptr)
            break;
        ScriptArray::SetRef(array, i, host);
        SetValue<uint8_t>(host, hostClass, "useNat", record.usesNat != 0 ? 1 : 0);
        SetReference(host, hostClass, "gameType", TextObject(record.category));
        SetReference(host, hostClass, "gameName", TextObject(record.name));
        SetValue<int32_t>(host, hostClass, "connectedPlayers", record.connectedPlayers);
        SetValue<int32_t>(host, hostClass, "playerLimit", record.playerLimit);
        CoreStringVector addresses;
        for (const std::string& address : record.addresses)
            addresses.emplace_back(address.c_str());
        SetReference(host, hostClass, "ip", reinterpret_cast<ScriptObjectPtr>(Binding::StringVectorToArray(addresses)));
        SetValue<int32_t>(host, hostClass, "port", record.port);
        SetValue<uint8_t>(host, hostClass, "passwordProtected", record.passwordProtected != 0 ? 1 : 0);
        SetReference(host, hostClass, "comment", TextObject(record.comment));
        SetReference(host, hostClass, "guid", TextObject(record.serverText));
    }
    return array;
}
