#pragma once
// TreeDrawPrototype: what the tree renderer's cells, billboards and atlas read of one built tree
// prototype, copied out of the database's prototype records when the renderer (re)builds, so
// that the per-frame work reads one packed array. TreeDrawSource bundles those with the
// instances and the terrain's placement. Main thread.

#include <cstdint>

#include "core/services/terrain_tree_records.h"
#include "math/vector3.h"
#include "objects/object_ref.h"

class Material;

struct TreeDrawPrototype {
    // 0 not usable, 1 mesh tree, 2 LOD-group tree.
    int32_t kind = 0;
    // Bounds relative to the pivot, already multiplied by scale.
    Vector3f centre{0.0f, 0.0f, 0.0f};
    Vector3f extents{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    // The billboard measures in the template's unscaled units.
    float billboardWidth = 1.0f;
    float billboardHeight = 1.0f;
    float billboardTop = 1.0f;
    float billboardAspect = 1.0f;
    float bendFactor = 0.0f;
    ObjectRef mesh;
    // The prototype's mesh materials, one per submesh; owned by the prototype record.
    Material* const* materials = nullptr;
    uint32_t materialCount = 0;

    static constexpr int32_t MeshTree = 1;
    static constexpr int32_t LodGroupTree = 2;
};

// The instances and prototypes one renderer draws, and where its terrain stands.
struct TreeDrawSource {
    TreePlacement* instances = nullptr;
    uint32_t instanceCount = 0;
    const TreeDrawPrototype* prototypes = nullptr;
    uint32_t prototypeCount = 0;
    Vector3f terrainPosition{0.0f, 0.0f, 0.0f};
    Vector3f terrainSize{0.0f, 0.0f, 0.0f};

    // The prototype of instance index, null when its index is out of range.
    const TreeDrawPrototype* PrototypeOf(int32_t index) const
    {
        const int32_t prototype = instances[index].prototypeIndex;
        return prototype >= 0 && uint32_t(prototype) < prototypeCount ? &prototypes[prototype] : nullptr;
    }
    bool IsMeshTree(int32_t index) const
    {
        const TreeDrawPrototype* prototype = PrototypeOf(index);
        return prototype != nullptr && prototype->kind == TreeDrawPrototype::MeshTree;
    }
    Vector3f WorldPosition(int32_t index) const
    {
        const float* p = instances[index].position;
        return Vector3f(terrainPosition.x + p[0] * terrainSize.x, terrainPosition.y + p[1] * terrainSize.y,
                        terrainPosition.z + p[2] * terrainSize.z);
    }
};
