// Engine.Core.TerrainData: construction, the user set and the heightmap. The detail, splat and
// tree calls of the same class live beside it (terrain_paint_bindings.cpp,
// terrain_tree_bindings.cpp).

#include <cstring>

#include "core/memory/fresh_page_population.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "math/aabb.h"
#include "modules/terrain/bindings/terrain_bindings.h"
#include "modules/terrain/bindings/terrain_binding_helpers.h"
#include "modules/terrain/bindings/terrain_rectangle_checks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "objects/entity.h"
#include "objects/load_mode.h"
#include "objects/object_system.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using TerrainRectangleChecks::Rectangle;

// No copy is made here: the result refers to the heightmap inside the terrain data that DataOf
// finds for the script object, so a setter called through it changes the asset itself.
Heightmap& HeightmapOf(ScriptObjectPtr self) { return TerrainBindingHelpers::DataOf(self).heightmap; }

// The script's new terrain data is bound to a new native asset of the default heightmap.
void Create(ScriptObjectPtr self)
{
    NativeObject* object = ProduceObject(&TerrainData::typeRecord, 0, Label50, CreateMode::Normal);
    // Nothing is bound yet at this point, so a failed creation leaves the script object without a
    // native one and raises nothing here.
    if (object == nullptr)
        return;
    auto* data = static_cast<TerrainData*>(object);
    // The order matters: the object is reset before its heightmap takes a resolution, and OnLoaded
    // runs last, on terrain data that already has both its heightmap and its script object.
    data->Reset();
    data->AfterReset();
    data->heightmap.SetResolution(0);
    ScriptObject::GetOrCreateWrapperLocked(self, data);
    data->OnLoaded(LoadMode::MadeByCode);
}

// The entity of a terrain component argument; null for null or a destroyed component.
Entity* UserEntity(ScriptObjectPtr terrain)
{
    // The component is tested before GetEntity is called on it. The three user calls below pass a
    // null entity on to the terrain data and raise nothing themselves.
    Terrain* component = Binding::ObjectOrNull<Terrain>(terrain);
    return component != nullptr ? component->GetEntity() : nullptr;
}

// Users are told apart by entity, not by component, so asking with another Terrain of the same
// entity gives the same answer.
bool HasTerrainUser(ScriptObjectPtr self, ScriptObjectPtr user)
{
    return TerrainBindingHelpers::DataOf(self).HasUser(UserEntity(user));
}
void AddTerrainUser(ScriptObjectPtr self, ScriptObjectPtr user)
{
    TerrainBindingHelpers::DataOf(self).AddUser(UserEntity(user));
}
// The entity is found through the component, as when it was added. Once the component is destroyed
// the lookup gives null, so a user has to be removed while its component still lives.
void RemoveTerrainUser(ScriptObjectPtr self, ScriptObjectPtr user)
{
    TerrainBindingHelpers::DataOf(self).RemoveUser(UserEntity(user));
}

// clang-format off
int32_t GetHeightmapWidth(ScriptObjectPtr self) { return HeightmapOf(self).GetWidth(); }
int32_t GetHeightmapHeight(ScriptObjectPtr self) { return HeightmapOf(self).GetHeight(); }
void SetHeightmapResolution(ScriptObjectPtr self, int32_t resolution) { HeightmapOf(self).SetResolution(resolution); }
// Vectors cross the script boundary by pointer, written to out or read from a const argument,
// while the scalar calls return their value directly.
void GetHeightmapScale(ScriptObjectPtr self, Vector3f* out) { *out = HeightmapOf(self).GetScale(); }
void GetSize(ScriptObjectPtr self, Vector3f* out) { *out = HeightmapOf(self).GetSize(); }
void SetSize(ScriptObjectPtr self, const Vector3f* size) { HeightmapOf(self).SetSize(*size); }
void SetHeightmapThickness(ScriptObjectPtr self, float value) { HeightmapOf(self).SetThickness(value); }
// Takes whole sample coordinates, where the interpolated calls below take floats.
float GetSampleHeight(ScriptObjectPtr self, int32_t x, int32_t y) { return HeightmapOf(self).GetHeight(x, y); }
float GetInterpolatedHeightAt(ScriptObjectPtr self, float x, float y) { return HeightmapOf(self).GetInterpolatedHeight(x, y); }
float GetSteepnessAt(ScriptObjectPtr self, float x, float y) { return HeightmapOf(self).GetSteepness(x, y); }
void GetInterpolatedNormalAt(ScriptObjectPtr self, float x, float y, Vector3f* out) { *out = HeightmapOf(self).GetInterpolatedNormal(x, y); }
// Needs no terrain data: a script can learn which resolution a request leads to without changing a
// heightmap.
int32_t GetAdjustedResolution(int32_t requested) { return Heightmap::ResolutionForRequest(requested); }
// clang-format on

