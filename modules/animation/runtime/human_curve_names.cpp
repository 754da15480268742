/*
 * Builds, once per process, the texts of the humanoid curve names, a hash-sorted index over them
 * and the hashes of the built-in names, then answers lookups from these shared tables. The curve
 * texts are put together from fixed lists and from the bone, DoF and finger names of HumanTables,
 * so their order follows its numbering. Each lookup that reads the tables goes through EnsureBuilt
 * first: the caller that comes first builds, and others arriving meanwhile wait. Afterwards the
 * tables are only read, so the lookups need no further locking.
 */
#include "modules/animation/runtime/human_curve_names.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/runtime/human_tables.h"

namespace {

using namespace HumanCurveNameTexts;

// An entry's position is its curve index, 0-13. The bound is FirstGoalIndex, so the goal names
// follow directly; a missing entry would leave a null pointer for Append to measure.
constexpr const char* FixedNames[HumanCurveNames::FirstGoalIndex] = {
    "MotionT.x",
    "MotionT.y",
    "MotionT.z",
    "MotionQ.x",
    "MotionQ.y",
    "MotionQ.z",
    "MotionQ.w",
    "RootT.x",
    "RootT.y",
    "RootT.z",
    "RootQ.x",
    "RootQ.y",
    "RootQ.z",
    "RootQ.w",
};

// Entries 0 and 1 are the position and rotation tags of the goal names.
constexpr const char* BuiltinNames[BuiltinNameHashes::Count] = {
    "T",
    "Q",
    "m_LocalPosition.x",
    "m_LocalPosition.y",
    "m_LocalPosition.z",
    "m_LocalScale.x",
    "m_LocalScale.y",
    "m_LocalScale.z",
    "localEulerAnglesRaw.x",
    "localEulerAnglesRaw.y",
    "localEulerAnglesRaw.z",
    "localEulerAngles.x",
    "localEulerAngles.y",
    "localEulerAngles.z",
    "localEulerAnglesBaked.x",
    "localEulerAnglesBaked.y",
    "localEulerAnglesBaked.z",
    "m_Center.x",
    "m_Center.y",
    "m_Center.z",
    "m_Size.x",
    "m_Size.y",
    "m_Size.z",
    "m_LocalRotation.x",
    "m_LocalRotation.y",
    "m_LocalRotation.z",
    "m_LocalRotation.w",
    "material._Color.r",
    "material._Color.g",
    "material._Color.b",
    "material._Color.a",
    "material._EmissionColor.r",
    "material._EmissionColor.g",
    "material._EmissionColor.b",
    "material._EmissionColor.a",
    "m_Color.r",
    "m_Color.g",
    "m_Color.b",
    "m_Color.a",
    "material._MainTex_ST.x",
    "material._MainTex_ST.y",
    "material._MainTex_ST.z",
    "material._MainTex_ST.w",
    "m_IsActive",
    "m_Enabled",
    "m_Sprite",
    "m_Intensity",
    "m_Range",
    "m_SpotAngle",
    "m_Volume",
    "m_Pitch",
    "m_FieldOfView",
    "m_OrthographicSize",
    "m_Mass",
    "m_Drag",
    "m_AngularDrag",
    "m_Radius",
    "m_Height",
    "m_Direction",
    "m_Weight",
    "m_Speed",
    "m_Offset.x",
    "m_Offset.y",
    "m_Alpha",
    "m_BlendWeight",
    "material._Cutoff",
    "material._BumpScale",
    "material._Parallax",
    "material._OcclusionStrength",
    "material._DetailNormalMapScale",
    "m_ShadowStrength",
    "m_BounceIntensity",
    "m_ColorTemperature",
    "m_NearClipPlane",
    "m_FarClipPlane",
    "m_Depth",
    "m_Aperture",
    "m_FocusDistance",
    "m_SpatialBlend",
    "LeftFootIKT.x",
    "LeftFootIKT.y",
    "LeftFootIKT.z",
    "LeftFootIKQ.x",
    "LeftFootIKQ.y",
    "LeftFootIKQ.z",
    "RightFootIKT.x",
    "RightFootIKT.y",
    "RightFootIKT.z",
    "RightFootIKQ.x",
    "RightFootIKQ.y",
    "RightFootIKQ.z",
    "LeftHandIKT.x",
    "LeftHandIKT.y",
    "LeftHandIKT.z",
    "LeftHandIKQ.x",
    "LeftHandIKQ.y",
    "LeftHandIKQ.z",
    "RightHandIKT.x",
    "RightHandIKT.y",
    "RightHandIKT.z",
    "RightHandIKQ.x",
    "RightHandIKQ.y",
    "RightHandIKQ.z",
};

struct IndexPair {
    uint32_t index;
    uint32_t hash;
};

struct Tables {
    char slots[HumanCurveNames::Count][HumanCurveNames::SlotSize];
    // Sorted by hash once built, so pairs[i] does not describe slot i; its index member leads back
    // to the slot.
    IndexPair pairs[HumanCurveNames::Count];
    uint32_t builtinHashes[BuiltinNameHashes::Count];
};

Tables tables;
std::once_flag built;

// Appends text to the slot, cut to the slot's room; the last byte stays the terminator.
void Append(char* slot, const char* text)
{
    const size_t used = std::strlen(slot);
    // The subtraction cannot wrap, because a terminated slot holds at most 127 characters. With
    // 127 used the room is 0 and nothing is added.
    const size_t room = HumanCurveNames::SlotSize - 1 - used;
    const size_t length = std::min(std::strlen(text), room);
    std::memcpy(slot + used, text, length);
    slot[used + length] = '\0';
}

// Clears the slot so that Append, which looks for the end of the present text, starts from an
// empty string. The index is not checked here.
char* StartSlot(int32_t index)
{
    char* slot = tables.slots[index];
    std::memset(slot, 0, HumanCurveNames::SlotSize);
    return slot;
}

// Fills the slots through one running index, so the order of the blocks below is the numbering
// itself and must stay in step with the First... constants: 14 fixed names, 28 goal names, 52 body
// DoF, 40 hand DoF and 21 translation DoF make 155.
void BuildNames()
{
    int32_t index = 0;
    for (const char* text : FixedNames)
        Append(StartSlot(index++), text);
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        const char* bone = HumanTables::BodyBoneName(HumanTables::GoalBone(goal));
        for (int32_t lane = 0; lane < 7; ++lane) {
            char* slot = StartSlot(index++);
            Append(slot, bone);
            // Lanes 0-2 are the position and 3-6 the rotation, whose suffixes start again at x.
            // Goal 1, lane 5 is slot 14 + 7 + 5 = 26 and reads RightFootQ.z.
            Append(slot, lane < 3 ? PositionTag : RotationTag);
            Append(slot, AxisSuffixes[lane < 3 ? lane : lane - 3]);
        }
    }
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        Append(StartSlot(index++), HumanTables::BodyDofName(dof));
    // The left hand takes slots 94-113 and the right hand 114-133. Right hand, finger 1, DoF 2 is
    // slot 114 + 4 + 2 = 120 and reads RightHand.Index.2 Stretched.
    for (const char* prefix : HandPrefixes) {
        for (int32_t finger = 0; finger < HumanTables::FingerCount; ++finger) {
            for (int32_t dof = 0; dof < HumanTables::FingerDofCount; ++dof) {
                char* slot = StartSlot(index++);
                Append(slot, prefix);
                Append(slot, HumanTables::FingerName(finger));
                Append(slot, Separator);
                Append(slot, HumanTables::FingerDofName(dof));
            }
        }
    }
    // Three lanes per translation DoF: k = 3, lane 1 is slot 134 + 9 + 1 = 144 and reads
    // ChestTDOF.y.
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        const char* bone = HumanTables::BodyBoneName(HumanTables::TranslationDofBone(k));
        for (int32_t lane = 0; lane < 3; ++lane) {
            char* slot = StartSlot(index++);
            Append(slot, bone);
            Append(slot, TranslationTag);
            Append(slot, AxisSuffixes[lane]);
        }
    }
}

