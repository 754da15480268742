/*
 * Keeps the mesh in step with its obstacles through a cycle of Update, ScheduleJobs and
 * CompleteJobs. Update compares obstacle versions with those last built, collects old and new
 * footprints and turns the tiles they touch into jobs. ScheduleJobs publishes the job and result
 * arrays through one static block, RunJob fills the result of its own index, and CompleteJobs
 * waits and applies them to the mesh. A non-empty job list marks the batch as in flight, which
 * stops Update from changing arrays the workers point into.
 */
#include "modules/navigation/carving/nav_carving.h"

#include <algorithm>

#include "core/threads/job_queue.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"

namespace {

// What the jobs of the batch in flight read: one block for the whole process.
struct CarveJobData {
    int32_t count = 0;
    CarveJob* jobs = nullptr;
    CarveResult* results = nullptr;
    const NavMeshManager* manager = nullptr;
};
// Holds plain pointers into the job and result arrays of one NavCarving, so those arrays must not
// be resized or freed until the jobs are done.
CarveJobData batch;

// Squares in double, so large extents do not overflow: 1e20 squared is beyond float but not
// double.
double SquaredLength(const Vector3f& v)
{
    const double x = v.x, y = v.y, z = v.z;
    return x * x + y * y + z * z;
}

}  // namespace

NavCarving::NavCarving(NavMeshManager& owner) : manager(owner) {}

NavCarving::~NavCarving()
{
    // Workers write into results, so they must finish before the blocks are freed. Any block still
    // found here was not handed to the manager.
    if (fence.group != nullptr)
        fence.Sync();
    for (CarveResult& result : results)
        if (result.data != nullptr)
            NavFree(result.data);
    ReleaseBatch();
}

// ---- Registration -----------------------------------------------------------------------

void NavCarving::AddObstacle(NavObstacle& obstacle, int32_t& handle)
{
    int32_t index;
    if (!freeSlots.Empty()) {
        index = freeSlots[freeSlots.Size() - 1];
        freeSlots.Resize(freeSlots.Size() - 1);
    } else {
        // When the list cannot grow, the handle is left as the caller passed it.
        if (!slots.PushBack(CarveSlot{}))
            return;
        index = static_cast<int32_t>(slots.Size() - 1);
    }
    CarveSlot& slot = slots[static_cast<uint32_t>(index)];
    // Clears what a former obstacle left in a reused slot and sets the version back to NeverBuilt,
    // which makes the next Update build the shape.
    slot = CarveSlot{};
    slot.obstacle = &obstacle;
    handle = index;
}

void NavCarving::RemoveObstacle(int32_t& handle)
{
    const uint32_t index = static_cast<uint32_t>(handle);
    // A handle that is out of range or names a free slot is only reset, so the slot cannot enter
    // the free list twice.
    if (handle < 0 || index >= slots.Size() || slots[index].obstacle == nullptr) {
        handle = -1;
        return;
    }
    CarveSlot& slot = slots[index];
    slot.obstacle = nullptr;
    // The tiles this obstacle cut must be rebuilt without it, and the footprint is the only record
    // of where they are.
    if (slot.carved)
        dirtyFootprints.PushBack(slot.footprint);
    slot.carved = false;
    freeSlots.PushBack(handle);
    handle = -1;
}

void NavCarving::AddNewInstance(int32_t surfaceId) { newInstances.insert(surfaceId); }

// ---- The pass ---------------------------------------------------------------------------

bool NavCarving::HasOccupiedSlot() const
{
    for (const CarveSlot& slot : slots)
        if (slot.obstacle != nullptr)
            return true;
    return false;
}

