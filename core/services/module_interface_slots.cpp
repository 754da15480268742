/*
 * Holds the pointers behind the global Get and Set functions, one atomic per interface, with
 * nothing else in between. A Set call publishes an address with a release store and the matching
 * Get reads it back with an acquire load, so an object filled in before Set is seen filled in by a
 * thread that gets its pointer. The slots share no state: setting or clearing one leaves the
 * others as they were. Nothing here creates, deletes or calls the objects, which is why forward
 * declarations are enough for their types.
 */
#include "core/services/module_interface_slots.h"

#include <atomic>

namespace {

// One slot: constant-initialised to null, so it reads null before any static constructor.
template <typename T>
class ModuleSlot {
public:
    // Two calls may give different answers if a Set falls between them, so test and use one
    // fetched value. The bare pointer does not keep its object alive.
    T* Get() const { return pointer.load(std::memory_order_acquire); }
    // Finish building the object before this call: writes made after the store are not covered by
    // the release. The old value is overwritten without being deleted or compared, so a second Set
    // simply wins, and null empties the slot.
    void Set(T* value) { pointer.store(value, std::memory_order_release); }

private:
    // The constant initialiser is what lets the constinit definitions below compile.
    std::atomic<T*> pointer{nullptr};
};

// constinit rejects an initialiser that would have to run at start-up; such a late one could wipe
// a pointer that another file's static constructor had already stored.
constinit ModuleSlot<AnimationBindingRegistry> animationInterface;
constinit ModuleSlot<AnimationSkinningCallbacks> animationSkinningCallbacks;
constinit ModuleSlot<AnimationAuxInterface> animationAuxInterface;
constinit ModuleSlot<AnimationNetworkInterface> animationNetworkInterface;
constinit ModuleSlot<AudioModuleInterface> audioModuleInterface;
constinit ModuleSlot<PauseInterface> pauseInterface;
constinit ModuleSlot<ApplicationEventsInterface> applicationEventsInterface;
constinit ModuleSlot<ClothInterface> clothInterface;
constinit ModuleSlot<FrameSyncNode> frameSyncNode;
constinit ModuleSlot<LightingDataManager> lightingDataManagerSlot;
constinit ModuleSlot<LightingHostHooks> lightingHostHooks;
constinit ModuleSlot<ImmediateGuiInterface> immediateGuiInterface;
constinit ModuleSlot<NetTransport> networkTransportHost;
constinit ModuleSlot<ParticlesInterface> particlesInterface;
constinit ModuleSlot<Physics3DModuleInterface> physics3DInterface;
constinit ModuleSlot<PhysicsNetworkInterface> physicsNetworkInterface;
constinit ModuleSlot<Physics2DInterface> physics2DInterface;
constinit ModuleSlot<Physics3DQueryInterface> physics3DQueryInterface;
constinit ModuleSlot<TerrainInterface> terrainManagerSlot;
constinit ModuleSlot<TerrainPhysicsInterface> terrainPhysicsInterface;
constinit ModuleSlot<TextModuleInterface> textModuleInterface;
constinit ModuleSlot<VisibilityInterface> visibilityInterface;
constinit ModuleSlot<VehiclesInterface> vehiclesInterface;
constinit ModuleSlot<VrManager> vrManagerSlot;

}  // namespace

AnimationBindingRegistry* GetAnimationInterface() { return animationInterface.Get(); }
void SetAnimationInterface(AnimationBindingRegistry* registry) { animationInterface.Set(registry); }
AnimationSkinningCallbacks* GetAnimationSkinningCallbacks() { return animationSkinningCallbacks.Get(); }
// Separate from the registry's slot, so one can be set while the other is null. If the registry is
// stored first and the callbacks second, a thread that sees the new callbacks also sees that
// registry store; the reverse does not hold.
void SetAnimationSkinningCallbacks(AnimationSkinningCallbacks* callbacks) { animationSkinningCallbacks.Set(callbacks); }

AnimationAuxInterface* GetAnimationAuxInterface() { return animationAuxInterface.Get(); }
// The Windows COM headers define interface as a macro, so including them above would break this
// parameter name.
void SetAnimationAuxInterface(AnimationAuxInterface* interface) { animationAuxInterface.Set(interface); }

AnimationNetworkInterface* GetAnimationNetworkInterface() { return animationNetworkInterface.Get(); }
void SetAnimationNetworkInterface(AnimationNetworkInterface* interface) { animationNetworkInterface.Set(interface); }

