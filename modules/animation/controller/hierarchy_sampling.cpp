/*
 * Poses an entity's hierarchy from a clip at one time, and maps bone ids to skeleton nodes.
 * Sampling is offered to the entity's AnimationController first; if there is none or it declines,
 * each curve's target is found by path under the entity's transform and written directly.
 * Transform writes on that route are deferred and announced together at the end, so
 * SampleGenerically must be followed by SendDeferredChanges. The id lookup is separate and reads
 * the rig definition alone.
 */
#include "modules/animation/controller/hierarchy_sampling.h"

#include <cmath>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "math/quaternion.h"
#include "math/rotation_order.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/legacy/animation_state.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// A sampled rotation shorter than this is taken as the identity.
constexpr float DegenerateRotationLength = 1e-5f;
// Pi divided by 180.
constexpr float DegreesToRadians = 0.017453292519943295f;
// The rotation order of an Euler curve whose stored order is out of range.
constexpr RotationOrder DefaultEulerOrder = RotationOrder::ZXY;

Quaternionf NormalisedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    // Written as a negated comparison so that a NaN length, for which each comparison is false,
    // also gives the identity instead of spreading through the division.
    if (!(length >= DegenerateRotationLength))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Checks the range before the cast, so a stored -1 or a value equal to RotationOrderCount gives
// ZXY.
RotationOrder EulerOrderOf(int32_t stored)
{
    return stored >= 0 && stored < RotationOrderCount ? RotationOrder(stored) : DefaultEulerOrder;
}

Transform* TargetOf(Transform& root, const CoreString& path)
{
    // An empty path means the root itself; other paths are searched from the root, and a null
    // result makes the callers skip the curve.
    return path.empty() ? &root : Transform::FindByPath(&root, path.c_str(), false);
}

// Every curve of a group that can be sampled and has a target: visit(target, record).
template <class Records, class Visit>
void ForEachTarget(Records& records, Transform& root, Visit&& visit)
{
    for (auto& record : records)
        if (record.curve.IsValid())
            if (Transform* target = TargetOf(root, record.path))
                visit(*target, record);
}

// Applies the curve groups in a fixed order. Euler curves come after quaternion curves, so a
// transform that has both ends up with the Euler rotation.
void SampleGenerically(Transform& root, AnimationClip& clip, float t)
{
    ForEachTarget(clip.rotationCurves, root, [&](Transform& target, QuaternionCurveRecord& record) {
        target.SetLocalRotationDeferred(NormalisedOrIdentity(record.curve.EvaluateClamp(t)));
    });
    ForEachTarget(clip.eulerCurves, root, [&](Transform& target, Vector3CurveRecord& record) {
        Quaternionf rotation;
        // The curve holds degrees and the conversion takes radians, so a sampled 90 goes in as
        // about 1.571.
        Quaternionf::FromEulerOrdered(record.curve.EvaluateClamp(t) * DegreesToRadians,
                                      EulerOrderOf(record.curve.auxMode), rotation);
        target.SetLocalRotationDeferred(NormalisedOrIdentity(rotation));
    });
    ForEachTarget(clip.positionCurves, root, [&](Transform& target, Vector3CurveRecord& record) {
        target.SetLocalPositionDeferred(record.curve.EvaluateClamp(t));
    });
    ForEachTarget(clip.scaleCurves, root, [&](Transform& target, Vector3CurveRecord& record) {
        target.SetLocalScaleDeferred(record.curve.EvaluateClamp(t));
    });
    BindingCache* cache = BindingCache::Get();
    for (FloatCurveRecord& record : clip.floatCurves) {
        // Without a binding cache the float curves are skipped, while the transform curves above
        // have already been applied.
        Transform* target = record.curve.IsValid() && cache != nullptr ? TargetOf(root, record.path) : nullptr;
        if (target == nullptr)
            continue;
        // The binding is made anew for each curve at each sample, from path, class, script and
        // attribute. A property that cannot be bound skips just its own curve.
        CurveBindingRecord binding;
        cache->MakeBinding(record.path.c_str(), record.classId, record.script.instanceId, record.attribute.c_str(),
                           false, binding);
        BoundProperty property;
        if (cache->BindFloatCurve(binding, *target, property) == BindingValueTypeRefused)
            continue;
        // The target is notified only when SetFloat returns true.
        if (BoundProperties::SetFloat(property, record.curve.Evaluate(t)))
            BoundProperties::NotifyAnimatedTarget(property.target);
    }
}

}  // namespace

namespace HierarchySampling {

void SampleClipOnHierarchy(Entity& entity, AnimationClip& clip, float time, int32_t wrapMode)
{
    // Wrapped once here, so the controller and the generic route sample the same clip time.
    const float t = WrapStateTime(time, clip.GetRange(), wrapMode);
    auto* controller =
        static_cast<AnimationController*>(entity.QueryComponentByTypeRange(AnimationController::typeRecord));
    if (controller != nullptr && controller->SampleClip(clip, t))
        return;
    Transform* root = entity.GetTransform();
    if (root == nullptr)
        return;
    SampleGenerically(*root, clip, t);
    // Sent after all curves are applied, so listeners do not see a half-posed hierarchy.
    Transform::SendDeferredChanges(root);
}

// Works only for a controller without a transform hierarchy whose rig has a skeleton; other cases
// return false without a report. The caller must provide room for count indices.
bool ResolveSkeletonNodeIds(AnimationController& controller, const uint32_t* ids, uint32_t count, uint16_t* indices)
{
    const RigAsset* rig = controller.GetHumanoidRig();
    const RigDefinition* definition = rig != nullptr ? rig->GetDefinition() : nullptr;
    if (controller.GetTransformHierarchy() || definition == nullptr || definition->skeleton.IsNull())
        return false;
    const Skeleton& skeleton = *definition->skeleton;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t node = FindIdInOffsetArray(skeleton.nodeIds.Get(), skeleton.NodeCount(), ids[i]);
        if (node < 0) {
            ReportAt(FormatString("The skeleton of the rig '%s' has no node of the id %u.", rig->GetName(), ids[i])
                         .c_str(),
                     ReportMode::Error, rig->GetInstanceId());
            // Stops at the first unknown id. Entries before it are already written, so if the
            // second of three ids is missing, indices[0] is set and the other two are untouched;
            // the result is usable only on true.
            return false;
        }
        indices[i] = uint16_t(node);
    }
    return true;
}

}  // namespace HierarchySampling
