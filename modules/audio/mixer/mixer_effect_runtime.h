#pragma once
// MixerEffectRuntime: the live state of one effect of a mixer's runtime. The main thread
// writes the wet level; a send unit reads it on the mixing thread (relaxed atomic: a block
// sees the old or the new level) and keeps the level it reached in previousSendLevel.

#include <atomic>

#include "platform/audio/audio_system.h"

struct MixerEffectRuntime {
    AudioEngine::Unit* unit = nullptr;
    AudioEngine::Connection* wetConnection = nullptr;
    AudioEngine::Connection* dryConnection = nullptr;
    std::atomic<float> wetLevel{0.0f};  // linear
    float previousSendLevel = 0.0f;
    // This effect's side-chain slice, or for a send the slice of its target.
    float* sideChainBuffer = nullptr;
    bool plugin = false;  // the unit is an effect plugin's (it has a muted bit)
};
