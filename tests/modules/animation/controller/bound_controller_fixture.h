/*
 * Starts the engine for each test with the animation classes registered, then builds a definition,
 * a clip set, an asset and two entities by hand. The definition and the clip set live in the parts
 * arena, and the assets only point at them, so the arena has to outlast every asset. Nothing is
 * bound after SetUp: a test gives the controller an asset and binds it itself. Derived fixtures
 * join the startup through the two virtual hooks and get further assets from MakeAsset, which
 * TearDown destroys after the entities that use them.
 */
#pragma once
// The fixture of the animation controller tests that need a bound controller: a hierarchy
// root / a (a at (1, 2, 3)) with a controller on root, and assets that play a one-layer
// definition with a float parameter "Speed" (default 1.5) and bind one position curve on a.

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/controller/controller_status.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/runtime/controller_assembly.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"

namespace BoundControllerTest {

// The same hash names the parameter in the definition and in SpeedOf's lookup, so both must go
// through this constant.
inline const uint32_t Speed = Crc32OfCString("Speed");

// An asset that plays the test's definition and binds the test's clip set.
class BoundTestAsset : public ControllerAsset {
public:
    static constexpr int32_t PersistentId = 1195;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<BoundTestAsset, ControllerAsset>("BoundTestAsset"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BoundTestAsset(MemoryLabel label, CreateMode mode) : ControllerAsset(label, mode) {}
    void WillDestroy() override { Teardown(); }

    // The argument is ignored: the answer is the same pointer either way, and null for an asset
    // that plays nothing.
    const ControllerDefinition* GetControllerDefinition(bool) override { return definition; }
    const DynamicArray<ObjectRef>& GetClips() override { return EmptyClips(); }
    bool GetFlag() override { return true; }
    CoreString GetText(uint32_t) override { return CoreString(); }
    // The set is withheld while there is no definition, so an asset made with a null definition
    // has nothing to bind either, although MakeAsset gives it the set.
    const ClipSet* GetBindingSet() override { return definition != nullptr ? set : nullptr; }
    const DynamicArray<ObjectRef>* GetBehaviourObjects() override { return behaviourObjects; }
    const RangeTable* GetBehaviourTable() override { return behaviourTable; }

    // These pointers are borrowed. The class does not free them, and whoever sets them keeps the
    // data alive for as long as the asset is used.
    const ControllerDefinition* definition = nullptr;
    const ClipSet* set = nullptr;
    const DynamicArray<ObjectRef>* behaviourObjects = nullptr;
    const RangeTable* behaviourTable = nullptr;
};

template <class T>
T* New(BlobAllocator& allocator)
{
    // T() value-initialises the record, so plain members that a builder does not set start at
    // zero. Nothing here runs a destructor: the storage belongs to the allocator.
    return new (allocator.Allocate(sizeof(T), 16)) T();
}

// One layer, one state without motion, one float parameter "Speed" of default 1.5.
inline ControllerDefinition* OneLayerDefinition(BlobAllocator& allocator)
{
    auto* machine = New<StateMachineDefinition>(allocator);
    // Makes room for one offset pointer, which the next statement points at the state. The state
    // count of the machine is therefore 1.
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 1));
    states[0].Set(StateDefinition::New(allocator));
    StateMachineDefinition* machines[1] = {machine};
    LayerDefinition* layers[1] = {LayerDefinition::Create(0, 0, allocator)};
    auto* layout = New<ValueSetLayout>(allocator);
    auto* descriptors = static_cast<ValueDescriptor*>(
        OffsetPtrArray::AllocateZeroed(RefOf(layout->descriptors, &allocator), 1, sizeof(ValueDescriptor), 4));
    // The last member is the index among values of its type: float 0. That is why the default of
    // 1.5 goes to floats[0] below.
    descriptors[0] = ValueDescriptor{Speed, ValueType::Float, 0};
    // The value set is created from the layout, so the descriptor has to be filled in before this
    // call.
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    defaults->floats[0] = 1.5f;
    return ControllerDefinition::Assemble(1, layers, 1, machines, layout, defaults, allocator);
}

