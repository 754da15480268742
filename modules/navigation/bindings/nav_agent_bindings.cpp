// The agent component's calls. Every entry checks a path argument first, then the agent; the
// requests report and answer as the agent's own operations do out of the crowd.

#include <cstdint>

#include "modules/navigation/bindings/nav_path_object.h"
#include "modules/navigation/bindings/navigation_bindings.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "objects/instance_id_map.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// Resolves the script object to its native agent, afresh on each call; no entry keeps the
// reference afterwards. A self that ThisOrThrow refuses leaves by exception, so the agent's own
// method is never reached.
NavAgent& AgentOf(ScriptObjectPtr self) { return ThisOrThrow<NavAgent>(self); }

// The component that owns a link, as its wrapper; null when the id names no live object.
ScriptObjectPtr OwnerWrapper(int32_t ownerInstanceId)
{
    // A missing map and an id of 0 both skip the lookup and end as a null owner, the same value a
    // failed Find is taken to give, so WrapperOf has a single null case to turn into the script's
    // null.
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* owner = map != nullptr && ownerInstanceId != 0 ? map->Find(ownerInstanceId) : nullptr;
    return Binding::WrapperOf(owner);
}

// clang-format off
float GetRadius(ScriptObjectPtr self) { return AgentOf(self).GetRadius(); }
// The plain setters hand the value on as it came. No range is checked at this layer, so any limit
// on a radius, speed or priority has to be kept by the agent itself.
void SetRadius(ScriptObjectPtr self, float value) { AgentOf(self).SetRadius(value); }
float GetHeight(ScriptObjectPtr self) { return AgentOf(self).GetHeight(); }
void SetHeight(ScriptObjectPtr self, float value) { AgentOf(self).SetHeight(value); }
float GetBaseOffset(ScriptObjectPtr self) { return AgentOf(self).GetBaseOffset(); }
void SetBaseOffset(ScriptObjectPtr self, float value) { AgentOf(self).SetBaseOffset(value); }
float GetSpeed(ScriptObjectPtr self) { return AgentOf(self).GetSpeed(); }
void SetSpeed(ScriptObjectPtr self, float value) { AgentOf(self).SetSpeed(value); }
float GetAngularSpeed(ScriptObjectPtr self) { return AgentOf(self).GetAngularSpeed(); }
void SetAngularSpeed(ScriptObjectPtr self, float value) { AgentOf(self).SetAngularSpeed(value); }
float GetAcceleration(ScriptObjectPtr self) { return AgentOf(self).GetAcceleration(); }
void SetAcceleration(ScriptObjectPtr self, float value) { AgentOf(self).SetAcceleration(value); }
float GetStoppingDistance(ScriptObjectPtr self) { return AgentOf(self).GetStoppingDistance(); }
void SetStoppingDistance(ScriptObjectPtr self, float value) { AgentOf(self).SetStoppingDistance(value); }
int32_t GetAvoidancePriority(ScriptObjectPtr self) { return AgentOf(self).GetAvoidancePriority(); }
void SetAvoidancePriority(ScriptObjectPtr self, int32_t value) { AgentOf(self).SetAvoidancePriority(value); }
// The avoidance type crosses as a bare integer in both directions, with no enum conversion here.
int32_t GetObstacleAvoidanceType(ScriptObjectPtr self) { return AgentOf(self).GetObstacleAvoidanceType(); }
void SetObstacleAvoidanceType(ScriptObjectPtr self, int32_t value) { AgentOf(self).SetObstacleAvoidanceType(value); }
// Area masks are unsigned in the agent but signed in the script call. The cast keeps all 32 bits,
// so a mask with every bit set, 0xFFFFFFFF, reads as -1 in script.
int32_t GetAreaMask(ScriptObjectPtr self) { return static_cast<int32_t>(AgentOf(self).GetAreaMask()); }
// The reverse of the getter's cast: -1 from script becomes 0xFFFFFFFF again, so a mask survives a
// round trip unchanged.
void SetAreaMask(ScriptObjectPtr self, int32_t value) { AgentOf(self).SetAreaMask(static_cast<uint32_t>(value)); }
// Read-only for script: the table below binds no setter for the current mask.
int32_t GetCurrentAreaMask(ScriptObjectPtr self) { return static_cast<int32_t>(AgentOf(self).GetCurrentAreaMask()); }
bool GetAutoTraverseOffMeshLinks(ScriptObjectPtr self) { return AgentOf(self).GetAutoTraverseOffMeshLinks(); }
// Flags come in as 32-bit integers and pass through ToBool before the agent sees them, while the
// getters return bool directly. A new flag setter should take the same form.
void SetAutoTraverseOffMeshLinks(ScriptObjectPtr self, int32_t on) { AgentOf(self).SetAutoTraverseOffMeshLinks(Binding::ToBool(on)); }
bool GetAutoBraking(ScriptObjectPtr self) { return AgentOf(self).GetAutoBraking(); }
void SetAutoBraking(ScriptObjectPtr self, int32_t on) { AgentOf(self).SetAutoBraking(Binding::ToBool(on)); }
bool GetAutoRepath(ScriptObjectPtr self) { return AgentOf(self).GetAutoRepath(); }
void SetAutoRepath(ScriptObjectPtr self, int32_t on) { AgentOf(self).SetAutoRepath(Binding::ToBool(on)); }
bool GetUpdatePosition(ScriptObjectPtr self) { return AgentOf(self).GetUpdatePosition(); }
void SetUpdatePosition(ScriptObjectPtr self, int32_t on) { AgentOf(self).SetUpdatePosition(Binding::ToBool(on)); }
bool GetUpdateRotation(ScriptObjectPtr self) { return AgentOf(self).GetUpdateRotation(); }
void SetUpdateRotation(ScriptObjectPtr self, int32_t on) { AgentOf(self).SetUpdateRotation(Binding::ToBool(on)); }
bool IsOnNavMesh(ScriptObjectPtr self) { return AgentOf(self).IsOnNavMesh(); }
// Vectors go back through a pointer supplied by the caller, which must name writable storage. The
// right side is evaluated first, so when AgentOf throws the caller's vector keeps its old
// contents.
void GetDestination(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetDestination(); }
// Vector arguments arrive by pointer and are dereferenced without a test, so the caller must
// always pass a real vector. The result is the agent's own answer to the request.
bool SetDestination(ScriptObjectPtr self, const Vector3f* value) { return AgentOf(self).SetDestination(*value); }
void GetVelocity(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetVelocity(); }
void SetVelocity(ScriptObjectPtr self, const Vector3f* value) { AgentOf(self).SetVelocity(*value); }
void GetDesiredVelocity(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetDesiredVelocity(); }
void GetNextPosition(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetNextPosition(); }
void SetNextPosition(ScriptObjectPtr self, const Vector3f* value) { AgentOf(self).SetNextPosition(*value); }
void GetSteeringTarget(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetSteeringTarget(); }
void GetPathEndPosition(ScriptObjectPtr self, Vector3f* result) { *result = AgentOf(self).GetPathEndPosition(); }
float GetRemainingDistance(ScriptObjectPtr self) { return AgentOf(self).GetRemainingDistance(); }
bool IsOnOffMeshLink(ScriptObjectPtr self) { return AgentOf(self).IsOnOffMeshLink(); }
void ActivateCurrentOffMeshLink(ScriptObjectPtr self, int32_t on) { AgentOf(self).ActivateCurrentOffMeshLink(Binding::ToBool(on)); }
// Copies the whole link record out, including ownerInstanceId. The record carries the owner only
// as an id; script gets the object itself through GetCurrentOffMeshLinkOwner.
void GetCurrentOffMeshLinkData(ScriptObjectPtr self, OffMeshLinkData* result) { *result = AgentOf(self).GetCurrentOffMeshLinkData(); }
void GetNextOffMeshLinkData(ScriptObjectPtr self, OffMeshLinkData* result) { *result = AgentOf(self).GetNextOffMeshLinkData(); }
// Fetches the link record again and uses only its owner id. The id is looked up at the time of the
// call, so an owner destroyed since the link was recorded comes back as null rather than as a
// stale object.
ScriptObjectPtr GetCurrentOffMeshLinkOwner(ScriptObjectPtr self) { return OwnerWrapper(AgentOf(self).GetCurrentOffMeshLinkData().ownerInstanceId); }
ScriptObjectPtr GetNextOffMeshLinkOwner(ScriptObjectPtr self) { return OwnerWrapper(AgentOf(self).GetNextOffMeshLinkData().ownerInstanceId); }
void CompleteOffMeshLink(ScriptObjectPtr self) { AgentOf(self).CompleteOffMeshLink(); }
bool HasPath(ScriptObjectPtr self) { return AgentOf(self).HasPath(); }
bool IsPathPending(ScriptObjectPtr self) { return AgentOf(self).IsPathPending(); }
bool IsPathStale(ScriptObjectPtr self) { return AgentOf(self).IsPathStale(); }
// The status crosses as the enum's number, so the script side's values must stay in step with the
// native enum; reordering the native one would change what script reads.
int32_t GetPathStatus(ScriptObjectPtr self) { return static_cast<int32_t>(AgentOf(self).GetPathStatus()); }
bool Warp(ScriptObjectPtr self, const Vector3f* position) { return AgentOf(self).Warp(*position); }
void Move(ScriptObjectPtr self, const Vector3f* offset) { AgentOf(self).Move(*offset); }
void Stop(ScriptObjectPtr self) { AgentOf(self).Stop(); }
void Resume(ScriptObjectPtr self) { AgentOf(self).Resume(); }
void ResetPath(ScriptObjectPtr self) { AgentOf(self).ResetPath(); }
// The agent fills the caller's hit record in place through a reference, and the bool carries its
// answer separately. The pointer must therefore name a real record even when the caller only wants
// the bool.
bool FindClosestEdge(ScriptObjectPtr self, NavHit* hit) { return AgentOf(self).FindClosestEdge(*hit); }
bool Raycast(ScriptObjectPtr self, const Vector3f* target, NavHit* hit) { return AgentOf(self).Raycast(*target, *hit); }
// Bound under the name SamplePathPosition but served by the agent's SampleAlongPath. The mask is
// converted as in SetAreaMask, so -1 selects every bit.
bool SamplePathPosition(ScriptObjectPtr self, int32_t areaMask, float maxDistance, NavHit* hit) { return AgentOf(self).SampleAlongPath(static_cast<uint32_t>(areaMask), maxDistance, *hit); }
// The signed index is converted to unsigned, so a negative area reaches the agent as a very large
// one: -1 becomes 4294967295. An upper bound test alone is then enough to refuse it. GetAreaCost
// converts the same way.
void SetAreaCost(ScriptObjectPtr self, int32_t area, float cost) { AgentOf(self).SetAreaCost(static_cast<uint32_t>(area), cost); }
float GetAreaCost(ScriptObjectPtr self, int32_t area) { return AgentOf(self).GetAreaCost(static_cast<uint32_t>(area)); }
// clang-format on

