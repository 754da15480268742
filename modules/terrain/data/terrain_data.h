#pragma once
// TerrainData (persistent id 156, base NamedObject): everything a terrain is made of: its
// splat maps, tree database, detail database and heightmap, and the sorted set of the entities
// whose terrain component uses it, which it tells of every change with a change mask
// (terrain_change_flags.h).
//
// Stored form, after the name: the splat maps node, the detail node (version 2, holding the
// tree instances and prototypes), the heightmap node (version 2). After every read the
// object store's AfterRead runs ValidateAfterLoad, which checks every stored size, then
// PrepareRenderData; OnLoaded completes the asset. The class's Initialise callback listens on
// the between-teardown-passes list, where every asset still alive is destroyed.
//
// Threads: main thread only, except AfterRead, which may run on a loading thread: its
// preparation looks textures up only among the objects in memory and leaves what it builds
// unregistered and not uploaded, for OnLoaded to finish.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/terrain/data/detail_database.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/heightmap_record.h"
#include "modules/terrain/data/splat_maps.h"
#include "modules/terrain/data/terrain_change_flags.h"
#include "modules/terrain/data/tree_database.h"
#include "objects/named_object.h"

class Entity;

class TerrainData : public NamedObject, public TerrainDataOwner {
public:
    static constexpr int32_t PersistentId = 156;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TerrainData(MemoryLabel label, CreateMode mode);
    ~TerrainData() override;

    // The user set: entity instance ids, ascending, without duplicates; null adds id 0.
    void AddUser(Entity* entity);
    bool RemoveUser(Entity* entity);
    bool HasUser(Entity* entity) const;
    const DynamicArray<int32_t>& Users() const { return users; }

    // TerrainDataOwner
    void NotifyUsers(uint32_t changeMask) override;
    void NotifyTreeInstanceChanged(int32_t instanceIndex) override;
    int32_t OwnerInstanceId() const override { return GetInstanceId(); }
    const char* OwnerName() const override { return GetName(); }

    // Every stored size checked: the heightmap, the trees, the detail grid and layers.
    void ValidateAfterLoad();
    // The base maps and the detail atlas built ahead of OnLoaded, without loading or
    // registering anything.
    void PrepareRenderData();
    void AfterRead() override;
    void OnLoaded(LoadMode mode) override;
    // Tells the users the asset goes (AssetReleasing).
    void ReleaseGeneratedObjects();

    // The list of the between-teardown-passes callback: destroys every asset still alive.
    static void DestroyAllOnShutdown();
    static void InitializeClass();
    static void CleanupClass();

    SplatMaps splatMaps;
    TreeDatabase treeDatabase;
    DetailDatabase detailDatabase;
    Heightmap heightmap;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Record("splatDatabase", splatMaps);
        visitor.Record("detailDatabase", detailDatabase);
        HeightmapRecord heights{heightmap};
        visitor.Record("heightmap", heights);
    }

private:
    // The users' ids at the moment of a notification: a handler may load objects and add
    // users while the set is walked.
    DynamicArray<int32_t> SnapshotUsers() const;

    DynamicArray<int32_t> users{Label62};
};
