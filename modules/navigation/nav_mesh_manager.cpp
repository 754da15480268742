/*
 * Keeps one shared navigation mesh and the objects that work on it: a query, a height query, a
 * crowd and carving. Scenes bring data in through AddSceneData; LoadData builds the mesh from the
 * first data with tiles and then adds each data set under its own surface id, recorded in
 * `instances`. The same ids lead removal, carving and tile lookups back to the source data. When
 * the last instance goes, Reset takes the mesh and both queries down, while the crowd and carving
 * objects stay for the next mesh. Agents, obstacles and links hold their index in the manager's
 * lists, with -1 for none.
 */
#include "modules/navigation/nav_mesh_manager.h"

#include <cmath>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "modules/navigation/carving/nav_carving.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/off_mesh_link.h"
#include "objects/entity.h"
#include "runtime/frame_hook_table.h"

namespace {

// Null until CreateInstance succeeds and again after DestroyInstance, so users of
// GetNavMeshManager have to allow for null.
NavMeshManager* instance = nullptr;

// The navigation allocation hooks: 16-byte aligned blocks under label 73, temporaries under
// label 1. Every failure answers null, which the navigation structures handle.
void* Allocate(size_t size) { return MemAlloc(size, 16, Label73, AllocOptionAllowFailure); }
void Release(void* block) { MemFree(block, Label73); }
void* TempAllocate(size_t size) { return MemAlloc(size, 16, LabelTempThread, AllocOptionAllowFailure); }
void TempRelease(void* block) { MemFree(block, LabelTempThread); }
void* Reallocate(void* block, size_t size) { return MemRealloc(block, size, 16, Label73, AllocOptionAllowFailure); }

// The removal seam of NavMeshData: an asset that goes takes its tiles along.
void RemoveDestroyedData(NavMeshData& data)
{
    // Data can be destroyed while no manager exists, in which case there are no tiles to take out.
    if (instance != nullptr)
        instance->RemoveData(data);
}

// Views the start of a tile blob as its header, without copying. An empty or too short blob gives
// null, and the callers skip it, so the pointer is valid only as long as the blob's own storage.
const NavTileHeader* HeaderOf(const DynamicArray<uint8_t>& blob)
{
    if (blob.Size() < sizeof(NavTileHeader))
        return nullptr;
    return reinterpret_cast<const NavTileHeader*>(blob.Data());
}

}  // namespace

NavMeshManager* GetNavMeshManager() { return instance; }

void NavMeshManager::CreateInstance()
{
    if (instance != nullptr)
        return;
    // Storage and construction are separate so that a failed allocation leaves `instance` null.
    // DestroyInstance mirrors this with an explicit destructor call and a MemFree under the same
    // label.
    void* storage = MemAlloc(sizeof(NavMeshManager), 16, Label73, AllocOptionAllowFailure);
    instance = storage != nullptr ? new (storage) NavMeshManager() : nullptr;
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.SetHook(FrameHookSlot::NavigationLateUpdate, &LateUpdateHook);
    hooks.SetHook(FrameHookSlot::NavigationUpdate, &UpdateHook);
}

void NavMeshManager::DestroyInstance()
{
    if (instance == nullptr)
        return;
    NavMeshManager* going = instance;
    going->~NavMeshManager();
    MemFree(going, Label73);
    instance = nullptr;
}

NavMeshManager::NavMeshManager()
{
    // The hooks go in before any navigation object is made, because NavAlloc and NavFree blocks
    // must come from and return to the same allocator.
    NavSetAllocHooks(&Allocate, &Release, &TempAllocate, &TempRelease, &Reallocate);
    void* header = MemAlloc(sizeof(DynamicArray<NavScenePairing>), 16, Label73, 0);
    pairings = new (header) DynamicArray<NavScenePairing>(Label68);
    SetNavMeshDataRemoval(&RemoveDestroyedData);
}

