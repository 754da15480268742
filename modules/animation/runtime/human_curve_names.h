#pragma once
// The attribute names of humanoid curves and the built-in attribute name hashes.
//
// HumanCurveNames: 155 names in the order of every humanoid curve index array: 0-6 the
// motion transform (position x, y, z, rotation x, y, z, w), 7-13 the root transform, 14-41
// goal k at 14 + 7k (position x, y, z, rotation x, y, z, w), 42-93 body DoF 0-51, 94-113
// hand 0 DoF (finger f, DoF d at 94 + 4f + d), 114-133 hand 1 DoF, 134-154 translation DoF k
// at 134 + 3k (x, y, z). Each name lives in a 128-byte slot (at most 127 characters and the
// terminator); the hash is Crc32OfCString of the slot's text.
//
// BuiltinNameHashes: 103 names of the binding vocabulary with their hashes; entry 0 is the
// position tag and entry 1 the rotation tag of the goal names.
//
// Threads: Init builds both tables (the animation module's initialisation calls it on the
// main thread); the first lookup builds them too when Init has not run, under a once-flag,
// so that a worker thread that comes first cannot race another. Afterwards both are only
// read. The texts are pairwise distinct, so no two hashes are equal (a test pins it).

#include <cstdint>

namespace HumanCurveNames {

inline constexpr int32_t Count = 155;
inline constexpr int32_t SlotSize = 128;
inline constexpr int32_t FirstGoalIndex = 14;
inline constexpr int32_t FirstBodyDofIndex = 42;
inline constexpr int32_t FirstHandDofIndex = 94;
inline constexpr int32_t SecondHandDofIndex = 114;
inline constexpr int32_t FirstTranslationDofIndex = 134;

// Builds both tables; a later call keeps what the first built (the same content).
void Init();
// The index of the name with this hash, or -1.
int32_t IndexFromHash(uint32_t hash);
// The text of slot index (0-154).
const char* Name(int32_t index);
uint32_t HashOf(int32_t index);

}  // namespace HumanCurveNames

namespace BuiltinNameHashes {

inline constexpr int32_t Count = 103;

// The hash of built-in name i (0 <= i <= 102).
uint32_t HashOf(int32_t i);
const char* Name(int32_t i);

}  // namespace BuiltinNameHashes

namespace HumanCurveNameTexts {
inline constexpr const char* PositionTag = "T";
inline constexpr const char* RotationTag = "Q";
inline constexpr const char* TranslationTag = "TDOF";
inline constexpr const char* AxisSuffixes[4] = {".x", ".y", ".z", ".w"};
inline constexpr const char* HandPrefixes[2] = {"LeftHand.", "RightHand."};
inline constexpr const char* Separator = ".";
}  // namespace HumanCurveNameTexts
