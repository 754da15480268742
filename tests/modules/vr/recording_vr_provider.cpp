/*
 * Provides up to two fake VR providers whose behaviour a test sets in advance and whose traffic it
 * reads back afterwards. The provider callbacks take no context argument, so the index is a
 * template parameter that leads each instance to its own state. Events from both providers go into
 * the same two logs, so Reset has to run between tests that compare them.
 */
#include "tests/modules/vr/recording_vr_provider.h"

#include <cstring>

namespace {

RecordingVRProvider::State states[RecordingVRProvider::Count];

void LogEvent(int32_t type, uint32_t value) { RecordingVRProvider::Events().emplace_back(type, value); }

int32_t LogGraphicsEvent(int32_t code, uint32_t data)
{
    RecordingVRProvider::GraphicsEvents().emplace_back(code, data);
    return 0;
}

template <int32_t index>
int32_t Initialise(VRDeviceInterface* table)
{
    RecordingVRProvider::State& state = states[index];
    ++state.initialiseCalls;
    // The call is counted even when refused, and a refusal leaves the caller's table untouched.
    if (!state.accepts)
        return 0;
    *table = state.table;
    // The hooks go in after the copy, which would otherwise overwrite them.
    table->event = &LogEvent;
    table->graphicsEvent = &LogGraphicsEvent;
    return 1;
}

template <int32_t index>
int32_t IsPresent()
{
    return states[index].present ? 1 : 0;
}

}  // namespace

RecordingVRProvider::State& RecordingVRProvider::Of(int32_t index) { return states[index]; }

void RecordingVRProvider::Reset()
{
    for (State& state : states)
        state = State{};
    Events().clear();
    GraphicsEvents().clear();
}

VRProviderRecord RecordingVRProvider::Record(const char* name, int32_t index)
{
    VRProviderRecord record;
    std::memset(&record, 0, sizeof(record));
    record.abiVersion = VR_ABI_VERSION;
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    // Any index other than 0 selects the second provider.
    record.initialise = index == 0 ? &Initialise<0> : &Initialise<1>;
    record.isPresent = index == 0 ? &IsPresent<0> : &IsPresent<1>;
    return record;
}

std::vector<RecordingVRProvider::Logged>& RecordingVRProvider::Events()
{
    static std::vector<Logged> events;
    return events;
}

std::vector<RecordingVRProvider::Logged>& RecordingVRProvider::GraphicsEvents()
{
    static std::vector<Logged> events;
    return events;
}

std::vector<int32_t> RecordingVRProvider::EventTypes()
{
    std::vector<int32_t> types;
    for (const Logged& event : Events())
        types.push_back(event.first);
    return types;
}

std::vector<int32_t> RecordingVRProvider::GraphicsEventCodes()
{
    std::vector<int32_t> codes;
    for (const Logged& event : GraphicsEvents())
        codes.push_back(event.first);
    return codes;
}
