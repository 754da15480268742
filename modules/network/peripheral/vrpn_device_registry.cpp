/*
 * Owns the remotes that talk to peripheral servers and answers value queries from arrays that
 * their reports fill. Data flows in two halves: the main loops deliver reports to the three
 * handlers, which write into the holder passed as their context, and the accessors later read that
 * holder through Acquire. Acquire also makes holder and remote together on a key's first query, so
 * no separate registration step exists. Get returns null until Create has run and again after
 * Destroy.
 */
#include "modules/network/peripheral/vrpn_device_registry.h"

#include <algorithm>

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "modules/network/peripheral/vrpn_device_manager.h"

namespace {

VrpnDeviceRegistry* registry = nullptr;

// Keeps keys of different kinds apart; the texts mean nothing else.
constexpr const char* KindPrefixes[] = {"button/", "analog/", "tracker/", "script/"};
constexpr char RemoteSeparator = '@';

bool InRange(int32_t index) { return index >= 0 && index < VrpnDeviceRegistry::ChannelCount; }

// ScriptFed would fall to Button here, but the accessors below pass only Analog, Button and
// Tracker.
PeripheralProtocol::Kind ProtocolKind(VrpnDeviceKind kind)
{
    switch (kind) {
    case VrpnDeviceKind::Analog: return PeripheralProtocol::Kind::Analog;
    case VrpnDeviceKind::Tracker: return PeripheralProtocol::Kind::Tracker;
    default: return PeripheralProtocol::Kind::Button;
    }
}

}  // namespace

VrpnDeviceRegistry* VrpnDeviceRegistry::Get() { return registry; }

void VrpnDeviceRegistry::Create()
{
    if (registry == nullptr)
        registry = NewLabelled<VrpnDeviceRegistry>(Label82);
}

void VrpnDeviceRegistry::Destroy()
{
    DeleteLabelled(registry, Label82);
    // Clearing the pointer makes UpdateHook do nothing and lets a later Create build a new
    // registry.
    registry = nullptr;
}

VrpnDeviceRegistry::~VrpnDeviceRegistry()
{
    for (auto& [key, holder] : holders) {
        // The remote goes first because its handler was given the holder's address; freeing the
        // holder before it would leave that address dangling.
        PeripheralProtocol::DestroyRemote(holder->remote);
        DeleteLabelled(holder, Label82);
    }
}

const char* VrpnDeviceRegistry::KeyPrefix(int32_t kind)
{
    return kind >= 0 && kind < int32_t(std::size(KindPrefixes)) ? KindPrefixes[kind] : "";
}

std::string VrpnDeviceRegistry::RemoteName(std::string_view device, std::string_view host)
{
    std::string name(device);
    name += RemoteSeparator;
    name += host;
    return name;
}

const VrpnDeviceRegistry::Holder* VrpnDeviceRegistry::Find(std::string_view key) const
{
    // The map's std::less<> compares the string_view directly, so a look-up builds no std::string.
    const auto found = holders.find(key);
    return found != holders.end() ? found->second : nullptr;
}

VrpnDeviceRegistry::Holder* VrpnDeviceRegistry::Acquire(std::string_view key, std::string_view device,
                                                        std::string_view host, VrpnDeviceKind kind)
{
    // Tested before the map, so an empty host yields null even when the key already has a holder.
    if (host.empty())
        return nullptr;
    if (const auto found = holders.find(key); found != holders.end())
        return found->second;
    const std::string name = RemoteName(device, host);
    Holder* holder = NewLabelled<Holder>(Label82);
    holder->kind = kind;
    holder->remote = PeripheralProtocol::CreateRemote(ProtocolKind(kind), name.c_str());
    // The analog and button arrays have no initialisers in Holder, and an accessor may read them
    // as soon as Acquire returns, before a report has come.
    std::fill(std::begin(holder->analog), std::end(holder->analog), 0.0f);
    std::fill(std::begin(holder->buttons), std::end(holder->buttons), uint8_t(0));
    std::fill(std::begin(holder->sensors), std::end(holder->sensors), TrackerSensor{});
    switch (kind) {
    case VrpnDeviceKind::Analog: PeripheralProtocol::SetAnalogHandler(holder->remote, &OnAnalog, holder); break;
    case VrpnDeviceKind::Tracker: PeripheralProtocol::SetTrackerHandler(holder->remote, &OnTracker, holder); break;
    default: PeripheralProtocol::SetButtonHandler(holder->remote, &OnButton, holder); break;
    }
    holders.emplace(std::string(key), holder);
    return holder;
}

