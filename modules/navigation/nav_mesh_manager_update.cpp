// The navigation frame update: hook NavigationUpdate updates the off-mesh link components,
// steps the crowd and writes the agents back into their transforms; hook NavigationLateUpdate
// hands every obstacle to the crowd while it moves or does not carve.

#include <algorithm>

#include "core/memory/memory_manager.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "modules/navigation/carving/nav_carving.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/off_mesh_link.h"
#include "objects/object_ref.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

// Static, as the jobs read them while the main thread waits.
NavAgentJobRange agentJobRanges[NavMeshManager::MaxAgentJobs];

// Mutes the agent class's transform-changed handler while it lives, so that the agents do
// not take the crowd's own moves for moves of someone else.
class MutedAgentHandler {
public:
    // A negative class index means there is no handler slot to switch, so both ends of the scope
    // then do nothing.
    MutedAgentHandler() : classIndex(NavAgent::typeRecord.classIndex)
    {
        if (classIndex >= 0)
            MessageTable::Get().SetHandlerBit(static_cast<uint32_t>(classIndex), TransformChangedMessage.id, false);
    }
    // Switches the handler on without regard to its earlier state, so scopes must not be nested:
    // the inner one would end the muting for the outer.
    ~MutedAgentHandler()
    {
        if (classIndex >= 0)
            MessageTable::Get().SetHandlerBit(static_cast<uint32_t>(classIndex), TransformChangedMessage.id, true);
    }
    // A copy would switch the handler back on when it is destroyed, while the first object still
    // counts on it being off.
    MutedAgentHandler(const MutedAgentHandler&) = delete;
    MutedAgentHandler& operator=(const MutedAgentHandler&) = delete;

private:
    int32_t classIndex;
};

}  // namespace

void NavMeshManager::UpdateHook()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Update();
}

void NavMeshManager::LateUpdateHook()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->LateUpdate();
}

void NavMeshManager::Update()
{
    if (query == nullptr)
        return;
    // Outside the cleared play flag, jobs scheduled by the last LateUpdate may still be running;
    // they are finished before anything below touches the links.
    CompleteCarving();
    DynamicArray<NavAgentOnLink> onLinks(LabelTempThread);
    // The order matters: the crossing agents are noted while their references still resolve to an
    // owner, the component updates may then replace those links, and the agents get the new
    // references before the crowd steps.
    CollectAgentsOnLinks(onLinks);
    UpdateOffMeshLinks();
    NotifyAgentsOnLinks(onLinks);
    UpdateAgents();
}

// ---- Off-mesh link components -----------------------------------------------------------

void NavMeshManager::CollectAgentsOnLinks(DynamicArray<NavAgentOnLink>& out) const
{
    if (mesh == nullptr)
        return;
    for (uint32_t i = 0; i < agents.Size(); ++i) {
        const NavPolyRef ref = agents[i]->GetCurrentOffMeshLinkRef();
        if (ref == 0)
            continue;
        // An owner that stays 0 means that no component can supply a new reference later, so the
        // agent is left out.
        int32_t owner = 0;
        mesh->GetOffMeshLinkOwner(ref, &owner);
        if (owner != 0)
            out.PushBack(NavAgentOnLink{static_cast<int32_t>(i), owner});
    }
}

void NavMeshManager::UpdateOffMeshLinks()
{
    // Read once, so every component in the pass takes the same form of update.
    const bool playing = GetGlobalFlag();
    // A component's update only rebuilds its own link; none joins or leaves the registry.
    for (uint32_t i = 0; i < offMeshLinks.Size(); ++i) {
        if (playing)
            offMeshLinks[i]->FrameUpdate();
        else
            offMeshLinks[i]->UpdatePositions();
    }
}

