// Engine.Core.Terrain: the terrain component's settings, lightmaps, material, height queries and
// tree edits, and the static queries of the active terrains through the terrain manager (in
// the terrain slot; without it there are none); and Engine.Core.Tree, the tree component.

#include <cstdint>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "math/color.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/bindings/terrain_script_classes.h"
#include "modules/terrain/bindings/terrain_script_records.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/trees/tree_component.h"
#include "objects/entity.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

// Raises instead of returning when no live terrain stands behind the wrapper, so the calls below
// use the reference without a null test.
Terrain& TerrainOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<Terrain>(self); }

// The slot is read afresh at each query, so nothing here holds a stale manager between calls. The
// cast is unchecked: the slot must hold a TerrainManager or null.
TerrainManager* Manager() { return static_cast<TerrainManager*>(GetTerrainManagerSlot()); }

// ---- Static queries -----------------------------------------------------------------------

ScriptObjectPtr GetActiveTerrain()
{
    const TerrainManager* manager = Manager();
    return manager != nullptr ? Binding::WrapperOf(manager->GetFirstTerrain()) : nullptr;
}

// Builds a new array at each call, so a script may keep or change it without touching the
// manager's own list.
ScriptArrayPtr GetActiveTerrains()
{
    // The element class is resolved before the manager is looked at, so an unresolved class raises
    // even when no terrain is active.
    const ScriptClassPtr klass = TerrainScriptClassCache::ClassOrRaise(TerrainScriptClassCache::Get().terrainClass,
                                                                       TerrainScriptClassCache::TerrainClassName);
    const TerrainManager* manager = Manager();
    // Without a manager the count is 0 and the script gets an empty array, where GetActiveTerrain
    // answers null.
    const uint32_t count = manager != nullptr ? manager->GetTerrains().Size() : 0;
    // The elements are references to wrappers, hence the pointer size.
    ScriptArrayPtr terrains = ScriptArray::New(klass, int32_t(sizeof(void*)), count);
    // A count above 0 also proves that the manager is not null, which the dereference below relies
    // on.
    if (terrains != nullptr && count != 0) {
        const DynamicArray<Terrain*>& list = manager->GetTerrains();
        // The count was taken before the array was allocated and the list is held by reference, so
        // nothing in this loop may add or remove terrains.
        for (uint32_t i = 0; i < count; ++i)
            ScriptArray::SetRef(terrains, i, Binding::WrapperOf(list[i]));
    }
    return terrains;
}

ScriptObjectPtr CreateTerrainObject(ScriptObjectPtr data)
{
    const TerrainManager* manager = Manager();
    // Answers null before the data is even resolved.
    if (manager == nullptr)
        return nullptr;
    // The data goes through ObjectOrNull rather than the raising check, so absent data reaches the
    // manager as a null pointer.
    return Binding::WrapperOf(manager->CreateTerrainObject(Binding::ObjectOrNull<TerrainData>(data)));
}

// ---- Settings -----------------------------------------------------------------------------

// The bias a non-positive request is replaced by: the component's own default.
constexpr float DefaultTreeLodBias = Terrain::DefaultTreeLodBias;

// A packed channel read back as a float.
float Unpack(uint8_t channel) { return float(channel) / 255.0f; }

// Slot 0 is the low half of the packed word and slot 1 the high half; the index and transform
// calls below use the same two numbers.
int32_t LightmapIndexOf(const Terrain& terrain, int32_t slot)
{
    // With a packed word of 0x00050002, slot 0 keeps the low 16 bits and gives 2, while slot 1
    // shifts them out and gives 5.
    const uint16_t stored = uint16_t(terrain.GetLightmapSlots() >> (slot == 0 ? 0 : 16));
    // Scripts see "no lightmap" as -1. The half is widened from unsigned, so a stored 40000 comes
    // back as 40000 and cannot be mistaken for a negative index.
    return stored == Terrain::NoLightmap ? -1 : int32_t(stored);
}

