#pragma once
// The records the terrain calls exchange with scripts, and their conversions:
// - the tree instance, a value struct with the byte layout of the native TreePlacement (40
//   bytes, the tree renderer's scratch distance last), copied in place once its layout record
//   compared sound with the core assembly's struct;
// - the tree, detail and splat prototypes, script classes read and filled field by field
//   (fields found by name, each checked to be of the kind and size the native field takes).
//
// Conversions to scripts make a new array of the cached class holding one new record per
// native one. Conversions back read every element first: a null element raises the argument
// exception naming its index, and the caller changes nothing until the whole array converted.
//
// Inside native calls only (they raise). Main thread, the script runtime's.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "core/services/terrain_tree_records.h"
#include "modules/terrain/data/detail_database.h"
#include "modules/terrain/data/splat_maps.h"
#include "modules/terrain/data/tree_database.h"
#include "platform/script_runtime/script_runtime_handles.h"
#include "scripting/script_record_layout.h"

// The script tree instance is the native record, scratch distance included.
static_assert(sizeof(TreePlacement) == 40, "the script tree instance is 40 bytes");

namespace TerrainScriptRecords {

// The records of a conversion back, before the caller hands them on (label 68, as the
// databases keep theirs).
template <class T>
using RecordVector = std::vector<T, StlAllocator<T, Label68>>;

ScriptRecordLayout& TreeInstanceLayout();

ScriptArrayPtr TreeInstanceArray(const DynamicArray<TreePlacement>& instances);
// The instances of a non-null array.
void ReadTreeInstances(ScriptArrayPtr array, DynamicArray<TreePlacement>& out);

ScriptArrayPtr TreePrototypeArray(const DynamicArray<TreeSpecies>& prototypes);
void ReadTreePrototypes(ScriptArrayPtr array, RecordVector<TreeSpecies>& out);

ScriptArrayPtr DetailPrototypeArray(const RecordVector<DetailPrototype>& prototypes);
void ReadDetailPrototypes(ScriptArrayPtr array, RecordVector<DetailPrototype>& out);

ScriptArrayPtr SplatPrototypeArray(const RecordVector<SplatPrototype>& prototypes);
void ReadSplatPrototypes(ScriptArrayPtr array, RecordVector<SplatPrototype>& out);

}  // namespace TerrainScriptRecords
