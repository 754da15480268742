#pragma once
// References among a behaviour's kept script fields (scripting/behaviour.h). Kept data is read
// after its file's read, when the object store no longer knows which file its references are
// relative to. Before that late read every reference that a tree places in the kept bytes is
// turned into the instance id its file gives it (the id in the first word, the local id zeroed),
// and the late read takes references as plain ids.
//
// The tree and the bytes come from files: the walk reads them through TransferByName, so every
// position lies inside the bytes and no stored count reaches past them, and it patches only
// whole references inside the bytes.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class FieldTree;

namespace BehaviourKeptReferences {
// A reference is a node of exactly two children, the file index and the local id. The bytes
// [start, end) are laid out as the tree says, in the other byte order under transfer flag
// 0x200. fileIndex is the store's index of the file they were read from; without an object
// store every reference becomes null.
void Resolve(FieldTree& tree, DynamicArray<uint8_t>& bytes, uint32_t start, uint32_t flags, int32_t fileIndex);
}  // namespace BehaviourKeptReferences