AudioModuleInterface* GetAudioModuleInterface() { return audioModuleInterface.Get(); }
void SetAudioModuleInterface(AudioModuleInterface* interface) { audioModuleInterface.Set(interface); }

PauseInterface* GetPauseInterface() { return pauseInterface.Get(); }
void SetPauseInterface(PauseInterface* interface) { pauseInterface.Set(interface); }

ApplicationEventsInterface* GetApplicationEventsInterface() { return applicationEventsInterface.Get(); }
void SetApplicationEventsInterface(ApplicationEventsInterface* interface) { applicationEventsInterface.Set(interface); }

ClothInterface* GetClothInterface() { return clothInterface.Get(); }
void SetClothInterface(ClothInterface* interface) { clothInterface.Set(interface); }

// Null is a third case beside master and slave, which callers must handle before asking the node
// for its role.
FrameSyncNode* GetFrameSyncNode() { return frameSyncNode.Get(); }
void SetFrameSyncNode(FrameSyncNode* node) { frameSyncNode.Set(node); }

LightingDataManager* GetLightingDataManagerSlot() { return lightingDataManagerSlot.Get(); }
void SetLightingDataManagerSlot(LightingDataManager* manager) { lightingDataManagerSlot.Set(manager); }

LightingHostHooks* GetLightingHostHooks() { return lightingHostHooks.Get(); }
void SetLightingHostHooks(LightingHostHooks* hooks) { lightingHostHooks.Set(hooks); }

ImmediateGuiInterface* GetImmediateGuiInterface() { return immediateGuiInterface.Get(); }
void SetImmediateGuiInterface(ImmediateGuiInterface* interface) { immediateGuiInterface.Set(interface); }

NetTransport* GetNetworkTransportHost() { return networkTransportHost.Get(); }
void SetNetworkTransportHost(NetTransport* host) { networkTransportHost.Set(host); }

ParticlesInterface* GetParticlesInterface() { return particlesInterface.Get(); }
void SetParticlesInterface(ParticlesInterface* interface) { particlesInterface.Set(interface); }

// Not interchangeable with Get3DPhysicsQueryInterface below: the two read different slots of
// unrelated types, and filling one does not fill the other.
Physics3DModuleInterface* GetPhysics3DInterface() { return physics3DInterface.Get(); }
void SetPhysics3DInterface(Physics3DModuleInterface* interface) { physics3DInterface.Set(interface); }

PhysicsNetworkInterface* GetPhysicsNetworkInterface() { return physicsNetworkInterface.Get(); }
void SetPhysicsNetworkInterface(PhysicsNetworkInterface* interface) { physicsNetworkInterface.Set(interface); }

Physics2DInterface* Get2DPhysicsInterface() { return physics2DInterface.Get(); }
void Set2DPhysicsInterface(Physics2DInterface* interface) { physics2DInterface.Set(interface); }

Physics3DQueryInterface* Get3DPhysicsQueryInterface() { return physics3DQueryInterface.Get(); }
void Set3DPhysicsQueryInterface(Physics3DQueryInterface* interface) { physics3DQueryInterface.Set(interface); }

// Holds the terrain interface only; the collider side has its own slot below and needs its own
// null test.
TerrainInterface* GetTerrainManagerSlot() { return terrainManagerSlot.Get(); }
void SetTerrainManagerSlot(TerrainInterface* manager) { terrainManagerSlot.Set(manager); }

TerrainPhysicsInterface* GetTerrainPhysicsInterface() { return terrainPhysicsInterface.Get(); }
void SetTerrainPhysicsInterface(TerrainPhysicsInterface* interface) { terrainPhysicsInterface.Set(interface); }

TextModuleInterface* GetTextModuleInterface() { return textModuleInterface.Get(); }
void SetTextModuleInterface(TextModuleInterface* interface) { textModuleInterface.Set(interface); }

VisibilityInterface* GetVisibilityInterface() { return visibilityInterface.Get(); }
void SetVisibilityInterface(VisibilityInterface* interface) { visibilityInterface.Set(interface); }

VehiclesInterface* GetVehiclesInterface() { return vehiclesInterface.Get(); }
void SetVehiclesInterface(VehiclesInterface* interface) { vehiclesInterface.Set(interface); }

VrManager* GetVrManager() { return vrManagerSlot.Get(); }
void SetVrManager(VrManager* manager) { vrManagerSlot.Set(manager); }