// Whether the crowd holds the agent stopped; false out of the crowd.
bool IsStopped(ScriptObjectPtr self)
{
    // Resolved before the crowd is looked for, so a bad self throws even when there is no manager,
    // instead of quietly answering false.
    const NavAgent& agent = AgentOf(self);
    const NavMeshManager* manager = GetNavMeshManager();
    const Crowd* crowd = manager != nullptr ? manager->GetCrowd() : nullptr;
    // A handle of -1 marks an agent outside the crowd. It must be ruled out before GetAgent, which
    // is given the handle as it stands.
    if (crowd == nullptr || agent.GetCrowdHandle() == -1)
        return false;
    // The flags word holds several bits; the mask keeps the stopped one and the comparison turns
    // it into a bool.
    return (crowd->GetAgent(agent.GetCrowdHandle()).flags & CrowdAgentFlags::Stopped) != 0;
}

// Does the same as the Stop and Resume entries, chosen by the flag. Nothing is stored here:
// IsStopped reads the crowd's flag, so for an agent outside the crowd it still answers false after
// a call with true.
void SetStopped(ScriptObjectPtr self, int32_t on)
{
    NavAgent& agent = AgentOf(self);
    if (Binding::ToBool(on))
        agent.Stop();
    else
        agent.Resume();
}