NavMeshManager::~NavMeshManager()
{
    // The removal callback is cut first, so data destroyed from here on no longer reaches a
    // manager that is being taken apart.
    SetNavMeshDataRemoval(nullptr);
    // Reset needs carving, to finish its jobs, and the crowd, to unbind it from the mesh, so it
    // runs before either is destroyed.
    Reset();
    if (carving != nullptr) {
        carving->~NavCarving();
        MemFree(carving, Label73);
        carving = nullptr;
    }
    if (crowd != nullptr) {
        crowd->~Crowd();
        // The crowd's storage came from NavAlloc, unlike that of carving, so it goes back through
        // NavFree, and this has to happen before the hooks are cleared below.
        NavFree(crowd);
        crowd = nullptr;
    }
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    pairings->~DynamicArray<NavScenePairing>();
    MemFree(pairings, Label73);
    pairings = nullptr;
    instances.clear();
    // An index of -1 makes a later UnregisterAgent for the same agent return at its range test.
    for (NavAgent* agent : agents)
        agent->SetManagerIndex(-1);
    agents.ClearAndFree();
    // The crowd that held the obstacles' handles is gone.
    for (NavObstacleEntry& entry : obstacles)
        entry.obstacle->SetManagerIndex(-1);
    obstacles.ClearAndFree();
    for (OffMeshLink* link : offMeshLinks)
        link->SetManagerIndex(-1);
    offMeshLinks.ClearAndFree();
}

// ---- Scenes and data --------------------------------------------------------------------

bool NavMeshManager::HasPairing(const NavMeshData& data) const
{
    // A linear search over all scenes: the answer is whether any scene still names this data, not
    // which one.
    for (const NavScenePairing& pairing : *pairings)
        if (pairing.data == &data)
            return true;
    return false;
}

void NavMeshManager::AddSceneData(int32_t sceneHandle, NavMeshData* data)
{
    if (data == nullptr)
        return;
    // Data shared by several scenes is loaded once. The test has to come before the push, or the
    // new pairing would count as an earlier one and the load would be skipped.
    if (!HasPairing(*data))
        LoadData(*data);
    pairings->PushBack(NavScenePairing{sceneHandle, data});
}

void NavMeshManager::RemoveSceneData(int32_t sceneHandle)
{
    // Pairings are removed first and data afterwards, so that HasPairing sees only the other
    // scenes. If scenes 1 and 2 both name the same data, removing scene 1 leaves the pairing of
    // scene 2 and the data stays loaded.
    DynamicArray<NavMeshData*> collected(LabelTempThread);
    DynamicArray<NavScenePairing>& list = *pairings;
    for (uint32_t i = 0; i < list.Size();) {
        if (list[i].sceneHandle != sceneHandle) {
            ++i;
            continue;
        }
        collected.PushBack(list[i].data);
        // The last pairing fills the gap and `i` stays put, because the pairing moved here has not
        // been tested yet. The order of the list is therefore not kept.
        list[i] = list[list.Size() - 1];
        list.Resize(list.Size() - 1);
    }
    for (NavMeshData* data : collected)
        if (!HasPairing(*data))
            RemoveData(*data);
}

void NavMeshManager::RemoveData(const NavMeshData& data)
{
    // The ids are collected first because RemoveInstance erases from `instances`, and may even
    // clear it through Reset, which must not happen during a walk over it.
    DynamicArray<int32_t> surfaces(LabelTempThread);
    for (const auto& [surfaceId, entry] : instances)
        if (entry.data == &data)
            surfaces.PushBack(surfaceId);
    for (int32_t surfaceId : surfaces)
        RemoveInstance(surfaceId);

    DynamicArray<int32_t> scenes(LabelTempThread);
    for (const NavScenePairing& pairing : *pairings)
        if (pairing.data == &data)
            scenes.PushBack(pairing.sceneHandle);
    DynamicArray<NavScenePairing>& list = *pairings;
    for (uint32_t i = 0; i < list.Size();) {
        bool named = false;
        for (int32_t scene : scenes)
            named = named || list[i].sceneHandle == scene;
        if (!named) {
            ++i;
            continue;
        }
        list[i] = list[list.Size() - 1];
        list.Resize(list.Size() - 1);
    }
}

bool NavMeshManager::ParamsMatch(const NavMeshParams& a, const NavMeshParams& b)
{
    // NaN in either fails every comparison, so such data never matches.
    return std::fabs(a.tileSize - b.tileSize) <= ParamsTolerance &&
           std::fabs(a.agentHeight - b.agentHeight) <= ParamsTolerance &&
           std::fabs(a.agentRadius - b.agentRadius) <= ParamsTolerance &&
           std::fabs(a.agentClimb - b.agentClimb) <= ParamsTolerance;
}

