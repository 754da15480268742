// Engine.Core.TerrainData: the detail layers and the splat layers with their alphamaps. Detail
// rectangles are in cells of the whole detail grid (patch count x cells per patch a side),
// alphamap rectangles in texels of the alphamap resolution; the layer of a detail call names a
// detail prototype.

#include <cstdint>
#include <cstring>

#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/bindings/terrain_binding_helpers.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/bindings/terrain_rectangle_checks.h"
#include "modules/terrain/bindings/terrain_script_records.h"
#include "modules/terrain/data/terrain_data.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"

namespace {

using TerrainBindingHelpers::DataOf;
using TerrainRectangleChecks::Rectangle;

// Like the splat accessor below, this gives a reference into the terrain data, so field writes and
// setters made through it act on the asset.
DetailDatabase& DetailsOf(ScriptObjectPtr self) { return DataOf(self).detailDatabase; }
SplatMaps& SplatsOf(ScriptObjectPtr self) { return DataOf(self).splatMaps; }

// The side of the square detail grid in cells, which every detail rectangle below is checked
// against: 128 patches of 16 cells give 2048.
int32_t DetailGridSide(const DetailDatabase& details)
{
    // The product is taken in 64 bits, as two large factors would overflow 32: 65536 x 65536 is
    // 4294967296, which is then held to INT32_MAX, the largest side an int32_t rectangle can be
    // checked against.
    const int64_t side = int64_t(details.PatchCount()) * details.PatchResolution();
    return side > INT32_MAX ? INT32_MAX : int32_t(side);
}

// clang-format off
float GetWavingGrassStrength(ScriptObjectPtr self) { return DetailsOf(self).wavingStrength; }
float GetWavingGrassAmount(ScriptObjectPtr self) { return DetailsOf(self).wavingAmount; }
float GetWavingGrassSpeed(ScriptObjectPtr self) { return DetailsOf(self).wavingSpeed; }
void GetWavingGrassTint(ScriptObjectPtr self, ColorRGBAf* out) { *out = DetailsOf(self).wavingTint; }
// The tint is the one waving-grass value this table lets a script write; it is stored straight
// into the field, with no further update from here.
void SetWavingGrassTint(ScriptObjectPtr self, const ColorRGBAf* tint) { DetailsOf(self).wavingTint = *tint; }
// Both factors of the grid side change together, so a rectangle that fitted before the call may be
// out of range after it.
void SetDetailGrid(ScriptObjectPtr self, int32_t patchCount, int32_t patchResolution) { DetailsOf(self).SetResolution(patchCount, patchResolution); }
int32_t GetDetailResolution(ScriptObjectPtr self) { return DetailGridSide(DetailsOf(self)); }
int32_t GetDetailResolutionPerPatch(ScriptObjectPtr self) { return DetailsOf(self).PatchResolution(); }
int32_t ResetDirtyDetailPatches(ScriptObjectPtr self) { return DetailsOf(self).ClearDirtyFlags(); }
// Leads to UnsupportedCall alone, though the terrain data of self is looked up first.
void RejectDetailOperation(ScriptObjectPtr self) { DetailsOf(self).UnsupportedCall(); }
int32_t GetSplatPrototypeCount(ScriptObjectPtr self) { return int32_t(SplatsOf(self).splatPrototypes.size()); }
int32_t GetAlphamapResolution(ScriptObjectPtr self) { return SplatsOf(self).alphamapResolution; }
void SetAlphamapResolution(ScriptObjectPtr self, int32_t resolution) { SplatsOf(self).SetAlphamapResolution(resolution); }
void SetBaseMapResolution(ScriptObjectPtr self, int32_t resolution) { SplatsOf(self).SetBaseMapResolution(resolution); }
// Works from the flag that MarkSplatMapsDirty writes, so a script that wants the base maps rebuilt
// marks them first and then calls this.
void UpdateSplatMapsIfDirty(ScriptObjectPtr self) { SplatsOf(self).UpdateBaseMapsIfDirty(); }
// The script's switch is stored as exactly 0 or 1. Only the flag changes here; no map is rebuilt
// until an update is asked for, and passing false clears a mark set earlier.
void MarkSplatMapsDirty(ScriptObjectPtr self, int32_t dirty) { SplatsOf(self).baseMapsDirty = Binding::ToBool(dirty) ? 1 : 0; }
// This count is the upper bound for the index that GetAlphamapTextureAt accepts.
int32_t GetAlphamapTextureCount(ScriptObjectPtr self) { return int32_t(SplatsOf(self).alphamapTextures.Size()); }
// clang-format on

// The detail prototypes are rebuilt, then the tree prototypes.
void RefreshAllPrototypes(ScriptObjectPtr self)
{
    TerrainData& data = DataOf(self);
    data.detailDatabase.Refresh();
    data.treeDatabase.RefreshPrototypes();
}

// The array holds newly made script objects, so changing one has no effect on the terrain until
// the array is handed back through SetDetailPrototypes.
ScriptArrayPtr GetDetailPrototypes(ScriptObjectPtr self)
{
    return TerrainScriptRecords::DetailPrototypeArray(DetailsOf(self).Prototypes());
}

void SetDetailPrototypes(ScriptObjectPtr self, ScriptArrayPtr prototypes)
{
    DetailDatabase& details = DetailsOf(self);
    // The whole array is converted into local records before the database is touched, so a null
    // element or a mismatched script class raises with the old prototypes still in place. A null
    // array reads as no records and sets an empty list.
    TerrainScriptRecords::RecordVector<DetailPrototype> records;
    TerrainScriptRecords::ReadDetailPrototypes(prototypes, records);
    details.SetPrototypes(records.data(), uint32_t(records.size()));
}

// Works in two passes over the same rectangle: the first counts the layers in use, the second
// writes their indices into an array of exactly that size. If layers 0 and 3 are used, the count
// is 2 and the array holds two integers.
ScriptArrayPtr GetSupportedLayersRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const DetailDatabase& details = DetailsOf(self);
    const Rectangle rectangle{x, y, width, height};
    const int32_t side = DetailGridSide(details);
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, side, side, "Detail layers");
    // With a null output the call only counts, which gives the size to allocate.
    const int32_t count = details.GetUsedPrototypes(x, y, width, height, nullptr);
    ScriptArrayPtr layers = ScriptArray::New(GraphicsScript::Int32ClassOrRaise(), int32_t(sizeof(int32_t)),
                                             uintptr_t(count > 0 ? count : 0));
    // The second pass is skipped when there is nothing to write, as an array of length zero has no
    // element to point at.
    if (layers != nullptr && count > 0)
        details.GetUsedPrototypes(x, y, width, height,
                                  reinterpret_cast<int32_t*>(ScriptArray::ElementAddress(layers, 0, sizeof(int32_t))));
    return layers;
}