bool SetPath(ScriptObjectPtr self, ScriptObjectPtr pathObject)
{
    // Tested ahead of the agent, so a call with both a null path and a bad self reports the path.
    if (pathObject == nullptr)
        ScriptException::ThrowArgumentNull("path");
    NavAgent& agent = AgentOf(self);
    // The path object is unwrapped last. The order of complaints is thus a null path, then a bad
    // agent, then a path object that PathArgumentOrThrow refuses.
    return agent.SetPath(NavPathObject::PathArgumentOrThrow(pathObject));
}

// The path object is the destination: the agent is only read, and its current path is written into
// the native path behind the wrapper.
void CopyPathTo(ScriptObjectPtr self, ScriptObjectPtr pathObject)
{
    if (pathObject == nullptr)
        ScriptException::ThrowArgumentNull("path");
    const NavAgent& agent = AgentOf(self);
    agent.CopyPath(NavPathObject::PathArgumentOrThrow(pathObject));
}

// The computed path is delivered through pathObject, while the agent is taken as const and does
// not start following it. To follow the result, script passes the same object to SetPath.
bool CalculatePath(ScriptObjectPtr self, const Vector3f* target, ScriptObjectPtr pathObject)
{
    if (pathObject == nullptr)
        ScriptException::ThrowArgumentNull("path");
    const NavAgent& agent = AgentOf(self);
    // The agent answers with a number, and only a positive one counts as success; 0 and negative
    // values both become false.
    return agent.CalculatePath(*target, NavPathObject::PathArgumentOrThrow(pathObject)) > 0;
}

