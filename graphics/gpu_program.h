#pragma once
// GpuProgram: the head every back end's program object begins with. The engine reads only this
// head: whether the device built the program (a program whose text did not compile comes back
// as an invalid object, so the variant can be marked failed instead of asked for again), and the
// eight vertex channel targets that the engine's program fills in after creation.

#include <cstdint>

constexpr int32_t GpuProgramChannelTargetCount = 8;

struct GpuProgram {
    int32_t programType = 0;
    uint8_t valid = 1;
    // Per vertex channel 0..7: the program input it feeds, counted from the first free input;
    // -1 for a channel the program does not read.
    int32_t channelTargets[GpuProgramChannelTargetCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

    bool IsValid() const { return valid != 0; }
};
