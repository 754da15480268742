#include "graphics/multisample_budget.h"

#include <algorithm>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_caps.h"

namespace {

constexpr double KilobytesPerMegabyte = 1024.0;
// Room kept for everything else the device holds, and the most one target may take (KB).
constexpr int64_t ReservedKilobytes = 16384;
constexpr int64_t MostKilobytesPerTarget = 262144;

}  // namespace

int32_t ChooseMultisampleCount(int32_t width, int32_t height, int32_t bytesPerSampleA, int32_t bytesPerPixel,
                               int32_t bytesPerSampleB, int32_t samples)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.budgetsMultisampleMemory == 0)
        return 0;
    if (const VrManager* vr = GetVrManager(); vr != nullptr && vr->RulesOutMultisampling())
        return 0;
    const int64_t video = static_cast<int64_t>(double(caps.videoMemoryMB) * KilobytesPerMegabyte);
    const int64_t half = static_cast<int64_t>(double(video) / 2.0);
    const int64_t budget = std::min({video - ReservedKilobytes, MostKilobytesPerTarget, half});
    // Widened from the 32-bit estimate: a large target with many samples overflowed it.
    const int64_t pixels = int64_t(width) * int64_t(height);
    for (;;) {
        const int64_t k = std::max(samples, 1);
        const int64_t kilobytes = pixels * (k * (int64_t(bytesPerSampleA) + bytesPerSampleB) + bytesPerPixel) / 1024;
        if (kilobytes < budget)
            break;
        samples /= 2;
        if (samples <= 1)
            break;
    }
    return samples <= 1 ? 0 : samples;
}
