#pragma once
// Object cloning: a new live copy of one object of any class, or of an entity with all its
// components and its whole transform subtree.
//
// Structure (the entities, their component lists, the transform tree) is copied directly,
// under the global object lock; every other field travels by writing the source into a
// MemoryBlockStream and reading the clone from the same bytes, after which every object
// reference inside the copied set is redirected from the sources to their clones. Finally
// the clones are awakened through a load queue as objects created by code (MadeByCode).
//
// Clones are produced through their class factory under label 50 and registered without
// taking the lock again (CreateMode::NoLock, the lock being held). A clone exists,
// registered, from its production on; only FinishClones awakens it. Between the two its
// references may still name sources until the remap pass has run.
//
// Failure: when any clone cannot be produced (null source, abstract or unregistered class, a
// factory answering null, no room in the destination tree), every clone produced so far is
// destroyed and CloneObject answers null, so no half-built object stays registered.
//
// Main thread only: the data pass may load sources through the object store and the
// awakening runs the clones' OnLoaded.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "math/quaternion.h"
#include "math/vector3.h"

class CloneMap;
class NativeObject;
class Transform;

// The label of cloned objects.
constexpr MemoryLabel CloneObjectLabel = LabelTypeRecords;
// The transfer flags of the data pass: written without ownership and hierarchy references,
// read with the clone bit on top (class routines may test it).
constexpr uint32_t CloneWriteFlags = 0x4000;
constexpr uint32_t CloneReadMarkFlag = 0x10000000;
constexpr uint32_t CloneReadFlags = CloneReadMarkFlag | CloneWriteFlags;
// What the clone's name gets after the source's name.
constexpr const char* CloneNameSuffix = " (copy)";

// Clones source (and, for an entity or a component with an entity, the entity's transform
// subtree) under newParent (null: the clone is a root) and fills map with every (source id,
// clone) pair. Answers the clone of source, not yet awakened; null on failure (nothing is
// left registered and the map is empty).
NativeObject* CloneObject(NativeObject* source, Transform* newParent, CloneMap& map);

// Clears every clone's handling flags, awakens all clones of the map in load-bucket order
// (MadeByCode) and answers the clone to hand out: result, or for a transform the transform its
// entity has after the awakening. Null result: the map's clones are still awakened.
NativeObject* FinishClones(NativeObject* result, const CloneMap& map);

// CloneObject without a parent, the name suffix, FinishClones. Null when the clone failed.
NativeObject* InstantiateObject(NativeObject* source);
// CloneObject under parent with the name suffix; with the low byte of flags set the clone's
// transform takes the source's world pose; FinishClones; then the parent's entity receives
// TransformChildrenChangedMessage with empty data.
NativeObject* InstantiateObjectUnder(NativeObject* source, Transform* parent, uint32_t flags);
// CloneObject (parent may be null) with the name suffix; the clone's transform, when it has
// one, is placed at the world position and rotation (an anchored transform first recomputes
// its rectangle from its anchors); FinishClones; with a parent the parent's entity receives
// TransformChildrenChangedMessage.
NativeObject* InstantiateObjectAt(NativeObject* source, Transform* parent, const Vector3f& position,
                                  const Quaternionf& rotation);

// Applies the world position, rotation and scale matrix of from's transform to to's transform
// (TransformHierarchy::SetWorldPose; nothing is sent). Nothing when either has no transform.
void CopyWorldPose(NativeObject* from, NativeObject* to);