// Hashes the finished slot texts, cut ones as cut, so the names must be built before. Sorting
// serves the binary search in IndexFromHash and also puts equal hashes side by side, where one
// pass over neighbours finds them.
void BuildHashIndex()
{
    for (uint32_t index = 0; index < uint32_t(HumanCurveNames::Count); ++index)
        tables.pairs[index] = IndexPair{index, Crc32OfCString(tables.slots[index])};
    std::sort(std::begin(tables.pairs), std::end(tables.pairs),
              [](const IndexPair& a, const IndexPair& b) { return a.hash < b.hash; });
    // Two names of one hash would make one of them unreachable; the texts are chosen so that
    // this never happens, and a change of texts that breaks it is reported here.
    for (int32_t index = 1; index < HumanCurveNames::Count; ++index)
        if (tables.pairs[index].hash == tables.pairs[index - 1].hash)
            ReportAt(FormatString("Humanoid curve names %u and %u share the hash %08x", tables.pairs[index - 1].index,
                                  tables.pairs[index].index, tables.pairs[index].hash)
                         .c_str(),
                     ReportMode::Error);
}

void BuildBuiltins()
{
    for (int32_t index = 0; index < BuiltinNameHashes::Count; ++index)
        tables.builtinHashes[index] = Crc32OfCString(BuiltinNames[index]);
}

// Runs inside the once-flag. The steps read the tables directly, since calling Name or HashOf from
// here would enter the same flag again and hang.
void BuildAll()
{
    BuildNames();
    BuildHashIndex();
    BuildBuiltins();
}

void EnsureBuilt() { std::call_once(built, BuildAll); }

}  // namespace

namespace HumanCurveNames {

// A second call finds the content it would build already there, and leaves it alone so that
// readers on other threads never see a table being rewritten.
void Init() { EnsureBuilt(); }

// Binary search for the first pair whose hash is not below the wanted one. That pair may belong to
// a larger hash, or be the end when the wanted hash exceeds them all, so both are tested before
// its index is used.
int32_t IndexFromHash(uint32_t hash)
{
    EnsureBuilt();
    const IndexPair* begin = std::begin(tables.pairs);
    const IndexPair* end = std::end(tables.pairs);
    const IndexPair* found = std::lower_bound(begin, end, hash,
                                              [](const IndexPair& pair, uint32_t value) { return pair.hash < value; });
    return found != end && found->hash == hash ? static_cast<int32_t>(found->index) : -1;
}

// The pointer leads into static storage that is not rewritten after the build, so callers may keep
// it. The index must be 0-154; it is not checked.
const char* Name(int32_t index)
{
    EnsureBuilt();
    return tables.slots[index];
}

// Computes the hash from the text on each call, because the stored hashes lie in hash order and
// not by index. Code that needs it often should keep the result.
uint32_t HashOf(int32_t index)
{
    EnsureBuilt();
    return Crc32OfCString(tables.slots[index]);
}

}  // namespace HumanCurveNames

namespace BuiltinNameHashes {

// Reads the hash stored at build time; unlike the curve names, these are kept in index order.
uint32_t HashOf(int32_t i)
{
    EnsureBuilt();
    return tables.builtinHashes[i];
}

// Needs no build, since the texts are compile-time constants.
const char* Name(int32_t i) { return BuiltinNames[i]; }

}  // namespace BuiltinNameHashes
