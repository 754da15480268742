/*
 * Holds the humanoid numbering as compile-time tables and answers index questions from them. Only
 * the forward maps, from bone and axis to DoF, are written by hand; the reverse maps and the
 * default joint axes are computed from them during compilation, so a change to a forward map
 * carries through to both. The numeric lookups that check their arguments answer -1, false or 0
 * outside the range, while the name, axes and offset accessors index directly and rely on the
 * caller. There is no mutable state, so any thread may call at any time.
 */
#include "modules/animation/runtime/human_tables.h"

#include <array>

namespace HumanTables {
namespace {

// Marks an axis without a DoF, and is also the answer for arguments out of range, so callers
// cannot tell the two apart.
constexpr int32_t N = -1;

// Bone by bone: the DoF of axes x, y and z.
constexpr int32_t BodyDofMap[BodyBoneCount][3] = {
    {N, N, N},     // Hips
    {20, 18, 19},  // LeftUpperLeg: twist x, front-back y, in-out z
    {28, 26, 27},  // RightUpperLeg
    {22, N, 21},   // LeftLowerLeg: twist x, stretch z
    {30, N, 29},   // RightLowerLeg
    {24, 23, N},   // LeftFoot: twist x, up-down y
    {32, 31, N},   // RightFoot
    {0, 1, 2},     // Spine
    {3, 4, 5},     // Chest
    {6, 7, 8},     // Neck
    {9, 10, 11},   // Head
    {N, 34, 35},   // LeftShoulder: front-back y, down-up z
    {N, 43, 44},   // RightShoulder
    {38, 36, 37},  // LeftUpperArm: twist x, front-back y, down-up z
    {47, 45, 46},  // RightUpperArm
    {40, N, 39},   // LeftLowerArm: twist x, stretch z
    {49, N, 48},   // RightLowerArm
    {N, 41, 42},   // LeftHand: down-up y, in-out z
    {N, 50, 51},   // RightHand
    {N, N, 25},    // LeftToes: up-down z
    {N, N, 33},    // RightToes
    {N, 12, 13},   // LeftEye: down-up y, in-out z
    {N, 14, 15},   // RightEye
    {N, 16, 17},   // Jaw: close y, left-right z
};

// Turns BodyDofMap around: row LeftUpperLeg (bone 1) has 20 on x, so owners[20] becomes 1. Each
// DoF must stand in the map once; if two bones named the same one, the later bone would win.
constexpr std::array<int32_t, BodyDofCount> InvertBodyDofMap()
{
    std::array<int32_t, BodyDofCount> owners{};
    // Starts from -1 and not from the array's zeros, because 0 is a real bone, Hips, and a DoF
    // left out of the map would seem to belong to it.
    for (int32_t& owner : owners)
        owner = N;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
            if (BodyDofMap[bone][axis] != N)
                owners[size_t(BodyDofMap[bone][axis])] = bone;
    return owners;
}
constexpr std::array<int32_t, BodyDofCount> DofToBone = InvertBodyDofMap();

// Runs parallel to TranslationDofParents: entry k of both describes the same DoF. The order also
// fixes the translation curve names, three slots per entry from 134.
constexpr int32_t TranslationDofBones[TranslationDofCount] = {LeftUpperLeg, RightUpperLeg, Spine,        Chest,
                                                              Neck,         LeftShoulder,  RightShoulder};
// The chain is fixed, for example Neck from Chest, although Chest itself is an optional bone.
constexpr int32_t TranslationDofParents[TranslationDofCount] = {Hips, Hips, Hips, Spine, Chest, Chest, Chest};

// Phalanx by phalanx: the finger DoF of axes x, y and z (0 the first stretch, 1 the spread,
// 2 and 3 the second and third stretch).
constexpr int32_t FingerDofMap[PhalanxCount][3] = {{N, 1, 0}, {N, N, 2}, {N, N, 3}};

// Expands the one-finger map to the five fingers of a hand. Finger 1, phalanx 0 has 1 on axis y,
// so hand DoF 1 * 4 + 1 = 5 belongs to finger bone 1 * 3 + 0 = 3. Both hands share the result.
constexpr std::array<int32_t, HandDofCount> InvertFingerDofMap()
{
    std::array<int32_t, HandDofCount> owners{};
    for (int32_t& owner : owners)
        owner = N;
    for (int32_t finger = 0; finger < FingerCount; ++finger)
        for (int32_t phalanx = 0; phalanx < PhalanxCount; ++phalanx)
            for (int32_t axis = 0; axis < 3; ++axis)
                if (FingerDofMap[phalanx][axis] != N)
                    owners[size_t(finger * FingerDofCount + FingerDofMap[phalanx][axis])] = finger * 3 + phalanx;
    return owners;
}
constexpr std::array<int32_t, HandDofCount> FingerDofToBone = InvertFingerDofMap();

// Indexed by body bone. The false entries are Chest, Neck, both shoulders, the toes, the eyes and
// the jaw.
constexpr bool Required[BodyBoneCount] = {
    true, true, true, true, true, true, true, true, false, false, true, false,
    false, true, true, true, true, true, true, false, false, false, false, false,
};

// Relative masses; they add up to 1.
constexpr float Masses[BodyBoneCount] = {
    0.151f, 0.10f,  0.10f,  0.05f,  0.05f,  0.01f,   0.01f,   0.17f,
    0.17f,  0.02f,  0.05f,  0.01f,  0.01f,  0.025f,  0.025f,  0.015f,
    0.015f, 0.005f, 0.005f, 0.002f, 0.002f, 0.0005f, 0.0005f, 0.004f,
};

// In BodyBone order. The names of the feet, the hands and the translation DoF bones also begin
// curve names, so changing one of those changes the hashes by which its curves are found.
constexpr const char* BodyBoneNames[BodyBoneCount] = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg",  "RightLowerLeg", "LeftFoot",
    "RightFoot",    "Spine",         "Chest",         "Neck",          "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",
    "RightHand",    "LeftToes",      "RightToes",     "LeftEye",       "RightEye",      "Jaw",
};

// Indexed by body DoF. Each text is a whole curve name, at slot 42 + DoF: DoF 20 is the x twist of
// LeftUpperLeg and slot 62.
constexpr const char* BodyDofNames[BodyDofCount] = {
    "Spine Front-Back",          "Spine Left-Right",          "Spine Twist Left-Right",
    "Chest Front-Back",          "Chest Left-Right",          "Chest Twist Left-Right",
    "Neck Nod Down-Up",          "Neck Tilt Left-Right",      "Neck Turn Left-Right",
    "Head Nod Down-Up",          "Head Tilt Left-Right",      "Head Turn Left-Right",
    "Left Eye Down-Up",          "Left Eye In-Out",           "Right Eye Down-Up",
    "Right Eye In-Out",          "Jaw Close",                 "Jaw Left-Right",
    "Left Upper Leg Front-Back", "Left Upper Leg In-Out",     "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",    "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out",    "Left Toes Up-Down",         "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out", "Right Foot Up-Down",     "Right Foot Twist In-Out",
    "Right Toes Up-Down",        "Left Shoulder Front-Back",  "Left Shoulder Down-Up",
    "Left Arm Front-Back",       "Left Arm Down-Up",          "Left Arm Twist In-Out",
    "Left Forearm Stretch",      "Left Forearm Twist In-Out", "Left Hand Down-Up",
    "Left Hand In-Out",          "Right Shoulder Front-Back", "Right Shoulder Down-Up",
    "Right Arm Front-Back",      "Right Arm Down-Up",         "Right Arm Twist In-Out",
    "Right Forearm Stretch",     "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out",
};

constexpr const char* FingerNames[FingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
constexpr const char* PhalanxNames[PhalanxCount] = {"Proximal", "Intermediate", "Distal"};
// The order is that of the values in FingerDofMap: the spread is number 1, between the first and
// the second stretch, and both it and the first stretch belong to the proximal phalanx.
constexpr const char* FingerDofNames[FingerDofCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// A bone's default axes: identity template rotation, limits of +-40 degrees on each axis that
// carries a DoF (none elsewhere), no fixed axis. The frame is built around the forward axis z,
// which no bone of the reference posture points along except the toes, built around x.
constexpr DefaultBoneAxes AxesFor(const int32_t (&dofs)[3], const BlobFields::Float3Slot& mainAxis)
{
    DefaultBoneAxes axes{};
    axes.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    axes.axis = mainAxis;
    // LeftLowerLeg has the DoF {22, N, 21}, so x and z get -40 to 40 degrees while y stays at 0 to
    // 0. The fourth component is no axis and stays 0.
    axes.limitMin = {dofs[0] != N ? -40.0f : 0.0f, dofs[1] != N ? -40.0f : 0.0f, dofs[2] != N ? -40.0f : 0.0f, 0.0f};
    axes.limitMax = {dofs[0] != N ? 40.0f : 0.0f, dofs[1] != N ? 40.0f : 0.0f, dofs[2] != N ? 40.0f : 0.0f, 0.0f};
    axes.sign = {1.0f, 1.0f, 1.0f, 0.0f};
    axes.type = 1;
    axes.axisCode = 0;
    return axes;
}

constexpr BlobFields::Float3Slot ForwardAxis{0.0f, 0.0f, 1.0f, 0.0f};
constexpr BlobFields::Float3Slot SideAxis{1.0f, 0.0f, 0.0f, 0.0f};

constexpr std::array<DefaultBoneAxes, BodyBoneCount> MakeBodyAxes()
{
    std::array<DefaultBoneAxes, BodyBoneCount> records{};
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        // The toes are the exception named above: their frame is built around x.
        const bool toes = bone == LeftToes || bone == RightToes;
        records[size_t(bone)] = AxesFor(BodyDofMap[bone], toes ? SideAxis : ForwardAxis);
    }
    return records;
}
constexpr std::array<DefaultBoneAxes, FingerBoneCount> MakeFingerAxes()
{
    std::array<DefaultBoneAxes, FingerBoneCount> records{};
    // The remainder picks the phalanx, so each finger gets the same three records: bone 4 is
    // phalanx 1, whose only DoF is on z.
    for (int32_t bone = 0; bone < FingerBoneCount; ++bone)
        records[size_t(bone)] = AxesFor(FingerDofMap[bone % PhalanxCount], ForwardAxis);
    return records;
}
constexpr std::array<DefaultBoneAxes, BodyBoneCount> BodyAxes = MakeBodyAxes();
constexpr std::array<DefaultBoneAxes, FingerBoneCount> FingerAxes = MakeFingerAxes();

// Feet, then hands: the bone each goal's rotation drives, then its limb from root to end.
constexpr int32_t GoalBones[GoalCount][GoalColumnCount] = {
    {LeftFoot, LeftUpperLeg, LeftLowerLeg, LeftFoot},
    {RightFoot, RightUpperLeg, RightLowerLeg, RightFoot},
    {LeftHand, LeftUpperArm, LeftLowerArm, LeftHand},
    {RightHand, RightUpperArm, RightLowerArm, RightHand},
};
// The feet share one offset.
constexpr float HalfRoot = 0.70710678f;
// Unit quaternions in the order x, y, z, w. The hands are quarter turns about y in opposite
// directions, +90 degrees for the left and -90 for the right, as HalfRoot is both the sine and the
// cosine of 45 degrees.
constexpr BlobFields::Float4Slot GoalOffsets[GoalCount] = {
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f, 0.5f},
    {0.0f, HalfRoot, 0.0f, HalfRoot},
    {0.0f, -HalfRoot, 0.0f, HalfRoot},
};

// The lookups test this before they index; a negative value fails the first half, so -1 from one
// lookup can be handed to another checked one.
bool InRange(int32_t value, int32_t count) { return value >= 0 && value < count; }

}  // namespace