void NavMeshManager::NotifyAgentsOnLinks(const DynamicArray<NavAgentOnLink>& onLinks)
{
    for (const NavAgentOnLink& entry : onLinks) {
        // The owner is looked up again by instance id and its type checked before the cast, since
        // the id alone does not prove that a link component stands behind it.
        NativeObject* owner = ObjectRef::Dereference(entry.ownerInstanceId);
        if (owner == nullptr || !owner->IsDerivedFrom(OffMeshLink::typeRecord))
            continue;
        const NavPolyRef ref = static_cast<const OffMeshLink*>(owner)->GetLinkRef();
        // With no new link the agent keeps the reference it had.
        if (ref != 0 && static_cast<uint32_t>(entry.agentIndex) < agents.Size())
            agents[static_cast<uint32_t>(entry.agentIndex)]->SetCurrentOffMeshLinkRef(ref);
    }
}

// ---- Obstacles --------------------------------------------------------------------------

void NavMeshManager::UpdateObstacles()
{
    // Without a time manager the pass still runs with a delta of 0, so obstacles are placed; the
    // agents' update stops at 0 instead.
    const TimeManager* time = TimeManager::Get();
    UpdateObstacles(time != nullptr ? time->GetActiveDelta() : 0.0f);
}

void NavMeshManager::LateUpdate()
{
    // Runs before the carving's update, so that obstacles which came to rest or started to move
    // this frame are already added or removed there.
    UpdateObstacles();
    if (carving == nullptr)
        return;
    carving->Update();
    carving->ScheduleJobs();
    if (!GetGlobalFlag())
        carving->CompleteJobs();
}

void NavMeshManager::UpdateObstacles(float deltaTime)
{
    for (uint32_t i = 0; i < obstacles.Size(); ++i) {
        NavObstacleEntry& entry = obstacles[i];
        NavObstacle& obstacle = *entry.obstacle;
        // The movement tracking comes first because both placements below depend on IsMoving. An
        // obstacle that carves moves to the crowd when it starts to move and back to the carving
        // when it rests.
        obstacle.Update(deltaTime);
        if (carving != nullptr)
            PlaceObstacleInCarving(entry);
        if (crowd == nullptr)
            continue;
        if (!obstacle.GetCarving() || obstacle.IsMoving())
            PlaceObstacleInCrowd(entry);
        else if (entry.crowdHandle != -1)
            crowd->RemoveObstacle(entry.crowdHandle);
    }
}

// Needs a carving; the caller checks. The handle shows whether the obstacle is already in, so one
// that stays at rest is not added again each frame.
void NavMeshManager::PlaceObstacleInCarving(NavObstacleEntry& entry)
{
    const NavObstacle& obstacle = *entry.obstacle;
    if (obstacle.GetCarving() && !obstacle.IsMoving()) {
        if (entry.carveHandle == -1)
            carving->AddObstacle(*entry.obstacle, entry.carveHandle);
    } else if (entry.carveHandle != -1) {
        carving->RemoveObstacle(entry.carveHandle);
    }
}

void NavMeshManager::PlaceObstacleInCrowd(NavObstacleEntry& entry)
{
    // The slot is made on first use. If the crowd cannot give one, the obstacle is skipped for
    // this pass.
    if (entry.crowdHandle == -1 && !crowd->AddObstacle(entry.crowdHandle))
        return;
    NavObstacle& obstacle = *entry.obstacle;
    Vector3f centre, axisX, axisY, axisZ;
    obstacle.GetWorldCenterAndAxes(centre, axisX, axisY, axisZ);
    // Motion and shape are sent on every pass, so changes to size, shape or orientation reach the
    // crowd without a separate notice.
    crowd->SetObstacleMotion(entry.crowdHandle, centre, obstacle.GetVelocity());
    const Vector3f size = obstacle.GetScaledExtents();
    if (obstacle.GetShape() == NavObstacle::Capsule)
        crowd->SetObstacleCapsule(entry.crowdHandle, size, axisX, axisY, axisZ);
    else
        crowd->SetObstacleBox(entry.crowdHandle, size, axisX, axisY, axisZ);
}

