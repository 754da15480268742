#pragma once
// The sound devices' capture inputs as record drivers, through SDL2's audio capture. The
// system lists them when it starts on the device output; a machine without a capture device
// (or SDL's dummy and disk drivers, which capture nothing anyone speaks into) lists none.
//
// Threads: main thread. SDL fills each open device's queue on its own audio thread; Take
// empties it.

#include <cstdint>

namespace AudioEngine {

// Replaces the device drivers listed before with the capture devices present now; the number
// listed. Other drivers (a test's WAV driver) stay, ahead of the devices. A recording in
// progress holds its driver's index: the system lists devices only while it records nothing.
int32_t RefreshDeviceRecordDrivers();

}  // namespace AudioEngine