int32_t BodyDofIndex(int32_t bone, int32_t axis)
{
    return InRange(bone, BodyBoneCount) && InRange(axis, 3) ? BodyDofMap[bone][axis] : N;
}

// Reverse of BodyDofIndex: BodyDofIndex(1, 0) is 20 and BoneIndexFor52(20) is 1.
int32_t BoneIndexFor52(int32_t dof) { return InRange(dof, BodyDofCount) ? DofToBone[size_t(dof)] : N; }

int32_t TranslationDofBone(int32_t k) { return InRange(k, TranslationDofCount) ? TranslationDofBones[k] : N; }

int32_t TranslationDofParent(int32_t k) { return InRange(k, TranslationDofCount) ? TranslationDofParents[k] : N; }

// The map holds one finger only, so the bone is split into phalanx (remainder) and finger
// (quotient). Bone 7 is phalanx 1 of finger 2; its z axis holds 2, which gives hand DoF 2 + 4 * 2
// = 10, and FingerDofBone(10) leads back to 7.
int32_t FingerDofIndex(int32_t fingerBone, int32_t axis)
{
    if (!InRange(fingerBone, FingerBoneCount) || !InRange(axis, 3))
        return N;
    const int32_t element = FingerDofMap[fingerBone % PhalanxCount][axis];
    // The -1 must be caught before the finger's offset is added: for finger 2 it would become -1 +
    // 8 = 7, a valid DoF of another finger.
    return element == N ? N : element + FingerDofCount * (fingerBone / PhalanxCount);
}

