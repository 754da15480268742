#pragma once
// The built records of a terrain's tree prototypes, as the tree renderers read them.
//
// TreeSpeciesData is derived by the tree database from each prototype's template (one per
// prototype, rebuilt by TreeDatabase::RefreshPrototypes): whether the tree draws as one mesh
// with one renderer's materials (a mesh tree) or through the template's LOD group, its bounds
// relative to the pivot (already scaled), its scale, copies of its materials and the measures
// of its billboard. The database owns the records and their arrays; the material copies are
// destroyed only by TreeDatabase::DestroyPrototypeMaterials (and by the next refresh, which
// replaces them).
//
// TreeRendererPrototype is one tree renderer's state for a prototype: the resolved mesh of a
// mesh tree, the distinct mesh renderers of an LOD-group tree as parts, and the wind and
// billboard data found on the template. Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "objects/object_ref.h"

class BillboardAsset;
class LodGroup;
class Material;
class Mesh;
class NativeObject;

enum class TreePrototypeKind : int32_t {
    Unusable = 0,
    MeshTree = 1,
    LodGroupTree = 2,
};

struct TreeSpeciesData {
    ObjectRef templateObject;
    TreePrototypeKind kind = TreePrototypeKind::Unusable;
    // LOD-group trees: the template's LOD group, and the billboard renderer of its last
    // level (0 when there is none).
    ObjectRef lodGroup;
    ObjectRef billboardRenderer;
    // Mesh trees: the mesh of the template's mesh holder.
    ObjectRef mesh;
    // Bounds relative to the pivot, multiplied by scale.
    Vector3f centre;
    Vector3f extents;
    // (1, 1, 1), or the template root's world scale.
    Vector3f scale{1.0f, 1.0f, 1.0f};
    // Mesh trees, one entry per material of the template's renderer: the billboard's scale
    // (1, or one half over the material's billboard-scale value), a copy of the material,
    // the material's main colour ((1, 1, 1, 1) without one) and a second copy drawn with the
    // shader's billboard dependency (null when the shader has none).
    DynamicArray<float> billboardScales{Label68};
    DynamicArray<Material*> meshMaterials{Label68};
    DynamicArray<ColorRGBAf> materialColors{Label68};
    DynamicArray<Material*> billboardMaterials{Label68};
    // The copies' instance ids, by which they are destroyed: a copy destroyed elsewhere first
    // (the engine's shut-down destroys every object) is skipped.
    DynamicArray<int32_t> materialCopyIds{Label68};
    // Mesh trees: from the unscaled mesh bounds (the renderers multiply by scale); 1 for the
    // other kinds.
    float billboardHeight = 1.0f;  // 2 * extents.y
    float billboardTop = 1.0f;     // centre.y + extents.y
    float billboardWidth = 1.0f;   // largest horizontal reach from the pivot times WidthFactor
    float billboardAspect = 1.0f;  // billboardWidth / billboardHeight
    float bendFactor = 0.0f;

    // The billboard's width over the mesh's largest horizontal reach from the pivot.
    static constexpr float WidthFactor = 2.0f;
};

// One distinct mesh renderer of an LOD-group template.
struct TreeLodPart {
    int32_t rendererId = 0;
    // The renderer transform's local position, rotation and scale (identity without one).
    Matrix4x4f localMatrix;
    // Bit i set when LOD level i lists the renderer.
    uint32_t lodMask = 0;
    // The renderer's mesh holder's mesh as last resolved; the per-frame refresh compares it
    // with what resolves now and hands a change to the part's renderers.
    Mesh* mesh = nullptr;
};

struct TreeRendererPrototype {
    // Mesh trees: the prototype data's mesh resolved; null otherwise.
    Mesh* mesh = nullptr;
    // LOD-group trees: the template's LOD group as resolved when the parts were found (the
    // LOD registry's records name it), and its distinct mesh renderers.
    LodGroup* lodGroup = nullptr;
    DynamicArray<TreeLodPart> parts{Label62};
    // The wind data of the first TreeComponent found on the LOD group's renderers.
    int32_t windDataRef = 0;
    NativeObject* windData = nullptr;
    // The billboard asset that the prototype's billboard renderer names.
    int32_t billboardDataRef = 0;
    BillboardAsset* billboardData = nullptr;
};
