#pragma once
// The script arrays that describe a rig, converted into the rig builder's records: skeleton
// bones (name, parent name, position, rotation x y z w, scale) and human bones (bone name,
// human name, limit minimum, maximum and centre, axis length, use-default-values). A human
// bone whose use-default-values is 1 keeps the default limits; any other value marks its own
// limits as used.
//
// The managed structs hold two string references each, so their size depends on the runtime's
// reference size: every field is read where the runtime's field lookup places it inside an
// element, never at a fixed offset. An array whose element class is not the engine's bone
// struct raises the invalid-argument exception before anything is read; a null array gives an
// empty vector.
//
// Main thread (the script thread).

#include "modules/animation/rig/rig_setup.h"
#include "platform/script_runtime/script_runtime_api.h"

namespace BoneRecords {

using SkeletonBones = decltype(RigSetup::skeleton);
using HumanBones = decltype(RigSetup::bones);

void FillSkeletonBones(ScriptArrayPtr array, SkeletonBones& records);
void FillHumanBones(ScriptArrayPtr array, HumanBones& records);
// Both arrays into the setup's two lists, the human bones first.
void ConvertHumanDescriptionArrays(ScriptArrayPtr humanBones, ScriptArrayPtr skeletonBones, RigSetup& setup);

}  // namespace BoneRecords