float VrpnDeviceRegistry::Analog(std::string_view key, std::string_view device, std::string_view host,
                                 int32_t channel)
{
    // Acquire runs before the range check, so channel 32 reads 0 but still creates the remote.
    const Holder* holder = Acquire(key, device, host, VrpnDeviceKind::Analog);
    return holder != nullptr && InRange(channel) ? holder->analog[channel] : 0.0f;
}

uint8_t VrpnDeviceRegistry::Button(std::string_view key, std::string_view device, std::string_view host,
                                   int32_t index)
{
    const Holder* holder = Acquire(key, device, host, VrpnDeviceKind::Button);
    return holder != nullptr && InRange(index) ? holder->buttons[index] : 0;
}

Vector3f VrpnDeviceRegistry::TrackerPosition(std::string_view key, std::string_view device, std::string_view host,
                                             int32_t sensor)
{
    const Holder* holder = Acquire(key, device, host, VrpnDeviceKind::Tracker);
    return holder != nullptr && InRange(sensor) ? holder->sensors[sensor].position : Vector3f();
}

Quaternionf VrpnDeviceRegistry::TrackerRotation(std::string_view key, std::string_view device,
                                                std::string_view host, int32_t sensor)
{
    const Holder* holder = Acquire(key, device, host, VrpnDeviceKind::Tracker);
    return holder != nullptr && InRange(sensor) ? holder->sensors[sensor].rotation : Quaternionf::Identity();
}

bool VrpnDeviceRegistry::IsConnected(std::string_view key) const
{
    const Holder* holder = Find(key);
    return holder != nullptr && PeripheralProtocol::IsConnected(holder->remote);
}

void VrpnDeviceRegistry::Update()
{
    // A process without a sync node counts as running alone and updates its own devices.
    if (const FrameSyncNode* sync = GetFrameSyncNode(); sync != nullptr && !sync->IsMaster())
        return;
    if (VrpnDeviceManager* manager = VrpnDeviceManager::Get())
        manager->RefreshAll();
    // A holder acquired during the refresh is in the map by now, so its remote gets its first main
    // loop in the same frame.
    for (auto& [key, holder] : holders)
        PeripheralProtocol::MainLoop(holder->remote);
}

void VrpnDeviceRegistry::UpdateHook()
{
    if (registry != nullptr)
        registry->Update();
}

void VrpnDeviceRegistry::OnAnalog(void* holder, const PeripheralDatagram::AnalogReport& report)
{
    // A report of 40 channels fills the 32 slots and the rest is ignored; one of 4 leaves slots 4
    // to 31 at their previous values.
    const uint32_t count = std::min<uint32_t>(report.channelCount, ChannelCount);
    for (uint32_t index = 0; index < count; ++index)
        static_cast<Holder*>(holder)->analog[index] = static_cast<float>(report.values[index]);
}

void VrpnDeviceRegistry::OnButton(void* holder, const PeripheralDatagram::ButtonReport& report)
{
    // The index comes from the report, so it is checked before it addresses the array; any
    // non-zero state is stored as 1.
    if (InRange(report.button))
        static_cast<Holder*>(holder)->buttons[report.button] = report.state != 0 ? 1 : 0;
}

void VrpnDeviceRegistry::OnTracker(void* holder, const PeripheralDatagram::TrackerReport& report)
{
    if (!InRange(report.sensor))
        return;
    // Position and rotation are replaced together, and the four rotation parts keep the report's
    // order.
    TrackerSensor& sensor = static_cast<Holder*>(holder)->sensors[report.sensor];
    sensor.position = Vector3f(float(report.position[0]), float(report.position[1]), float(report.position[2]));
    sensor.rotation = Quaternionf(float(report.rotation[0]), float(report.rotation[1]), float(report.rotation[2]),
                                  float(report.rotation[3]));
}
