#pragma once
// SceneNavSettings (persistent id 196, base PerSceneManager, global manager slot 27 while its
// scene is the active one): names the scene's navigation data. When the scene's objects have
// been read, the navigation module hands that data to the navigation manager.
//
// Stored form, class version 2, in every transfer context: `navMeshData`, a reference to a
// NavMeshData (null when the scene has no navigation).

#include <cstdint>

#include "objects/manager_object.h"
#include "objects/object_ref.h"

class LoadQueue;

class SceneNavSettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 196;
    static constexpr int32_t GlobalManagerSlot = 27;
    static constexpr int32_t ClassVersion = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SceneNavSettings(MemoryLabel label, CreateMode mode) : PerSceneManager(label, mode) {}

    void WillDestroy() override;

    // The first loaded object that is a SceneNavSettings (an object missing from the
    // instance-id map is loaded through the object store); null when there is none.
    static SceneNavSettings* FindInLoadedObjects(const LoadQueue& queue);

    ObjectRef navMeshData;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.Ref("navMeshData", "ObjectRef<NavMeshData>", navMeshData);
    }
};

// The active scene's settings in global manager slot 27, or null.
SceneNavSettings* GetSceneNavSettings();
