#include "render/lighting/projector_checks.h"

#include <cmath>

namespace {

// A magnitude too small to project with becomes the minimum, on the value's side of zero; +0 and
// -0 both become the positive minimum.
float AwayFromZero(float value)
{
    if (!(std::fabs(value) < ProjectorChecks::MinimumMagnitude))
        return value;
    return value < 0.0f ? -ProjectorChecks::MinimumMagnitude : ProjectorChecks::MinimumMagnitude;
}

}  // namespace

void ProjectorChecks::Correct(ProjectorSettings& settings)
{
    if (settings.orthographic != 0) {
        // Both planes may lie behind the projector; only the range must not vanish.
        const float depth = settings.farClip - settings.nearClip;
        if (std::fabs(depth) < MinimumNearClip)
            settings.farClip = depth >= 0.0f ? settings.nearClip + MinimumDepthRange : settings.nearClip - MinimumDepthRange;
    } else {
        if (settings.nearClip < MinimumNearClip)
            settings.nearClip = MinimumNearClip;
        if (settings.nearClip + MinimumDepthRange > settings.farClip)
            settings.farClip = settings.nearClip + MinimumDepthRange;
    }
    settings.fieldOfView = AwayFromZero(settings.fieldOfView);
    settings.aspectRatio = AwayFromZero(settings.aspectRatio);
    settings.orthographicSize = AwayFromZero(settings.orthographicSize);
}
