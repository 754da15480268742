#pragma once
// Internal to the fader unit; promises nothing to other callers.
//
// The fader's block on exactly eight interleaved channels, the layout of a 7.1 group: the
// gain, the meters and the silence detector in one pass over the frames. Each channel's
// recurrences are independent of the others', so the eight channels run side by side in one
// vector, a frame at a time, and the silence detector's per-frame maxima are gathered eight
// frames at a time. The same source is built for AVX2 where the processor has it and for the
// baseline instruction set; neither contracts a multiply and an add, so both give the same
// values. Mixing thread.

#include <cstdint>

#include "modules/audio/mixer/mixer_fader_state.h"

namespace MixerFaderLanes {

inline constexpr int32_t Channels = 8;

// The gain reached at frame f is start + step x f (step 0 for no ramp). Metering and silence
// detection run as their flags say; input and output may be the same buffer. The state's
// mean-square coefficient must be above 0.
void ProcessEightChannels(MixerFaderState& fader, const float* input, float* output, uint32_t length, float start,
                          float step, bool metering, bool silenceDetection);

}  // namespace MixerFaderLanes