// The corners of the agent's current path into the array, at most its length; 0 for a null or
// empty array and out of the crowd.
int32_t GetPathCornersNonAlloc(ScriptObjectPtr self, ScriptArrayPtr corners)
{
    // Resolved first, so a bad self throws even when the array is null or empty.
    const NavAgent& agent = AgentOf(self);
    const NavMeshManager* manager = GetNavMeshManager();
    // A null array is treated as one of length 0, which lets a single test below cover both.
    const uint32_t capacity = corners != nullptr ? ScriptArray::Length(corners) : 0;
    if (capacity == 0 || manager == nullptr)
        return 0;
    // A local copy serves as the source of the corners, so script needs no path object of its own
    // for this call.
    NavPath path;
    agent.CopyPath(path);
    // With no polygons there is nothing to draw corners from, so the array is left untouched.
    if (path.polygons.Size() == 0)
        return 0;
    // Asked for only once the capacity is known to be above 0, since an empty array has no element
    // 0. Corners are written straight into the array's storage, so its elements must be laid out
    // exactly as Vector3f.
    auto* first = reinterpret_cast<Vector3f*>(ScriptArray::ElementAddress(corners, 0, sizeof(Vector3f)));
    return manager->CalculatePathCorners(first, static_cast<int32_t>(capacity), path);
}

// Adjacent string literals join, so "GetRadius" becomes "Engine.Core.NavAgent::GetRadius"; the
// name must therefore be a literal. The function's address is a template argument, which gives
// each entry its own instantiation matched to its signature.
#define AGENT_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.NavAgent::" name)

