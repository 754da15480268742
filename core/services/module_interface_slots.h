#pragma once
// Module interface slots: one process-wide pointer per optional module, through which the
// core and the other modules reach it. A module's initialise callback (module initialise
// list or class Initialise callback) creates its object and stores it; its shut-down
// callback destroys the object and then stores null. Every slot is null at process start.
//
// Callers fetch the slot each time and skip the module's work while it is null (a build
// without the module, before its initialisation, after its shut-down).
//
// Slots are written on the main thread during start-up and shut-down only. Getters and
// setters never lock, allocate or report; the pointers are atomics loaded with acquire and
// stored with release, so a worker that reads a slot while the main thread clears it sees
// either the whole object or null (plain loads on x86-64).
//
// The stored objects belong to their modules; below them they are incomplete types, except
// the animation binding registry, the audio module's, the immediate-mode GUI's, the 2D and 3D
// physics modules' interfaces, the two network state interfaces, the terrain interface and the
// lighting host hooks, which the core declares, and the visibility runtime's interface records,
// which the renderer fills and reads.

#include <cstdint>

class AnimationBindingRegistry;
class AudioModuleInterface;
class AnimationSkinningCallbacks;
class AnimationAuxInterface;
class AnimationNetworkInterface;
class PauseInterface;
class ApplicationEventsInterface;
class StreamSource;
class ClothInterface;
class LightingDataManager;
class ImmediateGuiInterface;
class NativeObject;
class NetTransport;
class ParticlesInterface;
class PhysicsNetworkInterface;
class Physics3DModuleInterface;
class Physics2DInterface;
class Physics3DQueryInterface;
class TerrainInterface;
class TerrainPhysicsInterface;
class TextModuleInterface;
class VisibilityInterface;
class VehiclesInterface;
class VrManager;

// The animation binding registry (Label25). The animation module's initialise and
// shut-down callbacks also set and clear the separate skinning callback pointer.
AnimationBindingRegistry* GetAnimationInterface();
void SetAnimationInterface(AnimationBindingRegistry* registry);
AnimationSkinningCallbacks* GetAnimationSkinningCallbacks();
void SetAnimationSkinningCallbacks(AnimationSkinningCallbacks* callbacks);

// The animation module's second interface (Label35).
AnimationAuxInterface* GetAnimationAuxInterface();
void SetAnimationAuxInterface(AnimationAuxInterface* interface);

// The legacy animation states that network views synchronise, through the interface that
// core/services/animation_network_interface.h declares (Label25).
AnimationNetworkInterface* GetAnimationNetworkInterface();
void SetAnimationNetworkInterface(AnimationNetworkInterface* interface);

// The audio module's interface object; its operations grow with the callers that need them.
// Without a manager each answers its default: nothing done, false, 0, audio disabled.
class AudioModuleInterface {
public:
    virtual ~AudioModuleInterface() = default;
    // Prepares the audio side for a scene change, before the old scene's objects are destroyed.
    virtual void PrepareForSceneChange() = 0;
    // The yes/no answer that the script bindings pass on.
    virtual bool QueryScriptFlag() { return false; }

    // ---- Pause, frames and the audio manager -------------------------------------------------
    // The pause scripts ask for, and the pause of an inactive or unfocused application.
    virtual void SetPaused(bool paused) { (void)paused; }
    virtual void SetApplicationPaused(bool paused) { (void)paused; }
    virtual void FixedUpdate() {}
    virtual void Update() {}

    // ---- Video textures (positions 4 to 9) -------------------------------------------------
    // 4: pauses every video texture; the quit path calls it once quitting is accepted.
    virtual void PauseVideoTextures() {}
    // 5: the per-frame update of the playing video textures (frame hook 78).
    virtual void UpdateVideoTextures() {}
    // 6: the scene loader calls it after it integrated loaded objects: every video texture
    // gives its current picture to the device.
    virtual void VideoTexturesSceneLoaded() {}
    // 7: stops every video texture, then releases and makes again its device copy.
    virtual void StopAndRefreshVideoTextures() {}
    // 8: the device lost its textures: every video texture lets its device copy go.
    virtual void VideoTexturesDeviceLost() {}
    // 9: a new video texture that plays the download and takes it over; on null (no audio
    // module) the download stays the caller's.
    virtual NativeObject* CreateVideoTexture(StreamSource* download)
    {
        (void)download;
        return nullptr;
    }

    // The audio manager's load step with the load mode.
    virtual void ManagerAfterLoad(int32_t mode) { (void)mode; }
    // Picks the output driver of a 16-byte id given as four 32-bit words; null or all zero:
    // the default driver. False when it could not.
    virtual bool SelectOutputDriver(const uint32_t* guidWords) { (void)guidWords; return false; }
    // The number of output drivers (the caller treats it as a yes or no).
    virtual int32_t HasOutputDriver() { return 0; }
    virtual bool IsAudioDisabled() { return true; }

