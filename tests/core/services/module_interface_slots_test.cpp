/*
 * Checks the process-wide pointer slots through which modules publish their interfaces. One table
 * of type-erased getters and setters lets two tests walk the slots and show that they start null
 * and do not share storage. The last test plays a whole module life: the initialise callback
 * publishes a registry, a caller finds it through the slot, and the shutdown callback deletes it
 * and clears the slot. Slots outlive a test, so a test that fills one must set it back to null.
 */
#include "core/services/module_interface_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/services/animation_binding_registry.h"
#include "core/startup/module_callbacks.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

// Every slot seen through void*, so that one table can walk all of them.
struct SlotAccess {
    const char* name;
    void* (*get)();
    void (*set)(void*);
};

// Getter and Setter are template arguments, so the lambdas capture nothing and convert to the
// plain function pointers that SlotAccess holds.
template <class T, T* (*Getter)(), void (*Setter)(T*)>
constexpr SlotAccess Access(const char* name)
{
    return {name, [] { return static_cast<void*>(Getter()); },
            [](void* value) { Setter(static_cast<T*>(value)); }};
}

const SlotAccess slots[] = {
    Access<AnimationBindingRegistry, GetAnimationInterface, SetAnimationInterface>("AnimationInterface"),
    Access<AnimationSkinningCallbacks, GetAnimationSkinningCallbacks, SetAnimationSkinningCallbacks>(
        "AnimationSkinningCallbacks"),
    Access<AnimationAuxInterface, GetAnimationAuxInterface, SetAnimationAuxInterface>("AnimationAuxInterface"),
    Access<PauseInterface, GetPauseInterface, SetPauseInterface>("PauseInterface"),
    Access<ApplicationEventsInterface, GetApplicationEventsInterface, SetApplicationEventsInterface>(
        "ApplicationEventsInterface"),
    Access<ClothInterface, GetClothInterface, SetClothInterface>("ClothInterface"),
    Access<FrameSyncNode, GetFrameSyncNode, SetFrameSyncNode>("FrameSyncNode"),
    Access<LightingDataManager, GetLightingDataManagerSlot, SetLightingDataManagerSlot>("LightingDataManagerSlot"),
    Access<LightingHostHooks, GetLightingHostHooks, SetLightingHostHooks>("LightingHostHooks"),
    Access<ImmediateGuiInterface, GetImmediateGuiInterface, SetImmediateGuiInterface>("ImmediateGuiInterface"),
    Access<NetTransport, GetNetworkTransportHost, SetNetworkTransportHost>("NetTransport"),
    Access<ParticlesInterface, GetParticlesInterface, SetParticlesInterface>("ParticlesInterface"),
    Access<Physics3DModuleInterface, GetPhysics3DInterface, SetPhysics3DInterface>("Physics3DModuleInterface"),
    Access<Physics2DInterface, Get2DPhysicsInterface, Set2DPhysicsInterface>("Physics2DInterface"),
    Access<Physics3DQueryInterface, Get3DPhysicsQueryInterface, Set3DPhysicsQueryInterface>(
        "Physics3DQueryInterface"),
    Access<TerrainInterface, GetTerrainManagerSlot, SetTerrainManagerSlot>("TerrainManagerSlot"),
    Access<TerrainPhysicsInterface, GetTerrainPhysicsInterface, SetTerrainPhysicsInterface>(
        "TerrainPhysicsInterface"),
    Access<TextModuleInterface, GetTextModuleInterface, SetTextModuleInterface>("TextModuleInterface"),
    Access<VisibilityInterface, GetVisibilityInterface, SetVisibilityInterface>("VisibilityInterface"),
    Access<VehiclesInterface, GetVehiclesInterface, SetVehiclesInterface>("VehiclesInterface"),
    Access<VrManager, GetVrManager, SetVrManager>("VrManagerSlot"),
};

