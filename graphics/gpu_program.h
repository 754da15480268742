#pragma once
// GpuProgram: the head every back end's program object begins with. The engine reads only this
// head: whether the device built the program (a program whose text did not compile comes back
// as an invalid object, so the variant can be marked failed instead of asked for again), and the
// eight vertex channel targets that the engine's program fills in after creation.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/core_string.h"
#include "graphics/shader_program_parameters.h"

constexpr int32_t GpuProgramChannelTargetCount = 8;
// The program type whose fragment programs only draw beside a vertex program of their own pass.
constexpr int32_t VertexPairedFragmentProgramType = 6;

struct GpuProgram {
    int32_t programType = 0;
    uint8_t valid = 1;
    // Per vertex channel 0..7: the program input it feeds, counted from the first free input;
    // -1 for a channel the program does not read.
    int32_t channelTargets[GpuProgramChannelTargetCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

    bool IsValid() const { return valid != 0; }
};

// What program creation hands a back end beside the code, and what the back end may give back.
// A back end that reads the program itself (its reflection, its inputs) fills what it learnt;
// whatever it leaves empty keeps the engine's own reflection.
struct GpuProgramCreation {
    // In: the parameters the engine reflected from the program's description, which a back end
    // may check against the built program; null when there is none.
    const ShaderProgramParameters* reflection = nullptr;
    // Out: a parameter table that replaces the reflected one.
    std::unique_ptr<ShaderProgramParameters> parameters;
    // Out: the vertex channels the program reads, when hasChannelMask is set.
    bool hasChannelMask = false;
    uint32_t channelMask = 0;
    // Out: further property ids the program reads, recorded with the pass's ids.
    std::vector<ShaderPropertyId> propertyIds;
    // In and out: the program's name, which the back end may change.
    CoreString name;
};