// The rectangle inside the detail grid and the layer a detail prototype.
void CheckDetailRectangle(const DetailDatabase& details, const Rectangle& rectangle, int32_t layer)
{
    // In a grid of side 2048, x 2040 with width 8 ends at 2048 and passes, while width 9 ends at
    // 2049 and raises.
    const int32_t side = DetailGridSide(details);
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, side, side, "Detail densities");
    // The layer is checked even for an empty rectangle, and with no detail prototypes every layer
    // raises.
    TerrainRectangleChecks::RaiseUnlessIndex(layer, uint32_t(details.Prototypes().size()), "detail layer");
}

ScriptArrayPtr GetDetailLayerRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t layer)
{
    const DetailDatabase& details = DetailsOf(self);
    const Rectangle rectangle{x, y, width, height};
    CheckDetailRectangle(details, rectangle, layer);
    // Height is the first dimension, as for the heights, so a script indexes the result as [row,
    // column].
    ScriptArrayPtr densities = ScriptArray::New2D(GraphicsScript::Int32ClassOrRaise(), int32_t(sizeof(int32_t)),
                                                  uintptr_t(height), uintptr_t(width));
    if (densities != nullptr && rectangle.Area() != 0)
        details.GetDensities(x, y, width, height, layer,
                             reinterpret_cast<int32_t*>(ScriptArray::ElementAddress(densities, 0, sizeof(int32_t))));
    return densities;
}

// Writes one layer. The range, the layer and the array are checked in turn before the database is
// touched, so a rejected call leaves the densities as they were.
void SetDetailLayerRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t layer,
                        ScriptArrayPtr densities)
{
    DetailDatabase& details = DetailsOf(self);
    const Rectangle rectangle{x, y, width, height};
    CheckDetailRectangle(details, rectangle, layer);
    // The layer count is 1 because the array carries the densities of the single layer named: 8 x
    // 4 cells take 32 integers.
    TerrainRectangleChecks::RaiseUnlessSized(densities, rectangle, 1, "details");
    if (rectangle.Area() == 0)
        return;
    details.SetDensities(x, y, width, height, layer,
                         reinterpret_cast<const int32_t*>(ScriptArray::ElementAddress(densities, 0, sizeof(int32_t))));
}

