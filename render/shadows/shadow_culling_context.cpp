// ShadowCullingContext: filled from the camera once per camera render.

#include "render/shadows/shadow_culling_context.h"

#include <algorithm>

#include "math/aabb.h"
#include "math/plane_culling.h"
#include "math/rect.h"
#include "math/sphere.h"
#include "math/sphere_intersection.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_sphere.h"

// Copies what a camera's shadow work needs into one context, so later code reads plain fields
// instead of asking the camera. Prepare goes from pose and clip distances to a clip matrix whose
// frustum starts at the camera position, then to the frustum planes and the stable-fit sphere; the
// order matters, since later steps read fields the earlier ones wrote. CopyFrom clones a prepared
// context, and IsWithinShadowDistance tests a box against the sphere or the far plane stored in
// it.
void ShadowCullingContext::Prepare(Camera& camera, Shader* replacementShaderValue, int32_t replacementTagValue,
                                   const CullingParameters* parameters, ShadowCullingContext& context)
{
    Rectf pixelRect;
    camera.GetPixelRect(pixelRect);
    const float distance = GetCameraShadowDistance(camera);

    context.cameraToWorld = camera.GetCameraToWorldMatrix();
    // Elements 8 to 10 are the third column, the camera's local z axis in world space. It points
    // backwards, so the forward vector is its negation.
    const Vector3f back(context.cameraToWorld.data[8], context.cameraToWorld.data[9], context.cameraToWorld.data[10]);
    context.cameraForward = -NormalizeOr(back, FallbackAxis);
    context.cameraPosition = camera.GetPosition();
    context.cullingMatrix = camera.GetCullingMatrix();
    context.cullingMask = camera.GetCullingMask();
    context.twoEyes = parameters != nullptr ? parameters->cullForTwoEyes : 0;
    context.orthographic = camera.GetOrthographic() ? 1 : 0;
    context.orthographicSize = camera.GetOrthographicSize();

    // The cast drops the fraction: a height of 719.6 gives 719 here, while pixelHeight below keeps
    // 719.6.
    context.wholePixelHeight = float(int32_t(pixelRect.height));
    context.shadowDistance = distance;
    context.projectionNear = camera.GetEffectiveNearClip();
    context.projectionFar = camera.GetEffectiveFarClip();
    context.nearClip = camera.GetNearClipPlane();
    context.farClip = camera.GetFarClipPlane();
    context.fieldOfView = camera.GetFieldOfView();
    context.aspect = camera.GetAspect();
    // With a shadow distance of 50 and a projection far of 200 this is 0.25: a far corner scaled
    // from the eye by it lands at depth 50.
    context.shadowDistanceOverProjectionFar = distance / context.projectionFar;
    context.pixelWidth = pixelRect.width;
    context.pixelHeight = pixelRect.height;

    context.cameraWorldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::InvertFull(context.cameraWorldToClip, context.shadowClipToWorld);
    // The test reads the inverse, so the inversion has to come first. The else branch replaces
    // both matrices, which keeps shadowWorldToClip and shadowClipToWorld inverses of each other.
    if (IsFrustumFromEyePosition(context.shadowClipToWorld, context.cameraPosition,
                                 context.projectionFar / context.projectionNear)) {
        context.shadowWorldToClip = context.cameraWorldToClip;
    } else {
        Matrix4x4f projection;
        camera.CalculateProjectionMatrix(context.nearClip, context.farClip, context.fieldOfView, context.aspect,
                                         projection);
        Matrix4x4f::Multiply(projection, camera.GetWorldToCameraMatrix(), context.shadowWorldToClip);
        Matrix4x4f::InvertFull(context.shadowWorldToClip, context.shadowClipToWorld);
    }
    // Per-eye matrices come with the stereo camera; until then both eyes see the camera's view.
    if (context.twoEyes != 0) {
        context.eyeWorldToClip[0] = context.cameraWorldToClip;
        context.eyeWorldToClip[1] = context.cameraWorldToClip;
    }

    camera.CalculateProjectionMatrix(context.projectionNear, context.projectionFar, context.fieldOfView,
                                     context.aspect, context.shadowProjection);

    camera.CalculateFrustumPlanes(context.planesAtShadowDistance, context.shadowWorldToClip, distance,
                                  context.farPlaneBase, true);
    std::copy(context.planesAtShadowDistance, context.planesAtShadowDistance + 6, context.planesAtFarClip);
    // The two plane sets differ only in the far plane's distance term. farPlaneBase is that term
    // at depth zero, so adding farClip moves the plane out from the shadow distance to the far
    // clip.
    context.planesAtFarClip[FrustumPlane::Far].distance = context.farPlaneBase + context.farClip;

    // Centre and radius get defined values before the call; IsWithinShadowDistance looks at them
    // only when stableFit is 1.
    context.shadowSphereCentre = FallbackAxis;
    context.shadowSphereRadius = ShadowConstants::DefaultSphereRadius;
    context.stableFit = ComputeShadowSphere(camera, context.shadowSphereCentre, context.shadowSphereRadius) ? 1 : 0;
    context.shadowSphereRadiusSquared = context.shadowSphereRadius * context.shadowSphereRadius;

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, context.layerCullDistances);
    context.sphericalLayerCulling = camera.GetSphericalLayerCulling() ? 1 : 0;
    context.replacementShader = replacementShaderValue;
    context.replacementTag = replacementTagValue;
    // Only the pointer is kept, so the parameters must live as long as anything reads them through
    // this context.
    context.cullingParameters = parameters;
}

void ShadowCullingContext::CopyFrom(const ShadowCullingContext& source)
{
    // The assignment below overwrites every field, so the destination's own pointer is saved first
    // and put back after it.
    const CullingParameters* kept = cullingParameters;
    *this = source;
    cullingParameters = kept;
}

bool IsWithinShadowDistance(const ShadowCullingContext& context, const AABB& box)
{
    if (context.stableFit != 0) {
        // A cheap accept without a square root: with radius 10, a box centre 6 away gives 36 <
        // 100. A centre outside the sphere proves nothing, as the box may still reach in, so the
        // full test follows.
        if (SqrMagnitude(box.center - context.shadowSphereCentre) < context.shadowSphereRadiusSquared)
            return true;
        return IntersectSphereAABB(box, Sphere(context.shadowSphereCentre, context.shadowSphereRadius));
    }
    // Tests one plane only, so a box beside or behind the frustum still counts as within the
    // shadow distance.
    return IntersectAABBPlanes(box, &context.planesAtShadowDistance[FrustumPlane::Far], 1);
}
