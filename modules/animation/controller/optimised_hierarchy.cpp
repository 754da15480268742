/*
 * Converts a character between a full tree of bone transforms and a reduced one whose skeleton
 * pose is held by the controller. Optimising detaches the skinned renderers from their bones,
 * flattens the tree and strips what nothing keeps. Deoptimising finds or makes a transform for
 * each skeleton node, rebuilds the parents from the rig's paths and binds the renderers again from
 * the hashes in their meshes. Both check the controller's current mode first and switch it last,
 * after the scene objects are in place.
 */
#include "modules/animation/controller/optimised_hierarchy.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/containers/core_string.h"
#include "core/hash/crc32.h"
#include "core/text/path_utilities.h"
#include "graphics/mesh/mesh.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/skeleton_root_search.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "render/renderers/skinned_mesh_renderer.h"

namespace OptimisedHierarchy {

namespace {

// A rotation whose squared length is not above this is taken as no rotation.
constexpr float DegenerateRotationLengthSquared = 1.0e-12f;

AnimationController* ControllerOf(Entity& object)
{
    return static_cast<AnimationController*>(object.QueryComponentByTypeRange(AnimationController::typeRecord));
}

// The rig's skeleton when the controller has a valid one.
const Skeleton* RigSkeleton(const AnimationController& controller)
{
    const RigAsset* rig = controller.GetHumanoidRig();
    const RigDefinition* definition = rig != nullptr ? rig->GetDefinition() : nullptr;
    return definition != nullptr && !definition->skeleton.IsNull() ? definition->skeleton.Get() : nullptr;
}

// The list is complete before it is returned, so callers may move or reparent transforms while
// going through it. The root's own renderer is included, as the collected list starts with the
// root itself.
std::vector<SkinnedMeshRenderer*> SkinnedRenderersBelow(Transform& root)
{
    DynamicArray<Transform*> transforms(LabelTempThread);
    SkeletonRootSearch::CollectDescendants(root, transforms);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (Transform* transform : transforms) {
        Entity* entity = transform->GetEntity();
        Component* component =
            entity != nullptr ? entity->QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord) : nullptr;
        if (component != nullptr)
            renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
    }
    return renderers;
}

bool IsSkeletonName(const SkeletonNames& names, const char* name)
{
    // Null entries are skipped, and a null or empty root name matches nothing.
    for (uint32_t index = 0; index < names.count; ++index)
        if (names.names[index] != nullptr && std::strcmp(names.names[index], name) == 0)
            return true;
    return names.rootName != nullptr && names.rootName[0] != '\0' && std::strcmp(names.rootName, name) == 0;
}

Vector3f ToVector(const BlobFields::Float3Slot& slot) { return Vector3f(slot.x, slot.y, slot.z); }

}  // namespace

void CollectUnmappedTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                               DynamicArray<Transform*>& out)
{
    for (uint32_t index = 0; index < transform.GetChildCount(); ++index) {
        Transform* child = transform.GetChild(index);
        const CoreString path = Transform::BuildPath(child, &root);
        // Nodes are matched by the CRC of the path from the fixed root, not by name alone. An
        // unmapped child is listed without searching below it, so its subtree stays attached: if
        // Hips is a node and Hips/Sword is not, Sword is listed and Hips/Sword/Gem is never
        // visited.
        if (FindIdInOffsetArray(skeleton.nodeIds.Get(), skeleton.NodeCount(), Crc32OfCString(path.c_str())) >= 0)
            CollectUnmappedTransforms(skeleton, root, *child, out);
        else
            out.PushBack(child);
    }
}

void FlattenHierarchy(Transform& root, const DynamicArray<Transform*>& kept)
{
    // The transforms are gathered first and moved afterwards, because reparenting during the walk
    // would change the child lists being indexed. A kept transform is neither moved nor entered,
    // so it travels with its parent: with Hips/Spine/Sword and Sword kept, Spine goes under the
    // root and Sword remains below Spine.
    DynamicArray<Transform*> moved(LabelTempThread);
    DynamicArray<Transform*> pending(LabelTempThread);
    pending.PushBack(&root);
    while (!pending.Empty()) {
        Transform* transform = pending[pending.Size() - 1];
        pending.Resize(pending.Size() - 1);
        for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
            Transform* child = transform->GetChild(index);
            if (std::find(kept.begin(), kept.end(), child) != kept.end())
                continue;
            moved.PushBack(child);
            pending.PushBack(child);
        }
    }
    for (Transform* transform : moved)
        if (transform->GetParent() != &root)
            Transform::SetParent(transform, &root, Transform::KeepWorldPose);
}

