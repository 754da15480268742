// Engine.Core.TerrainData: the tree instances and prototypes of the asset's tree database.
// Instances cross as the native 40-byte record; an edit of one instance keeps its prototype and
// position, which the tree renderers' cells are built from.

#include <cstdint>

#include "core/services/terrain_tree_records.h"
#include "math/vector2.h"
#include "modules/terrain/bindings/terrain_binding_helpers.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/bindings/terrain_script_records.h"
#include "modules/terrain/data/terrain_data.h"
#include "scripting/script_exception.h"

namespace {

using TerrainBindingHelpers::DataOf;

// Hands back a reference into the live terrain data, so whatever a binding below does through it
// acts on the asset itself and not on a copy.
TreeDatabase& TreesOf(ScriptObjectPtr self) { return DataOf(self).treeDatabase; }

// The index-out-of-range exception for an index outside the instances.
const TreePlacement& InstanceOrRaise(const TreeDatabase& trees, int32_t index)
{
    const uint32_t count = trees.Instances().Size();
    if (index < 0 || uint32_t(index) >= count)
        ScriptException::ThrowA("The tree instance index %d is out of range: %u held", int(index), unsigned(count));
    // The reference points into the database's own array and holds only until that array is
    // changed or replaced.
    return trees.Instances()[uint32_t(index)];
}

// clang-format off
int32_t GetTreeInstanceCount(ScriptObjectPtr self) { return int32_t(TreesOf(self).Instances().Size()); }
void RejectTreeOperation(ScriptObjectPtr self) { TreesOf(self).RejectOperation(); }
void SnapTreeInstancesToHeight(ScriptObjectPtr self) { TreesOf(self).SnapInstancesToHeight(); }
bool HasIgnoredTemplateScale(ScriptObjectPtr self) { return TreesOf(self).ignoreTemplateScale != 0; }
// The array is built anew on each call, so a script that edits its elements changes nothing in the
// terrain until it passes the array to SetTreeInstances.
ScriptArrayPtr GetTreeInstances(ScriptObjectPtr self) { return TerrainScriptRecords::TreeInstanceArray(TreesOf(self).Instances()); }
ScriptArrayPtr GetTreePrototypes(ScriptObjectPtr self) { return TerrainScriptRecords::TreePrototypeArray(TreesOf(self).Prototypes()); }
// clang-format on

// The instance record crosses in place: its layout is checked first.
bool AddTreeInstance(ScriptObjectPtr self, const TreePlacement* instance)
{
    TreeDatabase& trees = TreesOf(self);
    TerrainScriptRecords::TreeInstanceLayout().RaiseUnlessSound();
    return trees.AddInstance(*instance);
}

int32_t RemoveTreeInstances(ScriptObjectPtr self, const Vector2f* position, float radius, int32_t prototype)
{
    // No tree record crosses in this call, so the layout check made by its neighbours is not
    // needed.
    return TreesOf(self).RemoveInstances(position->x, position->y, radius, prototype);
}

void GetTreeInstanceAt(ScriptObjectPtr self, int32_t index, TreePlacement* out)
{
    const TreePlacement& instance = InstanceOrRaise(TreesOf(self), index);
    // This has to come before the copy: with a differing script struct, the 40-byte write would
    // land on the wrong fields or past the end of the caller's storage.
    TerrainScriptRecords::TreeInstanceLayout().RaiseUnlessSound();
    *out = instance;
}

void SetTreeInstanceAt(ScriptObjectPtr self, int32_t index, const TreePlacement* instance)
{
    TreeDatabase& trees = TreesOf(self);
    // old refers to the stored record itself, so both comparisons have to be finished before
    // SetInstance writes the new one.
    const TreePlacement& old = InstanceOrRaise(trees, index);
    TerrainScriptRecords::TreeInstanceLayout().RaiseUnlessSound();
    if (instance->prototypeIndex != old.prototypeIndex)
        ScriptException::ThrowC("A tree instance's prototype may not change (%d to %d)", int(old.prototypeIndex),
                                int(instance->prototypeIndex));
    // The comparison is exact, with no tolerance, so a script has to send back the position it
    // read. Writing it as a negated equality also refuses NaN, which equals nothing.
    for (int axis = 0; axis < 3; ++axis)
        if (!(instance->position[axis] == old.position[axis]))
            ScriptException::ThrowC("A tree instance's position may not change");
    trees.SetInstance(index, *instance);
}

void SetTreeInstances(ScriptObjectPtr self, ScriptArrayPtr instances)
{
    TreeDatabase& trees = TreesOf(self);
    // ReadTreeInstances accepts only a non-null array, so null is turned away here.
    if (instances == nullptr)
        ScriptException::ThrowArgumentNull("instances");
    DynamicArray<TreePlacement> placed(Label68);
    TerrainScriptRecords::ReadTreeInstances(instances, placed);
    // The list is replaced through a plain reference, which tells nobody; ValidateAndNotify has to
    // follow. Unlike SetTreeInstanceAt, this route lets prototypes and positions change.
    trees.Instances() = std::move(placed);
    trees.ValidateAndNotify();
}

void SetTreePrototypes(ScriptObjectPtr self, ScriptArrayPtr prototypes)
{
    TreeDatabase& trees = TreesOf(self);
    TerrainScriptRecords::RecordVector<TreeSpecies> records;
    TerrainScriptRecords::ReadTreePrototypes(prototypes, records);
    // records is local, so the pointer is good only for the length of this call. An empty script
    // array arrives as a count of zero.
    trees.SetPrototypes(records.data(), uint32_t(records.size()));
}

// A new call needs its row before the end mark. The span returned by TreeEntries is made from the
// whole array, so it counts the end mark as an element too.
const NativeCallBinding TreeCalls[] = {
    DATA_CALL(GetTreeInstances),
    DATA_CALL(SetTreeInstances),
    DATA_CALL(GetTreeInstanceAt),
    DATA_CALL(SetTreeInstanceAt),
    DATA_CALL(GetTreeInstanceCount),
    DATA_CALL(GetTreePrototypes),
    DATA_CALL(SetTreePrototypes),
    DATA_CALL(RejectTreeOperation),
    DATA_CALL(SnapTreeInstancesToHeight),
    DATA_CALL(AddTreeInstance),
    DATA_CALL(RemoveTreeInstances),
    DATA_CALL(HasIgnoredTemplateScale),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> TerrainBindings::TreeEntries() { return TreeCalls; }