// clang-format off
ScriptObjectPtr GetTerrainData(ScriptObjectPtr self) { return Binding::WrapperOf(TerrainOf(self).GetTerrainData()); }
// The settings backed by a plain field are read and written directly, with no range check in the
// thunk and no call that tells the component of the change.
float GetTreeDistance(ScriptObjectPtr self) { return TerrainOf(self).treeDrawDistance; }
void SetTreeDistance(ScriptObjectPtr self, float value) { TerrainOf(self).treeDrawDistance = value; }
float GetTreeBillboardDistance(ScriptObjectPtr self) { return TerrainOf(self).billboardDistance; }
void SetTreeBillboardDistance(ScriptObjectPtr self, float value) { TerrainOf(self).billboardDistance = value; }
float GetTreeCrossFadeLength(ScriptObjectPtr self) { return TerrainOf(self).crossFadeLength; }
void SetTreeCrossFadeLength(ScriptObjectPtr self, float value) { TerrainOf(self).crossFadeLength = value; }
int32_t GetTreeMaximumFullLODCount(ScriptObjectPtr self) { return TerrainOf(self).meshTreeLimit; }
void SetTreeMaximumFullLODCount(ScriptObjectPtr self, int32_t value) { TerrainOf(self).meshTreeLimit = value; }
float GetDetailObjectDistance(ScriptObjectPtr self) { return TerrainOf(self).detailDrawDistance; }
void SetDetailObjectDistance(ScriptObjectPtr self, float value) { TerrainOf(self).detailDrawDistance = value; }
float GetDetailObjectDensity(ScriptObjectPtr self) { return TerrainOf(self).GetDetailDensity(); }
// Density goes through the component's setter, unlike the distances around it; a direct field
// write would bypass whatever that setter does.
void SetDetailObjectDensity(ScriptObjectPtr self, float value) { TerrainOf(self).SetDetailDensity(value); }
float GetHeightmapPixelError(ScriptObjectPtr self) { return TerrainOf(self).screenErrorTolerance; }
void SetHeightmapPixelError(ScriptObjectPtr self, float value) { TerrainOf(self).screenErrorTolerance = value; }
int32_t GetHeightmapMaximumLOD(ScriptObjectPtr self) { return TerrainOf(self).lodLevelLimit; }
void SetHeightmapMaximumLOD(ScriptObjectPtr self, int32_t value) { TerrainOf(self).lodLevelLimit = value; }
float GetBasemapDistance(ScriptObjectPtr self) { return TerrainOf(self).baseMapDistance; }
void SetBasemapDistance(ScriptObjectPtr self, float value) { TerrainOf(self).baseMapDistance = value; }
int32_t GetLightmapIndex(ScriptObjectPtr self) { return LightmapIndexOf(TerrainOf(self), 0); }
void SetLightmapIndex(ScriptObjectPtr self, int32_t value) { TerrainOf(self).SetLightmapSlot(value, 0); }
int32_t GetRealtimeLightmapIndex(ScriptObjectPtr self) { return LightmapIndexOf(TerrainOf(self), 1); }
void SetRealtimeLightmapIndex(ScriptObjectPtr self, int32_t value) { TerrainOf(self).SetLightmapSlot(value, 1); }
// The assignment evaluates its right side first, so a receiver that raises leaves the output
// unwritten. The other calls that fill an output in one assignment work the same way.
void GetLightmapScaleOffset(ScriptObjectPtr self, Vector4f* out) { *out = TerrainOf(self).GetLightmapTransform(0); }
void SetLightmapScaleOffset(ScriptObjectPtr self, const Vector4f* value) { TerrainOf(self).SetLightmapTransform(*value, 0); }
void GetRealtimeLightmapScaleOffset(ScriptObjectPtr self, Vector4f* out) { *out = TerrainOf(self).GetLightmapTransform(1); }
void SetRealtimeLightmapScaleOffset(ScriptObjectPtr self, const Vector4f* value) { TerrainOf(self).SetLightmapTransform(*value, 1); }
bool GetCastShadows(ScriptObjectPtr self) { return TerrainOf(self).castsShadows != 0; }
// Script booleans arrive as 32-bit integers; ToBool reduces them first, so the field holds exactly
// 0 or 1.
void SetCastShadows(ScriptObjectPtr self, int32_t value) { TerrainOf(self).castsShadows = Binding::ToBool(value) ? 1 : 0; }
bool GetDrawHeightmap(ScriptObjectPtr self) { return TerrainOf(self).drawsHeightField != 0; }
void SetDrawHeightmap(ScriptObjectPtr self, int32_t value) { TerrainOf(self).drawsHeightField = Binding::ToBool(value) ? 1 : 0; }
bool GetDrawTreesAndFoliage(ScriptObjectPtr self) { return TerrainOf(self).drawsVegetation != 0; }
void SetDrawTreesAndFoliage(ScriptObjectPtr self, int32_t value) { TerrainOf(self).drawsVegetation = Binding::ToBool(value) ? 1 : 0; }
// The mode crosses as a bare integer and is stored as it comes, without a check against known
// modes.
int32_t GetReflectionProbeUsage(ScriptObjectPtr self) { return TerrainOf(self).probeMode; }
void SetReflectionProbeUsage(ScriptObjectPtr self, int32_t value) { TerrainOf(self).probeMode = value; }
int32_t GetMaterialType(ScriptObjectPtr self) { return TerrainOf(self).GetMaterialKind(); }
void SetMaterialType(ScriptObjectPtr self, int32_t value) { TerrainOf(self).SetMaterialKind(value); }
// The terrain holds a reference rather than a pointer, so the material is resolved anew at each
// read.
ScriptObjectPtr GetMaterialTemplate(ScriptObjectPtr self) { return Binding::WrapperOf(TerrainOf(self).GetCustomMaterial().Dereference()); }
float GetLegacyShininess(ScriptObjectPtr self) { return TerrainOf(self).GetLegacyShininess(); }
void SetLegacyShininess(ScriptObjectPtr self, float value) { TerrainOf(self).SetLegacyShininess(value); }
float SampleHeightAt(ScriptObjectPtr self, const Vector3f* position) { return TerrainOf(self).SampleHeight(*position); }
void ApplyDelayedHeights(ScriptObjectPtr self) { TerrainOf(self).ApplyDelayedHeightmapModification(); }
float GetTreeLODBiasMultiplier(ScriptObjectPtr self) { return TerrainOf(self).GetTreeRendererFactor(); }
bool GetCollectDetailPatches(ScriptObjectPtr self) { return TerrainOf(self).detailRenderFlag != 0; }
void SetCollectDetailPatches(ScriptObjectPtr self, int32_t value) { TerrainOf(self).detailRenderFlag = Binding::ToBool(value) ? 1 : 0; }
int32_t GetRenderFlags(ScriptObjectPtr self) { return TerrainOf(self).drawFlags; }
// Replaces the whole set of flags: to change one bit, a script must read the flags, alter that bit
// and write them all back.
void SetRenderFlags(ScriptObjectPtr self, int32_t value) { TerrainOf(self).drawFlags = value; }
void GetWorldPosition(ScriptObjectPtr self, Vector3f* out) { *out = TerrainOf(self).GetPosition(); }
// Flushing here means destroying the renderer sets, not submitting pending work.
void FlushRenderers(ScriptObjectPtr self) { TerrainOf(self).DestroyRendererSets(); }
// clang-format on