    // ---- Endpoints a VR headset offers -------------------------------------------------------
    // A 16-byte endpoint id for the output (input) device, null for the default one; true when
    // the module takes it. Without a module nothing is taken.
    virtual bool OfferOutputDeviceId(const uint8_t* id) { (void)id; return false; }
    virtual bool OfferInputDeviceId(const uint8_t* id) { (void)id; return false; }
    // True when the user already forced an output device, which an offer must not override.
    virtual bool IsOutputChoiceForced() { return false; }

    // ---- Clips fed by downloads ----------------------------------------------------------------
    // A new audio clip that plays the bytes of a download as they arrive: the url's extension
    // names the audio type unless clipType is not 0; stream plays while the bytes arrive,
    // compressed keeps them compressed in memory. From a clip on, the clip owns the source and
    // deletes it; on null (no audio module, a type it cannot play) the source stays the caller's.
    virtual NativeObject* CreateClipFromStream(StreamSource* source, const char* url, bool stream, bool compressed,
                                               int32_t clipType)
    {
        (void)source, (void)url, (void)stream, (void)compressed, (void)clipType;
        return nullptr;
    }

    // ---- Script behaviours' audio filters ----------------------------------------------------
    // A behaviour whose script reads the audio stream gets a filter, named by a 32-bit key
    // (0 = none). A module without filters answers 0 and null and ignores the rest.
    // A new filter for the behaviour (an opaque object pointer); its key.
    virtual uint32_t CreateBehaviourFilter(void* behaviour) { (void)behaviour; return 0; }
    // The filter of the key, or null.
    virtual void* FilterOfKey(uint32_t key) { (void)key; return nullptr; }
    virtual void ReleaseFilterKey(uint32_t key) { (void)key; }
    // Whether the key names a live filter.
    virtual bool QueryFilterKey(uint32_t key) { (void)key; return false; }
    // FilterOn runs the filter, FilterBypass passes the stream through.
    static constexpr int32_t FilterOn = 0;
    static constexpr int32_t FilterBypass = 1;
    virtual void SetFilterBypass(uint32_t key, int32_t mode) { (void)key; (void)mode; }
};
AudioModuleInterface* GetAudioModuleInterface();
void SetAudioModuleInterface(AudioModuleInterface* interface);

PauseInterface* GetPauseInterface();
void SetPauseInterface(PauseInterface* interface);

ApplicationEventsInterface* GetApplicationEventsInterface();
void SetApplicationEventsInterface(ApplicationEventsInterface* interface);

// The cloth module (Label35).
ClothInterface* GetClothInterface();
void SetClothInterface(ClothInterface* interface);

// The multi-instance frame synchronisation node (Label81); created only when the build
// configuration enables it. The frame loop asks it whether this instance is paced by a master.
class FrameSyncNode {
public:
    virtual ~FrameSyncNode() = default;
    // True for the master, and for a node that runs neither role.
    virtual bool IsMaster() const = 0;
    // True once a slave has lost lock step, and for a node that runs neither role.
    virtual bool IsDesynchronised() const = 0;
};

FrameSyncNode* GetFrameSyncNode();
void SetFrameSyncNode(FrameSyncNode* node);

// The realtime lighting data manager (Label79).
LightingDataManager* GetLightingDataManagerSlot();
void SetLightingDataManagerSlot(LightingDataManager* manager);

// What a host (an editor, an embedding application) registers beside the lighting data manager
// to hear that the realtime lighting changed; the slot stays null without one. The host owns it.
class LightingHostHooks {
public:
    virtual ~LightingHostHooks() = default;
    // A frame applied realtime lightmap pixels or changed realtime probe coefficients. Called on
    // the main thread, after the frame's outputs are on the device and in the probe data.
    virtual void RealtimeLightingChanged() = 0;
};
LightingHostHooks* GetLightingHostHooks();
void SetLightingHostHooks(LightingHostHooks* hooks);

// The immediate-mode GUI module (Label93). Script classes, methods and behaviours cross it as
// opaque pointers: the module lies above the core and the script bridge.
class FieldTreeBuilder;
class StreamWriteTransfer;
class StreamReadTransfer;
class TransferByName;
class JsonWrite;
class JsonRead;
struct ScriptClassRecord;

class ImmediateGuiInterface {
public:
    virtual ~ImmediateGuiInterface() = default;

    // ---- Script behaviours' GUI methods --------------------------------------------------------
    // The word a behaviour of the script class keeps while its GUI node is registered.
    virtual int32_t BehaviourWordForClass(void* scriptClass)
    {
        (void)scriptClass;
        return 1;
    }
    // Registers the behaviour's GUI list node (a node unlinks itself when it leaves).
    virtual void RegisterBehaviourNode(void* node) { (void)node; }
    // Runs a behaviour's GUI method: the three values the module passed to the behaviour, the
    // behaviour's layout record, the method handle and the behaviour's instance id. False when
    // the method did not run.
    virtual bool CallGuiMethod(int32_t first, int32_t second, int32_t third, void* layoutRecord,
                               const void* methodHandle, int32_t instanceId)
    {
        (void)first, (void)second, (void)third, (void)layoutRecord, (void)methodHandle, (void)instanceId;
        return false;
    }

