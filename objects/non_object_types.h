#pragma once
// The twelve non-object types: plain values that serve as the payload types of messages and
// similar, persistent ids 100000 to 100011, each with its own static record (no base, no
// factory, size 0, the empty namespace) and each the root of a one-class tree.

#include <cstdint>

#include "objects/type_record.h"

namespace NonObjectTypeId {
constexpr int32_t Integer = 100000;
constexpr int32_t Boolean = 100001;
constexpr int32_t Float = 100002;
// 100003 to 100011: the record types of physics and animation events.
constexpr int32_t AnimatorRecord = 100009;  // the root motion, RootMotionMessageData
constexpr int32_t First = 100000;
constexpr int32_t Count = 12;
}  // namespace NonObjectTypeId

// The record of a non-object type id, or null outside 100000 to 100011.
const TypeRecord* GetNonObjectTypeRecord(int32_t persistentId);

// Registers the twelve (RegisterCoreClasses calls it first).
void RegisterNonObjectTypes();