// The functions above have internal linkage, so a row here is their only way out to script: a new
// call needs both a function and a row. Rows go before the end mark, which must stay last.
const NativeCallBinding Entries[] = {
    AGENT_ENTRY("GetRadius", GetRadius),
    AGENT_ENTRY("SetRadius", SetRadius),
    AGENT_ENTRY("GetHeight", GetHeight),
    AGENT_ENTRY("SetHeight", SetHeight),
    AGENT_ENTRY("GetBaseOffset", GetBaseOffset),
    AGENT_ENTRY("SetBaseOffset", SetBaseOffset),
    AGENT_ENTRY("GetSpeed", GetSpeed),
    AGENT_ENTRY("SetSpeed", SetSpeed),
    AGENT_ENTRY("GetAngularSpeed", GetAngularSpeed),
    AGENT_ENTRY("SetAngularSpeed", SetAngularSpeed),
    AGENT_ENTRY("GetAcceleration", GetAcceleration),
    AGENT_ENTRY("SetAcceleration", SetAcceleration),
    AGENT_ENTRY("GetStoppingDistance", GetStoppingDistance),
    AGENT_ENTRY("SetStoppingDistance", SetStoppingDistance),
    AGENT_ENTRY("GetAvoidancePriority", GetAvoidancePriority),
    AGENT_ENTRY("SetAvoidancePriority", SetAvoidancePriority),
    AGENT_ENTRY("GetObstacleAvoidanceType", GetObstacleAvoidanceType),
    AGENT_ENTRY("SetObstacleAvoidanceType", SetObstacleAvoidanceType),
    AGENT_ENTRY("GetAreaMask", GetAreaMask),
    AGENT_ENTRY("SetAreaMask", SetAreaMask),
    AGENT_ENTRY("GetCurrentAreaMask", GetCurrentAreaMask),
    AGENT_ENTRY("GetAutoTraverseOffMeshLinks", GetAutoTraverseOffMeshLinks),
    AGENT_ENTRY("SetAutoTraverseOffMeshLinks", SetAutoTraverseOffMeshLinks),
    AGENT_ENTRY("GetAutoBraking", GetAutoBraking),
    AGENT_ENTRY("SetAutoBraking", SetAutoBraking),
    AGENT_ENTRY("GetAutoRepath", GetAutoRepath),
    AGENT_ENTRY("SetAutoRepath", SetAutoRepath),
    AGENT_ENTRY("GetUpdatePosition", GetUpdatePosition),
    AGENT_ENTRY("SetUpdatePosition", SetUpdatePosition),
    AGENT_ENTRY("GetUpdateRotation", GetUpdateRotation),
    AGENT_ENTRY("SetUpdateRotation", SetUpdateRotation),
    AGENT_ENTRY("IsOnNavMesh", IsOnNavMesh),
    AGENT_ENTRY("GetDestination", GetDestination),
    AGENT_ENTRY("SetDestination", SetDestination),
    AGENT_ENTRY("GetVelocity", GetVelocity),
    AGENT_ENTRY("SetVelocity", SetVelocity),
    AGENT_ENTRY("GetDesiredVelocity", GetDesiredVelocity),
    AGENT_ENTRY("GetNextPosition", GetNextPosition),
    AGENT_ENTRY("SetNextPosition", SetNextPosition),
    AGENT_ENTRY("GetSteeringTarget", GetSteeringTarget),
    AGENT_ENTRY("GetPathEndPosition", GetPathEndPosition),
    AGENT_ENTRY("GetRemainingDistance", GetRemainingDistance),
    AGENT_ENTRY("IsOnOffMeshLink", IsOnOffMeshLink),
    AGENT_ENTRY("ActivateCurrentOffMeshLink", ActivateCurrentOffMeshLink),
    AGENT_ENTRY("GetCurrentOffMeshLinkData", GetCurrentOffMeshLinkData),
    AGENT_ENTRY("GetNextOffMeshLinkData", GetNextOffMeshLinkData),
    AGENT_ENTRY("GetCurrentOffMeshLinkOwner", GetCurrentOffMeshLinkOwner),
    AGENT_ENTRY("GetNextOffMeshLinkOwner", GetNextOffMeshLinkOwner),
    AGENT_ENTRY("CompleteOffMeshLink", CompleteOffMeshLink),
    AGENT_ENTRY("HasPath", HasPath),
    AGENT_ENTRY("IsPathPending", IsPathPending),
    AGENT_ENTRY("IsPathStale", IsPathStale),
    AGENT_ENTRY("GetPathStatus", GetPathStatus),
    AGENT_ENTRY("Warp", Warp),
    AGENT_ENTRY("Move", Move),
    AGENT_ENTRY("Stop", Stop),
    AGENT_ENTRY("Resume", Resume),
    AGENT_ENTRY("IsStopped", IsStopped),
    AGENT_ENTRY("SetStopped", SetStopped),
    AGENT_ENTRY("ResetPath", ResetPath),
    AGENT_ENTRY("SetPath", SetPath),
    AGENT_ENTRY("CopyPathTo", CopyPathTo),
    AGENT_ENTRY("GetPathCornersNonAlloc", GetPathCornersNonAlloc),
    AGENT_ENTRY("FindClosestEdge", FindClosestEdge),
    AGENT_ENTRY("Raycast", Raycast),
    AGENT_ENTRY("CalculatePath", CalculatePath),
    AGENT_ENTRY("SamplePathPosition", SamplePathPosition),
    AGENT_ENTRY("SetAreaCost", SetAreaCost),
    AGENT_ENTRY("GetAreaCost", GetAreaCost),
    NativeCallBinding::EndMark(),
};

#undef AGENT_ENTRY

}  // namespace

// The span covers the whole array, end mark included, so its size is one more than the number of
// calls. Entries has static storage, so the span stays valid after return.
std::span<const NativeCallBinding> NavigationBindings::AgentEntries() { return Entries; }