    // ---- Script fields of the GUI style class ------------------------------------------------
    // Script fields of the GUI style class store the module's native style record. The script
    // bridge sees the record only as storage of StyleRecordSize bytes (aligned for any scalar)
    // and reaches its stored and JSON forms through these operations, which run the record's one
    // field list. Without the module, or while StyleScriptClass answers null, no script field is a
    // style field; the defaults below describe exactly that.

    // The style's script class (a wrapper of a native style record); null: no style fields.
    virtual ScriptClassRecord* StyleScriptClass() const { return nullptr; }
    // Its stored type name and the fewest stream bytes of one record (an empty name).
    virtual const char* StyleTypeName() const { return nullptr; }
    virtual uint32_t StyleMinimumStreamSize() const { return 1; }

    // Storage and life of a record: bytes per record; a default record made in storage of
    // that size; a record's end (its name text freed); every field copied.
    virtual uint32_t StyleRecordSize() const { return 0; }
    virtual void ConstructStyleRecord(void*) const {}
    virtual void DestroyStyleRecord(void*) const {}
    virtual void CopyStyleRecord(void*, const void*) const {}

    // The stored form. The field tree: the record's node with the given name and meta flags
    // and its children. The stream: its fields in the data's byte order. By name: the fields
    // of a record whose stored node the caller has found and will close.
    virtual void StyleFieldTree(FieldTreeBuilder&, void*, const char*, uint32_t) const {}
    virtual void StyleWrite(StreamWriteTransfer&, void*) const {}
    virtual void StyleRead(StreamReadTransfer&, void*, bool) const {}
    virtual void StyleReadOpenNode(TransferByName&, void*) const {}
    // The nine references in stored order (the eight states' backgrounds, then the font): visit
    // is called with each instance id, which it may change.
    using StyleReferenceVisit = void (*)(int32_t& instanceId, void* user);
    virtual void VisitStyleReferences(void*, StyleReferenceVisit, void*) const {}

    // The JSON form: a named member, and the reader's current value (array elements).
    virtual void StyleJsonWrite(JsonWrite&, const void*, const char*, uint32_t) const {}
    virtual void StyleJsonRead(JsonRead&, void*, const char*, uint32_t) const {}
    virtual void StyleJsonReadContent(JsonRead&, void*) const {}
};
ImmediateGuiInterface* GetImmediateGuiInterface();
void SetImmediateGuiInterface(ImmediateGuiInterface* interface);

// The global network transport (Label80), set by its Init and Shutdown.
NetTransport* GetNetworkTransportHost();
void SetNetworkTransportHost(NetTransport* host);

// The particle module (Label18).
ParticlesInterface* GetParticlesInterface();
void SetParticlesInterface(ParticlesInterface* interface);

// The 3D physics module (Label35).
Physics3DModuleInterface* GetPhysics3DInterface();
void SetPhysics3DInterface(Physics3DModuleInterface* interface);

// The rigid-body states that network views synchronise, through the interface that
// core/services/physics_network_interface.h declares (Label35).
PhysicsNetworkInterface* GetPhysicsNetworkInterface();
void SetPhysicsNetworkInterface(PhysicsNetworkInterface* interface);

// The 2D physics module (LabelPhysics2D), through the interface that
// core/services/physics2d_interface.h declares.
Physics2DInterface* Get2DPhysicsInterface();
void Set2DPhysicsInterface(Physics2DInterface* interface);

// 3D physics queries (plain allocation, LabelNewDelete), set by 3D physics start-up and shut-down.
Physics3DQueryInterface* Get3DPhysicsQueryInterface();
void Set3DPhysicsQueryInterface(Physics3DQueryInterface* interface);

// The terrain manager (Label62), through the interface that core/services/terrain_interface.h
// declares.
TerrainInterface* GetTerrainManagerSlot();
void SetTerrainManagerSlot(TerrainInterface* manager);

// The terrain collider module (Label63).
TerrainPhysicsInterface* GetTerrainPhysicsInterface();
void SetTerrainPhysicsInterface(TerrainPhysicsInterface* interface);

// The font module (Label34).
TextModuleInterface* GetTextModuleInterface();
void SetTextModuleInterface(TextModuleInterface* interface);

// The visibility query runtime (LabelVisibilityRuntime). The records that cross its
// interface are declared in core/services/visibility_records.h.
VisibilityInterface* GetVisibilityInterface();
void SetVisibilityInterface(VisibilityInterface* interface);

// The vehicle wheel collider module (Label35).
VehiclesInterface* GetVehiclesInterface();
void SetVehiclesInterface(VehiclesInterface* interface);

// The VR manager (Label87), set by the VR module's callbacks.
VrManager* GetVrManager();
void SetVrManager(VrManager* manager);