void SetNodeLocalTransform(Transform& transform, const TrsTransform& pose)
{
    const BlobFields::Float4Slot& r = pose.rotation;
    // The length is tested before normalising to avoid dividing by almost nothing; an all-zero
    // rotation becomes the identity.
    const float lengthSquared = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    const Quaternionf rotation = lengthSquared > DegenerateRotationLengthSquared
                                     ? Normalize(Quaternionf(r.x, r.y, r.z, r.w))
                                     : Quaternionf::Identity();
    // SetLocalPose reports nothing for an unchanged pose, the scale's change with the scale's
    // bits, and any other change with the position and rotation bits.
    transform.SetLocalPose(ToVector(pose.position), rotation, ToVector(pose.scale));
}

void StripHierarchy(Entity& root, const SkeletonNames* names, const char* const* exposedPaths, uint32_t count,
                    bool keepSkinnedBones)
{
    Transform* rootTransform = root.GetTransform();
    if (rootTransform == nullptr)
        return;
    DynamicArray<Transform*> transforms(LabelTempThread);
    SkeletonRootSearch::CollectDescendants(*rootTransform, transforms);
    // Maps each transform to its place in the collected list, so that a mark made through a
    // pointer finds its keep flag.
    std::unordered_map<const Transform*, uint32_t> order;
    for (uint32_t index = 0; index < transforms.Size(); ++index)
        order.emplace(transforms[index], index);
    std::vector<uint8_t> keep(transforms.Size(), 0);
    // A path that found nothing, or a bone outside this hierarchy, is not in the map and is
    // ignored.
    const auto mark = [&](const Transform* transform) {
        const auto found = order.find(transform);
        if (found != order.end())
            keep[found->second] = 1;
    };
    // A transform without an entity is kept as well, so the destroying loop is not handed a
    // missing one.
    for (uint32_t index = 0; index < transforms.Size(); ++index) {
        Entity* entity = transforms[index]->GetEntity();
        // An object that carries more than its transform holds what the character shows or does.
        if (entity == nullptr || entity->GetComponentCount() > 1 ||
            (names != nullptr && IsSkeletonName(*names, entity->GetName())))
            keep[index] = 1;
    }
    for (uint32_t index = 0; index < count; ++index)
        if (exposedPaths[index] != nullptr)
            mark(Transform::FindByPath(rootTransform, exposedPaths[index], false));
    if (keepSkinnedBones) {
        for (SkinnedMeshRenderer* renderer : SkinnedRenderersBelow(*rootTransform))
            for (const ObjectRef& bone : renderer->GetBones()) {
                NativeObject* object = bone.Dereference();
                if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord))
                    mark(static_cast<Transform*>(object));
            }
    }
    // The root always stays, and both loops below stop at index 1. Going backwards relies on
    // parents preceding their children in the list, so one pass carries a mark all the way up: in
    // root, Hips, Spine, Hand, a kept Hand marks Spine, which then marks Hips.
    keep[0] = 1;
    for (uint32_t index = transforms.Size(); index-- > 1;)
        if (keep[index] != 0)
            mark(transforms[index]->GetParent());
    // Children go before their parents, so no entry has already been destroyed along with its
    // parent when its turn comes. Nothing kept hangs below a destroyed transform, since the pass
    // above marked every ancestor.
    for (uint32_t index = transforms.Size(); index-- > 1;)
        if (keep[index] == 0)
            DestroyObjectChecked(transforms[index]->GetEntity(), false);
}

void OptimizeTransformHierarchy(Entity& object, const char* const* exposedPaths, uint32_t count)
{
    AnimationController* controller = ControllerOf(object);
    Transform* root = object.GetTransform();
    const Skeleton* skeleton = controller != nullptr ? RigSkeleton(*controller) : nullptr;
    if (skeleton == nullptr || root == nullptr || !controller->GetTransformHierarchy())
        return;
    for (SkinnedMeshRenderer* renderer : SkinnedRenderersBelow(*root)) {
        // The root bone's world pose has to be read now, while the bone is still in its place in
        // the skeleton. A renderer without a root bone stays where it is.
        if (Transform* rootBone = renderer->GetRootBone()) {
            Vector3f position;
            Quaternionf rotation;
            rootBone->GetPositionAndRotation(position, rotation);
            if (Transform* own = renderer->GetEntity()->GetTransform())
                own->SetPositionAndRotation(position, rotation);
        }
        // With its bones cleared, a renderer no longer refers to transforms that the stripping may
        // destroy.
        renderer->SetRootBone(nullptr);
        renderer->SetBones(nullptr, 0);
    }
    DynamicArray<Transform*> unmapped(LabelTempThread);
    // Objects attached to bones, such as props, are found before flattening, while paths still
    // match the skeleton. Listing them keeps them on their bones.
    CollectUnmappedTransforms(*skeleton, *root, *root, unmapped);
    FlattenHierarchy(*root, unmapped);
    controller->ResetState();
    // The exposed paths are looked up in the flattened tree, where a node that was at Hips/Hand is
    // now Hand directly under the root.
    StripHierarchy(object, nullptr, exposedPaths, count, false);
    controller->SetTransformHierarchyMode(false);
}