// One position binding on the transform at path "a".
inline ClipSet* PositionOfA(BlobAllocator& allocator)
{
    auto* set = New<ClipSet>(allocator);
    // Both counts are 1: the set's only transform binding is also one that varies.
    set->transformCount = 1;
    set->varyingTransformCount = 1;
    set->transformBindings =
        static_cast<ClipSetTransformBinding*>(allocator.Allocate(sizeof(ClipSetTransformBinding), 4));
    // The path is relative to the entity that carries the controller, so the child of root is just
    // "a". Its name in SetUp must match this string.
    set->transformBindings[0] = ClipSetTransformBinding{Crc32OfCString("a"), TransformAttribute::Position};
    set->runtime = ClipSetRuntime::Create(0, 0, 0, allocator);
    // One position in the layout matches the one binding above, which makes it positions[0] in a
    // bound controller's value sets.
    set->runtime->layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Position, 1);
    return set;
}

// root / a, with a controller on root; a at (1, 2, 3).
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = [] {
            ControllerMessages::Register();
            ControllerAsset::RegisterClass();
            BoundTestAsset::RegisterClass();
            ControllerOverride::RegisterClass();
            PlaybackGraphOwner::RegisterClass();
            AnimationController::RegisterClass();
        };
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary(), animation};
        // The hooks are virtual and called through this, so a derived fixture's classes are
        // registered during the same startup as the rest.
        options.registerClasses = [this] { RegisterTestClasses(); };
        options.registerHandlers = [this] { RegisterTestHandlers(); };
        // Has to come first: the playback system, the assets and the entities below are all made
        // on the running engine.
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        PlaybackSystem::Create();
        definition = OneLayerDefinition(parts);
        set = PositionOfA(parts);
        asset = MakeAsset("Walker", definition);
        root = Entity::CreateWithComponents("root", {"Transform"});
        Entity* child = Entity::CreateWithComponents("a", {"Transform"});
        a = child->GetTransform();
        // The parent is set before the local position, so (1, 2, 3) is given relative to root.
        Transform::SetParent(a, root->GetTransform(), 0);
        a->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        // Added last, when the hierarchy below root is complete, so a binding finds a by its path.
        controller = AddController(root);
    }
    void TearDown() override
    {
        // The entities go before the assets because the controllers on them refer to the assets.
        DestroyEntityHierarchy(root);
        for (NativeObject* object : assets)
            NativeObject::Destroy(object);
        // Runs once more after the controllers are gone and before the instance is destroyed, so
        // the playback system can still deal with what they left behind.
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
        startup.Stop();
    }

    // The test's own classes and their message handlers.
    virtual void RegisterTestClasses() {}
    virtual void RegisterTestHandlers() {}

    // Every asset shares the fixture's one clip set and differs in name and definition. It is
    // recorded for TearDown, so a test must not destroy it itself.
    BoundTestAsset* MakeAsset(const char* name, const ControllerDefinition* playing)
    {
        auto* made = static_cast<BoundTestAsset*>(
            ProduceObject(&BoundTestAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made->SetName(name);
        made->definition = playing;
        made->set = set;
        assets.push_back(made);
        return made;
    }
    // Adding by name hands back no pointer here, so the component is looked up by type afterwards.
    // The entity owns it.
    static AnimationController* AddController(Entity* entity)
    {
        Entity::AddComponentsByName(entity, {"AnimationController"});
        return static_cast<AnimationController*>(entity->QueryComponentByTypeRange(AnimationController::typeRecord));
    }
    static float SpeedOf(AnimationController& playing)
    {
        float value = 0.0f;
        // An ASSERT cannot be used in a function that returns a value. A failed lookup marks the
        // test as failed and the function still returns.
        EXPECT_EQ(playing.GetGraphNode()->Parameters().GetFloat(Speed, value), ControllerStatus::Done);
        return value;
    }

    EngineTestStartup startup;
    // 65536 bytes for the definition and the clip set. As a member it lives until after TearDown,
    // and so past the assets that point into it.
    BlobTest::BumpAllocator parts{1 << 16};
    ControllerDefinition* definition = nullptr;
    ClipSet* set = nullptr;
    std::vector<NativeObject*> assets;
    BoundTestAsset* asset = nullptr;
    Entity* root = nullptr;
    Transform* a = nullptr;
    AnimationController* controller = nullptr;
};

}  // namespace BoundControllerTest