int32_t FingerDofBone(int32_t dof) { return InRange(dof, HandDofCount) ? FingerDofToBone[size_t(dof)] : N; }

bool BoneRequired(int32_t bone) { return InRange(bone, BodyBoneCount) && Required[bone]; }

// Yields 0 outside 0-23, so adding up masses over unchecked indices leaves the sum unchanged.
float DefaultBoneMass(int32_t bone) { return InRange(bone, BodyBoneCount) ? Masses[bone] : 0.0f; }

// Points into a constant table that lives as long as the program, so there is nothing to release.
// The index is not checked here or in the accessors down to GoalBone; a -1 from the lookups above
// must be filtered out first.
const DefaultBoneAxes* BodyBoneByIndex(int32_t bone) { return &BodyAxes[size_t(bone)]; }
const DefaultBoneAxes* BoneByIndex(int32_t fingerBone) { return &FingerAxes[size_t(fingerBone)]; }
const char* BodyBoneName(int32_t bone) { return BodyBoneNames[bone]; }
const char* BodyDofName(int32_t dof) { return BodyDofNames[dof]; }
const char* FingerName(int32_t finger) { return FingerNames[finger]; }
const char* PhalanxName(int32_t phalanx) { return PhalanxNames[phalanx]; }
const char* FingerDofName(int32_t fingerDof) { return FingerDofNames[fingerDof]; }
BlobFields::Float4Slot GoalRotationOffset(int32_t goal) { return GoalOffsets[goal]; }
int32_t GoalBone(int32_t goal) { return GoalBones[goal][GoalDrivenBone]; }
// Checked counterpart of GoalBone that reaches all four columns: goal 2 with GoalLimbRoot gives
// LeftUpperArm, 13.
int32_t GoalTableBone(int32_t goal, int32_t column)
{
    return InRange(goal, GoalCount) && InRange(column, GoalColumnCount) ? GoalBones[goal][column] : N;
}

}  // namespace HumanTables
