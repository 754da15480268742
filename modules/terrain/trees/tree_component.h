#pragma once
// TreeComponent (persistent id 193, base Component, class flags 256): sits beside the
// renderers of a tree model (the templates of terrain tree prototypes, or a tree placed as an
// ordinary object). It names the tree's wind data and, each time its entity hears the
// wind-update message, feeds the wind simulation's values for the tree into its renderer's
// property block so that the tree's materials can bend it. A tree whose material asks for wind
// but that has no wind data gets the plain wind-zone wind at its bounds instead.
//
// Of the renderers of one LOD group that share one wind data, the first listed mesh renderer's
// component is the master: it alone asks the wind manager, at most once per frame time, and
// the others copy its values.
//
// Stored form: the Component fields, then `windData` (an object reference). Main thread only.

#include <cstdint>

#include "modules/terrain/wind/wind_manager.h"
#include "objects/component.h"
#include "objects/object_ref.h"

class MeshRenderer;
class Renderer;
class WindData;

class TreeComponent : public Component {
public:
    static constexpr int32_t PersistentId = 193;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* WindDataFieldName = "windData";
    // lastWindTime before the first upload and after a failed one: no frame has this time.
    static constexpr float NeverUpdated = -1.0f;
    // The wind-zone vector a tree without wind data draws with.
    static constexpr const char* ZoneWindProperty = "_TreeZoneWind";

    static inline TypeRecord typeRecord{};
    // The class (id 193, base Component, flags 256) with its message handlers.
    static void Register();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TreeComponent(MemoryLabel label, CreateMode mode);

    // The wind-reset message: while the engine runs, the wind restarts at the next upload.
    void OnWindReset();
    // The wind-update message; true when the renderer received live wind values.
    bool OnWindUpdate();
    // Drops the mesh renderer's wind block and gives the wind instance back.
    void Deactivate(DeactivateMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Ref(WindDataFieldName, "PPtr<WindData>", windData);
    }

    ObjectRef windData;
    float lastWindTime = NeverUpdated;
    WindInstance* windHandle = nullptr;
    WindPhaseRecord windState{};

private:
    static void RegisterMessages();
    bool UpdateWindData(Renderer& renderer, WindData& wind);
    // The renderer's block set to the zone wind at its bounds, in the entity's local space.
    void UploadZoneWind(Renderer& renderer);
};