void NavCarving::RebuildChangedSlots(DynamicArray<MinMaxAABB>& moved)
{
    for (CarveSlot& slot : slots) {
        if (slot.obstacle == nullptr)
            continue;
        const uint32_t version = static_cast<uint32_t>(slot.obstacle->GetCarveVersion());
        // Tests for any difference, not for a larger value, so a counter that wraps round is still
        // noticed.
        if (version == slot.builtCounter)
            continue;
        slot.builtCounter = version;
        // Saves the old place before the new shape overwrites it. An obstacle that moves from tile
        // A to tile B needs both rebuilt: A through the dirty list, B through moved.
        if (slot.carved)
            dirtyFootprints.PushBack(slot.footprint);
        // A shape that is not finite was reported by the obstacle; it cuts nothing until it
        // changes again.
        slot.carved = slot.obstacle->GetCarveShape(slot.shape);
        if (!slot.carved)
            continue;
        slot.footprint = slot.shape.bounds;
        moved.PushBack(slot.footprint);
    }
}

bool NavCarving::AnyOverlaps(const DynamicArray<MinMaxAABB>& boxes, const MinMaxAABB& box)
{
    for (const MinMaxAABB& other : boxes)
        if (other.Intersects(box))
            return true;
    return false;
}

void NavCarving::AppendJob(int32_t surfaceId, int32_t x, int32_t y, const MinMaxAABB& tileBox)
{
    CarveJob job;
    job.surfaceId = surfaceId;
    job.tileX = x;
    job.tileY = y;
    // Looks at every carved slot, not just the changed ones: the tile is cut afresh from its
    // source, so a resting obstacle left out here would lose its hole. The slots must already be
    // rebuilt for the footprints to be current.
    for (const CarveSlot& slot : slots)
        if (slot.obstacle != nullptr && slot.carved && slot.footprint.Intersects(tileBox))
            job.shapes.PushBack(slot.shape);
    jobs.push_back(std::move(job));
}

void NavCarving::Update()
{
    if (IsInFlight())
        return;
    // New instances alone do not start a pass. They stay in the set until an obstacle is
    // registered or a footprint is dirty.
    if (!HasOccupiedSlot() && dirtyFootprints.Empty())
        return;
    DynamicArray<MinMaxAABB> moved(LabelTempThread);
    RebuildChangedSlots(moved);
    if (moved.Empty() && dirtyFootprints.Empty() && newInstances.empty())
        return;

    const NavMeshParams& params = manager.GetParams();
    const float height = params.agentHeight;
    const float margin = params.agentRadius * ObstacleShapeTuning::CarveMarginFactor;
    DynamicArray<NavTileBounds> tiles(LabelTempThread);
    manager.CollectTileBounds(tiles);
    for (const NavTileBounds& tile : tiles) {
        // The box grows sideways by the carve margin but only upward by the agent height, since an
        // obstacle above the floor can take away headroom. A tile from y 0 to 2 with height 2
        // gives 0 to 4, so an obstacle starting at 3.5 still counts.
        const MinMaxAABB box(Vector3f(tile.min.x - margin, tile.min.y, tile.min.z - margin),
                             Vector3f(tile.max.x + margin, tile.max.y + height, tile.max.z + margin));
        if (newInstances.count(tile.surfaceId) != 0) {
            // The manager added the instance's source tiles: only those under an obstacle
            // need cutting.
            const size_t before = jobs.size();
            AppendJob(tile.surfaceId, tile.x, tile.y, box);
            if (jobs.back().shapes.Empty())
                jobs.resize(before);
            continue;
        }
        if (!AnyOverlaps(dirtyFootprints, box) && !AnyOverlaps(moved, box))
            continue;
        // This job is kept even with no shapes over the tile: it is how a tile whose last obstacle
        // left gets its source back.
        AppendJob(tile.surfaceId, tile.x, tile.y, box);
    }
    // One result per job at the same index. The array gets its full size before any worker holds a
    // pointer to it.
    results.ResizeZeroFilled(static_cast<uint32_t>(jobs.size()), Label68);
    newInstances.clear();
    dirtyFootprints.Resize(0);
}

