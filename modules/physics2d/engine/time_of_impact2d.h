#pragma once
// Time of impact of two moving convex pieces: conservative advancement with a separating-axis
// root finder. The target distance lies a little inside the sum of the radii, so contacts
// exist at the reported time. Bounded: at most 20 advancement steps, 8 push-back passes each
// and 50 root steps per pass.

#include <cstdint>

#include "modules/physics2d/engine/distance2d.h"

enum class ImpactState2D : int32_t {
    Unknown = 0,
    Failed = 1,
    Overlapped = 2,
    Touching = 3,
    Separated = 4,
};

struct TimeOfImpactQuery2D {
    ConvexProxy2D proxyA;
    ConvexProxy2D proxyB;
    Sweep2D sweepA;
    Sweep2D sweepB;
    float tMax = 1.0f;  // fraction of the step
};

struct TimeOfImpactResult2D {
    ImpactState2D state = ImpactState2D::Unknown;
    float t = 0.0f;
};

void ComputeTimeOfImpact2D(TimeOfImpactResult2D& result, const TimeOfImpactQuery2D& query);
