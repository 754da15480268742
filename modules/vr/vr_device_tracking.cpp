// The VR device's side of tracking: node poses for a node type, the cameras whose transforms
// the headset drives, and the saved poses put back.

#include "modules/vr/vr_device.h"
#include "modules/vr/vr_tracking.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "runtime/frame_flags.h"

namespace {

// A camera without a transform gives id 0, which the callers pass on to the tracking as it is.
int32_t TransformIdOf(const Camera& camera)
{
    const Transform* transform = GetTransformOfObject(&camera);
    return transform != nullptr ? transform->GetInstanceId() : 0;
}

}  // namespace

// An inactive device or one without tracking answers with the zero position, and GetNodeRotation
// with the identity, so callers get a usable pose but no sign that it is a default.
Vector3f VRDevice::GetNodePosition(int32_t nodeType) const
{
    if (!IsActive() || tracking == nullptr)
        return Vector3f();
    return tracking->GetNodePosition(VRTracking::NodeName(nodeType), 0);
}

Quaternionf VRDevice::GetNodeRotation(int32_t nodeType) const
{
    if (!IsActive() || tracking == nullptr)
        return Quaternionf::Identity();
    return tracking->GetNodeRotation(VRTracking::NodeName(nodeType), 0);
}

// The camera is tracked under its transform's id, and OnCameraDisabled must arrive at the same id
// to undo it.
void VRDevice::OnCameraEnabled(Camera& camera)
{
    if (tracking != nullptr)
        tracking->TrackTransform(TransformIdOf(camera));
}

void VRDevice::OnCameraDisabled(Camera& camera)
{
    if (tracking != nullptr)
        tracking->UntrackTransform(TransformIdOf(camera));
}

void VRDevice::RestoreTrackedTransforms()
{
    if (tracking != nullptr)
        tracking->RestoreTransforms();
}

void VRDevice::UpdateTrackedCameras()
{
    if (tracking == nullptr)
        return;
    // The nodes are refreshed before the frame-active test, so GetNodePosition and GetNodeRotation
    // have updated poses to read even when no camera is moved.
    tracking->UpdateNodes();
    const CameraRegistry* registry = GetCameraRegistry();
    const InstanceIdMap* objects = InstanceIdMap::Get();
    if (!GetFrameActiveFlag() || registry == nullptr || objects == nullptr)
        return;
    for (const int32_t cameraId : registry->GetOnscreenCameras()) {
        // The registry gives ids, and one whose camera no longer exists resolves to null and is
        // skipped.
        auto* camera = static_cast<Camera*>(objects->Find(cameraId));
        if (camera == nullptr || camera->GetTargetEye() == 0 || !camera->IsStereoEnabled())
            continue;
        Transform* transform = GetTransformOfObject(camera);
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        // The pose overwrites the local position and rotation, so the headset moves the camera
        // relative to its parent. Moving the parent is how a script can carry the viewer through
        // the scene.
        tracking->CentreEyePoseOf(transform->GetInstanceId(), position, rotation);
        transform->SetLocalPosition(position);
        transform->SetLocalRotation(rotation);
    }
}