// Returns the new surface id, or 0 when nothing was loaded. The first data decides the mesh
// parameters, and later data must match them within the tolerance as long as that mesh stands.
int32_t NavMeshManager::LoadData(NavMeshData& data)
{
    if (mesh == nullptr) {
        InitializeNavMesh(data);
        if (mesh == nullptr)
            return 0;
    } else if (!ParamsMatch(params, data.params)) {
        ReportAt("The navigation data was built with other parameters than the loaded navigation mesh, so the two "
                 "cannot be loaded together.",
                 ReportMode::Error);
        return 0;
    }
    const int32_t surfaceId = AddDataInstance(data);
    if (surfaceId != 0) {
        // This runs after every successful load, so agents registered while there was no mesh get
        // their chance to join the crowd.
        for (uint32_t i = 0; i < agents.Size(); ++i)
            agents[i]->AddToCrowdIfAbsent();
    } else if (instances.empty()) {
        // A mesh made just for data that then failed is taken down again. Otherwise it would stand
        // empty and its parameters would decide which data may load next.
        Reset();
    }
    return surfaceId;
}

// Reset undoes whatever part of the setup was finished and leaves `mesh` null, which is how
// LoadData learns of the failure.
void NavMeshManager::ReportInitFailure(const char* reason)
{
    const CoreString message = FormatString("The navigation mesh cannot be initialised: %s.", reason);
    ReportAt(message.c_str(), ReportMode::Error);
    Reset();
}

void NavMeshManager::InitializeNavMesh(NavMeshData& data)
{
    Reset();
    bool anyTile = false;
    // Data without a single filled tile creates no mesh and reports nothing; LoadData then sees
    // the null mesh and returns 0.
    for (const NavTileBlob& blob : data.tiles)
        anyTile = anyTile || blob.Size() != 0;
    if (!anyTile)
        return;
    params = data.params;
    queryExtents = Vector3f(params.agentRadius, params.agentHeight, params.agentRadius);

    mesh = NavMesh::Create();
    if (mesh == nullptr)
        return ReportInitFailure("the mesh cannot be created");
    if (NavStatusFailed(mesh->Init(params)))
        return ReportInitFailure("the mesh cannot be initialised");
    query = NavMeshQuery::Create(mesh, QueryNodes);
    if (query == nullptr)
        return ReportInitFailure("the query cannot be created");
    void* storage = MemAlloc(sizeof(HeightMeshQuery), 16, Label73, AllocOptionAllowFailure);
    if (storage == nullptr)
        return ReportInitFailure("the height query cannot be created");
    heightQuery = new (storage) HeightMeshQuery();
    // The height query and the crowd limit below are scaled from the agent size of the data, so
    // they are set anew for each mesh.
    heightQuery->SetParameters(params.agentClimb * HeightReachFactor, params.cellSize);
    if (!CreateCrowd(params.agentRadius * CrowdRadiusFactor))
        return ReportInitFailure("the crowd cannot be created");
    if (!CreateCarving())
        return ReportInitFailure("the carving cannot be created");
}

bool NavMeshManager::CreateCarving()
{
    // Carving survives Reset, so a second mesh finds it in place and keeps using it.
    if (carving != nullptr)
        return true;
    void* storage = MemAlloc(sizeof(NavCarving), 16, Label73, AllocOptionAllowFailure);
    if (storage == nullptr)
        return false;
    carving = new (storage) NavCarving(*this);
    return true;
}

// AddDataInstance, RemoveInstance and Reset call this before they touch the mesh or the instances,
// so that no carving job is still outstanding across the change.
void NavMeshManager::CompleteCarving()
{
    if (carving != nullptr)
        carving->CompleteJobs();
}

bool NavMeshManager::CreateCrowd(float maxRadius)
{
    // The crowd is built once and outlives the mesh. Later calls only pass on the settings and
    // bind it to the new mesh and height query.
    if (crowd == nullptr) {
        void* storage = NavAlloc(sizeof(Crowd));
        if (storage == nullptr)
            return false;
        crowd = new (storage) Crowd();
        if (!crowd->Init(CrowdInitialCapacity))
            return false;
        // Slot 0 serves as the template and the four rows fill slots 1 to 4, replacing three
        // fields. The first row gives slot 1 five divisions, two rings and a depth of 1.
        constexpr uint8_t sets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int set = 0; set < 4; ++set) {
            AvoidanceParams copy = crowd->GetAvoidanceParams(0);
            copy.divisions = sets[set][0];
            copy.rings = sets[set][1];
            copy.depth = sets[set][2];
            crowd->SetAvoidanceParams(set + 1, copy);
        }
    }
    crowd->SetHorizon(avoidanceHorizon);
    crowd->SetPathIterationBudget(pathIterationBudget);
    return crowd->BindNavMesh(mesh, heightQuery, maxRadius, QueryNodes);
}

