#pragma once
// NavCarving: cuts the footprints of resting carving obstacles out of the navigation mesh
// while the game runs. The manager registers every obstacle that wants to carve, tells it of
// every data instance it adds, and drives it from its late frame hook: each pass finds the
// tiles whose carving may have changed, makes one job per tile with copies of the shapes
// that overlap it, rebuilds the tiles in parallel on the main job queue from the source tile
// as loaded, and swaps the results into the mesh on the main thread.
//
// A tile is always rebuilt from its source with every obstacle over it; a tile that no
// obstacle overlaps any more gets its source back.
//
// States: idle (no batch) or in flight (jobs and results filled; the fence set while the
// queue runs them). Update needs idle; ScheduleJobs moves idle with jobs to in flight;
// CompleteJobs moves back to idle. Only one batch is in flight in the whole process: the
// jobs read one static block.
//
// Memory: slots, free slots, dirty footprints and results label 68, job shapes label 73,
// temporaries label 1.
//
// Threads: everything on the main thread but RunJob, which runs on workers, one tile per
// call; a job reads its own job, the manager's settings and instance table and the source
// tile bytes, and writes only its own result. Nothing a job reads may change while a batch
// is in flight, so every change of the manager's instance table completes the batch first.

#include <cstdint>
#include <set>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "math/minmax_aabb.h"
#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/obstacle_shapes.h"

class NavMeshManager;
class NavObstacle;

// One registered carving obstacle; a null obstacle marks a free slot.
struct CarveSlot {
    static constexpr uint32_t NeverBuilt = 0xFFFFFFFFu;
    CarveShape shape;
    // The bounds of the shape the obstacle is carved with; valid once the slot was built
    // with a usable shape (carved set).
    MinMaxAABB footprint;
    NavObstacle* obstacle = nullptr;
    uint32_t builtCounter = NeverBuilt;
    // False while the last build found no usable shape: such an obstacle cuts nothing.
    bool carved = false;
};

// One tile to rebuild, with copies of the shapes over it (possibly none: then the tile gets
// its source back).
struct CarveJob {
    int32_t surfaceId = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
    DynamicArray<CarveShape> shapes{Label73};
};

// What a job produced: a new tile block (NavAlloc) or null.
struct CarveResult {
    uint8_t* data = nullptr;
    int32_t size = 0;
    CarveStatus status = CarveStatus::Failed;
};

class NavCarving {
public:
    explicit NavCarving(NavMeshManager& manager);
    // Waits for a batch in flight and drops its results.
    ~NavCarving();
    NavCarving(const NavCarving&) = delete;
    NavCarving& operator=(const NavCarving&) = delete;

    // Takes the last free slot, or a new one, and writes its index to the handle; the shape
    // is built by the next Update.
    void AddObstacle(NavObstacle& obstacle, int32_t& handle);
    // Frees the slot (its footprint becomes dirty when it was carved) and sets the handle
    // to -1.
    void RemoveObstacle(int32_t& handle);
    // A data instance whose tiles were just added; duplicates are ignored.
    void AddNewInstance(int32_t surfaceId);

    // The per-frame pass that builds shapes and jobs. Idle only.
    void Update();
    // Starts the batch when there are jobs: on the main job queue's workers, or, without
    // workers, here at once (the results still wait for CompleteJobs).
    void ScheduleJobs();
    // Waits for the batch and applies every result: the tiles that give way leave the mesh
    // first, then the new tiles and restored sources come in in job order; harmless when idle.
    void CompleteJobs();
    // The job body: rebuilds the tile of job index from its source.
    static void RunJob(void* jobData, uint32_t index);

    // The order in which a job sorts its shapes, each key in double precision: the centre's
    // x, z and y ascending, then the squared extents descending (larger shapes first).
    static bool CompareCarveShapes(const CarveShape& a, const CarveShape& b);

    // ---- State, for the manager and tests ----
    bool IsInFlight() const { return !jobs.empty(); }
    const std::vector<CarveJob>& GetJobs() const { return jobs; }
    const DynamicArray<CarveResult>& GetResults() const { return results; }
    const DynamicArray<CarveSlot>& GetSlots() const { return slots; }
    uint32_t GetFreeSlotCount() const { return freeSlots.Size(); }
    bool HasNewInstance(int32_t surfaceId) const { return newInstances.count(surfaceId) != 0; }
    uint32_t GetDirtyFootprintCount() const { return dirtyFootprints.Size(); }

private:
    bool HasOccupiedSlot() const;
    // Rebuilds the shapes of the slots whose obstacle changed; their new footprints go to
    // moved.
    void RebuildChangedSlots(DynamicArray<MinMaxAABB>& moved);
    void AppendJob(int32_t surfaceId, int32_t x, int32_t y, const MinMaxAABB& tileBox);
    static bool AnyOverlaps(const DynamicArray<MinMaxAABB>& boxes, const MinMaxAABB& box);
    void ReleaseBatch();

    NavMeshManager& manager;
    JobFence fence;
    DynamicArray<CarveSlot> slots{Label68};
    DynamicArray<int32_t> freeSlots{Label68};
    DynamicArray<MinMaxAABB> dirtyFootprints{Label68};
    std::set<int32_t> newInstances;
    std::vector<CarveJob> jobs;
    DynamicArray<CarveResult> results{Label68};
};
