/*
 * Keeps a terrain's tree instances in step with its prototypes and heightmap. Positions are
 * fractions of the terrain's size, and an instance names its prototype by index. Adding, removing
 * and snapping instances end in a validation pass, which clamps positions and drops instances
 * without a prototype, followed by a notice to the owner. Replacing one instance takes a shorter
 * path that reports its index. Without an owner the edits still work and nobody is told.
 */
#include "modules/terrain/data/tree_database.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/log/report.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/terrain_change_flags.h"

namespace {

float ClampUnit(float value)
{
    if (!(value >= 0.0f))  // NaN too
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

const DynamicArray<int32_t>& TreeDatabase::PrototypeTemplateIds()
{
    // Rebuilt on each call into one member array, so a reference from an earlier call shows the
    // new contents too.
    templateIds.Resize(prototypes.Size());
    for (uint32_t i = 0; i < prototypes.Size(); ++i)
        templateIds[i] = prototypes[i].templateObject.instanceId;
    return templateIds;
}

void TreeDatabase::SetPrototypes(const TreeSpecies* species, uint32_t count)
{
    // species must not point into this database's own prototypes, which are emptied before the
    // copy.
    prototypes.Resize(0);
    for (uint32_t i = 0; i < count; ++i)
        prototypes.PushBack(species[i]);
    // Instances of prototypes that are gone must be dropped before the refresh tells the users.
    ValidateInstances();
    RefreshPrototypes();
}

void TreeDatabase::ValidateInstances()
{
    const int32_t prototypeCount = int32_t(prototypes.Size());
    std::vector<int32_t> invalid;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < instances.Size(); ++i) {
        TreePlacement placement = instances[i];
        for (float& component : placement.position)
            component = ClampUnit(component);
        if (placement.prototypeIndex < 0 || placement.prototypeIndex >= prototypeCount) {
            invalid.push_back(placement.prototypeIndex);
            continue;
        }
        // Compacts in place: kept never passes i, so no unread instance is overwritten. With two
        // prototypes, indices 0, 5, 1, 5 leave 0 and 1, and the sorted, deduplicated invalid list
        // yields one report for 5.
        instances[kept++] = placement;
    }
    instances.Resize(kept);
    std::sort(invalid.begin(), invalid.end());
    invalid.erase(std::unique(invalid.begin(), invalid.end()), invalid.end());
    for (int32_t index : invalid) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Tree instances referred to the tree prototype %d, which does not exist; they were removed",
                      int(index));
        ReportAt(message, ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
    }
}

void TreeDatabase::ValidateAndNotify()
{
    ValidateInstances();
    Notify(TerrainChangeFlags::TreesChanged);
}

float TreeDatabase::NormalisedHeightAt(float x, float z) const
{
    if (heightmap == nullptr)
        return 0.0f;
    float terrainHeight = heightmap->GetSize().y;
    // A height of 30 on a terrain 600 high becomes 0.05; a terrain height of 0 gives 0 instead of
    // a division by zero.
    return terrainHeight != 0.0f ? heightmap->GetInterpolatedHeight(x, z) / terrainHeight : 0.0f;
}

bool TreeDatabase::AddInstance(const TreePlacement& instance)
{
    if (instance.prototypeIndex < 0 || instance.prototypeIndex >= int32_t(prototypes.Size())) {
        char message[128];
        std::snprintf(message, sizeof(message), "Cannot add a tree instance of the missing tree prototype %d",
                      int(instance.prototypeIndex));
        ReportAt(message, ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
        return false;
    }
    TreePlacement placed = instance;
    // The caller's height is replaced by the ground's at that point.
    placed.position[1] = NormalisedHeightAt(placed.position[0], placed.position[2]);
    instances.PushBack(placed);
    ValidateAndNotify();
    return true;
}

bool TreeDatabase::SetInstance(int32_t index, const TreePlacement& instance)
{
    if (index < 0 || uint32_t(index) >= instances.Size())
        return false;
    instances[uint32_t(index)] = instance;
    if (owner != nullptr)
        owner->NotifyTreeInstanceChanged(index);
    return true;
}

int32_t TreeDatabase::RemoveInstances(float x, float z, float radius, int32_t prototype)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < instances.Size(); ++i) {
        const TreePlacement& placement = instances[i];
        float dx = placement.position[0] - x;
        float dz = placement.position[2] - z;
        // Squares are compared to spare a root, and a tree exactly on the circle is removed: with
        // radius 0.5, dx 0.5 and dz 0, 0.25 < 0.25 is false.
        bool stays = (prototype != -1 && placement.prototypeIndex != prototype) || radius * radius < dx * dx + dz * dz;
        if (stays)
            instances[kept++] = placement;
    }
    int32_t removed = int32_t(instances.Size() - kept);
    // No match means no notification.
    if (removed == 0)
        return 0;
    instances.Resize(kept);
    ValidateAndNotify();
    return removed;
}

void TreeDatabase::SnapInstancesToHeight()
{
    for (TreePlacement& placement : instances)
        placement.position[1] = NormalisedHeightAt(placement.position[0], placement.position[2]);
    ValidateAndNotify();
}

void TreeDatabase::RejectOperation() const
{
    ReportAt("This tree operation is not supported", ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
}

void TreeDatabase::Notify(uint32_t mask)
{
    if (owner != nullptr)
        owner->NotifyUsers(mask);
}
