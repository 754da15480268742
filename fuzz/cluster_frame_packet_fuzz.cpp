// Fuzz target of the cluster frame packet's reader: the bytes a slave takes from its master.
//
// Input: one packet. It is read into a fresh input manager, time manager and device manager
// (two script-fed devices) and a random state. A refused packet leaves every one of them as it
// was; an accepted one writes an image that reads back to itself.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/random_state.h"
#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/network/cluster/cluster_frame_packet.h"
#include "modules/network/peripheral/peripheral_module.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/input_manager.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_registration.h"

namespace {

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        PeripheralModule::RegisterClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        PeripheralModule::RegisterTransfers();
        return true;
    }();
    (void)started;
}

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

struct Reader {
    Reader() : input(Produce<InputManager>()), time(Produce<TimeManager>()), devices(Produce<VrpnDeviceManager>())
    {
        devices->AddDevice("first", "Fed", "", 0, 3);
        devices->AddDevice("second", "Fed", "", 1, 3);
        devices->Added()[1].analog = 2.5f;
        input->SetKeyState('q', true);
        random = GlobalRandomState{1, 2, 3, 4};
    }
    ~Reader()
    {
        NativeObject::Destroy(input);
        NativeObject::Destroy(time);
        NativeObject::Destroy(devices);
    }
    ClusterFrameStates States() { return ClusterFrameStates{&random, input, time, devices}; }
    std::vector<uint8_t> Image()
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ClusterFramePacket::Write(States(), bytes);
        return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
    }

    InputManager* input;
    TimeManager* time;
    VrpnDeviceManager* devices;
    GlobalRandomState random{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size > 0x7FFFFFFF)
        return 0;
    StartOnce();
    Reader reader;
    const std::vector<uint8_t> before = reader.Image();
    // A copy of exactly the input's bytes, so that a read past them shows.
    const std::vector<uint8_t> packet(data, data + size);
    const bool accepted = ClusterFramePacket::Read(reader.States(), packet.data(), uint32_t(packet.size()));
    const std::vector<uint8_t> after = reader.Image();
    if (!accepted && after != before)
        __builtin_trap();
    if (!accepted)
        return 0;
    // What was taken writes an image that reads back, whole, to itself. Its length may differ
    // from the packet's: the owners' states write what they hold, not what they were sent.
    if (!ClusterFramePacket::Read(reader.States(), after.data(), uint32_t(after.size())) || reader.Image() != after)
        __builtin_trap();
    return 0;
}