int32_t NavMeshManager::AddDataInstance(NavMeshData& data)
{
    CompleteCarving();
    // Ids stay positive because 0 means failure to the callers. After Reset the counter is 0, so
    // the first data gets 1 and the next 2; after INT32_MAX the count starts again at 1.
    if (nextSurfaceId <= 0)
        nextSurfaceId = 1;
    const int32_t surfaceId = nextSurfaceId;
    nextSurfaceId = surfaceId == INT32_MAX ? 1 : surfaceId + 1;

    NavDataInstance entry;
    // The entry holds a plain pointer that tile lookups read later, so the data must leave through
    // RemoveData before it is destroyed.
    entry.data = &data;
    for (uint32_t index = 0; index < data.tiles.size(); ++index) {
        NavTileBlob& blob = data.tiles[index];
        if (blob.Size() == 0)
            continue;
        NavPolyRef tileRef = 0;
        // The flags are 0, so the blob stays the property of the data and the mesh reads it in
        // place. The surface id is passed as the layer, which lets several surfaces have a tile at
        // the same x and y.
        const NavStatus status = mesh->AddTile(blob.Data(), static_cast<int32_t>(blob.Size()), 0, surfaceId, &tileRef);
        if (NavStatusFailed(status)) {
            if ((status & (NavWrongMagic | NavWrongVersion)) != 0) {
                ReportAt("The navigation tile data is not valid navigation data.", ReportMode::Error);
            } else if ((status & NavOutOfMemory) != 0) {
                ReportAt("Memory ran out while adding a navigation tile.", ReportMode::Error);
            } else {
                const CoreString message =
                    FormatString("Navigation tile %u could not be added (status 0x%08x).", index, status);
                ReportAt(message.c_str(), ReportMode::Error);
            }
            // All or nothing: the tiles added so far are in `entry.cells` and are taken out again.
            // Links, heights and the map entry come later, so there is nothing else to undo.
            RemoveSurfaceTiles(surfaceId, entry);
            return 0;
        }
        const NavMeshTile* tile = mesh->GetTileByRef(tileRef);
        entry.cells.PushBack(NavTileCell{tile->header->x, tile->header->y});
    }
    heightQuery->AddSurface(surfaceId, &data.heightMeshes, &data.heightSources);
    AddDataLinks(data, surfaceId, entry);
    instances.emplace(surfaceId, std::move(entry));
    // Carving is told after the entry is in the map, so that a lookup by the new id already finds
    // it.
    if (carving != nullptr)
        carving->AddNewInstance(surfaceId);
    return surfaceId;
}

void NavMeshManager::AddDataLinks(NavMeshData& data, int32_t surfaceId, NavDataInstance& entry)
{
    (void)surfaceId;
    for (uint32_t index = 0; index < data.offMeshLinks.size(); ++index) {
        const NavDataLink& record = data.offMeshLinks[index];
        // The area shifts a 32-bit flag word: a stored area of 32 or more names no bit.
        if (record.area >= 32) {
            const CoreString message = FormatString(
                "Off-mesh link %u of the navigation data has area %u, outside 0 to 31; it is not added.", index,
                static_cast<uint32_t>(record.area));
            ReportAt(message.c_str(), ReportMode::Error);
            continue;
        }
        NavOffMeshLinkParams link;
        link.start = record.start;
        link.end = record.end;
        link.width = record.width;
        link.costOverride = -1.0f;
        link.direction = record.direction;
        // One bit for each area: area 5 gives 1 << 5, which is 32.
        link.flags = 1u << record.area;
        link.area = record.area;
        link.linkType = static_cast<int16_t>(record.linkType);
        link.owner = 0;
        const NavPolyRef ref = mesh->AddOffMeshLink(link);
        // A link the mesh refuses is left out of the entry, and the load still succeeds without
        // it.
        if (ref != 0)
            entry.links.PushBack(ref);
    }
}

