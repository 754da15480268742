/*
 * Carries one path request from handle to fetched result. Request fills the slot with status 0,
 * Update starts the sliced search and advances it over later calls, and a search that succeeds is
 * copied into the slot's buffer in that same update. GetPathResult copies the path out and frees
 * the slot. A non-zero handle marks the slot as taken.
 */
#include "modules/navigation/path_queue.h"

#include <algorithm>

#include "modules/navigation/nav_alloc.h"

bool PathQueue::Init(int pathStep, int maxNodes, const NavMesh* mesh)
{
    Destroy();
    query = NavMeshQuery::Create(mesh, maxNodes);
    if (query == nullptr)
        return false;
    // At least 1, because Update divides by the step.
    step = std::max(pathStep, 1);
    slot.handle = 0;
    slot.status = 0;
    slot.pathLength = 0;
    slot.path = static_cast<NavPolyRef*>(NavAlloc(sizeof(NavPolyRef) * size_t(step)));
    if (slot.path == nullptr)
        return false;
    slot.pathCapacity = step;
    return true;
}

void PathQueue::Destroy()
{
    NavMeshQuery::Destroy(query);
    query = nullptr;
    NavFree(slot.path);
    slot.path = nullptr;
    slot.pathLength = 0;
    slot.pathCapacity = 0;
    slot.handle = 0;
    slot.status = 0;
}

uint32_t PathQueue::Request(NavPolyRef startRef, NavPolyRef endRef, const Vector3f& startPos,
                            const Vector3f& endPos, const NavQueryFilter& filter)
{
    if (slot.handle != 0)
        return 0;
    const uint32_t handle = nextHandle;
    nextHandle = handle == 0xFFFFFFFFu ? 1u : handle + 1u;
    slot.handle = handle;
    slot.startPos = startPos;
    slot.endPos = endPos;
    slot.startRef = startRef;
    slot.endRef = endRef;
    slot.status = 0;
    slot.pathLength = 0;
    slot.filter = filter;
    slot.keepAlive = 0;
    return handle;
}

void PathQueue::Update(int maxIterations, int* outIterationsUsed)
{
    int left = maxIterations;
    if (slot.handle != 0 && query != nullptr) {
        if ((slot.status & (NavSuccess | NavFailure)) != 0) {
            // keepAlive starts at 0, so counts 1 and 2 keep the result and 3 frees the slot; the
            // buffer stays for the next request.
            if (++slot.keepAlive > KeepAliveUpdates) {
                slot.handle = 0;
                slot.status = 0;
            }
        } else {
            if (slot.status == 0) {
                slot.status = query->InitSlicedFindPath(slot.startRef, slot.endRef, slot.startPos, slot.endPos,
                                                        slot.filter);
                // Taken once at the start, so a mesh change during the search leaves the result
                // with a stamp that no longer matches.
                slot.meshStamp = query->GetMesh() != nullptr ? query->GetMesh()->GetChangeCounter() : 0;
            }
            if (NavStatusInProgress(slot.status)) {
                int done = 0;
                slot.status = query->UpdateSlicedFindPath(left, &done);
                left -= done;
            }
            if (NavStatusSucceeded(slot.status)) {
                // Finalizing and copying overwrite the status, so the search's detail bits are set
                // aside here and merged back below.
                const NavStatus details = slot.status & NavStatusDetailMask;
                int count = 0;
                slot.status = query->FinalizeSlicedFindPath(&count);
                if (NavStatusSucceeded(slot.status)) {
                    if (count > slot.pathCapacity) {
                        // Rounds up to a multiple of the step: step 256 and count 300 give 256 *
                        // (555 / 256) = 512. If the realloc fails, the old buffer and capacity
                        // stay and bound the copy below.
                        const int capacity = step * ((count + step - 1) / step);
                        void* grown = NavRealloc(slot.path, sizeof(NavPolyRef) * size_t(capacity));
                        if (grown != nullptr) {
                            slot.path = static_cast<NavPolyRef*>(grown);
                            slot.pathCapacity = capacity;
                        }
                    }
                    slot.status = query->GetPathResult(slot.path, &slot.pathLength, slot.pathCapacity);
                }
                slot.status |= details;
            }
        }
    }
    if (outIterationsUsed != nullptr)
        *outIterationsUsed = maxIterations - left;
}

NavStatus PathQueue::GetRequestStatus(uint32_t handle) const
{
    return handle != 0 && handle == slot.handle ? slot.status : NavFailure;
}

int PathQueue::GetPathSize(uint32_t handle) const
{
    return handle != 0 && handle == slot.handle ? slot.pathLength : 0;
}

NavStatus PathQueue::GetPathResult(uint32_t handle, NavPolyRef* outPath, int* outCount, Vector3f* outEndPos,
                                   int32_t* outStamp, int maxPath)
{
    if (handle == 0 || handle != slot.handle)
        return NavFailure;
    const NavStatus status = slot.status;
    slot.handle = 0;
    slot.status = 0;
    const int count = std::clamp(slot.pathLength, 0, std::max(maxPath, 0));
    std::copy(slot.path, slot.path + count, outPath);
    if (outCount != nullptr)
        *outCount = count;
    if (outEndPos != nullptr)
        *outEndPos = slot.endPos;
    // A search that ran out of nodes gets stamp 0, which a corridor counts as stale even when the
    // mesh has not changed.
    if (outStamp != nullptr)
        *outStamp = (status & NavOutOfNodes) != 0 ? 0 : slot.meshStamp;
    return NavSuccess | (status & NavStatusDetailMask);
}

void PathQueue::InvalidateRequest(uint32_t handle)
{
    // The search keeps running; the zero stamp lasts because Update sets it only when a search
    // starts.
    if (handle != 0 && handle == slot.handle && NavStatusInProgress(slot.status))
        slot.meshStamp = 0;
}

void PathQueue::Clear()
{
    slot.handle = 0;
    slot.status = 0;
}
