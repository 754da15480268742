// The stored forms of the object model's classes, captured through their transfer entry
// points: Component, EnabledComponent, Entity, Transform, AnchoredTransform, TagLayerManager,
// DependencyManifest and BuildConfiguration.

#include <gtest/gtest.h>

#include "objects/build_configuration.h"
#include "objects/dependency_manifest.h"
#include "objects/entity.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

// Fills one object for each class listed in Units and lets the shared fixture capture its stored
// forms. Each row pairs a class with a builder, the suite runs one test for each row, and the
// builders create their objects through the test passed to them. The values are chosen so that
// swapped or shifted data shows. CountingHash does this for hashes: with seed 1 its sixteen bytes
// run 1, 4, 7 and so on up to 46, and none of the seeds used here makes a byte wrap past 255.
Hash128 CountingHash(uint8_t seed)
{
    Hash128 hash{};
    for (uint32_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(seed + 3 * index);
    return hash;
}

// Returns the component as T, so that a caller such as LinkedTransform can go on with calls that
// NativeObject does not offer. The entity is reached only through the component's ownership
// afterwards.
template <class T>
T* MakeOwned(StoredFormsTest& test)
{
    Entity* owner = test.Make<Entity>();
    owner->SetName("Owner");
    T* component = test.Make<T>();
    owner->AddComponentInternal(component);
    return component;
}

// A transform with an owner, a pose, two children and a parent (the links set as a read sets
// them).
template <class T>
NativeObject* LinkedTransform(StoredFormsTest& test)
{
    // The pose set below has a different number in each part of position and scale. Its quaternion
    // has unit length, as four squares of 0.25 add up to 1, so normalising it would not change the
    // capture.
    T* transform = MakeOwned<T>(test);
    Transform* parent = test.Make<Transform>();
    Transform* first = test.Make<Transform>();
    Transform* second = test.Make<Transform>();
    // On an entity the live pose is in the hierarchy, which every write copies first.
    transform->SetLocalPose(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
                            Vector3f(4.0f, 5.0f, 6.0f));
    // The order of the two calls is the order of the child list: first, then second.
    TransformTestAccess::Children(*transform).PushBack(first);
    TransformTestAccess::Children(*transform).PushBack(second);
    TransformTestAccess::SetParent(*transform, parent);
    return transform;
}

// Gives MakeOwned the signature that Units needs. A pointer to MakeOwned itself returns T* and
// would not convert to a function pointer returning NativeObject*.
template <class T>
NativeObject* OwnedComponent(StoredFormsTest& test)
{
    return MakeOwned<T>(test);
}

NativeObject* BuildEntity(StoredFormsTest& test)
{
    Entity* entity = test.Make<Entity>();
    entity->SetName("Stored entity");
    entity->SetLayer(9);
    entity->SetTag(300);
    entity->AddComponentInternal(test.Make<Transform>());
    entity->AddComponentInternal(test.Make<StoredEnabledComponent>());
    return entity;
}

NativeObject* BuildTagLayerManager(StoredFormsTest& test)
{
    TagLayerManager* manager = test.Make<TagLayerManager>();
    manager->RegisterTag(20000, "Enemy", 5);
    manager->RegisterTag(20001, "", 0);  // left out of file data
    manager->RegisterTag(20002, "Pickup", 6);
    // Layers 9 and 12 are not neighbours, so the stored layers have a gap between two named ones.
    manager->RegisterLayer(9, "Water", 5);
    manager->RegisterLayer(12, "Sky", 3);
    return manager;
}

NativeObject* BuildDependencyManifest(StoredFormsTest& test)
{
    DependencyManifest* manifest = test.Make<DependencyManifest>();
    manifest->SetName("manifest");
    InternedString first;
    first.Assign("scenes/first.scene", Label66);
    InternedString second;
    second.Assign("assets/second", Label66);
    manifest->entryNames.Insert(3, first);
    manifest->entryNames.Insert(7, second);
    manifest->markedEntries = {7};
    // Entry 3 lists 7, the key of the other entry, while entry 7 has an empty list, so both a
    // filled and an empty list get captured.
    manifest->entryInfo.Insert(3, DependencyManifest::EntryInfo{CountingHash(1), {7}});
    manifest->entryInfo.Insert(7, DependencyManifest::EntryInfo{CountingHash(100), {}});
    return manifest;
}

NativeObject* BuildBuildConfiguration(StoredFormsTest& test)
{
    BuildConfiguration* configuration = test.Make<BuildConfiguration>();
    configuration->scenePaths = {"Assets/first.scene", "Assets/second.scene"};
    configuration->pluginNames = {"plugin"};
    configuration->vrDeviceNames = {"None", "Stereo"};
    configuration->versionText = "5.6.2";
    configuration->secondaryText = "secondary";
    // The seeds 10, 20, 30 and 40 give four different hashes, so a value stored under the wrong
    // key, or a script hash swapped with its key, would show.
    configuration->classHashes.Insert(&Entity::typeRecord, CountingHash(10));
    configuration->classHashes.Insert(&Transform::typeRecord, CountingHash(20));
    configuration->scriptHashes.Insert(CountingHash(30), CountingHash(40));
    // Pushed in descending order, so a form that sorted the list would differ from one that keeps
    // it.
    configuration->graphicsApis.PushBack(17);
    configuration->graphicsApis.PushBack(4);
    return configuration;
}

const ObjectUnit Units[] = {
    {"Component", &OwnedComponent<Component>, {}, true, true, true},
    {"EnabledComponent", &OwnedComponent<StoredEnabledComponent>, {}, true, true, true},
    {"Entity", &BuildEntity, {}, true, true, true},
    {"Transform", &LinkedTransform<Transform>, {}, true, true, true},
    {"AnchoredTransform", &LinkedTransform<AnchoredTransform>, {}, true, true, true},
    // Under file data empty tag names are left out.
    {"TagLayerManager", &BuildTagLayerManager, {}, true, false, false},
    {"DependencyManifest", &BuildDependencyManifest, {}, false, false, false},
    // The class ids must name registered classes; the version text must stay readable.
    {"BuildConfiguration", &BuildBuildConfiguration, {"classHashes.first"}, false, false, false},
};

// Adds nothing but a name: googletest ties parameters to the fixture class, so the rows of this
// file run for this suite alone.
class ObjectModelStoredForms : public ObjectStoredFormsTest {};

TEST_P(ObjectModelStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, ObjectModelStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