// Undoes a load, whether it stopped halfway or was complete. Tiles are looked up by cell instead
// of by a stored reference, because carving may have replaced or removed the tile since; a
// reference of 0 means the cell is already empty.
void NavMeshManager::RemoveSurfaceTiles(int32_t surfaceId, NavDataInstance& partial)
{
    for (const NavTileCell& cell : partial.cells) {
        const NavPolyRef tileRef = mesh->GetTileRefAt(cell.x, cell.y, surfaceId);
        if (tileRef != 0)
            mesh->RemoveTile(tileRef, nullptr, nullptr);
    }
    for (NavPolyRef link : partial.links)
        mesh->RemoveOffMeshLink(link);
}

// Null for an unknown id. The pointer leads into the map, so it should not be kept across a load
// or removal.
const NavDataInstance* NavMeshManager::FindInstance(int32_t surfaceId) const
{
    const auto found = instances.find(surfaceId);
    return found != instances.end() ? &found->second : nullptr;
}

void NavMeshManager::RemoveInstance(int32_t surfaceId)
{
    CompleteCarving();
    const auto found = instances.find(surfaceId);
    if (found == instances.end())
        return;
    heightQuery->RemoveSurface(surfaceId);
    // The entry is read here for its cells and links, so it is erased only afterwards.
    RemoveSurfaceTiles(surfaceId, found->second);
    instances.erase(found);
    // With no data left the mesh goes too, and the next data may then bring different parameters.
    if (instances.empty())
        Reset();
}

void NavMeshManager::NotifyNavMeshRemoved()
{
    // Agents and links let go while the crowd is still bound and the mesh still exists, which is
    // why Reset calls this before it destroys anything.
    for (uint32_t i = 0; i < agents.Size(); ++i)
        agents[i]->RemoveFromCrowd();
    for (uint32_t i = 0; i < offMeshLinks.Size(); ++i)
        offMeshLinks[i]->RemoveNavMeshLink();
}

void NavMeshManager::DestroyMeshObjects()
{
    NavMesh::Destroy(mesh);
    mesh = nullptr;
    NavMeshQuery::Destroy(query);
    query = nullptr;
    if (heightQuery != nullptr) {
        heightQuery->~HeightMeshQuery();
        MemFree(heightQuery, Label73);
        heightQuery = nullptr;
    }
}

// Returns the manager to the state without a mesh. Registered agents, obstacles, links and scene
// pairings stay. It also runs at the start of InitializeNavMesh and after failures there, so it
// has to work when only some of the objects exist.
void NavMeshManager::Reset()
{
    CompleteCarving();
    NotifyNavMeshRemoved();
    // The crowd keeps pointers to the mesh, its queries and the height query: it lets go of
    // them before they are freed.
    if (crowd != nullptr && mesh != nullptr)
        crowd->BindNavMesh(nullptr, nullptr, 0.0f, QueryNodes);
    DestroyMeshObjects();
    nextSurfaceId = 0;
    instances.clear();
    // The settings return to their defaults here without telling the crowd; CreateCrowd hands them
    // over when the next mesh is set up.
    pathIterationBudget = DefaultPathIterationBudget;
    avoidanceHorizon = DefaultAvoidanceHorizon;
}

// ---- Agents -----------------------------------------------------------------------------

void NavMeshManager::RegisterAgent(NavAgent& agent)
{
    // The index is the agent's position in the list, taken before the push. UnregisterAgent relies
    // on the two staying equal.
    agent.SetManagerIndex(static_cast<int32_t>(agents.Size()));
    agents.PushBack(&agent);
    WarnAgentAndObstacle(agent.GetEntity());
}

void NavMeshManager::UnregisterAgent(int32_t& managerIndex)
{
    const uint32_t index = static_cast<uint32_t>(managerIndex);
    if (managerIndex < 0 || index >= agents.Size())
        return;
    const uint32_t last = agents.Size() - 1;
    // The last agent moves into the gap and is told its new place. With four agents, removing
    // index 1 moves agent 3 to index 1 and leaves three. This takes constant time but changes the
    // order.
    agents[index] = agents[last];
    agents[index]->SetManagerIndex(managerIndex);
    agents.Resize(last);
    // This comes last because, when the agent removed is itself the last one, the line that
    // updates the moved agent has just given it its old index again.
    managerIndex = -1;
}

// ---- Settings ---------------------------------------------------------------------------

void NavMeshManager::SetAvoidanceHorizon(float value)
{
    // Negative values become 0, and so does NaN, since it fails the comparison.
    avoidanceHorizon = value > 0.0f ? value : 0.0f;
    if (crowd != nullptr)
        crowd->SetHorizon(avoidanceHorizon);
}

