// The clip set bindings' write-back beside its baseline in the same run: WriteTransformValues and
// ApplyFloatValues for 100 characters of 80 bound transforms (a position and a rotation each)
// and 50 bound floats, beside the same values written through the transforms' deferred setters
// and plain float stores. Target: within 1.2x the baseline.
//
// Run alone (--benchmark_filter=WriteBack): the binary's other files start the object model
// their own way.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/modules/animation/animated_float_holder.h"
#include "core/containers/common_string_set.h"
#include "core/hash/crc32.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set_bindings.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Together these counts fix the work of one iteration: 100 characters x (2 x 80 transform values +
// 50 floats) = 21,000 values.
constexpr uint32_t CharacterCount = 100;
constexpr uint32_t TransformCount = 80;
constexpr uint32_t FloatCount = 50;

// The character's animated floats.
using WriteBackFloats = AnimatedFloatHolder<361, FloatCount>;

// Brings the object model up on the first call and does nothing on later ones, because the
// function-local static runs its initialiser once per process. The steps depend on their order:
// classes are registered before TypeRegistry::Finalise, and the transfer routines go in before
// RunPostInitialise. A new class for this benchmark belongs beside the WriteBackFloats lines, at
// both places.
void StartOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        // The name given here is the one TheScene passes to CreateWithComponents, so the two
        // strings have to stay equal.
        RegisterNativeClass<WriteBackFloats, Component>("WriteBackFloats");
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        ClassTransferTable::Register(WriteBackFloats::typeRecord, ClassTransferRoutines<WriteBackFloats>::routines);
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        BindingCache::Create();
        return true;
    }();
    (void)started;
}

// Names a child and also yields the path that BuildSet hashes, for example "t7" for transform 7.
// The children sit directly below the root, so the name is the whole path; a change here reaches
// both sides at once.
std::string PathOf(uint32_t transform) { return "t" + std::to_string(transform); }

// One bound hierarchy seen from both benchmarks: the write-back goes through bindings, the
// baseline through the transforms and floats pointers. The pointers are plain and nothing here
// deletes what they point to.
struct Character {
    Transform* root;
    std::vector<Transform*> transforms;
    WriteBackFloats* floats;
    ClipSetBindings* bindings;
};

// The arena supplies the set's binding arrays, its runtime, the layout and the values, and is also
// handed to the binding of each character. It therefore has to live as long as anything else in
// the scene is used.
struct Scene {
    BlobArena arena;
    ClipSet set{};
    ValueSet* values = nullptr;
    std::vector<Character> characters;
};

// Every transform's position and rotation, then the floats, each varying.
void BuildSet(Scene& scene)
{
    ClipSet& set = scene.set;
    BlobArena& arena = scene.arena;
    // The count is of bindings, not of transforms: 2 x 80 = 160. Positions take entries 0 to 79
    // and rotations 80 to 159, so transform 7 owns entries 7 and 87, both with the same path hash.
    set.transformCount = set.varyingTransformCount = 2 * TransformCount;
    set.transformBindings = static_cast<ClipSetTransformBinding*>(
        arena.Allocate(sizeof(ClipSetTransformBinding) * set.transformCount, 4));
    for (uint32_t t = 0; t < TransformCount; ++t) {
        const uint32_t path = Crc32OfCString(PathOf(t).c_str());
        set.transformBindings[t] = ClipSetTransformBinding{path, TransformAttribute::Position};
        set.transformBindings[TransformCount + t] = ClipSetTransformBinding{path, TransformAttribute::Rotation};
    }
    set.floatCount = FloatCount;
    set.floatBindings = static_cast<CurveBindingRecord*>(arena.Allocate(sizeof(CurveBindingRecord) * FloatCount, 4));
    for (uint32_t f = 0; f < FloatCount; ++f) {
        // The arena hands out raw memory, so each record is constructed in place first; the fields
        // not set below keep their constructor values.
        CurveBindingRecord& binding = *new (&set.floatBindings[f]) CurveBindingRecord();
        binding.attributeHash = Crc32OfCString(WriteBackFloats::NameOf(f));
        binding.classId = WriteBackFloats::PersistentId;
    }
    // The first count is the number of clips. It is zero because nothing is sampled here: the
    // values are filled in by hand further down.
    set.runtime = ClipSetRuntime::Create(0, 0, 0, arena);
    // All 50 + 160 = 210 descriptors start as floats, and the loop below retypes those from 50 on.
    // Transform 7 gets its position at descriptor 57 and its rotation at 137, each pointing at
    // slot 7 of its own array.
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(arena, ValueType::Float, FloatCount + set.transformCount);
    for (uint32_t t = 0; t < TransformCount; ++t) {
        layout->descriptors[FloatCount + t] = ValueDescriptor{0, ValueType::Position, t};
        layout->descriptors[FloatCount + TransformCount + t] = ValueDescriptor{0, ValueType::Rotation, t};
    }
    set.runtime->layout = layout;
    // Created once the layout has its final types, since the loops below write to its position,
    // rotation and float arrays.
    scene.values = ValueSets::Create(*layout, arena);
    for (uint32_t t = 0; t < TransformCount; ++t) {
        scene.values->positions[t] = {float(t), 1.0f, 2.0f, 0.0f};
        // The rotation is of unit length, 0.36 + 0.64 = 1, so it is a valid quaternion without
        // normalising.
        scene.values->rotations[t] = {0.0f, 0.6f, 0.0f, 0.8f};
    }
    for (uint32_t f = 0; f < FloatCount; ++f)
        scene.values->floats[f] = 0.5f * float(f);
}