void DeoptimizeTransformHierarchy(Entity& object)
{
    AnimationController* controller = ControllerOf(object);
    Transform* root = object.GetTransform();
    const Skeleton* skeleton = controller != nullptr ? RigSkeleton(*controller) : nullptr;
    if (skeleton == nullptr || root == nullptr || controller->GetTransformHierarchy())
        return;
    // The rig can be dereferenced because RigSkeleton returned a skeleton from it.
    const RigAsset& rig = *controller->GetHumanoidRig();
    const RigNameTable& paths = rig.GetNameTable();
    const SkeletonPose* defaultPose = rig.GetDefinition()->defaultPose.Get();
    // Node 0 is the root, which already exists. The order matters: a parent must be in place
    // before its children look it up by path, otherwise they end up directly under the root.
    for (uint32_t node = 1; node < skeleton->NodeCount(); ++node) {
        const char* path = paths.Find(skeleton->NodeId(node));
        if (path == nullptr || path[0] == '\0')
            continue;
        const CoreString nameText = PathGetFileName(path);
        const char* name = nameText.c_str();
        Transform* transform = nullptr;
        // Only direct children are searched, since that is where flattening put the nodes. A node
        // already moved below another parent is no longer found here, so a later node of the same
        // name does not take it over.
        for (uint32_t index = 0; index < root->GetChildCount() && transform == nullptr; ++index) {
            Entity* entity = root->GetChild(index)->GetEntity();
            if (entity != nullptr && std::strcmp(entity->GetName(), name) == 0)
                transform = root->GetChild(index);
        }
        if (transform == nullptr) {
            Entity* made = Entity::CreateWithComponents(name, {"Transform"});
            transform = made != nullptr ? made->GetTransform() : nullptr;
            if (transform == nullptr)
                continue;
        }
        const CoreString directory = PathGetDirectory(path);
        Transform* parent = directory.empty() ? root : Transform::FindByPath(root, directory.c_str(), false);
        // The parent is set before the pose, as the default pose is relative to the parent. Where
        // the rig has no pose for the node, the transform keeps its world placement.
        Transform::SetParent(transform, parent != nullptr ? parent : root, Transform::KeepWorldPose);
        if (defaultPose != nullptr && node < defaultPose->Count())
            SetNodeLocalTransform(*transform, (*defaultPose)[node]);
    }
    // Renderers wait until all nodes are placed, because the bones are found by walking the
    // rebuilt paths.
    for (SkinnedMeshRenderer* renderer : SkinnedRenderersBelow(*root)) {
        const Mesh* mesh = renderer->GetCachedMesh();
        if (mesh == nullptr)
            continue;
        const auto atHash = [&](uint32_t hash) -> Transform* {
            const char* path = paths.Find(hash);
            return path != nullptr ? Transform::FindByPath(root, path, false) : nullptr;
        };
        Transform* rootBone = atHash(mesh->rootBonePathHash);
        // A renderer's own transform is not accepted as its root bone; in that case the current
        // setting is left alone.
        if (rootBone != nullptr && rootBone != renderer->GetEntity()->GetTransform())
            renderer->SetRootBone(rootBone);
        // Bone i must correspond to the mesh's hash i, so a bone that is not found leaves a zero
        // id in its place instead of shortening the list.
        std::vector<ObjectRef> bones(mesh->bonePathHashes.Size());
        for (uint32_t index = 0; index < bones.size(); ++index)
            bones[index].instanceId = NativeObject::InstanceIdOrZero(atHash(mesh->bonePathHashes[index]));
        renderer->SetBones(bones.data(), uint32_t(bones.size()));
    }
    controller->SetTransformHierarchyMode(true);
}

}  // namespace OptimisedHierarchy