void SetTerrainData(ScriptObjectPtr self, ScriptObjectPtr data)
{
    // The receiver is checked on its own line so that a dead terrain raises before the data
    // argument is resolved.
    Terrain& terrain = TerrainOf(self);
    // The component is given an instance id, not a pointer. Null data becomes id 0, which is how a
    // script clears the reference.
    terrain.SetTerrainData(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<TerrainData>(data))});
}

void SetMaterialTemplate(ScriptObjectPtr self, ScriptObjectPtr material)
{
    Terrain& terrain = TerrainOf(self);
    // As with the terrain data, a null material becomes id 0 and so clears the custom material.
    terrain.SetCustomMaterial(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Material>(material))});
}

void GetLegacySpecular(ScriptObjectPtr self, ColorRGBAf* out)
{
    // The colour is kept in 8 bits per channel, so scripts read back steps of 1/255: a stored 255
    // gives exactly 1, a stored 128 about 0.502.
    const ColorRGBA32 colour = TerrainOf(self).GetLegacySpecularColor();
    *out = ColorRGBAf(Unpack(colour.r), Unpack(colour.g), Unpack(colour.b), Unpack(colour.a));
}

void SetLegacySpecular(ScriptObjectPtr self, const ColorRGBAf* colour)
{
    // Packing rounds each channel to 8 bits, so the getter need not return exactly the value that
    // was set.
    TerrainOf(self).SetLegacySpecularColor(PackColor(*colour));
}

// A probe blend entry as scripts hold it: the probe's reference, then its weight.
struct ProbeBlendRecord {
    // Only the size of this record is used here, as the element size of the emptied list. With
    // 8-byte pointers it is 16 bytes: 8 for the reference, 4 for the weight and 4 of padding.
    void* probe;
    float weight;
};