Scene& TheScene()
{
    // The scene is held by pointer and never deleted, so no destructor runs at process exit. Both
    // benchmarks get the same one and so write to the same objects.
    static Scene* scene = [] {
        StartOnce();
        auto* made = new Scene();
        BuildSet(*made);
        for (uint32_t c = 0; c < CharacterCount; ++c) {
            Entity* root = Entity::CreateWithComponents("root", {"Transform", "WriteBackFloats"});
            Character character{root->GetTransform(), {}, nullptr, nullptr};
            for (uint32_t t = 0; t < TransformCount; ++t) {
                Entity* child = Entity::CreateWithComponents(PathOf(t).c_str(), {"Transform"});
                // Every child has to be in place before the clip set is bound below, because the
                // binding looks for its hashed paths in this hierarchy.
                Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
                character.transforms.push_back(child->GetTransform());
            }
            character.floats =
                static_cast<WriteBackFloats*>(root->QueryComponentByTypeRange(WriteBackFloats::typeRecord));
            character.bindings =
                ClipSetBinding::BindClipSetToHierarchy(made->set, *character.root, nullptr, nullptr, false, made->arena);
            // The vector stores a copy, so all four fields are filled in before this line.
            made->characters.push_back(character);
        }
        return made;
    }();
    return *scene;
}

// Every character reads the one shared value set, and the values don't change between iterations.
// What is timed is thus the writing alone, without sampling or blending.
void BM_WriteBack(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        for (const Character& character : scene.characters) {
            ClipSetBinding::WriteTransformValues(*character.bindings, *scene.values, nullptr);
            ClipSetBinding::ApplyFloatValues(*character.bindings, *scene.values);
        }
    }
    // An item is one bound value, 21,000 per iteration. The baseline reports the same number, so
    // the two items-per-second figures compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * CharacterCount * (2 * TransformCount + FloatCount));
    // What was bound: every entry, or the comparison with the baseline says nothing.
    int64_t bound = 0;
    // Counted after the timed loop, so it costs the measurement nothing. A fully bound scene
    // reports 100 x (160 + 50) = 21,000; a lower figure means that some entries have no target and
    // the write-back did less work than the baseline.
    for (const Character& character : scene.characters) {
        for (int32_t index = 0; index < character.bindings->transformCount; ++index)
            bound += character.bindings->transforms[index].target != nullptr ? 1 : 0;
        for (int32_t index = 0; index < character.bindings->floatCount; ++index)
            bound += character.bindings->floats[index].kind != 0 ? 1 : 0;
    }
    state.counters["bound"] = double(bound);
}
BENCHMARK(BM_WriteBack)->Unit(benchmark::kMicrosecond);

// Writes the same values to the same objects with no binding in between: per character all
// positions, then all rotations, then the floats, in the order of the set's bindings.
void BM_WriteBackBaselineDeferredSetters(benchmark::State& state)
{
    Scene& scene = TheScene();
    const ValueSet& values = *scene.values;
    for (auto _ : state) {
        for (const Character& character : scene.characters) {
            for (uint32_t t = 0; t < TransformCount; ++t) {
                const BlobFields::Float3Slot& p = values.positions[t];
                character.transforms[t]->SetLocalPositionDeferred(Vector3f(p.x, p.y, p.z));
            }
            for (uint32_t t = 0; t < TransformCount; ++t) {
                const BlobFields::Float4Slot& q = values.rotations[t];
                character.transforms[t]->SetLocalRotationDeferred(Quaternionf(q.x, q.y, q.z, q.w));
            }
            for (uint32_t f = 0; f < FloatCount; ++f)
                character.floats->values[f] = values.floats[f];
            // Makes the compiler treat memory as read here, so that it can't drop or merge the
            // plain float stores, which repeat the same values in every iteration.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CharacterCount * (2 * TransformCount + FloatCount));
}
BENCHMARK(BM_WriteBackBaselineDeferredSetters)->Unit(benchmark::kMicrosecond);

}  // namespace