void NavMeshManager::SetPathIterationBudget(int32_t value)
{
    pathIterationBudget = value > 0 ? value : 0;
    if (crowd != nullptr)
        crowd->SetPathIterationBudget(pathIterationBudget);
}

void NavMeshManager::SetAreaCost(int32_t area, float cost)
{
    // The manager keeps no copy of area costs, so without a crowd the call has no effect.
    if (crowd != nullptr)
        crowd->SetAreaCost(area, cost);
}

// ---- Carving services -------------------------------------------------------------------

void NavMeshManager::CollectTileBounds(DynamicArray<NavTileBounds>& out) const
{
    // Counts all blobs, including those skipped below, so the reservation is an upper bound.
    // Results are appended to what `out` already holds.
    uint32_t blobs = 0;
    for (const auto& [surfaceId, entry] : instances)
        blobs += static_cast<uint32_t>(entry.data->tiles.size());
    out.Reserve(out.Size() + blobs);
    for (const auto& [surfaceId, entry] : instances) {
        for (const NavTileBlob& blob : entry.data->tiles) {
            // Bounds come from the source blobs and not from the mesh, so tiles that carving has
            // replaced or removed are still listed with their original extent.
            const NavTileHeader* header = HeaderOf(blob);
            if (header == nullptr)
                continue;
            NavTileBounds bounds;
            bounds.min = Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]);
            bounds.max = Vector3f(header->bmax[0], header->bmax[1], header->bmax[2]);
            bounds.x = header->x;
            bounds.y = header->y;
            bounds.surfaceId = surfaceId;
            out.PushBack(bounds);
        }
    }
}

// Finds the uncarved blob of a cell by reading the tile headers in turn. The result points into
// the loaded data and is null for an unknown surface or cell.
const DynamicArray<uint8_t>* NavMeshManager::FindSourceTile(int32_t surfaceId, int32_t x, int32_t y) const
{
    const NavDataInstance* entry = FindInstance(surfaceId);
    if (entry == nullptr)
        return nullptr;
    for (const NavTileBlob& blob : entry->data->tiles) {
        const NavTileHeader* header = HeaderOf(blob);
        if (header != nullptr && header->x == x && header->y == y)
            return &blob;
    }
    return nullptr;
}

void NavMeshManager::RestoreSourceTile(int32_t surfaceId, int32_t x, int32_t y)
{
    if (mesh == nullptr)
        return;
    const DynamicArray<uint8_t>* source = FindSourceTile(surfaceId, x, y);
    if (source == nullptr || source->Size() == 0)
        return;
    const NavPolyRef standing = mesh->GetTileRefAt(x, y, surfaceId);
    if (standing != 0) {
        // Comparing addresses tells the source tile from a carved one: if the standing tile
        // already uses the source's bytes, there is nothing to restore.
        if (mesh->GetTileByRef(standing)->data == source->Data())
            return;
        // The carved tile goes first so that the cell is free for the source tile.
        mesh->RemoveTile(standing, nullptr, nullptr);
    }
    // The mesh only reads a blob it does not own.
    uint8_t* bytes = const_cast<uint8_t*>(source->Data());
    mesh->AddTile(bytes, static_cast<int32_t>(source->Size()), 0, surfaceId, nullptr);
}

void NavMeshManager::RemoveTileAt(int32_t surfaceId, int32_t x, int32_t y)
{
    if (mesh == nullptr)
        return;
    const NavPolyRef standing = mesh->GetTileRefAt(x, y, surfaceId);
    if (standing != 0)
        mesh->RemoveTile(standing, nullptr, nullptr);
}

// Takes ownership of `data`, which must come from NavAlloc. On success the flag passes it to the
// mesh; without a mesh or on failure it is freed here, so the caller must not use or free it
// afterwards. A tile already in the cell is not removed here.
void NavMeshManager::AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceId)
{
    if (mesh == nullptr || NavStatusFailed(mesh->AddTile(data, size, NavTileFreeData, surfaceId, nullptr)))
        NavFree(data);
}

int32_t NavMeshManager::GetDataInstanceId(int32_t n) const
{
    if (n < 0)
        return 0;
    // `n` is a position in the map's own order, not a surface id. With two instances, 1 gives the
    // second, while 2 reaches the end and gives 0.
    auto entry = instances.begin();
    for (int32_t step = 0; step < n && entry != instances.end(); ++step)
        ++entry;
    return entry != instances.end() ? entry->second.data->GetInstanceId() : 0;
}
