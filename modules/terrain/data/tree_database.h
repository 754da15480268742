#pragma once
// TreeDatabase: the tree prototypes (a template object and a bend factor each) and the tree
// instances placed on one terrain, a plain part of the terrain data asset. Its two vectors are
// stored inside the asset's detail node, the instances first.
//
// From each prototype's template a refresh derives the record the tree renderers read
// (TreeSpeciesData, modules/terrain/trees/tree_prototype.h). The records' material copies
// belong to the database: a refresh destroys the previous ones before it builds new ones, and
// DestroyPrototypeMaterials (called when the asset goes) destroys the last. Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "core/services/terrain_tree_records.h"
#include "modules/terrain/trees/tree_prototype.h"
#include "objects/object_ref.h"

class Heightmap;
class TerrainDataOwner;

struct TreeSpecies {
    ObjectRef templateObject;
    float bendFactor = 1.0f;

    static constexpr const char* TypeName = "TreeSpecies";
    static constexpr uint32_t MinimumStreamSize = 12 + 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("prefab", "ObjectRef<Entity>", templateObject);
        visitor.Float("bendFactor", bendFactor);
    }
};

using TreeSpeciesDataList = std::vector<TreeSpeciesData, StlAllocator<TreeSpeciesData, Label62>>;

class TreeDatabase {
public:
    TreeDatabase(TerrainDataOwner* owner, const Heightmap* heightmap) : owner(owner), heightmap(heightmap) {}

    DynamicArray<TreeSpecies>& Prototypes() { return prototypes; }
    const DynamicArray<TreeSpecies>& Prototypes() const { return prototypes; }
    DynamicArray<TreePlacement>& Instances() { return instances; }
    const DynamicArray<TreePlacement>& Instances() const { return instances; }
    // The templates' instance ids, one per prototype, for the read-only tree view.
    const DynamicArray<int32_t>& PrototypeTemplateIds();

    // One record per prototype, as the last refresh built them.
    const TreeSpeciesDataList& PrototypeData() const { return prototypeData; }

    void SetPrototypes(const TreeSpecies* species, uint32_t count);
    // Destroys the previous records' material copies, builds one record per prototype (an
    // error for each template that does not resolve, whose record stays unusable) and tells
    // the users that the prototypes changed.
    void RefreshPrototypes();
    // Fills data from prototype's template (which the caller resolved); one warning naming
    // the template when it is neither a usable LOD-group tree nor a mesh with a renderer, and
    // data stays unusable.
    static void BuildPrototype(TreeSpeciesData& data, const TreeSpecies& prototype, bool ignoreTemplateScale);
    void DestroyPrototypeMaterials();
    // Whether the trees were read from data that ignored the templates' scale while some
    // template root's world scale is not (1, 1, 1).
    bool HasIgnoredTemplateScale() const;
    // Clamps every position into [0, 1] (NaN to 0) and removes the instances whose prototype
    // index is out of range, with one error per distinct index.
    void ValidateInstances();
    void ValidateAndNotify();
    bool AddInstance(const TreePlacement& instance);
    // False, changing nothing, for an index outside the instances.
    bool SetInstance(int32_t index, const TreePlacement& instance);
    // Removes the instances of prototype (or of every prototype for -1) within radius of the
    // normalised point (x, z); the number removed.
    int32_t RemoveInstances(float x, float z, float radius, int32_t prototype);
    void SnapInstancesToHeight();
    void RejectOperation() const;

    uint8_t ignoreTemplateScale = 0;

private:
    float NormalisedHeightAt(float x, float z) const;
    void Notify(uint32_t mask);

    TerrainDataOwner* owner;
    const Heightmap* heightmap;
    DynamicArray<TreeSpecies> prototypes{Label68};
    DynamicArray<TreePlacement> instances{Label68};
    DynamicArray<int32_t> templateIds{Label68};
    TreeSpeciesDataList prototypeData;
};
