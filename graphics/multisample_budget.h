#pragma once
// How many samples a multisampled target or back buffer may have: the request is halved until
// the estimated size of the target fits a share of the video memory the capabilities report.
// The back ends ask before they create such a surface. Main or rendering thread.

#include <cstdint>

// Sample count for a w x h target whose two multisampled parts take bytesPerSampleA and
// bytesPerSampleB bytes per sample and whose resolved part takes bytesPerPixel bytes per
// pixel. 0 means "do not multisample": the capabilities do not budget memory, the VR headset
// rules it out, the request is 1 sample, or halving reached 1 without fitting. Sizes are
// estimated in 64 bits, so any target size gives a defined answer.
int32_t ChooseMultisampleCount(int32_t width, int32_t height, int32_t bytesPerSampleA, int32_t bytesPerPixel,
                               int32_t bytesPerSampleB, int32_t samples);
