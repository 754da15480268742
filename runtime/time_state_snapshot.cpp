// The time manager's state snapshot: the frame synchronisation's 177-byte time block, field
// by field in the machine's byte order with no padding (never a memcpy of the record).
//
// A peer's snapshot is outside input: it is read into a temporary and taken only when it is
// whole and sound, so that a bad peer can neither stop the clocks (a NaN time, a fixed delta
// of 0 that would run the fixed loop for ever) nor set a scale the setter would refuse.

#include <bit>
#include <cmath>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "runtime/time_manager.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// One list of the fields, in snapshot order, for both directions. The visitor offers
// Byte(uint8_t&), Int(int32_t&), Float(float&) and Double(double&).
template <class State, class Visitor>
void VisitSnapshot(State& state, Visitor& visit)
{
    visit.Byte(state.skipNextUpdate);
    visit.Byte(state.useNominalDeltaNext);
    visit.Byte(state.forceFixedStep);
    visit.Int(state.frameCount);
    visit.Int(state.renderedFrameCount);
    visit.Int(state.extraCounter);
    visit.Int(state.captureFramerate);
    visit.Double(state.realTimeOffset);
    visit.Double(state.startClock);
    visit.Double(state.sceneLoadOffset);
    visit.Double(state.realTimeSinceStart);
    visit.Double(state.unscaledDelta);
    visit.Byte(state.hold);
    visit.Byte(state.inFixedStep);
    visit.Float(state.timeScale);
    visit.Float(state.maximumDeltaTime);
    visit.Float(state.maximumParticleDeltaTime);
    visit.Double(state.lastFrameStart);
    for (auto* set : {&state.frameSet, &state.fixedSet, &state.activeSet}) {
        visit.Double(set->time);
        visit.Double(set->previousTime);
        visit.Float(set->delta);
        visit.Float(set->smoothedDelta);
        visit.Float(set->smoothingWeight);
        visit.Float(set->inverseDelta);
    }
}

struct SnapshotWriter {
    StreamWriteTransfer& writer;
    void Byte(const uint8_t& value) { writer.Write8(value); }
    void Int(const int32_t& value) { writer.Write32(static_cast<uint32_t>(value)); }
    void Float(const float& value) { writer.Write32(std::bit_cast<uint32_t>(value)); }
    void Double(const double& value) { writer.Write64(std::bit_cast<uint64_t>(value)); }
};

struct SnapshotReader {
    StreamReadTransfer& reader;
    bool allFinite = true;

    void Byte(uint8_t& value) { reader.Read8(value); }
    void Int(int32_t& value)
    {
        uint32_t bits = 0;
        reader.Read32(bits);
        value = static_cast<int32_t>(bits);
    }
    void Float(float& value)
    {
        uint32_t bits = 0;
        reader.Read32(bits);
        value = std::bit_cast<float>(bits);
        allFinite = allFinite && std::isfinite(value);
    }
    void Double(double& value)
    {
        uint64_t bits = 0;
        reader.Read64(bits);
        value = std::bit_cast<double>(bits);
        allFinite = allFinite && std::isfinite(value);
    }
};

// Why a read snapshot is refused, or null when it is sound.
const char* SnapshotFault(const TimeManagerState& state, bool allFinite)
{
    using namespace TimeConstants;
    if (!allFinite)
        return "a time or delta is not a finite number";
    if (state.timeScale < MinimumTimeScale || state.timeScale > MaximumTimeScale)
        return "the time scale is out of range";
    const float fixedDelta = state.fixedSet.delta;
    if (fixedDelta < MinimumFixedDelta || fixedDelta > MaximumFixedDelta)
        return "the fixed delta is out of range";
    if (state.maximumDeltaTime < fixedDelta || state.maximumParticleDeltaTime < fixedDelta)
        return "a maximum delta lies below the fixed delta";
    // Times the fixed-step loop could not catch up with would keep it stepping for ever.
    if (std::fabs(state.frameSet.time) > MaximumSnapshotTime || std::fabs(state.fixedSet.time) > MaximumSnapshotTime)
        return "a frame or fixed time lies beyond the clock's range";
    if ((state.frameSet.time - state.fixedSet.time) / fixedDelta > MaximumDueFixedSteps)
        return "the fixed time trails the frame time by too many steps";
    if (state.captureFramerate < 0)
        return "the capture frame rate is negative";
    return nullptr;
}

void RefuseSnapshot(const char* reason)
{
    ReportAt(FormatString("The time state snapshot was refused: %s", reason).c_str(), ReportMode::Error);
}

}  // namespace

void TimeManager::WriteState(StreamWriteTransfer& writer) const
{
    SnapshotWriter visit{writer};
    VisitSnapshot(state, visit);
}

bool TimeManager::ReadState(StreamReadTransfer& reader)
{
    if (reader.BytesRemaining() < StateSnapshotSize) {
        RefuseSnapshot(FormatString("it holds %u of its %u bytes", unsigned(reader.BytesRemaining()),
                                    unsigned(StateSnapshotSize))
                           .c_str());
        return false;
    }
    TimeManagerState read = state;
    SnapshotReader visit{reader};
    VisitSnapshot(read, visit);
    if (const char* fault = SnapshotFault(read, visit.allFinite)) {
        RefuseSnapshot(fault);
        return false;
    }
    state = read;
    return true;
}