// The root patch's terrain-local bounds.
void GetBounds(ScriptObjectPtr self, AABB* out)
{
    // Patch (0, 0) of level GetLevels() is the root, so one patch's bounds stand for the whole
    // heightmap.
    const Heightmap& heightmap = HeightmapOf(self);
    *out = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
}

// The native copy gets only a start pointer and the rectangle, so the range check and the array's
// exact size are what keep it within both buffers.
ScriptArrayPtr GetHeightsRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const Heightmap& heightmap = HeightmapOf(self);
    const Rectangle rectangle{x, y, width, height};
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, heightmap.GetWidth(), heightmap.GetHeight(), "Heights");
    // Rows come first: a rectangle 3 wide and 2 high gives a [2, 3] array, where [row, column] is
    // value row * 3 + column.
    ScriptArrayPtr heights = ScriptArray::New2D(GraphicsScript::FloatClassOrRaise(), int32_t(sizeof(float)),
                                                uintptr_t(height), uintptr_t(width));
    // An empty rectangle still returns an array, with a zero dimension, and has no first element
    // whose address could be taken.
    if (heights == nullptr || rectangle.Area() == 0)
        return heights;
    // A large result is a fresh mapping of the runtime's, written whole just below.
    float* out = reinterpret_cast<float*>(ScriptArray::ElementAddress(heights, 0, sizeof(float)));
    // The size is in bytes and is widened before the product: 513 x 513 samples are 263169 floats,
    // or 1052676 bytes.
    PopulateFreshPages(out, size_t(rectangle.Area()) * sizeof(float));
    heightmap.GetHeights(x, y, width, height, out);
    return heights;
}

// Shared by the immediate and the delayed call. It keeps the whole terrain data at hand, not just
// the heightmap, because the trees may have to follow the new heights.
void SetHeights(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptArrayPtr heights,
                bool delay)
{
    TerrainData& data = TerrainBindingHelpers::DataOf(self);
    const Rectangle rectangle{x, y, width, height};
    TerrainRectangleChecks::RaiseUnlessInside(rectangle, data.heightmap.GetWidth(), data.heightmap.GetHeight(),
                                              "Heights");
    // Runs before the early return, so a null array raises even for an empty rectangle, and an
    // empty rectangle takes only an empty array.
    TerrainRectangleChecks::RaiseUnlessSized(heights, rectangle, 1, "heights");
    if (rectangle.Area() == 0)
        return;
    data.heightmap.SetHeights(x, y, width, height,
                              reinterpret_cast<const float*>(ScriptArray::ElementAddress(heights, 0, sizeof(float))),
                              delay);
    // Trees are snapped after the new heights are stored, since they take their height from them.
    // A delayed write skips this step, so the trees keep their old heights until something else
    // snaps them.
    if (!delay)
        data.treeDatabase.SnapInstancesToHeight();
}

void SetHeightsRect(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptArrayPtr heights)
{
    SetHeights(self, x, y, width, height, heights, false);
}
void SetHeightsRectDelayed(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                           ScriptArrayPtr heights)
{
    SetHeights(self, x, y, width, height, heights, true);
}

// SetHeights is not listed itself; scripts reach it through the two calls that fix its delay
// argument.
const NativeCallBinding HeightmapCalls[] = {
    DATA_CALL(Create),
    DATA_CALL(HasTerrainUser),
    DATA_CALL(AddTerrainUser),
    DATA_CALL(RemoveTerrainUser),
    DATA_CALL(GetHeightmapWidth),
    DATA_CALL(GetHeightmapHeight),
    DATA_CALL(SetHeightmapResolution),
    DATA_CALL(GetHeightmapScale),
    DATA_CALL(GetSize),
    DATA_CALL(SetSize),
    DATA_CALL(GetBounds),
    DATA_CALL(SetHeightmapThickness),
    DATA_CALL(GetSampleHeight),
    DATA_CALL(GetInterpolatedHeightAt),
    DATA_CALL(GetHeightsRect),
    DATA_CALL(SetHeightsRect),
    DATA_CALL(SetHeightsRectDelayed),
    DATA_CALL(GetSteepnessAt),
    DATA_CALL(GetInterpolatedNormalAt),
    DATA_CALL(GetAdjustedResolution),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole static table, end mark included, so its size is one more than the
// number of calls. No copy is made and the table lives as long as the program.
std::span<const NativeCallBinding> TerrainBindings::HeightmapEntries() { return HeightmapCalls; }
