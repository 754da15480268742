// The statistics of the clips an animation controller plays.

#include <cstdint>

#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"

namespace {

// Every counter of the record.
constexpr uint32_t ClipStatistics::*Counters[] = {
    &ClipStatistics::runtimeSize,    &ClipStatistics::positionCurves, &ClipStatistics::rotationCurves,
    &ClipStatistics::eulerCurves,    &ClipStatistics::scaleCurves,    &ClipStatistics::dofCurves,
    &ClipStatistics::genericCurves,  &ClipStatistics::objectRefCurves, &ClipStatistics::totalCurves,
    &ClipStatistics::constantValues, &ClipStatistics::denseCurves,    &ClipStatistics::streamedCurves};
static_assert(sizeof(Counters) / sizeof(Counters[0]) * sizeof(uint32_t) == sizeof(ClipStatistics));

double Share(uint32_t part, uint32_t total) { return total > 0 ? 100.0 * double(part) / double(total) : 0.0; }

}  // namespace

void AnimationController::GetClipStatistics(ClipStatistics& out)
{
    out = ClipStatistics{};
    if (!IsBound())
        return;
    if (clips.Empty())
        CollectClips();
    for (const AnimationClip* clip : clips) {
        if (clip == nullptr)
            continue;
        ClipStatistics one;
        clip->GetStatistics(one);
        for (const auto counter : Counters)
            out.*counter += one.*counter;
    }
}

CoreString AnimationController::GetStatisticsText()
{
    if (!EnsureBound())
        return CoreString("No clips: the animation controller is not bound.");
    ClipStatistics sum;
    GetClipStatistics(sum);
    const uint32_t total = sum.totalCurves;
    return FormatString(
        "Clips: %u\n"
        "Curves: %u position, %u rotation, %u Euler, %u scale, %u muscle, %u generic, %u object reference\n"
        "Curve values: %u total, %u constant (%.1f%%), %u dense (%.1f%%), %u streamed (%.1f%%)",
        clips.Size(), sum.positionCurves, sum.rotationCurves, sum.eulerCurves, sum.scaleCurves, sum.dofCurves,
        sum.genericCurves, sum.objectRefCurves, total, sum.constantValues, Share(sum.constantValues, total),
        sum.denseCurves, Share(sum.denseCurves, total), sum.streamedCurves, Share(sum.streamedCurves, total));
}
