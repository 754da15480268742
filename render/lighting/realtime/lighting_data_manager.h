#pragma once
// LightingDataManager: the engine-wide driver of realtime global illumination. It owns one
// backend of the realtime GI library, feeds it the systems and probe sets of the loaded scenes'
// lighting data (through the data store), the systems' albedo and emission inputs and the
// environment, runs one library update per frame (frame hook slot 75) and hands the results
// back: realtime lightmap textures that the renderers' realtime lightmap indices select, and
// spherical-harmonics coefficients for the light probes.
//
// Three Hash128 identities: a data hash names an item's data files (the store's key); a system
// id (or probe-set id) names the runtime object inside the library (the first 16 bytes of its
// descriptor or probe-set record); an output texture key (the atlas system record's
// systemHash) names one set of realtime lightmap textures that several systems may share.
//
// Created once at start-up, destroyed when object teardown begins; other subsystems reach it
// through the module interface slot, scripts through Get. Main thread only: the library may run
// work on the worker pool and its own consumer thread, and the manager waits for it before it
// changes what that work reads.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"
#include "math/color.h"
#include "math/spherical_harmonics_l2.h"
#include "platform/realtime_gi/realtime_gi_library.h"
#include "render/lighting/realtime/gi_input_image_steps.h"
#include "render/lighting/realtime/gi_system_object.h"
#include "render/lighting/realtime/lighting_data_map.h"
#include "render/lighting/realtime/lighting_manager_support.h"
#include "render/lighting/realtime/sorted_hash_vector.h"

class GIWorkerPool;
class Light;
class Renderer;
class Texture2D;
struct ProbeSetLookup;

// The backend settings block: mode 1 at construction, 2 from the first push on.
struct GIManagerSettings {
    GIBackendSettings block{1, 1.0f, 1.0f, 1.0f, 0, 0};
};

class LightingDataManager {
public:
    // The value of the backend settings' constant field.
    static constexpr int32_t SettingsConstant = 1;
    // The folder component between a scene's directory and its name.
    static constexpr const char* DataFolderName = "LightingData";

    // Draws a system's albedo and emission images (width x height RGBA8 each, in its atlas
    // layout) for its library inputs; false when they cannot be drawn now. The device's meta-pass
    // drawing (DrawSystemInputsOnDevice) unless another is set; null draws nothing.
    using InputRenderer = bool (*)(const Hash128& systemId, SystemDataEntry& entry, int32_t width, int32_t height,
                                   uint8_t* albedo, uint8_t* emission);

    template <typename Value>
    using HashMap = std::map<Hash128, Value, std::less<Hash128>,
                             StlAllocator<std::pair<const Hash128, Value>, MemoryLabel::Label79>>;

    // ---- Lifetime -----------------------------------------------------------------------
    // Registers the library hooks, makes the singleton, fills the slot, registers Destroy on
    // the object-teardown list and installs the frame hook. A second call does nothing.
    static void Create();
    // Leaves the teardown list, clears the slot, shuts the manager down and unregisters the
    // hooks. Safe when not created.
    static void Destroy();
    static bool Exists() { return Get() != nullptr; }
    static LightingDataManager* Get();
    // Frame hook slot 75.
    static void FrameUpdate();

    LightingDataManager();
    virtual ~LightingDataManager();
    LightingDataManager(const LightingDataManager&) = delete;
    LightingDataManager& operator=(const LightingDataManager&) = delete;

    // ---- The interface other subsystems call --------------------------------------------
    // The renderer's object in its first tile's system emits the colour (gamma space) in place
    // of what its materials draw; the system's inputs are sent again at the next frame. False
    // for a null renderer, one without an atlas object and when the library refuses.
    virtual bool SetEmissive(const Renderer* renderer, const ColorRGBAf& colour);
    // The albedo and emission of one renderer must be drawn again: its first tile's system is
    // marked; false when the renderer has no atlas tile.
    virtual bool UpdateMaterials(int32_t instanceId);
    // Loads and activates the realtime lighting data the active lighting settings list, from
    // the folder (empty: a scene unload). Files already loaded are not read again.
    virtual void LoadLightingData(std::string_view folder);
    // Loads the lighting data folder of a loaded scene (LightingDataFolderOfScene of its own
    // path, or of the build list's path for its build index). A folder that is not a plain
    // relative path is refused with a report.
    virtual void OnSceneLoaded(int32_t sceneHandle);
    // Marks every known system for material rendering.
    virtual void MarkAllSystemsDirty();

    // Marks the systems of the object's grid cells that the rectangle (in the unit square of the
    // grid) covers; without a grid, UpdateMaterials.
    bool UpdateMaterialsInRect(int32_t instanceId, float x, float y, float width, float height);
    // Every system's output complete and no live output texture marked dirty.
    bool IsUpToDate();

    // ---- Script accessors ---------------------------------------------------------------
    bool GetConvergeEachFrame() const { return convergeEachFrame != 0; }
    void SetConvergeEachFrame(bool value) { convergeEachFrame = value ? 1 : 0; }
    void ForceEnvironmentUpdate();
    void ReleaseSystemsRuntimeData();

