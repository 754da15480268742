// Fuzz target of the time manager's state snapshot reader (TimeManager::ReadState), a block a
// peer of the frame synchronisation sends.
//
// Input: the bytes of the snapshot (177 for a whole one; shorter ones must be refused, bytes
// past 177 are left unread). Every input is read into a manager freshly reset at a fixed fake
// clock. A refused snapshot raises one report and leaves the manager's WriteState image as it
// was; an accepted one raises none, consumed exactly 177 bytes and writes back the same 177
// bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/runtime_state_fuzz_support.h"
#include "objects/native_object.h"
#include "runtime/time_manager.h"

namespace {

// A clock that never moves and a sleep that returns at once, so that every input meets the
// same live state.
double FixedNow() { return 1000.0; }
void NoSleep(double) {}
bool NotInteractive() { return false; }

TimeManager& Manager()
{
    static TimeManager* manager = [] {
        RuntimeStateFuzz::StartOnce();
        GetTimePlatformSlots() = TimePlatformSlots{&FixedNow, &NoSleep, &NotInteractive};
        return static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size > RuntimeStateFuzz::MaximumInputSize)
        return 0;
    TimeManager& time = Manager();
    time.ResetToDefaults();
    time.Reset(true);
    time.Update();  // moves the frame counts and the skip flag off their reset values
    const RuntimeStateFuzz::ReadOutcome outcome = RuntimeStateFuzz::ReadImage(time, data, size);
    if (!outcome.accepted)
        return 0;
    if (outcome.reports != 0 || size < TimeManager::StateSnapshotSize ||
        outcome.consumed != TimeManager::StateSnapshotSize)
        __builtin_trap();
    const RuntimeStateFuzz::Image written = RuntimeStateFuzz::WriteImage(time);
    if (written.size() != TimeManager::StateSnapshotSize ||
        std::memcmp(written.data(), data, TimeManager::StateSnapshotSize) != 0)
        __builtin_trap();
    return 0;
}
