// The obstacle component's calls. Scripts see a box's full size; the component keeps half
// extents, and a capsule's radius and height are its extents' x and twice their y.

#include <cstdint>

#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/nav_obstacle.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// The reference that comes back is used without a further test in the accessors below, so the
// receiver check has to happen here, before the component is read or changed.
NavObstacle& ObstacleOf(ScriptObjectPtr self) { return ThisOrThrow<NavObstacle>(self); }

// clang-format off
float GetRadius(ScriptObjectPtr self) { return ObstacleOf(self).GetExtents().x; }
// The script's radius goes on as it is, without being turned into an extents vector here;
// GetRadius then reads x of the component's extents.
void SetRadius(ScriptObjectPtr self, float value) { ObstacleOf(self).SetRadius(value); }
// Extents are measured from the centre, so a y extent of 1.5 reads as a height of 3.
float GetHeight(ScriptObjectPtr self) { return ObstacleOf(self).GetExtents().y * 2.0f; }
// The full height is handed over unhalved, whereas SetSize halves before it calls the component.
// Keep the two conventions apart when changing either.
void SetHeight(ScriptObjectPtr self, float value) { ObstacleOf(self).SetHeight(value); }
// Vectors go back through the caller's pointer. The receiver is resolved before the write, so a
// raise leaves the result as it was.
void GetVelocity(ScriptObjectPtr self, Vector3f* result) { *result = ObstacleOf(self).GetVelocity(); }
void SetVelocity(ScriptObjectPtr self, const Vector3f* value) { ObstacleOf(self).SetVelocity(*value); }
bool GetCarving(ScriptObjectPtr self) { return ObstacleOf(self).GetCarving(); }
// Script booleans arrive as 32-bit integers and are converted to bool before the component sees
// them.
void SetCarving(ScriptObjectPtr self, int32_t on) { ObstacleOf(self).SetCarving(Binding::ToBool(on)); }
bool GetCarveOnlyStationary(ScriptObjectPtr self) { return ObstacleOf(self).GetCarveOnlyStationary(); }
void SetCarveOnlyStationary(ScriptObjectPtr self, int32_t on) { ObstacleOf(self).SetCarveOnlyStationary(Binding::ToBool(on)); }
float GetCarvingMoveThreshold(ScriptObjectPtr self) { return ObstacleOf(self).GetCarvingMoveThreshold(); }
void SetCarvingMoveThreshold(ScriptObjectPtr self, float value) { ObstacleOf(self).SetCarvingMoveThreshold(value); }
float GetCarvingTimeToStationary(ScriptObjectPtr self) { return ObstacleOf(self).GetCarvingTimeToStationary(); }
void SetCarvingTimeToStationary(ScriptObjectPtr self, float value) { ObstacleOf(self).SetCarvingTimeToStationary(value); }
// The shape crosses the script boundary as a plain 32-bit number in both directions, with no
// mapping in between.
int32_t GetShape(ScriptObjectPtr self) { return ObstacleOf(self).GetShape(); }
void SetShape(ScriptObjectPtr self, int32_t value) { ObstacleOf(self).SetShape(value); }
void GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = ObstacleOf(self).GetCenter(); }
void SetCenter(ScriptObjectPtr self, const Vector3f* value) { ObstacleOf(self).SetCenter(*value); }
// Doubles the half extents on every axis: (0.5, 1, 2) is reported as (1, 2, 4).
void GetSize(ScriptObjectPtr self, Vector3f* result) { *result = ObstacleOf(self).GetExtents() * 2.0f; }
// The inverse of GetSize: (1, 2, 4) is handed on as (0.5, 1, 2). The two factors must stay
// reciprocal, or reading a size and writing it back would change the box.
void SetSize(ScriptObjectPtr self, const Vector3f* value) { ObstacleOf(self).SetExtents(*value * 0.5f); }
void FitToRendererBounds(ScriptObjectPtr self) { ObstacleOf(self).FitToRendererBounds(); }
// clang-format on

#define OBSTACLE_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.NavObstacle::" name)

// Pairs the full script name with its function. The end mark must stay last, because registration
// stops there and would pass over a row placed after it.
const NativeCallBinding Entries[] = {
    OBSTACLE_ENTRY("GetRadius", GetRadius),
    OBSTACLE_ENTRY("SetRadius", SetRadius),
    OBSTACLE_ENTRY("GetHeight", GetHeight),
    OBSTACLE_ENTRY("SetHeight", SetHeight),
    OBSTACLE_ENTRY("GetVelocity", GetVelocity),
    OBSTACLE_ENTRY("SetVelocity", SetVelocity),
    OBSTACLE_ENTRY("GetCarving", GetCarving),
    OBSTACLE_ENTRY("SetCarving", SetCarving),
    OBSTACLE_ENTRY("GetCarveOnlyStationary", GetCarveOnlyStationary),
    OBSTACLE_ENTRY("SetCarveOnlyStationary", SetCarveOnlyStationary),
    OBSTACLE_ENTRY("GetCarvingMoveThreshold", GetCarvingMoveThreshold),
    OBSTACLE_ENTRY("SetCarvingMoveThreshold", SetCarvingMoveThreshold),
    OBSTACLE_ENTRY("GetCarvingTimeToStationary", GetCarvingTimeToStationary),
    OBSTACLE_ENTRY("SetCarvingTimeToStationary", SetCarvingTimeToStationary),
    OBSTACLE_ENTRY("GetShape", GetShape),
    OBSTACLE_ENTRY("SetShape", SetShape),
    OBSTACLE_ENTRY("GetCenter", GetCenter),
    OBSTACLE_ENTRY("SetCenter", SetCenter),
    OBSTACLE_ENTRY("GetSize", GetSize),
    OBSTACLE_ENTRY("SetSize", SetSize),
    OBSTACLE_ENTRY("FitToRendererBounds", FitToRendererBounds),
    NativeCallBinding::EndMark(),
};

#undef OBSTACLE_ENTRY

}  // namespace

// The span points at a constant array with static lifetime, so it stays valid after the call.
std::span<const NativeCallBinding> NavigationBindings::ObstacleEntries() { return Entries; }
