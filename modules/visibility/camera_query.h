#pragma once
// The camera query: seen from one camera, which objects and cells of the bound block are
// visible, and how deep the visible scene is in the 64 x 64 depth buffer of the caller's
// output buffer. One call uses only its own work area; jobs that share a camera each run it
// with their own split index, work area and context.
//
// Result codes: 0 success, 2 work area or list exhausted or a traversal gave up, 3 invalid
// arguments, 5 outside the data or no start cell, 6 no block bound, 7 ray casting with an
// orthographic camera.

#include <cstdint>

#include "modules/visibility/camera_desc.h"
#include "modules/visibility/portal_traversal.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

// The empty query bounds run from +this to -this on every axis.
constexpr float EmptyBoundsExtent = 1.0e30f;

int32_t RunCameraQuery(WorkArea* area, int32_t flags, const VisibilityContext& context, const CameraDesc* camera,
                       float margin, float distanceScale, const TraversalOptions* options, int32_t splitIndex,
                       int32_t splitCount, int32_t splitColumns);

// True while the camera's matrix has the shape its constructor leaves (an unset camera).
bool CameraMatrixUnset(const CameraDesc& camera);

}  // namespace Visibility