void NavCarving::ScheduleJobs()
{
    if (jobs.empty())
        return;
    if (fence.group != nullptr)
        fence.Sync();
    // The block must be filled before scheduling, since a worker may read it at once.
    batch.count = static_cast<int32_t>(jobs.size());
    batch.jobs = jobs.data();
    batch.results = results.Data();
    batch.manager = &manager;
    JobQueue* queue = JobQueue::Get();
    if (queue != nullptr && JobQueue::GetWorkerCount() > 0) {
        queue->ScheduleJobForEach(fence, &RunJob, &batch, batch.count, nullptr, 1);
        return;
    }
    for (int32_t i = 0; i < batch.count; ++i)
        RunJob(&batch, static_cast<uint32_t>(i));
}

void NavCarving::RunJob(void* jobData, uint32_t index)
{
    const CarveJobData& data = *static_cast<const CarveJobData*>(jobData);
    CarveJob& job = data.jobs[index];
    CarveResult& result = data.results[index];
    // Zero-filled memory would read as Rebuilt, so the result starts as Failed, and stays so when
    // the source tile is not found.
    result = CarveResult{};
    const NavMeshParams& params = data.manager->GetParams();
    const DynamicArray<uint8_t>* source = data.manager->FindSourceTile(job.surfaceId, job.tileX, job.tileY);
    if (source == nullptr)
        return;
    // A job's shapes are its own copies: sorting them makes the tile independent of the
    // order of the slots.
    CarveShape* shapes = job.shapes.Data();
    std::sort(shapes, shapes + job.shapes.Size(), &CompareCarveShapes);
    result.status = RebuildCarvedTile(result.data, result.size, source->Data(), static_cast<int32_t>(source->Size()),
                                      static_cast<int32_t>(job.shapes.Size()), shapes, params.agentHeight,
                                      params.agentRadius, params.tileSize);
}

// Keys are compared exactly, so a later key counts only when all earlier ones are equal. For equal
// centres, extents (3, 1, 3) give 19 and come before (1, 1, 1) with 3; shapes equal in every key
// have no order between them.
bool NavCarving::CompareCarveShapes(const CarveShape& a, const CarveShape& b)
{
    const double keysA[3] = {a.centre.x, a.centre.z, a.centre.y};
    const double keysB[3] = {b.centre.x, b.centre.z, b.centre.y};
    for (int k = 0; k < 3; ++k)
        if (keysA[k] != keysB[k])
            return keysA[k] < keysB[k];
    return SquaredLength(a.extents) > SquaredLength(b.extents);
}

// A filled batch must have gone through ScheduleJobs first: results untouched since Update are
// zero, which reads as Rebuilt without data and would take the tiles out of the mesh.
void NavCarving::CompleteJobs()
{
    if (fence.group != nullptr)
        fence.Sync();
    // Every job names a tile of its own, so the order of the steps over different tiles does
    // not change what the mesh ends with. The tiles that give way go first: each new tile then
    // links once with neighbours that are already the batch's own, instead of linking with an
    // old neighbour that a later job removes again.
    for (uint32_t i = 0; i < jobs.size(); ++i)
        if (results[i].status != CarveStatus::Uncut)
            manager.RemoveTileAt(jobs[i].surfaceId, jobs[i].tileX, jobs[i].tileY);
    for (uint32_t i = 0; i < jobs.size(); ++i) {
        const CarveJob& job = jobs[i];
        CarveResult& result = results[i];
        if (result.status == CarveStatus::Uncut) {
            manager.RestoreSourceTile(job.surfaceId, job.tileX, job.tileY);
            continue;
        }
        // The tile was already removed in the first loop, so with no new data its place stays
        // empty.
        if (result.data == nullptr)
            continue;
        // The manager receives the block here, so it is not freed on this path; a block that does
        // not qualify is freed instead.
        if (result.status == CarveStatus::Rebuilt && result.size > 0)
            manager.AddCarvedTile(result.data, result.size, job.surfaceId);
        else
            NavFree(result.data);
        result.data = nullptr;
    }
    ReleaseBatch();
}

// Needs the workers to be finished. It drops the results without freeing their blocks, so callers
// must first hand over or free each one. Clearing the jobs is what makes the state idle again.
void NavCarving::ReleaseBatch()
{
    jobs.clear();
    results.ClearAndFree();
    batch = CarveJobData{};
}
