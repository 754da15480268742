#pragma once
// The sample's skinned arm, shared by the sample writer and the player's test of its frame: an
// upper and a lower bone below the controller's entity and a mesh of two boxes, one following
// each bone. A generic rig built over the hierarchy lets the controller play the bones with the
// hierarchy optimised away. Its controller asset is the spin controller's
// (tools/spin_controller.h) turning the lower bone, Idle waiting for the "spin" trigger.
//
// Build tooling and tests only: the engine reads these objects, it never makes them.

#include <cstdint>
#include <vector>

#include "core/hash/crc32.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix4x4.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "tools/lit_scene.h"
#include "tools/spin_controller.h"

namespace SkinnedArm {

inline constexpr const char* EntityName = "arm";
inline constexpr const char* UpperName = "upper";
inline constexpr const char* LowerName = "lower";
inline constexpr const char* LowerPath = "upper/lower";
inline constexpr const char* SkinName = "skin";
inline constexpr const char* SpinTrigger = "spin";
inline constexpr SpinController::Parameter Parameters[] = {{SpinTrigger, ValueType::Trigger}};
// Each box runs along the bone's x for its length, Thickness across.
inline constexpr float UpperLength = 0.45f;
inline constexpr float LowerLength = 0.45f;
inline constexpr float Thickness = 0.12f;
// The lower bone turns about its y while Spin plays, from straight.
inline constexpr float SpinDegreesPerSecond = 90.0f;
inline constexpr uint32_t BoneCount = 2;

// Upper sits at the entity's origin, lower at upper's end: the bind poses bring each bone's
// box from the arm's space into the bone's.
inline Matrix4x4f BindPose(uint32_t bone)
{
    Matrix4x4f pose;
    pose.Get(0, 3) = bone == 0 ? 0.0f : -UpperLength;
    return pose;
}

inline uint32_t UpperId() { return Crc32OfCString(UpperName); }
inline uint32_t LowerId() { return Crc32OfCString(LowerPath); }

// The two boxes of positions and normals (six floats a vertex), the lower after the upper, and
// the bone of each vertex.
struct Geometry {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<BoneWeights4> weights;
};

inline Geometry MakeGeometry()
{
    const LitScene::CubeGeometry cube = LitScene::MakeCubeGeometry();
    const uint32_t cubeVertices = uint32_t(cube.vertices.size() / 6);
    Geometry arm;
    for (uint32_t bone = 0; bone < BoneCount; ++bone) {
        const float length = bone == 0 ? UpperLength : LowerLength;
        const float start = bone == 0 ? 0.0f : UpperLength;
        const float scale[3] = {length, Thickness, Thickness};
        const float offset[3] = {start + 0.5f * length, 0.0f, 0.0f};
        for (uint32_t vertex = 0; vertex < cubeVertices; ++vertex) {
            const float* source = &cube.vertices[6 * vertex];
            for (uint32_t axis = 0; axis < 3; ++axis)
                arm.vertices.push_back(source[axis] * scale[axis] + offset[axis]);
            for (uint32_t axis = 3; axis < 6; ++axis)
                arm.vertices.push_back(source[axis]);
            BoneWeights4 weights;
            weights.weight[0] = 1.0f;
            weights.boneIndex[0] = int32_t(bone);
            arm.weights.push_back(weights);
        }
        for (const auto index : cube.indices)
            arm.indices.push_back(uint16_t(index + bone * cubeVertices));
    }
    return arm;
}

}  // namespace SkinnedArm