    // ---- Frame --------------------------------------------------------------------------
    void RunFrameUpdate();
    // Empties the library, replaces the backend (and its pool) and re-sends everything.
    void RecreateBackend();
    // Hands the lighting settings' scales to the backend when they changed (or when forced).
    void PushBackendSettings(bool force);
    // Sends the environment when its key changed; true when anything was handed over.
    bool SendEnvironment();
    static void SetInputRenderer(InputRenderer renderer);
    static InputRenderer GetInputRenderer();

    // ---- Lights -------------------------------------------------------------------------
    // Removes the lights whose keys are gone and sends the new ones.
    void UpdateLights();
    // False without a backend, for an area light and for a light that bounces nothing.
    bool SendLight(const Hash128& key, const Light& light);
    // Made on first use; the manager owns it.
    const GIFalloffTable* GetFalloffTable();

    // ---- Reconciliation -----------------------------------------------------------------
    void ReconcileSystems(SortedHashVector<Hash128>& wanted, bool releaseData);
    void ReconcileProbeSets(SortedHashVector<Hash128>& wanted, bool releaseData, const ProbeSetLookup& lookup);
    void ReconcileNothing(bool releaseData);
    void ReleaseUnusedSystems();
    // The output texture of a current system's slot (0 to 2), or null.
    Texture2D* GetOutputTexture(const Hash128& dataHash, int32_t slot);
    void PublishOutputTextures();

    // ---- Inputs and outputs -------------------------------------------------------------
    void RenderPendingMaterials();
    bool RenderSystemInputs(const Hash128& systemId);
    bool UploadSystemInputs(const Hash128& systemId);
    // The store's entry of a current system, or null.
    SystemDataEntry* FindSystemEntry(const Hash128& systemId);
    // Builds the three runtime objects and the two zeroed input buffers when absent.
    static bool EnsureRuntimeState(SystemDataEntry& entry);
    // The first output texel of the system in the texture of the slot (0 or 1), taking one count
    // on the output record (made when absent); null without an atlas tile and system record.
    float* GetOutputPointer(const Hash128& systemId, GISystemObject& system, int32_t slot, int32_t& rowTexels);
    // Re-applies dirty output textures and asks the probe sets for changes; whether any
    // texture was applied (first) and any probe output changed (second).
    std::pair<bool, bool> ApplyOutputs();
    // Frees the records no system holds any more.
    void FreeUnreferencedOutputRecords();
    // Destroys the record's textures; refused (reported) while it is referenced.
    bool DestroyOutputTextures(OutputTextureRecord& record);
    void DestroyAllOutputTextures();

    // ---- State (declaration order of the data model) ------------------------------------
    uint8_t convergeEachFrame = 0;
    SortedHashList pendingMaterialUpdates;
    SortedHashList pendingInputUploads;
    int32_t inputUploadCount = 0;
    int32_t outputTextureVersion = 0;
    LightingDataMap store;
    int32_t workerCount = 1;
    GIBackend* backend = nullptr;
    GIWorkerPool* pool = nullptr;
    GIManagerSettings backendSettings;
    HashMap<Hash128> idToDataHash;
    HashMap<GISystemObject*> systemObjects;
    HashMap<OutputTextureRecord*> outputTextures;
    SortedHashVector<HashKeyPayload> sentLights{MemoryLabel::LabelCoreRecords};  // key, light instance id
    HashMap<GIProbeSetBase*> probeSetObjects;
    DynamicArray<SphericalHarmonicsL2> probeCoefficients{MemoryLabel::Label68};
    SortedHashVector<HashKeyPair> currentSystems{MemoryLabel::LabelCoreRecords};
    SortedHashVector<HashKeyPair> currentProbeSets{MemoryLabel::LabelCoreRecords};
    Hash128 environmentKey;
    int32_t environmentFaceSize;
    float* environmentBuffer = nullptr;
    int32_t environmentBufferBytes = 0;
    uint64_t environmentSystemId[2] = {0, 8};
    uint64_t updateCount = 0;
    int32_t cpuCount = 1;
    GIFalloffTable* falloffTable = nullptr;
    // The image steps' memory, kept from one system's inputs to the next.
    GIInputWorkBuffers inputWork{MemoryLabel::Label79};

private:
    void ApplySystemRemovals(const DynamicArray<HashKeyPair>& removed);
    bool AddSystemFromStore(const Hash128& dataHash);
    void WaitForBackend();
    void EnsureBackend();
    // Stops and frees the backend and its worker pool.
    void DestroyBackend();
    void ShutDown();
};

// The key that makes the next SendEnvironment send whatever the environment is.
Hash128 ForcedEnvironmentKey();
// The lighting data folder of a scene file: its directory / DataFolderName / its name without
// the extension.
CoreString LightingDataFolderOfScene(std::string_view scenePath);