TEST(ModuleInterfaceSlotsTest, TwentySlotsAndTheSkinningPointerStartNull)
{
    EXPECT_EQ(std::size(slots), 20u + 1u);
    for (const SlotAccess& slot : slots)
        EXPECT_EQ(slot.get(), nullptr) << slot.name;
}

TEST(ModuleInterfaceSlotsTest, EachSetterFillsOnlyItsOwnSlot)
{
    // Gives one distinct address per slot. The test only compares the addresses, so an int can
    // stand in for every interface type. The vector gets its full size at once, because growing it
    // would move the addresses.
    std::vector<int> objects(std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i) {
        slots[i].set(&objects[i]);
        // After step i, slots 0 to i hold their own address and the later ones are null. At i = 1,
        // slot 0 must still hold &objects[0] and slot 2 must be null, so two slots sharing storage
        // fail here.
        for (size_t j = 0; j < std::size(slots); ++j)
            EXPECT_EQ(slots[j].get(), j <= i ? &objects[j] : nullptr) << slots[i].name << " then " << slots[j].name;
    }
    // The addresses end with this test, so no slot may keep one. The test for null at the start
    // also depends on this if it runs later.
    for (const SlotAccess& slot : slots) {
        slot.set(nullptr);
        EXPECT_EQ(slot.get(), nullptr) << slot.name;
    }
}

// ---- A module publishing the animation binding registry through the module lists ----

struct RecordingRegistry final : AnimationBindingRegistry {
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding*) override
    {
        registered.push_back({classId, bindingKind});
    }
    std::vector<std::pair<int32_t, int32_t>> registered;
};

// Keeps the concrete type, since the slot gives out only the base class and the test needs to read
// the recorded pairs.
RecordingRegistry* liveRegistry = nullptr;
int skinningToken = 0;

void AnimationModuleInitialise()
{
    liveRegistry = NewLabelled<RecordingRegistry>(Label25);
    SetAnimationInterface(liveRegistry);
    SetAnimationSkinningCallbacks(reinterpret_cast<AnimationSkinningCallbacks*>(&skinningToken));
}

void AnimationModuleShutdown()
{
    // Takes the object from the slot, so it has to run before the slot is cleared, and frees it
    // under the label it was allocated with.
    DeleteLabelled(static_cast<AnimationBindingRegistry*>(GetAnimationInterface()), Label25);
    SetAnimationInterface(nullptr);
    SetAnimationSkinningCallbacks(nullptr);
    liveRegistry = nullptr;
}

// A class that animates a property: it registers its binding only when the module is there.
bool RegisterClassBindings()
{
    // Asks the slot at each call instead of keeping the pointer, which would dangle after the
    // module's shutdown.
    AnimationBindingRegistry* registry = GetAnimationInterface();
    if (registry == nullptr)
        return false;
    registry->RegisterGenericBinding(120, 29, nullptr);
    return true;
}

TEST(ModuleInterfaceSlotsTest, CallerSkipsTheModuleBeforeItsInitialiseAndAfterItsShutdown)
{
    const ModuleCallbacksSnapshot restoredAtTheEnd;
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    callbacks->Register<ModuleList::ModuleInitialise>(AnimationModuleInitialise);
    callbacks->Register<ModuleList::ModuleShutdown>(AnimationModuleShutdown);

    // Registering the callbacks does not run them, so the slot is still null.
    EXPECT_FALSE(RegisterClassBindings());

    callbacks->Invoke<ModuleList::ModuleInitialise>();
    ASSERT_NE(GetAnimationInterface(), nullptr);
    EXPECT_EQ(GetAnimationSkinningCallbacks(), reinterpret_cast<AnimationSkinningCallbacks*>(&skinningToken));
    EXPECT_TRUE(RegisterClassBindings());
    EXPECT_EQ(liveRegistry->registered, (std::vector<std::pair<int32_t, int32_t>>{{120, 29}}));

    callbacks->Invoke<ModuleList::ModuleShutdown>();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    EXPECT_EQ(GetAnimationSkinningCallbacks(), nullptr);
    EXPECT_FALSE(RegisterClassBindings());
}

}  // namespace