// Reads the weights of all splat layers at once, unlike the detail calls, which take one layer
// each.
ScriptArrayPtr GetAlphamapsRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SplatMaps& splats = SplatsOf(self);
    const Rectangle rectangle{x, y, width, height};
    // The alphamap is square, so its resolution bounds both the columns and the rows.
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, splats.alphamapResolution, splats.alphamapResolution,
                                              "Alphamaps");
    const uintptr_t layers = splats.splatPrototypes.size();
    // The layer is the last dimension, so the weights of one texel lie side by side. With width 4
    // and 3 layers, element [1, 2, 0] is value (1 * 4 + 2) * 3 = 18.
    ScriptArrayPtr weights = ScriptArray::New3D(GraphicsScript::FloatClassOrRaise(), int32_t(sizeof(float)),
                                                uintptr_t(height), uintptr_t(width), layers);
    // Without splat prototypes the last dimension is zero, and the empty array is returned even
    // for a rectangle that has texels.
    if (weights != nullptr && rectangle.Area() != 0 && layers != 0)
        splats.GetAlphamaps(x, y, width, height,
                            reinterpret_cast<float*>(ScriptArray::ElementAddress(weights, 0, sizeof(float))));
    return weights;
}

void SetAlphamapsRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptArrayPtr map)
{
    SplatMaps& splats = SplatsOf(self);
    const Rectangle rectangle{x, y, width, height};
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, splats.alphamapResolution, splats.alphamapResolution,
                                              "Alphamaps");
    const uint64_t layers = splats.splatPrototypes.size();
    // The array must cover each layer of each texel: 4 x 2 texels with 3 layers take 24 values.
    // The layer count is the current one, so a script sets its prototypes before it sends weights
    // for them.
    TerrainRectangleChecks::RaiseUnlessSized(map, rectangle, layers, "map");
    // By now the array has passed the size check, so it is empty too and there is nothing to
    // store.
    if (rectangle.Area() == 0 || layers == 0)
        return;
    splats.SetAlphamaps(x, y, width, height,
                        reinterpret_cast<const float*>(ScriptArray::ElementAddress(map, 0, sizeof(float))));
}

ScriptObjectPtr GetAlphamapTextureAt(ScriptObjectPtr self, int32_t index)
{
    const SplatMaps& splats = SplatsOf(self);
    // Has to come before the cast below, which would turn an index of -1 into 4294967295.
    TerrainRectangleChecks::RaiseUnlessIndex(index, splats.alphamapTextures.Size(), "alphamap texture");
    return Binding::WrapperOf(splats.GetAlphamapTexture(uint32_t(index)));
}

// As with the detail prototypes, the script gets new objects and has to set the array back for its
// changes to count.
ScriptArrayPtr GetSplatPrototypes(ScriptObjectPtr self)
{
    return TerrainScriptRecords::SplatPrototypeArray(SplatsOf(self).splatPrototypes);
}

void SetSplatPrototypes(ScriptObjectPtr self, ScriptArrayPtr prototypes)
{
    SplatMaps& splats = SplatsOf(self);
    TerrainScriptRecords::RecordVector<SplatPrototype> records;
    // Reading comes first, so an array that raises leaves the splat prototypes unchanged, and a
    // null array sets an empty list.
    TerrainScriptRecords::ReadSplatPrototypes(prototypes, records);
    splats.SetPrototypes(records.data(), uint32_t(records.size()));
}

// The end mark closes the table and has to stay the last entry when calls are added.
const NativeCallBinding PaintCalls[] = {
    DATA_CALL(GetWavingGrassStrength),
    DATA_CALL(GetWavingGrassAmount),
    DATA_CALL(GetWavingGrassSpeed),
    DATA_CALL(GetWavingGrassTint),
    DATA_CALL(SetWavingGrassTint),
    DATA_CALL(SetDetailGrid),
    DATA_CALL(GetDetailResolution),
    DATA_CALL(GetDetailResolutionPerPatch),
    DATA_CALL(ResetDirtyDetailPatches),
    DATA_CALL(RefreshAllPrototypes),
    DATA_CALL(GetDetailPrototypes),
    DATA_CALL(SetDetailPrototypes),
    DATA_CALL(GetSupportedLayersRect),
    DATA_CALL(GetDetailLayerRect),
    DATA_CALL(SetDetailLayerRect),
    DATA_CALL(RejectDetailOperation),
    DATA_CALL(GetSplatPrototypeCount),
    DATA_CALL(GetAlphamapsRect),
    DATA_CALL(SetAlphamapsRect),
    DATA_CALL(GetAlphamapResolution),
    DATA_CALL(SetAlphamapResolution),
    DATA_CALL(SetBaseMapResolution),
    DATA_CALL(UpdateSplatMapsIfDirty),
    DATA_CALL(MarkSplatMapsDirty),
    DATA_CALL(GetAlphamapTextureAt),
    DATA_CALL(GetAlphamapTextureCount),
    DATA_CALL(GetSplatPrototypes),
    DATA_CALL(SetSplatPrototypes),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span views the static table without copying it and counts the end mark as an element.
std::span<const NativeCallBinding> TerrainBindings::PaintEntries() { return PaintCalls; }
