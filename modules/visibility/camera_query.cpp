/*
 * Runs one camera query from argument checks to result code. It opens a scope on the work area,
 * builds the view in the scope's arena, and lets either the portal traversal or the ray caster
 * feed a shared result writer. Errors gather in the scope's result, where a non-zero code stops
 * later stages from starting. The writer is finished before the code is read, and the scope is
 * released last because the view lives in its memory.
 */
#include "modules/visibility/camera_query.h"

#include <cstdint>

#include "modules/visibility/ray_cast_traversal.h"

namespace Visibility {

namespace {

bool SplitArgumentsValid(int32_t splitIndex, int32_t splitCount, int32_t splitColumns)
{
    if (splitCount < 1 || splitCount > 16 || splitIndex < 0 || splitIndex >= splitCount)
        return false;
    // The unsigned cast also rejects negative columns, while 0 columns skips the grid check. 12
    // splits in 3 columns pass with 4 rows; 10 in 2 columns fail with 5 rows.
    if (static_cast<uint32_t>(splitColumns) > 4)
        return false;
    return splitColumns == 0 || (splitCount % splitColumns == 0 && splitCount / splitColumns <= 4);
}

}  // namespace

bool CameraMatrixUnset(const CameraDesc& camera)
{
    const float* m = camera.matrix;
    // Uniform scales and the zero matrix match as well as the identity. The last row and last
    // column are not looked at.
    return m[0] == m[5] && m[5] == m[10] && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[6] == 0.0f &&
           m[8] == 0.0f && m[9] == 0.0f;
}

int32_t RunCameraQuery(WorkArea* area, int32_t flags, const VisibilityContext& context, const CameraDesc* camera,
                       float margin, float distanceScale, const TraversalOptions* options, int32_t splitIndex,
                       int32_t splitCount, int32_t splitColumns)
{
    if (area == nullptr)
        return 6;
    QueryScope scope;
    scope.Init(area, flags);
    // Every return after scope.Init goes through here, so the scope is released on each path.
    auto finish = [&](int32_t code) {
        scope.Release();
        return code;
    };
    if (scope.view == nullptr || scope.view->block == nullptr)
        return finish(6);
    if (!SplitArgumentsValid(splitIndex, splitCount, splitColumns) || camera == nullptr)
        return finish(3);
    if (CameraMatrixUnset(*camera))
        return finish(3);

    QueryView* view = static_cast<QueryView*>(scope.arena.Alloc(sizeof(QueryView)));
    if (view == nullptr)
        return finish(2);
    view->Init(*camera, margin, splitIndex, splitCount, splitColumns);
    if (scope.HasFlag(QueryFlag::DrawFrustum))
        QueryView::DebugDrawFrustum(scope, *view);

    ResultWriter writer;
    writer.Init(scope, context, *view, true);
    if (scope.result == 0) {
        if ((flags & QueryFlag::RayCast) == 0) {
            // Minimum above maximum marks the box as empty.
            const float boundsMinimum[3] = {EmptyBoundsExtent, EmptyBoundsExtent, EmptyBoundsExtent};
            const float boundsMaximum[3] = {-EmptyBoundsExtent, -EmptyBoundsExtent, -EmptyBoundsExtent};
            PortalTraversal* traversal =
                PortalTraversal::Construct(scope, *view, distanceScale, options, EntryPoolCapacity, TileWalkerCapacity);
            if (traversal == nullptr) {
                scope.result = 2;
            } else {
                traversal->Run(writer, (flags & QueryFlag::NearPlaneMode) != 0, (flags & QueryFlag::NoDistanceTable) == 0,
                               boundsMinimum, boundsMaximum);
                PortalTraversal::Release(scope, traversal);
            }
        } else {
            RayCastTraversal* rays = RayCastTraversal::Construct(scope, *view, options);
            if (rays == nullptr) {
                scope.result = 2;
            } else {
                const int32_t code = rays->Run(writer);
                // An error already in the scope wins over the code the ray caster returns.
                scope.result = scope.result != 0 ? scope.result : code;
                RayCastTraversal::Release(scope, rays);
            }
        }
    }
    writer.Finish();
    const int32_t result = scope.result;
    if (result == 0 && scope.HasFlag(QueryFlag::DrawDepth) && scope.view->debugSink != nullptr && writer.output != nullptr)
        OcclusionBuffer::DebugDraw(*writer.output, scope);
    return finish(result);
}

}  // namespace Visibility