// The probe blend query does not reach the module: the list is emptied (its size 0, its
// version moved on), so that a script never reads stale probes. A null list, or an object that
// is no list, raises the null-reference exception rather than passing for an emptied one.
void GetReflectionProbes(ScriptObjectPtr self, ScriptObjectPtr list)
{
    constexpr const char* NullList = "The list is null";
    // The list is checked before the receiver, so a null list raises its own message even when the
    // terrain is dead too.
    if (list == nullptr)
        ScriptException::ThrowNullReference("%s", NullList);
    // Called only for its check; the result is dropped. Without it, a destroyed terrain would pass
    // unnoticed, since nothing below uses the receiver.
    TerrainOf(self);
    // No records are passed, so the two null sources go with a count of 0. A false answer means
    // that the object is not a list.
    if (!ScriptList::FromRecords(list, nullptr, nullptr, 0, sizeof(ProbeBlendRecord)))
        ScriptException::ThrowNullReference("%s", NullList);
}

void AddTree(ScriptObjectPtr self, const TreePlacement* instance)
{
    Terrain& terrain = TerrainOf(self);
    // The instance is read through the native struct, so a script layout that differs would put
    // fields at the wrong offsets. This must stay ahead of the dereference below; the layout is
    // enrolled in RegisterAll.
    TerrainScriptRecords::TreeInstanceLayout().RaiseUnlessSound();
    terrain.AddTreeInstance(*instance);
}

void SetNeighbours(ScriptObjectPtr self, ScriptObjectPtr left, ScriptObjectPtr top, ScriptObjectPtr right,
                   ScriptObjectPtr bottom)
{
    // All four sides are handed over in one call, and an absent one goes as null. A script that
    // changes one side must therefore pass the other three again.
    TerrainOf(self).SetNeighbours(Binding::ObjectOrNull<Terrain>(left), Binding::ObjectOrNull<Terrain>(top),
                                  Binding::ObjectOrNull<Terrain>(right), Binding::ObjectOrNull<Terrain>(bottom));
}

// A bias of 0 or less (or NaN) would hide every tree's detail: it warns and takes the default.
void SetTreeLODBiasMultiplier(ScriptObjectPtr self, float value)
{
    // Resolved first because the warning below needs the terrain's instance id.
    Terrain& terrain = TerrainOf(self);
    // The negated test is deliberate: every comparison with NaN is false, so NaN enters this
    // branch along with 0 and -1, whereas "value <= 0" would let it through. A small positive bias
    // such as 0.01 is kept.
    if (!(value > 0.0f)) {
        // Only a warning, tied to this terrain: the call goes on and still sets a factor.
        ReportAt("The tree level-of-detail bias must be positive: the default is used", ReportMode::Warning,
                 terrain.GetInstanceId());
        value = DefaultTreeLodBias;
    }
    terrain.SetTreeRendererFactor(value);
}

void RemoveTreesAt(ScriptObjectPtr self, const Vector2f* position, float radius, int32_t prototype)
{
    // The radius and the prototype index are not checked here; RemoveTrees receives them as the
    // script gave them.
    TerrainOf(self).RemoveTrees(position->x, position->y, radius, prototype);
}

// A null block releases the terrain's own.
void SetSplatPropertyBlock(ScriptObjectPtr self, ScriptObjectPtr block)
{
    Terrain& terrain = TerrainOf(self);
    // A property block is not a native object with an instance id: its wrapper carries the sheet's
    // address in a word, read here without a type check. The sheet is passed as const, so the
    // script's block is not altered.
    terrain.SetSplatPropertyBlock(static_cast<const PropertySheet*>(HandleStyle::RecordWord(block)));
}

void GetSplatPropertyBlock(ScriptObjectPtr self, ScriptObjectPtr block)
{
    const Terrain& terrain = TerrainOf(self);
    // The sheet belongs to the script's block and is filled in place, hence the pointer to
    // non-const.
    auto* sheet = static_cast<PropertySheet*>(HandleStyle::RecordWord(block));
    // Null is an error here, unlike in the setter, because there is no sheet to write into. The
    // test is on the word, so a wrapper that holds no sheet raises as well.
    if (sheet == nullptr)
        ScriptException::ThrowNullReference("The property block to fill is null");
    terrain.GetSplatPropertyBlock(*sheet);
}

// ---- Tree component -----------------------------------------------------------------------

bool HasWindData(ScriptObjectPtr self)
{
    // The reference is resolved, not just compared with zero, so an id whose asset cannot be found
    // answers false. The receiver is a tree component, so TerrainOf cannot serve here.
    return Binding::ThisOrThrow<TreeComponent>(self).windData.Dereference() != nullptr;
}

