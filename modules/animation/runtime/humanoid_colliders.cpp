#include <cmath>

#include "modules/animation/runtime/rig_definition.h"

// The collider of each body bone: its kind and mode codes, its four parameters (limit angles
// in degrees, kept at the created 0 where a group has none), and the sizes of the scale's y
// and z lanes as factors of the hip width W1 (upper legs), the shoulder width W2 (upper arms)
// or the bone's axes length. Scale x is the length and position x its half for every bone.

namespace {

enum class SizeFrom : uint8_t { HipWidth, ShoulderWidth, Length, Nothing };

struct ColliderRow {
    uint32_t kind;
    uint32_t modes[3];
    bool setsParameters;
    float parameters[4];
    SizeFrom from;
    float sizeY;
    float sizeZ;
};

constexpr ColliderRow Rows[HumanTables::BodyBoneCount] = {
    {1, {0, 0, 0}, false, {}, SizeFrom::HipWidth, 1.0f, 0.7f},                            // Hips
    {4, {2, 2, 2}, true, {-90.0f, 30.0f, 45.0f, 20.0f}, SizeFrom::Length, 0.25f, 0.25f},  // upper legs
    {4, {2, 2, 2}, true, {-90.0f, 30.0f, 45.0f, 20.0f}, SizeFrom::Length, 0.25f, 0.25f},
    {4, {2, 1, 2}, true, {0.0f, 130.0f, 0.0f, 5.0f}, SizeFrom::Length, 0.2f, 0.2f},  // lower legs
    {4, {2, 1, 2}, true, {0.0f, 130.0f, 0.0f, 5.0f}, SizeFrom::Length, 0.2f, 0.2f},
    {1, {2, 2, 2}, true, {-30.0f, 30.0f, 20.0f, 10.0f}, SizeFrom::ShoulderWidth, 0.25f, 0.5f},  // feet
    {1, {2, 2, 2}, true, {-30.0f, 30.0f, 20.0f, 10.0f}, SizeFrom::ShoulderWidth, 0.25f, 0.5f},
    {2, {2, 2, 2}, true, {-30.0f, 20.0f, 20.0f, 20.0f}, SizeFrom::HipWidth, 0.9f, 0.9f},       // Spine
    {1, {2, 2, 2}, true, {-25.0f, 15.0f, 15.0f, 15.0f}, SizeFrom::ShoulderWidth, 0.8f, 0.5f},  // Chest
    {2, {2, 2, 2}, true, {-40.0f, 40.0f, 30.0f, 30.0f}, SizeFrom::Length, 0.5f, 0.5f},         // Neck
    {2, {2, 2, 2}, true, {-40.0f, 40.0f, 30.0f, 30.0f}, SizeFrom::ShoulderWidth, 0.5f, 0.5f},  // Head
    {0, {0, 0, 0}, false, {}, SizeFrom::ShoulderWidth, 0.2f, 0.2f},                            // shoulders
    {0, {0, 0, 0}, false, {}, SizeFrom::ShoulderWidth, 0.2f, 0.2f},
    {4, {2, 2, 2}, true, {-70.0f, 90.0f, 45.0f, 60.0f}, SizeFrom::Length, 0.25f, 0.25f},  // upper arms
    {4, {2, 2, 2}, true, {-70.0f, 90.0f, 45.0f, 60.0f}, SizeFrom::Length, 0.25f, 0.25f},
    {4, {2, 1, 2}, true, {-90.0f, 0.0f, 5.0f, 5.0f}, SizeFrom::Length, 0.2f, 0.2f},  // lower arms
    {4, {2, 1, 2}, true, {0.0f, 90.0f, 5.0f, 5.0f}, SizeFrom::Length, 0.2f, 0.2f},
    {1, {2, 2, 2}, true, {-60.0f, 60.0f, 30.0f, 20.0f}, SizeFrom::Length, 0.5f, 0.2f},  // hands
    {1, {2, 2, 2}, true, {-60.0f, 60.0f, 30.0f, 20.0f}, SizeFrom::Length, 0.5f, 0.2f},
    {0, {0, 0, 0}, false, {}, SizeFrom::ShoulderWidth, 0.2f, 0.3f},  // toes
    {0, {0, 0, 0}, false, {}, SizeFrom::ShoulderWidth, 0.2f, 0.3f},
    {0, {0, 0, 0}, false, {}, SizeFrom::Nothing, 0.0f, 0.0f},  // eyes, jaw
    {0, {0, 0, 0}, false, {}, SizeFrom::Nothing, 0.0f, 0.0f},
    {0, {0, 0, 0}, false, {}, SizeFrom::Nothing, 0.0f, 0.0f},
};

float Distance(const HumanoidDescription& description, const SkeletonPose& pose, int32_t a, int32_t b)
{
    const int32_t na = description.boneIndex[a], nb = description.boneIndex[b];
    if (na < 0 || nb < 0)
        return 0.0f;
    const BlobFields::Float3Slot& p = pose[uint32_t(na)].position;
    const BlobFields::Float3Slot& q = pose[uint32_t(nb)].position;
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

}  // namespace

void HumanoidDescription::BuildColliders(HumanoidDescription& description, const SkeletonPose& globalPose)
{
    using namespace HumanTables;
    const float hipWidth = Distance(description, globalPose, LeftUpperLeg, RightUpperLeg);
    const float shoulderWidth = Distance(description, globalPose, LeftUpperArm, RightUpperArm);
    uint32_t next = 0;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        description.colliderIndex[bone] = -1;
        if (description.boneIndex[bone] < 0 || next >= description.colliders.Size())
            continue;
        description.colliderIndex[bone] = int32_t(next);
        HumanCollider& collider = description.colliders[next++];
        const float length = BoneAxes(description, bone).length;
        collider.transform.scale.x = length;
        collider.transform.position.x = 0.5f * length;
        const ColliderRow& row = Rows[bone];
        collider.type = row.kind;
        collider.settingA = row.modes[0];
        collider.settingB = row.modes[1];
        collider.settingC = row.modes[2];
        if (row.setsParameters) {
            collider.valueA = row.parameters[0];
            collider.valueB = row.parameters[1];
            collider.valueC = row.parameters[2];
            collider.valueD = row.parameters[3];
        }
        const float sizes[] = {hipWidth, shoulderWidth, length, 0.0f};
        if (row.from != SizeFrom::Nothing) {
            const float size = sizes[uint32_t(row.from)];
            collider.transform.scale.y = row.sizeY * size;
            collider.transform.scale.z = row.sizeZ * size;
        }
    }
}