int32_t NavMeshManager::AgentJobCount(int32_t agentCount)
{
    // The result is at least 1: 9 agents give 1 job, 10 give 2, 25 give 3, and from 150 on it
    // stays at 16.
    return std::min(agentCount / AgentsPerJob + 1, MaxAgentJobs);
}

const NavAgentJobRange* NavMeshManager::GetAgentJobRanges() { return agentJobRanges; }

// jobCount must not exceed MaxAgentJobs, the size of the static table. The ranges point into the
// caller's arrays and the registry, so they hold only while those arrays live and no agent is
// added or removed.
void NavMeshManager::SplitAgentJobs(int32_t jobCount, float deltaTime, Transform** transforms, uint32_t* changeMasks)
{
    int32_t first = 0;
    int32_t remaining = static_cast<int32_t>(agents.Size());
    for (int32_t k = 0; k < jobCount; ++k) {
        // Dividing what remains by the ranges left covers every agent exactly once: 25 agents over
        // 3 jobs give 8, 8 and 9, as the last division is by 1.
        const int32_t count = remaining / (jobCount - k);
        NavAgentJobRange& range = agentJobRanges[k];
        range.agents = agents.Data() + first;
        range.transforms = transforms + first;
        range.changeMasks = changeMasks + first;
        range.count = count;
        range.deltaTime = deltaTime;
        first += count;
        remaining -= count;
    }
}

// Writes only the output slots of its own range and sends no message; the change masks are kept
// for the main thread to act on after the jobs.
void NavMeshManager::AgentJob(void* ranges, uint32_t index)
{
    const NavAgentJobRange& range = static_cast<const NavAgentJobRange*>(ranges)[index];
    for (int32_t i = 0; i < range.count; ++i)
        range.changeMasks[i] = range.agents[i]->UpdateTransformFromCrowd(range.deltaTime, range.transforms[i]);
}

void NavMeshManager::UpdateAgents()
{
    const TimeManager* time = TimeManager::Get();
    UpdateAgents(time != nullptr ? time->GetActiveDelta() : 0.0f);
}

void NavMeshManager::UpdateAgents(float deltaTime)
{
    const uint32_t count = agents.Size();
    if (deltaTime == 0.0f || count == 0 || crowd == nullptr)
        return;
    // The crowd must finish its step before the write-back, whose jobs read the new agent states
    // from it.
    crowd->Update(deltaTime);
    WriteBackAgents(deltaTime);
}

void NavMeshManager::WriteBackAgents(float deltaTime)
{
    const uint32_t count = agents.Size();
    if (count == 0)
        return;
    DynamicArray<Transform*> transforms(LabelTempThread);
    DynamicArray<uint32_t> changeMasks(LabelTempThread);
    // Without room for the outputs the write-back is given up for this call, and no transform is
    // touched.
    if (!transforms.Resize(count) || !changeMasks.Resize(count))
        return;
    const int32_t jobCount = AgentJobCount(static_cast<int32_t>(count));
    SplitAgentJobs(jobCount, deltaTime, transforms.Data(), changeMasks.Data());
    JobQueue* queue = JobQueue::Get();
    if (queue != nullptr && JobQueue::GetWorkerCount() > 0) {
        JobFence fence;
        queue->ScheduleJobForEach(fence, &AgentJob, agentJobRanges, jobCount, nullptr, 1);
        // The wait is needed before going on: the jobs write into this function's local arrays,
        // and the loop below reads their masks.
        fence.Sync();
    } else {
        for (int32_t k = 0; k < jobCount; ++k)
            AgentJob(agentJobRanges, static_cast<uint32_t>(k));
    }

    // Lives until the function returns, so it covers every notification below; other classes'
    // handlers still receive them.
    const MutedAgentHandler muted;
    for (uint32_t i = 0; i < count; ++i)
        if (changeMasks[i] != 0 && transforms[i] != nullptr)
            Transform::SendTransformChanged(transforms[i], changeMasks[i]);
}