// The registered name is the function's own spelling, so renaming a thunk also renames the call
// that scripts bind to. The function must not be overloaded, or its address would be ambiguous.
#define TERRAIN_CALL(function) BindNativeCall<&function>("Engine.Core.Terrain::" #function)

// A new thunk is reachable from scripts only once it is listed here, above the end mark, where
// registration stops. The tree component's entry is written out because the macro would put it
// under Terrain.
const NativeCallBinding TerrainCalls[] = {
    TERRAIN_CALL(GetActiveTerrain),
    TERRAIN_CALL(GetActiveTerrains),
    TERRAIN_CALL(CreateTerrainObject),
    TERRAIN_CALL(GetTerrainData),
    TERRAIN_CALL(SetTerrainData),
    TERRAIN_CALL(GetTreeDistance),
    TERRAIN_CALL(SetTreeDistance),
    TERRAIN_CALL(GetTreeBillboardDistance),
    TERRAIN_CALL(SetTreeBillboardDistance),
    TERRAIN_CALL(GetTreeCrossFadeLength),
    TERRAIN_CALL(SetTreeCrossFadeLength),
    TERRAIN_CALL(GetTreeMaximumFullLODCount),
    TERRAIN_CALL(SetTreeMaximumFullLODCount),
    TERRAIN_CALL(GetDetailObjectDistance),
    TERRAIN_CALL(SetDetailObjectDistance),
    TERRAIN_CALL(GetDetailObjectDensity),
    TERRAIN_CALL(SetDetailObjectDensity),
    TERRAIN_CALL(GetHeightmapPixelError),
    TERRAIN_CALL(SetHeightmapPixelError),
    TERRAIN_CALL(GetHeightmapMaximumLOD),
    TERRAIN_CALL(SetHeightmapMaximumLOD),
    TERRAIN_CALL(GetBasemapDistance),
    TERRAIN_CALL(SetBasemapDistance),
    TERRAIN_CALL(GetLightmapIndex),
    TERRAIN_CALL(SetLightmapIndex),
    TERRAIN_CALL(GetRealtimeLightmapIndex),
    TERRAIN_CALL(SetRealtimeLightmapIndex),
    TERRAIN_CALL(GetLightmapScaleOffset),
    TERRAIN_CALL(SetLightmapScaleOffset),
    TERRAIN_CALL(GetRealtimeLightmapScaleOffset),
    TERRAIN_CALL(SetRealtimeLightmapScaleOffset),
    TERRAIN_CALL(GetCastShadows),
    TERRAIN_CALL(SetCastShadows),
    TERRAIN_CALL(GetDrawHeightmap),
    TERRAIN_CALL(SetDrawHeightmap),
    TERRAIN_CALL(GetDrawTreesAndFoliage),
    TERRAIN_CALL(SetDrawTreesAndFoliage),
    TERRAIN_CALL(GetReflectionProbeUsage),
    TERRAIN_CALL(SetReflectionProbeUsage),
    TERRAIN_CALL(GetReflectionProbes),
    TERRAIN_CALL(GetMaterialType),
    TERRAIN_CALL(SetMaterialType),
    TERRAIN_CALL(GetMaterialTemplate),
    TERRAIN_CALL(SetMaterialTemplate),
    TERRAIN_CALL(GetLegacySpecular),
    TERRAIN_CALL(SetLegacySpecular),
    TERRAIN_CALL(GetLegacyShininess),
    TERRAIN_CALL(SetLegacyShininess),
    TERRAIN_CALL(SampleHeightAt),
    TERRAIN_CALL(ApplyDelayedHeights),
    TERRAIN_CALL(AddTree),
    TERRAIN_CALL(SetNeighbours),
    TERRAIN_CALL(GetTreeLODBiasMultiplier),
    TERRAIN_CALL(SetTreeLODBiasMultiplier),
    TERRAIN_CALL(GetCollectDetailPatches),
    TERRAIN_CALL(SetCollectDetailPatches),
    TERRAIN_CALL(GetRenderFlags),
    TERRAIN_CALL(SetRenderFlags),
    TERRAIN_CALL(GetWorldPosition),
    TERRAIN_CALL(FlushRenderers),
    TERRAIN_CALL(RemoveTreesAt),
    TERRAIN_CALL(SetSplatPropertyBlock),
    TERRAIN_CALL(GetSplatPropertyBlock),
    BindNativeCall<&HasWindData>("Engine.Core.Tree::HasWindData"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span refers to the static table without copying it, so it stays valid for the whole run.
std::span<const NativeCallBinding> TerrainBindings::TerrainEntries() { return TerrainCalls; }
